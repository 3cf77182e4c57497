/*
 * Builds element blocks in memory, writes them to a database, and checks both the XML document and
 * the data files next to it before reading the block back. A typical test runs in a fixed order:
 * add groups, write, inspect the written entries, call reopen(), then fetch the registered block
 * and read it. The fixture's database and message log are shared by the steps of a test, and an
 * empty log at the end shows that no step complained. Other tests feed handwritten documents to
 * the reader, or ask for FEM elements from groups whose numbers do not fit together.
 */
#include "KWOKWFxElementBlock.h"

#include "KWElementType.h"
#include "KWFxDatabaseFixture.h"
#include "KWODataFEMGeometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwokw_fx_element_block_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

class ElementBlock : public kwfxtest::DatabaseFixture {};
class ElementBlockForms : public kwfxtest::DatabaseFixture, public ::testing::WithParamInterface<bool> {};

// Copies the array into a vector so that a failed comparison prints the whole contents. An empty
// array gives an empty vector.
std::vector<int> values(const KWIntArray& array) {
    return std::vector<int>(array.GetDataPtr(), array.GetDataPtr() + array.GetNum());
}

// Frees the array first, so filling replaces earlier contents instead of appending to them.
void fill(KWIntArray* array, const std::vector<int>& v) {
    array->Free();
    for (int x : v) array->Add(x);
}

// Returns a bare pointer that AddElementGroup takes over when it succeeds; after a refusal the
// caller still has to delete the group. Nodes are one flat list, element after element, and
// nothing here checks it against the count. Empty ids or indices mean that the group has none.
KWFxElementBlockGroup* group(int type, int count, const std::vector<int>& nodes, const std::vector<int>& ids = {},
                             const std::vector<int>& indices = {}) {
    KWFxElementBlockGroup* g = new KWFxElementBlockGroup;
    g->m_elementType = type;
    g->m_numElements = count;
    fill(&g->m_connectivity, nodes);
    fill(&g->m_elementIDs, ids);
    fill(&g->m_elementIndices, indices);
    return g;
}

// Lists direct children in document order without descending, so a comparison also pins the order
// in which the writer emits them.
std::vector<std::string> childNames(const wvk::XmlElement* element) {
    std::vector<std::string> names;
    for (const wvk::XmlElement* c = element->firstChildElement(); c; c = c->nextSiblingElement())
        names.push_back(c->name().toStdString());
    return names;
}

