/*
 * Tests qen::kwfx::ElementBlock, which wraps a kernel KWFxElementBlock, from its static type table
 * through adding, refusing and querying elements to a round trip through files. Most tests build a
 * block with the fixture's block(), feed it node, id and type arrays, and read the resulting
 * groups back through nodesOf(), idsOf() and indicesOf(). Refusals show up in two channels:
 * LogCapture gathers log messages and AssertRecorder gathers failed assertions. Each take() hands
 * over what has gathered since the previous one, so the expected texts depend on the order of the
 * calls between two take() calls.
 */
#include "AssertRecorder.h"
#include "Database_p.h"
#include "FormatApiTestSupport.h"
#include "KWElementType.h"
#include "KWOKWFxDatabase.h"
#include "KWOKWFxElementBlock.h"
#include "TempDir.h"
#include "qen/Undefined.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace element_block_test {
namespace {

using qen::PtrRef;
using qen::kwfx::Block;
using qen::kwfx::Database;
using qen::kwfx::ElementBlock;
using qen::kwfx::File;
using qen::kwfx::GeometryBlock;
using qen::kwfx::StateInfoBlock;

using Texts = std::vector<std::string>;
using Ints = std::vector<int>;
using Surfaces = std::vector<std::vector<unsigned int>>;
using Type = ElementBlock::ElementType;

// Text of the assertion that the vector overloads raise when the presence of ids does not match
// the block. It is compared verbatim, so rewording the condition in the class means changing it
// here too.
const char* const kIdListCheck = "(!elementIds.empty() && m_hasElementIds) || (elementIds.empty() && !m_hasElementIds)";
// The same rule as raised by the raw pointer overloads, where a null id pointer rather than an
// empty list means "no ids".
const char* const kIdPointerCheck = "(elementIds && m_hasElementIds) || (!elementIds && !m_hasElementIds)";

// The types with a fixed, non-zero node count, which leaves out POLYHEDRONS and UNKNOWN_ELEMENT.
// The round trip test writes two blocks per entry and derives its expected block count from the
// size of this list.
const std::vector<Type> kFixedTypes = {
    ElementBlock::POINTS,      ElementBlock::BEAMS,          ElementBlock::BEAMS_3,      ElementBlock::TRIANGLES,
    ElementBlock::TRIANGLES_6, ElementBlock::QUADS,          ElementBlock::QUADS_8,      ElementBlock::QUADS_9,
    ElementBlock::PYRAMIDS,    ElementBlock::PYRAMIDS_13,    ElementBlock::TETRAHEDRONS, ElementBlock::TETRAHEDRONS_10,
    ElementBlock::HEXAHEDRONS, ElementBlock::HEXAHEDRONS_20, ElementBlock::PENTAHEDRONS, ElementBlock::PENTAHEDRONS_15,
};

// The read helpers check success with EXPECT_TRUE, which records a failure but goes on. After a
// bad group index they therefore return an empty vector, and the comparison in the test fails as
// well.
class ElementBlockTest : public ::testing::Test {
protected:
    // gtest calls this before each test body, so instance() has run before a test creates its
    // first block.
    void SetUp() override { formatapitest::instance(); }

    // The last constructor argument is false, so these blocks refer to nodes by index. Tests that
    // need references by id call the constructor themselves.
    static PtrRef<ElementBlock> block(bool withIds, int blockId = 1) {
        return new ElementBlock(blockId, withIds, false);
    }

    // Reaches below the public interface, because the kernel's own type number is visible only on
    // the kernel group. The cast is unchecked and relies on an ElementBlock holding a
    // KWFxElementBlock.
    static const KWFxElementBlockGroup* group(const ElementBlock& block, int index) {
        return static_cast<KWFxElementBlock*>(block.internal_kwfxBlock())->GetElementGroup(index);
    }

    // The id output is optional and may be null; the node output is not.
    static Ints nodesOf(const ElementBlock& block, size_t groupIndex) {
        Ints nodes;
        EXPECT_TRUE(block.elementGroup(groupIndex, &nodes, nullptr));
        return nodes;
    }

    // Collects the nodes only because elementGroup() refuses a null node output, even when just
    // the ids are wanted.
    static Ints idsOf(const ElementBlock& block, size_t groupIndex) {
        Ints nodes, ids;
        EXPECT_TRUE(block.elementGroup(groupIndex, &nodes, &ids));
        return ids;
    }

    // Gives the positions the elements had in the array passed to setElements(). Groups made by
    // addElements() have none, so the result is empty for them.
    static Ints indicesOf(const ElementBlock& block, size_t groupIndex) {
        Ints indices;
        EXPECT_TRUE(block.elementIndices(groupIndex, &indices));
        return indices;
    }

