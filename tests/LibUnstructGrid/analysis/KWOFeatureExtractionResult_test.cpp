/*
 * Exercises a container of triangles and lines over one vertex array that carries scalar, vector
 * and contour values. The helpers build its arrays and results from literal lists and turn them
 * back into plain vectors, so that each check can compare whole arrays at once. A small square
 * mesh is the common starting point for averaging, splitting and point lookup, while joining
 * builds its own pairs of meshes. Splitting changes the vertices and indices that are drawn but
 * must leave the original ones usable, so several checks run the same query before and after it.
 */
#include "KWOFeatureExtractionResult.h"

#include "KWDataPartResults.h"
#include "KWFEMResultTypes.h"
#include "KWRealArray.h"
#include "KWVectorArray.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace kwo_feature_extraction_result_test {
namespace {

typedef std::vector<unsigned int> UInts;
typedef std::vector<double> Reals;

wvk::ref<wvk::Array<unsigned int>> Indices(const UInts& values)
{
    return new wvk::Array<unsigned int>(values);
}

wvk::ref<wvk::Array<wvk::Vec3f>> Vertices(const std::vector<wvk::Vec3f>& values)
{
    return new wvk::Array<wvk::Vec3f>(values);
}

// A null ref and an empty array both come out as an empty vector. A test that cares about the
// difference has to ask isNull itself.
UInts ToVector(const wvk::ref<wvk::Array<unsigned int>>& a)
{
    return a.isNull() ? UInts() : UInts(a->ptr(), a->ptr() + a->size());
}

// Takes a raw pointer, so a ref has to be passed through p(). The elements are copied, so the
// returned vector stays valid if the source array is later replaced.
std::vector<wvk::Vec3f> ToVector(const wvk::Array<wvk::Vec3f>* a)
{
    return a ? std::vector<wvk::Vec3f>(a->ptr(), a->ptr() + a->size()) : std::vector<wvk::Vec3f>();
}

Reals ToVector(const KWRealArray* a)
{
    return a ? Reals(a->GetDataPtr(), a->GetDataPtr() + a->GetNum()) : Reals();
}

// Returns a new object that no test deletes; it is meant to be assigned straight to a field of a
// result. The mapping is stored as given and not compared with the number of values, which lets
// tests build lists that are too short or have an odd mapping code.
KWDataPartScalarResult* Scalars(int mapping, const Reals& values)
{
    KWDataPartScalarResult* r = new KWDataPartScalarResult;
    r->SetMapping(mapping);
    KWRealArray* a = new KWRealArray;
    for (double v : values)
        a->Add(v);
    r->SetValues(a);
    return r;
}

// Vector counterpart of Scalars, with the same handling of ownership and mapping.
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

// Six vertices in the plane z = 0: the unit square 0 1 2 3 as triangles
// (0, 1, 2) and (0, 2, 3), vertex 4 beyond it, vertex 5 unused.
void FillSquare(KWFeatureExtractionResult* r, bool withLine)
{
    r->m_vertices = Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {5, 5, 5}});
    r->m_triangleIndices = Indices({0, 1, 2, 0, 2, 3});
    // The element ids 7 and 8 differ on purpose from the triangle positions 0 and 1. Values are
    // looked up by position, so code that used the ids as indices would run past the short value
    // lists of these tests.
    r->m_triangleElements = Indices({7, 8});
    // The line starts at vertex 2, which both triangles also use, so that vertex collects
    // contributions from three primitives. Without the line, vertex 4 is unused like vertex 5.
    if (withLine) {
        r->m_lineIndices = Indices({2, 4});
        r->m_lineElements = Indices({9});
    }
}

