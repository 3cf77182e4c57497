/*
 * Checks how a part shares its node set, elements and surface by reference count, how it hands out
 * nodes and elements, and how it reads and interpolates result values by mapping. The lookup and
 * interpolation tests start from TwoQuads, a mesh small enough to work out each expected number by
 * hand. A request that can't be met shows up as a false return or as DBL_MAX, and the text of the
 * report is collected by LogCapture or AssertRecorder.
 */
#include "KWODataFEMGeometry.h"

#include "KWElement.h"
#include "KWFEMResultTypes.h"
#include "KWIFS.h"
#include "KWMatrix4.h"
#include "KWNode.h"
#include "KWNodes.h"

#include "AssertRecorder.h"
#include "KWDataFEMPartTestUtil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace kw_data_fem_part_test {
namespace {

using namespace femparttest;

// What a lookup returns when it has no value for the request. It is compared exactly, so it has to
// come through interpolation unblended.
const double kUndefined = DBL_MAX;

KWRealArray Reals(const std::vector<double>& values)
{
    KWRealArray array;
    for (double v : values)
        array.Add(v);
    return array;
}

KWVectorArray Vectors(const std::vector<KWVector>& values)
{
    KWVectorArray array;
    for (const KWVector& v : values)
        array.Add(v);
    return array;
}

// Two quads side by side: nodes 0 1 2 3 and 1 4 5 2 (x = 0 .. 2, y = 0 .. 1).
struct TwoQuads {
    // Node ids are the index plus 10 and element ids the index plus 100, so an assertion can't
    // pass by mixing up an index and an id. Nodes 1 and 2 belong to both quads, at different
    // positions in each connectivity list.
    TwoQuads()
        : nodes(
              MakeNodes({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {10, 11, 12, 13, 14, 15})),
          elements(MakeElements({{KWFEM_QUAD, {0, 1, 2, 3}, 100}, {KWFEM_QUAD, {1, 4, 5, 2}, 101}})),
          part(new KWDataFEMPart())
    {
        part->SetNodes(nodes.get());
        part->SetElements(elements.get());
    }
    Held<KWNodes> nodes;
    Held<KWDataFEMElements> elements;
    Held<KWDataFEMPart> part;
};

TEST(KWDataFEMPart, NewPartIsEmptyAndRefusesNodeAndElementAccess)
{
    Held<KWDataFEMPart> part(new KWDataFEMPart());
    EXPECT_EQ(part->GetID(), -1);
    EXPECT_EQ(part->GetGeometryID(), -1);
    EXPECT_EQ(part->GetPartID(), KWFEMPartID(-1, -1));
    EXPECT_EQ(part->GetIndexInGeometry(), -1);
    EXPECT_EQ(part->GetNumNodes(), 0);
    EXPECT_EQ(part->GetNumElements(), 0);
    EXPECT_EQ(part->GetOwnerGeometry(), nullptr);
    EXPECT_EQ(part->GetTransformation(), nullptr);
    EXPECT_EQ(part->GetNodesChangeCounter(), 0);

    KWNode node;
    KWElement element;
    {
        // Level 4 is just high enough to let the refusal messages through; the second capture
        // below uses 3 and must stay empty.
        LogCapture capture("qen.wvk.unstruct", 4);
        EXPECT_FALSE(part->GetNode(0, &node));
        EXPECT_FALSE(part->GetElement(0, &element, false, false));
        const std::vector<wvk::LogEvent> events = capture.events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].level(), 4);
        EXPECT_EQ(events[0].message().toStdString(), "No nodes available");
        // The whole signature is compared, so changing the parameters or constness of GetNode or
        // GetElement means changing these strings too.
        EXPECT_STREQ(events[0].location().functionName(), "KWbool KWDataFEMPart::GetNode(KWint, KWNode*) const");
        EXPECT_EQ(events[1].message().toStdString(), "No elements or nodes available");
        EXPECT_STREQ(events[1].location().functionName(),
                     "KWbool KWDataFEMPart::GetElement(KWint, KWElement*, KWbool, KWbool) const");
    }
    {
        LogCapture capture("qen.wvk.unstruct", 3);
        // The refusal itself doesn't depend on the log level, only its message does.
        EXPECT_FALSE(part->GetNode(0, &node));
        EXPECT_TRUE(capture.events().empty());
    }
    // Elements without nodes are refused too.
    Held<KWDataFEMElements> elements(MakeElements({{KWFEM_BEAM, {0, 1}, -1}}));
    part->SetElements(elements.get());
    EXPECT_FALSE(part->GetElement(0, &element, false, false));
}

