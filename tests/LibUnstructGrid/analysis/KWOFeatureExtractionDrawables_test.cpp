/*
 * Checks the drawables, picks and vector glyphs made from a small hand-filled cut by reading their
 * arrays, without any OpenGL context. The tests fill a result with a square of two triangles and a
 * segment, attach scalars or vectors, and compare positions, indices, colours and picked items
 * with values worked out by hand. Building the triangles also changes the result itself: it
 * creates the split vertices that the line drawable shares, and it drops the element list left by
 * the element faces. The order of calls within a test therefore matters.
 */
#include "KWOFeatureExtractionResult.h"

#include "KWDataPartResults.h"
#include "KWElementType.h"
#include "KWNodes.h"
#include "KWODataFEMGeometry.h"
#include "KWOSelection.h"
#include "KWRealArray.h"
#include "KWValueMapper.h"
#include "KWVectorArray.h"

#include "AssertRecorder.h"
#include "LinearValueMapper.h"

#include "wvk/DrawableGeo.h"
#include "wvk/DrawableVectors.h"
#include "wvk/DrawableVectorsSimple.h"
#include "wvk/PrimitiveSet.h"
#include "wvk/Ray.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <utility>
#include <vector>

namespace kwo_feature_extraction_drawables_test {
namespace {

// Makes a scalar result with new and leaves it to the caller. The tests use mapping 1 for a value
// per node, 2 for one per triangle or segment, with the triangles first; for a part's own result,
// 2 means one per element.
KWDataPartScalarResult* Scalars(int mapping, const std::vector<double>& values)
{
    KWDataPartScalarResult* r = new KWDataPartScalarResult;
    r->SetMapping(mapping);
    KWRealArray* a = new KWRealArray;
    for (double v : values)
        a->Add(v);
    r->SetValues(a);
    return r;
}

// The vector counterpart of Scalars. Mapping 3 gives a vector per corner, and 7 serves as an
// unknown mapping.
KWDataPartVectorResult* Vectors(int mapping, const std::vector<KWVector>& values)
{
    KWDataPartVectorResult* r = new KWDataPartVectorResult;
    r->SetMapping(mapping);
    KWVectorArray* a = new KWVectorArray;
    for (const KWVector& v : values)
        a->Add(v);
    r->SetValues(a);
    return r;
}

// The unit square in z = 0 as triangles (0, 1, 2) and (0, 2, 3) of elements
// 7 and 8, and a segment (1, 4) of element 9.
void FillSquare(KWFeatureExtractionResult* r)
{
    // Vertex 4 belongs to the segment alone; vertex 1 is shared by the segment and the first
    // triangle.
    r->SetVertices(
        new wvk::Array<wvk::Vec3f>(std::vector<wvk::Vec3f>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}}));
    // Both triangles run counterclockwise seen from positive z, so their normals are (0, 0, 1).
    r->m_triangleIndices = new wvk::Array<unsigned int>(std::vector<unsigned int>{0, 1, 2, 0, 2, 3});
    r->m_triangleElements = new wvk::Array<unsigned int>(std::vector<unsigned int>{7, 8});
    r->m_lineIndices = new wvk::Array<unsigned int>(std::vector<unsigned int>{1, 4});
    r->m_lineElements = new wvk::Array<unsigned int>(std::vector<unsigned int>{9});
    // The pick tests find these again in the picked item: 4 as the model, 1 as the geometry, and
    // 10 paired with the part index 0.
    r->m_itemSpec = KWItemSpec(2, 4, 1, 10);
    r->m_partIndex = 0;
}

