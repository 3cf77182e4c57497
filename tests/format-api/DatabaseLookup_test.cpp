/*
 * Checks how blocks are looked up in a database of an archive, by id and by index, and how long
 * their data live. The fixture writes an archive, a test opens it with a new File and compares
 * what the lookups give with the values the writer used, some of them from tables that both sides
 * share. Later tests hold two objects over one kernel block and release them in different orders,
 * also after the file is closed. Logged texts are compared exactly, and successful lookups must
 * log nothing. The kernel's geometry creator is process-wide state, replaced by one test and put
 * back in TearDown.
 */
#include "Database_p.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxBlocks.h"
#include "KWOKWFxDatabase.h"
#include "KWOKWFxSetBlock.h"
#include "TempDir.h"
#include "qen/Vec3d.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/GeometryInfoBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/SetBlock.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "qen/kwfx/TransformationResultBlock.h"
#include "qen/kwfx/TransformationResultValuesBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace database_lookup_test {
namespace {

using qen::Mat4d;
using qen::PtrRef;
using qen::Str;
using qen::kwfx::Block;
using qen::kwfx::Database;
using qen::kwfx::ElementBlock;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::GeometryBlock;
using qen::kwfx::GeometryInfoBlock;
using qen::kwfx::NodeBlock;
using qen::kwfx::ResultBlock;
using qen::kwfx::ResultValuesBlock;
using qen::kwfx::SetBlock;
using qen::kwfx::SetItemGroup;
using qen::kwfx::StateInfoBlock;
using qen::kwfx::TransformationResultBlock;
using qen::kwfx::TransformationResultValuesBlock;

using Texts = std::vector<std::string>;
using Floats = std::vector<float>;
using Ids = std::vector<int>;

// A kernel geometry block of another class, whose read fails on demand:
// it stands in for a block the archive holds but cannot give.
class KernelGeometryStandIn : public KWFxBlock {
public:
    // The base constructor takes only the database and the id, so the type is set by hand; the
    // lookups below then meet this block under the geometry type.
    KernelGeometryStandIn(KWFxDatabase* database, KWint id) : KWFxBlock(database, id) {
        m_blockType = KWFX_BLOCK_GEOMETRY;
    }
    // One assignment sets the read flag and gives the result, so the two cannot disagree: with
    // s_readFails true the call returns false and the block stays unread.
    KWbool ReadBlock() override { return m_dataRead = !s_readFails; }
    KWbool WriteBlock() override { return false; }
    void FreeData() override {}
    // Has the form that KWFxSetBlockCreator takes. The block is returned as a raw pointer and no
    // reference is taken here, so counting it is up to the caller.
    static KWFxBlock* create(KWFxDatabase* database, KWint id) { return new KernelGeometryStandIn(database, id); }
    // Static because the creator is a plain function and cannot carry a setting to the blocks it
    // makes. It is looked at when a block is read, not when it is made.
    static bool s_readFails;
};
bool KernelGeometryStandIn::s_readFails = false;

// One values block per dimension, with and without ids.
struct ValuesCase {
    // The ids rise down the table. The round trip test relies on it: row i must be both the block
    // with this id and the block at index i, as in row 0 with id 20 and row 5 with id 25.
    int blockId;
    ResultValuesBlock::ResultValueDimension dimension;
    // Flat list of components: one per item for a scalar, three for a vector, six for a tensor.
    // Row 22 has nine floats, so three vectors; row 25 has twelve, so two tensors.
    Floats values;
    // One id per item, or empty for a block without ids. Emptiness also decides the flag given to
    // the block's constructor, so a row cannot ask for ids and then leave them out.
    Ids ids;
};

// The writer and the reading test walk this same table, so a row added here is written and checked
// without further changes, provided its id keeps the rising order.
const std::vector<ValuesCase>& valuesCases() {
    static const std::vector<ValuesCase> cases = {
        {20, ResultValuesBlock::SCALAR1D, {0.5f, 1.5f, 2.5f}, {}},
        {21, ResultValuesBlock::SCALAR1D, {0.25f, -1}, {30, 10}},
        {22, ResultValuesBlock::VECTOR3D, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
        {23, ResultValuesBlock::VECTOR3D, {1, 2, 3}, {20}},
        {24, ResultValuesBlock::TENSOR6D, {1, 2, 3, 4, 5, 6}, {}},
        {25, ResultValuesBlock::TENSOR6D, {1, 2, 3, 4, 5, 6, -1, -2, -3, -4, -5, -6}, {10, 20}},
    };
    return cases;
}

// A rotation about the x axis with the translation (1, 2, 3) in column 3. Neither part is trivial,
// so a matrix read back transposed or left at identity would not pass the comparison.
Mat4d movedMatrix() {
    Mat4d matrix = Mat4d::fromRotation(qen::Vec3d(1, 0, 0), 0.25);
    matrix.setRowCol(0, 3, 1);
    matrix.setRowCol(1, 3, 2);
    matrix.setRowCol(2, 3, 3);
    return matrix;
}

// Gives every test its own temporary directory and an archive holding known blocks. It also owns
// the exchange of the kernel's geometry creator, so that a test which ends early on an ASSERT
// still has it undone.
class DatabaseLookupTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }
    void TearDown() override {
        if (m_standIn) KWFxSetBlockCreator(KWFX_BLOCK_GEOMETRY, m_previousCreator);
    }

