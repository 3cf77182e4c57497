#pragma once

#include "wvk/BoundingBox.h"
#include "wvk/DistanceFilter.h"
#include "wvk/Matrix4.h"
#include "wvk/Object.h"
#include "wvk/Plane.h"
#include "wvk/String.h"
#include "wvk/Vector3.h"

#include <memory>

namespace wvk {

// Pick ray: an origin and a unit (or zero) direction. An optional distance
// filter limits which hits count; optional pixel-size information gives
// points and lines, which have no area, a pick size in screen pixels.
// Hit point and normal pointers may be null and are written only on a hit.
class Ray : public Object {
public:
    struct PixelSizeInfo {
        bool isPerspective = false;
        // World size of one pixel; in perspective at the distance nearDistance.
        double pixelSize = 1.0;
        double nearDistance = 0.0;
        Vec3d viewDirection;
        double pointAndLineSizeInPixels = 1.0;
    };

    Ray();
    Ray(const Ray& other);
    Ray& operator=(const Ray& other);
    ~Ray() override;

    void setOrigin(const Vec3d& origin) { m_origin = origin; }
    const Vec3d& origin() const { return m_origin; }
    // Stored normalised; a zero vector stays zero and then nothing is hit.
    void setDirection(const Vec3d& direction);
    const Vec3d& direction() const { return m_direction; }

    void setDistanceFilter(const DistanceFilter& filter);
    void removeDistanceFilter();
    const DistanceFilter* distanceFilter() const { return m_distanceFilter.get(); }
    void setPixelSizeInfo(const PixelSizeInfo& info);
    const PixelSizeInfo* pixelSizeInfo() const { return m_pixelSizeInfo.get(); }

    // The filter's finite bounds follow the change of length of the direction.
    void transform(const Mat4d& matrix);
    const Ray transformed(const Mat4d& matrix) const;

    // The normal returned faces the ray. Points on an edge count.
    bool triangleIntersect(const Vec3d& a, const Vec3d& b, const Vec3d& c, Vec3d* hitPoint = nullptr,
                           Vec3d* normal = nullptr) const;
    bool quadIntersect(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d, Vec3d* hitPoint = nullptr) const;
    // An origin inside the box is its own hit point. The filter is not applied.
    bool boxIntersect(const BoundingBox& box, Vec3d* hitPoint = nullptr) const;
    bool planeIntersect(const Plane& plane, Vec3d* hitPoint = nullptr) const;
    // Need pixel-size information; the point or segment may lie behind the origin.
    bool pointIntersect(const Vec3d& point, Vec3d* hitPoint = nullptr) const;
    bool lineIntersect(const Vec3d& p1, const Vec3d& p2, Vec3d* hitPoint = nullptr) const;

    // Squared distance to the ray's whole line, both directions.
    bool isPointWithinDistanceSquared(const Vec3d& point, double distanceSquared) const;
    // The box grown by the pick size at its far side, to test in place of it.
    const BoundingBox pickBoundingBox(const BoundingBox& box) const;

    // Closest points of the segment p1-p2 and an infinite line, with their
    // parameters along p2 - p1 and along the line's direction.
    static bool closestPointsSegmentLine(const Vec3d& p1, const Vec3d& p2, const Vec3d& linePoint,
                                         const Vec3d& lineDirection, Vec3d* pointOnSegment, Vec3d* pointOnLine,
                                         double* segmentParameter = nullptr, double* lineParameter = nullptr);

    String debugString() const;

private:
    bool polygonIntersect(const Vec3d* corners, int count, Vec3d* hitPoint, Vec3d* normal) const;
    bool passesFilter(double distanceSquared) const {
        return !m_distanceFilter || m_distanceFilter->contains(distanceSquared);
    }
    // Pick size in world units at q; needs the pixel-size information.
    double pickSize(const Vec3d& q) const;

    Vec3d m_origin;
    Vec3d m_direction;
    std::unique_ptr<DistanceFilter> m_distanceFilter;
    std::unique_ptr<PixelSizeInfo> m_pixelSizeInfo;
};

} // namespace wvk