    // 0, 1, ... n - 1 shifted by first.
    static Ints sequence(size_t n, int first = 0) {
        // For example, sequence(3, 20) gives 20, 21, 22.
        Ints values(n);
        for (size_t i = 0; i < n; ++i) values[i] = first + static_cast<int>(i);
        return values;
    }
};

TEST_F(ElementBlockTest, TypeTableMatchesTheElementTypes) {
    struct Row {
        Type type;
        // Number expected in m_elementType of the kernel group, which is not the value of the
        // public enumeration.
        int kernelType;
        size_t nodes;
        bool volume;
        // One list of local node indices per surface, in order around its edge. With mid-edge
        // nodes, corners and mid nodes alternate: TRIANGLES_6 runs 0, 3, 1, 4, 2, 5, where 3 lies
        // between corners 0 and 1.
        Surfaces surfaces;
    };
    // Marks a type whose node count differs from element to element, as for polyhedra. It is
    // distinct from the 0 of UNKNOWN_ELEMENT, whose elements have no nodes.
    const size_t undefined = qen::UNDEFINED_SIZE_T;
    // The order inside a surface matters, not just the set of nodes. In the tetrahedron, face {0,
    // 2, 1} runs the shared edge from 1 to 0 while {0, 1, 3} runs it from 0 to 1, so neighbouring
    // faces are oriented consistently.
    const std::vector<Row> rows = {
        {ElementBlock::POINTS, 17, 1, false, {}},
        {ElementBlock::BEAMS, 0, 2, false, {}},
        {ElementBlock::BEAMS_3, 1, 3, false, {}},
        {ElementBlock::TRIANGLES, 2, 3, false, {{0, 1, 2}}},
        {ElementBlock::TRIANGLES_6, 3, 6, false, {{0, 3, 1, 4, 2, 5}}},
        {ElementBlock::QUADS, 4, 4, false, {{0, 1, 2, 3}}},
        {ElementBlock::QUADS_8, 5, 8, false, {{0, 4, 1, 5, 2, 6, 3, 7}}},
        // The centre node 8 is on no surface.
        {ElementBlock::QUADS_9, 6, 9, false, {{0, 4, 1, 5, 2, 6, 3, 7}}},
        {ElementBlock::PYRAMIDS, 18, 5, true, {{0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {0, 4, 3}}},
        {ElementBlock::PYRAMIDS_13,
         19,
         13,
         true,
         {{0, 8, 3, 7, 2, 6, 1, 5},
          {0, 5, 1, 10, 4, 9},
          {1, 6, 2, 11, 4, 10},
          {2, 7, 3, 12, 4, 11},
          {0, 9, 4, 12, 3, 8}}},
        {ElementBlock::TETRAHEDRONS, 7, 4, true, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}}},
        {ElementBlock::TETRAHEDRONS_10,
         8,
         10,
         true,
         {{0, 6, 2, 5, 1, 4}, {0, 4, 1, 8, 3, 7}, {1, 5, 2, 9, 3, 8}, {0, 7, 3, 9, 2, 6}}},
        {ElementBlock::HEXAHEDRONS,
         9,
         8,
         true,
         {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {0, 4, 7, 3}}},
        {ElementBlock::HEXAHEDRONS_20,
         10,
         20,
         true,
         {{0, 11, 3, 10, 2, 9, 1, 8},
          {4, 12, 5, 13, 6, 14, 7, 15},
          {0, 8, 1, 17, 5, 12, 4, 16},
          {1, 9, 2, 18, 6, 13, 5, 17},
          {2, 10, 3, 19, 7, 14, 6, 18},
          {0, 16, 4, 15, 7, 19, 3, 11}}},
        {ElementBlock::PENTAHEDRONS, 11, 6, true, {{0, 2, 1}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {0, 3, 5, 2}}},
        {ElementBlock::PENTAHEDRONS_15,
         12,
         15,
         true,
         {{0, 8, 2, 7, 1, 6},
          {3, 9, 4, 10, 5, 11},
          {0, 6, 1, 13, 4, 9, 3, 12},
          {1, 7, 2, 14, 5, 10, 4, 13},
          {0, 12, 3, 11, 5, 14, 2, 8}}},
        {ElementBlock::POLYHEDRONS, 20, undefined, true, {}},
        {ElementBlock::UNKNOWN_ELEMENT, 21, 0, false, {}},
    };
    // The 16 types of kFixedTypes plus POLYHEDRONS and UNKNOWN_ELEMENT.
    ASSERT_EQ(rows.size(), 18u);
    // Started ahead of the loop so that the empty log afterwards shows that no listed type,
    // UNKNOWN_ELEMENT included, counts as invalid.
    formatapitest::LogCapture log;
    for (const Row& row : rows) {
        EXPECT_EQ(ElementBlock::nodesPerElement(row.type), row.nodes) << row.type;
        EXPECT_EQ(ElementBlock::isVolumeElement(row.type), row.volume) << row.type;
        // Must stop the test on a mismatch, since the loop below asks for as many surfaces as the
        // row lists and would otherwise pass indices the type does not have.
        ASSERT_EQ(ElementBlock::surfacesPerElement(row.type), row.surfaces.size()) << row.type;
        for (size_t s = 0; s < row.surfaces.size(); ++s)
            EXPECT_EQ(ElementBlock::elementSurface(row.type, s), row.surfaces[s]) << row.type << " " << s;
        // addElements() refuses types without a fixed node count, so there is no group to inspect
        // for these two rows.
        if (row.nodes == 0 || row.nodes == undefined) continue;
        // The group the block hands down carries the kernel's numbering.
        PtrRef<ElementBlock> elements = block(false);
        // Exactly as many values as one element needs, so the group holds a single element.
        ASSERT_TRUE(elements->addElements(row.type, sequence(row.nodes)));
        EXPECT_EQ(group(*elements, 0)->m_elementType, row.kernelType) << row.type;
        EXPECT_EQ(elements->elementGroupType(0), row.type);
    }
    EXPECT_TRUE(log.take().empty());