    // From now on, parsed geometry blocks are stand-ins.
    void useGeometryStandIn(bool readFails) {
        if (!m_standIn) m_previousCreator = KWFxSetBlockCreator(KWFX_BLOCK_GEOMETRY, &KernelGeometryStandIn::create);
        m_standIn = true;
        KernelGeometryStandIn::s_readFails = readFails;
    }

    // Writes a database of every block kind and returns the path; binary
    // selects the data file form.
    std::string writeArchive(bool binary) {
        // Two names, because the round trip test writes both forms into the same temporary
        // directory.
        const std::string path = m_dir.file(binary ? "lookup.kwfx" : "lookup-ascii.kwfx");
        FileSettings settings;
        settings.binary = binary;
        PtrRef<File> file(new File);
        // EXPECT and not ASSERT throughout this method: gtest's fatal assertions return without a
        // value and so do not compile in a function that returns a string.
        EXPECT_TRUE(file->create(path.c_str(), settings));
        PtrRef<Database> database(new Database(file.get(), "Model", 1));

        // State information and a geometry are the two blocks that a new database must have before
        // the file can be closed; the other blocks are here for the lookups.
        PtrRef<StateInfoBlock> states(new StateInfoBlock);
        EXPECT_TRUE(states->addStateInfo(1, "Start", 0.0f, StateInfoBlock::TIME));
        EXPECT_TRUE(states->addStateInfo(2, "End", 1.0f, StateInfoBlock::TIME));
        EXPECT_TRUE(database->writeBlock(states.get()));
        PtrRef<ElementBlock> elements(new ElementBlock(2, true, true));
        // Node block 3 is written only further down. Blocks refer to each other by id alone, so
        // the order of writing is free; the result block does the same with values blocks 20 to
        // 22.
        elements->setNodeBlockId(3);
        // The connectivity holds node ids (10, 20, 30), not positions, and 100 is the element's
        // own id. The beam that follows is of another element type, which is why two groups are
        // read back.
        EXPECT_TRUE(elements->addElements(ElementBlock::TRIANGLES, {10, 20, 30}, {100}));
        EXPECT_TRUE(elements->addElement(ElementBlock::BEAMS, {10, 30}, 101));
        EXPECT_TRUE(database->writeBlock(elements.get()));
        PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
        EXPECT_TRUE(geometry->addElementBlock(0, 2, 1));
        EXPECT_TRUE(database->writeBlock(geometry.get()));
        PtrRef<GeometryInfoBlock> geometryInfo(new GeometryInfoBlock(1));
        geometryInfo->addPartInfo(0, 1, "Bracket");
        EXPECT_TRUE(database->writeBlock(geometryInfo.get()));

        // Node blocks written out of id order.
        for (const int id : {3, 1, 7}) {
            PtrRef<NodeBlock> nodes(new NodeBlock(id, true));
            // The block id goes into the third node's x, so blocks with equal node ids can still
            // be told apart: block 3 has (3, 1, 0) there and block 7 has (7, 1, 0).
            EXPECT_TRUE(nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, float(id), 1, 0}, {10, 20, 30}));
            EXPECT_TRUE(database->writeBlock(nodes.get()));
        }

        // No name is set, so the name read back has to be made up from the result's type and its
        // result id.
        PtrRef<ResultBlock> result(new ResultBlock(5, ResultBlock::DISPLACEMENT, ResultBlock::NODE_MAPPING));
        result->setResultId(12);
        result->setStrainType(ResultBlock::STRAINTYPE_ENGINEERING);
        result->setDefaultDisplacementScaleFactor(3.0f);
        result->setRelativeDisplacementResults(true);
        result->addAttribute("Unit", "mm");
        // Gives state 1 two values blocks at once; the next call adds state 2 with one block. Read
        // back, these are state indexes 0 and 1, with the lists {20, 21} and {22}.
        EXPECT_TRUE(result->setResultValuesBlocks({20, 21}, 1));
        EXPECT_TRUE(result->addResultValuesBlock(22, 2));
        EXPECT_TRUE(database->writeBlock(result.get()));

        for (const ValuesCase& c : valuesCases()) {
            PtrRef<ResultValuesBlock> values(new ResultValuesBlock(c.blockId, c.dimension, !c.ids.empty()));
            EXPECT_TRUE(values->setMapToBlockId(3, Block::NODES));
            EXPECT_TRUE(values->setResultValues(c.values, c.ids));
            EXPECT_TRUE(database->writeBlock(values.get()));
        }

        PtrRef<TransformationResultValuesBlock> matrix(new TransformationResultValuesBlock(40));
        EXPECT_TRUE(matrix->setMapToBlockId(2, Block::ELEMENTS));
        matrix->setMatrix(movedMatrix());
        EXPECT_TRUE(database->writeBlock(matrix.get()));
        PtrRef<TransformationResultBlock> transformation(new TransformationResultBlock(6));
        transformation->setResultId(1);
        // Values block 40 belongs to state 2 and there is no state 1, so a reader finds state id 2
        // at index 0.
        EXPECT_TRUE(transformation->addTransformationResultValuesBlock(40, 2));
        EXPECT_TRUE(database->writeBlock(transformation.get()));

        PtrRef<SetBlock> set(new SetBlock(8, true));
        set->setSetId(4);
        set->setSetName("Welds");
        // Both items name block 2 and so share one group. The group made below becomes the second,
        // which gives the set 2 + 3 = 5 items.
        set->addItem(10, 2);
        set->addItem(30, 2);
        PtrRef<SetItemGroup> group(new SetItemGroup);
        group->setBlockType(Block::ELEMENTS);
        group->setBlockId(9);
        set->addItemGroup(group.get());
        // The items are added after the group has joined the set and must still reach the archive:
        // the set holds the group itself, not a copy taken at addItemGroup.
        group->addItems({1, 2, 3});
        EXPECT_TRUE(database->writeBlock(set.get()));
        set = nullptr;
        // The group outlives its set block.
        EXPECT_EQ(group->itemCount(), 3u);

        // Blocks written do not enter the registry.
        formatapitest::LogCapture log;
        EXPECT_FALSE(database->blockByIndex(Block::NODES, 0));
        EXPECT_EQ(log.take(), Texts{"Error reading block from file. Block of type 0 with index 0 does not exist"});
        EXPECT_EQ(database->blockCount(Block::NODES), 0u);
        EXPECT_TRUE(file->close());
        return path;
    }

    TempDir m_dir;
    KWFxBlockCreator m_previousCreator = nullptr;
    bool m_standIn = false;
};

