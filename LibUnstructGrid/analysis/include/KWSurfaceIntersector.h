#pragma once

// Intersectors answer, one element of an FEM part at a time, which edges of
// the element a surface crosses and where on such an edge the crossing lies,
// with the scalar, contour and vector results carried onto the surface.
// KWIsoSurfaceIntersector cuts at an iso value of a scalar result,
// KWPlaneIntersector at a plane.
//
// An intersector points into the caller's arrays (coordinates, results) and
// owns none of them; they must outlive it. Result values are looked up by the
// result's mapping: 1 (nodes) by global node, 2 (element) by element, any
// other by position in the part's connectivity.
//
// Indices outside the arrays never read: a compute value or corner outside
// them makes the element uncut, a carried value outside them is undefined
// (the largest double, or the undefined vector).

#include "KWBoundingBox.h"
#include "KWIntCoord2D.h"
#include "KWTypes.h"
#include "KWVector.h"

class KWCutPlaneParameters;
class KWDataFEMElements;
class KWIsoSurfaceParameters;
class KWRealArray;
class KWUbyteArray;
class KWVectorArray;

class KWSurfaceIntersector {
public:
    // box may be null: the box is then computed from the coordinates on
    // demand.
    KWSurfaceIntersector(const KWIntCoord2D& scalarResultId, const KWRealArray* scalarValues, int scalarMapping,
                         const KWIntCoord2D& vectorResultId, const KWVectorArray* vectorValues, int vectorMapping,
                         const KWIntCoord2D& contourResultId, const KWRealArray* contourValues, int contourMapping,
                         const KWVectorArray* nodes, const KWBoundingBox* box);
    virtual ~KWSurfaceIntersector();
    KWSurfaceIntersector(const KWSurfaceIntersector&) = delete;
    KWSurfaceIntersector& operator=(const KWSurfaceIntersector&) = delete;

    virtual KWVector GetNormal() const;
    // Whether the crossing directions orient the cut polygons.
    virtual KWbool HasOrientation() const;
    // Returns the number of cut edges: their local edge numbers go to
    // cutEdges, and *caseIndex (when given) gets bit j set for every cut edge
    // j of a table element type (polyhedra add no bit). An uncut element
    // leaves cutEdges untouched; an element with an undefined compute value
    // also leaves *caseIndex untouched.
    virtual int ClassifyElement(const KWDataFEMElements* elements, int element, KWuint* caseIndex,
                                KWUbyteArray* cutEdges) const = 0;
    // The crossing on the edge from node1 to node2 (global nodes) of the
    // element; position1 and position2 are their places in the part's
    // connectivity. Every output may be null.
    virtual void ComputeEdgeCrossing(int node1, int node2, int element, int position1, int position2, KWVector* point,
                                     double* scalar, KWVector* vector, double* contour, KWVector* direction,
                                     double* parameter) const = 0;
    // Range check of a node and two value indices against the arrays set.
    virtual KWbool IsValidIndex(int node, int firstValueIndex, int secondValueIndex) const;

