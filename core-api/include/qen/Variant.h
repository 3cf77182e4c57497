#pragma once

#include "qen/Color3f.h"
#include "qen/CoreExport.h"
#include "qen/PimplPointerHolder.h"
#include "qen/Str.h"
#include "qen/Vec3d.h"

#include <vector>

namespace qen {

class VariantPrivate;

// One typed value, or none. The value is kept in the framework form; each
// getter serves exactly one kind and reports a call for another kind.
class QEN_CORE_EXPORT Variant {
public:
    enum DataType {
        INVALID = 0,
        INT = 1,
        UINT = 2,
        DOUBLE = 3,
        FLOAT = 4,
        BOOL = 5,
        VEC3D = 6,
        COLOR3F = 7,
        STRING = 8,
        ARRAY = 9
    };

    Variant();
    Variant(int value);
    Variant(unsigned int value);
    Variant(double value);
    Variant(float value);
    Variant(bool value);
    Variant(const Vec3d& value);
    Variant(const Color3f& value);
    Variant(const Str& value);
    Variant(const char* value);
    // Without it a wide literal would silently become a BOOL.
    Variant(const wchar_t* value);
    Variant(const std::vector<Variant>& value);
    Variant(const Variant& other);
    // Throws std::bad_alloc, keeping the earlier value, when the copy
    // cannot be made.
    Variant& operator=(const Variant& other);
    // Exchanges the two values: allocates nothing and cannot fail, so a
    // vector of variants shifts its elements without copies.
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const;

    DataType type() const;
    bool isValid() const;

    int getInt() const;
    unsigned int getUInt() const;
    double getDouble() const;
    float getFloat() const;
    bool getBool() const;
    Vec3d getVec3d() const;
    Color3f getColor3f() const;
    Str getString() const;
    std::vector<Variant> getArray() const;

private:
    friend class VariantPrivate;
    internal::PimplPointerHolder<VariantPrivate> m_pimpl;
};

} // namespace qen