// Takes the reference as a modifiable lvalue, so the result of a lookup must first be stored in a
// variable, which then owns the block that the returned raw pointer names. A block of another
// class gives null.
template <class T>
T* as(PtrRef<Block>& block) {
    return dynamic_cast<T*>(block.get());
}

// Runs the whole comparison once for binary and once for ASCII data files. The expected values are
// the same literals for both, so the form of the data must not show in what is read.
TEST_F(DatabaseLookupTest, EveryBlockKindRoundTrips) {
    for (const bool binary : {true, false}) {
        const std::string path = writeArchive(binary);
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(path.c_str()));
        ASSERT_EQ(file->databaseCount(), 1u);
        Database* database = file->database(0);

        // Nodes come sorted by id.
        ASSERT_EQ(database->blockCount(Block::NODES), 3u);
        // The ids were written as 3, 1, 7 and are sorted to 1, 3, 7, so index 1 is block 3. In
        // writing order it would have been block 1.
        PtrRef<Block> second = database->blockByIndex(Block::NODES, 1);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->blockType(), Block::NODES);
        EXPECT_EQ(second->blockId(), 3);
        EXPECT_EQ(as<NodeBlock>(second)->nodeIds(), (Ids{10, 20, 30}));
        EXPECT_EQ(as<NodeBlock>(second)->nodes()[2], qen::Vec3f(3, 1, 0));
        PtrRef<Block> seventh = database->blockById(Block::NODES, 7);
        ASSERT_TRUE(seventh);
        EXPECT_EQ(as<NodeBlock>(seventh)->nodes()[2], qen::Vec3f(7, 1, 0));

        PtrRef<Block> elementBlock = database->blockById(Block::ELEMENTS, 2);
        ASSERT_TRUE(elementBlock);
        ElementBlock* elements = as<ElementBlock>(elementBlock);
        EXPECT_EQ(elements->nodeBlockId(), 3);
        EXPECT_TRUE(elements->referNodesByIds());
        EXPECT_EQ(elements->elementCount(), 2u);
        ASSERT_EQ(elements->elementGroupCount(), 2u);
        std::vector<int> connectivity, elementIds;
        ASSERT_TRUE(elements->elementGroup(0, &connectivity, &elementIds));
        EXPECT_EQ(connectivity, (Ids{10, 20, 30}));
        EXPECT_EQ(elementIds, Ids{100});
        EXPECT_EQ(database->blockByIndex(Block::ELEMENTS, 0)->blockId(), 2);

        PtrRef<Block> geometryBlock = database->blockByIndex(Block::GEOMETRY, 0);
        ASSERT_TRUE(geometryBlock);
        EXPECT_EQ(geometryBlock->blockType(), Block::GEOMETRY);
        EXPECT_EQ(as<GeometryBlock>(geometryBlock)->elementBlockIds(0, 0), Ids{2});
        PtrRef<Block> infoBlock = database->blockById(Block::GEOMETRYINFO, 1);
        ASSERT_TRUE(infoBlock);
        EXPECT_EQ(as<GeometryInfoBlock>(infoBlock)->partName(0, 0), Str("Bracket"));

        PtrRef<Block> states = database->blockByIndex(Block::STATEINFO, 0);
        ASSERT_TRUE(states);
        EXPECT_EQ(as<StateInfoBlock>(states)->stateCount(), 2u);
        EXPECT_EQ(as<StateInfoBlock>(states)->stateName(1), Str("End"));

        PtrRef<Block> resultBlock = database->blockById(Block::RESULT, 5);
        ASSERT_TRUE(resultBlock);
        ResultBlock* result = as<ResultBlock>(resultBlock);
        // Made from the result id 12 and not from the block id 5. The transformation result
        // further down has block id 6 and result id 1, and its default name ends in 6, the block
        // id.
        EXPECT_EQ(result->name(), Str("Displacement result 12"));
        EXPECT_EQ(result->resultId(), 12);
        EXPECT_EQ(result->resultType(), ResultBlock::DISPLACEMENT);
        EXPECT_EQ(result->resultMapping(), ResultBlock::NODE_MAPPING);
        EXPECT_EQ(result->strainType(), ResultBlock::STRAINTYPE_ENGINEERING);
        EXPECT_EQ(result->defaultDisplacementScaleFactor(), 3.0f);
        EXPECT_TRUE(result->relativeDisplacementResults());
        EXPECT_EQ(result->attribute("Unit"), Str("mm"));
        ASSERT_EQ(result->stateCount(), 2u);
        EXPECT_EQ(result->resultValuesBlocks(0), (Ids{20, 21}));
        EXPECT_EQ(result->stateId(1), 2);
        EXPECT_EQ(result->resultValuesBlocks(1), Ids{22});
        EXPECT_EQ(database->blockByIndex(Block::RESULT, 0)->blockId(), 5);

        ASSERT_EQ(database->blockCount(Block::RESULTVALUES), valuesCases().size());
        for (size_t i = 0; i < valuesCases().size(); ++i) {
            const ValuesCase& c = valuesCases()[i];
            // Runs the same checks on the block found by id and on the one found by index. The
            // loop variable is a copy because elements of an initializer list are const and as()
            // needs a modifiable reference.
            for (PtrRef<Block> block : {database->blockById(Block::RESULTVALUES, c.blockId),
                                        database->blockByIndex(Block::RESULTVALUES, i)}) {
                ASSERT_TRUE(block) << c.blockId;
                ResultValuesBlock* values = as<ResultValuesBlock>(block);
                EXPECT_EQ(values->blockId(), c.blockId);
                EXPECT_EQ(values->dimension(), c.dimension);
                EXPECT_EQ(values->mapToBlockId(), 3);
                EXPECT_EQ(values->hasMapToItemIds(), !c.ids.empty());
                EXPECT_EQ(values->resultValues(), c.values) << c.blockId;
                EXPECT_EQ(values->mapToItemIds(), c.ids) << c.blockId;
            }
        }

        PtrRef<Block> matrixBlock = database->blockById(Block::TRANSFORMATIONRESULTVALUES, 40);
        ASSERT_TRUE(matrixBlock);
        // Starts as ILLEGAL, so a call that returned the id but left the type unset would fail the
        // comparison with ELEMENTS.
        Block::BlockType target = Block::ILLEGAL;
        EXPECT_EQ(as<TransformationResultValuesBlock>(matrixBlock)->mapToBlockId(&target), 2);
        EXPECT_EQ(target, Block::ELEMENTS);
        const Mat4d matrix = as<TransformationResultValuesBlock>(matrixBlock)->matrix();
        // The rotation's entries are sines and cosines that storing may round, hence the
        // tolerance. The translation is a whole number and is compared exactly after the loop.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(matrix(r, c), movedMatrix()(r, c), 1e-6) << r << c;
        EXPECT_EQ(matrix(1, 3), 2.0);

        PtrRef<Block> transformationBlock = database->blockByIndex(Block::TRANSFORMATIONRESULT, 0);
        ASSERT_TRUE(transformationBlock);
        TransformationResultBlock* transformation = as<TransformationResultBlock>(transformationBlock);
        EXPECT_EQ(transformation->blockId(), 6);
        EXPECT_EQ(transformation->name(), Str("Transformation result 6"));
        EXPECT_EQ(transformation->resultId(), 1);
        EXPECT_EQ(transformation->stateIndex(2), 0u);
        EXPECT_EQ(transformation->transformationResultValuesBlocks(0), Ids{40});

        // Sets are counted, read, and not handed out.
        formatapitest::LogCapture log;
        ASSERT_EQ(database->blockCount(Block::SET), 1u);
        // Unlike a miss, a lookup of a set that exists returns nothing and logs nothing, so the
        // caller cannot learn the cause from the log.
        EXPECT_FALSE(database->blockByIndex(Block::SET, 0));
        EXPECT_FALSE(database->blockById(Block::SET, 8));
        EXPECT_TRUE(log.take().empty());
        // Goes past the public database to the kernel's one, the only way here to see what was
        // read. The data are already in the block, because the two lookups above read it before
        // they returned nothing.
        KWFxBlock* kernel = database->internal_private()->archiveDatabase()->GetBlock(KWFX_BLOCK_SET, 0);
        ASSERT_NE(kernel, nullptr);
        EXPECT_TRUE(kernel->IsDataRead());
        auto* set = static_cast<KWFxSetBlock*>(kernel);
        EXPECT_EQ(set->GetSetID(), 4);
        EXPECT_EQ(set->GetSetName(), KWString(L"Welds"));
        EXPECT_TRUE(set->GetItemsSpecifiedAsIDs());
        EXPECT_EQ(set->GetTotalNumItems(), 5);
        ASSERT_EQ(set->GetNumItemGroups(), 2);
        EXPECT_EQ(set->GetItemGroup(0)->m_blockID, 2);
        EXPECT_EQ(set->GetItemGroup(0)->m_items.GetNum(), 2);
        EXPECT_EQ(set->GetItemGroup(1)->m_blockID, 9);
        EXPECT_EQ(set->GetItemGroup(1)->m_items[2], 3);
        EXPECT_TRUE(file->close());
    }
}

