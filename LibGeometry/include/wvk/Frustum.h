#pragma once

#include <map>

#include "wvk/BoundingBox.h"
#include "wvk/Matrix4.h"
#include "wvk/Object.h"
#include "wvk/Plane.h"
#include "wvk/Vector3.h"

namespace wvk {

// Up to six bounding planes, one per side, for culling. The planes are kept
// as given (not normalised); a point is inside a plane where
// A*x + B*y + C*z + D is not negative.
class Frustum : public Object {
public:
    enum Side {
        BOTTOM = 0,
        TOP,
        LEFT,
        RIGHT,
        FRONT, // near plane
        BACK, // far plane
        COUNT // 6
    };

    Frustum();
    Frustum(const Frustum& other);
    Frustum& operator=(const Frustum& other);
    ~Frustum() override;

    // Replaces the side's plane. A side out of range or a plane with a zero
    // normal is reported, and still stored.
    void setPlane(Side side, const Plane& plane);
    // A plane with all coefficients 0 (not valid) when the side has none.
    Plane plane(Side side) const;

    void transform(const Mat4d& matrix);

    // True as soon as one plane has the point on its negative side; a
    // point on a plane is inside.
    bool isOutside(const Vec3d& point) const;
    // True when the box lies wholly on the negative side of one plane.
    // Conservative: a box near an edge of the volume may miss it and still
    // not count as outside.
    bool isOutside(const BoundingBox& box) const;

    bool operator==(const Frustum& other) const;
    bool operator!=(const Frustum& other) const { return !(*this == other); }

private:
    std::map<int, Plane> m_planes;
};

} // namespace wvk
