/*
 * Wraps a framework variant as a value type of the public API. Constructors convert the argument
 * to its framework type and store it in a private object; getters check the type and convert back.
 * Each Variant has a private object of its own, so copies hold separate ones, and assignment swaps
 * contents or pointers instead of leaving one empty.
 */
#include "qen/Variant.h"

#include "CoreMemory_p.h"
#include "VariantPrivate.h"
#include "qen/Convert.h"
#include "qen/PropertyConvert.h"
#include "wvk/Assert.h"
#include "wvk/Color.h"
#include "wvk/String.h"
#include "wvk/Vector3.h"

namespace qen {

Variant::Variant() : m_pimpl(new VariantPrivate) {}

Variant::Variant(int value) : m_pimpl(new VariantPrivate(wvk::Variant(value))) {}

Variant::Variant(unsigned int value) : m_pimpl(new VariantPrivate(wvk::Variant(value))) {}

Variant::Variant(double value) : m_pimpl(new VariantPrivate(wvk::Variant(value))) {}

Variant::Variant(float value) : m_pimpl(new VariantPrivate(wvk::Variant(value))) {}

Variant::Variant(bool value) : m_pimpl(new VariantPrivate(wvk::Variant(value))) {}

Variant::Variant(const Vec3d& value) : m_pimpl(new VariantPrivate(wvk::Variant(Convert::toWvkVec3d(value)))) {}

Variant::Variant(const Color3f& value) : m_pimpl(new VariantPrivate(wvk::Variant(Convert::toWvkColor3f(value)))) {}

Variant::Variant(const Str& value) : m_pimpl(new VariantPrivate(wvk::Variant(Convert::toWvkString(value)))) {}

// 8-bit text is read as a Str reads it (UTF-8), so a name and a property
// value given the same way are the same text.
Variant::Variant(const char* value) : m_pimpl(new VariantPrivate(wvk::Variant(Convert::toWvkString(Str(value))))) {}

// The overloads for character pointers are needed: without them a literal would select the bool
// constructor, since a built-in pointer-to-bool conversion beats a conversion to Str.
Variant::Variant(const wchar_t* value) : m_pimpl(new VariantPrivate(wvk::Variant(wvk::String(value)))) {}

Variant::Variant(const std::vector<Variant>& value)
    : m_pimpl(new VariantPrivate(wvk::Variant(PropertyConvert::toWvkVariantArray(value)))) {}

Variant::Variant(const Variant& other) : m_pimpl(new VariantPrivate(*other.m_pimpl)) {}

Variant& Variant::operator=(const Variant& other) {
    // Copy first, then swap in: assigning a variant to itself is safe, and
    // memory running out throws with the earlier value kept (as the copy
    // constructor throws), so that a vector of variants shifting its
    // elements fails instead of keeping a stale one.
    wvk::Variant copy(*other.m_pimpl);
    m_pimpl->swap(copy);
    return *this;
}

// Swapping leaves other with the former value rather than a null private object, so it can still
// be read or assigned to.
Variant& Variant::operator=(Variant&& other) noexcept {
    m_pimpl.swap(other.m_pimpl);
    return *this;
}

Variant::~Variant() = default;

bool Variant::operator==(const Variant& other) const {
    return *m_pimpl == *other.m_pimpl;
}

bool Variant::operator!=(const Variant& other) const {
    return !(*this == other);
}

Variant::DataType Variant::type() const {
    const int t = m_pimpl->type();
    // The framework's type number is cast directly, so DataType must use the same numbering, with
    // INVALID and ARRAY as its lowest and highest entries.
    if (t < INVALID || t > ARRAY) {
        WVK_FAIL_MSG("Unhandled variant type");
        return INVALID;
    }
    return static_cast<DataType>(t);
}

// Also false for a type number out of range, which type() reports as INVALID.
bool Variant::isValid() const {
    return type() != INVALID;
}

int Variant::getInt() const {
    WVK_ASSERT_TEXT(type() == INT, "type() == INT");
    return m_pimpl->getInt();
}

unsigned int Variant::getUInt() const {
    WVK_ASSERT_TEXT(type() == UINT, "type() == UINT");
    return m_pimpl->getUInt();
}

// The stored type must match exactly: a variant built from an int fails this check, as nothing
// here converts between number types.
double Variant::getDouble() const {
    WVK_ASSERT_TEXT(type() == DOUBLE, "type() == DOUBLE");
    return m_pimpl->getDouble();
}

float Variant::getFloat() const {
    WVK_ASSERT_TEXT(type() == FLOAT, "type() == FLOAT");
    return m_pimpl->getFloat();
}

bool Variant::getBool() const {
    WVK_ASSERT_TEXT(type() == BOOL, "type() == BOOL");
    return m_pimpl->getBool();
}

Vec3d Variant::getVec3d() const {
    WVK_ASSERT_TEXT(type() == VEC3D, "type() == VEC3D");
    return Convert::toVec3d(m_pimpl->getVec3d());
}

Color3f Variant::getColor3f() const {
    WVK_ASSERT_TEXT(type() == COLOR3F, "type() == COLOR3F");
    return Convert::toColor3f(m_pimpl->getColor3f());
}

Str Variant::getString() const {
    WVK_ASSERT_TEXT(type() == STRING, "type() == STRING");
    return guardMemory(Str(), [&] { return Convert::toStr(m_pimpl->getString()); });
}

// Converts the whole array on each call, so fetch it once before looping over its elements.
std::vector<Variant> Variant::getArray() const {
    WVK_ASSERT_TEXT(type() == ARRAY, "type() == ARRAY");
    return guardMemory(std::vector<Variant>(), [&] { return PropertyConvert::toVariantArray(m_pimpl->getArray()); });
}

} // namespace qen