    // The given box when valid, else the box of the coordinates; false (box
    // reset) without either.
    KWbool GetBoundingBox(KWBoundingBox* box) const;
    int GetNumNodes() const;
    double GetTolerance() const { return m_tolerance; }
    int GetScalarMapping() const { return m_scalarMapping; }
    int GetContourMapping() const { return m_contourMapping; }
    int GetVectorMapping() const { return m_vectorMapping; }
    const KWIntCoord2D& GetScalarResultId() const { return m_scalarResultId; }
    const KWIntCoord2D& GetContourResultId() const { return m_contourResultId; }
    const KWIntCoord2D& GetVectorResultId() const { return m_vectorResultId; }

protected:
    // The pair of value indices for the edge by a result mapping.
    static void ValueIndices(int mapping, int node1, int node2, int element, int position1, int position2, int* i,
                             int* k);
    // Interpolated carried values at t; undefined where the indices leave the
    // arrays.
    double InterpolateScalar(const KWRealArray* values, int mapping, int node1, int node2, int element, int position1,
                             int position2, double t) const;
    KWVector InterpolateVector(int node1, int node2, int element, int position1, int position2, double t) const;
    // Coordinates of a node; false outside the coordinates.
    KWbool GetNode(int node, KWVector* point) const;
    // The flags of the element's corners stand in positive[0 .. n-1]; fills
    // the outputs as ClassifyElement describes.
    static int CollectCutEdges(const KWDataFEMElements* elements, int element, int numCorners, int sum,
                               const KWubyte* positive, KWuint* caseIndex, KWUbyteArray* cutEdges);

public:
    double m_valueMin;
    double m_valueMax;
    KWVector m_point1;
    KWVector m_point2;
    const KWRealArray* m_scalarValues;
    const KWRealArray* m_contourValues;
    const KWVectorArray* m_vectorValues;
    KWIntCoord2D m_scalarResultId;
    KWIntCoord2D m_contourResultId;
    KWIntCoord2D m_vectorResultId;
    int m_scalarMapping;
    int m_contourMapping;
    int m_vectorMapping;
    const KWVectorArray* m_nodes;
    KWBoundingBox m_boundingBox;
    // Relative merge tolerance.
    double m_tolerance;
};

class KWIsoSurfaceIntersector : public KWSurfaceIntersector {
public:
    // The carried scalar takes the record's iso-result id when it is the
    // compute array itself, else the mapped-scalar id.
    KWIsoSurfaceIntersector(const KWIsoSurfaceParameters& parameters, const KWRealArray* computeValues,
                            const KWRealArray* scalarValues, int computeMapping, int scalarMapping,
                            const KWVectorArray* vectorValues, int vectorMapping, const KWRealArray* contourValues,
                            int contourMapping, const KWVectorArray* nodes, const KWBoundingBox* box);
    ~KWIsoSurfaceIntersector() override;

    KWVector GetNormal() const override;
    KWbool HasOrientation() const override;
    // A corner is positive when its compute value is strictly greater than
    // the iso value.
    int ClassifyElement(const KWDataFEMElements* elements, int element, KWuint* caseIndex,
                        KWUbyteArray* cutEdges) const override;
    // The direction points from the lower to the higher compute value.
    void ComputeEdgeCrossing(int node1, int node2, int element, int position1, int position2, KWVector* point,
                             double* scalar, KWVector* vector, double* contour, KWVector* direction,
                             double* parameter) const override;
    KWbool IsValidIndex(int node, int firstValueIndex, int secondValueIndex) const override;

    double m_isoValue;
    const KWRealArray* m_computeValues;
    KWIntCoord2D m_computeResultId;
    int m_computeMapping;
    KWVector m_normal;
};

class KWPlaneIntersector : public KWSurfaceIntersector {
public:
    KWPlaneIntersector(const KWCutPlaneParameters& parameters, const KWRealArray* scalarValues, int scalarMapping,
                       const KWRealArray* contourValues, int contourMapping, const KWVectorArray* vectorValues,
                       int vectorMapping, const KWVectorArray* nodes, const KWBoundingBox* box);
    ~KWPlaneIntersector() override;

    KWVector GetNormal() const override;
    KWbool HasOrientation() const override;
    // A corner is positive when normal . x - constant is strictly greater
    // than the side offset.
    int ClassifyElement(const KWDataFEMElements* elements, int element, KWuint* caseIndex,
                        KWUbyteArray* cutEdges) const override;
    // The direction is the plane normal.
    void ComputeEdgeCrossing(int node1, int node2, int element, int position1, int position2, KWVector* point,
                             double* scalar, KWVector* vector, double* contour, KWVector* direction,
                             double* parameter) const override;

    void SetSideOffset(double offset) { m_sideOffset = offset; }
    double GetSideOffset() const { return m_sideOffset; }

    KWVector m_planePoint;
    // Not normalised.
    KWVector m_planeNormal;
    // m_planeNormal . m_planePoint.
    double m_planeConstant;
    double m_sideOffset;
};