TEST_P(ElementBlockForms, GroupsWithIDsAndIndicesRoundTrip) {
    const bool ascii = GetParam();
    const std::string ext = ascii ? ".txt" : ".dat";
    // Has to precede the write, since the format decides the extension and contents of the data
    // files checked below.
    db->SetAsciiDataFiles(ascii);
    BlockRef<KWFxElementBlock> block(new KWFxElementBlock(nullptr, 3));
    block->SetNodeBlockID(1);
    // The two groups share the numbers 0 to 4 between them: this one takes 0, 2 and 4, the next
    // one 1 and 3. Neither range is contiguous, so simply appending the groups would give a wrong
    // element order later on.
    ASSERT_TRUE(
        block->AddElementGroup(group(KWFEM_QUAD, 3, {0, 1, 2, 3, 1, 4, 5, 2, 4, 6, 7, 5}, {10, 11, 12}, {0, 2, 4})));
    ASSERT_TRUE(block->AddElementGroup(group(KWFEM_QUAD, 2, {2, 5, 8, 9, 5, 7, 9, 8}, {20, 21}, {1, 3})));
    EXPECT_EQ(block->GetNumElements(), 5);
    EXPECT_EQ(block->GetNumElementNodes(), 20);
    // The lookup by ID counts through the groups in the order they were added and ignores
    // m_elementIndices: ID 21 is the second element after a group of three, so 3 + 1 = 4, although
    // its stored index is 3.
    EXPECT_EQ(block->GetElementIndex(21), 4);
    EXPECT_EQ(block->GetElementIndex(99), -1);
    KWIntArray properties;
    // An empty property array is accepted but leaves no trace in the document: one Properties
    // element is expected below, and one set after reading.
    ASSERT_TRUE(block->AddProperties(properties));
    fill(&properties, {7, 8, 9, 10});
    ASSERT_TRUE(block->AddProperties(properties));
    ASSERT_TRUE(block->WriteToDatabase(db.get()));

    auto doc = document("Elements\\Elements0003.xml");
    const wvk::XmlElement* root = doc->getRootElement("Elements");
    EXPECT_EQ(attributes(root), Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=3", "NodeBlock=1",
                                       "MapToNodeIDs=false", "WithID=true"}));
    EXPECT_EQ(childNames(root), Lines({"ElementGroup", "ElementGroup", "Properties"}));
    const wvk::XmlElement* second = root->firstChildElement("ElementGroup")->nextSiblingElement("ElementGroup");
    // NumElementNodes is the total for the group, here 2 quads times 4 nodes, not the node count
    // of one element.
    EXPECT_EQ(attributes(second), Lines({"Type=Quad", "NumElementNodes=8"}));
    EXPECT_EQ(childNames(second), Lines({"ElementIndices", "File"}));
    // The file name joins the block ID and the group's position counted from 1, both padded to
    // four digits, so the second group of block 3 gets 0003-0002.
    EXPECT_EQ(attributes(second->firstChildElement("File")),
              Lines({"Filename=Elements\\Elements0003-0002" + ext, "NumItems=2",
                     "IDs=Elements\\Elements0003-0002-IDs" + ext}));
    EXPECT_EQ(attributes(root->firstChildElement("Properties")->firstChildElement("File")),
              Lines({"Filename=Elements\\Elements0003-0002-Properties" + ext, "NumItems=4"}));
    if (ascii) {
        // Node numbers are shifted to start at 1 in the file, so 2 5 8 9 is written as 3 6 9 10.
        // Element IDs and element indices are written unshifted, as the next two files show.
        EXPECT_EQ(entry("Elements\\Elements0003-0002.txt"), "3 6 9 10 \n6 8 10 9 \n");
        EXPECT_EQ(entry("Elements\\Elements0003-0002-IDs.txt"), "20\n21\n");
        EXPECT_EQ(entry("Elements\\Elements0003-0002-ElementIndices.txt"), "1\n3\n");
    }

    reopen();
    KWFxElementBlock* read = registered<KWFxElementBlock>(KWFX_BLOCK_ELEMENTS, 0);
    ASSERT_NE(read, nullptr);
    // The element count and the node block ID can be asked for before ReadBlock, while IsDataRead
    // still returns false.
    EXPECT_EQ(read->GetNumElements(), 5) << "from the document";
    EXPECT_EQ(read->GetNodeBlockIDFromXml(), 1);
    EXPECT_FALSE(read->IsDataRead());
    ASSERT_TRUE(read->ReadBlock());
    ASSERT_EQ(read->GetNumElementGroups(), 2);
    EXPECT_TRUE(read->HasElementIDs());
    EXPECT_EQ(values(read->GetElementGroup(1)->m_connectivity), std::vector<int>({2, 5, 8, 9, 5, 7, 9, 8}));
    EXPECT_EQ(values(read->GetElementGroup(1)->m_elementIndices), std::vector<int>({1, 3}));
    EXPECT_EQ(values(read->GetElementGroup(0)->m_elementIDs), std::vector<int>({10, 11, 12}));
    ASSERT_EQ(read->GetNumProperties(), 1);
    EXPECT_EQ(values(*read->GetProperties(0)), std::vector<int>({7, 8, 9, 10}));

    // Interleaved indices place each group's elements at their own number.
    KWDataFEMElements* fem = read->CreateFEMElements();
    ASSERT_NE(fem, nullptr);
    // Takes a reference for the duration of the checks; the matching Release comes after the last
    // use of the node pointers.
    fem->AddRef();
    ASSERT_EQ(fem->GetNumElements(), 5);
    EXPECT_EQ(fem->GetElementType(1), KWFEM_QUAD);
    // Element 1 is the first quad of the second group, because that group's first index is 1.
    // Element 4 is the last quad of the first group, with nodes 4 6 7 5.
    const int* nodes = fem->GetElementNodes(1);
    EXPECT_EQ(std::vector<int>(nodes, nodes + 4), std::vector<int>({2, 5, 8, 9}));
    nodes = fem->GetElementNodes(4);
    EXPECT_EQ(std::vector<int>(nodes, nodes + 4), std::vector<int>({4, 6, 7, 5}));
    // The IDs follow the same placement: 10, 11 and 12 land at 0, 2 and 4, and 20 and 21 fill 1
    // and 3.
    EXPECT_EQ(values(*fem->GetElementIds()), std::vector<int>({10, 20, 11, 21, 12}));
    fem->Release();
    EXPECT_EQ(log.take(), Lines());
}

// Runs the round trip once with binary and once with text files. The exact file contents are
// compared for text alone.
INSTANTIATE_TEST_SUITE_P(AsciiAndBinary, ElementBlockForms, ::testing::Bool());