    // Values outside the enumeration read as unknown elements.
    const Type invalid = static_cast<Type>(99);
    EXPECT_EQ(ElementBlock::nodesPerElement(invalid), 0u);
    EXPECT_FALSE(ElementBlock::isVolumeElement(invalid));
    // One message for each of the two calls above.
    EXPECT_EQ(log.take(), Texts(2, "Invalid type id 99 given (ElementBlock::ElementType)"));

    // An index past the last surface raises an assertion and yields an empty list. QUADS has one
    // surface, so 1 is the first bad index; BEAMS has none, so 0 is already bad.
    AssertRecorder asserts;
    EXPECT_TRUE(ElementBlock::elementSurface(ElementBlock::QUADS, 1).empty());
    EXPECT_TRUE(ElementBlock::elementSurface(ElementBlock::BEAMS, 0).empty());
    EXPECT_EQ(asserts.take(),
              Texts(2, "ASSERT:  (surfaceIndex < surfacesPerElement(elementType)) 'Invalid surface index'"));
}

// Added elements join the last group if it has their type; otherwise they open a new group. Here 2
// + 1 triangles, one quad and one more triangle give three groups, because the second run of
// triangles does not go back to the first group.
TEST_F(ElementBlockTest, RunsOfOneTypeShareAGroup) {
    PtrRef<ElementBlock> elements = block(true);
    // The block was built to carry ids, yet it reports none until a group with ids is in it.
    EXPECT_FALSE(elements->hasElementIds());
    EXPECT_EQ(elements->nodeBlockId(), -1);
    EXPECT_FALSE(elements->referNodesByIds());
    EXPECT_EQ(elements->blockType(), Block::ELEMENTS);

    formatapitest::LogCapture log;
    // The seventh value is short of a triangle.
    ASSERT_TRUE(elements->addElements(ElementBlock::TRIANGLES, sequence(7), {10, 11, 99}));
    EXPECT_TRUE(elements->hasElementIds());
    // The call before made 7 / 3 = 2 triangles, so its third id, 99, was dropped along with the
    // seventh node value. This triangle becomes the third in the same group.
    ASSERT_TRUE(elements->addElements(ElementBlock::TRIANGLES, sequence(3, 20), {12}));
    ASSERT_TRUE(elements->addElement(ElementBlock::QUADS, sequence(4), 13));
    const int triangle[3] = {7, 8, 9};
    // The last group now holds quads, so this triangle opens group 2.
    ASSERT_TRUE(elements->addElement(ElementBlock::TRIANGLES, triangle, 3, -5));
    EXPECT_TRUE(log.take().empty());

    ASSERT_EQ(elements->elementGroupCount(), 3u);
    EXPECT_EQ(elements->elementCount(), 5u);
    // Nine values from three triangles, four from the quad and three from the last triangle.
    EXPECT_EQ(elements->elementNodeCount(), 16u);
    EXPECT_EQ(elements->elementGroupType(0), ElementBlock::TRIANGLES);
    EXPECT_EQ(elements->elementGroupElementCount(0), 3u);
    EXPECT_EQ(elements->elementGroupElementNodeCount(0), 9u);
    EXPECT_EQ(nodesOf(*elements, 0), (Ints{0, 1, 2, 3, 4, 5, 20, 21, 22}));
    EXPECT_EQ(idsOf(*elements, 0), (Ints{10, 11, 12}));
    EXPECT_EQ(elements->elementGroupType(1), ElementBlock::QUADS);
    EXPECT_EQ(idsOf(*elements, 1), Ints{13});
    // The raw form takes any id but -1.
    EXPECT_EQ(idsOf(*elements, 2), Ints{-5});
    // Elements added this way already lie in call order, so the group stores no indices.
    EXPECT_TRUE(indicesOf(*elements, 0).empty());

    // Outputs are replaced, not appended to.
    Ints nodes{42};
    ASSERT_TRUE(elements->elementGroup(1, &nodes, nullptr));
    EXPECT_EQ(nodes, (Ints{0, 1, 2, 3}));

    // The vector form of addElement() reads -5 as "no id", which is why a block without ids
    // accepts it. The raw form above stored the same value as an id.
    PtrRef<ElementBlock> plain = block(false);
    ASSERT_TRUE(plain->addElement(ElementBlock::BEAMS, {1, 2}, -5));
    EXPECT_FALSE(plain->hasElementIds());
    EXPECT_TRUE(idsOf(*plain, 0).empty());
    EXPECT_TRUE(log.take().empty());
}