// Edges of a line drawable as unordered vertex-position pairs.
std::set<std::pair<std::vector<float>, std::vector<float>>> Edges(const wvk::DrawableGeo& geo)
{
    // A set, so an edge drawn twice counts once. Positions are compared exactly, and split
    // vertices at the same place are the same end.
    std::set<std::pair<std::vector<float>, std::vector<float>>> edges;
    const wvk::PrimitiveSet* set = geo.primitiveSet(0);
    // Takes the indices two by two from the first primitive set; an empty set gives no edges and
    // an odd last index is left out.
    for (size_t i = 0; i + 1 < set->indexCount(); i += 2) {
        const wvk::Vec3f a = (*geo.vertexArray())[set->index(i)];
        const wvk::Vec3f b = (*geo.vertexArray())[set->index(i + 1)];
        std::vector<float> pa{a.x(), a.y(), a.z()}, pb{b.x(), b.y(), b.z()};
        // The smaller end goes first, so that an edge gives the same pair in either direction.
        if (pb < pa)
            std::swap(pa, pb);
        edges.insert({pa, pb});
    }
    return edges;
}

// Starts at z = 5 and looks straight down, so a hit in the plane z = 0 is at distance 5.
wvk::Ray DownRay(double x, double y)
{
    wvk::Ray ray;
    ray.setOrigin(wvk::Vec3d(x, y, 5));
    ray.setDirection(wvk::Vec3d(0, 0, -1));
    return ray;
}

TEST(KWFeatureExtractionDrawablesTest, TrianglesAndLinesColouredPerPrimitive)
{
    KWFeatureExtractionResult r;
    FillSquare(&r);
    // Two triangle values, then the segment's.
    r.m_scalarResult = Scalars(2, {10, 20, 30});
    // The mapper turns a value into a hundredth of it as texture coordinate: 10 becomes 0.1.
    LinearMapper mapper;

    wvk::ref<wvk::DrawableGeo> tris = r.CreateTrianglesDrawable(&mapper, true);
    ASSERT_TRUE(tris.notNull());
    EXPECT_TRUE(r.m_splittedNodes);
    // The drawable shares the result's split array instead of holding a copy; the lines below must
    // use the same one.
    EXPECT_EQ(tris->vertexArray(), r.m_splitVertices.p());
    EXPECT_EQ(tris->triangleCount(), 2u);
    EXPECT_EQ(tris->renderMode(), wvk::DrawableGeo::BUFFER_OBJECT);
    ASSERT_NE(tris->normalArray(), nullptr);
    EXPECT_FLOAT_EQ((*tris->normalArray())[tris->primitiveSet(0)->index(0)].z(), 1.0f);
    const wvk::Array<wvk::Vec2f>* tc = tris->textureCoordArray();
    ASSERT_NE(tc, nullptr);
    const wvk::PrimitiveSet* set = tris->primitiveSet(0);
    // The triangles share two corners, yet need 0.1 on one and 0.2 on the other. That works only
    // because those corners were split into separate vertices.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ((*tc)[set->index(i)].x(), i < 3 ? 0.1f : 0.2f) << i;

    wvk::ref<wvk::DrawableGeo> lines = r.CreateLinesDrawable(&mapper, false);
    ASSERT_TRUE(lines.notNull());
    EXPECT_EQ(lines->renderMode(), wvk::DrawableGeo::VERTEX_ARRAY);
    EXPECT_EQ(lines->normalArray(), nullptr);
    EXPECT_EQ(lines->vertexArray(), r.m_splitVertices.p());
    const wvk::PrimitiveSet* lineSet = lines->primitiveSet(0);
    ASSERT_EQ(lineSet->indexCount(), 2u);
    // Looked up by position, since splitting may have given the segment's end an index other than
    // 4.
    EXPECT_EQ((*lines->vertexArray())[lineSet->index(1)], wvk::Vec3f(2, 0, 0));
    // The segment is primitive 0 among the lines but its value is at 0 + 2 triangles, so it reads
    // 30 and gets 0.3.
    EXPECT_FLOAT_EQ((*lines->textureCoordArray())[lineSet->index(0)].x(), 0.3f);
    EXPECT_FLOAT_EQ((*lines->textureCoordArray())[lineSet->index(1)].x(), 0.3f);
}

