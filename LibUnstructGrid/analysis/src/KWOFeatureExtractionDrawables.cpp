// Drawables built from a feature-extraction result, and ray picks on it.

#include "KWOFeatureExtractionResult.h"

#include "KWDataPartResults.h"
#include "KWOSelection.h"
#include "KWRealArray.h"
#include "KWValueMapper.h"

#include "KWNodes.h"
#include "KWODataFEMGeometry.h"
#include "KWWvkConvert.h"

#include "wvk/ArrowGlyphGenerator.h"
#include "wvk/Assert.h"
#include "wvk/DrawableGeo.h"
#include "wvk/DrawableVectors.h"
#include "wvk/DrawableVectorsSimple.h"
#include "wvk/GeometryBuilderTriangles.h"
#include "wvk/Math.h"
#include "wvk/MeshEdgeExtractor.h"
#include "wvk/OutlineEdgeExtractor.h"
#include "wvk/PrimitiveSetIndexedUInt.h"
#include "wvk/Ray.h"
#include "wvk/TriangleMeshEdgeExtractor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

const char* const kAssertSource = "LibUnstructGrid/KWOFeatureExtractionResult";

// In degrees; CreateOutlineDrawable converts it to radians for the extractor, giving about 1.047.
const double kOutlineCreaseAngleDegrees = 60.0;

// Treats a missing array and one of length zero alike. The null test has to come first, since the
// size is read through the pointer.
bool IsEmpty(const wvk::ref<wvk::Array<unsigned int>>& a)
{
    return a.isNull() || a->size() == 0;
}

// Reads the index array two entries at a time, one pair for each segment. It sets no render mode,
// normals or texture coordinates; callers that need them add them to the returned drawable.
wvk::ref<wvk::DrawableGeo> NewLineDrawable(wvk::Array<unsigned int>* lineIndices, wvk::Array<wvk::Vec3f>* vertices)
{
    wvk::ref<wvk::DrawableGeo> geo = new wvk::DrawableGeo;
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::LINES, lineIndices));
    geo->setVertexArray(vertices);
    return geo;
}

KWVector ToKW(const wvk::Vec3d& v)
{
    return KWVector(v.x(), v.y(), v.z());
}

} // namespace

// ---------------------------------------------------------------------------
// Texture coordinates

wvk::ref<wvk::Array<wvk::Vec2f>>
KWFeatureExtractionResult::CreateTextureCoords(const KWValueMapper& mapper, const wvk::DrawableGeo& drawableGeo) const
{
    // Gives one texture coordinate per vertex of the drawable, picked by the scalar mapping: 2 has
    // one value per primitive, 1 one per original node, and 3 one per vertex as drawn. It reads
    // the vertex count and first primitive set from the drawable, so both must be in place before
    // the call.
    const size_t vertexCount = drawableGeo.vertexCount();
    wvk::ref<wvk::Array<wvk::Vec2f>> coords = new wvk::Array<wvk::Vec2f>(vertexCount);
    // DBL_MAX stands for an undefined value. Filling the whole array first means that a vertex
    // which no face reaches, or a result that is missing, still gets a defined coordinate.
    for (size_t i = 0; i < vertexCount; ++i)
        (*coords)[i] = mapper.GetTextureCoord(DBL_MAX);
    const wvk::PrimitiveSet* set = drawableGeo.primitiveSetCount() > 0 ? drawableGeo.primitiveSet(0) : nullptr;
    if (!m_scalarResult)
        return coords;
    const KWDataPartScalarResult& scalar = *m_scalarResult;

    // The value of a face is written to each of its vertices, which gives one flat color only if
    // faces share no vertices. With a shared vertex the face that comes later in the loop would
    // overwrite the earlier one; the callers run SplitNodes before they get here.
    if (scalar.GetMapping() == 2) {
        if (!set)
            return coords;
        const size_t indexCount = set->indexCount();
        const size_t triangles = drawableGeo.triangleCount();
        // Per-primitive values hold the triangles first, then the segments.
        const size_t perFace = triangles > 0 ? 3 : 2;
        const size_t faces = triangles > 0 ? triangles : drawableGeo.faceCount();
        // A line drawable has to skip the values of the triangles. With 12 triangle indices there
        // are 4 triangles, so segment 0 reads value 4 and segment 1 reads value 5.
        const int valueOffset =
            triangles > 0 || m_triangleIndices.isNull() ? 0 : static_cast<int>(m_triangleIndices->size() / 3);
        // The second condition stops at an incomplete last face. With 7 indices and 3 per face, k
        // = 2 would need 9 indices, so only two faces are handled.
        for (size_t k = 0; k < faces && perFace * k + perFace <= indexCount; ++k) {
            const double value =
                m_uniformScalar ? scalar.GetValue(0) : scalar.GetValue(valueOffset + static_cast<int>(k));
            const wvk::Vec2f tc = mapper.GetTextureCoord(value);
            for (size_t c = 0; c < perFace; ++c) {
                const uint32_t v = set->index(perFace * k + c);
                if (v < vertexCount)
                    (*coords)[v] = tc;
            }
        }
        return coords;
    }

    const bool valuesEmpty = scalar.GetValues() == nullptr || scalar.GetNumValues() == 0;
    // Once nodes are split, a vertex number no longer equals the node number that the values are
    // stored under. The origins lead back to it, but they fit only a drawable built on the split
    // vertices, which is why the vertex counts are compared.
    const bool useOrigins = m_splittedNodes && m_splitVertices.notNull() && !m_splitVertexOrigins.isNull() &&
                            vertexCount == m_splitVertices->size();
    const int mapping = scalar.GetMapping();
    // Tested once ahead of the loop so that a bad mapping is not reported for each vertex. In the
    // loop such a mapping matches no branch and the value stays DBL_MAX.
    if (!valuesEmpty && !m_uniformScalar && mapping != 1 && mapping != 3)
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, nullptr, "Cut/iso: Unsupported result mapping");
    for (size_t i = 0; i < vertexCount; ++i) {
        double value = DBL_MAX;
        if (valuesEmpty)
            value = DBL_MAX;
        else if (m_uniformScalar)
            value = scalar.GetValue(0);
        else if (mapping == 1) {
            // If the origins are 0, 1, 2, 2, 1, 3, then vertex 4 reads the value of node 1, the
            // same one that vertex 1 reads. Mapping 3 below needs no such step, because its values
            // are already laid out by drawn vertex.
            const size_t j = useOrigins && i < m_splitVertexOrigins->size() ? (*m_splitVertexOrigins)[i] : i;
            value = scalar.GetValue(static_cast<int>(j));
        } else if (mapping == 3)
            value = scalar.GetValue(static_cast<int>(i));
        (*coords)[i] = mapper.GetTextureCoord(value);
    }
    return coords;
}

