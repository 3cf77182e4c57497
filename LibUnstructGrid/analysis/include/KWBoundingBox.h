#pragma once

// Axis-aligned box in double precision; a plain value type, copied by value.
//
// Corner numbering A (GetCorners, GetPlaneDistanceRange, Transform):
//   0 (min x, min y, min z)  1 (max x, min y, min z)  2 (max x, max y, min z)
//   3 (min x, max y, min z)  4 (min x, min y, max z)  5 (max x, min y, max z)
//   6 (max x, max y, max z)  7 (min x, max y, max z)
// Corner numbering B (GetCornersAndFaces, GetNearestCorner; shared with the
// oriented box):
//   0 (min x, min y, max z)  1 (max x, min y, max z)  2 (max x, min y, min z)
//   3 (min x, min y, min z)  4 (min x, max y, max z)  5 (max x, max y, max z)
//   6 (max x, max y, min z)  7 (min x, max y, min z)

#include "KWTypes.h"
#include "KWValueTypes.h"
#include "KWVector.h"

class KWIntArray;
class KWMatrix4;
class KWPlane;
class KWVectorArray;

class KWBoundingBox {
public:
    // Both corners at the origin: a valid box of zero size.
    KWBoundingBox();
    KWBoundingBox(const KWVector& min, const KWVector& max);
    KWBoundingBox(double minX, double minY, double minZ, double maxX, double maxY, double maxZ);
    // A copy is a new box for its owner: its marker is set, not copied.
    KWBoundingBox(const KWBoundingBox& other);
    // Assignment copies the marker with the corners.
    KWBoundingBox& operator=(const KWBoundingBox& other);
    // Exact comparison of the corners; the marker is not compared.
    KWbool operator==(const KWBoundingBox& other) const;
    KWbool operator!=(const KWBoundingBox& other) const { return !(*this == other); }

    // The empty value: minimum at +1e30, maximum at -1e30 (the single-precision
    // 1e30 widened), so that the first point grown into it becomes both corners.
    // The dirty marker is left alone.
    void Reset();
    void SetZero();
    void SetCenterAndSize(const KWVector& center, const KWVector& size);

    // No axis with min > max. A NaN component does not make the box invalid.
    KWbool IsValid() const;
    KWVector GetCenter() const;
    KWVector GetExtent() const;
    double GetMaxExtent() const;
    // 1 when y is strictly the longest; else 2 when z is at least as long as
    // x and y; else 0.
    int GetLongestAxis() const;
    // Half the diagonal.
    double GetRadius() const;
    // Eight corners in numbering A.
    void GetCorners(KWVector* corners) const;
    // Eight corners in numbering B; optionally the six faces (four corner
    // numbers each, counter-clockwise seen from outside) and their outward
    // unit normals.
    void GetCornersAndFaces(KWVector* corners, int (*faces)[4] = nullptr, KWVector* normals = nullptr) const;

    // Growing: each returns whether any component changed. Only strictly
    // smaller minima and strictly larger maxima count.
    KWbool Add(const KWVector& point);
    KWbool Add(const KWBoundingBox& other);
    KWbool Add(const KWVectorArray& points);
    KWbool Add(const KWVector* points, int n);
    // The points of coordinates at the listed positions, in list order.
    KWbool AddPoints(const KWVectorArray& coordinates, const KWIntArray& positions);
    KWbool AddPoints(const KWVector* coordinates, const int* positions, int n);
    void Expand(double d);
    // Each side moves out by its factor times the extent before the change.
    void ExpandRelative(double fx, double fy, double fz);
    // The box of the eight transformed corners; an invalid box is left alone
    // (marker included), a transformed one has its marker set.
    void Transform(const KWMatrix4& matrix);

    // The box widened by the tolerance on every side, borders included.
    KWbool Contains(const KWVector& point, const double& tolerance) const;
    // Touching boxes intersect.
    KWbool Intersects(const KWBoundingBox& other) const;
    // Woo's slab method. On a hit writes the hit point and the distance along
    // the ray in units of the direction's length (0 from inside); nothing on
    // a miss.
    KWbool IntersectRay(const KWVector& origin, const KWVector& direction, double* distance = nullptr,
                        KWVector* hit = nullptr) const;
    // Planes (a, b, c, d) with a x + b y + c z - d >= 0 inside: -1 when the box
    // lies wholly outside one of them; otherwise 1, or with crossing reports
    // 0 when the box crosses at least one. No plane at all gives 1.
    int ClassifyAgainstPlanes(const double (*planes)[4], int n, KWbool reportCrossings) const;
    // Signed distances of the eight corners; empty for an invalid box.
    KWRealRange GetPlaneDistanceRange(const KWPlane& plane) const;
    // 0 inside or on the box.
    double GetSquaredDistance(const KWVector& point, KWVector* closest = nullptr) const;
    double GetDistance(const KWVector& point, KWVector* closest = nullptr) const;
    // Smallest squared distance to a corner (numbering B; ties keep the lower
    // corner) and optionally that corner.
    double GetNearestCorner(const KWVector& point, KWVector* corner = nullptr) const;

    // Out-of-date marker for the owner of the box.
    bool m_dirty;
    KWVector m_min;
    KWVector m_max;
};
