#pragma once

// Box of arbitrary orientation in double precision: a centre, three axes and
// three half extents. A plain value type.
//
// Corner k is centre + s0 e0 a0 + s1 e1 a1 + s2 e2 a2 with the signs
//   0 (-,-,+)  1 (+,-,+)  2 (+,-,-)  3 (-,-,-)
//   4 (-,+,+)  5 (+,+,+)  6 (+,+,-)  7 (-,+,-)
// (numbering B of KWBoundingBox: unrotated, corner 3 is the minimum and 5 the
// maximum). Faces, each counter-clockwise seen from outside:
//   0 (0,3,2,1) -a1   1 (4,5,6,7) +a1   2 (0,1,5,4) +a2
//   3 (2,3,7,6) -a2   4 (3,0,4,7) -a0   5 (1,2,6,5) +a0
//
// The six face planes (outward unit normals) and the enclosing axis-aligned
// box are cached and rebuilt on first read after a change. Reading operations
// that use the caches therefore write them: concurrent readers of one box
// need the caller's lock.
//
// The box remembers which two corners the two points it was set from became,
// so that the points can be read back after the box was moved or turned.
//
// Axes are meant to be unit length and orthogonal; nothing enforces it, and
// the distance, overlap and corner-moving operations compute on them as they
// are.

#include "KWBoundingBox.h"
#include "KWPlane.h"
#include "KWTypes.h"
#include "KWVector.h"

class KWMatrix4;
class KWVectorArray;

class KWOrientedBox {
public:
    // Centre at the origin, axes x, y, z, half extents 0, no corner numbers.
    KWOrientedBox();
    // Copies the box and its defining corners; the plane cache starts empty
    // and is rebuilt on first use.
    KWOrientedBox(const KWOrientedBox& other);
    // Copies everything, caches included.
    KWOrientedBox& operator=(const KWOrientedBox& other);

    void SetCenter(double x, double y, double z);
    void SetExtents(double x, double y, double z);
    void SetAxes(const KWVector& a0, const KWVector& a1, const KWVector& a2);
    // Axis-aligned box spanned by the two points; they become its defining
    // corners.
    void SetFromPoints(const KWVector& p1, const KWVector& p2);
    void SetFromBox(const KWBoundingBox& box);
    // Only the defining corner numbers, by the rule of SetFromPoints.
    void SetCornerIndices(const KWVector& p1, const KWVector& p2);
    void SetModified() { m_dirty = true; }

    const KWVector& GetCenter() const { return m_center; }
    const KWVector& GetAxis(int i) const { return m_axes[i >= 0 && i < 3 ? i : 0]; }
    const KWVector& GetExtents() const { return m_extents; }
    int GetCornerIndex1() const { return m_cornerIndex1; }
    int GetCornerIndex2() const { return m_cornerIndex2; }
    KWbool IsModified() const { return m_dirty; }

    // Centre as a point, axes as directions (not renormalised).
    void Transform(const KWMatrix4& m);
    // Unit axes; the half extents take over the axes' lengths.
    void NormalizeAxes();
    void MoveAlongAxes(double dx, double dy, double dz);
    void ScaleExtents(double sx, double sy, double sz);
    void Expand(double d);
    // Negative half extents become positive; returns the number the corner k
    // has after the flips (-1 for k outside 0 .. 7).
    int MakeExtentsPositive(int k);
    // Moves corner k to the target along the unlocked axes while the
    // opposite corner stays. Returns the corner's number afterwards; k
    // outside 0 .. 7 changes nothing and is returned.
    int MoveCorner(int k, const KWVector& target, KWbool lock0, KWbool lock1, KWbool lock2);

    // The eight corners; optionally the face corner lists and the faces'
    // outward directions (the stored axes, not normalised).
    void GetCorners(KWVector* corners, int (*faces)[4] = nullptr, KWVector* normals = nullptr) const;
    // Face -1: all six planes (out must hold six); 0 .. 5: that plane.
    // Returns the cached plane, or null for any other face number.
    const KWPlane* GetFacePlane(int face, KWPlane* out = nullptr) const;
    // False for a null output.
    KWbool GetFaceCenters(KWVector* centers) const;
    // The defining corners, or with useEnclosingBox (or without defining
    // corners) the minimum and maximum of the enclosing box.
    void GetDefiningPoints(KWVector* p1, KWVector* p2, KWbool useEnclosingBox) const;
    void GetDefiningBox(KWBoundingBox* box, KWbool useEnclosingBox) const;
    // The matrix that turns other's frame (axes 0 and 1) onto this box's and
    // moves other's centre onto this centre; with a null other, the box's
    // local-to-world matrix. Always true.
    KWbool GetAlignmentMatrix(const KWOrientedBox* other, KWMatrix4* out) const;
    const KWBoundingBox& GetEnclosingBox() const
    {
        Update();
        return m_box;
    }
    void Update() const;
    void ComputePlanesAndBox() const;

    // Faces count as inside; the enclosing-box pre-test is widened by 1e-12.
    KWbool Contains(const KWVector& point) const;
    double GetSquaredDistance(const KWVector& point, KWVector* closest = nullptr) const;
    double GetDistance(const KWVector& point, KWVector* closest = nullptr) const;
    // Separating-axis test over the fifteen axes; touching boxes intersect.
    KWbool Intersects(const KWOrientedBox& other) const;
    // The nearest face hit at t >= 0 (t in units of the direction's length):
    // its number, the hit point and the face's corner nearest to it. The
    // distance is written also on a miss (the float 1e30).
    KWbool IntersectRay(const KWVector& origin, const KWVector& direction, double* distance = nullptr,
                        int* corner = nullptr, int* face = nullptr, KWVector* hit = nullptr) const;
    // nx * ny * nz points, x fastest; an axis with count 1 stays at the
    // centre, counts of 2 or more reach the faces. A negative count, or a
    // total beyond the int range, leaves the output empty.
    void GenerateGridPoints(int nx, int ny, int nz, KWVectorArray* out) const;
    static void GenerateGridPoints(const KWBoundingBox& box, int nx, int ny, int nz, KWVectorArray* out);

private:
    KWVector CornerAt(int k) const;

    KWVector m_center;
    KWVector m_axes[3];
    KWVector m_extents;
    mutable KWPlane m_planes[6];
    mutable KWBoundingBox m_box;
    int m_cornerIndex1;
    int m_cornerIndex2;
    mutable KWbool m_dirty;
};
