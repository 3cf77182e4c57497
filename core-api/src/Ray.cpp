/*
 * Implements the public ray by forwarding to a wvk::Ray it owns, converting vectors in both
 * directions; framework code reaches that object through internal_wvkRay().
 */
#include "qen/Ray.h"

#include "qen/Convert.h"
#include "wvk/Ray.h"

namespace qen {

Ray::Ray() : m_ray(new wvk::Ray) {}

Ray::Ray(const Ray& other) : m_ray(new wvk::Ray(*other.m_ray)) {}

Ray& Ray::operator=(const Ray& other) {
    *m_ray = *other.m_ray;
    return *this;
}

Ray::~Ray() {
    delete m_ray;
}

void Ray::setOrigin(const Vec3d& origin) {
    m_ray->setOrigin(Convert::toWvkVec3d(origin));
}

Vec3d Ray::origin() const {
    return Convert::toVec3d(m_ray->origin());
}

void Ray::setDirection(const Vec3d& direction) {
    m_ray->setDirection(Convert::toWvkVec3d(direction));
}

Vec3d Ray::direction() const {
    return Convert::toVec3d(m_ray->direction());
}

double Ray::pointAndLineSizeInPixels() const {
    const wvk::Ray::PixelSizeInfo* info = m_ray->pixelSizeInfo();
    // Without size info on the ray the answer is 0.
    return info ? info->pointAndLineSizeInPixels : 0.0;
}

void Ray::setPointAndLineSizeInPixels(double size) {
    const wvk::Ray::PixelSizeInfo* current = m_ray->pixelSizeInfo();
    // Starts from the info already set, so its other fields survive the change.
    wvk::Ray::PixelSizeInfo info = current ? *current : wvk::Ray::PixelSizeInfo();
    info.pointAndLineSizeInPixels = size;
    m_ray->setPixelSizeInfo(info);
}

// Ownership stays here: do not delete the pointer or use it after this object is gone.
const wvk::Ray* Ray::internal_wvkRay() const {
    return m_ray;
}

wvk::Ray* Ray::internal_wvkRay() {
    return m_ray;
}

} // namespace qen