TEST(KWFeatureExtractionDrawablesTest, NodeValuesFollowSplitOriginsAndMissingDataGivesNull)
{
    KWFeatureExtractionResult r;
    FillSquare(&r);
    // One value per original vertex, ten times its index.
    r.m_scalarResult = Scalars(1, {0, 10, 20, 30, 40});
    LinearMapper mapper;
    wvk::ref<wvk::DrawableGeo> tris = r.CreateTrianglesDrawable(&mapper, false);
    ASSERT_TRUE(tris.notNull());
    // Node values by position: each split vertex reads its origin's value.
    const wvk::Array<wvk::Vec3f>& v = *tris->vertexArray();
    ASSERT_GE(v.size(), 4u);
    // The five original positions are distinct, so the position alone tells a split vertex's
    // origin and the check doesn't depend on the order of splitting.
    for (size_t i = 0; i < v.size(); ++i) {
        const float expected = v[i] == wvk::Vec3f(0, 0, 0)   ? 0.0f
                               : v[i] == wvk::Vec3f(1, 0, 0) ? 0.1f
                               : v[i] == wvk::Vec3f(1, 1, 0) ? 0.2f
                               : v[i] == wvk::Vec3f(0, 1, 0) ? 0.3f
                                                             : 0.4f;
        EXPECT_FLOAT_EQ((*tris->textureCoordArray())[i].x(), expected) << i;
    }

    // Without vertices and indices each of these calls returns a null reference rather than an
    // empty drawable.
    KWFeatureExtractionResult empty;
    EXPECT_TRUE(empty.CreateTrianglesDrawable(&mapper, false).isNull());
    EXPECT_TRUE(empty.CreateLinesDrawable(&mapper, false).isNull());
    EXPECT_TRUE(empty.CreateOutlineDrawable(&mapper).isNull());
    EXPECT_TRUE(empty.CreateMeshLinesDrawable(&mapper).isNull());
}

TEST(KWFeatureExtractionDrawablesTest, OutlineAndMeshLines)
{
    KWFeatureExtractionResult r;
    FillSquare(&r);
    typedef std::vector<float> P;
    // Each pair has its smaller end first, as Edges returns it. The segment (1, 4) is not part of
    // the outline or of the mesh lines.
    const std::set<std::pair<P, P>> border{
        {P{0, 0, 0}, P{1, 0, 0}}, {P{1, 0, 0}, P{1, 1, 0}}, {P{0, 1, 0}, P{1, 1, 0}}, {P{0, 0, 0}, P{0, 1, 0}}};
    wvk::ref<wvk::DrawableGeo> outline = r.CreateOutlineDrawable();
    ASSERT_TRUE(outline.notNull());
    // The diagonal is missing although it separates two elements: the outline goes by open borders
    // and by the angle between triangles.
    EXPECT_EQ(Edges(*outline), border);

    // Triangles of two elements keep their shared diagonal; one element's
    // piece is only its border.
    std::set<std::pair<P, P>> withDiagonal = border;
    withDiagonal.insert({P{0, 0, 0}, P{1, 1, 0}});
    EXPECT_EQ(Edges(*r.CreateMeshLinesDrawable()), withDiagonal);
    r.m_triangleElements = new wvk::Array<unsigned int>(std::vector<unsigned int>{7, 7});
    EXPECT_EQ(Edges(*r.CreateMeshLinesDrawable()), border);
    // With no element list the triangles cannot be joined into pieces, so the diagonal comes back.
    r.m_triangleElements = nullptr;
    EXPECT_EQ(Edges(*r.CreateMeshLinesDrawable()), withDiagonal);

    // Folding the square by 90 degrees along the diagonal makes it a feature.
    (*r.m_vertices)[3] = wvk::Vec3f(0.5f, 0.5f, 0.70710677f);
    // The moved corner keeps its distance of 0.7071 from the diagonal's midpoint (0.5, 0.5, 0) but
    // now stands straight above it, so the two normals are at right angles.
    EXPECT_EQ(Edges(*r.CreateOutlineDrawable()).count({P{0, 0, 0}, P{1, 1, 0}}), 1u);
}