TEST_F(DatabaseLookupTest, MissesAndFailuresAreLogged) {
    const std::string path = writeArchive(true);
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(path.c_str()));
    Database* database = file->database(0);

    formatapitest::LogCapture log;
    // Each call misses in its own way: 5 is the id of a result but of no node block, index 3 is
    // one past the blocks 1, 3 and 7, ILLEGAL is no type of block, and -1 is no valid id.
    EXPECT_FALSE(database->blockById(Block::NODES, 5));
    EXPECT_FALSE(database->blockByIndex(Block::NODES, 3));
    EXPECT_FALSE(database->blockByIndex(Block::ILLEGAL, 0));
    EXPECT_FALSE(database->blockById(Block::RESULT, -1));
    EXPECT_EQ(log.take(), (Texts{"Error reading block from file. Block of type 0 with id 5 does not exist",
                                 "Error reading block from file. Block of type 0 with index 3 does not exist",
                                 "Error reading block from file. Block of type 10 with index 0 does not exist",
                                 "Error reading block from file. Block of type 4 with id -1 does not exist"}));

    // Each lookup makes a new object over the registry's kernel block.
    PtrRef<Block> first = database->blockById(Block::NODES, 1);
    PtrRef<Block> again = database->blockById(Block::NODES, 1);
    ASSERT_TRUE(first);
    ASSERT_TRUE(again);
    EXPECT_NE(first.get(), again.get());
    EXPECT_EQ(first->internal_kwfxBlock(), again->internal_kwfxBlock());
    // The last object to go frees the kernel data; the next lookup reads them
    // again.
    KWFxBlock* kernel = again->internal_kwfxBlock();
    // The kernel pointer was taken while a block object still held it. It may be used after both
    // objects go, since the registry keeps the kernel block itself and only its data are freed.
    first = nullptr;
    EXPECT_TRUE(kernel->IsDataRead());
    again = nullptr;
    EXPECT_FALSE(kernel->IsDataRead());
    PtrRef<Block> third = database->blockById(Block::NODES, 1);
    EXPECT_EQ(static_cast<NodeBlock*>(third.get())->nodeCount(), 3u);
    EXPECT_TRUE(log.take().empty());

    EXPECT_TRUE(file->close());
}

