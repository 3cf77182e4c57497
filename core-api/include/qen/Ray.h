#pragma once

#include "qen/CoreExport.h"
#include "qen/Vec3d.h"

namespace wvk {
class Ray;
}

namespace qen {

// Pick ray: an origin and a unit direction, (0, 0, -1) for a new ray.
class QEN_CORE_EXPORT Ray {
public:
    Ray();
    Ray(const Ray& other);
    Ray& operator=(const Ray& other);
    ~Ray();

    void setOrigin(const Vec3d& origin);
    Vec3d origin() const;
    // Stored normalised; a zero vector stays zero.
    void setDirection(const Vec3d& direction);
    Vec3d direction() const;

    // The pick size of points and lines; 0 until one is set.
    double pointAndLineSizeInPixels() const;
    void setPointAndLineSizeInPixels(double size);

    // For the library itself.
    const wvk::Ray* internal_wvkRay() const;
    wvk::Ray* internal_wvkRay();

private:
    wvk::Ray* m_ray;
};

} // namespace qen