wvk::ref<wvk::Array<wvk::Vec2f>>
KWFeatureExtractionResult::CreateEdgeTextureCoords(const KWValueMapper& mapper,
                                                   const wvk::DrawableGeo& drawableGeo) const
{
    // Counterpart of CreateTextureCoords for outline and mesh lines. An edge can belong to several
    // faces with different values, so values per face or per corner cannot be used directly, and
    // mappings 2 and 3 read node averages instead.
    const size_t vertexCount = drawableGeo.vertexCount();
    wvk::ref<wvk::Array<wvk::Vec2f>> coords = new wvk::Array<wvk::Vec2f>(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i)
        (*coords)[i] = mapper.GetTextureCoord(DBL_MAX);
    if (drawableGeo.triangleCount() != 0)
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "drawableGeo->triangleCount() == 0", nullptr);
    if (!m_scalarResult)
        return coords;
    const KWDataPartScalarResult& scalar = *m_scalarResult;
    const bool useOrigins = m_splittedNodes && m_splitVertices.notNull() && !m_splitVertexOrigins.isNull() &&
                            vertexCount == m_splitVertices->size();
    // Gives the node number of a drawn vertex, or the number unchanged when the drawable does not
    // use the split vertices.
    auto origin = [&](size_t v) -> int {
        return static_cast<int>(useOrigins && v < m_splitVertexOrigins->size() ? (*m_splitVertexOrigins)[v] : v);
    };

    const int mapping = scalar.GetMapping();
    if (mapping == 2 || mapping == 3) {
        if (!scalar.GetNodeAveragedValues()) {
            // Nothing to read the edge values from: they stay undefined.
            wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "nodeAvgResultArray", nullptr);
            return coords;
        }
        const wvk::PrimitiveSet* set = drawableGeo.primitiveSetCount() > 0 ? drawableGeo.primitiveSet(0) : nullptr;
        if (!set)
            return coords;
        const size_t faces = drawableGeo.faceCount();
        // Goes through the segments by their indices, so vertices that no edge uses keep the
        // undefined coordinate set above. The index count check leaves out a last segment with
        // only one end.
        for (size_t k = 0; k < faces && 2 * k + 2 <= set->indexCount(); ++k) {
            for (size_t c = 0; c < 2; ++c) {
                const uint32_t v = set->index(2 * k + c);
                if (v >= vertexCount)
                    continue;
                const double value = m_uniformScalar ? scalar.GetValue(0) : scalar.GetNodeAveragedValue(origin(v));
                (*coords)[v] = mapper.GetTextureCoord(value);
            }
        }
        return coords;
    }

    const bool valuesEmpty = scalar.GetValues() == nullptr || scalar.GetNumValues() == 0;
    for (size_t i = 0; i < vertexCount; ++i) {
        // The empty test must come first, as even a uniform result needs a value 0 to read. Every
        // mapping other than 2 and 3 ends up here and is read per node.
        const double value = valuesEmpty ? DBL_MAX : m_uniformScalar ? scalar.GetValue(0) : scalar.GetValue(origin(i));
        (*coords)[i] = mapper.GetTextureCoord(value);
    }
    return coords;
}

// ---------------------------------------------------------------------------
// Surface, line and edge drawables