TEST_F(DatabaseLookupTest, BlocksThatCannotBeReadAreLogged) {
    const std::string path = writeArchive(true);
    for (const bool readFails : {true, false}) {
        // Must come before open: the creator is asked when the archive is parsed, so blocks of a
        // file already open would keep their real class.
        useGeometryStandIn(readFails);
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(path.c_str()));
        Database* database = file->database(0);
        formatapitest::LogCapture log;
        EXPECT_FALSE(database->blockByIndex(Block::GEOMETRY, 0));
        EXPECT_FALSE(database->blockById(Block::GEOMETRY, 1));
        // A failed read is reported with the index or the id that the caller gave. A block of the
        // wrong class is reported by its id in both cases, which is why the same text is expected
        // twice.
        if (readFails) {
            EXPECT_EQ(log.take(), (Texts{"Error reading block of type 2 with index 0 from file",
                                         "Error reading block of type 2 with id 1 from file"}));
        } else {
            // Read, but not of the geometry block's class.
            EXPECT_EQ(log.take(), Texts(2, "Block of type 2 with id 1 does not hold the data of its type."));
        }
        EXPECT_TRUE(file->close());
    }
}

// What a block of each kind the lookups hand out holds, as text.
template <class T>
std::string texts(const std::vector<T>& values) {
    // Every value is followed by a space, so {1, 23} and {12, 3} give different texts.
    std::ostringstream out;
    for (const T& value : values) out << value << ' ';
    return out.str();
}

