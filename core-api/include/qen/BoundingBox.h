#pragma once

#include "qen/CoreExport.h"
#include "qen/Vec3d.h"

namespace wvk {
class BoundingBox;
}

namespace qen {

class Mat4d;

// Axis-aligned box. A new box is empty (invalid) until a point is added.
class QEN_CORE_EXPORT BoundingBox {
public:
    BoundingBox();
    // The corners are taken as given, without ordering them.
    BoundingBox(const Vec3d& min, const Vec3d& max);
    BoundingBox(const BoundingBox& other);
    BoundingBox& operator=(const BoundingBox& other);
    ~BoundingBox();

    void reset();
    // max >= min on every axis.
    bool isValid() const;

    void add(const Vec3d& point);
    // An invalid box adds nothing.
    void add(const BoundingBox& box);
    const BoundingBox operator+(const BoundingBox& box) const;

    Vec3d center() const;
    Vec3d extent() const;
    // Half the diagonal.
    double radius() const;
    Vec3d minimum() const;
    Vec3d maximum() const;

    // The box of the eight transformed corners; an invalid box stays as it is.
    void transform(const Mat4d& matrix);

private:
    wvk::BoundingBox* m_box;
};

} // namespace qen