TEST(KWDataFEMPart, SettersReferenceOnceAndCountEveryCall)
{
    Held<KWNodes> a(MakeNodes({{0, 0, 0}}));
    Held<KWNodes> b(MakeNodes({{1, 0, 0}, {2, 0, 0}}));
    Held<KWIFS> surface(new KWIFS());
    // Held by hand rather than by Held, because the part has to be released before the last two
    // checks.
    KWDataFEMPart* part = new KWDataFEMPart();
    part->AddRef();

    part->SetNodes(a.get());
    // Setting the same set again must not add a reference: the count stays at 2, one from Held and
    // one from the part. The change counter still advances, so it counts calls and not real
    // changes.
    part->SetNodes(a.get());
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(part->GetNodesChangeCounter(), 2);
    part->SetNodes(b.get());
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 2);
    EXPECT_EQ(part->GetNumNodes(), 2);
    EXPECT_EQ(part->GetNodesChangeCounter(), 3);

    part->SetSurface(surface.get());
    // Null is a valid argument: it drops the part's reference and counts as a change like any
    // other call.
    part->SetSurface(nullptr);
    EXPECT_EQ(surface->GetRefCount(), 1);
    EXPECT_EQ(part->GetSurfaceChangeCounter(), 2);
    // Set once more so that the part owns a surface reference when it is released at the end.
    part->SetSurface(surface.get());
    EXPECT_EQ(part->GetElementsChangeCounter(), 0);
    part->IncrementElementsChangeCounter();
    // The increment took the counter from 0 to 1, and adding 5 gives 6.
    part->SetElementsChangeCounter(part->GetElementsChangeCounter() + 5);
    EXPECT_EQ(part->GetElementsChangeCounter(), 6);

    KWMatrix4 m;
    m.SetIdentity();
    m[3][0] = 4.0;
    part->SetTransformation(m);
    // Changing the caller's matrix afterwards must not reach the part: it still reports 4, so it
    // keeps its own copy until the next SetTransformation.
    m[3][0] = 5.0;
    ASSERT_NE(part->GetTransformation(), nullptr);
    EXPECT_EQ((*part->GetTransformation())[3][0], 4.0);
    part->SetTransformation(m);
    EXPECT_EQ((*part->GetTransformation())[3][0], 5.0);

    // The part's references go with it.
    part->Release();
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(surface->GetRefCount(), 1);
}

TEST(KWDataFEMPart, GetNodeAndGetElementForms)
{
    TwoQuads q;
    KWNode node;
    ASSERT_TRUE(q.part->GetNode(4, &node));
    EXPECT_EQ(node.m_id, 14);
    EXPECT_EQ(node.m_position, KWVector(2, 0, 0));
    // The set has six nodes, so index 6 is the first one past the end.
    EXPECT_FALSE(q.part->GetNode(6, &node));
    EXPECT_FALSE(q.part->GetNode(-1, &node));

    KWElement element;
    // The third argument asks for node ids instead of indices, and the fourth asks for the nodes
    // themselves. With both false, m_nodeIndices holds the connectivity as stored.
    ASSERT_TRUE(q.part->GetElement(1, &element, false, false));
    ASSERT_NE(element.m_nodeIndices, nullptr);
    EXPECT_EQ(element.m_id, 101);
    EXPECT_EQ((std::vector<int>(element.m_nodeIndices->GetDataPtr(), element.m_nodeIndices->GetDataPtr() + 4)),
              (std::vector<int>{1, 4, 5, 2}));

    // With ids requested, m_nodeIndices is filled with ids even though the fourth argument is
    // true: {1, 4, 5, 2} becomes {11, 14, 15, 12}.
    ASSERT_TRUE(q.part->GetElement(1, &element, true, true));
    ASSERT_NE(element.m_nodeIndices, nullptr);
    EXPECT_EQ((std::vector<int>(element.m_nodeIndices->GetDataPtr(), element.m_nodeIndices->GetDataPtr() + 4)),
              (std::vector<int>{11, 14, 15, 12}));

    // The element still has the index array from the call before, so the null check also shows
    // that GetElement resets it. Position 2 of element 0 is node 2, with id 12.
    ASSERT_TRUE(q.part->GetElement(0, &element, false, true));
    EXPECT_EQ(element.m_nodeIndices, nullptr);
    ASSERT_NE(element.m_nodes, nullptr);
    EXPECT_EQ(element.m_nodes[2].m_id, 12);
    EXPECT_EQ(element.m_nodes[2].m_position, KWVector(1, 1, 0));

    EXPECT_FALSE(q.part->GetElement(2, &element, false, false));

    // Node ids asked of a set that keeps none.
    Held<KWNodes> plain(MakeNodes(UnitCubePoints()));
    // The element store stays as it is; its indices 0 to 3 are also valid in the eight-point set,
    // so the call succeeds and only the ids are missing.
    q.part->SetNodes(plain.get());
    ASSERT_TRUE(q.part->GetElement(0, &element, true, false));
    ASSERT_NE(element.m_nodeIndices, nullptr);
    EXPECT_EQ((std::vector<int>(element.m_nodeIndices->GetDataPtr(), element.m_nodeIndices->GetDataPtr() + 4)),
              (std::vector<int>{-1, -1, -1, -1}));
}

