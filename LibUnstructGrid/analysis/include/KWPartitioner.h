#pragma once

// Partitioners decide whether geometry lies in a region of space.
//
// KWPartitionerPlanes describes the region by planes. Against one plane
// (a, b, c, d) geometry has a class, from v = a x + b y + c z + d with zero
// meaning |v| < 1e-60:
//   1  every point on the positive side, none on the plane
//   2  a point on the plane, or points on both sides
//   4  every point on the negative side, none on the plane (also: no points)
// A plane accepts the geometry when its accept mask holds the class's bit.
//
// Every test visits the planes in order and counts the accepting ones; a
// mandatory plane that does not accept rejects at once. As soon as the count
// reaches the required count (-1: all planes) the test has passed and later
// planes are not looked at, mandatory ones included. Without planes nothing
// is accepted. Outline and element tests then still need one of their edges
// to pass the segment test.
//
// Point indices of polygons and elements must lie within the coordinate
// array; geometry that names a point outside it is not accepted.

#include "KWPlane.h"
#include "KWTypes.h"
#include "KWVector.h"

#include <vector>

class KWBoundingBox;
class KWDataFEMElements;
class KWMatrix4;
class KWVectorArray;

enum { KW_PARTITION_POSITIVE = 1, KW_PARTITION_CROSSING = 2, KW_PARTITION_NEGATIVE = 4 };

class KWPartitioner {
public:
    KWPartitioner() = default;
    virtual ~KWPartitioner() {}

    // A new partitioner of the same kind, owned by the caller.
    virtual KWPartitioner* Clone() const = 0;
    virtual void Transform(const KWMatrix4& m) = 0;
    virtual KWbool IsPointAccepted(const KWVector& point) const = 0;
    virtual KWbool IsPointSetAccepted(const KWVectorArray& points) const = 0;
    // The n points of the coordinates named by the index list.
    virtual KWbool IsPolygonAccepted(const KWVectorArray& coordinates, const int* indices, int n) const = 0;
    // As a polygon, and then one of its edges (closing edge included) must
    // pass the segment test.
    virtual KWbool IsPolygonOutlineAccepted(const KWVectorArray& coordinates, const int* indices, int n) const = 0;

    // The eight corners as one point set, else any of the six faces as an
    // outline.
    KWbool IsBoxAccepted(const KWBoundingBox& box) const;

protected:
    KWPartitioner(const KWPartitioner&) = default;
    KWPartitioner& operator=(const KWPartitioner&) = default;
};

class KWPartitionerPlane {
public:
    // Id -1, the plane z = 0 with normal +z, mask 0, not mandatory.
    KWPartitionerPlane();
    KWPartitionerPlane(const KWPartitionerPlane&) = default;
    KWPartitionerPlane& operator=(const KWPartitionerPlane&) = default;

    void SetId(int id) { m_id = id; }
    int GetId() const { return m_id; }
    void SetPlane(const KWPlane& plane) { m_plane = plane; }
    const KWPlane& GetPlane() const { return m_plane; }
    void SetAcceptMask(KWubyte mask) { m_acceptMask = mask; }
    KWubyte GetAcceptMask() const { return m_acceptMask; }
    void SetMandatory(KWbool mandatory) { m_mandatory = mandatory; }
    KWbool IsMandatory() const { return m_mandatory; }

    // The plane moved by the matrix, with a unit normal.
    void Transform(const KWMatrix4& m) { m_plane.Transform(m); }

    // Classes (1, 2 or 4) of a point and of n points (n < 1: 4).
    int ClassifyPoint(const KWVector& point) const;
    int ClassifyPoints(const KWVector* points, int n) const;
    int ClassifyIndexedPoints(const KWVector* coordinates, const int* indices, int n) const;

    // This plane alone.
    KWbool IsPointAccepted(const KWVector& point) const;
    KWbool IsPointSetAccepted(const KWVectorArray& points) const;
    // False when n < 1 or an index lies outside the coordinates.
    KWbool IsPolygonAccepted(const KWVectorArray& coordinates, const int* indices, int n) const;

    int m_id;
    KWPlane m_plane;
    KWubyte m_acceptMask;
    KWbool m_mandatory;
};

class KWPartitionerPlanes : public KWPartitioner {
public:
    // No planes, required count -1 (all).
    KWPartitionerPlanes();
    KWPartitionerPlanes(const KWPartitionerPlanes&) = default;
    KWPartitionerPlanes& operator=(const KWPartitionerPlanes&) = default;
    ~KWPartitionerPlanes() override;

    KWPartitioner* Clone() const override;
    void Transform(const KWMatrix4& m) override;
    KWbool IsPointAccepted(const KWVector& point) const override;
    KWbool IsPointSetAccepted(const KWVectorArray& points) const override;
    KWbool IsPolygonAccepted(const KWVectorArray& coordinates, const int* indices, int n) const override;
    KWbool IsPolygonOutlineAccepted(const KWVectorArray& coordinates, const int* indices, int n) const override;

    // Appends a copy; returns its index.
    int AddPlane(const KWPartitionerPlane& plane);
    // Later entries move down; an index outside the list changes nothing.
    void RemovePlane(int index);
    // The first entry with the id; false when there is none.
    KWbool RemovePlaneById(int id);
    void RemoveAllPlanes();
    int GetNumPlanes() const { return static_cast<int>(m_planes.size()); }
    // 0 <= index < GetNumPlanes().
    KWPartitionerPlane& GetPlane(int index) { return m_planes[static_cast<size_t>(index)]; }
    const KWPartitionerPlane& GetPlane(int index) const { return m_planes[static_cast<size_t>(index)]; }
    // The first entry with the id, or null / -1.
    KWPartitionerPlane* FindPlane(int id);
    const KWPartitionerPlane* FindPlane(int id) const;
    int GetPlaneIndex(int id) const;

    int GetRequiredCount() const { return m_requiredCount; }
    void SetRequiredCount(int count) { m_requiredCount = count; }

    // Appends the six mandatory planes (mask 1, id -1) of the viewing
    // frustum near .. far with the window (left, bottom, right, top) at the
    // near distance, in eye coordinates looking down -z; the inside is on
    // their positive sides. Then every plane is moved by the inverse of the
    // matrix and the required count becomes 6. False, nothing changed, when
    // near is 0 or the matrix cannot be inverted.
    KWbool SetFromFrustum(float nearDistance, float farDistance, const float window[4], const KWMatrix4& m);
    // Moves every plane by the distance against its normal, so that each
    // positive side grows; the planes end with unit normals.
    void Expand(float distance);
    // True unless the point lies on the negative side of some plane farther
    // than the tolerance. Masks, mandatory flags and the required count are
    // not used.
    KWbool IsPointWithinTolerance(float tolerance, const KWVector& point) const;
    // Both ends accepted, or a crossing of the segment with some plane i
    // that the other planes accept (plane i counts as accepting).
    KWbool IsSegmentAccepted(const KWVector& p, const KWVector& q) const;
    // As an outline over the element's nodes, then its edges.
    KWbool IsElementAccepted(const KWDataFEMElements& elements, int element, const KWVectorArray& coordinates) const;

private:
    // The planes' verdict: 1 the required count was reached, 0 a mandatory
    // plane rejected, -1 the planes ran out first.
    template <class Accepts>
    int CountAccepting(Accepts accepts) const;
    int CountForIndexedPoints(const KWVector* coordinates, const int* indices, int n) const;

    std::vector<KWPartitionerPlane> m_planes;
    int m_requiredCount;
};