wvk::ref<wvk::DrawableGeo> KWFeatureExtractionResult::CreateOutlineDrawable()
{
    // A result without triangles has no surface to take an outline from, so its own segments serve
    // as the outline.
    if (m_triangleIndices.isNull()) {
        if (m_lineIndices.isNull() || !GetVertices())
            return nullptr;
        return NewLineDrawable(m_lineIndices.p(), GetVertices());
    }
    if (m_vertices.isNull())
        return nullptr;
    // Indices and vertices must come from the same state. After a split, m_triangleIndices goes
    // with the split vertices, while the extractor works on m_vertices, so it needs the original
    // indices. These also let neighboring triangles refer to the same node, which is how a common
    // edge can be recognized.
    const wvk::Array<unsigned int>& triangles =
        m_splittedNodes && m_originalTriangleIndices.notNull() ? *m_originalTriangleIndices : *m_triangleIndices;
    wvk::OutlineEdgeExtractor extractor(wvk::Math::toRadians(kOutlineCreaseAngleDegrees), m_vertices.p());
    extractor.addPrimitives(3, triangles);
    wvk::ref<wvk::Array<unsigned int>> lines = extractor.lineIndices();
    return NewLineDrawable(lines.p(), m_vertices.p());
}

wvk::ref<wvk::DrawableGeo> KWFeatureExtractionResult::CreateOutlineDrawable(const KWValueMapper* mapper)
{
    wvk::ref<wvk::DrawableGeo> geo = CreateOutlineDrawable();
    // The coordinates can only be made once the geometry exists, because they are sized by its
    // vertex count. Without a scalar result or a mapper the outline is returned without texture
    // coordinates.
    if (geo.notNull() && m_scalarResult && mapper)
        geo->setTextureCoordArray(CreateEdgeTextureCoords(*mapper, *geo).p());
    return geo;
}

wvk::ref<wvk::DrawableGeo> KWFeatureExtractionResult::CreateTrianglesDrawable(const KWValueMapper* mapper,
                                                                              bool useBufferObjects)
{
    // Drops the element list left by CreateElementFacesDrawable, even if no drawable results.
    // PickDrawable prefers that list, so a stale one would give the wrong element for a triangle
    // of this surface.
    m_drawableTriangleElements = nullptr;
    if (m_triangleIndices.isNull())
        return nullptr;
    // Has to run before the indices and vertices are read below, so that both belong to the split
    // state. The texture coordinates of mapping 2 and 3 depend on it too.
    SplitNodes();
    if (!m_splittedNodes)
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "m_splittedNodes", nullptr);
    wvk::Array<wvk::Vec3f>* vertices = GetVertices();
    if (!vertices)
        return nullptr;
    wvk::ref<wvk::DrawableGeo> geo = new wvk::DrawableGeo;
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLES, m_triangleIndices.p()));
    geo->setVertexArray(vertices);
    geo->computeNormals();
    geo->convertIndicesToUShort();
    geo->setRenderMode(useBufferObjects ? wvk::DrawableGeo::BUFFER_OBJECT : wvk::DrawableGeo::VERTEX_ARRAY);
    // Comes last because CreateTextureCoords reads the triangle count, indices and vertex count
    // back from the finished drawable.
    if (m_scalarResult && mapper)
        geo->setTextureCoordArray(CreateTextureCoords(*mapper, *geo).p());
    return geo;
}

wvk::ref<wvk::DrawableGeo> KWFeatureExtractionResult::CreateLinesDrawable(const KWValueMapper* mapper,
                                                                          bool useBufferObjects)
{
    if (m_lineIndices.isNull())
        return nullptr;
    // The split comes before the vertices and line indices are fetched, as in
    // CreateTrianglesDrawable, so that the two arrays match.
    SplitNodes();
    wvk::Array<wvk::Vec3f>* vertices = GetVertices();
    if (!vertices)
        return nullptr;
    wvk::ref<wvk::DrawableGeo> geo = NewLineDrawable(m_lineIndices.p(), vertices);
    geo->convertIndicesToUShort();
    geo->setRenderMode(useBufferObjects ? wvk::DrawableGeo::BUFFER_OBJECT : wvk::DrawableGeo::VERTEX_ARRAY);
    // This drawable has no triangles, so for mapping 2 CreateTextureCoords takes two indices per
    // face and starts reading after the triangle values.
    if (m_scalarResult && mapper)
        geo->setTextureCoordArray(CreateTextureCoords(*mapper, *geo).p());
    return geo;
}

