/*
 * Tests the two small records that describe a cell by its nodes, either as a list of node numbers
 * or as an owned array of node records. Setting one form drops the other, so at most one of the
 * two pointers is filled. The tests go through setting, reusing, copying and self-assignment,
 * where a wrong order of freeing and copying would show. The two types differ in places: an
 * element takes its node count from its type and ignores parts of some assignments, while a
 * polygon stores its own count and copies everything.
 */
#include "KWElement.h"
#include "KWIntArray.h"
#include "KWNode.h"
#include "KWNodes.h"
#include "KWPolygon.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw_element_records_test {
namespace {

// A null array becomes an empty vector, so a missing list shows up as a failed comparison, not a
// crash. Where null and empty must be told apart, the tests check the pointer itself.
std::vector<int> Values(const KWIntArray* array)
{
    return array ? std::vector<int>(array->GetDataPtr(), array->GetDataPtr() + array->GetNum()) : std::vector<int>();
}

// Four records with IDs 10 to 13 and user IDs 20 to 23, so a record's position can be read from
// either number. The array comes from new[]: the caller deletes it or hands it to TakeNodes, which
// takes it over.
KWNode* QuadRecords()
{
    KWNode* nodes = new KWNode[4];
    for (int i = 0; i < 4; ++i)
        nodes[i] = KWNode(10 + i, i, 0, 0, 20 + i);
    return nodes;
}

// Three attributes, 0 to 2, exist. Reading an unset one gives -1, the same as reading outside that
// range.
TEST(KWElement, DefaultAndAttributes)
{
    KWElement e;
    EXPECT_EQ(e.m_type, KWFEM_NULL);
    EXPECT_EQ(e.m_id, -1);
    EXPECT_EQ(e.m_userId, -1);
    EXPECT_EQ(e.m_nodeIndices, nullptr);
    EXPECT_EQ(e.m_nodes, nullptr);
    e.SetAttribute(2, 9);
    EXPECT_EQ(e.GetAttribute(2), 9);
    EXPECT_EQ(e.GetAttribute(0), -1);
    e.SetAttribute(3, 5); // out of range: ignored
    EXPECT_EQ(e.GetAttribute(3), -1);
    EXPECT_EQ(e.GetAttribute(-1), -1);
}

// The array form of Set refuses a list whose length does not fit the type and leaves the element
// as it was. The other setters accept any length.
TEST(KWElement, SetChecksTheNodeCountOfTheType)
{
    KWElement e;
    e.SetAttribute(0, 1);
    EXPECT_FALSE(e.Set(KWFEM_HEXAHEDRON, KWIntArray(1, 2, 3, 4), 5, 6));
    EXPECT_EQ(e.m_type, KWFEM_NULL);
    EXPECT_EQ(e.m_nodeIndices, nullptr);

    EXPECT_TRUE(e.Set(KWFEM_QUAD, KWIntArray(1, 2, 3, 4), 5, 6));
    EXPECT_EQ(e.m_type, KWFEM_QUAD);
    EXPECT_EQ(e.m_id, 5);
    EXPECT_EQ(e.m_userId, 6);
    EXPECT_EQ(e.GetNumNodes(), 4);
    EXPECT_EQ(Values(e.m_nodeIndices), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(e.GetAttribute(0), 1) << "attributes stay";

    // The pointer form does not check; the numbers become exactly the given
    // ones, also when the record held more before.
    const int eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(e.Set(KWFEM_HEXAHEDRON, eight, 8, 1, 1));
    const int three[3] = {9, 8, 7};
    EXPECT_TRUE(e.Set(KWFEM_TRIANGLE, three, 3, 2, 2));
    EXPECT_EQ(Values(e.m_nodeIndices), (std::vector<int>{9, 8, 7}));
    EXPECT_TRUE(e.Set(KWFEM_QUAD, three, 3, 2, 2));
    // Three numbers are stored although a quad has four nodes, so GetNumNodes is not the length of
    // the stored list in this state.
    EXPECT_EQ(e.GetNumNodes(), 4) << "the type decides the node count";

    // Taking over records drops the numbers, and setting numbers afterwards drops the records. The
    // type is kept, even though two numbers do not fit a quad.
    e.TakeNodes(QuadRecords());
    EXPECT_EQ(e.m_nodeIndices, nullptr);
    e.SetNodeIndices(KWIntArray(4, 5));
    EXPECT_EQ(e.m_nodes, nullptr);
    EXPECT_EQ(e.m_type, KWFEM_QUAD);
    EXPECT_EQ(Values(e.m_nodeIndices), (std::vector<int>{4, 5}));

    e.m_type = 99;
    EXPECT_EQ(e.GetNumNodes(), 0) << "a type outside the table";
}

// SetNodes makes its own copy: the source array is deleted right after the call and the element's
// records are still read.
TEST(KWElement, NodeRecords)
{
    KWElement e;
    e.Set(KWFEM_QUAD, KWIntArray(1, 2, 3, 4), 5, 6);
    KWNode* records = QuadRecords();
    // Only the node count of the type is copied: a triangle takes three.
    EXPECT_TRUE(e.SetNodes(KWFEM_TRIANGLE, records, 7, 8));
    delete[] records;
    EXPECT_EQ(e.m_nodeIndices, nullptr);
    ASSERT_NE(e.m_nodes, nullptr);
    EXPECT_EQ(e.m_nodes[2].m_id, 12);
    EXPECT_EQ(e.m_id, 7);
    // From its own records.
    EXPECT_TRUE(e.SetNodes(KWFEM_BEAM, e.m_nodes, 1, 1));
    EXPECT_EQ(e.m_nodes[1].m_userId, 21);
    // A type without nodes needs no source array; the call succeeds and drops the old records.
    EXPECT_TRUE(e.SetNodes(KWFEM_NULL, nullptr, 1, 1));
    EXPECT_EQ(e.m_nodes, nullptr);
}

// Copies are deep. Type, IDs and nodes are taken over only if the source has nodes that fit its
// type; attributes are copied in either case.
TEST(KWElement, Copies)
{
    KWElement source;
    source.Set(KWFEM_QUAD, KWIntArray(1, 2, 3, 4), 5, 6);
    source.SetAttribute(1, 42);

    KWElement copy(source);
    EXPECT_EQ(copy.m_type, KWFEM_QUAD);
    EXPECT_EQ(copy.m_id, 5);
    EXPECT_NE(copy.m_nodeIndices, source.m_nodeIndices);
    EXPECT_EQ(Values(copy.m_nodeIndices), Values(source.m_nodeIndices));
    EXPECT_EQ(copy.GetAttribute(1), 42);

    // A default element carries only its attributes over.
    copy = KWElement();
    // After the assignment from a default element, type, ID and numbers are still the old ones,
    // while attribute 1 has gone from 42 to -1.
    EXPECT_EQ(copy.m_type, KWFEM_QUAD);
    EXPECT_EQ(copy.m_id, 5);
    EXPECT_EQ(copy.GetAttribute(1), -1);
    EXPECT_EQ(Values(copy.m_nodeIndices), (std::vector<int>{1, 2, 3, 4}));

    // Node numbers that do not match the type: only the attributes.
    KWElement odd;
    const int two[2] = {8, 9};
    // The pointer form of Set allows two numbers for a hexahedron, which produces the mismatched
    // source needed here.
    odd.Set(KWFEM_HEXAHEDRON, two, 2, 77, 77);
    odd.SetAttribute(0, 3);
    copy = odd;
    EXPECT_EQ(copy.m_id, 5);
    EXPECT_EQ(copy.GetAttribute(0), 3);

    KWNode* quad = QuadRecords();
    KWElement withRecords;
    withRecords.SetNodes(KWFEM_QUAD, quad, 3, 4);
    delete[] quad;
    const KWElement recordsCopy(withRecords);
    ASSERT_NE(recordsCopy.m_nodes, nullptr);
    EXPECT_NE(recordsCopy.m_nodes, withRecords.m_nodes);
    EXPECT_EQ(recordsCopy.m_nodes[3].m_id, 13);
    EXPECT_EQ(recordsCopy.m_nodeIndices, nullptr);

    // Assigning through the alias is a self-assignment, which must not free the numbers before
    // they are read.
    const KWElement& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.GetAttribute(0), 3);
    EXPECT_EQ(Values(copy.m_nodeIndices), (std::vector<int>{1, 2, 3, 4}));
}

// Replaces node IDs by their positions in the node list. It is all or nothing: one unknown ID
// fails the call and leaves the numbers as they were.
TEST(KWElement, ConvertNodeIdsToIndices)
{
    KWNodes* nodes = new KWNodes(true);
    nodes->AddRef();
    for (int i = 0; i < 5; ++i)
        nodes->AddNode(KWVector(i, 0, 0), 100 + i);
    nodes->GetIds()->Set(4, 101); // a second 101: the first counts

    KWElement e;
    EXPECT_FALSE(e.ConvertNodeIdsToIndices(*nodes)) << "no node numbers";
    e.Set(KWFEM_TRIANGLE, KWIntArray(103, 101, 100), 1, 1);
    EXPECT_TRUE(e.ConvertNodeIdsToIndices(*nodes));
    // IDs 103, 101 and 100 sit at positions 3, 1 and 0. The second 101 at position 4 is not used.
    EXPECT_EQ(Values(e.m_nodeIndices), (std::vector<int>{3, 1, 0}));

    e.Set(KWFEM_TRIANGLE, KWIntArray(103, 555, 100), 1, 1);
    EXPECT_FALSE(e.ConvertNodeIdsToIndices(*nodes));
    EXPECT_EQ(Values(e.m_nodeIndices), (std::vector<int>{103, 555, 100})) << "unchanged";

    // Nodes created without the true argument carry no IDs, so there is nothing to look up and the
    // conversion fails.
    KWNodes* bare = new KWNodes();
    bare->AddRef();
    bare->AddNode(KWVector());
    e.Set(KWFEM_BEAM, KWIntArray(0, 0), 1, 1);
    EXPECT_FALSE(e.ConvertNodeIdsToIndices(*bare));
    bare->Release();
    nodes->Release();
}

// A polygon holds any number of nodes and keeps the count itself. In Set, negative numbers after
// the first are left out, so 5, -1, 7 stores two nodes.
TEST(KWPolygon, NodeLists)
{
    KWPolygon p;
    EXPECT_EQ(p.GetNodeCount(), 0);
    EXPECT_EQ(p.m_id, -1);
    p.Set(5, -1, 7);
    EXPECT_EQ(Values(p.m_nodeIndices), (std::vector<int>{5, 7}));
    p.Set(-3, 1, 2, 3, 4, 5);
    EXPECT_EQ(Values(p.m_nodeIndices), (std::vector<int>{-3, 1, 2, 3, 4, 5})) << "the first is always kept";
    EXPECT_EQ(p.GetNodeCount(), 6);

    // A reused polygon holds exactly the numbers given last.
    const int three[3] = {7, 8, 9};
    p.SetNodeIndices(three, 3);
    EXPECT_EQ(Values(p.m_nodeIndices), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(p.GetNodeCount(), 3);

    KWIntArray many;
    many.SetConsecutive(300, 0);
    p.SetNodeIndices(many);
    // The count is kept in eight bits, so 300 wraps to 300 - 256 = 44. Callers must stay at 255
    // nodes or fewer for the count to be right.
    EXPECT_EQ(p.GetNodeCount(), 44) << "the low eight bits of 300";

    p.TakeNodes(QuadRecords(), 4);
    EXPECT_EQ(p.m_nodeIndices, nullptr);
    EXPECT_EQ(p.GetNodeCount(), 4);
    // As with the element, the source is the polygon's own array, which must be copied before it
    // is freed.
    p.SetNodes(p.m_nodes, 2); // from its own records
    EXPECT_EQ(p.GetNodeCount(), 2);
    EXPECT_EQ(p.m_nodes[1].m_id, 11);
    p.SetNodes(nullptr, 0);
    EXPECT_EQ(p.m_nodes, nullptr);
    EXPECT_EQ(p.GetNodeCount(), 0);
    p.SetNodeIndices(three, 3);
    EXPECT_EQ(p.m_nodes, nullptr);
}

// A polygon is copied whole, ID and emptiness included.
TEST(KWPolygon, Copies)
{
    KWPolygon indexed;
    indexed.Set(1, 2, 3);
    indexed.SetId(8);
    KWPolygon records;
    records.TakeNodes(QuadRecords(), 4);

    KWPolygon copy(indexed);
    EXPECT_EQ(copy.m_id, 8);
    EXPECT_NE(copy.m_nodeIndices, indexed.m_nodeIndices);
    EXPECT_EQ(Values(copy.m_nodeIndices), (std::vector<int>{1, 2, 3}));

    copy = records;
    EXPECT_EQ(copy.m_id, -1);
    EXPECT_EQ(copy.m_nodeIndices, nullptr);
    ASSERT_EQ(copy.GetNodeCount(), 4);
    EXPECT_NE(copy.m_nodes, records.m_nodes);
    EXPECT_EQ(copy.m_nodes[3].m_userId, 23);

    const KWPolygon& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.GetNodeCount(), 4);
    // Assigning a default polygon clears the target, unlike KWElement, which keeps its type and
    // nodes in that case.
    copy = KWPolygon();
    EXPECT_EQ(copy.GetNodeCount(), 0);
    EXPECT_EQ(copy.m_nodes, nullptr);
}

} // namespace
} // namespace kw_element_records_test