// One group per element type, polyhedra with their face description.
TEST_F(ElementBlock, EveryElementTypeRoundTrips) {
    db->SetAsciiDataFiles(true);
    BlockRef<KWFxElementBlock> block(new KWFxElementBlock(nullptr, 1));
    // Adding the groups in type order makes group index and type equal, which the sibling walk and
    // the lookups after reading rely on.
    for (int type = 0; type < KWFEM_NUM_ELEMENT_TYPES; ++type) {
        std::vector<int> nodes;
        int n = KWElementTypeTable[type].numNodes;
        // The polyhedron's node count is set by hand instead of being taken from the table. With 4
        // the group gets 8 nodes, which matches the per-element counts 3 + 5 filled in below.
        if (type == KWFEM_POLYHEDRON) n = 4;
        // Starting at the type number gives each group different nodes, so data read into the
        // wrong group would show up.
        for (int k = 0; k < 2 * n; ++k) nodes.push_back(type + k);
        KWFxElementBlockGroup* g = group(type, 2, nodes);
        if (type == KWFEM_POLYHEDRON) {
            // The four arrays have to agree: 3 + 5 nodes, 1 + 2 faces, and three faces of 3 nodes,
            // which makes 9 local nodes. Local numbers count within one element, so the second
            // element may go up to 4.
            fill(&g->m_polyhedronElementNodeCounts, {3, 5});
            fill(&g->m_polyhedronFaceCounts, {1, 2});
            fill(&g->m_polyhedronFaceLocalNodes, {0, 1, 2, 0, 1, 2, 2, 3, 4});
            fill(&g->m_polyhedronFaceNodeCounts, {3, 3, 3});
        }
        ASSERT_TRUE(block->AddElementGroup(g));
    }
    ASSERT_TRUE(block->WriteToDatabase(db.get()));
    // File 0010 belongs to the group with index 9, whose nodes start at 9 and are written from 10
    // on. The 19 characters end inside the seventh number of the first line.
    EXPECT_EQ(entry("Elements\\Elements0001-0010.txt").substr(0, 19), "10 11 12 13 14 15 1") << "hexahedron per line";
    // Despite its name this file holds the node count of each polyhedron, 3 and 5, not running
    // start positions.
    EXPECT_EQ(entry("Elements\\Elements0001-0021-PolyhedronStartNodes.txt"), "3\n5\n");
    auto polyDoc = document("Elements\\Elements0001.xml");
    const wvk::XmlElement* poly = polyDoc->getRootElement()->firstChildElement();
    for (int k = 0; k < KWFEM_POLYHEDRON; ++k) poly = poly->nextSiblingElement();
    EXPECT_EQ(childNames(poly), Lines({"File", "PolyhedronElementNodeCounts", "PolyhedronFaceCounts",
                                       "PolyhedronFaceLocalNodes", "PolyhedronFaceNodeCounts"}));

    reopen();
    KWFxElementBlock* read = registered<KWFxElementBlock>(KWFX_BLOCK_ELEMENTS, 0);
    ASSERT_TRUE(read->ReadBlock());
    ASSERT_EQ(read->GetNumElementGroups(), KWFEM_NUM_ELEMENT_TYPES);
    for (int type = 0; type < KWFEM_NUM_ELEMENT_TYPES; ++type) {
        SCOPED_TRACE(type);
        const KWFxElementBlockGroup* g = read->GetElementGroup(type);
        EXPECT_EQ(g->m_elementType, type);
        EXPECT_EQ(g->m_numElements, 2);
        // The block that was written is still held by its reference after reopen(), so its groups
        // can serve as the expected values.
        EXPECT_EQ(values(g->m_connectivity), values(block->GetElementGroup(type)->m_connectivity));
    }
    const KWFxElementBlockGroup* g = read->GetElementGroup(KWFEM_POLYHEDRON);
    EXPECT_EQ(values(g->m_polyhedronElementNodeCounts), std::vector<int>({3, 5}));
    EXPECT_EQ(values(g->m_polyhedronFaceLocalNodes), std::vector<int>({0, 1, 2, 0, 1, 2, 2, 3, 4}));
    EXPECT_EQ(values(g->m_polyhedronFaceNodeCounts), std::vector<int>({3, 3, 3}));
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(ElementBlock, NodeIDsBeamDataAndSkippedVolumes) {
    BlockRef<KWFxElementBlock> block(new KWFxElementBlock(nullptr, 2));
    // The connectivity then holds node IDs instead of node positions, which is why the beams can
    // use 100, 200 and 300. No node block is set, so the document says NodeBlock=-1.
    block->SetMapToNodeIDs(true);
    block->SetCrossSectionsID(4);
    block->SetNumEccPerElement(1);
    ASSERT_TRUE(block->AddElementGroup(group(KWFEM_HEXAHEDRON, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {0})));
    KWFxElementBlockGroup* beams = group(KWFEM_BEAM, 2, {100, 200, 200, 300}, {}, {1, 2});
    // The beam arrays are sized for two beams: two mapping entries, two directions, and 2 times 1
    // eccentricities, in line with SetNumEccPerElement(1).
    fill(&beams->m_expansionMapping, {0, 1});
    beams->m_directions.Add(KWVectorFloat(0, 0, 1));
    beams->m_directions.Add(KWVectorFloat(0, 1, 0));
    beams->m_eccentricities.Add(KWVectorFloat(0.5f, 0, 0));
    beams->m_eccentricities.Add(KWVectorFloat(0, 0.5f, 0));
    ASSERT_TRUE(block->AddElementGroup(beams));
    ASSERT_TRUE(block->WriteToDatabase(db.get()));
    auto beamDoc = document("Elements\\Elements0002.xml");
    EXPECT_EQ(attributes(beamDoc->getRootElement()),
              Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=2", "NodeBlock=-1",
                     "MapToNodeIDs=true", "WithID=false", "CrossSectionsID=4", "NumEccPerElement=1"}));
    // Without a cross sections block nothing of the beam data is written.
    block->SetCrossSectionsID(-1);
    BlockRef<KWFxElementBlock> plain(new KWFxElementBlock(nullptr, 5));
    plain->AddElementGroup(group(KWFEM_BEAM, 1, {0, 1}));
    // Gives the group some beam data to leave out; without it the check for a lone File child
    // would prove nothing.
    plain->GetElementGroup(0)->m_expansionMapping.Add(0);
    ASSERT_TRUE(plain->WriteToDatabase(db.get()));
    auto plainDoc = document("Elements\\Elements0005.xml");
    EXPECT_EQ(childNames(plainDoc->getRootElement()->firstChildElement()), Lines({"File"}));

    reopen();
    KWFxElementBlock* read = registered<KWFxElementBlock>(KWFX_BLOCK_ELEMENTS, 0);
    ASSERT_TRUE(read->ReadBlock());
    ASSERT_EQ(read->GetNumElementGroups(), 2);
    EXPECT_EQ(values(read->GetElementGroup(1)->m_connectivity), std::vector<int>({100, 200, 200, 300}));
    EXPECT_EQ(values(read->GetElementGroup(1)->m_expansionMapping), std::vector<int>({0, 1}));
    EXPECT_EQ(read->GetElementGroup(1)->m_eccentricities.GetNum(), 2);
    EXPECT_FLOAT_EQ(read->GetElementGroup(1)->m_eccentricities[1].y, 0.5f);

    // Drops the groups already read, so that the next ReadBlock goes through the files again with
    // the volume filter on.
    read->FreeData();
    read->SetSkipVolumeElements(true);
    ASSERT_TRUE(read->ReadBlock());
    ASSERT_EQ(read->GetNumElementGroups(), 1);
    EXPECT_EQ(read->GetElementGroup(0)->m_elementType, KWFEM_BEAM);
    // The beams had the indices 1 and 2 behind the hexahedron's 0. With the hexahedron skipped
    // they move up to 0 and 1, so the numbering has no gap.
    EXPECT_EQ(values(read->GetElementGroup(0)->m_elementIndices), std::vector<int>({0, 1})) << "renumbered";
    EXPECT_EQ(log.take(), Lines());
}

