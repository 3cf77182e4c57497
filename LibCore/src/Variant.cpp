#include "wvk/Variant.h"

#include "wvk/Assert.h"

#include <cstring>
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
    setData(value.c_str(), value.size() * sizeof(wchar_t));
}

Variant::Variant(const char* value) : Variant(String(value)) {}

Variant::Variant(const wchar_t* value) : Variant(String(value)) {}

Variant::Variant(const std::vector<Variant>& value) : m_type(ARRAY), m_arrayData(value) {}

Variant::Variant(const Variant& other) = default;

Variant& Variant::operator=(Variant other) {
    swap(other);
    return *this;
}

Variant::~Variant() = default;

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

void Variant::setData(const void* data, size_t dataSizeInBytes) {
    WVK_ASSERT_TEXT(m_arrayData.size() == 0, "m_arrayData.size() == 0");
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    m_data.assign(bytes, bytes + dataSizeInBytes);
    WVK_ASSERT_TEXT(m_data.size() == dataSizeInBytes, "m_data.size() == dataSizeInBytes");
}

bool Variant::readData(void* out, size_t n) const {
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
    if (count > 0) std::memcpy(&text[0], m_data.data(), count * sizeof(wchar_t));
    return String(std::move(text));
}

std::vector<Variant> Variant::getArray() const {
    WVK_ASSERT_TEXT(m_type == ARRAY, "m_type == ARRAY");
    return m_arrayData;
}

bool Variant::operator==(const Variant& other) const {
    if (m_type != other.m_type) return false;
    switch (m_type) {
    case INVALID:
        return true;
    case INT:
        return getInt() == other.getInt();
    case UINT:
        return getUInt() == other.getUInt();
    case DOUBLE:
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
    // Compared in place rather than through copies of the element lists.
    case ARRAY:
        return m_arrayData == other.m_arrayData;
    default:
        WVK_FAIL_MSG("Unhandled variant type");
        return false;
    }
}

} // namespace wvk
