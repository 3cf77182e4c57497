#pragma once

#include "qen/CoreExport.h"

#include <string>
#include <vector>

// The framework types are only declared here: applications never need them.
// The functions that take or return them are internal to the libraries (each
// compiles them with its own framework copy) and are not exported.
namespace wvk {
class String;
template <typename S>
class Vector3;
template <typename S>
class Matrix4;
class Color3f;
class Color4f;
class BoundingBox;
class Ray;
template <typename T>
class ref;
template <typename T>
class Array;
template <typename S>
class Vector2;
} // namespace wvk

namespace qen {

class Str;
class Vec3d;
class Mat4d;
class Color3f;
class Color4f;
class Vec2f;
class BoundingBox;
class Ray;

// Where the public value types meet the framework's.
class Convert {
public:
    QEN_CORE_INTERNAL static Str toStr(const wvk::String& str);
    QEN_CORE_INTERNAL static wvk::String toWvkString(const Str& str);

    // Multibyte text under the current C locale's LC_CTYPE; a character the
    // locale cannot represent ends the text.
    QEN_CORE_EXPORT static std::string toStdString(const std::wstring& str);
    // One wide character per byte, the byte taken as signed char.
    QEN_CORE_EXPORT static std::wstring toStdWString(const std::string& str);
    // The character widened as a wide stream of the global locale widens it;
    // 0 for a byte the locale cannot widen (the stream keeps nothing).
    QEN_CORE_EXPORT static wchar_t toWChar(char ch);

    QEN_CORE_INTERNAL static Vec3d toVec3d(const wvk::Vector3<double>& vec);
    // Widened to double.
    QEN_CORE_INTERNAL static Vec3d toVec3d(const wvk::Vector3<float>& vec);
    QEN_CORE_INTERNAL static wvk::Vector3<double> toWvkVec3d(const Vec3d& vec);
    // Narrowed to the nearest float.
    QEN_CORE_INTERNAL static wvk::Vector3<float> toWvkVec3f(const Vec3d& vec);
    QEN_CORE_INTERNAL static wvk::Matrix4<double> toWvkMat4d(const Mat4d& mat);
    // Never reports: out-of-range components are copied as they are.
    QEN_CORE_INTERNAL static Color3f toColor3f(const wvk::Color3f& color);
    QEN_CORE_INTERNAL static wvk::Color3f toWvkColor3f(const Color3f& color);
    // Built with the checking constructor, so out-of-range components are reported.
    QEN_CORE_INTERNAL static Color4f toColor4f(const wvk::Color4f& color);
    QEN_CORE_INTERNAL static wvk::Color4f toWvkColor4f(const Color4f& color);
    // An invalid box converts to the default (empty) box of the other side.
    QEN_CORE_INTERNAL static BoundingBox toBoundingBox(const wvk::BoundingBox& box);
    QEN_CORE_INTERNAL static wvk::BoundingBox toWvkBoundingBox(const BoundingBox& box);
    // A new framework ray, filter and pixel-size information included; the
    // caller holds the only reference.
    QEN_CORE_INTERNAL static wvk::ref<wvk::Ray> toWvkRay(const Ray& ray);
    // Replace the target's content by the source's points, in order.
    QEN_CORE_INTERNAL static void toStdVector(const wvk::Array<wvk::Vector3<float>>* source,
                                              std::vector<Vec3d>* target);
    QEN_CORE_INTERNAL static void toStdVector(const wvk::Array<wvk::Vector2<float>>* source,
                                              std::vector<Vec2f>* target);
};

} // namespace qen
