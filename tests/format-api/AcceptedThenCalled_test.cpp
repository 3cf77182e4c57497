// Calls on what the SDK accepted or read: an object the library made (or
// refused to make, logged) and a later call on it give a value and at most
// a logged error, never a failed check. Failed checks are recorded instead
// of aborting, so that a row that fails one fails alone.
#include "AssertRecorder.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxAccess.h"
#include "TempDir.h"
#include "qen/Image.h"
#include "qen/Undefined.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/GeometryInfoBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "qen/kwfx/TransformationResultValuesBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace accepted_then_called_test {
namespace {

using qen::Image;
using qen::PtrRef;
using qen::Str;
using qen::kwfx::Block;
using qen::kwfx::Case;
using qen::kwfx::Database;
using qen::kwfx::ElementBlock;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::GeometryBlock;
using qen::kwfx::GeometryInfoBlock;
using qen::kwfx::NodeBlock;
using qen::kwfx::StateInfoBlock;
using qen::kwfx::TransformationResultValuesBlock;

using Texts = std::vector<std::string>;

// 4294967296, the number the refusal messages below quote. Cut down to 32 bits it would become 0,
// so a narrowing conversion would go unnoticed without a check. Needs a 64-bit size_t.
const size_t kBeyondInt = size_t(1) << 32;

// An archive whose transformation result values block 40 names node block 1
// as its target (or what target gives), as another writer may: written with
// an element target, its document then edited in an append.
std::string nodeTargetArchive(const TempDir& dir, const char* target = "MapToBlockType=\"Nodes\"") {
    const std::string path = dir / "node-target.kwfx";
    {
        // The inner scope releases this file before the same archive is opened again for the
        // append.
        PtrRef<File> file(new File);
        EXPECT_TRUE(file->create(path.c_str(), FileSettings()));
        PtrRef<Database> database(new Database(file.get(), "Model", 1));
        PtrRef<StateInfoBlock> states(new StateInfoBlock);
        EXPECT_TRUE(states->addStateInfo(1, "Start", 0.0f, StateInfoBlock::TIME));
        EXPECT_TRUE(database->writeBlock(states.get()));
        // Each block is written before the one that refers to it: nodes 1, then elements 2 on
        // those nodes, then a geometry that uses elements 2.
        PtrRef<NodeBlock> nodes(new NodeBlock(1, false));
        EXPECT_TRUE(nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
        EXPECT_TRUE(database->writeBlock(nodes.get()));
        PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
        elements->setNodeBlockId(1);
        EXPECT_TRUE(elements->addElements(ElementBlock::TRIANGLES, {0, 1, 2}));
        EXPECT_TRUE(database->writeBlock(elements.get()));
        PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
        EXPECT_TRUE(geometry->addElementBlock(0, 2, -1));
        EXPECT_TRUE(database->writeBlock(geometry.get()));
        PtrRef<TransformationResultValuesBlock> matrix(new TransformationResultValuesBlock(40));
        // Id 1 belongs to the node block, while the element block has id 2. The target therefore
        // names an existing block only once the type is edited to nodes.
        EXPECT_TRUE(matrix->setMapToBlockId(1, Block::ELEMENTS));
        EXPECT_TRUE(database->writeBlock(matrix.get()));
        EXPECT_TRUE(file->close());
    }
    PtrRef<File> file(new File);
    EXPECT_TRUE(file->openForAppend(path.c_str()));
    // The entry name carries the block id padded to four digits, so it has to change together with
    // the id 40 above.
    const KWString entry(L"Database001\\TransformationResultValues\\TransformationResultValues0040.xml");
    KWString text;
    EXPECT_TRUE(file->internal_access()->ReadDataString(entry, &text));
    std::string document = text.ToWvkString().toStdString();
    const std::string from = "MapToBlockType=\"Elements\"";
    const size_t at = document.find(from);
    EXPECT_NE(at, std::string::npos) << document;
    // A missing text has already been reported; without this test, replace() would throw
    // std::out_of_range for npos.
    if (at != std::string::npos) document.replace(at, from.size(), target);
    // Writes the edited document under the same entry name, so a later open reads this one.
    EXPECT_TRUE(file->internal_access()->WriteDataString(entry, KWString(document.c_str())));
    EXPECT_TRUE(file->close());
    return path;
}

// File's getters on a file without an archive, with the values File.h
// gives and the messages it documents.
void expectGettersWithoutArchive(File* file, formatapitest::LogCapture* log) {
    EXPECT_EQ(file->userTextFileCount(), 0u);
    EXPECT_EQ(file->userTextFileName(0), Str());
    EXPECT_EQ(file->userTextFileContent(0), Str());
    EXPECT_EQ(file->unusedFileCaseId(), 0);
    // Only the name and the content getter log, one message each; the count and the case id give 0
    // in silence. Taking the log here leaves the next message on its own.
    EXPECT_EQ(log->take(), (Texts{"No user text file was found at index 0", "No user text file was found at index 0"}));
    EXPECT_EQ(file->unusedDatabaseId(), -1);
    EXPECT_EQ(log->take(), Texts{"Error writing file."});
}

// One case of the table: the two texts only label a failure, and run does all the work. Any file a
// row needs it must create itself.
struct Row {
    const char* accepted;
    const char* calledLater;
    std::function<void(const TempDir&, formatapitest::LogCapture*)> run;
};

const std::vector<Row>& rows() {
    // Built once, on the first call. An ASSERT inside a row returns from that row's function only,
    // so the remaining rows still run.
    static const std::vector<Row> table = {
        {"open of an archive whose transformation block names a geometry block, or none", "mapToBlockId(&type)",
         [](const TempDir& dir, formatapitest::LogCapture* log) {
             // Three ways to name no usable target: a type that does not fit, an empty type, and
             // no type attribute at all.
             for (const char* target : {"MapToBlockType=\"Geometry\"", "MapToBlockType=\"\"", ""}) {
                 SCOPED_TRACE(target);
                 const std::string path = nodeTargetArchive(dir, target);
                 // Drops whatever building the archive logged, so that the messages checked below
                 // come from reading it.
                 log->take();
                 PtrRef<File> file(new File);
                 ASSERT_TRUE(file->open(path.c_str()));
                 PtrRef<Block> block = file->database(0)->blockById(Block::TRANSFORMATIONRESULTVALUES, 40);
                 ASSERT_TRUE(block);
                 // The cast relies on blockById() having been asked for exactly this block type.
                 const auto* matrix = static_cast<const TransformationResultValuesBlock*>(block.get());
                 // Starts at a type the call must not leave behind, which proves that the out
                 // parameter is written even when the id is -1.
                 Block::BlockType type = Block::ELEMENTS;
                 EXPECT_EQ(matrix->mapToBlockId(&type), -1);
                 EXPECT_NE(type, Block::ELEMENTS);
                 EXPECT_FALSE(matrix->checkValidity());
                 EXPECT_TRUE(file->close());
                 const Texts logged = log->take();
                 ASSERT_FALSE(logged.empty());
                 // Only the first message is pinned; the validity check and other calls may add
                 // more after it.
                 EXPECT_EQ(logged[0], "Transformation result values block (block id 40) read from the archive maps "
                                      "to no element or node block.");
             }
         }},
        {"open of an archive whose transformation block names a node block", "mapToBlockId(&type)",
         [](const TempDir& dir, formatapitest::LogCapture* log) {
             const std::string path = nodeTargetArchive(dir);
             log->take();
             PtrRef<File> file(new File);
             ASSERT_TRUE(file->open(path.c_str()));
             PtrRef<Block> block = file->database(0)->blockById(Block::TRANSFORMATIONRESULTVALUES, 40);
             ASSERT_TRUE(block);
             const auto* matrix = static_cast<const TransformationResultValuesBlock*>(block.get());
             // Starts as ILLEGAL, so NODES can only come from the call.
             Block::BlockType type = Block::ILLEGAL;
             EXPECT_EQ(matrix->mapToBlockId(&type), 1);
             EXPECT_EQ(type, Block::NODES);
             EXPECT_TRUE(matrix->checkValidity());
             EXPECT_TRUE(file->close());
             // A node target is fully accepted: reading it, querying it and checking it log
             // nothing.
             EXPECT_EQ(log->take(), Texts());
         }},
        {"File()", "the user text, database id and case id getters",
         [](const TempDir&, formatapitest::LogCapture* log) {
             PtrRef<File> file(new File);
             expectGettersWithoutArchive(file.get(), log);
         }},
        {"create and close", "the same getters, and close",
         [](const TempDir& dir, formatapitest::LogCapture* log) {
             PtrRef<File> file(new File);
             ASSERT_TRUE(file->create((dir / "closed.kwfx").c_str(), FileSettings()));
             // Gives the file a text before it is closed; the getters must then answer as for a
             // file without an archive and not from what was added.
             ASSERT_TRUE(file->addUserTextFile("notes", "text"));
             ASSERT_TRUE(file->close());
             expectGettersWithoutArchive(file.get(), log);
             // The archive is gone after the first close, so a second one returns false.
             EXPECT_FALSE(file->close());
         }},
        {"a failed open, a failed openForAppend", "the same getters, and close",
         [](const TempDir& dir, formatapitest::LogCapture* log) {
             const std::string missing = dir / "missing.kwfx";
             PtrRef<File> file(new File);
             EXPECT_FALSE(file->open(missing.c_str()));
             // Drops the messages of the failed open, since the helper compares the log exactly.
             log->take();
             expectGettersWithoutArchive(file.get(), log);
             EXPECT_FALSE(file->close());
             // Reuses the same object: one failed open must not change how the next attempt fails
             // or what the getters say.
             EXPECT_FALSE(file->openForAppend(missing.c_str()));
             log->take();
             expectGettersWithoutArchive(file.get(), log);
             EXPECT_FALSE(file->close());
             // Neither failed close may log anything; the helper has already taken the getters'
             // messages.
             EXPECT_EQ(log->take(), Texts());
         }},
        {"addImage of an image without pixels (stored as its 8-byte header)",
         "imageCount, imageName, image, close, and the same calls after open and openForAppend",
         [](const TempDir& dir, formatapitest::LogCapture* log) {
             const std::string path = dir / "empty-image.kwfx";
             // An image without pixels stays in the list with its name, but reading it gives null,
             // so callers have to test the pointer even for a valid index. An ASSERT in here
             // leaves only this function, and its caller goes on.
             const auto expectListed = [&](const Case* c) {
                 ASSERT_NE(c, nullptr);
                 ASSERT_EQ(c->imageCount(), 1u);
                 EXPECT_EQ(c->imageName(0), Str("empty"));
                 EXPECT_EQ(c->image(0), nullptr);
             };
             {
                 PtrRef<File> file(new File);
                 ASSERT_TRUE(file->create(path.c_str(), FileSettings()));
                 PtrRef<Case> c(new Case(file.get(), "c", 0, 0));
                 // The temporary reference keeps the image alive until the whole call has
                 // finished, which is as long as the raw pointer is used here.
                 EXPECT_TRUE(c->addImage("empty", PtrRef<Image>(new Image).get()));
                 expectListed(c.get());
                 EXPECT_TRUE(file->close());
             }
             // Reads the archive twice, first plainly and then for append, because both ways of
             // opening must list the image alike.
             for (const bool forAppend : {false, true}) {
                 PtrRef<File> file(new File);
                 ASSERT_TRUE(forAppend ? file->openForAppend(path.c_str()) : file->open(path.c_str()));
                 ASSERT_EQ(file->fileCaseCount(), 1u);
                 expectListed(file->fileCase(0));
                 // Added again over itself in an append.
                 if (forAppend) {
                     // Adding under a name that exists must succeed; the entry read at the end is
                     // the one left after this append.
                     EXPECT_TRUE(file->fileCase(0)->addImage("empty", PtrRef<Image>(new Image).get()));
                 }
                 EXPECT_TRUE(file->close());
             }
             EXPECT_EQ(log->take(), Texts());
             // Looks at the stored bytes from outside the library: the entry must be exactly eight
             // zero bytes, printed as sixteen hex digits.
             EXPECT_EQ(formatapitest::python(path, "import sys, zipfile\n"
                                                   "z = zipfile.ZipFile(sys.argv[1])\n"
                                                   "print(z.read('Case0/Textures/PartTexture_empty.raw').hex())\n"),
                       "0000000000000000\n");
         }},
        {"GeometryBlock(2^32) (logged, 0 geometries)", "every call taking a geometry index",
         [](const TempDir&, formatapitest::LogCapture* log) {
             PtrRef<GeometryBlock> block(new GeometryBlock(kBeyondInt));
             // The constructor cannot fail visibly, so the single logged message is the only sign
             // that the block holds no geometries.
             EXPECT_EQ(log->take().size(), 1u);
             EXPECT_FALSE(block->addElementBlockForState(0, 1, 1, -1));
             EXPECT_FALSE(block->setElementBlocks(0, {1}, {}));
             // The undefined size keeps a refused index apart from a geometry that really has 0
             // parts.
             EXPECT_EQ(block->partCount(0, 0), qen::UNDEFINED_SIZE_T);
             EXPECT_EQ(block->elementBlockIds(0, 0), std::vector<int>());
             const std::string refused = "Geometry index 0 refused: this geometry block was made for 4294967296 "
                                         "geometries per state, more than it can hold, and holds none.";
             // Four calls, four equal messages: each call refuses by itself, and index 0 is
             // refused too because the block holds nothing.
             EXPECT_EQ(log->take(), (Texts{refused, refused, refused, refused}));
             // Asked after the log was compared, so a message from this check cannot upset the
             // four expected above.
             EXPECT_FALSE(block->checkValidity());
         }},
        {"GeometryInfoBlock(2^32) (logged, 0 geometries)", "every call taking a geometry index",
         [](const TempDir&, formatapitest::LogCapture* log) {
             PtrRef<GeometryInfoBlock> block(new GeometryInfoBlock(kBeyondInt));
             EXPECT_EQ(log->take().size(), 1u);
             // Nothing is returned to test here, so the refusal shows only as the first of the
             // four messages.
             block->addPartInfo(0, 1, "Part");
             EXPECT_EQ(block->partCount(0), qen::UNDEFINED_SIZE_T);
             EXPECT_EQ(block->partId(0, 0), -1);
             EXPECT_EQ(block->partName(0, 0), Str());
             const std::string refused = "Geometry index 0 refused: this geometry information block was made for "
                                         "4294967296 geometries per state, more than it can hold, and holds none.";
             EXPECT_EQ(log->take(), (Texts{refused, refused, refused, refused}));
             // Unlike the geometry block above, an information block without geometries counts as
             // valid.
             EXPECT_TRUE(block->checkValidity());
         }},
    };
    return table;
}

class AcceptedThenCalledTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }
    // One directory serves all the rows, so file names must differ unless a row means to replace a
    // file, as the node target archive does.
    TempDir m_dir;
};

TEST_F(AcceptedThenCalledTest, LaterCallsGiveValuesAndLoggedErrorsNeverAFailedCheck) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(std::string(row.accepted) + ", then " + row.calledLater);
        // The recorder and the log are new for each row, so what one row leaves behind cannot
        // count against the next.
        AssertRecorder asserts(0);
        formatapitest::LogCapture log;
        row.run(m_dir, &log);
        // The point of the whole table: whatever a row expects in the log, no failed check may
        // have been recorded while it ran.
        EXPECT_EQ(asserts.take(), Texts());
    }
}

} // namespace
} // namespace accepted_then_called_test
