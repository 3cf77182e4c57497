/*
 * A value of one of several types, kept as a type tag plus either raw bytes in m_data or, for
 * arrays, child variants in m_arrayData. The constructors store the value and the getters copy it
 * back out, asserting that the tag matches. Arrays can nest, so copying, comparing and destroying
 * them work through explicit lists in place of nested calls. Copying and comparing share one
 * pattern: a stack of open levels, each with the index of its next element.
 */
#include "wvk/Variant.h"

#include "wvk/Assert.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace wvk {

static_assert(sizeof(wchar_t) == 4, "strings are stored as 32-bit characters");

Variant::Variant() : m_type(INVALID) {}

Variant::Variant(int value) : m_type(INT), m_data(sizeof(int)) {
    std::memcpy(m_data.data(), &value, sizeof value);
}

Variant::Variant(unsigned int value) : m_type(UINT), m_data(sizeof(unsigned int)) {
    std::memcpy(m_data.data(), &value, sizeof value);
}

Variant::Variant(double value) : m_type(DOUBLE), m_data(sizeof(double)) {
    std::memcpy(m_data.data(), &value, sizeof value);
}

Variant::Variant(float value) : m_type(FLOAT), m_data(sizeof(float)) {
    std::memcpy(m_data.data(), &value, sizeof value);
}

Variant::Variant(bool value) : m_type(BOOL), m_data(1, static_cast<unsigned char>(value ? 1 : 0)) {}

Variant::Variant(const Vec3d& value) : m_type(VEC3D), m_data(3 * sizeof(double)) {
    std::memcpy(m_data.data(), value.ptr(), 3 * sizeof(double));
}

Variant::Variant(const Color3f& value) : m_type(COLOR3F) {
    setData(value.ptr(), 3 * sizeof(float));
}

Variant::Variant(const String& value) : m_type(STRING) {
    // The length is kept only as the byte count, with no terminator: five characters are 20 bytes,
    // which getString divides back.
    setData(value.c_str(), value.size() * sizeof(wchar_t));
}

Variant::Variant(const char* value) : Variant(String(value)) {}

Variant::Variant(const wchar_t* value) : Variant(String(value)) {}

Variant::Variant(const std::vector<Variant>& value) : m_type(ARRAY) {
    copyItems(value, &m_arrayData);
}

Variant::Variant(std::vector<Variant>&& value) noexcept : m_type(ARRAY), m_arrayData(std::move(value)) {}

Variant::Variant(const Variant& other) : m_type(other.m_type), m_data(other.m_data) {
    if (!other.m_arrayData.empty()) copyItems(other.m_arrayData, &m_arrayData);
}

// noexcept matters: a growing std::vector<Variant> would otherwise deep-copy its elements instead
// of moving them.
Variant::Variant(Variant&& other) noexcept
    : m_type(other.m_type), m_data(std::move(other.m_data)), m_arrayData(std::move(other.m_arrayData)) {
    // The source is left as an INVALID variant without bytes or elements, so its destructor has
    // nothing to take apart.
    other.m_type = INVALID;
    other.m_data.clear();
    other.m_arrayData.clear();
}

Variant& Variant::operator=(Variant other) {
    // The argument is complete before anything here changes, so a copy that throws leaves this
    // variant as it was. The old contents leave with other.
    swap(other);
    return *this;
}