TEST(KWFeatureExtractionDrawablesTest, PickTrianglesLocallyAndMapsThePointBack)
{
    KWFeatureExtractionResult r;
    FillSquare(&r);
    KWSelection selection;
    // A miss returns false and leaves the selection as it was.
    EXPECT_FALSE(r.PickTriangles(DownRay(3, 3), &selection, 2, 100));
    EXPECT_EQ(selection.GetCount(), 0);

    // At (0.25, 0.75) y is greater than x, so the ray meets the second triangle: polygon 100 + 1 =
    // 101, element 8. The part type is the argument 2 passed through.
    ASSERT_TRUE(r.PickTriangles(DownRay(0.25, 0.75), &selection, 2, 100));
    ASSERT_EQ(selection.GetCount(), 1);
    const KWPickItem* item = static_cast<const KWPickItem*>(selection.GetFirst());
    EXPECT_EQ(item->m_partType, 2);
    EXPECT_EQ(item->m_polygonIndex, 101);
    EXPECT_EQ(item->m_element.first, 8);
    EXPECT_EQ(item->m_geometryId, 1);
    EXPECT_EQ(item->m_femModelId, 4);
    EXPECT_EQ(item->m_part, KWIdPair(0, 10));
    EXPECT_EQ(item->m_distance, 5.0);
    EXPECT_TRUE(item->m_intersectionPoint.IsEqual(KWVector(0.25, 0.75, 0)));

    // Placed 10 along x: the world ray finds the same local hit.
    r.m_transformation = wvk::Mat4d::fromTranslation(wvk::Vec3d(10, 0, 0));
    // A pick adds to the selection, so the old hit has to go before GetFirst can return the new
    // one.
    selection.RemoveAll();
    // The world point (10.75, 0.1) is (0.75, 0.1) in the square, below the diagonal and so in the
    // first triangle, element 7. The reported point is in world coordinates again.
    ASSERT_TRUE(r.PickTriangles(DownRay(10.75, 0.1), &selection, 0, 0));
    item = static_cast<const KWPickItem*>(selection.GetFirst());
    EXPECT_TRUE(item->m_intersectionPoint.IsEqual(KWVector(10.75, 0.1, 0)));
    EXPECT_EQ(item->m_element.first, 7);
    EXPECT_EQ(item->m_distance, 5.0);

    // A singular placement cannot be inverted: no pick.
    r.m_transformation = wvk::Mat4d::ZERO;
    EXPECT_FALSE(r.PickTriangles(DownRay(0.25, 0.75), &selection, 0, 0));
    // The one item is still the hit from before; the failed pick neither adds nor clears.
    EXPECT_EQ(selection.GetCount(), 1);
}

TEST(KWFeatureExtractionDrawablesTest, PickDrawableMapsPointAndNormal)
{
    KWFeatureExtractionResult r;
    FillSquare(&r);
    // A null mapper is enough here, as picking needs the geometry and not the colours.
    wvk::ref<wvk::DrawableGeo> tris = r.CreateTrianglesDrawable(nullptr, false);
    ASSERT_TRUE(tris.notNull());
    KWSelection selection;
    EXPECT_FALSE(r.PickDrawable(tris.p(), DownRay(-1, 0.5), &selection, 0, 0));
    EXPECT_EQ(selection.GetCount(), 0);

    // Rotated a quarter turn about x (y goes to z) and moved 10 along x.
    wvk::Mat4d m = wvk::Mat4d::fromTranslation(wvk::Vec3d(10, 0, 0));
    // Together with the translation this takes (x, y, z) to (x + 10, -z, y). The square then
    // stands in the plane y = 0, and its normal (0, 0, 1) becomes (0, -1, 0).
    m(1, 1) = 0;
    m(2, 1) = 1;
    m(1, 2) = -1;
    m(2, 2) = 0;
    r.m_transformation = m;
    wvk::Ray ray;
    ray.setOrigin(wvk::Vec3d(10.75, -5, 0.25));
    ray.setDirection(wvk::Vec3d(0, 1, 0));
    // The hit (10.75, 0, 0.25) is (0.75, 0.25, 0) in the square, in the first triangle, so the
    // polygon index is 5 + 0 and the element 7.
    ASSERT_TRUE(r.PickDrawable(tris.p(), ray, &selection, 3, 5));
    const KWPickItem* item = static_cast<const KWPickItem*>(selection.GetFirst());
    EXPECT_TRUE(item->m_intersectionPoint.IsEqual(KWVector(10.75, 0, 0.25)));
    EXPECT_NEAR(item->m_intersectionNormal.y, -1.0, 1e-12);
    EXPECT_EQ(item->m_polygonIndex, 5);
    EXPECT_EQ(item->m_element.first, 7);
    EXPECT_EQ(item->m_distance, 5.0);

    // Created just before the bad call, so that the single report it must hold is the one for the
    // null drawable.
    AssertRecorder recorder;
    EXPECT_FALSE(r.PickDrawable(nullptr, ray, &selection, 0, 0));
    const std::vector<std::string> reports = recorder.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("geo && pPickResult"), std::string::npos);
}