// Whether ids are required is fixed when the block is built, and each add call has to match it. A
// mismatch raises an assertion, logs nothing and leaves the block as it was.
TEST_F(ElementBlockTest, IdPresenceMustMatchTheBlock) {
    AssertRecorder asserts;
    formatapitest::LogCapture log;
    // Ids the block does not carry are refused with the elements.
    PtrRef<ElementBlock> plain = block(false);
    EXPECT_FALSE(plain->addElements(ElementBlock::BEAMS, Ints{1, 2}, Ints{7}));
    const int beam[2] = {3, 4};
    const int id = 8;
    EXPECT_FALSE(plain->addElements(ElementBlock::BEAMS, beam, 2, &id));
    EXPECT_FALSE(plain->addElement(ElementBlock::BEAMS, beam, 2, id));
    // One text per refused call, in order: the vector call checks for an empty list, the two raw
    // calls for a null pointer. The single id of the raw addElement() goes through the pointer
    // check too.
    EXPECT_EQ(asserts.take(), (Texts{kIdListCheck, kIdPointerCheck, kIdPointerCheck}));
    EXPECT_EQ(plain->elementCount(), 0u);
    EXPECT_FALSE(plain->hasElementIds());

    // Elements without their ids are refused.
    PtrRef<ElementBlock> withIds = block(true);
    EXPECT_FALSE(withIds->addElements(ElementBlock::BEAMS, Ints{1, 2}));
    EXPECT_FALSE(withIds->addElements(ElementBlock::BEAMS, beam, 2));
    // Here -5 counts as a missing id, so the call fails the list check instead of storing a
    // negative id.
    EXPECT_FALSE(withIds->addElement(ElementBlock::BEAMS, Ints{1, 2}, -5));
    EXPECT_FALSE(withIds->addElement(ElementBlock::BEAMS, beam, 2));
    EXPECT_EQ(asserts.take(), (Texts{kIdListCheck, kIdPointerCheck, kIdListCheck, kIdPointerCheck}));
    EXPECT_EQ(withIds->elementGroupCount(), 0u);
    EXPECT_TRUE(log.take().empty());
}

// Groups with ids and groups without must not stand in one block. An empty group, which carries no
// ids, is enough to shut out elements with ids, even though the block was built to have them.
TEST_F(ElementBlockTest, GroupsTheKernelRefusesAreNotAdded) {
    PtrRef<ElementBlock> elements = block(true, 4);
    formatapitest::LogCapture log;
    // Short of one element: an empty group without ids comes first.
    ASSERT_TRUE(elements->addElements(ElementBlock::TRIANGLES, Ints{1, 2}, Ints{7}));
    // Two values make 2 / 3 = 0 triangles. The call still succeeds and leaves a group behind, but
    // the id 7 is not kept.
    EXPECT_EQ(elements->elementGroupCount(), 1u);
    EXPECT_EQ(elements->elementGroupElementCount(0), 0u);
    EXPECT_FALSE(elements->hasElementIds());
    EXPECT_TRUE(log.take().empty());

    // Another type needs a new group, and that group would hold ids next to one that has none.
    EXPECT_FALSE(elements->addElements(ElementBlock::QUADS, sequence(4), Ints{8}));
    EXPECT_EQ(log.take(), Texts{"Either all element groups must have IDs or none. (Element block ID 4)"});
    // Neither may the empty group take ids the block would not write.
    EXPECT_FALSE(elements->addElements(ElementBlock::TRIANGLES, sequence(3), Ints{9}));
    // The message differs from the one before because triangles would extend the existing group
    // instead of opening another.
    EXPECT_EQ(log.take(), Texts{"Elements with and without ids cannot be mixed in one element block. (block id 4)"});
    // setElements() meets the same refusal as a new group does; the log and the unchanged group
    // count show it.
    elements->setElements({ElementBlock::BEAMS}, {1, 2}, {10});
    EXPECT_EQ(log.take(), Texts{"Either all element groups must have IDs or none. (Element block ID 4)"});
    EXPECT_EQ(elements->elementGroupCount(), 1u);
    EXPECT_EQ(elements->elementCount(), 0u);
    EXPECT_EQ(elements->elementNodeCount(), 0u);
}