TEST(KWFeatureExtractionResult, NewResultIsEmpty)
{
    KWFeatureExtractionResult r;
    EXPECT_EQ(r.GetVertices(), nullptr);
    EXPECT_FALSE(r.HasColor());
    EXPECT_FALSE(r.HasIntValue());
    EXPECT_FALSE(r.m_splittedNodes);
    EXPECT_EQ(r.m_partIndex, -1);
    EXPECT_EQ(r.m_itemSpec.geometryId, -1);
    EXPECT_EQ(r.m_itemSpec.fourthId, -1);
    EXPECT_EQ(r.m_transformation, wvk::Mat4d());
    EXPECT_EQ(r.m_scalarResult, nullptr);
    // Queries on a result without vertices, indices or values must answer with their "nothing"
    // value: -1 for a triangle, DBL_MAX for a scalar and KW_VECTOR_UNDEFINED for a vector.
    EXPECT_EQ(r.FindTriangle(KWVector(0, 0, 0), 1.0), -1);
    EXPECT_EQ(r.GetScalarValueAt(KWVector(0, 0, 0), 0, 1.0), DBL_MAX);
    EXPECT_EQ(r.GetVectorValueAt(KWVector(0, 0, 0), 0), KW_VECTOR_UNDEFINED);

    r.SetColor(KWColor3ub(1, 2, 3));
    // A negative number must count as set, so -1 or any other negative value cannot serve as the
    // sign that no value is there.
    r.SetIntValue(-4);
    EXPECT_TRUE(r.HasColor());
    EXPECT_EQ(r.GetColor().g, 2);
    EXPECT_TRUE(r.HasIntValue());
    EXPECT_EQ(r.GetIntValue(), -4);
}

TEST(KWFeatureExtractionResult, NodeAveragingPerPrimitiveAndPerCorner)
{
    // The averages are listed by vertex, six for the square, whatever the number of input values.
    // Take vertex 2 in the "elements" case: it gets 0 and 1 from the triangles and 2 from the
    // line, so 3 / 3 = 1. In "element nodes" it gets 2 and 20 from its triangle corners and 40
    // from the line end, so 62 / 3.
    struct Case {
        const char* name;
        int mapping;
        Reals values;
        Reals averages;
    };
    const std::vector<Case> cases = {
        // Triangle values 0 and 1, line value 2: the running position goes on
        // from the triangles to the line.
        {"elements", KWFEM_RESMAPPING_ELEMENT, {0, 1, 2}, {0.5, 0, 1, 1, 2, DBL_MAX}},
        {"element faces", KWFEM_RESMAPPING_ELEMENT_FACES, {0, 1, 2}, {0.5, 0, 1, 1, 2, DBL_MAX}},
        // Corners 3t .. 3t + 2, then the line ends at 3T + 2s: 6 and 7.
        {"element nodes",
         KWFEM_RESMAPPING_ELEMENT_NODES,
         {0, 1, 2, 10, 20, 30, 40, 50},
         {5, 1, 62.0 / 3, 30, 50, DBL_MAX}},
        // Undefined values (and positions beyond the values) add nothing: a
        // vertex averages its defined values, and is undefined without any.
        {"short values", KWFEM_RESMAPPING_ELEMENT, {0, 1}, {0.5, 0, 0.5, 1, DBL_MAX, DBL_MAX}},
        {"undefined values", KWFEM_RESMAPPING_ELEMENT, {DBL_MAX, 1, 1e308}, {1, DBL_MAX, 1, 1, DBL_MAX, DBL_MAX}},
    };
    for (const Case& c : cases) {
        KWFeatureExtractionResult r;
        FillSquare(&r, true);
        // Scalar and contour result get separate objects with equal data, because one call has to
        // fill the averages of both.
        r.m_scalarResult = Scalars(c.mapping, c.values);
        r.m_contourResult = Scalars(c.mapping, c.values);
        r.ComputeNodeAveragedResults();
        const Reals averages = ToVector(r.m_scalarResult->GetNodeAveragedValues());
        // Missing averages turn into an empty vector, so this stops the test before the loop
        // indexes two lists of different length.
        ASSERT_EQ(averages.size(), c.averages.size()) << c.name;
        for (size_t i = 0; i < averages.size(); ++i) {
            // An undefined average is accepted from 1e308 upwards, not just at DBL_MAX. The last
            // case also feeds 1e308 as an input, which must be treated as undefined and not be
            // averaged in.
            if (c.averages[i] == DBL_MAX)
                EXPECT_GE(averages[i], 1e308) << c.name << " " << i;
            else
                EXPECT_EQ(averages[i], c.averages[i]) << c.name << " " << i;
        }
        EXPECT_EQ(ToVector(r.m_contourResult->GetNodeAveragedValues()), averages) << c.name;
    }
}

