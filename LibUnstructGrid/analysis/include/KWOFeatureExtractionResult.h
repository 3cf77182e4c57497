#pragma once

// The output of one surface extraction of an FEM part (cutting plane,
// iso-surface, iso-volume): triangles and line segments over single-precision
// vertices, per triangle and per segment the element of the part it came
// from, up to three carried results (mapped scalar, contour scalar, vector),
// the source part and a placement matrix.
//
// Result layouts by mapping: 1 one value per vertex (m_vertices order),
// 2 (and 4) one value per triangle then one per segment, 3 three values per
// triangle (corner order) then two per segment.
//
// Split state: SplitNodes gives the drawables vertices of their own where
// needed. Afterwards m_triangleIndices and m_lineIndices index
// m_splitVertices, m_splitVertexOrigins maps each split vertex back to
// m_vertices and m_originalTriangleIndices keeps the triangles over
// m_vertices. m_vertices never changes by splitting.
//
// The record is created with new by an extraction and deleted by its last
// holder; the fields are filled directly by the extraction code.

#include "KWColor.h"
#include "KWTypes.h"
#include "KWValueTypes.h"
#include "KWVector.h"

#include "wvk/Array.h"
#include "wvk/Matrix4.h"
#include "wvk/Object.h"
#include "wvk/Vector3.h"

class KWDataPartScalarResult;
class KWDataPartVectorResult;

class KWFeatureExtractionResult {
public:
    KWFeatureExtractionResult();
    // Deletes the three result containers.
    ~KWFeatureExtractionResult();
    KWFeatureExtractionResult(const KWFeatureExtractionResult&) = delete;
    KWFeatureExtractionResult& operator=(const KWFeatureExtractionResult&) = delete;

    // Takes a reference to the new vertices and drops the split state; the
    // triangle and line indices stay as they are.
    void SetVertices(wvk::Array<wvk::Vec3f>* vertices);
    // The split vertices once split, else m_vertices; may be null.
    wvk::Array<wvk::Vec3f>* GetVertices();
    const wvk::Array<wvk::Vec3f>* GetVertices() const;

    // The first triangle containing the point within the tolerance (distance
    // from its plane), or -1.
    int FindTriangle(const KWVector& point, double tolerance) const;
    // The mapped scalar at a point of triangle t (t < 0: searched with the
    // tolerance); DBL_MAX when there is none.
    double GetScalarValueAt(const KWVector& point, int triangle, double tolerance) const;
    // The same for the vector result, searched with the tolerance 1e-10f;
    // the undefined vector when there is none.
    KWVector GetVectorValueAt(const KWVector& point, int triangle) const;

    void SetColor(const KWColor3ub& color);
    KWbool HasColor() const { return m_hasColor; }
    KWColor3ub& GetColor() { return m_color; }
    const KWColor3ub& GetColor() const { return m_color; }
    void SetIntValue(int value);
    KWbool HasIntValue() const { return m_hasIntValue; }
    int GetIntValue() const { return m_intValue; }

    // Node averages of the mapped scalar, then of the contour result.
    void ComputeNodeAveragedResults();
    // One value per vertex of m_vertices from per-primitive or per-corner
    // values: the mean of the defined values at the vertex, DBL_MAX where
    // there is none. Nothing for a null container, node or unknown mapping,
    // or no values.
    void ComputeNodeAveragedValues(KWDataPartScalarResult* result);

    // Every scalar on the surface is the first value of m_scalarResult (an
    // iso-surface coloured by its own result).
    void SetUniformScalar() { m_uniformScalar = true; }

    // Merges the other result's vertices, triangles, lines, element indices
    // and scalar and vector values behind this one's. The contour result,
    // the split state, the part, the transformation, colour and integer stay.
    // The other result must hold at least one vertex.
    void Append(const KWFeatureExtractionResult& other);

    // Prepares the split vertices once: without per-element scalar colours
    // (no scalar, node or unknown mapping, or a uniform scalar) vertices are
    // split at creases of 60 degrees and every line end gets a vertex of its
    // own; otherwise every triangle corner and line end gets its own vertex.
    void SplitNodes();

    wvk::ref<wvk::Array<unsigned int>> m_triangleIndices;
    wvk::ref<wvk::Array<unsigned int>> m_lineIndices;
    wvk::ref<wvk::Array<unsigned int>> m_triangleElements;
    wvk::ref<wvk::Array<unsigned int>> m_lineElements;
    wvk::ref<wvk::Array<unsigned int>> m_drawableTriangleElements;
    wvk::ref<wvk::Array<wvk::Vec3f>> m_vertices;
    KWDataPartScalarResult* m_scalarResult;
    KWDataPartVectorResult* m_vectorResult;
    KWDataPartScalarResult* m_contourResult;
    wvk::ref<wvk::Array<wvk::Vec3f>> m_splitVertices;
    wvk::ref<wvk::Array<unsigned int>> m_splitVertexOrigins;
    wvk::ref<wvk::Array<unsigned int>> m_originalTriangleIndices;
    KWItemSpec m_itemSpec;
    int m_partIndex;
    wvk::Mat4d m_transformation;
    bool m_splittedNodes;
    KWColor3ub m_color;
    bool m_hasColor;
    int m_intValue;
    bool m_hasIntValue;
    bool m_uniformScalar;

private:
    // The corners of triangle t over m_vertices and their positions; false
    // when t or a corner lies outside the arrays.
    bool GetTriangleCorners(int t, unsigned int corners[3], KWVector positions[3]) const;
    // Vertex splitting in its two modes.
    void SplitAtCreases();
    void SplitAllCorners();
};

// A new array holding, for each entry of the index list, the vertex it names
// (the origin for an index outside the vertices).
wvk::ref<wvk::Array<wvk::Vec3f>> KWGatherVertices(const wvk::Array<wvk::Vec3f>& vertices,
                                                  const wvk::Array<unsigned int>& indices);
