/*
 * Converts values between the public types and the framework's types, in most cases by building a
 * new object of the other kind from the components of the source. Strings are passed through
 * StrPrivate, boxes reuse the vector conversions for their two corners, and both array conversions
 * run through one shared template. The functions keep no state between calls, so they can be
 * called in any order.
 */
#include "StrPrivate.h"
#include "qen/BoundingBox.h"
#include "qen/Color3f.h"
#include "qen/Color4f.h"
#include "qen/Convert.h"
#include "qen/Mat4d.h"
#include "qen/Ray.h"
#include "qen/Vec2f.h"
#include "qen/Vec3d.h"
#include "wvk/Array.h"
#include "wvk/Assert.h"
#include "wvk/BoundingBox.h"
#include "wvk/Color.h"
#include "wvk/Matrix4.h"
#include "wvk/Ray.h"
#include "wvk/Vector2.h"
#include "wvk/Vector3.h"

namespace qen {

namespace {

// Replaces the target's content by the converted elements of the source.
template <typename From, typename To, typename Make>
void fillVector(const wvk::Array<From>* source, std::vector<To>* target, Make make) {
    WVK_ASSERT(source);
    WVK_ASSERT(target);
    if (!target) return;
    // Cleared before the source is tested, so a null source leaves an empty vector: a target that
    // held 5 elements ends with 0, not with 5 stale ones.
    target->clear();
    if (!source) return;
    const size_t n = source->size();
    const From* p = source->ptr();
    target->reserve(n);
    for (size_t i = 0; i < n; ++i) target->push_back(make(p[i]));
}

} // namespace

Str Convert::toStr(const wvk::String& str) {
    return StrPrivate::wrap(wvk::String(str));
}

wvk::String Convert::toWvkString(const Str& str) {
    return StrPrivate::of(str);
}

Vec3d Convert::toVec3d(const wvk::Vector3<double>& vec) {
    return Vec3d(vec.x(), vec.y(), vec.z());
}

Vec3d Convert::toVec3d(const wvk::Vector3<float>& vec) {
    return Vec3d(vec.x(), vec.y(), vec.z());
}

wvk::Vector3<double> Convert::toWvkVec3d(const Vec3d& vec) {
    return wvk::Vec3d(vec.x(), vec.y(), vec.z());
}

// Narrows to float, so large coordinates lose their low digits: 16777217.0 arrives as 16777216.0f.
wvk::Vector3<float> Convert::toWvkVec3f(const Vec3d& vec) {
    return wvk::Vec3f(static_cast<float>(vec.x()), static_cast<float>(vec.y()), static_cast<float>(vec.z()));
}

wvk::Matrix4<double> Convert::toWvkMat4d(const Mat4d& mat) {
    wvk::Mat4d result;
    for (int row = 0; row < 4; ++row) {
        // Both sides are addressed by row and column, so the copy does not depend on how either
        // matrix orders its elements in memory.
        for (int col = 0; col < 4; ++col) result(row, col) = mat.rowCol(row, col);
    }
    return result;
}

// Components of an invalid colour are carried over as they are, neither clamped nor replaced by a
// default.
Color3f Convert::toColor3f(const wvk::Color3f& color) {
    if (color.isValid()) return Color3f(color.r(), color.g(), color.b());
    // Written through the accessors so that the range check stays quiet.
    Color3f result;
    result.r() = color.r();
    result.g() = color.g();
    result.b() = color.b();
    return result;
}

wvk::Color3f Convert::toWvkColor3f(const Color3f& color) {
    return wvk::Color3f(color.r(), color.g(), color.b());
}

Color4f Convert::toColor4f(const wvk::Color4f& color) {
    return Color4f(color.r(), color.g(), color.b(), color.a());
}

wvk::Color4f Convert::toWvkColor4f(const Color4f& color) {
    return wvk::Color4f(color.r(), color.g(), color.b(), color.a());
}

BoundingBox Convert::toBoundingBox(const wvk::BoundingBox& box) {
    // The corners of an invalid box are dropped: the result is a default-constructed box.
    if (!box.isValid()) return BoundingBox();
    return BoundingBox(toVec3d(box.minimum()), toVec3d(box.maximum()));
}

wvk::BoundingBox Convert::toWvkBoundingBox(const BoundingBox& box) {
    if (!box.isValid()) return wvk::BoundingBox();
    return wvk::BoundingBox(toWvkVec3d(box.minimum()), toWvkVec3d(box.maximum()));
}

wvk::ref<wvk::Ray> Convert::toWvkRay(const Ray& ray) {
    // A new framework ray is filled by assignment instead of handing out the internal one, so the
    // result can outlive the public ray.
    wvk::ref<wvk::Ray> result(new wvk::Ray);
    *result = *ray.internal_wvkRay();
    return result;
}

void Convert::toStdVector(const wvk::Array<wvk::Vector3<float>>* source, std::vector<Vec3d>* target) {
    // Array order is kept, and each float is widened exactly to double, so 0.1f does not become
    // the double 0.1.
    fillVector(source, target, [](const wvk::Vec3f& v) { return Vec3d(v.x(), v.y(), v.z()); });
}

void Convert::toStdVector(const wvk::Array<wvk::Vector2<float>>* source, std::vector<Vec2f>* target) {
    fillVector(source, target, [](const wvk::Vec2f& v) { return Vec2f(v.x(), v.y()); });
}

} // namespace qen