wvk::ref<wvk::DrawableGeo> KWFeatureExtractionResult::CreateMeshLinesDrawable()
{
    // With only segments there is no mesh inside a surface, so mesh lines and outline are the same
    // thing.
    if (m_triangleIndices.isNull())
        return CreateOutlineDrawable();
    if (m_vertices.isNull())
        return nullptr;
    // Uses the unsplit indices with m_vertices for the same reason as CreateOutlineDrawable: edges
    // are found by node numbers that triangles have in common.
    const wvk::Array<unsigned int>& triangles =
        m_splittedNodes && m_originalTriangleIndices.notNull() ? *m_originalTriangleIndices : *m_triangleIndices;
    wvk::ref<wvk::Array<unsigned int>> lines;
    // Without element numbers the edges come from the triangles alone. Otherwise the extractor
    // also gets the element of each triangle, so m_triangleElements must have one entry per
    // triangle in the same order.
    if (m_triangleElements.isNull()) {
        wvk::MeshEdgeExtractor extractor;
        extractor.addPrimitives(3, triangles);
        lines = extractor.lineIndices();
    } else {
        wvk::TriangleMeshEdgeExtractor extractor;
        extractor.addTriangles(triangles, *m_triangleElements);
        lines = extractor.lineIndices();
    }
    return NewLineDrawable(lines.p(), m_vertices.p());
}

wvk::ref<wvk::DrawableGeo> KWFeatureExtractionResult::CreateMeshLinesDrawable(const KWValueMapper* mapper)
{
    wvk::ref<wvk::DrawableGeo> geo = CreateMeshLinesDrawable();
    // The edge version is needed because this geometry holds only lines, and
    // CreateEdgeTextureCoords reports an assert if it finds triangles.
    if (geo.notNull() && m_scalarResult && mapper)
        geo->setTextureCoordArray(CreateEdgeTextureCoords(*mapper, *geo).p());
    return geo;
}

// ---------------------------------------------------------------------------
// Picking

namespace {

// The ray in the result's own coordinates; false when the placement cannot
// be inverted (no sound pick is possible then).
bool LocalRay(const wvk::Mat4d& transformation, const wvk::Ray& ray, wvk::Ray* local, bool* transformed)
{
    *local = ray;
    *transformed = !transformation.isIdentity();
    // With an identity placement the copy of the ray made above is already right, and the callers
    // use the flag to skip moving the hit back.
    if (!*transformed)
        return true;
    wvk::Mat4d inverse = transformation;
    // Inversion works in place, so it is done on a copy. On failure the output still holds the
    // untransformed ray, and the caller has to stop on the false result.
    if (!inverse.invert())
        return false;
    local->transform(inverse);
    return true;
}

} // namespace

// Intersects the drawable in the result's own coordinates, moves the hit back through the
// placement and adds one item to the selection. Each false return happens before Add, so a miss, a
// null argument or a placement that cannot be inverted leaves the selection as it was.
bool KWFeatureExtractionResult::PickDrawable(const wvk::DrawableGeo* geo, const wvk::Ray& ray, KWSelection* pPickResult,
                                             unsigned char partType, int primitiveOffset)
{
    if (!geo || !pPickResult) {
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "geo && pPickResult", nullptr);
        return false;
    }
    wvk::Ray pickRay;
    bool transformed = false;
    if (!LocalRay(m_transformation, ray, &pickRay, &transformed))
        return false;

    wvk::Vec3d point;
    wvk::Vec3d normal;
    uint32_t face = 0;
    if (!geo->rayIntersect(pickRay, &point, &normal, &face))
        return false;

    KWPickItem item;
    item.m_partType = partType;
    item.m_geometryId = m_itemSpec.geometryId;
    item.m_femModelId = m_itemSpec.fourthId;
    item.m_part.Set(m_partIndex, m_itemSpec.partId);
    // Measured before the point is moved back, since the point and the origin of pickRay are both
    // still in local coordinates here. The detour through float gives the same rounding as in
    // PickTriangles.
    item.m_distance = static_cast<double>(static_cast<float>((point - pickRay.origin()).length()));
    if (transformed) {
        point.transformPoint(m_transformation);
        normal.transformVector(m_transformation);
    }
    item.m_intersectionPoint = ToKW(point);
    item.m_intersectionNormal = ToKW(normal);
    // The offset lets a caller number several drawables in one sequence: with offset 100, a hit on
    // face 7 becomes polygon 107. The element lookup below uses the plain face number.
    item.m_polygonIndex = primitiveOffset + static_cast<int>(face);

    // The list has to match the geometry that was drawn. If CreateElementFacesDrawable was the
    // last to build the surface, its own list applies; otherwise the elements of the surface
    // triangles do, and those of the segments if there are none. With no list, or a face beyond
    // its end, the item keeps its default element.
    const wvk::ref<wvk::Array<unsigned int>>* elements = nullptr;
    if (!IsEmpty(m_drawableTriangleElements))
        elements = &m_drawableTriangleElements;
    else if (!IsEmpty(m_triangleElements))
        elements = &m_triangleElements;
    else if (!IsEmpty(m_lineElements))
        elements = &m_lineElements;
    if (elements && face < (*elements)->size())
        item.m_element.first = static_cast<int>((**elements)[face]);

    pPickResult->Add(item);
    return true;
}

