/*
 * Holds named uniform values as flat int or float arrays together with a type tag. Each set or
 * setArray replaces both the tag and the copied values, so one UniformFloat can go from a single
 * float to an array of Vec4f. arraySize divides the stored count by the components of the current
 * type, which is why tag and values have to change together. Until the first set the type is
 * UNDEFINED and the size is 0.
 */
#include "wvk/Uniform.h"

#include "wvk/Assert.h"
#include "wvk/String.h"

namespace wvk {

namespace {

// Copies count values (none leaves the array empty).
template <typename T>
void copyInto(Array<T>* target, const T* values, size_t count) {
    if (count == 0) {
        target->resize(0);
    } else {
        target->assign(values, count);
    }
}

// Integer division: 12 stored floats at 3 per element make 4 elements, and a remainder would be
// dropped.
int elementCount(size_t valueCount, size_t perElement) {
    return static_cast<int>(valueCount / perElement);
}

} // namespace

Uniform::Uniform(const char* name) : m_type(UNDEFINED) {
    WVK_ASSERT(name);
    // Through the wide string, as every framework name: bytes above 127 come
    // back as '?'.
    const String s(name);
    WVK_ASSERT(!s.isEmpty());
    m_name = s.toAscii();
}

Uniform::~Uniform() = default;

// The base holds no values, so a call that lands here for want of an override fails the assertion
// and yields null.
const float* Uniform::floatData() const {
    WVK_FAIL_MSG("Must be implemented in derived class");
    return nullptr;
}

const int* Uniform::intData() const {
    WVK_FAIL_MSG("Must be implemented in derived class");
    return nullptr;
}

UniformInt::UniformInt(const char* name) : Uniform(name) {}

UniformInt::UniformInt(const char* name, int value) : Uniform(name) {
    set(value);
}

void UniformInt::set(int value) {
    m_type = INT;
    copyInto(&m_values, &value, 1);
}

// An empty array trips the assertion; where execution goes on, the type becomes INT with no values
// and arraySize gives 0.
void UniformInt::setArray(const Array<int>& values) {
    WVK_ASSERT(values.size() > 0);
    m_type = INT;
    copyInto(&m_values, values.ptr(), values.size());
}

int UniformInt::arraySize() const {
    // Before the first value the type isn't INT, so this return has to precede the assertion.
    if (m_type == UNDEFINED) return 0;
    WVK_ASSERT(m_type == INT);
    return static_cast<int>(m_values.size());
}

UniformFloat::UniformFloat(const char* name) : Uniform(name) {}
UniformFloat::UniformFloat(const char* name, float value) : Uniform(name) {
    set(value);
}
UniformFloat::UniformFloat(const char* name, const Vec2f& value) : Uniform(name) {
    set(value);
}
UniformFloat::UniformFloat(const char* name, const Vec3f& value) : Uniform(name) {
    set(value);
}
UniformFloat::UniformFloat(const char* name, const Vec4f& value) : Uniform(name) {
    set(value);
}
UniformFloat::UniformFloat(const char* name, const Color3f& value) : Uniform(name) {
    set(value);
}
UniformFloat::UniformFloat(const char* name, const Color4f& value) : Uniform(name) {
    set(value);
}

// Here count is in floats, not elements: a Vec3f passes 3. It has to be a multiple of the
// components of type, or arraySize would round down.
void UniformFloat::setValues(Type type, const float* values, size_t count) {
    m_type = type;
    copyInto(&m_values, values, count);
}

void UniformFloat::set(float value) {
    setValues(FLOAT, &value, 1);
}
void UniformFloat::set(const Vec2f& value) {
    setValues(FLOAT_VEC2, value.ptr(), 2);
}
void UniformFloat::set(const Vec3f& value) {
    setValues(FLOAT_VEC3, value.ptr(), 3);
}
void UniformFloat::set(const Vec4f& value) {
    setValues(FLOAT_VEC4, value.ptr(), 4);
}
// A colour is stored just like a vector of the same length, so the type doesn't tell the two apart
// afterwards.
void UniformFloat::set(const Color3f& value) {
    setValues(FLOAT_VEC3, value.ptr(), 3);
}
void UniformFloat::set(const Color4f& value) {
    setValues(FLOAT_VEC4, value.ptr(), 4);
}

void UniformFloat::setArray(const Array<float>& values) {
    WVK_ASSERT(values.size() > 0);
    setValues(FLOAT, values.ptr(), values.size());
}

// Flattens the vectors: component k of element i lands at 3 * i + k, so y of element 2 is at index
// 7. The resize comes first because the loop writes by index.
void UniformFloat::setArray(const Array<Vec3f>& values) {
    const size_t numValues = values.size();
    WVK_ASSERT(numValues > 0);
    m_type = FLOAT_VEC3;
    m_values.resize(numValues * 3);
    for (size_t i = 0; i < numValues; ++i) {
        const float* v = values[i].ptr();
        for (size_t k = 0; k < 3; ++k) m_values[3 * i + k] = v[k];
    }
}

void UniformFloat::setArray(const Array<Vec4f>& values) {
    const size_t numValues = values.size();
    WVK_ASSERT(numValues > 0);
    m_type = FLOAT_VEC4;
    m_values.resize(numValues * 4);
    for (size_t i = 0; i < numValues; ++i) {
        const float* v = values[i].ptr();
        for (size_t k = 0; k < 4; ++k) m_values[4 * i + k] = v[k];
    }
}

int UniformFloat::arraySize() const {
    const size_t n = m_values.size();
    switch (m_type) {
    case FLOAT:
        return elementCount(n, 1);
    case FLOAT_VEC2:
        return elementCount(n, 2);
    case FLOAT_VEC3:
        return elementCount(n, 3);
    case FLOAT_VEC4:
        return elementCount(n, 4);
    // UNDEFINED, the state before any value is set, ends here.
    default:
        return 0;
    }
}

UniformMatrixf::UniformMatrixf(const char* name) : Uniform(name) {}

UniformMatrixf::UniformMatrixf(const char* name, const Mat4f& value) : Uniform(name) {
    set(value);
}

void UniformMatrixf::set(const Mat4f& value) {
    m_type = FLOAT_MAT4;
    // The matrix's own (column-major) order: OpenGL takes it untransposed.
    copyInto(&m_values, value.ptr(), 16);
}

void UniformMatrixf::setArray(const Array<Mat4f>& values) {
    const size_t numValues = values.size();
    WVK_ASSERT(numValues > 0);
    m_type = FLOAT_MAT4;
    m_values.resize(numValues * 16);
    // Each matrix takes 16 consecutive floats in its own order, so element 1 starts at index 16.
    for (size_t i = 0; i < numValues; ++i) {
        const float* m = values[i].ptr();
        for (size_t k = 0; k < 16; ++k) m_values[16 * i + k] = m[k];
    }
}

int UniformMatrixf::arraySize() const {
    return m_type == FLOAT_MAT4 ? elementCount(m_values.size(), 16) : 0;
}

} // namespace wvk