TEST(KWDataFEMPart, MappedLookups)
{
    TwoQuads q;
    // Node values 0..5, element values 100, 101, element-node values 20..27.
    const KWRealArray nodeValues = Reals({0, 1, 2, 3, 4, 5});
    const KWRealArray elementValues = Reals({100, 101});
    // Corner values are stored element after element in connectivity order. Element 1 starts at 4
    // and node 5 is at position 2 of {1, 4, 5, 2}, so its value is entry 6, which is 26.
    const KWRealArray cornerValues = Reals({20, 21, 22, 23, 24, 25, 26, 27});
    const struct {
        int mapping;
        const KWRealArray* values;
        int element;
        int node;
        double expected;
    } cases[] = {
        {KWFEM_RESMAPPING_NODES, &nodeValues, 1, 4, 4},
        {KWFEM_RESMAPPING_ELEMENT, &elementValues, 1, 4, 101},
        {KWFEM_RESMAPPING_ELEMENT_NODES, &cornerValues, 1, 5, 26},
        {KWFEM_RESMAPPING_ELEMENT_NODES, &cornerValues, 0, 2, 22},
        // Node 4 is not a node of element 0.
        {KWFEM_RESMAPPING_ELEMENT_NODES, &cornerValues, 0, 4, kUndefined},
        // Outside the value array.
        {KWFEM_RESMAPPING_NODES, &elementValues, 0, 3, kUndefined},
        {KWFEM_RESMAPPING_ELEMENT, &elementValues, 5, 0, kUndefined},
    };
    // A missing value and an unsupported mapping are told apart here: the table's cases have to
    // return undefined without an assert.
    AssertRecorder asserts(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mapping) + " e" + std::to_string(c.element) + " n" + std::to_string(c.node));
        EXPECT_EQ(q.part->GetScalarValue(c.mapping, *c.values, c.element, c.node), c.expected);
        KWVectorArray vectors;
        // The scalar goes into x and a constant 1 into z, so the checks can tell a vector that is
        // undefined as a whole from one where only x is.
        for (int i = 0; i < c.values->GetNum(); ++i)
            vectors.Add(KWVector((*c.values)[i], 0, 1));
        const KWVector v = q.part->GetVectorValue(c.mapping, vectors, c.element, c.node);
        EXPECT_EQ(v.x, c.expected);
        EXPECT_EQ(v.z, c.expected == kUndefined ? kUndefined : 1.0);
    }
    EXPECT_TRUE(asserts.take().empty());

    EXPECT_EQ(q.part->GetScalarValue(KWFEM_RESMAPPING_ELEMENT_FACES, nodeValues, 0, 0), kUndefined);
    EXPECT_EQ(q.part->GetVectorValue(99, Vectors({{1, 2, 3}}), 0, 0), KWVector(kUndefined, kUndefined, kUndefined));
    // One assert from each of the two calls above, the scalar and the vector lookup.
    EXPECT_EQ(asserts.take(), (std::vector<std::string>(2, "ASSERT:  'Mapping not supported'")));
}