// One kind of block, with the id that writeArchive gives it and a function that turns its content
// into text. Comparing texts lets one loop treat blocks with unrelated interfaces alike.
struct HeldBlockCase {
    const char* name;
    Block::BlockType type;
    int id;
    // Casts without a check, so it may be called only with a block of the type in the same row.
    // Where counts can be zero, most readers return a word such as "empty" before indexing, so
    // lost data give a differing text.
    std::function<std::string(Block*)> read;
};

// Sets have no row, since the lookups do not hand them out. Each type occurs once, which readHeld
// relies on when it takes the first row that matches.
const std::vector<HeldBlockCase>& heldBlockCases() {
    static const std::vector<HeldBlockCase> cases = {
        {"nodes", Block::NODES, 7,
         [](Block* b) {
             std::ostringstream out;
             for (const qen::Vec3f& node : static_cast<NodeBlock*>(b)->nodes())
                 out << node.x() << ',' << node.y() << ',' << node.z() << ' ';
             return out.str() + texts(static_cast<NodeBlock*>(b)->nodeIds());
         }},
        {"elements", Block::ELEMENTS, 2,
         [](Block* b) {
             auto* elements = static_cast<ElementBlock*>(b);
             std::string out = std::to_string(elements->elementCount()) + ':';
             for (size_t g = 0; g < elements->elementGroupCount(); ++g) {
                 std::vector<int> connectivity, ids;
                 if (!elements->elementGroup(g, &connectivity, &ids)) return out + "unread";
                 out += texts(connectivity) + '/' + texts(ids) + ';';
             }
             return out;
         }},
        {"geometry", Block::GEOMETRY, 1,
         [](Block* b) {
             auto* geometry = static_cast<GeometryBlock*>(b);
             if (geometry->stateCount() == 0 || geometry->geometryCountPerState() == 0) return std::string("empty");
             return std::to_string(geometry->stateCount()) + ':' + texts(geometry->elementBlockIds(0, 0));
         }},
        {"geometry info", Block::GEOMETRYINFO, 1,
         [](Block* b) {
             auto* info = static_cast<GeometryInfoBlock*>(b);
             if (info->geometryCountPerState() == 0 || info->partCount(0) == 0) return std::string("empty");
             return std::to_string(info->partId(0, 0)) + ':' + info->partName(0, 0).toStdString();
         }},
        {"state info", Block::STATEINFO, 1,
         [](Block* b) {
             auto* states = static_cast<StateInfoBlock*>(b);
             std::string out = std::to_string(states->stateCount()) + ':';
             for (size_t i = 0; i < states->stateCount(); ++i) out += states->stateName(i).toStdString() + ' ';
             return out;
         }},
        {"result", Block::RESULT, 5,
         [](Block* b) {
             auto* result = static_cast<ResultBlock*>(b);
             std::string out = std::to_string(result->stateCount()) + ':';
             for (size_t i = 0; i < result->stateCount(); ++i) out += texts(result->resultValuesBlocks(i)) + ';';
             return out;
         }},
        {"result values", Block::RESULTVALUES, 25,
         [](Block* b) {
             auto* values = static_cast<ResultValuesBlock*>(b);
             return texts(values->resultValues()) + '/' + texts(values->mapToItemIds());
         }},
        {"transformation result", Block::TRANSFORMATIONRESULT, 6,
         [](Block* b) {
             auto* transformation = static_cast<TransformationResultBlock*>(b);
             if (transformation->stateCount() == 0) return std::string("no states");
             return std::to_string(transformation->stateCount()) + ':' +
                    texts(transformation->transformationResultValuesBlocks(0));
         }},
        {"transformation result values", Block::TRANSFORMATIONRESULTVALUES, 40,
         [](Block* b) {
             const Mat4d matrix = static_cast<TransformationResultValuesBlock*>(b)->matrix();
             std::ostringstream out;
             for (int r = 0; r < 4; ++r)
                 for (int c = 0; c < 4; ++c) out << matrix(r, c) << ' ';
             return out.str();
         }},
    };
    return cases;
}

