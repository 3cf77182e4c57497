#pragma once

#include "wvk/Color.h"
#include "wvk/String.h"
#include "wvk/Vector3.h"

#include <vector>

namespace wvk {

// A tagged value of one of nine kinds, or no value. Scalars, vectors,
// colours and strings keep their raw bytes; arrays keep their elements.
// There is no conversion between kinds: each getter serves one kind.
// Arrays nest without a limit: copying, comparing and freeing walk them
// without recursion, so any depth that fits in memory is safe.
class Variant {
public:
    // The same numbering as the public qen::Variant::DataType.
    enum Type : int {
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
    Variant(const String& value);
    Variant(const char* value);
    // Without it a wide literal would silently become a BOOL.
    Variant(const wchar_t* value);
    Variant(const std::vector<Variant>& value);
    Variant(std::vector<Variant>&& value) noexcept;
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant other);
    ~Variant();
    void swap(Variant& other);

    Type type() const { return static_cast<Type>(m_type); }
    // "Invalid" ... "Array"; "Unhandled enum" for any other number.
    static String typeName(Type type);
    bool isValid() const { return m_type != INVALID; }

    int getInt() const;
    unsigned int getUInt() const;
    double getDouble() const;
    float getFloat() const;
    bool getBool() const;
    Vec3d getVec3d() const;
    Color3f getColor3f() const;
    String getString() const;
    std::vector<Variant> getArray() const;
    // The elements in place (empty for every kind but ARRAY): for walks that
    // should not copy them.
    const std::vector<Variant>& arrayItems() const { return m_arrayData; }

    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    void setData(const void* data, size_t dataSizeInBytes);
    // The first n bytes when there are that many; false leaves the zero value.
    bool readData(void* out, size_t n) const;
    // Deep copies of the elements of source appended to target.
    static void copyItems(const std::vector<Variant>& source, std::vector<Variant>* target);
    static bool equalItems(const std::vector<Variant>& a, const std::vector<Variant>& b);
    bool equalValue(const Variant& other) const;

    int m_type;
    std::vector<unsigned char> m_data;
    std::vector<Variant> m_arrayData;
};

} // namespace wvk
