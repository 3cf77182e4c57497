#pragma once

// Conversions between the kernel's value types and the framework's.

#include "KWBoundingBox.h"
#include "KWColor.h"
#include "KWIntArray.h"
#include "KWMatrix4.h"
#include "KWPlane.h"
#include "KWRealArray.h"
#include "KWString.h"
#include "KWVector.h"
#include "KWVectorArray.h"

#include "wvk/Array.h"
#include "wvk/BoundingBox.h"
#include "wvk/Color.h"
#include "wvk/Matrix4.h"
#include "wvk/Plane.h"
#include "wvk/String.h"
#include "wvk/Vector3.h"

#include <string>
#include <vector>

// A null kernel string gives an empty framework string.
wvk::String KWToWvkString(const KWString& text);
// Never the null string.
KWString KWFromWvkString(const wvk::String& text);
// One wide character per byte, each byte sign-extended as a signed char
// (0xE9 becomes -23, not U+00E9).
std::wstring KWToStdWString(const std::string& text);

wvk::Vec3d KWToWvkVec3d(const KWVector& v);
wvk::Vec3d KWToWvkVec3d(const KWVectorFloat& v);
wvk::Vec3f KWToWvkVec3f(const KWVector& v);
wvk::Vec3f KWToWvkVec3f(const KWVectorFloat& v);
KWVector KWFromWvkVec3d(const wvk::Vec3d& v);
KWVector KWFromWvkVec3f(const wvk::Vec3f& v);

// Both store column-major with column vectors: the values are copied in
// storage order, exactly.
wvk::Mat4d KWToWvkMat4d(const KWMatrix4& m);
// Each value passes through single precision on the way back.
KWMatrix4 KWFromWvkMat4d(const wvk::Mat4d& m);

// An empty framework box for a kernel box that is not valid.
wvk::BoundingBox KWToWvkBoundingBox(const KWBoundingBox& box);
// An emptied kernel box (Reset) for a framework box that is not valid.
KWBoundingBox KWFromWvkBoundingBox(const wvk::BoundingBox& box);
wvk::Plane KWToWvkPlane(const KWPlane& plane);
KWPlane KWFromWvkPlane(const wvk::Plane& plane);

// Bytes divided by 255.
wvk::Color3f KWToWvkColor3f(const KWColor3ub& c);
wvk::Color3f KWToWvkColor3f(const KWColor3f& c);
wvk::Color3ub KWToWvkColor3ub(const KWColor3ub& c);
// 255 x component rounded to one decimal, then truncated (as KWColor3ub's
// conversion from KWColor3f).
KWColor3ub KWFromWvkColor3f(const wvk::Color3f& c);

// New framework arrays of the kernel array's count (not its capacity), each
// value narrowed to float.
wvk::ref<wvk::Array<wvk::Vec3f>> KWToWvkVec3fArray(const KWVectorArray& array);
wvk::ref<wvk::Array<float>> KWToWvkFloatArray(const KWRealArray& array);
KWIntArray KWIntArrayFromStdVector(const std::vector<int>& values);
