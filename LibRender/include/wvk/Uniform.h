#pragma once

#include "wvk/Array.h"
#include "wvk/CharArray.h"
#include "wvk/Color.h"
#include "wvk/Matrix4.h"
#include "wvk/Object.h"
#include "wvk/Vector2.h"
#include "wvk/Vector3.h"
#include "wvk/Vector4.h"

#include <cstdint>

namespace wvk {

// A named value for a GLSL uniform variable: one int, float, float vector or
// 4x4 float matrix, or an array of them. It makes no OpenGL call itself; a
// shader program finds its location by name and passes the values on.
class Uniform : public Object {
public:
    enum Type : uint32_t {
        UNDEFINED = 0,
        INT = 1,
        FLOAT = 2,
        FLOAT_VEC2 = 3,
        FLOAT_VEC3 = 4,
        FLOAT_VEC4 = 5,
        FLOAT_MAT4 = 6
    };

    ~Uniform() override;

    virtual Type type() const { return m_type; }
    // Number of elements of the type's layout held (0 without data).
    virtual int arraySize() const = 0;
    virtual const float* floatData() const;
    virtual const int* intData() const;

    // 8-bit text: bytes above 127 of the given name read as '?'.
    const char* name() const { return m_name.ptr(); }

protected:
    explicit Uniform(const char* name);

    Type m_type;

private:
    CharArray m_name;
};

class UniformInt : public Uniform {
public:
    explicit UniformInt(const char* name);
    UniformInt(const char* name, int value);

    void set(int value);
    void setArray(const Array<int>& values);

    int arraySize() const override;
    const int* intData() const override { return m_values.ptr(); }

private:
    Array<int> m_values;
};

class UniformFloat : public Uniform {
public:
    explicit UniformFloat(const char* name);
    UniformFloat(const char* name, float value);
    UniformFloat(const char* name, const Vec2f& value);
    UniformFloat(const char* name, const Vec3f& value);
    UniformFloat(const char* name, const Vec4f& value);
    UniformFloat(const char* name, const Color3f& value);
    UniformFloat(const char* name, const Color4f& value);

    void set(float value);
    void set(const Vec2f& value);
    void set(const Vec3f& value);
    void set(const Vec4f& value);
    void set(const Color3f& value);
    void set(const Color4f& value);
    void setArray(const Array<float>& values);
    void setArray(const Array<Vec3f>& values);
    void setArray(const Array<Vec4f>& values);

    int arraySize() const override;
    const float* floatData() const override { return m_values.ptr(); }

private:
    void setValues(Type type, const float* values, size_t count);

    Array<float> m_values;
};

class UniformMatrixf : public Uniform {
public:
    explicit UniformMatrixf(const char* name);
    UniformMatrixf(const char* name, const Mat4f& value);

    void set(const Mat4f& value);
    void setArray(const Array<Mat4f>& values);

    int arraySize() const override;
    const float* floatData() const override { return m_values.ptr(); }

private:
    Array<float> m_values;
};

} // namespace wvk