// Finds the reader by the block's own type, for callers that hold a block and not its row.
std::string readHeld(Block* block) {
    for (const HeldBlockCase& c : heldBlockCases())
        if (c.type == block->blockType()) return c.read(block);
    return "no reader";
}

// Each lookup hands out its own object over the registry's kernel block;
// whichever of two goes first, the other keeps reading what a fresh lookup
// reads, and the last one to go frees the kernel data.
TEST_F(DatabaseLookupTest, HeldBlocksKeepTheirDataWhenAnotherFetchGoes) {
    const std::string path = writeArchive(true);
    for (const bool append : {false, true}) {
        PtrRef<File> file(new File);
        ASSERT_TRUE(append ? file->openForAppend(path.c_str()) : file->open(path.c_str()));
        Database* database = file->database(0);
        formatapitest::LogCapture log;
        for (const HeldBlockCase& c : heldBlockCases()) {
            SCOPED_TRACE(std::string(c.name) + (append ? " (append)" : " (open)"));
            PtrRef<Block> a = database->blockById(c.type, c.id);
            PtrRef<Block> b = database->blockById(c.type, c.id);
            ASSERT_TRUE(a && b);
            EXPECT_NE(a.get(), b.get());
            EXPECT_EQ(a->internal_kwfxBlock(), b->internal_kwfxBlock());
            // Read from one object while both are alive. The object is then released, and the
            // other must still give this text: had the release freed the shared kernel data, the
            // reader would find nothing.
            const std::string expected = c.read(b.get());
            b = nullptr;
            EXPECT_EQ(c.read(a.get()), expected);
            // This third object lives only to the end of the statement. It comes and goes while
            // the first is still held, so its release must not free the data either.
            EXPECT_EQ(c.read(database->blockById(c.type, c.id).get()), expected);

            // The first fetch goes first.
            b = database->blockById(c.type, c.id);
            // Taken now because the checks below look at the kernel block after the last object
            // over it has gone.
            KWFxBlock* kernel = b->internal_kwfxBlock();
            a = nullptr;
            EXPECT_EQ(c.read(b.get()), expected);
            EXPECT_TRUE(kernel->IsDataRead());
            b = nullptr;
            // The matrix block has no bulk data to free.
            EXPECT_EQ(kernel->IsDataRead(), c.type == Block::TRANSFORMATIONRESULTVALUES);
            EXPECT_EQ(c.read(database->blockById(c.type, c.id).get()), expected);
        }
        EXPECT_TRUE(log.take().empty());
        EXPECT_TRUE(file->close());
    }
}