// setElements() takes one type per element, in any order, and sorts the elements into one group
// per type, in order of first appearance. Each group keeps the elements' original positions, so
// the caller's order can be restored.
TEST_F(ElementBlockTest, MixedTypesMakeOneGroupPerTypeWithElementIndices) {
    PtrRef<ElementBlock> elements = block(true);
    ASSERT_TRUE(elements->addElements(ElementBlock::BEAMS, Ints{0, 1}, Ints{1}));
    formatapitest::LogCapture log;
    // An empty type list describes no elements: the three node values are ignored, nothing is
    // logged and the held group stays.
    elements->setElements({}, sequence(3), Ints{});
    EXPECT_EQ(elements->elementGroupCount(), 1u);

    // The types cut up the node values one after another: the first triangle takes 100 to 102, the
    // quad 103 to 106 and the second triangle 107 to 109. The triangles end up together with ids 5
    // and 7 and indices 0 and 2.
    elements->setElements({ElementBlock::TRIANGLES, ElementBlock::QUADS, ElementBlock::TRIANGLES}, sequence(10, 100),
                          {5, 6, 7});
    EXPECT_TRUE(log.take().empty());
    // Groups held before stay in front, unmerged.
    ASSERT_EQ(elements->elementGroupCount(), 3u);
    EXPECT_EQ(elements->elementGroupType(0), ElementBlock::BEAMS);
    EXPECT_EQ(elements->elementGroupType(1), ElementBlock::TRIANGLES);
    EXPECT_EQ(elements->elementGroupElementCount(1), 2u);
    EXPECT_EQ(nodesOf(*elements, 1), (Ints{100, 101, 102, 107, 108, 109}));
    EXPECT_EQ(idsOf(*elements, 1), (Ints{5, 7}));
    EXPECT_EQ(indicesOf(*elements, 1), (Ints{0, 2}));
    EXPECT_EQ(elements->elementGroupType(2), ElementBlock::QUADS);
    EXPECT_EQ(nodesOf(*elements, 2), (Ints{103, 104, 105, 106}));
    EXPECT_EQ(idsOf(*elements, 2), Ints{6});
    EXPECT_EQ(indicesOf(*elements, 2), Ints{1});
    // One beam from before, two triangles and one quad.
    EXPECT_EQ(elements->elementCount(), 4u);

    // An unknown element takes no node values; a value outside the
    // enumeration is one too.
    PtrRef<ElementBlock> plain = block(false);
    // The beams at positions 0 and 3 take the values 1, 2 and 3, 4, since the two elements between
    // them use up none. The ids are dropped because this block carries none, whereas addElements()
    // would refuse them.
    plain->setElements({ElementBlock::BEAMS, ElementBlock::UNKNOWN_ELEMENT, static_cast<Type>(-3), ElementBlock::BEAMS},
                       {1, 2, 3, 4}, {8, 9, 10, 11});
    EXPECT_EQ(log.take(), Texts{"Invalid type id -3 given (ElementBlock::ElementType)"});
    ASSERT_EQ(plain->elementGroupCount(), 2u);
    EXPECT_EQ(nodesOf(*plain, 0), (Ints{1, 2, 3, 4}));
    EXPECT_EQ(indicesOf(*plain, 0), (Ints{0, 3}));
    EXPECT_TRUE(idsOf(*plain, 0).empty());
    EXPECT_EQ(plain->elementGroupType(1), ElementBlock::UNKNOWN_ELEMENT);
    // Both unknown elements still count as elements and keep their positions, although they have
    // no nodes.
    EXPECT_EQ(plain->elementGroupElementCount(1), 2u);
    EXPECT_TRUE(nodesOf(*plain, 1).empty());
    EXPECT_EQ(indicesOf(*plain, 1), (Ints{1, 2}));
}

// Input is checked in full before anything is stored, so a call adds all its elements or none. The
// group count of 0 at the end covers every refused call in the test.
TEST_F(ElementBlockTest, InputThatCannotFormElementsIsRefusedWhole) {
    formatapitest::LogCapture log;
    PtrRef<ElementBlock> elements = block(true, 3);
    struct Row {
        Type type;
        const char* message;
    };
    // The 16 and 17 in these messages are values of the public enumeration, not the kernel numbers
    // 20 and 21 from the type table.
    const std::vector<Row> rows = {
        {ElementBlock::POLYHEDRONS, "Elements of type 16 have no fixed node count and cannot be added. (block id 3)"},
        {ElementBlock::UNKNOWN_ELEMENT,
         "Elements of type 17 have no fixed node count and cannot be added. (block id 3)"},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(elements->addElements(row.type, sequence(8), Ints{1}));
        EXPECT_FALSE(elements->addElement(row.type, sequence(8), 1));
        EXPECT_EQ(log.take(), Texts(2, row.message));
    }
    // The first value past UNKNOWN_ELEMENT logs twice: once as an invalid type and once as a type
    // without a fixed node count. setElements() would instead store it as an unknown element.
    EXPECT_FALSE(elements->addElements(static_cast<Type>(18), sequence(8), Ints{1}));
    EXPECT_EQ(log.take(), (Texts{"Invalid type id 18 given (ElementBlock::ElementType)",
                                 "Elements of type 18 have no fixed node count and cannot be added. (block id 3)"}));
    // The triangle in front of the polyhedron is valid, but it is not added either.
    elements->setElements({ElementBlock::TRIANGLES, ElementBlock::POLYHEDRONS}, sequence(20), {1, 2});
    EXPECT_EQ(log.take(), Texts{"Elements of type 16 have no fixed node count and cannot be added. (block id 3)"});

    // Caller arrays are never read past their end.
    elements->setElements({ElementBlock::TRIANGLES, ElementBlock::QUADS}, sequence(6), {1, 2});
    // The call before needs 3 + 4 = 7 node values and got 6. This one has all 7 values but only
    // one id for its two elements.
    elements->setElements({ElementBlock::TRIANGLES, ElementBlock::QUADS}, sequence(7), {1});
    // Leaving the ids out of a block that carries them counts as 0 ids for 1 element.
    elements->setElements({ElementBlock::TRIANGLES}, sequence(3));
    // Six values make 6 / 3 = 2 triangles, so one id is too few.
    EXPECT_FALSE(elements->addElements(ElementBlock::TRIANGLES, sequence(6), Ints{1}));
    // addElement() has room for a single id, so a node count that makes two triangles is refused.
    // The array also serves as a non-null id pointer in the calls after that.
    const int triangles[6] = {0, 1, 2, 3, 4, 5};
    EXPECT_FALSE(elements->addElement(ElementBlock::TRIANGLES, triangles, 6, 1));
    EXPECT_FALSE(elements->addElements(ElementBlock::TRIANGLES, nullptr, 3, triangles));
    EXPECT_EQ(log.take(),
              (Texts{"Given element node count 6 is smaller than the 7 node values of the elements. (block id 3)",
                     "Given element id count 1 is smaller than the element count 2. (block id 3)",
                     "Given element id count 0 is smaller than the element count 1. (block id 3)",
                     "Given element id count 1 is smaller than the element count 2. (block id 3)",
                     "Given element id count 1 is smaller than the element count 2. (block id 3)",
                     "Given pointer to element nodes was NULL. (block id 3)"}));
    // Counts the kernel's int arrays cannot hold.
    EXPECT_FALSE(elements->addElements(ElementBlock::TRIANGLES, triangles, size_t(INT_MAX) + 1, triangles));
    // INT_MAX + 1 is 2147483648; the sum is formed in size_t because it would overflow an int. The
    // array passed with that count holds only six values, so the count has to be refused before
    // any value is read.
    EXPECT_EQ(log.take(),
              Texts{"Element node count 2147483648 exceeds the largest count an element block can hold. (block id 3)"});
    EXPECT_EQ(elements->elementGroupCount(), 0u);
}

