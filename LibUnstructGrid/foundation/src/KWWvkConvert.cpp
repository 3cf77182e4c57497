/*
 * Converts strings, vectors, matrices, boxes, planes, colours and arrays between the KW types and
 * their wvk counterparts. Each function builds a new value and leaves its argument unchanged.
 * Conversions to a float type round to single precision, so a double does not always survive a
 * round trip.
 */
#include "KWWvkConvert.h"

wvk::String KWToWvkString(const KWString& text)
{
    return text.ToWvkString();
}

KWString KWFromWvkString(const wvk::String& text)
{
    return KWString(text);
}

std::wstring KWToStdWString(const std::string& text)
{
    std::wstring result;
    result.reserve(text.size());
    for (char c : text)
        result.push_back(static_cast<wchar_t>(static_cast<signed char>(c)));
    return result;
}

wvk::Vec3d KWToWvkVec3d(const KWVector& v)
{
    return wvk::Vec3d(v.x, v.y, v.z);
}

wvk::Vec3d KWToWvkVec3d(const KWVectorFloat& v)
{
    return wvk::Vec3d(v.x, v.y, v.z);
}

wvk::Vec3f KWToWvkVec3f(const KWVector& v)
{
    return wvk::Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

wvk::Vec3f KWToWvkVec3f(const KWVectorFloat& v)
{
    return wvk::Vec3f(v.x, v.y, v.z);
}

KWVector KWFromWvkVec3d(const wvk::Vec3d& v)
{
    return KWVector(v.x(), v.y(), v.z());
}

KWVector KWFromWvkVec3f(const wvk::Vec3f& v)
{
    return KWVector(v.x(), v.y(), v.z());
}

wvk::Mat4d KWToWvkMat4d(const KWMatrix4& m)
{
    wvk::Mat4d result;
    double* values = result.ptr();
    // Copied in storage order, without transposing; KWFromWvkMat4d relies on the same layout.
    for (int i = 0; i < 16; ++i)
        values[i] = m.m_values[i];
    return result;
}

KWMatrix4 KWFromWvkMat4d(const wvk::Mat4d& m)
{
    KWMatrix4 result;
    const double* values = m.ptr();
    for (int i = 0; i < 16; ++i)
        result.m_values[i] = static_cast<float>(values[i]);
    return result;
}

wvk::BoundingBox KWToWvkBoundingBox(const KWBoundingBox& box)
{
    wvk::BoundingBox result;
    // An invalid box yields the result as constructed, since its corners are not added.
    if (box.IsValid()) {
        result.add(KWToWvkVec3d(box.m_min));
        result.add(KWToWvkVec3d(box.m_max));
    }
    return result;
}

namespace {

void Include(double* lo, double* hi, double v)
{
    // Two separate tests, as the first value put into a reset box may have to set both ends.
    if (v < *lo)
        *lo = v;
    if (v > *hi)
        *hi = v;
}

void Include(KWBoundingBox* box, const wvk::Vec3d& p)
{
    Include(&box->m_min.x, &box->m_max.x, p.x());
    Include(&box->m_min.y, &box->m_max.y, p.y());
    Include(&box->m_min.z, &box->m_max.z, p.z());
}

} // namespace

KWBoundingBox KWFromWvkBoundingBox(const wvk::BoundingBox& box)
{
    KWBoundingBox result;
    // Include can only widen, so the box must be reset before the corners go in. For an invalid
    // source the reset box is returned.
    result.Reset();
    if (box.isValid()) {
        Include(&result, box.minimum());
        Include(&result, box.maximum());
    }
    return result;
}

wvk::Plane KWToWvkPlane(const KWPlane& plane)
{
    return wvk::Plane(plane.a, plane.b, plane.c, plane.d);
}

KWPlane KWFromWvkPlane(const wvk::Plane& plane)
{
    return KWPlane(plane.A(), plane.B(), plane.C(), plane.D());
}

wvk::Color3f KWToWvkColor3f(const KWColor3ub& c)
{
    // Goes through the byte colour of wvk, which leaves the scaling from bytes to floats to that
    // library.
    return wvk::Color3f(wvk::Color3ub(c.r, c.g, c.b));
}

wvk::Color3f KWToWvkColor3f(const KWColor3f& c)
{
    return wvk::Color3f(c.r, c.g, c.b);
}

wvk::Color3ub KWToWvkColor3ub(const KWColor3ub& c)
{
    return wvk::Color3ub(c.r, c.g, c.b);
}

KWColor3ub KWFromWvkColor3f(const wvk::Color3f& c)
{
    // The float colour is rebuilt as KWColor3f first, so the step to bytes follows the rule of the
    // KW types.
    return KWColor3ub(KWColor3f(c.r(), c.g(), c.b()));
}

// The reference is held from the start, so a failing resize frees the array
// on its way out.
wvk::ref<wvk::Array<wvk::Vec3f>> KWToWvkVec3fArray(const KWVectorArray& array)
{
    wvk::ref<wvk::Array<wvk::Vec3f>> result = new wvk::Array<wvk::Vec3f>;
    const int n = array.GetNum();
    // An empty source still returns an allocated array, just without elements, so callers get no
    // null reference.
    if (n > 0) {
        result->resize(static_cast<size_t>(n));
        const KWVector* source = array.GetDataPtr();
        wvk::Vec3f* target = result->ptr();
        for (int i = 0; i < n; ++i)
            target[i] = KWToWvkVec3f(source[i]);
    }
    return result;
}

wvk::ref<wvk::Array<float>> KWToWvkFloatArray(const KWRealArray& array)
{
    wvk::ref<wvk::Array<float>> result = new wvk::Array<float>;
    const int n = array.GetNum();
    if (n > 0) {
        result->resize(static_cast<size_t>(n));
        const double* source = array.GetDataPtr();
        float* target = result->ptr();
        // Values are narrowed one by one; magnitudes beyond the float range become infinite under
        // IEEE conversion.
        for (int i = 0; i < n; ++i)
            target[i] = static_cast<float>(source[i]);
    }
    return result;
}

KWIntArray KWIntArrayFromStdVector(const std::vector<int>& values)
{
    KWIntArray result;
    // An empty vector may return a null data pointer, so it is not passed on. The size must fit an
    // int.
    if (!values.empty())
        result.SetData(values.data(), static_cast<int>(values.size()), 0);
    return result;
}