// Blocks fetched before close keep their data once the archive is closed
// and the file is gone (their database stays alive with them); the last one
// to go frees the kernel block the registry no longer holds.
TEST_F(DatabaseLookupTest, BlocksKeptAfterCloseNeverReachTheClosedArchive) {
    const std::string path = writeArchive(true);
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(path.c_str()));
    Database* database = file->database(0);
    PtrRef<Block> first = database->blockById(Block::ELEMENTS, 2);
    PtrRef<Block> kept = database->blockById(Block::ELEMENTS, 2);
    PtrRef<Block> firstNodes = database->blockById(Block::NODES, 7);
    PtrRef<Block> keptNodes = database->blockById(Block::NODES, 7);
    ASSERT_TRUE(first && kept && firstNodes && keptNodes);
    // The texts are taken while the archive is open, so the later comparisons show that the data
    // held did not change and were not read again from a file.
    const std::string elementsRead = readHeld(kept.get());
    const std::string nodesRead = readHeld(keptNodes.get());
    // The two pairs lose their first object at different times: the element block's goes before
    // the close, the node block's only after the file object itself is gone.
    first = nullptr;
    EXPECT_TRUE(file->close());
    formatapitest::LogCapture log;
    EXPECT_EQ(readHeld(kept.get()), elementsRead);
    EXPECT_EQ(readHeld(keptNodes.get()), nodesRead);
    file = nullptr;
    firstNodes = nullptr;
    EXPECT_EQ(readHeld(kept.get()), elementsRead);
    EXPECT_EQ(readHeld(keptNodes.get()), nodesRead);
    EXPECT_EQ(as<NodeBlock>(keptNodes)->nodeCount(), 3u);
    EXPECT_EQ(kept->blockId(), 2);
    EXPECT_TRUE(log.take().empty());
    // These last releases happen with no file and no registry left, and so must free the kernel
    // blocks without reaching for either.
    kept = nullptr;
    keptNodes = nullptr;
}

} // namespace
} // namespace database_lookup_test