// Elements that hold elements are emptied into one list before they go, so
// that no element's destructor meets nested elements: no recursion, however
// deep the arrays nest.
Variant::~Variant() {
    if (m_arrayData.empty()) return;
    std::vector<Variant> pending;
    pending.swap(m_arrayData);
    while (!pending.empty()) {
        Variant& last = pending.back();
        if (last.m_arrayData.empty()) {
            pending.pop_back();
            continue;
        }
        std::vector<Variant> items;
        // The elements are taken out before pop_back destroys last, whose destructor then finds an
        // empty list and returns at once.
        items.swap(last.m_arrayData);
        pending.pop_back();
        // Makes the shorter list the one to be moved over: with 2 pending and 1000 items, 2 are
        // moved instead of 1000. The order of destruction does not matter here.
        if (items.size() > pending.size()) items.swap(pending);
        try {
            // Moved-from elements have empty lists, so destroying items afterwards goes no deeper.
            pending.insert(pending.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        } catch (...) {
            // No memory to list them: they go here, each taking its own
            // elements apart the same way.
        }
    }
}

void Variant::swap(Variant& other) {
    std::swap(m_type, other.m_type);
    m_data.swap(other.m_data);
    m_arrayData.swap(other.m_arrayData);
}

String Variant::typeName(Type type) {
    switch (type) {
    case INVALID:
        return "Invalid";
    case INT:
        return "Int";
    case UINT:
        return "Uint";
    case DOUBLE:
        return "Double";
    case FLOAT:
        return "Float";
    case BOOL:
        return "Bool";
    case VEC3D:
        return "Vec3d";
    case COLOR3F:
        return "Color3f";
    case STRING:
        return "String";
    case ARRAY:
        return "Array";
    }
    return "Unhandled enum";
}

// Level by level with a list of open levels in place of recursion. Every
// target list is reserved whole before it is filled, so the elements and
// their lists stay where they are while deeper levels are copied.
void Variant::copyItems(const std::vector<Variant>& source, std::vector<Variant>* target) {
    struct Level {
        const std::vector<Variant>* source;
        std::vector<Variant>* target;
        size_t next;
    };
    target->reserve(target->size() + source.size());
    // A copy of [[1, 2], 3] first appends an empty inner array and opens a level for it, then
    // copies 1 and 2 into it, closes that level and returns to the outer one for 3.
    std::vector<Level> levels(1, Level{&source, target, 0});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.source->size()) {
            levels.pop_back();
            continue;
        }
        const Variant& item = (*level.source)[level.next++];
        std::vector<Variant>* items = level.target;
        // Appended empty and filled in place: copying item directly would enter the copy
        // constructor and so this function again.
        items->emplace_back();
        Variant& copy = items->back();
        copy.m_type = item.m_type;
        copy.m_data = item.m_data;
        if (!item.m_arrayData.empty()) {
            copy.m_arrayData.reserve(item.m_arrayData.size());
            // May move the levels in memory, so level must not be used after this; it is fetched
            // anew each round. That is also why its index was advanced earlier.
            levels.push_back(Level{&item.m_arrayData, &copy.m_arrayData, 0});
        }
    }
}

void Variant::setData(const void* data, size_t dataSizeInBytes) {
    WVK_ASSERT_TEXT(m_arrayData.size() == 0, "m_arrayData.size() == 0");
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    m_data.assign(bytes, bytes + dataSizeInBytes);
    WVK_ASSERT_TEXT(m_data.size() == dataSizeInBytes, "m_data.size() == dataSizeInBytes");
}

bool Variant::readData(void* out, size_t n) const {
    // Copies all n bytes or none. On false, out stays as it was, so the number getters return the
    // zero they start from.
    if (m_data.size() < n) return false;
    std::memcpy(out, m_data.data(), n);
    return true;
}

int Variant::getInt() const {
    WVK_ASSERT_TEXT(m_type == INT, "m_type == INT");
    WVK_ASSERT_TEXT(m_data.size() == sizeof(int), "m_data.size() == sizeof(int)");
    int v = 0;
    readData(&v, sizeof v);
    return v;
}

unsigned int Variant::getUInt() const {
    WVK_ASSERT_TEXT(m_type == UINT, "m_type == UINT");
    WVK_ASSERT_TEXT(m_data.size() == sizeof(unsigned int), "m_data.size() == sizeof(uint)");
    unsigned int v = 0;
    readData(&v, sizeof v);
    return v;
}

double Variant::getDouble() const {
    WVK_ASSERT_TEXT(m_type == DOUBLE, "m_type == DOUBLE");
    WVK_ASSERT_TEXT(m_data.size() == sizeof(double), "m_data.size() == sizeof(double)");
    double v = 0.0;
    readData(&v, sizeof v);
    return v;
}

float Variant::getFloat() const {
    WVK_ASSERT_TEXT(m_type == FLOAT, "m_type == FLOAT");
    WVK_ASSERT_TEXT(m_data.size() == sizeof(float), "m_data.size() == sizeof(float)");
    float v = 0.0f;
    readData(&v, sizeof v);
    return v;
}