// Does the same kind of pick straight on the triangle arrays, so no drawable has to exist. It
// tests each triangle in turn and adds only the nearest hit.
bool KWFeatureExtractionResult::PickTriangles(const wvk::Ray& ray, KWSelection* pPickResult, unsigned char partType,
                                              int primitiveOffset)
{
    const wvk::Array<wvk::Vec3f>* vertices = GetVertices();
    if (!vertices || m_triangleIndices.isNull() || !pPickResult)
        return false;
    wvk::Ray pickRay;
    bool transformed = false;
    if (!LocalRay(m_transformation, ray, &pickRay, &transformed))
        return false;

    const wvk::Array<unsigned int>& indices = *m_triangleIndices;
    const size_t vertexCount = vertices->size();
    double best = 1e300;
    int bestTriangle = -1;
    wvk::Vec3d bestPoint;
    wvk::Vec3d bestNormal;
    // The bound ignores an incomplete last triangle. With 8 indices the loop visits i = 0 and i =
    // 3, and stops at 6 because 6 + 2 is not below 8.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const unsigned int a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // A triangle that refers to a vertex outside the array is passed over, so it can never be
        // picked.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            continue;
        wvk::Vec3d point;
        wvk::Vec3d normal;
        if (!pickRay.triangleIntersect(wvk::Vec3d((*vertices)[a]), wvk::Vec3d((*vertices)[b]),
                                       wvk::Vec3d((*vertices)[c]), &point, &normal))
            continue;
        const double d2 = (point - pickRay.origin()).lengthSquared();
        // Squared lengths sort in the same order as lengths, so one square root after the loop is
        // enough. The strict comparison keeps the first triangle when two are equally near.
        if (d2 < best) {
            best = d2;
            bestTriangle = static_cast<int>(i / 3);
            bestPoint = point;
            bestNormal = normal;
        }
    }
    if (bestTriangle < 0)
        return false;

    KWPickItem item;
    item.m_partType = partType;
    item.m_geometryId = m_itemSpec.geometryId;
    item.m_femModelId = m_itemSpec.fourthId;
    item.m_part.Set(m_partIndex, m_itemSpec.partId);
    item.m_distance = static_cast<double>(static_cast<float>(std::sqrt(best)));
    if (transformed)
        bestPoint.transformPoint(m_transformation);
    item.m_intersectionPoint = ToKW(bestPoint);
    item.m_intersectionNormal = ToKW(bestNormal);
    item.m_polygonIndex = primitiveOffset + bestTriangle;
    // The triangle number comes from m_triangleIndices, so only m_triangleElements fits it; the
    // list for drawn element faces is not consulted here as it is in PickDrawable.
    if (!IsEmpty(m_triangleElements) && static_cast<size_t>(bestTriangle) < m_triangleElements->size())
        item.m_element.first = static_cast<int>((*m_triangleElements)[bestTriangle]);
    pPickResult->Add(item);
    return true;
}

// ---------------------------------------------------------------------------
// Vector glyphs

namespace {

const unsigned int kArrowSlices = 20;

// The cases must agree with the choice of arrow generator in CreateVectorsDrawable: 101 is the
// symmetric arrow, 102 the symmetric reverse arrow, and any other kind the plain arrow.
uint32_t GlyphTypeOfKind(int glyphKind)
{
    return glyphKind == 101 ? 1u : glyphKind == 102 ? 2u : 0u;
}

} // namespace