TEST(KWFeatureExtractionResult, NodeAveragingSkipsWhatItCannotAverage)
{
    AssertRecorder recorder(0);
    // Node values are already one per vertex, and an unknown mapping gives no way to assign them.
    // Both are left without an averages array, and neither is reported.
    for (int mapping : {KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_UNKNOWN}) {
        KWFeatureExtractionResult r;
        FillSquare(&r, true);
        r.m_scalarResult = Scalars(mapping, {1, 2, 3, 4, 5, 6});
        r.ComputeNodeAveragedResults();
        EXPECT_EQ(r.m_scalarResult->GetNodeAveragedValues(), nullptr);
    }
    // The mapping could be averaged here, but there are no values. That and a null result are
    // quiet no-ops.
    KWFeatureExtractionResult empty;
    FillSquare(&empty, false);
    empty.m_scalarResult = Scalars(KWFEM_RESMAPPING_ELEMENT, {});
    empty.ComputeNodeAveragedValues(empty.m_scalarResult);
    empty.ComputeNodeAveragedValues(nullptr);
    EXPECT_EQ(empty.m_scalarResult->GetNodeAveragedValues(), nullptr);
    EXPECT_TRUE(recorder.take().empty());

    // An unknown mapping code: each primitive reports and adds nothing.
    KWFeatureExtractionResult odd;
    FillSquare(&odd, true);
    odd.m_scalarResult = Scalars(7, {1, 2, 3});
    odd.ComputeNodeAveragedResults();
    const std::string text = "ASSERT:  'Result mapping not supported!'";
    // Two triangles and one line make three reports, one for each primitive.
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{text, text, text}));
    // Unlike the skipped cases above, the averages array does exist here, with six undefined
    // entries.
    EXPECT_EQ(ToVector(odd.m_scalarResult->GetNodeAveragedValues()), Reals(6, DBL_MAX));
}

TEST(KWFeatureExtractionResult, AppendShiftsIndicesAndJoinsValues)
{
    KWFeatureExtractionResult a;
    a.m_vertices = Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    a.m_lineIndices = Indices({0, 3});
    a.m_lineElements = Indices({4});
    a.m_scalarResult = Scalars(KWFEM_RESMAPPING_NODES, {1, 2, 3, 4});
    a.m_partIndex = 3;

    KWFeatureExtractionResult b;
    b.m_vertices = Vertices({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}});
    b.m_triangleIndices = Indices({0, 1, 2});
    b.m_triangleElements = Indices({11});
    b.m_lineIndices = Indices({1, 2});
    b.m_lineElements = Indices({12});
    // Three values for one triangle and one line do not match the mapping. Joining must not care:
    // it appends the list as it is.
    b.m_scalarResult = Scalars(KWFEM_RESMAPPING_ELEMENT, {-5, 7, 8});
    b.m_vectorResult = Vectors(KWFEM_RESMAPPING_ELEMENT, {KWVector(3, 4, 0)});
    b.m_contourResult = Scalars(KWFEM_RESMAPPING_NODES, {1, 1, 1});
    b.m_partIndex = 9;
    b.SetColor(KWColor3ub(1, 1, 1));

    a.Append(b);
    EXPECT_EQ(a.m_vertices->size(), 7u);
    EXPECT_EQ((*a.m_vertices)[4], wvk::Vec3f(0, 0, 1));
    EXPECT_EQ(ToVector(a.m_triangleIndices), (UInts{4, 5, 6}));
    EXPECT_EQ(ToVector(a.m_triangleElements), (UInts{11}));
    EXPECT_EQ(ToVector(a.m_lineIndices), (UInts{0, 3, 5, 6}));
    EXPECT_EQ(ToVector(a.m_lineElements), (UInts{4, 12}));
    // The values join whatever their mappings; this result keeps its own.
    EXPECT_EQ(a.m_scalarResult->GetMapping(), KWFEM_RESMAPPING_NODES);
    EXPECT_EQ(ToVector(a.m_scalarResult->GetValues()), (Reals{1, 2, 3, 4, -5, 7, 8}));
    // The range must cover the joined values. The minimum -5 sits at index 4, directly behind the
    // four values that were there before.
    EXPECT_EQ(a.m_scalarResult->GetRange().min, -5.0);
    EXPECT_EQ(a.m_scalarResult->GetRange().minIndex, 4);
    // A result it lacked is created with the other's mapping.
    ASSERT_NE(a.m_vectorResult, nullptr);
    EXPECT_EQ(a.m_vectorResult->GetMapping(), KWFEM_RESMAPPING_ELEMENT);
    EXPECT_EQ(a.m_vectorResult->GetValue(0), KWVector(3, 4, 0));
    // The range of a vector result is taken over lengths: (3, 4, 0) has length 5.
    EXPECT_EQ(a.m_vectorResult->GetRange().max, 5.0);
    // Not carried over.
    EXPECT_EQ(a.m_contourResult, nullptr);
    EXPECT_EQ(a.m_partIndex, 3);
    EXPECT_FALSE(a.HasColor());

    // Appending again goes on behind; into an empty result the indices stay.
    a.Append(b);
    // After the first append there are seven vertices, so this time the shift is 7 and the
    // triangle becomes 7, 8, 9.
    EXPECT_EQ(ToVector(a.m_triangleIndices), (UInts{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(a.m_vectorResult->GetNumValues(), 2);
    KWFeatureExtractionResult c;
    c.Append(b);
    EXPECT_EQ(ToVector(c.m_triangleIndices), (UInts{0, 1, 2}));
    EXPECT_EQ(ToVector(c.m_scalarResult->GetValues()), (Reals{-5, 7, 8}));
    EXPECT_EQ(c.m_scalarResult->GetMapping(), KWFEM_RESMAPPING_ELEMENT);
}

TEST(KWFeatureExtractionResult, AppendOfAResultWithoutVerticesReports)
{
    AssertRecorder recorder(0);
    KWFeatureExtractionResult a;
    FillSquare(&a, false);
    KWFeatureExtractionResult none;
    // Indices without any vertices: the join has nothing to copy for the vertices but still has
    // triangles to add.
    none.m_triangleIndices = Indices({0, 1, 2});
    a.Append(none);
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"numElementsToCopy > 0"}));
    EXPECT_EQ(a.m_vertices->size(), 6u);
    // The report does not end the append. The indices are still joined, shifted by the six
    // existing vertices to 6, 7, 8, although the vertex count stays at six.
    EXPECT_EQ(ToVector(a.m_triangleIndices), (UInts{0, 1, 2, 0, 2, 3, 6, 7, 8}));
}