TEST(KWFeatureExtractionDrawablesTest, VectorsFilterThenClampThenScale)
{
    KWFeatureExtractionResult r;
    FillSquare(&r);
    // Per primitive: two triangles, then the segment.
    r.m_vectorResult = Vectors(2, {KWVector(3, 0, 0), KWVector(0, 2, 0), KWVector(0, 0, 1.5)});
    // The scalars colour the glyphs; they have no influence on the lengths checked in the loop.
    r.m_scalarResult = Scalars(2, {10, 20, 30});
    LinearMapper mapper;

    struct Case {
        double clampMin, clampMax, filterMin, filterMax;
        std::vector<wvk::Vec3f> expected;
    };
    // The lengths are 3, 2 and 1.5 and the scale is 10. In the second case the filter 1 to 2 must
    // see the original 3 and drop it; clamped first, it would be 1 and pass. The 2 is then clamped
    // to 1 and scaled to 10.
    const Case cases[] = {
        {1, 0, 1, 2, {{0, 0, 0}, {0, 20, 0}, {0, 0, 15}}}, // filter only
        {0.5, 1, 1, 2, {{0, 0, 0}, {0, 10, 0}, {0, 0, 10}}}, // clamped before scaling
        {1, 0, 2, 1, {{30, 0, 0}, {0, 20, 0}, {0, 0, 15}}}, // ranges out of order: all pass
        {2.5, 4, 2, 1, {{30, 0, 0}, {0, 25, 0}, {0, 0, 25}}}, // clamp only, up and down
    };
    for (const Case& c : cases) {
        wvk::ref<wvk::Drawable> d = r.CreateVectorsDrawable(&mapper, false, 0, KWColor3ub(1, 2, 3), 10, c.clampMin,
                                                            c.clampMax, c.filterMin, c.filterMax, 0.1, 0.2, 0.3);
        const wvk::DrawableVectors* v = dynamic_cast<const wvk::DrawableVectors*>(d.p());
        ASSERT_NE(v, nullptr);
        // A filtered vector stays in the array as zero, so vectors, positions and colours keep
        // matching by index.
        ASSERT_EQ(v->vectorArray()->size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR((*v->vectorArray())[i][k], c.expected[i][k], 1e-5) << i << " " << c.filterMin;
        }
    }

    wvk::ref<wvk::Drawable> d =
        r.CreateVectorsDrawable(&mapper, false, 101, KWColor3ub(255, 0, 0), 1, 1, 0, 1, 0, 0.1, 0.2, 0.3);
    const wvk::DrawableVectors* v = dynamic_cast<const wvk::DrawableVectors*>(d.p());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->glyphType(), 1u);
    EXPECT_GT(v->glyph()->triangleCount(), 0u);
    EXPECT_EQ(v->singleColor(), wvk::Color3f(1, 0, 0));
    ASSERT_NE(v->vectorColors(), nullptr);
    // The mapper's colour for a value v is (v, 0, 0), so the segment's 30 shows up here, next to
    // the single colour that was passed.
    EXPECT_EQ((*v->vectorColors())[2], wvk::Color3f(wvk::Color3ub(30, 0, 0)));
    // Centroids of the triangles, then the segment's midpoint.
    EXPECT_EQ((*v->vertexArray())[1], wvk::Vec3f(1.0f / 3, 2.0f / 3, 0));
    // The segment runs from (1, 0, 0) to (2, 0, 0).
    EXPECT_EQ((*v->vertexArray())[2], wvk::Vec3f(1.5f, 0, 0));

    // The last digit chooses the glyph: 101 gives type 1, 102 type 2, and both 0 and 100 type 0.
    for (int kind : {0, 100, 101, 102}) {
        wvk::ref<wvk::Drawable> s =
            r.CreateVectorsDrawable(nullptr, true, kind, KWColor3ub(), 1, 1, 0, 1, 0, 0.1, 0.2, 0.3);
        const wvk::DrawableVectorsSimple* sv = dynamic_cast<const wvk::DrawableVectorsSimple*>(s.p());
        ASSERT_NE(sv, nullptr);
        EXPECT_EQ(sv->glyphType(), kind == 101 ? 1u : kind == 102 ? 2u : 0u);
        // No mapper, so no colour per vector.
        EXPECT_EQ(sv->vectorColors(), nullptr);
    }
}