// Builds one arrow per value of the vector result in three steps: scaled vectors with optional
// colors, then a position for each by the mapping, then the drawable. The arrays are matched by
// index alone, so the positions must follow the order of the values. Returns null without a vector
// result or vertices, for an unsupported mapping, or when the number of positions differs from the
// number of vectors.
wvk::ref<wvk::Drawable> KWFeatureExtractionResult::CreateVectorsDrawable(const KWValueMapper* colorMapper, bool simple,
                                                                         int glyphKind, const KWColor3ub& singleColor,
                                                                         double scale, double clampMin, double clampMax,
                                                                         double filterMin, double filterMax,
                                                                         double shaftRadius, double headRadius,
                                                                         double headLength)
{
    if (!m_vectorResult || m_vertices.isNull())
        return nullptr;
    const KWDataPartVectorResult& vectorResult = *m_vectorResult;
    const int n = vectorResult.GetNumValues();

    wvk::ref<wvk::Array<wvk::Vec3f>> vectors = new wvk::Array<wvk::Vec3f>(static_cast<size_t>(n));
    wvk::ref<wvk::Array<wvk::Color3f>> colors;
    if (colorMapper && m_scalarResult)
        colors = new wvk::Array<wvk::Color3f>(static_cast<size_t>(n));

    // A range with its minimum above its maximum turns the step off, so a caller passes for
    // example 1 and 0 to have no filter. The clamp range works the same way.
    const bool filterInOrder = filterMin <= filterMax;
    const bool clampInOrder = clampMin <= clampMax;
    for (int i = 0; i < n; ++i) {
        KWVector v = vectorResult.GetValue(i);
        // The length is computed only if a range needs it. With both ranges off, the DBL_MAX is
        // never looked at.
        const double length = filterInOrder || clampInOrder ? v.GetLength() : DBL_MAX;
        // The filter sees the original length, then comes the clamp, then the scale. With filter 1
        // to 10, clamp 2 to 5 and scale 3, a length of 1.5 becomes 2 and then 6, a length of 8
        // becomes 5 and then 15, and a length of 12 is rejected. Rejected vectors are stored as
        // zero and not removed, so that the indices still match the positions and colors.
        const bool passes = !filterInOrder || (filterMin <= length && length <= filterMax);
        if (passes) {
            if (clampInOrder) {
                if (length < clampMin)
                    v.SetLength(clampMin);
                else if (length > clampMax)
                    v.SetLength(clampMax);
            }
            v = v * scale;
            (*vectors)[i] = wvk::Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
        } else {
            (*vectors)[i] = wvk::Vec3f(0, 0, 0);
        }
        // The color is read at the vector's own index, which relies on the scalar values being
        // laid out like the vector values.
        if (colors.notNull())
            (*colors)[i] = wvk::Color3f(colorMapper->GetColor(m_scalarResult->GetValue(i)));
    }

    // Positions by the vector mapping; value layouts put the triangles first.
    wvk::ref<wvk::Array<wvk::Vec3f>> positions;
    const wvk::Array<wvk::Vec3f>* vertices = GetVertices();
    const size_t vertexCount = vertices ? vertices->size() : 0;
    // An index beyond the vertices gives the origin, so the number of positions stays right.
    auto vertexAt = [&](unsigned int index) { return index < vertexCount ? (*vertices)[index] : wvk::Vec3f(0, 0, 0); };
    const size_t triangleIndexCount = m_triangleIndices.notNull() ? m_triangleIndices->size() : 0;
    const size_t lineIndexCount = m_lineIndices.notNull() ? m_lineIndices->size() : 0;
    switch (vectorResult.GetMapping()) {
    // One value per primitive, placed at the center of the triangle or the middle of the segment.
    // With 12 triangle indices and 6 line indices there are 4 + 3 = 7 positions, and segment 0
    // takes position 4, just as in CreateTextureCoords.
    case 2: {
        positions = new wvk::Array<wvk::Vec3f>(triangleIndexCount / 3 + lineIndexCount / 2);
        size_t p = 0;
        for (size_t t = 0; t + 2 < triangleIndexCount; t += 3) {
            const wvk::Vec3f a = vertexAt((*m_triangleIndices)[t]);
            const wvk::Vec3f b = vertexAt((*m_triangleIndices)[t + 1]);
            const wvk::Vec3f c = vertexAt((*m_triangleIndices)[t + 2]);
            (*positions)[p++] = (a + b + c) / 3.0f;
        }
        for (size_t l = 0; l + 1 < lineIndexCount; l += 2) {
            const wvk::Vec3f a = vertexAt((*m_lineIndices)[l]);
            const wvk::Vec3f b = vertexAt((*m_lineIndices)[l + 1]);
            (*positions)[p++] = (a + b) * 0.5f;
        }
        break;
    }
    // One value per corner, so each index gets its own position and repeated nodes are not merged.
    // The same 12 and 6 indices give 18 positions here.
    case 3: {
        positions = new wvk::Array<wvk::Vec3f>(triangleIndexCount + lineIndexCount);
        size_t p = 0;
        for (size_t t = 0; t < triangleIndexCount; ++t)
            (*positions)[p++] = vertexAt((*m_triangleIndices)[t]);
        for (size_t l = 0; l < lineIndexCount; ++l)
            (*positions)[p++] = vertexAt((*m_lineIndices)[l]);
        break;
    }
    // One value per original node, so the unsplit m_vertices are used and not GetVertices, whose
    // count may differ after a split.
    case 1:
        positions = m_vertices;
        break;
    default:
        // The positions stay null for such a mapping, and the check after the switch then returns
        // null.
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, nullptr, "Unsupported result mapping");
        break;
    }
    // A drawable with fewer positions than vectors would read past them.
    if (positions.isNull() || positions->size() == 0 || positions->size() != static_cast<size_t>(n))
        return nullptr;

    const uint32_t glyphType = GlyphTypeOfKind(glyphKind);
    if (!simple) {
        wvk::ref<wvk::DrawableVectors> drawable = new wvk::DrawableVectors("u_transformationMatrix", "u_color");
        drawable->setVectors(positions.p(), vectors.p());
        wvk::GeometryBuilderTriangles builder;
        wvk::ArrowGlyphGenerator generator;
        generator.setShaftRelativeRadius(static_cast<float>(shaftRadius));
        generator.setHeadRelativeRadius(static_cast<float>(headRadius));
        generator.setHeadRelativeLength(static_cast<float>(headLength));
        generator.setNumSlices(kArrowSlices);
        if (glyphKind == 101)
            generator.generateSymmetricArrow(&builder);
        else if (glyphKind == 102)
            generator.generateSymmetricReverseArrow(&builder);
        else
            generator.generateArrow(&builder);
        // The builder's triangles and vertices can be read only after one of the generate calls
        // above has filled it.
        drawable->setGlyph(builder.trianglesUShort().p(), builder.vertices().p());
        drawable->setGlyphType(glyphType);
        drawable->setSingleColor(KWToWvkColor3f(singleColor));
        // The colors are null without a mapper or a scalar result, which is why the single color
        // is set in either case.
        drawable->setVectorColors(colors.p());
        drawable->setVectors(positions.p(), vectors.p());
        return drawable;
    }

    wvk::ref<wvk::DrawableVectorsSimple> drawable = new wvk::DrawableVectorsSimple("u_transformationMatrix", "u_color");
    drawable->setHeadRelativeLength(static_cast<float>(headLength));
    drawable->setHeadRelativeRadius(static_cast<float>(headRadius));
    drawable->setGlyphType(glyphType);
    // Called after the head sizes and the glyph type are set, so that the glyph is built from
    // them. The simple form takes no shaft radius.
    drawable->generateGlyph();
    drawable->setSingleColor(KWToWvkColor3f(singleColor));
    drawable->setVectorColors(colors.p());
    drawable->setVectors(positions.p(), vectors.p());
    return drawable;
}