TEST(KWFeatureExtractionResult, AppendKeepsCallerBuffersIntact)
{
    // Vertices over a caller's buffer get a buffer of their own when they grow.
    wvk::Vec3f outside[2] = {{1, 1, 1}, {2, 2, 2}};
    KWFeatureExtractionResult a;
    a.m_vertices = new wvk::Array<wvk::Vec3f>;
    // The array now works directly on the local buffer, which has room for exactly two vertices.
    // Writing a third one in place would run past its end, so growing has to move the data to
    // memory the array owns.
    a.m_vertices->setSharedData(outside, 2);
    KWFeatureExtractionResult b;
    b.m_vertices = Vertices({{3, 3, 3}});
    a.Append(b);
    EXPECT_EQ(ToVector(a.m_vertices.p()), (std::vector<wvk::Vec3f>{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}));
    EXPECT_FALSE(a.m_vertices->isSharedData());
    EXPECT_EQ(outside[1], wvk::Vec3f(2, 2, 2));
}

TEST(KWFeatureExtractionResult, SplitAtCreasesWithoutScalarColours)
{
    // Two triangles folded by 90 degrees along the edge 0-2: its ends split.
    KWFeatureExtractionResult r;
    // Triangle 0 lies in the plane z = 0 and triangle 1 in the plane x = 0. Vertices 0 and 2 are
    // shared by both and need one copy per side, while 1 and 3 stay single: 4 + 2 = 6 split
    // vertices.
    r.m_vertices = Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    r.m_triangleIndices = Indices({0, 1, 2, 0, 2, 3});
    r.SplitNodes();
    ASSERT_TRUE(r.m_splittedNodes);
    // The original vertices stay as they were; it is GetVertices that switches to the split array.
    EXPECT_EQ(r.m_vertices->size(), 4u);
    EXPECT_EQ(r.GetVertices(), r.m_splitVertices.p());
    EXPECT_EQ(r.m_splitVertices->size(), 6u);
    EXPECT_EQ(ToVector(r.m_originalTriangleIndices), (UInts{0, 1, 2, 0, 2, 3}));
    EXPECT_TRUE(r.m_lineIndices.isNull());
    // Every split corner lies where its original corner does.
    const UInts split = ToVector(r.m_triangleIndices);
    ASSERT_EQ(split.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        // The order of the split vertices is left open. The check goes from each new corner
        // through its origin back to the old index, so any numbering passes as long as it leads to
        // the same place.
        EXPECT_EQ((*r.m_splitVertexOrigins)[split[k]], (*r.m_originalTriangleIndices)[k]);
        EXPECT_EQ((*r.m_splitVertices)[split[k]], (*r.m_vertices)[(*r.m_originalTriangleIndices)[k]]);
    }
    // A second call changes nothing.
    const wvk::Array<wvk::Vec3f>* vertices = r.GetVertices();
    // Comparing the pointer, not the contents, shows that the split array was not built a second
    // time.
    r.SplitNodes();
    EXPECT_EQ(r.GetVertices(), vertices);

    // Node values and a uniform scalar split the same way; line ends get
    // their own vertices behind the split ones.
    for (bool uniform : {false, true}) {
        KWFeatureExtractionResult q;
        FillSquare(&q, true);
        // Both variants can share vertices between triangles: node values belong to the vertex,
        // and a uniform scalar looks the same on each element. Without SetUniformScalar, element
        // values would force one vertex per corner, as the next test shows.
        q.m_scalarResult = uniform ? Scalars(KWFEM_RESMAPPING_ELEMENT, {2, 2, 2})
                                   : Scalars(KWFEM_RESMAPPING_NODES, {1, 2, 3, 4, 5, 6});
        if (uniform)
            q.SetUniformScalar();
        q.SplitNodes();
        ASSERT_TRUE(q.m_splittedNodes);
        // The flat square keeps its four corners; the line adds two.
        const size_t b = q.m_splitVertices->size() - 2;
        // The two triangles of the square are coplanar, so there is no crease and their shared
        // corners are not doubled.
        EXPECT_EQ(b, 4u);
        // The line ran from vertex 2 to vertex 4. It does not reuse the square's copy of vertex 2
        // but gets new vertices 4 and 5, whose origins are 2 and 4.
        EXPECT_EQ(ToVector(q.m_lineIndices), (UInts{4, 5}));
        EXPECT_EQ((*q.m_splitVertexOrigins)[4], 2u);
        EXPECT_EQ((*q.m_splitVertexOrigins)[5], 4u);
        EXPECT_EQ((*q.m_splitVertices)[5], wvk::Vec3f(2, 1, 0));
    }

    // Nothing to split: the state stays unsplit.
    KWFeatureExtractionResult lines;
    lines.m_vertices = Vertices({{0, 0, 0}, {1, 0, 0}});
    lines.m_lineIndices = Indices({0, 1});
    lines.SplitNodes();
    EXPECT_FALSE(lines.m_splittedNodes);
    KWFeatureExtractionResult empty;
    empty.SplitNodes();
    EXPECT_FALSE(empty.m_splittedNodes);
    EXPECT_EQ(empty.GetVertices(), nullptr);
}