TEST(KWDataFEMPart, InterpolateIsoCrossing)
{
    TwoQuads q;
    const KWNodes& nodes = *q.nodes.get();
    // Node 1 at (1, 0, 0) has 0, node 4 at (2, 0, 0) has 10.
    const KWRealArray iso = Reals({7, 0, 7, 7, 10, 7});
    const KWRealArray carried = Reals({0, 100, 0, 0, 200, 0});
    const KWVectorArray vectors = Vectors({{}, {1, 2, 3}, {}, {}, {5, 6, 7}, {}});
    double result = 0;
    double vector[3] = {0, 0, 0};

    // Either edge direction gives the same point and values.
    for (const auto& ends : {std::pair<int, int>{1, 4}, std::pair<int, int>{4, 1}}) {
        const KWVector p = q.part->InterpolateIsoCrossing(KWFEM_RESMAPPING_NODES, iso, nodes, 1, ends.first,
                                                          ends.second, KWFEM_RESMAPPING_NODES, &carried, &result,
                                                          KWFEM_RESMAPPING_NODES, &vectors, vector, 2.5);
        // The fraction runs from the end with the lower iso value: t = (2.5 - 0) / (10 - 0) =
        // 0.25. That gives x = 1 + 0.25, the carried scalar 100 + 0.25 * 100 = 125, and the vector
        // x 1 + 0.25 * 4 = 2.
        EXPECT_EQ(p, KWVector(1.25, 0, 0));
        EXPECT_DOUBLE_EQ(result, 125.0);
        EXPECT_DOUBLE_EQ(vector[0], 2.0);
        EXPECT_DOUBLE_EQ(vector[2], 4.0);
    }

    // t is not clamped: iso 20 lies beyond the high end.
    EXPECT_EQ(q.part->InterpolateIsoCrossing(KWFEM_RESMAPPING_NODES, iso, nodes, 1, 1, 4, 0, nullptr, nullptr, 0,
                                             nullptr, nullptr, 20.0),
              KWVector(3, 0, 0));

    // Equal values: b is the low end and t = 1, so the point is a's.
    EXPECT_EQ(q.part->InterpolateIsoCrossing(KWFEM_RESMAPPING_NODES, iso, nodes, 0, 0, 2, 0, nullptr, nullptr, 0,
                                             nullptr, nullptr, 3.0),
              KWVector(0, 0, 0));
    // Element mapping: both ends have the element's value; the carried
    // element values are the element's own.
    const KWRealArray perElement = Reals({5, 6});
    const KWVectorArray perElementVectors = Vectors({{1, 1, 1}, {2, 2, 2}});
    const KWVector p =
        q.part->InterpolateIsoCrossing(KWFEM_RESMAPPING_ELEMENT, perElement, nodes, 1, 4, 5, KWFEM_RESMAPPING_ELEMENT,
                                       &perElement, &result, KWFEM_RESMAPPING_ELEMENT, &perElementVectors, vector, 5.5);
    // Both ends read 6 from element 1, so the rule for equal values applies and the point is that
    // of node 4, whatever the iso value.
    EXPECT_EQ(p, KWVector(2, 0, 0));
    EXPECT_EQ(result, 6.0);
    EXPECT_EQ(vector[0], 2.0);

    // Element-node values at the connectivity positions of the two ends.
    const KWRealArray corners = Reals({0, 0, 0, 0, 0, 4, 8, 0});
    // Element 1 owns entries 4 to 7, so node 4 reads 4 and node 5 reads 8. Iso 6 lies halfway, at
    // y = 0.5 between (2, 0, 0) and (2, 1, 0).
    EXPECT_EQ(q.part->InterpolateIsoCrossing(KWFEM_RESMAPPING_ELEMENT_NODES, corners, nodes, 1, 4, 5, 0, nullptr,
                                             nullptr, 0, nullptr, nullptr, 6.0),
              KWVector(2, 0.5, 0));

    // An undefined carried value at one end stays undefined.
    const KWRealArray partlyUndefined = Reals({0, kUndefined, 0, 0, 200, 0});
    // Blending DBL_MAX with 200 at t = 0.25 would give a huge but different number, which later
    // code could no longer recognise as undefined.
    q.part->InterpolateIsoCrossing(KWFEM_RESMAPPING_NODES, iso, nodes, 1, 1, 4, KWFEM_RESMAPPING_NODES,
                                   &partlyUndefined, &result, 0, nullptr, nullptr, 2.5);
    EXPECT_EQ(result, kUndefined);
}

TEST(KWDataFEMPart, IsoCrossingWithUnknownMappingsReportsEachLookup)
{
    TwoQuads q;
    const KWRealArray values = Reals({0, 1, 2, 3, 4, 5});
    const KWVectorArray vectors = Vectors({{}, {}, {}, {}, {}, {}});
    double result = 0;
    double vector[3] = {0, 0, 0};
    AssertRecorder asserts(0);
    const KWVector p = q.part->InterpolateIsoCrossing(KWFEM_RESMAPPING_NODES, values, *q.nodes.get(), 1, 1, 4, 7,
                                                      &values, &result, 8, &vectors, vector, 1.75);
    // The scalar and the vector are each looked up at both ends, which makes four reports. The iso
    // mapping is valid, so the point is still found: t = (1.75 - 1) / (4 - 1) = 0.25.
    EXPECT_EQ(asserts.take().size(), 4u);
    EXPECT_EQ(p, KWVector(1.25, 0, 0));
    EXPECT_EQ(result, kUndefined);
    EXPECT_EQ(vector[1], kUndefined);

    // An unknown iso mapping: both ends undefined, t = 1, the point is a's.
    const KWVector q4 = q.part->InterpolateIsoCrossing(99, values, *q.nodes.get(), 1, 1, 4, 0, nullptr, nullptr, 0,
                                                       nullptr, nullptr, 2.0);
    // Only the two iso lookups report, since null carried arrays are not looked up.
    EXPECT_EQ(asserts.take(), (std::vector<std::string>(2, "ASSERT:  'Mapping not supported'")));
    EXPECT_EQ(q4, KWVector(1, 0, 0));
}

} // namespace
} // namespace kw_data_fem_part_test