// The first group settles whether the block has IDs. A later group that differs is refused, stays
// with the caller, and leaves the block as it was.
TEST_F(ElementBlock, GroupsMustAgreeOnIDs) {
    BlockRef<KWFxElementBlock> block(new KWFxElementBlock(nullptr, 6));
    ASSERT_TRUE(block->AddElementGroup(group(KWFEM_POINT, 1, {0})));
    KWFxElementBlockGroup* withIDs = group(KWFEM_POINT, 1, {1}, {5});
    EXPECT_FALSE(block->AddElementGroup(withIDs));
    delete withIDs;
    EXPECT_EQ(block->GetNumElementGroups(), 1);
    EXPECT_EQ(log.take(), Lines({"Either all element groups must have IDs or none. (Element block ID 6)"}));
}

// Crafted documents and files: each read fails with its message, keeps no
// group and allocates nothing near the stated counts.
TEST_F(ElementBlock, BadFilesFailTheRead) {
    // The cases are, in order: a group without a File element, a node number 0 in a file that
    // counts from 1, an item count of 2,000,000,000 against four numbers, a negative count, and
    // nine face counts asked of a file that holds four. The data string becomes the file that the
    // second group refers to.
    struct Case {
        const char* group;
        const char* data;
        const char* message;
    } cases[] = {
        {"<ElementGroup Type=\"Quad\" NumElementNodes=\"4\"/>", "1 2 3 4\n",
         "Cannot get element info from Xml (Element block ID 1)"},
        {"<ElementGroup Type=\"Quad\" NumElementNodes=\"4\"><File Filename=\"Elements\\Elements0001-0001.txt\" "
         "NumItems=\"1\"/></ElementGroup>",
         "1 0 3 4\n", "Internal KWF Error!"},
        {"<ElementGroup Type=\"Hexahedron_20\" NumElementNodes=\"4\"><File "
         "Filename=\"Elements\\Elements0001-0001.txt\" NumItems=\"2000000000\"/></ElementGroup>",
         "1 2 3 4\n", "Error reading element data"},
        {"<ElementGroup Type=\"Quad\" NumElementNodes=\"4\"><File Filename=\"Elements\\Elements0001-0001.txt\" "
         "NumItems=\"-3\"/></ElementGroup>",
         "1 2 3 4\n", "Error reading element data"},
        {"<ElementGroup Type=\"Polyhedron\" NumElementNodes=\"4\"><File Filename=\"Elements\\Elements0001-0001.txt\" "
         "NumItems=\"1\"/><PolyhedronFaceCounts Filename=\"Elements\\Elements0001-0001.txt\" "
         "NumItems=\"9\"/></ElementGroup>",
         "1 2 3 4\n", "Error reading polyhedrons (PolyhedronFaceCounts)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A valid triangle group precedes the broken one, so the failure strikes when one group
        // has already been read.
        put("Elements\\Elements0001.xml", std::string("<Elements xmlns=\"") + wvk::XmlDocument::namespaceUri() +
                                              "\" ID=\"1\"><ElementGroup Type=\"Tria\" NumElementNodes=\"3\">"
                                              "<File Filename=\"Elements\\Elements0001-0002.txt\" NumItems=\"1\"/>"
                                              "</ElementGroup>" +
                                              c.group + "</Elements>");
        put("Elements\\Elements0001-0001.txt", c.data);
        put("Elements\\Elements0001-0002.txt", "1 2 3\n");
        BlockRef<KWFxElementBlock> block =
            named<KWFxElementBlock>(KWFX_BLOCK_ELEMENTS, 1, "Elements\\Elements0001.xml");
        EXPECT_FALSE(block->ReadBlock());
        EXPECT_FALSE(block->IsDataRead());
        EXPECT_EQ(block->GetNumElementGroups(), 0) << "the group read before the failure is dropped";
        // A failure may log several messages on its way out, so the last one is compared. Taking
        // the log also empties it for the next case.
        const Lines messages = log.take();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), c.message);
    }
}