// Values that differ per element need a vertex for each corner, since one shared vertex could hold
// just one of the colours. This happens even though the square has no crease.
TEST(KWFeatureExtractionResult, SplitEveryCornerForElementColours)
{
    KWFeatureExtractionResult r;
    FillSquare(&r, true);
    r.m_scalarResult = Scalars(KWFEM_RESMAPPING_ELEMENT, {0, 1, 2});
    // Keeps a reference to the array from before the split, so that the check below can tell that
    // this very array was kept and not a copy.
    const wvk::ref<wvk::Array<unsigned int>> triangles = r.m_triangleIndices;
    r.SplitNodes();
    ASSERT_TRUE(r.m_splittedNodes);
    // 3T + 2L vertices, one per corner and line end.
    EXPECT_EQ(r.m_splitVertices->size(), 8u);
    EXPECT_EQ(ToVector(r.m_triangleIndices), (UInts{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ToVector(r.m_lineIndices), (UInts{6, 7}));
    // The origins are the old triangle indices followed by the old line indices, because corners
    // are numbered in that order.
    EXPECT_EQ(ToVector(r.m_splitVertexOrigins), (UInts{0, 1, 2, 0, 2, 3, 2, 4}));
    EXPECT_EQ(r.m_originalTriangleIndices.p(), triangles.p());
    EXPECT_EQ((*r.m_splitVertices)[5], wvk::Vec3f(0, 1, 0));
    EXPECT_EQ((*r.m_splitVertices)[7], wvk::Vec3f(2, 1, 0));
    EXPECT_EQ(r.m_vertices->size(), 6u);

    // Averaging after the split maps the corners back to m_vertices.
    r.ComputeNodeAveragedResults();
    // Split vertices 2, 4 and 6 all come from vertex 2, so it still averages 0, 1 and 2 to 1. The
    // list has one entry per original vertex, six and not eight.
    EXPECT_EQ(ToVector(r.m_scalarResult->GetNodeAveragedValues()), (Reals{0.5, 0, 1, 1, 2, DBL_MAX}));

    // Lines only, without vertices: split all the same.
    KWFeatureExtractionResult lines;
    lines.m_lineIndices = Indices({0, 1});
    lines.m_scalarResult = Scalars(KWFEM_RESMAPPING_ELEMENT_NODES, {1, 2});
    lines.SplitNodes();
    // Element node values are what triggers the split here; lines without such a result stayed
    // unsplit in the previous test. With no vertices to copy, just the indices are renumbered.
    EXPECT_TRUE(lines.m_splittedNodes);
    EXPECT_EQ(ToVector(lines.m_lineIndices), (UInts{0, 1}));
    EXPECT_TRUE(lines.m_splitVertices.isNull());

    // New vertices drop the split state.
    r.SetVertices(Vertices({{0, 0, 0}}).p());
    EXPECT_FALSE(r.m_splittedNodes);
    EXPECT_TRUE(r.m_splitVertices.isNull());
    EXPECT_TRUE(r.m_originalTriangleIndices.isNull());
    // The temporary ref passed to SetVertices is gone by now, so reading the array relies on the
    // result holding a reference of its own.
    EXPECT_EQ(r.GetVertices()->size(), 1u);
}

TEST(KWFeatureExtractionResult, GatherVertices)
{
    const wvk::ref<wvk::Array<wvk::Vec3f>> v = Vertices({{1, 0, 0}, {2, 0, 0}});
    // The output has one vertex per index, in index order. A repeated index repeats its vertex,
    // and index 9, beyond the two vertices, yields the origin instead of reading out of bounds.
    const wvk::ref<wvk::Array<wvk::Vec3f>> g = KWGatherVertices(*v, *Indices({1, 1, 0, 9}));
    EXPECT_EQ(ToVector(g.p()), (std::vector<wvk::Vec3f>{{2, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}}));
    const wvk::ref<wvk::Array<wvk::Vec3f>> none = KWGatherVertices(*v, wvk::Array<unsigned int>());
    // An empty index list gives an empty array, not null, so callers can use the result without a
    // null check.
    ASSERT_TRUE(none.notNull());
    EXPECT_EQ(none->size(), 0u);
}

TEST(KWFeatureExtractionResult, FindTriangle)
{
    KWFeatureExtractionResult r;
    FillSquare(&r, false);
    // The diagonal from vertex 0 to vertex 2 separates the triangles: points with x greater than y
    // fall in triangle 0, those with y greater than x in triangle 1.
    EXPECT_EQ(r.FindTriangle(KWVector(0.75, 0.25, 0), 1e-6), 0);
    EXPECT_EQ(r.FindTriangle(KWVector(0.25, 0.75, 0), 1e-6), 1);
    // The point hovers 0.001 above the plane. That is too far for a tolerance of 1e-6 but within
    // 1e-2.
    EXPECT_EQ(r.FindTriangle(KWVector(0.25, 0.75, 1e-3), 1e-6), -1);
    EXPECT_EQ(r.FindTriangle(KWVector(0.25, 0.75, 1e-3), 1e-2), 1);
    // This point lies in the plane but 0.5 beyond the edge x = 1. It is not found even with a
    // tolerance of 1, so the tolerance allows distance from the plane and does not widen the
    // triangle sideways.
    EXPECT_EQ(r.FindTriangle(KWVector(1.5, 0.5, 0), 1.0), -1);
    // Corners outside the vertices are passed over.
    r.m_triangleIndices = Indices({0, 1, 99, 0, 2, 3});
    EXPECT_EQ(r.FindTriangle(KWVector(0.75, 0.25, 0), 1e-6), -1);
    // Triangle 1 keeps its position although triangle 0 is passed over, so the returned number
    // still fits the element and value lists.
    EXPECT_EQ(r.FindTriangle(KWVector(0.25, 0.75, 0), 1e-6), 1);
}

TEST(KWFeatureExtractionResult, ScalarAndVectorAtAPoint)
{
    // Node values: at a corner its own value, elsewhere the inverse-square
    // weighted mean of the corners.
    KWFeatureExtractionResult r;
    FillSquare(&r, false);
    r.m_scalarResult = Scalars(KWFEM_RESMAPPING_NODES, {1, 2, 3, 4, 5, 6});
    r.m_vectorResult = Vectors(KWFEM_RESMAPPING_NODES, {KWVector(1, 0, 0), KWVector(2, 0, 0), KWVector(3, 0, 0),
                                                        KWVector(4, 0, 0), KWVector(5, 0, 0), KWVector(6, 0, 0)});
    // At a corner the squared distance is zero and its inverse weight would be infinite, so the
    // corner's value has to be returned directly.
    EXPECT_EQ(r.GetScalarValueAt(KWVector(1, 1, 0), 0, 1e-6), 3.0);
    EXPECT_EQ(r.GetScalarValueAt(KWVector(0, 1, 0), 1, 1e-6), 4.0);
    // At (0.5, 0.5) in triangle 1: corners 0 and 2 at squared distance 0.5,
    // corner 3 at 0.5 as well: the plain mean of 1, 3 and 4.
    EXPECT_DOUBLE_EQ(r.GetScalarValueAt(KWVector(0.25, 0.75, 0), 1, 1e-6),
                     (1.0 / 0.625 + 3.0 / 0.625 + 4.0 / 0.125) / (2.0 / 0.625 + 1.0 / 0.125));
    EXPECT_EQ(r.GetVectorValueAt(KWVector(1, 0, 0), 0), KWVector(2, 0, 0));
    // Triangle -1 asks for a search by position. For this point the squared distances to corners
    // 0, 2 and 3 are 0.625, 0.625 and 0.125, giving weights 1.6, 1.6 and 8 and a value of 38.4 /
    // 11.2, about 3.43.
    const double searched = r.GetScalarValueAt(KWVector(0.25, 0.75, 0), -1, 1e-6);
    EXPECT_EQ(searched, r.GetScalarValueAt(KWVector(0.25, 0.75, 0), 1, 1e-6));
    // The x components equal the scalar node values, so both lookups must use the same weights to
    // agree exactly. The vector lookup takes no tolerance argument.
    EXPECT_EQ(r.GetVectorValueAt(KWVector(0.25, 0.75, 0), -1).x, searched);
    EXPECT_EQ(r.GetScalarValueAt(KWVector(3, 3, 0), -1, 1e-6), DBL_MAX);
    EXPECT_EQ(r.GetVectorValueAt(KWVector(3, 3, 0), -1), KW_VECTOR_UNDEFINED);
    // A triangle given explicitly is not searched for.
    EXPECT_EQ(r.GetScalarValueAt(KWVector(1, 1, 0), 1, 1e-6), 3.0);
    // The square has triangles 0 and 1, so 2 is out of range and gives the undefined value, even
    // though the point itself lies on the mesh.
    EXPECT_EQ(r.GetScalarValueAt(KWVector(1, 1, 0), 2, 1e-6), DBL_MAX);

    // The same after splitting at creases: the corners come from the kept
    // triangles over m_vertices.
    r.SplitNodes();
    ASSERT_TRUE(r.m_splittedNodes);
    EXPECT_EQ(r.GetScalarValueAt(KWVector(0, 1, 0), 1, 1e-6), 4.0);
    EXPECT_EQ(r.GetScalarValueAt(KWVector(0.25, 0.75, 0), -1, 1e-6), searched);
    EXPECT_EQ(r.GetVectorValueAt(KWVector(1, 1, 0), 0), KWVector(3, 0, 0));

    // Element values: the triangle's value.
    KWFeatureExtractionResult e;
    FillSquare(&e, false);
    e.m_scalarResult = Scalars(KWFEM_RESMAPPING_ELEMENT, {10, 20});
    e.m_vectorResult = Vectors(KWFEM_RESMAPPING_ELEMENT, {KWVector(1, 2, 3), KWVector(4, 5, 6)});
    EXPECT_EQ(e.GetScalarValueAt(KWVector(0.25, 0.75, 0), -1, 1e-6), 20.0);
    EXPECT_EQ(e.GetVectorValueAt(KWVector(0.75, 0.25, 0), -1), KWVector(1, 2, 3));
    // Averaging treats this mapping like plain element values, but the point lookup does not
    // support it and returns undefined.
    e.m_scalarResult->SetMapping(KWFEM_RESMAPPING_ELEMENT_FACES);
    EXPECT_EQ(e.GetScalarValueAt(KWVector(0.25, 0.75, 0), -1, 1e-6), DBL_MAX);
}

TEST(KWFeatureExtractionResult, ElementNodeValuesAtAPointSplitOrNot)
{
    KWFeatureExtractionResult r;
    FillSquare(&r, false);
    // Values are stored at 3t + c for corner c of triangle t. Vertex 2 is therefore 3 at position
    // 2 when seen from triangle 0, and 30 at position 4 when seen from triangle 1, which is why
    // the corner checks name the triangle.
    r.m_scalarResult = Scalars(KWFEM_RESMAPPING_ELEMENT_NODES, {1, 2, 3, 10, 30, 40});
    r.m_vectorResult =
        Vectors(KWFEM_RESMAPPING_ELEMENT_NODES, {KWVector(1, 0, 0), KWVector(2, 0, 0), KWVector(3, 0, 0),
                                                 KWVector(10, 0, 0), KWVector(30, 0, 0), KWVector(40, 0, 0)});
    // Vertex 2 is corner 2 of triangle 0 and corner 1 of triangle 1.
    const KWVector corner(1, 1, 0);
    const KWVector inside(0.25, 0.75, 0);
    // Triangle 1 contributes 10, 30 and 40 with weights 1.6, 1.6 and 8: 384 / 11.2, about 34.3.
    // The value is kept to show that splitting does not alter it.
    const double before = r.GetScalarValueAt(inside, -1, 1e-6);
    EXPECT_EQ(r.GetScalarValueAt(corner, 0, 1e-6), 3.0);
    EXPECT_EQ(r.GetScalarValueAt(corner, 1, 1e-6), 30.0);
    EXPECT_EQ(r.GetVectorValueAt(corner, 1), KWVector(30, 0, 0));
    r.SplitNodes();
    // Two triangles with three corners each. After this the drawn indices no longer match the
    // original vertices, so the lookups below must still find their corners through the original
    // triangles.
    ASSERT_EQ(r.m_splitVertices->size(), 6u);
    EXPECT_EQ(r.GetScalarValueAt(inside, -1, 1e-6), before);
    EXPECT_EQ(r.GetScalarValueAt(corner, 1, 1e-6), 30.0);
    EXPECT_EQ(r.GetVectorValueAt(KWVector(0, 1, 0), 1), KWVector(40, 0, 0));
    EXPECT_EQ(r.GetVectorValueAt(inside, -1).x, before);

    // Too few values for the triangle: undefined.
    KWFeatureExtractionResult shortValues;
    FillSquare(&shortValues, false);
    // Four values cover positions 0 to 2 of triangle 0 but just the first of positions 3 to 5 of
    // triangle 1. The shortage must affect triangle 1 alone.
    shortValues.m_scalarResult = Scalars(KWFEM_RESMAPPING_ELEMENT_NODES, {1, 2, 3, 4});
    EXPECT_EQ(shortValues.GetScalarValueAt(corner, 1, 1e-6), DBL_MAX);
    EXPECT_EQ(shortValues.GetScalarValueAt(corner, 0, 1e-6), 3.0);
}

} // namespace
} // namespace kwo_feature_extraction_result_test