bool Variant::getBool() const {
    WVK_ASSERT_TEXT(m_type == BOOL, "m_type == BOOL");
    WVK_ASSERT_TEXT(m_data.size() == 1, "m_data.size() == 1");
    // The constructor stores exactly 0 or 1, so only 1 counts as true.
    return !m_data.empty() && m_data[0] == 1;
}

Vec3d Variant::getVec3d() const {
    WVK_ASSERT_TEXT(m_type == VEC3D, "m_type == VEC3D");
    WVK_ASSERT_TEXT(m_data.size() == 3 * sizeof(double), "m_data.size() == 3*sizeof(double)");
    Vec3d v;
    readData(v.ptr(), 3 * sizeof(double));
    return v;
}

Color3f Variant::getColor3f() const {
    WVK_ASSERT_TEXT(m_type == COLOR3F, "m_type == COLOR3F");
    WVK_ASSERT_TEXT(m_data.size() == 3 * sizeof(float), "m_data.size() == 3*sizeof(float)");
    Color3f c;
    readData(c.ptr(), 3 * sizeof(float));
    return c;
}

String Variant::getString() const {
    WVK_ASSERT_TEXT(m_type == STRING, "m_type == STRING");
    const size_t count = m_data.size() / sizeof(wchar_t);
    std::wstring text(count, L'\0');
    // An empty vector may give a null data(), which memcpy must not get even for zero bytes.
    if (count > 0) std::memcpy(&text[0], m_data.data(), count * sizeof(wchar_t));
    return String(std::move(text));
}

std::vector<Variant> Variant::getArray() const {
    WVK_ASSERT_TEXT(m_type == ARRAY, "m_type == ARRAY");
    // Returns a deep copy, so changing it does not affect this variant.
    return m_arrayData;
}

bool Variant::operator==(const Variant& other) const {
    // equalValue comes first because equalItems needs both lists to have the same length.
    return equalValue(other) && (m_type != ARRAY || equalItems(m_arrayData, other.m_arrayData));
}

// Element i of a against element i of b, nested levels through a list of
// open levels rather than recursion.
bool Variant::equalItems(const std::vector<Variant>& a, const std::vector<Variant>& b) {
    struct Level {
        const std::vector<Variant>* a;
        const std::vector<Variant>* b;
        size_t next;
    };
    std::vector<Level> levels(1, Level{&a, &b, 0});
    while (!levels.empty()) {
        Level& level = levels.back();
        // Testing the length of a is enough: equalValue has compared the lengths of both lists
        // before a level is opened.
        if (level.next == level.a->size()) {
            levels.pop_back();
            continue;
        }
        const Variant& x = (*level.a)[level.next];
        const Variant& y = (*level.b)[level.next];
        ++level.next;
        if (!x.equalValue(y)) return false;
        // Growing levels can leave level dangling, so next is advanced above, before this push.
        if (x.m_type == ARRAY && !x.m_arrayData.empty()) levels.push_back(Level{&x.m_arrayData, &y.m_arrayData, 0});
    }
    return true;
}

// The value itself; for arrays only the element counts.
bool Variant::equalValue(const Variant& other) const {
    // There is no conversion between types: Int 1 and Uint 1 are unequal.
    if (m_type != other.m_type) return false;
    switch (m_type) {
    case INVALID:
        return true;
    case INT:
        return getInt() == other.getInt();
    case UINT:
        return getUInt() == other.getUInt();
    case DOUBLE:
        // Compared as numbers, not bytes: 0.0 equals -0.0, and a NaN differs even from its own
        // copy. The float case does the same.
        return getDouble() == other.getDouble();
    case FLOAT:
        return getFloat() == other.getFloat();
    case BOOL:
        return getBool() == other.getBool();
    case VEC3D:
        return getVec3d() == other.getVec3d();
    case COLOR3F:
        return getColor3f() == other.getColor3f();
    // Same characters is the same bytes; no need to build the strings.
    case STRING:
        return m_data == other.m_data;
    case ARRAY:
        return m_arrayData.size() == other.m_arrayData.size();
    default:
        WVK_FAIL_MSG("Unhandled variant type");
        return false;
    }
}

} // namespace wvk