TEST_F(ElementBlock, FEMElementsRefuseIndicesOutsideTheElements) {
    BlockRef<KWFxElementBlock> block(new KWFxElementBlock(nullptr, 1));
    ASSERT_TRUE(block->AddElementGroup(group(KWFEM_BEAM, 1, {0, 1}, {}, {0})));
    // With two elements the valid indices are 0 and 1, so 7 would place this beam outside the
    // arrays, and no object is created.
    ASSERT_TRUE(block->AddElementGroup(group(KWFEM_BEAM, 1, {1, 2}, {}, {7})));
    EXPECT_EQ(block->CreateFEMElements(), nullptr);
    // Correcting that one index lets the same block produce its elements, so the refusal left
    // nothing behind.
    block->GetElementGroup(1)->m_elementIndices[0] = 1;
    KWDataFEMElements* fem = block->CreateFEMElements();
    ASSERT_NE(fem, nullptr);
    fem->AddRef();
    EXPECT_EQ(fem->GetNumElements(), 2);
    EXPECT_EQ(fem->GetElementNodes(1)[1], 2);
    fem->Release();
    // A polyhedron whose node counts exceed its connectivity.
    BlockRef<KWFxElementBlock> poly(new KWFxElementBlock(nullptr, 2));
    KWFxElementBlockGroup* g = group(KWFEM_POLYHEDRON, 1, {0, 1, 2, 3});
    // Claims nine nodes for a polyhedron whose connectivity holds four; creation has to give up
    // instead of reading past the end.
    fill(&g->m_polyhedronElementNodeCounts, {9});
    ASSERT_TRUE(poly->AddElementGroup(g));
    EXPECT_EQ(poly->CreateFEMElements(), nullptr);
}

} // namespace
} // namespace kwokw_fx_element_block_test