// Group queries come in two kinds. Those that return a value answer a bad index with a sentinel,
// while those that fill a vector return false and leave it alone.
TEST_F(ElementBlockTest, GroupQueriesReportBadIndicesAndOutputs) {
    PtrRef<ElementBlock> elements = block(false);
    // Changing the type each time forces three groups, so 2 is the last valid index. Of each four
    // values, a triangle uses three and drops the fourth.
    for (Type type : {ElementBlock::TRIANGLES, ElementBlock::QUADS, ElementBlock::TRIANGLES})
        ASSERT_TRUE(elements->addElements(type, sequence(4)));
    formatapitest::LogCapture log;
    EXPECT_EQ(elements->elementGroupType(3), ElementBlock::UNKNOWN_ELEMENT);
    EXPECT_EQ(elements->elementGroupElementCount(4), qen::UNDEFINED_SIZE_T);
    EXPECT_EQ(elements->elementGroupElementNodeCount(5), qen::UNDEFINED_SIZE_T);
    EXPECT_EQ(log.take(), (Texts{"Given group index 3 was invalid", "Given group index 4 was invalid",
                                 "Given group index 5 was invalid"}));

    // Holds a known value so that a failed query that clears or fills its output is noticed.
    Ints untouched{42};
    EXPECT_FALSE(elements->elementGroup(5, &untouched, &untouched));
    EXPECT_FALSE(elements->elementIndices(3, &untouched));
    EXPECT_FALSE(elements->polyhedronsFaceCounts(3, &untouched));
    EXPECT_FALSE(elements->polyhedronsFaceNodeCounts(3, &untouched));
    EXPECT_FALSE(elements->polyhedronsLocalNodes(3, &untouched));
    EXPECT_FALSE(elements->polyhedronsElementNodeCounts(3, &untouched));
    EXPECT_EQ(untouched, Ints{42});
    EXPECT_EQ(log.take(),
              (Texts{"Given group index 5 out of range [0, 3]", "Given group index 3 out of range [0, 3]",
                     "Given group index 3 out of range [0, 3]", "Given group index 3 out of range [0, 3]",
                     "Given group index 3 out of range [0, 3]", "Given group index 3 out of range [0, 3]"}));

    // A polyhedron query on another type answers with nothing.
    EXPECT_TRUE(elements->polyhedronsFaceCounts(0, &untouched));
    // The query succeeded, so the 42 was cleared even though there was nothing to fill in.
    EXPECT_TRUE(untouched.empty());

    AssertRecorder asserts;
    // A null node output is both logged and asserted; the null outputs in the calls after it are
    // only logged, which the last line of the test confirms.
    EXPECT_FALSE(elements->elementGroup(0, nullptr, &untouched));
    EXPECT_EQ(log.take(), Texts{"Supplied output is NULL (elementNodes)"});
    EXPECT_EQ(asserts.take(), Texts{"elementNodes"});
    EXPECT_FALSE(elements->elementIndices(0, nullptr));
    EXPECT_FALSE(elements->polyhedronsFaceCounts(0, nullptr));
    EXPECT_FALSE(elements->polyhedronsFaceNodeCounts(0, nullptr));
    EXPECT_FALSE(elements->polyhedronsLocalNodes(0, nullptr));
    EXPECT_FALSE(elements->polyhedronsElementNodeCounts(0, nullptr));
    EXPECT_EQ(log.take(), (Texts{"Supplied output is NULL (elementIndices)", "Supplied output is NULL (faceCounts)",
                                 "Supplied output is NULL (faceNodeCounts)", "Supplied output is NULL (localNodes)",
                                 "Supplied output is NULL (elementNodeCounts)"}));
    EXPECT_TRUE(asserts.take().empty());
}