// ---------------------------------------------------------------------------
// Faces of the elements the surface passes through

namespace {

// Most node numbers taken for one face; a face that reports more is skipped. For surface triangles
// this allows 255 / 3 = 85 triangles per face.
const int kFaceNodeBuffer = 255;

// Distinct element indices of the triangles, ascending.
std::vector<unsigned int> DistinctElements(const wvk::Array<unsigned int>& triangleElements)
{
    // Works on a copy, because sorting the list itself would break its match with the triangles.
    std::vector<unsigned int> elements(triangleElements.ptr(), triangleElements.ptr() + triangleElements.size());
    std::sort(elements.begin(), elements.end());
    // Removes only neighbors that are equal, so it depends on the sort: 7, 3, 7, 3 is first
    // ordered to 3, 3, 7, 7 and then cut to 3, 7.
    elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
    return elements;
}

// Does no range check of its own; the callers run NodesInRange on the whole face first.
wvk::Vec3f NodePosition(const KWNodes& nodes, int n)
{
    const KWVector& c = nodes.GetCoordinate(n);
    return wvk::Vec3f(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z));
}

// An empty list passes, so the callers test the count separately. A single bad node rejects the
// whole face, which avoids drawing part of one.
bool NodesInRange(const int* list, int count, int nodeCount)
{
    for (int k = 0; k < count; ++k) {
        if (list[k] < 0 || list[k] >= nodeCount)
            return false;
    }
    return true;
}

} // namespace

// Draws the outline of every usable face of each element that the surface triangles belong to.
// Edges common to two faces are added once for each face. If no face is usable the result is an
// empty drawable, not null.
wvk::ref<wvk::DrawableGeo> KWFeatureExtractionResult::CreateElementOutlinesDrawable(const KWDataFEMElements& elements,
                                                                                    const KWNodes& nodes)
{
    if (m_triangleIndices.isNull() || IsEmpty(m_triangleElements))
        return nullptr;
    const int elementCount = elements.GetNumElements();
    const int nodeCount = nodes.GetNumNodes();
    std::vector<wvk::Vec3f> vertices;
    int faceNodes[kFaceNodeBuffer];
    for (unsigned int e : DistinctElements(*m_triangleElements)) {
        if (e >= static_cast<unsigned int>(elementCount))
            continue;
        const int element = static_cast<int>(e);
        const unsigned char faces = static_cast<unsigned char>(elements.GetNumFaces(element));
        for (int f = 0; f < faces; ++f) {
            int count = 0;
            // The order of the tests matters: the count has to be known to fit the buffer before
            // NodesInRange reads that many entries.
            if (!elements.GetFaceNodes(element, f, faceNodes, kFaceNodeBuffer, &count, false) || count <= 0 ||
                count > kFaceNodeBuffer || !NodesInRange(faceNodes, count, nodeCount))
                continue;
            // Each pass adds one edge as two vertices, and the remainder closes the loop. A face
            // with 4 nodes gives 0-1, 1-2, 2-3 and 3-0, so 8 vertices.
            for (int k = 0; k < count; ++k) {
                vertices.push_back(NodePosition(nodes, faceNodes[k]));
                vertices.push_back(NodePosition(nodes, faceNodes[(k + 1) % count]));
            }
        }
    }
    // The vertices were added in drawing order with both ends of each edge, so the indices simply
    // count up from 0.
    wvk::ref<wvk::Array<unsigned int>> indices = new wvk::Array<unsigned int>(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        (*indices)[i] = static_cast<unsigned int>(i);
    return NewLineDrawable(indices.p(), new wvk::Array<wvk::Vec3f>(vertices));
}

// Appends the surface triangles of all faces of the cut elements: three vertices, three values and
// one element number per triangle. Any output may be null, and the lists are not cleared first. No
// values are added without a scalar result. The mapping comes from m_scalarResult, but the values
// come from partScalar, which is indexed by the part's own element and node numbers.
void KWFeatureExtractionResult::CollectElementFaceTriangles(const KWDataFEMElements& elements, const KWNodes& nodes,
                                                            const KWDataPartScalarResult* partScalar,
                                                            std::vector<wvk::Vec3f>* vertexList,
                                                            std::vector<unsigned int>* elementList,
                                                            std::vector<double>* valueList) const
{
    if (m_triangleElements.isNull())
        return;
    const int elementCount = elements.GetNumElements();
    const int nodeCount = nodes.GetNumNodes();
    const bool valuesEmpty = m_scalarResult && (!m_scalarResult->GetValues() || m_scalarResult->GetNumValues() == 0);
    int triangleNodes[kFaceNodeBuffer];
    for (unsigned int e : DistinctElements(*m_triangleElements)) {
        if (e >= static_cast<unsigned int>(elementCount))
            continue;
        const int element = static_cast<int>(e);
        const unsigned char faces = static_cast<unsigned char>(elements.GetNumFaces(element));
        for (int f = 0; f < faces; ++f) {
            int count = 0;
            // Only whole triangles are checked and used: a count of 8 is cut to 6, and the two
            // nodes left over may even be out of range.
            if (!elements.GetSurfaceTriangles(element, f, triangleNodes, kFaceNodeBuffer, &count) || count <= 0 ||
                count > kFaceNodeBuffer || !NodesInRange(triangleNodes, count - count % 3, nodeCount))
                continue;
            count -= count % 3;
            for (int k = 0; k < count; ++k) {
                const int n = triangleNodes[k];
                if (vertexList)
                    vertexList->push_back(NodePosition(nodes, n));
                if (!valueList || !m_scalarResult)
                    continue;
                // DBL_MAX again means undefined. It is kept when the result has no values, or when
                // it is not uniform and no part result was given.
                double value = DBL_MAX;
                if (valuesEmpty)
                    value = DBL_MAX;
                else if (m_uniformScalar)
                    value = m_scalarResult->GetValue(0);
                else if (!partScalar)
                    value = DBL_MAX;
                else {
                    switch (m_scalarResult->GetMapping()) {
                    case 2:
                        value = partScalar->GetValue(element);
                        break;
                    case 1:
                        value = partScalar->GetValue(n);
                        break;
                    case 3:
                        // With this mapping a node can have a different value in each element, so
                        // the lookup needs both the element and the node.
                        value = partScalar->GetValue(elements.FindElementNode(element, n));
                        break;
                    default:
                        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, nullptr,
                                                        "Cut/iso: Unsupported result mapping");
                        value = m_scalarResult->GetValue(0);
                        break;
                    }
                }
                valueList->push_back(value);
            }
            // Adds the element once per triangle, so 6 nodes give 2 entries. That lets a face
            // number from a pick lead straight to its element.
            if (elementList)
                elementList->insert(elementList->end(), static_cast<size_t>(count / 3), e);
        }
    }
}