TEST(KWFeatureExtractionDrawablesTest, VectorPositionsMustCoverEveryVector)
{
    KWFeatureExtractionResult r;
    FillSquare(&r);
    // Per corner: six triangle corners, then the two segment ends.
    r.m_vectorResult = Vectors(3, std::vector<KWVector>(8, KWVector(1, 0, 0)));
    wvk::ref<wvk::Drawable> d = r.CreateVectorsDrawable(nullptr, false, 0, KWColor3ub(), 1, 1, 0, 1, 0, 0.1, 0.2, 0.3);
    const wvk::DrawableVectors* v = dynamic_cast<const wvk::DrawableVectors*>(d.p());
    ASSERT_NE(v, nullptr);
    // The eight vectors are 2 * 3 triangle corners followed by 2 segment ends, so the last
    // position is vertex 4.
    EXPECT_EQ((*v->vertexArray())[7], wvk::Vec3f(2, 0, 0));

    // Fewer values than positions, or an unknown mapping: nothing to draw.
    delete r.m_vectorResult;
    r.m_vectorResult = Vectors(2, {KWVector(1, 0, 0)});
    EXPECT_TRUE(r.CreateVectorsDrawable(nullptr, false, 0, KWColor3ub(), 1, 1, 0, 1, 0, 0.1, 0.2, 0.3).isNull());
    delete r.m_vectorResult;
    r.m_vectorResult = Vectors(7, {KWVector(1, 0, 0)});
    AssertRecorder recorder;
    EXPECT_TRUE(r.CreateVectorsDrawable(nullptr, true, 0, KWColor3ub(), 1, 1, 0, 1, 0, 0.1, 0.2, 0.3).isNull());
    // The unknown mapping is also reported, exactly once.
    EXPECT_EQ(recorder.take().size(), 1u);
    delete r.m_vectorResult;
    // Cleared because the object was just deleted, and to check that a cut without vectors gives
    // null too.
    r.m_vectorResult = nullptr;
    EXPECT_TRUE(r.CreateVectorsDrawable(nullptr, true, 0, KWColor3ub(), 1, 1, 0, 1, 0, 0.1, 0.2, 0.3).isNull());
}