// checkValidity() looks at the ids of the block and of its target node block.
TEST_F(ElementBlockTest, ValidityNeedsANodeBlock) {
    formatapitest::LogCapture log;
    PtrRef<ElementBlock> elements = block(false, 7);
    // A new block has node block id -1 until setNodeBlockId() is called.
    EXPECT_FALSE(elements->checkValidity());
    EXPECT_EQ(log.take(), Texts{"Target node block id -1 was invalid on element block (block id 7)"});
    // No element is needed.
    elements->setNodeBlockId(0);
    // 0 is a valid node block id; only the block's own id and the reference are needed here.
    EXPECT_TRUE(elements->checkValidity());

    // Built directly because block() cannot make a block that refers to nodes by id.
    PtrRef<ElementBlock> negative(new ElementBlock(-2, false, true));
    negative->setNodeBlockId(1);
    EXPECT_TRUE(negative->referNodesByIds());
    EXPECT_FALSE(negative->checkValidity());
    // The log was last emptied before this block was built, so the two messages cover its
    // construction and set-up as well as the check.
    EXPECT_EQ(log.take(), Texts(2, "Negative block id -2 supplied."));
}

// Every type with a fixed node count, by index and by id, written into a
// database and read back; the mixed groups and a polyhedron group too.
TEST_F(ElementBlockTest, ElementsAreWrittenAndReadBack) {
    TempDir dir;
    // The same contents go through both encodings, each into a file of its own, and must read back
    // alike.
    for (const bool binary : {true, false}) {
        const std::string archive = dir.file(binary ? "elements.kwfx" : "elements-ascii.kwfx");
        // Per type: block ids 100 + type (by index, no ids), 200 + type (by id, with ids).
        {
            // This inner scope releases the writing objects before the archive is opened again, so
            // the checks below see only what reached the file.
            PtrRef<File> file(new File);
            qen::kwfx::FileSettings settings;
            settings.binary = binary;
            ASSERT_TRUE(file->create(archive.c_str(), settings));
            PtrRef<Database> database(new Database(file.get(), "db", 0));
            PtrRef<StateInfoBlock> states(new StateInfoBlock);
            ASSERT_TRUE(states->addStateInfo(1, "", 0.0f, StateInfoBlock::TIME));
            ASSERT_TRUE(database->writeBlock(states.get()));
            // Gathers one entry per by-index block during the loop and is written last, after the
            // blocks it names.
            PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
            for (Type type : kFixedTypes) {
                const size_t n = ElementBlock::nodesPerElement(type);
                PtrRef<ElementBlock> byIndex(new ElementBlock(100 + type, false, false));
                // Node blocks 1 and 2 are not written in this test; writeBlock() accepts an
                // element block on the id of its node block alone.
                byIndex->setNodeBlockId(1);
                ASSERT_TRUE(byIndex->addElements(type, sequence(2 * n)));
                ASSERT_TRUE(database->writeBlock(byIndex.get())) << type;
                PtrRef<ElementBlock> byId(new ElementBlock(200 + type, true, true));
                byId->setNodeBlockId(2);
                // Two elements per block, with node values starting at 1000 so that they cannot be
                // mistaken for the by-index block. The id list may hold negative ids, and -4 has
                // to come back unchanged.
                ASSERT_TRUE(byId->addElements(type, sequence(2 * n, 1000), {-4, 9}));
                ASSERT_TRUE(database->writeBlock(byId.get())) << type;
                ASSERT_TRUE(geometry->addElementBlock(0, 100 + type, -1));
            }
            PtrRef<ElementBlock> mixed(new ElementBlock(300, true, false));
            mixed->setNodeBlockId(1);
            mixed->setElements({ElementBlock::TRIANGLES, ElementBlock::QUADS, ElementBlock::TRIANGLES}, sequence(10),
                               {5, 6, 7});
            ASSERT_TRUE(database->writeBlock(mixed.get()));

            // Polyhedra come only from files: a kernel group as one holds them.
            KWFxElementBlock* kernel = new KWFxElementBlock(nullptr, 301);
            // Filled through the kernel class because addElements() refuses POLYHEDRONS.
            kernel->SetNodeBlockID(1);
            // Neither kernel object is deleted here: the group is handed to AddElementGroup() and
            // the block to the ElementBlock that wraps it.
            KWFxElementBlockGroup* polyhedra = new KWFxElementBlockGroup;
            polyhedra->m_elementType = KWFEM_POLYHEDRON;
            polyhedra->m_numElements = 1;
            // One tetrahedron spelled out as a polyhedron. It has 4 faces of 3 nodes each, hence 4
            // * 3 = 12 local nodes. These are positions within the element's own 4 nodes, not node
            // numbers, and they list the same faces as TETRAHEDRONS in the type table.
            const Ints tetrahedron{0, 1, 2, 3}, faceCounts{4}, faceNodeCounts{3, 3, 3, 3},
                localNodes{0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}, elementNodeCounts{4};
            polyhedra->m_connectivity.AppendValues(tetrahedron.data(), 4);
            polyhedra->m_polyhedronFaceCounts.AppendValues(faceCounts.data(), 1);
            polyhedra->m_polyhedronFaceNodeCounts.AppendValues(faceNodeCounts.data(), 4);
            polyhedra->m_polyhedronFaceLocalNodes.AppendValues(localNodes.data(), 12);
            polyhedra->m_polyhedronElementNodeCounts.AppendValues(elementNodeCounts.data(), 1);
            ASSERT_TRUE(kernel->AddElementGroup(polyhedra));
            // This constructor wraps an existing kernel block instead of making one.
            PtrRef<ElementBlock> wrapped(new ElementBlock(kernel, 301));
            ASSERT_TRUE(database->writeBlock(wrapped.get()));
            wrapped = nullptr;

            ASSERT_TRUE(database->writeBlock(geometry.get()));
            ASSERT_TRUE(file->close());
        }

        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(archive.c_str()));
        Database* database = file->database(0);
        ASSERT_NE(database, nullptr);
        // Two blocks for each of the 16 fixed types plus blocks 300 and 301, so 34.
        EXPECT_EQ(database->blockCount(Block::ELEMENTS), 2 * kFixedTypes.size() + 2);
        KWFxDatabase* kernelDatabase = database->internal_private()->archiveDatabase();
        // Looks a block up by id, loads its contents with ReadBlock() and wraps it. It uses EXPECT
        // because gtest's ASSERT macros cannot be used in a function that returns a value. For a
        // missing block it returns an empty one, so that the caller has an object to query and
        // fails on its contents.
        auto read = [&](int blockId) {
            KWFxBlock* kernel = kernelDatabase->GetBlockByID(KWFX_BLOCK_ELEMENTS, blockId);
            EXPECT_NE(kernel, nullptr) << blockId;
            if (!kernel) return PtrRef<ElementBlock>(new ElementBlock(blockId, false, false));
            EXPECT_TRUE(kernel->ReadBlock()) << blockId;
            return PtrRef<ElementBlock>(new ElementBlock(static_cast<KWFxElementBlock*>(kernel), blockId));
        };
        for (Type type : kFixedTypes) {
            const size_t n = ElementBlock::nodesPerElement(type);
            PtrRef<ElementBlock> byIndex = read(100 + type);
            EXPECT_EQ(byIndex->nodeBlockId(), 1);
            EXPECT_FALSE(byIndex->referNodesByIds());
            // The wrapping constructor is told nothing about ids or reference mode, so these
            // answers come from what was stored.
            EXPECT_FALSE(byIndex->hasElementIds());
            ASSERT_EQ(byIndex->elementGroupCount(), 1u) << type;
            EXPECT_EQ(byIndex->elementGroupType(0), type);
            EXPECT_EQ(byIndex->elementCount(), 2u);
            EXPECT_EQ(nodesOf(*byIndex, 0), sequence(2 * n)) << type;
            EXPECT_TRUE(idsOf(*byIndex, 0).empty());

            PtrRef<ElementBlock> byId = read(200 + type);
            EXPECT_EQ(byId->nodeBlockId(), 2);
            EXPECT_TRUE(byId->referNodesByIds());
            EXPECT_TRUE(byId->hasElementIds());
            ASSERT_EQ(byId->elementGroupCount(), 1u) << type;
            EXPECT_EQ(byId->elementGroupType(0), type);
            EXPECT_EQ(nodesOf(*byId, 0), sequence(2 * n, 1000)) << type;
            EXPECT_EQ(idsOf(*byId, 0), (Ints{-4, 9})) << type;
        }

        // Of the values 0 to 9, the triangles took 0 to 2 and 7 to 9 and the quad 3 to 6. The
        // indices must survive the file as well, or the original order would be lost.
        PtrRef<ElementBlock> mixed = read(300);
        ASSERT_EQ(mixed->elementGroupCount(), 2u);
        EXPECT_EQ(nodesOf(*mixed, 0), (Ints{0, 1, 2, 7, 8, 9}));
        EXPECT_EQ(indicesOf(*mixed, 0), (Ints{0, 2}));
        EXPECT_EQ(idsOf(*mixed, 1), Ints{6});
        EXPECT_EQ(indicesOf(*mixed, 1), Ints{1});

        PtrRef<ElementBlock> polyhedra = read(301);
        ASSERT_EQ(polyhedra->elementGroupCount(), 1u);
        EXPECT_EQ(polyhedra->elementGroupType(0), ElementBlock::POLYHEDRONS);
        EXPECT_EQ(polyhedra->elementNodeCount(), 4u);
        // Reused for all four queries, which works because each one replaces the old contents.
        Ints values;
        ASSERT_TRUE(polyhedra->polyhedronsFaceCounts(0, &values));
        EXPECT_EQ(values, Ints{4});
        ASSERT_TRUE(polyhedra->polyhedronsFaceNodeCounts(0, &values));
        EXPECT_EQ(values, (Ints{3, 3, 3, 3}));
        ASSERT_TRUE(polyhedra->polyhedronsLocalNodes(0, &values));
        EXPECT_EQ(values, (Ints{0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}));
        ASSERT_TRUE(polyhedra->polyhedronsElementNodeCounts(0, &values));
        EXPECT_EQ(values, Ints{4});
        EXPECT_TRUE(file->close());
    }
}

} // namespace
} // namespace element_block_test