wvk::ref<wvk::DrawableGeo>
KWFeatureExtractionResult::CreateElementFacesDrawable(const KWDataFEMElements& elements, const KWNodes& nodes,
                                                      const KWDataPartScalarResult* partScalar,
                                                      const KWValueMapper* mapper, bool useBufferObjects)
{
    // Draws the complete faces of the elements that the surface passes through, in place of the
    // surface itself. Without surface triangles there are no elements to look up, so it returns
    // null.
    if (m_triangleIndices.isNull())
        return nullptr;
    SplitNodes();
    std::vector<wvk::Vec3f> vertices;
    std::vector<unsigned int> elementList;
    std::vector<double> values;
    CollectElementFaceTriangles(elements, nodes, partScalar, &vertices, &elementList, &values);

    wvk::ref<wvk::Array<wvk::Vec2f>> coords;
    // The values were collected in the same loop as the vertices, so entry i of the coordinates
    // belongs to vertex i. Without a scalar result the values are empty and no coordinates are
    // made.
    if (m_scalarResult && mapper && !values.empty()) {
        coords = new wvk::Array<wvk::Vec2f>(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            (*coords)[i] = mapper->GetTextureCoord(values[i]);
    }
    // Kept for PickDrawable, whose face numbers now refer to these triangles and not to those of
    // the surface. It stays in force until the next call here or to CreateTrianglesDrawable. If it
    // is empty, picking falls back to m_triangleElements.
    m_drawableTriangleElements = new wvk::Array<unsigned int>(elementList);

    // Triangles share no vertices here, so index i is vertex i. This lets each corner have its own
    // coordinate, even where neighboring elements have different values at the same node.
    wvk::ref<wvk::Array<unsigned int>> indices = new wvk::Array<unsigned int>(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        (*indices)[i] = static_cast<unsigned int>(i);
    wvk::ref<wvk::DrawableGeo> geo = new wvk::DrawableGeo;
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLES, indices.p()));
    geo->setVertexArray(new wvk::Array<wvk::Vec3f>(vertices));
    geo->computeNormals();
    geo->convertIndicesToUShort();
    geo->setRenderMode(useBufferObjects ? wvk::DrawableGeo::BUFFER_OBJECT : wvk::DrawableGeo::VERTEX_ARRAY);
    if (coords.notNull())
        geo->setTextureCoordArray(coords.p());
    return geo;
}