// One unit hexahedron (element 0) whose cut is the square of FillSquare.
struct HexPart {
    // The square of the cut coincides with this hexahedron's bottom face at z = 0; the node and
    // element tables are filled here by hand.
    HexPart() : nodes(new KWVectorArray)
    {
        KWVectorArray* c = nodes.GetCoordinates();
        // First the four bottom corners, then the four top ones in the same turn, so node n + 4
        // lies above node n. The connectivity below relies on this order.
        for (int k = 0; k <= 1; ++k) {
            c->Add(KWVector(0, 0, k));
            c->Add(KWVector(1, 0, k));
            c->Add(KWVector(1, 1, k));
            c->Add(KWVector(0, 1, k));
        }
        // Room for one element and its eight node references.
        elements.Allocate(1, 8, true, false, false, 0, false);
        const int hex[] = {0, 1, 2, 3, 4, 5, 6, 7};
        elements.SetElementType(0, KWFEM_HEXAHEDRON);
        elements.SetElementStart(0, 0);
        elements.SetElementNodes(0, 8, hex);
        elements.SetNumElements(1);
    }
    KWNodes nodes;
    KWDataFEMElements elements;
};

TEST(KWFeatureExtractionDrawablesTest, ElementOutlinesAndFaces)
{
    HexPart part;
    KWFeatureExtractionResult r;
    FillSquare(&r);
    // Replaces elements 7 and 8, which this part doesn't have; both triangles now come from its
    // one element, 0.
    r.m_triangleElements = new wvk::Array<unsigned int>(std::vector<unsigned int>{0, 0});

    wvk::ref<wvk::DrawableGeo> outlines = r.CreateElementOutlinesDrawable(part.elements, part.nodes);
    ASSERT_TRUE(outlines.notNull());
    // Six faces with four edges of two ends each make 48 vertices and 24 lines. An edge lies on
    // two faces, which leaves 12 distinct ones. Two triangles name the element, but it is outlined
    // once.
    EXPECT_EQ(outlines->vertexCount(), 48u);
    EXPECT_EQ(outlines->faceCount(), 24u);
    EXPECT_EQ(Edges(*outlines).size(), 12u);

    // Per-element colours from the part's own result.
    r.m_scalarResult = Scalars(2, {1, 1, 1});
    KWDataPartScalarResult* partScalar = Scalars(2, {50});
    LinearMapper mapper;
    wvk::ref<wvk::DrawableGeo> faces =
        r.CreateElementFacesDrawable(part.elements, part.nodes, partScalar, &mapper, true);
    ASSERT_TRUE(faces.notNull());
    // Six faces of two triangles each, with no vertex shared: 12 * 3 = 36.
    EXPECT_EQ(faces->triangleCount(), 12u);
    EXPECT_EQ(faces->vertexCount(), 36u);
    ASSERT_NE(faces->normalArray(), nullptr);
    ASSERT_NE(faces->textureCoordArray(), nullptr);
    EXPECT_FLOAT_EQ((*faces->textureCoordArray())[35].x(), 0.5f);
    ASSERT_TRUE(r.m_drawableTriangleElements.notNull());
    // One entry per drawn triangle, which lets a pick turn a triangle of the faces back into its
    // element.
    EXPECT_EQ(r.m_drawableTriangleElements->size(), 12u);

    // The drawable pick reads the element from the face drawable's list.
    KWSelection selection;
    ASSERT_TRUE(r.PickDrawable(faces.p(), DownRay(0.5, 0.5), &selection, 0, 0));
    EXPECT_EQ(selection.GetFirst()->m_element.first, 0);
    // The ray comes from above and meets the top face at z = 1 before the cut's square at z = 0.
    EXPECT_TRUE(selection.GetFirst()->m_intersectionPoint.IsEqual(KWVector(0.5, 0.5, 1)));

    // Building the triangles again drops the face elements.
    r.CreateTrianglesDrawable(nullptr, false);
    EXPECT_TRUE(r.m_drawableTriangleElements.isNull());

    // Without the triangles' elements there is no telling which elements were cut, so there is
    // nothing to outline.
    r.m_triangleElements = nullptr;
    EXPECT_TRUE(r.CreateElementOutlinesDrawable(part.elements, part.nodes).isNull());
    // This result was passed as an argument and not stored in r, so the test deletes it.
    delete partScalar;
}

} // namespace
} // namespace kwo_feature_extraction_drawables_test
