/*
 * Tests how databases are made in an archive, written, appended to, closed and read again. A test
 * usually runs one session on a File, closes it, and looks at the result twice: through a new File
 * and through Python's zipfile, so that a mistake shared by writer and reader still shows. The
 * builders such as states, nodes and geometry give small valid blocks, and complete writes the two
 * kinds that a new database needs before it can be closed. Expected log texts are compared in full
 * and in order. The later tests rewrite blocks of an existing archive and compare its indexes,
 * entry order and table of contents.
 */
#include "AssertRecorder.h"
#include "Database_p.h"
#include "File_p.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxBlocks.h"
#include "KWOKWFxGeometryBlock.h"
#include "KWOKWFxNodeBlock.h"
#include "KWFxZipArchive.h"
#include "KWOKWFxAccess.h"
#include "KWOKWFxDatabase.h"
#include "TempDir.h"
#include "qen/kwfx/Case.h"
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

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace database_test {
namespace {

using qen::PtrRef;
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
using qen::kwfx::StateInfoBlock;
using qen::kwfx::TransformationResultBlock;
using qen::kwfx::TransformationResultValuesBlock;

using Texts = std::vector<std::string>;

// Supplies a temporary directory, builders for small valid blocks and a Python check of the
// finished archive. The builders are static and keep no state, so each call gives a new block.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }

    std::string path(const std::string& name) const { return m_dir.file(name); }

    static FileSettings settings(bool binary) {
        FileSettings s;
        s.binary = binary;
        return s;
    }

    // Returns a file already open for writing. A failed create is recorded but does not stop the
    // test, because a function that returns a value cannot use gtest's fatal assertions.
    static PtrRef<File> createdFile(const std::string& path, bool binary = true) {
        PtrRef<File> file(new File);
        EXPECT_TRUE(file->create(path.c_str(), settings(binary)));
        return file;
    }

    // State 1 inside group 2, both without a name, so the default names "State 1" and "Group 2"
    // and the parent link from 1 to 2 can be looked for in the document. The block's id is 1.
    static PtrRef<StateInfoBlock> states() {
        PtrRef<StateInfoBlock> block(new StateInfoBlock);
        EXPECT_TRUE(block->addStateInfo(1, "", 0.0f, StateInfoBlock::TIME));
        EXPECT_TRUE(block->addGroupInfo(2, "", {1}));
        return block;
    }

    // Three nodes with ids 10, 20 and 30. The 1.5 in the last node is exact as a float and short
    // as decimal text, so it compares equal after either data form.
    static PtrRef<NodeBlock> nodes(int blockId) {
        PtrRef<NodeBlock> block(new NodeBlock(blockId, true));
        EXPECT_TRUE(block->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1.5f, 0}, {10, 20, 30}));
        return block;
    }

    // Element block 2 as part 7 of the one geometry, in state 1.
    static PtrRef<GeometryBlock> geometry() {
        PtrRef<GeometryBlock> block(new GeometryBlock(1));
        EXPECT_TRUE(block->addElementBlock(0, 2, 7));
        return block;
    }

    // Writes what close requires.
    static void complete(Database* database) {
        // The temporary reference lives to the end of the full expression, so the raw pointer
        // stays good for the whole call. The same pattern is used wherever a builder's result is
        // passed with get().
        EXPECT_TRUE(database->writeBlock(states().get()));
        EXPECT_TRUE(database->writeBlock(geometry().get()));
    }

    // Python's zipfile over the archive: entry names, then the script's lines.
    static std::string python(const std::string& archive, const std::string& script) {
        // testzip reads every entry and checks its CRC, so each use of this helper also proves the
        // archive whole. A failed assert leaves the expected output unprinted, and the caller's
        // comparison fails.
        const std::string program = "import sys, zipfile, xml.etree.ElementTree as ET\n"
                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                    "assert z.testzip() is None\n" +
                                    script;
        return formatapitest::python(archive, program);
    }

    TempDir m_dir;
    // Files released at the end of a test may still report their databases.
    formatapitest::LogCapture m_quiet;
};

TEST_F(DatabaseTest, ConstructorChecksStopAtTheFirstFailure) {
    PtrRef<File> created = createdFile(path("a.kwfx"));
    PtrRef<File> unopened(new File);
    struct Row {
        File* file;
        const char* name;
        int id;
        Texts messages;
    };
    // The first row breaks two rules, a null file and an empty name, but expects only the message
    // about the file: the checks stop at the first failure. The last row is valid except for its
    // file, which was never created or opened.
    const std::vector<Row> rows = {
        {nullptr, "", 1, {"Given file pointer name was NULL. (Database id 1)."}},
        {created.get(), "", 2, {"Given database name was empty. (Database id 2)."}},
        {created.get(), "db", -3, {"Given database id was negative. (Database id -3)."}},
        {unopened.get(),
         "db",
         4,
         {"Given file was in invalid state. File must be created or opened for append "
          "before adding a database. (Database id 4)."}},
    };
    formatapitest::LogCapture log;
    for (const Row& row : rows) {
        PtrRef<Database> database(new Database(row.file, row.name, row.id));
        EXPECT_EQ(log.take(), row.messages) << row.id;
        // The id that was asked for is not kept. A refused database answers -1 whatever it was
        // given, here 1, 2, -3 or 4, and its name is empty.
        EXPECT_EQ(database->id(), -1);
        EXPECT_EQ(database->name(), qen::Str());
        EXPECT_EQ(database->blockCount(Block::NODES), 0u);
        // Without a kernel database nothing is written or read.
        EXPECT_FALSE(database->writeBlock(states().get()));
        EXPECT_EQ(log.take(),
                  Texts{"Cannot write block, database is not open in a file. (block id 1, database id -1)."});
        // Parsing a database that was never made breaks a precondition, so an assertion is
        // expected here and not a log text. The recorder gives back the asserted expression.
        AssertRecorder asserts;
        EXPECT_FALSE(database->internal_parse());
        EXPECT_EQ(asserts.take(), Texts{"m_kwfxDatabase"});
    }
    // Refused, none is registered.
    EXPECT_EQ(created->databaseCount(), 0u);
    EXPECT_EQ(unopened->databaseCount(), 0u);
}

// A database that is not made (its name empty or one XML cannot carry, its
// id negative or taken in the archive) stays out of the file's list: it
// writes nothing, and the close commits everything else.
TEST_F(DatabaseTest, RefusedDatabaseLeavesTheRestToTheClose) {
    for (bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "create");
        const std::string archive = path(append ? "refused-append.kwfx" : "refused.kwfx");
        PtrRef<File> file = createdFile(archive);
        PtrRef<Database> model(new Database(file.get(), "Model", 0));
        complete(model.get());
        EXPECT_TRUE(model->writeBlock(nodes(5).get()));
        if (append) {
            // Closing and opening again makes the Model database one that was read from the
            // archive, so the taken id 0 is now known from the file and not from the object made
            // above.
            ASSERT_TRUE(file->close());
            ASSERT_TRUE(file->openForAppend(archive.c_str()));
        }
        // The second row has both an empty name and a taken id, and only the name is reported, so
        // that check comes first. In the last row the control character is the second one, which
        // the message counts as position 1.
        const struct {
            const char* name;
            int id;
            Texts messages;
        } rows[] = {
            {"", 1, {"Given database name was empty. (Database id 1)."}},
            {"", 0, {"Given database name was empty. (Database id 0)."}},
            {"db", -2, {"Given database id was negative. (Database id -2)."}},
            {"Again", 0, {"Database with ID=0 already exists", "Error creating database."}},
            {"a\x01", 3, {"Database name holds a character that XML cannot carry (U+0001 at position 1)."}},
        };
        formatapitest::LogCapture log;
        // Keeps the refused objects alive until after the close, so the test shows that the file
        // ignores them and not merely that they had already gone.
        std::vector<PtrRef<Database>> refused;
        for (const auto& row : rows) {
            refused.push_back(PtrRef<Database>(new Database(file.get(), row.name, row.id)));
            EXPECT_EQ(log.take(), row.messages) << row.id;
            EXPECT_EQ(refused.back()->id(), -1);
            EXPECT_FALSE(refused.back()->writeBlock(states().get()));
            log.take();
        }
        EXPECT_EQ(file->databaseCount(), 1u);
        // Ids stay free for a database made again.
        PtrRef<Database> second(new Database(file.get(), "Second", 1));
        complete(second.get());
        PtrRef<qen::kwfx::Case> view(new qen::kwfx::Case(file.get(), "View", 0, 1));
        EXPECT_TRUE(file->addUserTextFile("notes", "kept"));
        EXPECT_EQ(log.take(), Texts());
        EXPECT_EQ(file->databaseCount(), 2u);
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), Texts());

        // Lists the entries and the main document's own list. There must be no folder Database003,
        // the id of the name XML cannot carry, and no second entry for id 0; the nodes written
        // before the refusals are still there.
        EXPECT_EQ(python(archive, "print(sorted(n for n in z.namelist() if n.startswith('Database')))\n"
                                  "m = ET.fromstring(z.read('KWF.xml'))\n"
                                  "print([(e.tag.split('}')[1], e.get('ID'), e.get('Name')) for e in m.iter() "
                                  "if e.tag.endswith('}Database') or e.tag.endswith('}Case')])\n"),
                  "['Database000/Database-TOC.xml', 'Database000/Database.xml', "
                  "'Database000/Geometry/Geometry0001.xml', 'Database000/Nodes/Nodes0005-IDs.dat', "
                  "'Database000/Nodes/Nodes0005.dat', 'Database000/Nodes/Nodes0005.xml', "
                  "'Database000/StateInfo/StateInfo0001.xml', 'Database001/Database-TOC.xml', "
                  "'Database001/Database.xml', 'Database001/Geometry/Geometry0001.xml', "
                  "'Database001/StateInfo/StateInfo0001.xml']\n"
                  "[('Case', '0', 'View'), ('Database', '0', 'Model'), ('Database', '1', 'Second')]\n");

        PtrRef<File> reading(new File);
        ASSERT_TRUE(reading->open(archive.c_str()));
        ASSERT_EQ(reading->databaseCount(), 2u);
        EXPECT_EQ(reading->database(0)->name(), qen::Str("Model"));
        EXPECT_EQ(reading->database(0)->blockCount(Block::NODES), 1u);
        EXPECT_EQ(reading->database(0)->blockCount(Block::GEOMETRY), 1u);
        EXPECT_EQ(reading->database(1)->name(), qen::Str("Second"));
        ASSERT_EQ(reading->fileCaseCount(), 1u);
        EXPECT_EQ(reading->fileCase(0)->name(), qen::Str("View"));
        ASSERT_EQ(reading->userTextFileCount(), 1u);
        EXPECT_EQ(reading->userTextFileContent(0), qen::Str("kept"));
        EXPECT_EQ(log.take(), Texts());
    }
}

// What the file cannot take stays out of its session. A database whose
// folder holds a document the main document does not list (another
// writer's, or one left behind) is refused before anything of it is
// written, and the close commits the rest. On a file opened for reading a
// new case is refused; a new database is listed under -1; the close writes
// nothing of either.
TEST_F(DatabaseTest, WhatTheFileCannotTakeStaysOutOfTheSession) {
    const std::string archive = path("unlisted.kwfx");
    {
        PtrRef<File> file = createdFile(archive);
        PtrRef<Database> model(new Database(file.get(), "Model", 0));
        complete(model.get());
        PtrRef<qen::kwfx::Case> view(new qen::kwfx::Case(file.get(), "View", 0, 0));
        ASSERT_TRUE(file->close());
    }
    // Adds only the entry and leaves the main document as it was. The file therefore knows of one
    // database, while the folder that the next id would use is already taken.
    ASSERT_EQ(formatapitest::python(archive, "import sys, zipfile\n"
                                             "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
                                             "    z.writestr('Database001/Database.xml', '<Database ID=\"1\"/>')\n"
                                             "print('added')\n"),
              "added\n");
    // The expected texts and counts of one way of opening. The two ways differ: reading still
    // counts the failed database and refuses the case, while appending drops the database and
    // takes the case.
    const struct {
        bool forReading;
        Texts databaseMessages;
        int databaseId;
        size_t databases; // counted after the new database
        Texts caseMessages;
        size_t cases; // counted after the new case
    } rows[] = {
        {true,
         {"The file is read only.", "Error writing Xml file.", "Error adding database.", "Error creating database."},
         -1,
         2,
         {"Given file was in invalid state. (case id 5). File must be created or opened for append before adding a "
          "case."},
         1},
        {false,
         {"Xml file 'Database001\\Database.xml' exists in archive, and overwrite flag is not set",
          "Error writing Xml file.", "Error adding database.", "Error creating database."},
         -1,
         1,
         {},
         2},
    };
    // The row for reading comes first and must leave the archive's bytes unchanged, so the append
    // after it starts from the same archive.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.forReading ? "opened for reading" : "opened for append");
        const std::string before = TempDir::read(archive);
        PtrRef<File> file(new File);
        ASSERT_TRUE(row.forReading ? file->open(archive.c_str()) : file->openForAppend(archive.c_str()));
        formatapitest::LogCapture log;
        // The database folder 1 holds the other document: the id is the
        // registry's next all the same.
        EXPECT_EQ(file->unusedDatabaseId(), 1);
        // Appending uses the id that the file offers, 1, and meets the other document there.
        // Reading uses 4, an id with no folder, so its refusal is owed to the read-only file
        // alone.
        PtrRef<Database> database(new Database(file.get(), "y", row.forReading ? 4 : file->unusedDatabaseId()));
        EXPECT_EQ(log.take(), row.databaseMessages);
        EXPECT_EQ(database->id(), row.databaseId);
        EXPECT_EQ(file->databaseCount(), row.databases);
        PtrRef<qen::kwfx::Case> added(new qen::kwfx::Case(file.get(), "x", 5, 0));
        EXPECT_EQ(log.take(), row.caseMessages);
        EXPECT_EQ(file->fileCaseCount(), row.cases);
        if (!row.forReading) {
            EXPECT_TRUE(file->addUserTextFile("notes", "kept"));
        }
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), Texts());
        if (row.forReading) {
            // Compared inside EXPECT_TRUE and not with EXPECT_EQ, so a difference does not print
            // two whole archives.
            EXPECT_TRUE(TempDir::read(archive) == before);
            continue;
        }
        PtrRef<File> reading(new File);
        ASSERT_TRUE(reading->open(archive.c_str()));
        ASSERT_EQ(reading->databaseCount(), 1u);
        EXPECT_EQ(reading->database(0)->name(), qen::Str("Model"));
        // Two cases: the one from the first session and the one added beside the refused database.
        // The refusal of one object must not cost the session the others.
        ASSERT_EQ(reading->fileCaseCount(), 2u);
        EXPECT_EQ(reading->fileCase(1)->name(), qen::Str("x"));
        ASSERT_EQ(reading->userTextFileCount(), 1u);
        EXPECT_EQ(reading->userTextFileContent(0), qen::Str("kept"));
        EXPECT_TRUE(reading->close());
        EXPECT_EQ(log.take(), Texts());
        // The other writer's document stays as it was.
        EXPECT_EQ(python(archive, "print(z.read('Database001/Database.xml'))\n"), "b'<Database ID=\"1\"/>'\n");
    }
}

TEST_F(DatabaseTest, NewDatabaseWritesItsDocumentAndRegisters) {
    const std::string archive = path("new.kwfx");
    PtrRef<File> file = createdFile(archive);
    {
        formatapitest::LogCapture log;
        PtrRef<Database> database(new Database(file.get(), "Model", 3));
        EXPECT_EQ(database->id(), 3);
        EXPECT_EQ(database->name(), qen::Str("Model"));
        // One more than the highest id in use, so 4 after a single database with id 3, although 0
        // to 2 are free.
        EXPECT_EQ(file->unusedDatabaseId(), 4);

        // The id is taken in the archive already: refused, not registered.
        PtrRef<Database> again(new Database(file.get(), "Again", 3));
        EXPECT_EQ(log.take(), (Texts{"Database with ID=3 already exists", "Error creating database."}));
        EXPECT_EQ(again->id(), -1);
        EXPECT_EQ(file->databaseCount(), 1u);
        EXPECT_EQ(file->database(1), nullptr);

        // A second database with a registered id is refused by the registry.
        EXPECT_FALSE(file->internal_private()->addDatabase(database.get()));
        EXPECT_EQ(log.take(), Texts{"Database with id 3 already registered."});
        EXPECT_EQ(file->databaseCount(), 1u);
    }
    // The caller let go of it; the file still holds it.
    complete(file->database(0));
    formatapitest::LogCapture log;
    EXPECT_TRUE(file->close());
    EXPECT_EQ(log.take(), Texts());
}

TEST_F(DatabaseTest, WriteBlockChecksTheBlockFirst) {
    PtrRef<File> file = createdFile(path("w.kwfx"));
    PtrRef<Database> database(new Database(file.get(), "db", 0));
    formatapitest::LogCapture log;
    PtrRef<NodeBlock> negative(new NodeBlock(-1, false));
    ASSERT_TRUE(negative->setNodes(std::vector<float>{1, 2, 3}));
    // Drops whatever making the block has logged, so the next comparison sees only what writeBlock
    // says.
    log.take();
    EXPECT_FALSE(database->writeBlock(negative.get()));
    EXPECT_EQ(log.take(), (Texts{"Negative block id -1 supplied.",
                                 "Cannot write block, weak validity check failed. (block id -1)."}));
    // Has no states at all. As with the negative id, the block reports its own reason first and
    // writeBlock then adds the refusal, so two texts are expected.
    PtrRef<StateInfoBlock> empty(new StateInfoBlock);
    EXPECT_FALSE(database->writeBlock(empty.get()));
    EXPECT_EQ(log.take(), (Texts{"No state information supplied to state info block.",
                                 "Cannot write block, weak validity check failed. (block id 1)."}));
    AssertRecorder asserts;
    // A null block is a mistake of the caller and raises an assertion, where an invalid block is
    // logged. In both cases the call returns false.
    EXPECT_FALSE(database->writeBlock(nullptr));
    EXPECT_EQ(asserts.take(), Texts{"block"});

    // Written blocks never reach the registry of read blocks.
    EXPECT_TRUE(database->writeBlock(nodes(1).get()));
    // Runs up to and including ILLEGAL, so asking for the count of a type that does not exist must
    // also give 0.
    for (int type = Block::NODES; type <= Block::ILLEGAL; ++type)
        EXPECT_EQ(database->blockCount(static_cast<Block::BlockType>(type)), 0u);
    EXPECT_TRUE(log.take().empty());
}

// A new database must hold state information and a geometry before the file can close. State
// information is checked first, so with both missing only that one is reported.
TEST_F(DatabaseTest, CloseRequiresStateInfoThenGeometry) {
    struct Row {
        bool stateInfo;
        bool geometry;
        const char* missing;
    };
    const std::vector<Row> rows = {
        {false, false, "No state info block had been written to database (database id 7)."},
        {false, true, "No state info block had been written to database (database id 7)."},
        {true, false, "No geometry block had been written to database (database id 7)."},
    };
    int n = 0;
    for (const Row& row : rows) {
        PtrRef<File> file = createdFile(path("c" + std::to_string(n++) + ".kwfx"));
        PtrRef<Database> database(new Database(file.get(), "db", 7));
        if (row.stateInfo) {
            EXPECT_TRUE(database->writeBlock(states().get()));
        }
        if (row.geometry) {
            EXPECT_TRUE(database->writeBlock(geometry().get()));
        }
        formatapitest::LogCapture log;
        EXPECT_FALSE(file->close());
        EXPECT_EQ(log.take(), (Texts{row.missing, "Could not write database (id 7) to file."}));
        // The archive stays open; the next close starts again.
        ASSERT_NE(file->internal_access(), nullptr);
        // A block of a type and id already written is refused.
        if (!row.stateInfo) {
            // Only the block that was missing is written. The other went in before the failed
            // close and still counts as written, so a second one would be refused.
            EXPECT_TRUE(database->writeBlock(states().get()));
        }
        if (!row.geometry) {
            EXPECT_TRUE(database->writeBlock(geometry().get()));
        }
        EXPECT_TRUE(file->close());
        // A database made by the caller keeps its place in the file's list after the close.
        // Databases read from an archive do not: their places then give null.
        EXPECT_EQ(file->database(0), database.get());
    }
}

TEST_F(DatabaseTest, ABlockIdIsWrittenOncePerTypeAndDatabase) {
    // One block of every kind; each is written, then refused a second time
    // (the same object, and a new one with that type and id), before the
    // archive is touched; the same id of another type or in another database
    // is taken.
    struct Row {
        // The type's name as the refusal spells it, which is also the name of the type's folder in
        // the archive.
        const char* typeName;
        // Makes a new block on every call, so the test can offer a second object with the same
        // type and id. The new reference is taken from the raw pointer before the typed one lets
        // go, so the block is owned throughout.
        std::function<PtrRef<Block>()> make;
    };
    const std::vector<Row> rows = {
        {"Nodes", [] { return PtrRef<Block>(nodes(4).get()); }},
        {"Elements",
         [] {
             PtrRef<ElementBlock> block(new ElementBlock(4, false, false));
             block->setNodeBlockId(4);
             EXPECT_TRUE(block->addElements(ElementBlock::BEAMS, {0, 1}));
             return PtrRef<Block>(block.get());
         }},
        {"Geometry", [] { return PtrRef<Block>(geometry().get()); }},
        {"GeometryInfo",
         [] {
             PtrRef<GeometryInfoBlock> block(new GeometryInfoBlock(1));
             block->addPartInfo(0, 7, "Part");
             return PtrRef<Block>(block.get());
         }},
        {"StateInfo", [] { return PtrRef<Block>(states().get()); }},
        {"Results",
         [] {
             PtrRef<ResultBlock> block(new ResultBlock(4, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
             block->setResultId(1);
             EXPECT_TRUE(block->setResultValuesBlocks({4}, 1));
             return PtrRef<Block>(block.get());
         }},
        {"ResultValues",
         [] {
             PtrRef<ResultValuesBlock> block(new ResultValuesBlock(4, ResultValuesBlock::SCALAR1D, false));
             EXPECT_TRUE(block->setMapToBlockId(4, Block::NODES));
             EXPECT_TRUE(block->setResultValues({1, 2, 3}));
             return PtrRef<Block>(block.get());
         }},
        {"TransformationResults",
         [] {
             PtrRef<TransformationResultBlock> block(new TransformationResultBlock(4));
             block->setResultId(1);
             EXPECT_TRUE(block->addTransformationResultValuesBlock(4, 1));
             return PtrRef<Block>(block.get());
         }},
        {"TransformationResultValues",
         [] {
             PtrRef<TransformationResultValuesBlock> block(new TransformationResultValuesBlock(4));
             EXPECT_TRUE(block->setMapToBlockId(4, Block::ELEMENTS));
             return PtrRef<Block>(block.get());
         }},
        {"Set",
         [] {
             PtrRef<SetBlock> block(new SetBlock(4, false));
             block->addItem(0, 1);
             return PtrRef<Block>(block.get());
         }},
    };
    const std::string archive = path("duplicates.kwfx");
    {
        PtrRef<File> file = createdFile(archive);
        PtrRef<Database> database(new Database(file.get(), "Model", 2));
        PtrRef<Database> other(new Database(file.get(), "Other", 3));
        formatapitest::LogCapture log;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typeName);
            PtrRef<Block> block = row.make();
            // Taken from the block because the ids differ: geometry, geometry info and state info
            // have id 1, the other kinds have 4.
            const int id = block->blockId();
            ASSERT_TRUE(database->writeBlock(block.get()));
            EXPECT_FALSE(database->writeBlock(block.get()));
            // A different object with the same type and id. Its refusal shows that writeBlock goes
            // by type and id and does not just recognise a block it has seen.
            EXPECT_FALSE(database->writeBlock(row.make().get()));
            const std::string refusal = "Cannot write block, a block of type " + std::string(row.typeName) +
                                        " with id " + std::to_string(id) +
                                        " was already written to database 2 'Model'.";
            EXPECT_EQ(log.take(), Texts(2, refusal));
            // The same object goes into another database after it was written to the first, so the
            // record of what is written belongs to the database and not to the block.
            EXPECT_TRUE(other->writeBlock(block.get()));
        }
        EXPECT_TRUE(log.take().empty());
        EXPECT_TRUE(file->close());
    }
    // Each table of contents lists every block once.
    EXPECT_EQ(python(archive, "for folder in ('Database002', 'Database003'):\n"
                              "    toc = ET.fromstring(z.read(folder + '/Database-TOC.xml'))\n"
                              "    entries = [(e.tag, e.get('ID')) for e in toc]\n"
                              "    assert len(entries) == 10 and len(set(entries)) == 10, entries\n"
                              "print('ok')\n"),
              "ok\n");
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    for (size_t i = 0; i < file->databaseCount(); ++i) {
        for (const Block::BlockType type : {Block::NODES, Block::ELEMENTS, Block::RESULT, Block::SET}) {
            EXPECT_EQ(file->database(i)->blockCount(type), 1u);
        }
    }
}

// The model of the README's example, cut down: nodes 1, states 1 .. n with
// their parts in geometry 1, and result 10 over the scalar values blocks
// 11 .. 10 + n.
PtrRef<StateInfoBlock> statesUpTo(int count) {
    // State n is called "Load n" and has the reference value n / 2. The block's id is the same for
    // every count, so a longer list written later replaces the shorter one.
    PtrRef<StateInfoBlock> block(new StateInfoBlock);
    for (int state = 1; state <= count; ++state)
        EXPECT_TRUE(block->addStateInfo(state, "Load " + std::to_string(state), 0.5f * state, StateInfoBlock::TIME));
    return block;
}

// Every state shows the same element block 2 as part 7, so the number of states is all that
// changes between two versions. Element block 2 itself is not written; the geometry holds only its
// id.
PtrRef<GeometryBlock> partsUpTo(int count) {
    PtrRef<GeometryBlock> block(new GeometryBlock(1));
    for (int state = 1; state <= count; ++state) EXPECT_TRUE(block->addElementBlockForState(0, 2, state, 7));
    return block;
}

// The values depend on the state, so blocks cannot be mixed up unnoticed: state 3 becomes block 13
// with 60, 63 and 66.
PtrRef<ResultValuesBlock> temperatures(int state) {
    PtrRef<ResultValuesBlock> block(new ResultValuesBlock(10 + state, ResultValuesBlock::SCALAR1D, false));
    EXPECT_TRUE(block->setMapToBlockId(1, Block::NODES));
    EXPECT_TRUE(block->setResultValues({20.0f * state, 21.0f * state, 22.0f * state}));
    return block;
}

// Result 10 with states 1 to count, where state n points to values block 10 + n. Adding a state
// means writing this block again, as its list of states is part of it.
PtrRef<ResultBlock> temperatureUpTo(int count) {
    PtrRef<ResultBlock> block(new ResultBlock(10, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    block->setName("Temperature");
    block->setResultId(1);
    for (int state = 1; state <= count; ++state) EXPECT_TRUE(block->addResultValuesBlock(10 + state, state));
    return block;
}

// A kernel block whose writing fails, as a full disk or a refused entry
// would make it fail after its old entries went.
class FailingNodes : public KWFxBlock {
public:
    // The type is set to nodes, so the database takes it for a node block with this id and, in an
    // appended archive, for the replacement of the one there. It belongs to no database.
    explicit FailingNodes(int id) : KWFxBlock(nullptr, id) { m_blockType = KWFX_BLOCK_NODES; }
    KWbool ReadBlock() override { return false; }
    KWbool WriteBlock() override { return false; }
    void FreeData() override {}
};

// A rewrite refused at the call (a block that fails its check, one written
// already in the session) touches nothing: the earlier block stays, and an
// explicit close commits the rest of the session.
TEST_F(DatabaseTest, ARefusedRewriteKeepsTheEarlierBlock) {
    const std::string archive = path("refused-rewrite.kwfx");
    {
        PtrRef<File> file = createdFile(archive);
        PtrRef<Database> database(new Database(file.get(), "Model", 0));
        EXPECT_TRUE(database->writeBlock(nodes(1).get()));
        EXPECT_TRUE(database->writeBlock(statesUpTo(2).get()));
        EXPECT_TRUE(database->writeBlock(partsUpTo(2).get()));
        EXPECT_TRUE(file->close());
    }
    formatapitest::LogCapture log;
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(archive.c_str()));
        Database* database = file->database(0);
        ASSERT_NE(database, nullptr);
        // Fails its own check before anything is removed, so the two states of the first session
        // must still be there at the end.
        EXPECT_FALSE(database->writeBlock(PtrRef<StateInfoBlock>(new StateInfoBlock).get()));
        // The first rewrite in the session is taken and the second refused. The geometry therefore
        // ends with 3 states, neither the 2 it had nor the 4 offered last.
        EXPECT_TRUE(database->writeBlock(partsUpTo(3).get()));
        EXPECT_FALSE(database->writeBlock(partsUpTo(4).get()));
        EXPECT_EQ(log.take(), (Texts{"No state information supplied to state info block.",
                                     "Cannot write block, weak validity check failed. (block id 1).",
                                     "Cannot write block, a block of type Geometry with id 1 was already written to "
                                     "database 0 'Model'."}));
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), Texts());
    }
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    PtrRef<Block> states = file->database(0)->blockById(Block::STATEINFO, 1);
    PtrRef<Block> geometry = file->database(0)->blockById(Block::GEOMETRY, 1);
    ASSERT_TRUE(states && geometry);
    // The state information still has 2 states while the geometry now has 3. The close does not
    // compare the two, so a refused block goes unnoticed unless the caller looks at the result of
    // writeBlock.
    EXPECT_EQ(static_cast<StateInfoBlock*>(states.get())->stateCount(), 2u);
    EXPECT_EQ(static_cast<GeometryBlock*>(geometry.get())->stateCount(), 3u);
    EXPECT_EQ(log.take(), Texts());
}

// The README's flow: a state is added to a database of an existing archive
// by writing its state info, geometry and result blocks again, with the new
// values block; in either data form of the archive.
TEST_F(DatabaseTest, AStateIsAddedToADatabaseOfAnAppendedArchive) {
    // The append is opened without settings and writes binary data files. In the second pass the
    // archive therefore ends up with both forms, ASCII values for states 1 and 2 and binary ones
    // for state 3.
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary archive" : "ASCII archive");
        const std::string archive = path(binary ? "states-binary.kwfx" : "states-ascii.kwfx");
        {
            PtrRef<File> file = createdFile(archive, binary);
            PtrRef<Database> database(new Database(file.get(), "Model", 0));
            EXPECT_TRUE(database->writeBlock(nodes(1).get()));
            EXPECT_TRUE(database->writeBlock(statesUpTo(2).get()));
            EXPECT_TRUE(database->writeBlock(partsUpTo(2).get()));
            for (int state = 1; state <= 2; ++state) EXPECT_TRUE(database->writeBlock(temperatures(state).get()));
            EXPECT_TRUE(database->writeBlock(temperatureUpTo(2).get()));
            EXPECT_TRUE(file->close());
        }
        formatapitest::LogCapture log;
        {
            PtrRef<File> file(new File);
            ASSERT_TRUE(file->openForAppend(archive.c_str()));
            Database* database = file->database(0);
            ASSERT_NE(database, nullptr);
            // State info, geometry and result are blocks of the archive and are replaced; values
            // block 13 is new. Each of the four may be written once in this session.
            EXPECT_TRUE(database->writeBlock(statesUpTo(3).get()));
            EXPECT_TRUE(database->writeBlock(partsUpTo(3).get()));
            EXPECT_TRUE(database->writeBlock(temperatures(3).get()));
            EXPECT_TRUE(database->writeBlock(temperatureUpTo(3).get()));
            EXPECT_TRUE(log.take().empty());
            // Once per session, as in a new database.
            EXPECT_FALSE(database->writeBlock(statesUpTo(4).get()));
            EXPECT_FALSE(database->writeBlock(temperatures(3).get()));
            EXPECT_EQ(log.take(), (Texts{"Cannot write block, a block of type StateInfo with id 1 was already written "
                                         "to database 0 'Model'.",
                                         "Cannot write block, a block of type ResultValues with id 13 was already "
                                         "written to database 0 'Model'."}));
            // Read in the same session, a block written again is the new one;
            // a new block is not among those read from the archive.
            PtrRef<Block> states = database->blockById(Block::STATEINFO, 1);
            ASSERT_NE(states, nullptr);
            EXPECT_EQ(static_cast<StateInfoBlock*>(states.get())->stateCount(), 3u);
            EXPECT_EQ(database->blockCount(Block::STATEINFO), 1u);
            EXPECT_EQ(database->blockCount(Block::RESULTVALUES), 2u);
            EXPECT_TRUE(file->close());
        }
        EXPECT_TRUE(log.take().empty());

        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(archive.c_str()));
        // Opened afresh, so what follows comes from the closed archive. Values block 13, not
        // counted in the session that wrote it, is now one of three.
        Database* database = file->database(0);
        PtrRef<Block> states = database->blockById(Block::STATEINFO, 1);
        PtrRef<Block> geometry = database->blockById(Block::GEOMETRY, 1);
        PtrRef<Block> result = database->blockById(Block::RESULT, 10);
        PtrRef<Block> values = database->blockById(Block::RESULTVALUES, 13);
        ASSERT_TRUE(states && geometry && result && values);
        EXPECT_EQ(static_cast<StateInfoBlock*>(states.get())->stateCount(), 3u);
        EXPECT_EQ(static_cast<StateInfoBlock*>(states.get())->stateName(2), qen::Str("Load 3"));
        EXPECT_EQ(static_cast<GeometryBlock*>(geometry.get())->stateCount(), 3u);
        EXPECT_EQ(static_cast<GeometryBlock*>(geometry.get())->elementBlockIds(0, 2), std::vector<int>{2});
        EXPECT_EQ(static_cast<ResultBlock*>(result.get())->stateCount(), 3u);
        EXPECT_EQ(static_cast<ResultBlock*>(result.get())->resultValuesBlocks(2), std::vector<int>{13});
        EXPECT_EQ(static_cast<ResultValuesBlock*>(values.get())->resultValues(), (std::vector<float>{60, 63, 66}));
        EXPECT_EQ(database->blockCount(Block::RESULTVALUES), 3u);
        file->close();

        // Each block listed once; those written again follow the others, as
        // the blocks written last.
        EXPECT_EQ(python(archive, "toc = ET.fromstring(z.read('Database000/Database-TOC.xml'))\n"
                                  "print(' '.join(e.tag.split('}')[-1] + e.get('ID') for e in toc))\n"),
                  "Nodes1 ResultValues11 ResultValues12 StateInfo1 Geometry1 ResultValues13 Results10\n");
        // A second opinion on the archive from another tool. unzip's own output is dropped and
        // only its exit status printed, which is 0 when every entry tests well.
        EXPECT_EQ(formatapitest::run("unzip -tq '" + archive + "' >/dev/null; echo $?"), "0\n");
    }
}

// The old block's document and data files go, whatever their data form and
// number; a block whose base name continues the replaced one's stays.
TEST_F(DatabaseTest, ABlockWrittenAgainLeavesNoneOfItsOldDataFiles) {
    // Whether the old block was binary and had ids, whether the new one has ids, and the files
    // that must be left. The first row begins with Nodes1000.txt and Nodes1000-IDs.txt; both must
    // go although the new block writes neither name.
    struct Row {
        bool oldBinary;
        bool oldIds;
        bool newIds;
        const char* files;
    };
    // The append writes binary data files (the settings' default).
    const std::vector<Row> rows = {
        {false, true, false, "Nodes1000.dat Nodes1000.xml"},
        {true, false, true, "Nodes1000-IDs.dat Nodes1000.dat Nodes1000.xml"},
        {true, true, true, "Nodes1000-IDs.dat Nodes1000.dat Nodes1000.xml"},
    };
    // The x of the nodes marks the version: 1 for the old block 1000, 3 for its replacement, 2 for
    // block 10000. A reader can so tell whose data it was given.
    auto nodeBlock = [](int id, bool ids, float x) {
        PtrRef<NodeBlock> block(new NodeBlock(id, ids));
        const std::vector<float> xyz{x, 0, 0, x, 1, 0};
        EXPECT_TRUE(ids ? block->setNodes(xyz, {7, 8}) : block->setNodes(xyz));
        return block;
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.files);
        const std::string archive = path("nodes" + std::to_string(n++) + ".kwfx");
        {
            PtrRef<File> file = createdFile(archive, row.oldBinary);
            PtrRef<Database> database(new Database(file.get(), "Model", 0));
            complete(database.get());
            EXPECT_TRUE(database->writeBlock(nodeBlock(1000, row.oldIds, 1).get()));
            // Its file names begin with "Nodes1000", the base name of the block to be replaced. A
            // removal that compared only the beginning would take these files along.
            EXPECT_TRUE(database->writeBlock(nodeBlock(10000, true, 2).get()));
            EXPECT_TRUE(file->close());
        }
        {
            PtrRef<File> file(new File);
            ASSERT_TRUE(file->openForAppend(archive.c_str()));
            EXPECT_TRUE(file->database(0)->writeBlock(nodeBlock(1000, row.newIds, 3).get()));
            // Read before the close, the block must already be the new one, with x = 3 and not the
            // 1 that the archive on disk still holds.
            PtrRef<Block> read = file->database(0)->blockById(Block::NODES, 1000);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(static_cast<NodeBlock*>(read.get())->nodes()[0].x(), 3.0f);
            EXPECT_TRUE(file->close());
        }
        // Block 10000 is not rewritten, so it keeps the form of the first session: .dat files when
        // that was binary, .txt files when it was not.
        const std::string otherFiles = row.oldBinary ? "Nodes10000-IDs.dat Nodes10000.dat Nodes10000.xml"
                                                     : "Nodes10000-IDs.txt Nodes10000.txt Nodes10000.xml";
        EXPECT_EQ(python(archive, "print(' '.join(sorted(n.split('/')[-1] for n in z.namelist()\n"
                                  "                      if n.startswith('Database000/Nodes/'))))\n"),
                  std::string(row.files) + " " + otherFiles + "\n");
        EXPECT_EQ(formatapitest::run("unzip -tq '" + archive + "' >/dev/null; echo $?"), "0\n");
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(archive.c_str()));
        PtrRef<Block> replaced = file->database(0)->blockById(Block::NODES, 1000);
        PtrRef<Block> kept = file->database(0)->blockById(Block::NODES, 10000);
        ASSERT_TRUE(replaced && kept);
        EXPECT_EQ(static_cast<NodeBlock*>(replaced.get())->nodes()[1].y(), 1.0f);
        // A block written without ids reads back with an empty list. In the first row this also
        // shows that the old block's ids, 7 and 8, are no longer found.
        EXPECT_EQ(static_cast<NodeBlock*>(replaced.get())->nodeIds(),
                  (row.newIds ? std::vector<int>{7, 8} : std::vector<int>{}));
        EXPECT_EQ(static_cast<NodeBlock*>(kept.get())->nodes()[0].x(), 2.0f);
        file->close();
    }
}

// A block of the archive whose writing failed may have lost its old entries:
// the session is not committed until it is written again.
TEST_F(DatabaseTest, ABlockNotWrittenInPlaceHoldsTheCloseUntilItIs) {
    const std::string archive = path("held.kwfx");
    {
        PtrRef<File> file = createdFile(archive);
        PtrRef<Database> database(new Database(file.get(), "Model", 0));
        complete(database.get());
        EXPECT_TRUE(database->writeBlock(nodes(5).get()));
        EXPECT_TRUE(file->close());
    }
    // The whole archive as bytes. The pass without a retry must leave exactly this, which also
    // gives the second pass the same start.
    const std::string old = TempDir::read(archive);
    for (const bool retry : {false, true}) {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(archive.c_str()));
        Database* database = file->database(0);
        formatapitest::LogCapture log;
        // The failing block is of the kernel's class, so it goes to the internal writeBlock, past
        // the checks of the public one. The test takes a reference before the call and releases it
        // afterwards, so the block outlives the call.
        KWFxBlock* failing = new FailingNodes(5);
        failing->AddRef();
        EXPECT_FALSE(database->internal_private()->writeBlock(failing));
        failing->Release();
        // The failed write alone holds up the close, although nothing else was attempted in the
        // session. Committing now could store an archive without its node block.
        EXPECT_FALSE(file->close());
        EXPECT_EQ(log.take(), (Texts{"Error writing block to database. (block id 5, database id 0).",
                                     "Block of type Nodes with id 5 was not written in place of the archive's block "
                                     "(database id 0).",
                                     "Could not write database (id 0) to file."}));
        if (retry) {
            // The same type and id may be written again because the first attempt did not succeed.
            // Once it does, the hold is lifted and the next close goes through without a message.
            EXPECT_TRUE(database->writeBlock(nodes(5).get()));
            EXPECT_TRUE(file->close());
            EXPECT_TRUE(log.take().empty());
        }
        // Drops the file without a successful close. Whatever the failed write did to the session
        // must go with it and leave the file on disk alone.
        file = nullptr;
        if (!retry) {
            EXPECT_EQ(TempDir::read(archive), old);
        }
    }
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    PtrRef<Block> read = file->database(0)->blockById(Block::NODES, 5);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<NodeBlock*>(read.get())->nodeIds(), (std::vector<int>{10, 20, 30}));
}

// The archive's entries in order, from the access layer of an open file.
std::vector<std::string> entriesOf(File* file) {
    KWFxZipArchive* zip = file->internal_private()->m_kwfxAccess->GetZipArchive();
    std::vector<std::string> names;
    for (size_t i = 0; i < zip->GetCount(); ++i) names.push_back(*zip->GetEntryName(i));
    return names;
}

// Every index of the open file (the access layer's folders, the ZIP layer's
// names and positions, the table of contents' elements) answers as one made
// afresh; the first difference, or an empty text.
std::string indexDifference(File* file) {
    std::string difference;
    file->internal_private()->m_kwfxAccess->CheckIndexes(&difference);
    for (size_t i = 0; difference.empty() && i < file->databaseCount(); ++i) {
        KWFxDatabase* database = file->database(i)->internal_private()->archiveDatabase();
        if (database) database->CheckTOCIndex(&difference);
    }
    return difference;
}

// Blocks written again over several appends, user texts replaced many
// times, rewrites refused at the call and rewrites failing after the old
// entries went, with and without a password: after every step every index
// answers as a rebuild would, a block's rewrite takes its old entries out
// and puts the new ones behind all others, and the closed archive holds the
// entries in the session's order and a table of contents that lists each
// block once, those written again last.
TEST_F(DatabaseTest, RewritesKeepEveryIndexTrueAndTheArchiveInOrder) {
    // One step of a session: false when the call is expected to fail.
    struct Step {
        const char* what;
        // Returns true when the step went as it should. Steps that are meant to be refused or to
        // fail negate the result, so the loop can assert all of them in the same way.
        std::function<bool(File*, Database*)> call;
        // Null for user texts and for steps that write no block; the loop then checks only the
        // indexes and leaves out the entry order and the table of contents.
        const char* tocTag; // the block's table-of-contents tag, when it is one
    };
    // The tag is kept as a bare pointer, in the step and as its name, so it has to outlive the
    // steps. String literals and the static table below do.
    auto write = [](const char* tag, std::function<PtrRef<Block>()> make) {
        return Step{tag, [make](File*, Database* db) { return db->writeBlock(make().get()); }, tag};
    };
    // The content is captured by value. The callers pass temporary strings, which are gone long
    // before the step is run.
    auto text = [](const char* name, const std::string& content) {
        return Step{name, [=](File* file, Database*) { return file->addUserTextFile(name, content.c_str()); }, nullptr};
    };
    // Has the type and id of the real node block. It must stand before the step that writes
    // Nodes1: in an append the failure holds up the close, and only that later write lifts it.
    const Step failing{"failing Nodes1", [](File*, Database* db) {
                           KWFxBlock* block = new FailingNodes(1);
                           block->AddRef();
                           const bool written = db->internal_private()->writeBlock(block);
                           block->Release();
                           return !written; // expected to fail
                       }, nullptr};
    // The values blocks' tags are made once,
    // so that the steps' texts stay alive.
    static const char* const kValues[] = {"ResultValues11", "ResultValues12", "ResultValues13", "ResultValues14",
                                          "ResultValues15"};
    // The steps of the session that adds the given state, in the order they are run. The table of
    // values tags counts from 0, so state 2 takes "ResultValues12" at position 1. The state is
    // copied into the steps, which run after this call has returned.
    auto session = [&](int state) {
        std::vector<Step> steps = {
            text("note", "first " + std::to_string(state)),
            write("StateInfo1", [=] { return PtrRef<Block>(statesUpTo(state).get()); }),
            write("Geometry1", [=] { return PtrRef<Block>(partsUpTo(state).get()); }),
            write(kValues[state - 1], [=] { return PtrRef<Block>(temperatures(state).get()); }),
            text("note", "second " + std::to_string(state)),
            write("Results10", [=] { return PtrRef<Block>(temperatureUpTo(state).get()); }),
            // Refused at the call: written already in this session.
            Step{"StateInfo1 again",
                 [=](File*, Database* db) { return !db->writeBlock(statesUpTo(state).get()); }, nullptr},
            failing,
            write("Nodes1", [] {
                PtrRef<NodeBlock> block(new NodeBlock(1, true));
                EXPECT_TRUE(block->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 0}, {10, 20, 30}));
                return PtrRef<Block>(block.get());
            }),
            text("other", "text " + std::to_string(state)),
            text("note", "third " + std::to_string(state)),
        };
        return steps;
    };
    for (const char* password : {"", "secret"}) {
        SCOPED_TRACE(*password ? "with a password" : "without a password");
        const std::string archive = path(std::string("rewrites") + (*password ? "-encrypted" : "") + ".kwfx");
        // The expected table of contents, carried from one session to the next. A block written
        // again moves to the end of it, so the order depends on every session so far.
        std::vector<std::string> toc;
        // State 2 creates the archive, and states 3, 4 and 5 each append to it. Values block 11
        // for state 1 is written during the creation, so every session finds values for all
        // earlier states.
        for (int state = 2; state <= 5; ++state) {
            SCOPED_TRACE("session of state " + std::to_string(state));
            const bool create = state == 2;
            PtrRef<File> file(new File);
            PtrRef<Database> created;
            if (create) {
                FileSettings s;
                s.password = password;
                ASSERT_TRUE(file->create(archive.c_str(), s));
                created = new Database(file.get(), "Model", 0);
                ASSERT_TRUE(created->writeBlock(temperatures(1).get()));
                toc = {"ResultValues11"};
            } else {
                ASSERT_TRUE(file->openForAppend(archive.c_str(), password));
            }
            // Taken from the file in both cases, so the steps need not know whether the database
            // was made here or read from the archive.
            Database* db = file->database(0);
            ASSERT_NE(db, nullptr);
            // A case image replaced three times in every session; the case's
            // entries are written at the close.
            PtrRef<qen::kwfx::Case> made;
            if (create) made = new qen::kwfx::Case(file.get(), "View", 1, 0);
            qen::kwfx::Case* view = create ? made.get() : file->fileCase(0);
            ASSERT_NE(view, nullptr);
            for (unsigned int k = 0; k < 3; ++k) {
                // A different width for every image of the test: 6, 7, 8 in the session of state
                // 2, then 9, 10, 11. The image read back must have the last one, 3 * state + 2, so
                // an older image would be noticed.
                const unsigned int width = 3 * static_cast<unsigned int>(state) + k;
                // One row of pixels with three bytes each, hence 3 * width bytes, matching the
                // height of 1 passed below.
                const std::vector<unsigned char> rgb(3 * width, static_cast<unsigned char>(width));
                PtrRef<qen::Image> picture(new qen::Image);
                picture->setFromRgb(rgb.data(), width, 1);
                // The name is the same each time, so the image replaces the one before it. After
                // three calls in each session the case still has one image.
                EXPECT_TRUE(view->addImage("pic", picture.get()));
                EXPECT_EQ(indexDifference(file.get()), "");
            }
            const std::vector<Step> steps = session(state);
            for (const Step& step : steps) {
                SCOPED_TRACE(step.what);
                // Taken just before the step, as the expected order is worked out from this list
                // and from nothing the archive claims about itself.
                const std::vector<std::string> before = entriesOf(file.get());
                ASSERT_TRUE(step.call(file.get(), db));
                EXPECT_EQ(indexDifference(file.get()), "");
                if (!step.tocTag) continue;
                // The old block's entries gone, the others in their order,
                // the new ones behind them all.
                const std::vector<std::string> after = entriesOf(file.get());
                std::string tag = step.tocTag;
                // Splits the tag into type and id: "ResultValues13" gives "ResultValues" and 13,
                // and the base name becomes "Database000/ResultValues/ResultValues0013".
                const size_t digits = tag.find_first_of("0123456789");
                const std::string type = tag.substr(0, digits);
                char base[64];
                std::snprintf(base, sizeof(base), "Database000/%s/%s%.4d", type.c_str(), type.c_str(),
                              std::stoi(tag.substr(digits)));
                std::vector<std::string> expected;
                for (const std::string& name : before) {
                    // The entry belongs to the block when its name begins with the base and no
                    // further digit follows. "Nodes0001.xml" and "Nodes0001-IDs.dat" do; a name
                    // such as "Nodes00012.xml" would not.
                    const bool old = name.compare(0, std::strlen(base), base) == 0 &&
                                     !std::isdigit(static_cast<unsigned char>(name[std::strlen(base)]));
                    // The blocks written during the creation are all new, so every earlier entry
                    // is expected to stay. In an append the replaced block's entries leave their
                    // places.
                    if (!old || create) expected.push_back(name);
                }
                // Adds the block's new entries at the end. A rewritten block may use the same
                // names again, so being absent from the earlier list is not enough and the base
                // name is compared too.
                for (const std::string& name : after)
                    if (std::find(before.begin(), before.end(), name) == before.end() ||
                        (!create && name.compare(0, std::strlen(base), base) == 0 &&
                         !std::isdigit(static_cast<unsigned char>(name[std::strlen(base)]))))
                        expected.push_back(name);
                EXPECT_EQ(after, expected);
                // Takes the tag out wherever it stands and puts it last. For a new block nothing
                // is removed and it is simply added.
                toc.erase(std::remove(toc.begin(), toc.end(), tag), toc.end());
                toc.push_back(tag);
            }
            const std::vector<std::string> inSession = entriesOf(file.get());
            ASSERT_TRUE(file->close());
            // All holders of the session's objects are let go, so what is read below comes from
            // the archive on disk.
            file = nullptr;
            created = nullptr;
            made = nullptr;
            // The close adds the table of contents (first session) behind
            // the others and replaces the rest in place.
            std::string script = "print(' '.join(n for n in z.namelist() if not n.startswith('Case1/')))\n"
                                 "toc = ET.fromstring(z.read('Database000/Database-TOC.xml'))\n"
                                 "print(' '.join(e.tag.split('}')[-1] + e.get('ID') for e in toc))\n";
            if (*password) script = "z.setpassword(b'secret')\n" + script;
            std::string names;
            // The case's entries are left out here as in the script, because they are written only
            // at the close and so are not in the list taken before it.
            for (const std::string& name : inSession)
                if (name.compare(0, 6, "Case1/") != 0) names += (names.empty() ? "" : " ") + name;
            // In the first session the table of contents does not exist until the close and so
            // comes last. Later sessions already have it in their list, at the place it keeps.
            if (create) names += " Database000/Database-TOC.xml";
            std::string tags;
            for (const std::string& tag : toc) tags += (tags.empty() ? "" : " ") + tag;
            // Compared only for the archive without a password: the Python helper reads every
            // entry before the script starts, and so before a password could be set. The encrypted
            // one is checked through the library below.
            if (!*password) {
                EXPECT_EQ(python(archive, script), names + "\n" + tags + "\n");
            }
            // Read back: the blocks of the last session, the texts last given.
            PtrRef<File> read(new File);
            ASSERT_TRUE(read->open(archive.c_str(), password));
            EXPECT_EQ(indexDifference(read.get()), "");
            ASSERT_EQ(read->fileCaseCount(), 1u);
            const qen::kwfx::Case* readView = read->fileCase(0);
            ASSERT_EQ(readView->imageCount(), 1u);
            PtrRef<const qen::Image> picture(readView->image(0));
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->width(), 3u * static_cast<unsigned int>(state) + 2u);
            ASSERT_EQ(read->userTextFileCount(), 2u);
            // The text "note" was given three times in the session and keeps the first place in
            // the list; only its last content may remain. "other" is second, as it was first added
            // later.
            EXPECT_EQ(read->userTextFileContent(0), qen::Str(("third " + std::to_string(state)).c_str()));
            EXPECT_EQ(read->userTextFileContent(1), qen::Str(("text " + std::to_string(state)).c_str()));
            Database* database = read->database(0);
            PtrRef<Block> result = database->blockById(Block::RESULT, 10);
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(static_cast<ResultBlock*>(result.get())->stateCount(), static_cast<size_t>(state));
            // One values block per state so far, for example 4 after the session of state 4: those
            // of earlier sessions were kept and the refused rewrites added none.
            EXPECT_EQ(database->blockCount(Block::RESULTVALUES), static_cast<size_t>(state));
            for (int s = 1; s <= state; ++s) {
                PtrRef<Block> values = database->blockById(Block::RESULTVALUES, 10 + s);
                ASSERT_NE(values, nullptr);
                EXPECT_EQ(static_cast<ResultValuesBlock*>(values.get())->resultValues(),
                          (std::vector<float>{20.0f * s, 21.0f * s, 22.0f * s}));
            }
            PtrRef<Block> nodesRead = database->blockById(Block::NODES, 1);
            ASSERT_NE(nodesRead, nullptr);
            // Only the real node block has x = 2 at its third node. Reading it shows that the
            // write after the failed one is what was committed.
            EXPECT_EQ(static_cast<NodeBlock*>(nodesRead.get())->nodes()[2].x(), 2.0f);
            read->close();
        }
    }
}

// A state added to many result blocks, each written again with the new
// state: every block of every state reads back equal.
TEST_F(DatabaseTest, AStateAddedToManyResultsReadsBackWhole) {
    const std::string archive = path("many-results.kwfx");
    const int kResults = 40, kStates = 3;
    // The ids cannot meet: result 1 has values blocks 101 to 104 and result 40 has 4001 to 4004.
    // The numbers hold both result and state, as in {2, 2, 3} for result 2 and state 4.
    auto values = [](int result, int state) {
        PtrRef<ResultValuesBlock> block(new ResultValuesBlock(100 * result + state, ResultValuesBlock::SCALAR1D, false));
        EXPECT_TRUE(block->setMapToBlockId(1, Block::NODES));
        EXPECT_TRUE(block->setResultValues({1.0f * result, 0.5f * state, result + 0.25f * state}));
        return block;
    };
    // Result ids start above 10000, clear of the values blocks. The states are listed from 1 on,
    // so writing the block with one more state repeats all earlier entries.
    auto result = [](int r, int states) {
        PtrRef<ResultBlock> block(new ResultBlock(10000 + r, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
        block->setName(("Result " + std::to_string(r)).c_str());
        block->setResultId(r + 1);
        for (int s = 1; s <= states; ++s) EXPECT_TRUE(block->addResultValuesBlock(100 * r + s, s));
        return block;
    };
    {
        PtrRef<File> file = createdFile(archive);
        PtrRef<Database> database(new Database(file.get(), "Model", 0));
        EXPECT_TRUE(database->writeBlock(nodes(1).get()));
        EXPECT_TRUE(database->writeBlock(statesUpTo(kStates).get()));
        EXPECT_TRUE(database->writeBlock(partsUpTo(kStates).get()));
        for (int r = 1; r <= kResults; ++r) {
            for (int s = 1; s <= kStates; ++s) EXPECT_TRUE(database->writeBlock(values(r, s).get()));
            EXPECT_TRUE(database->writeBlock(result(r, kStates).get()));
        }
        EXPECT_TRUE(file->close());
    }
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(archive.c_str()));
        Database* database = file->database(0);
        EXPECT_TRUE(database->writeBlock(statesUpTo(kStates + 1).get()));
        EXPECT_TRUE(database->writeBlock(partsUpTo(kStates + 1).get()));
        // Every pass adds one values block and replaces one result block, so each of the 40
        // results leaves its place in the table of contents and returns at the end while the
        // others must still be found.
        for (int r = 1; r <= kResults; ++r) {
            EXPECT_TRUE(database->writeBlock(values(r, kStates + 1).get()));
            EXPECT_TRUE(database->writeBlock(result(r, kStates + 1).get()));
        }
        // Checked before the close, while the indexes that took all these changes are still in
        // use. After opening again they would have been built afresh from the archive.
        EXPECT_EQ(indexDifference(file.get()), "");
        EXPECT_TRUE(file->close());
    }
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    Database* database = file->database(0);
    // 40 results with 4 states each make 160 values blocks, while the number of result blocks
    // stays at 40 because each was replaced and not added.
    EXPECT_EQ(database->blockCount(Block::RESULTVALUES), static_cast<size_t>(kResults * (kStates + 1)));
    EXPECT_EQ(database->blockCount(Block::RESULT), static_cast<size_t>(kResults));
    for (int r = 1; r <= kResults; ++r) {
        PtrRef<Block> read = database->blockById(Block::RESULT, 10000 + r);
        ASSERT_NE(read, nullptr);
        ResultBlock* block = static_cast<ResultBlock*>(read.get());
        ASSERT_EQ(block->stateCount(), static_cast<size_t>(kStates + 1));
        for (int s = 1; s <= kStates + 1; ++s) {
            EXPECT_EQ(block->resultValuesBlocks(static_cast<size_t>(s - 1)), std::vector<int>{100 * r + s});
            PtrRef<Block> v = database->blockById(Block::RESULTVALUES, 100 * r + s);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(static_cast<ResultValuesBlock*>(v.get())->resultValues(),
                      (std::vector<float>{1.0f * r, 0.5f * s, r + 0.25f * s}));
        }
    }
    file->close();
}

TEST_F(DatabaseTest, DatabasesAreWrittenAndReadBackInBothDataForms) {
    for (const bool binary : {true, false}) {
        const std::string archive = path(binary ? "binary.kwfx" : "ascii.kwfx");
        {
            PtrRef<File> file = createdFile(archive, binary);
            // The first database has the higher id and is read back first, so the file keeps the
            // order in which databases were made and does not sort them by id.
            PtrRef<Database> first(new Database(file.get(), "First", 3, Database::SIMULATION_TYPE_THERMAL,
                                                Database::SOLUTION_TYPE_TRANSIENT, "Heat up"));
            PtrRef<Database> second(new Database(file.get(), "Second", 1));
            formatapitest::LogCapture log;
            EXPECT_TRUE(first->writeBlock(states().get()));
            EXPECT_TRUE(first->writeBlock(nodes(2).get()));
            // Two states agreeing on their part ids, each with its own block.
            PtrRef<GeometryBlock> geometry(new GeometryBlock(2));
            // The argument of the constructor above is the number of geometries per state, not an
            // id: this block is still stored as Geometry0001. The two lists run in parallel,
            // element block 4 with part 7 and block 5 with part -1.
            EXPECT_TRUE(geometry->setElementBlocksForState(0, {4, 5}, 1, {7, -1}));
            EXPECT_TRUE(geometry->setElementBlocksForState(0, {6, 5}, 2, {7, -1}));
            // State 2 is given before state 1 for the second geometry. Both states exist by now,
            // so the order of these calls must not change the order of the states.
            EXPECT_TRUE(geometry->addElementBlockForState(1, 8, 2, 9));
            EXPECT_TRUE(geometry->addElementBlockForState(1, 8, 1, 9));
            EXPECT_TRUE(first->writeBlock(geometry.get()));
            geometry = nullptr;
            complete(second.get());
            EXPECT_TRUE(file->close());
            EXPECT_TRUE(log.take().empty());
        }
        const std::string ext = binary ? ".dat" : ".txt";
        // The expected lines show the defaults as well: types not given are stored as "Other", the
        // unnamed state and group get names from their ids, the state names group 2 as its parent,
        // and the group has the parent -1.
        EXPECT_EQ(python(archive, "names = z.namelist()\n"
                                  "for n in ['Database003/Database.xml', 'Database003/Database-TOC.xml',\n"
                                  "          'Database003/Nodes/Nodes0002" +
                                      ext +
                                      "',\n"
                                      "          'Database003/Geometry/Geometry0001.xml',\n"
                                      "          'Database003/StateInfo/StateInfo0001.xml',\n"
                                      "          'Database001/Database-TOC.xml']:\n"
                                      "    print(n in names)\n"
                                      "r = ET.fromstring(z.read('Database003/Database.xml'))\n"
                                      "print(r.get('Name'), r.get('SimulationType'), r.get('SolutionType'))\n"
                                      "r = ET.fromstring(z.read('Database001/Database.xml'))\n"
                                      "print(r.get('SimulationType'), r.get('SolutionType'))\n"
                                      "r = ET.fromstring(z.read('Database003/StateInfo/StateInfo0001.xml'))\n"
                                      "for s in r.findall('{*}State'):\n"
                                      "    print(s.get('Name'), s.get('RefValue'), s.get('RefType'),\n"
                                      "          s.get('ParentID'))\n"
                                      "r = ET.fromstring(z.read('Database003/Geometry/Geometry0001.xml'))\n"
                                      "print(r.get('GeometryCountPerState'), len(r.findall('{*}State')))\n"),
                  "True\nTrue\nTrue\nTrue\nTrue\nTrue\nFirst Thermal Transient\nOther Other\n"
                  "State 1 0 Time 2\nGroup 2 Undefined Other -1\n2 2\n");

        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(archive.c_str()));
        ASSERT_EQ(file->databaseCount(), 2u);
        Database* read = file->database(0);
        EXPECT_EQ(read->id(), 3);
        EXPECT_EQ(read->name(), qen::Str("First"));
        EXPECT_EQ(file->database(1)->id(), 1);
        EXPECT_EQ(file->database(1)->name(), qen::Str("Second"));
        EXPECT_EQ(read->blockCount(Block::NODES), 1u);
        EXPECT_EQ(read->blockCount(Block::STATEINFO), 1u);
        EXPECT_EQ(read->blockCount(Block::GEOMETRY), 1u);
        EXPECT_EQ(read->blockCount(Block::ELEMENTS), 0u);
        EXPECT_EQ(file->database(1)->blockCount(Block::NODES), 0u);
        EXPECT_EQ(file->database(1)->blockCount(Block::GEOMETRY), 1u);
        // The ids 3 and 1 are in use, so the next is 4. The gaps at 0 and 2 are not offered.
        EXPECT_EQ(file->unusedDatabaseId(), 4);

        // The nodes as written.
        KWFxDatabase* kernelDatabase = read->internal_private()->archiveDatabase();
        KWFxBlock* kernel = kernelDatabase->GetBlock(KWFX_BLOCK_NODES, 0);
        ASSERT_NE(kernel, nullptr);
        // The kernel's GetBlock is used here in place of a lookup, so the test reads the data
        // itself before it wraps the block in a public object.
        ASSERT_TRUE(kernel->ReadBlock());
        PtrRef<NodeBlock> readNodes(new NodeBlock(static_cast<KWFxNodeBlock*>(kernel), kernel->GetID()));
        EXPECT_EQ(readNodes->nodeIds(), (std::vector<int>{10, 20, 30}));
        EXPECT_EQ(readNodes->nodes()[2], qen::Vec3f(0, 1.5f, 0));

        // The geometry as written, state by state.
        kernel = kernelDatabase->GetBlock(KWFX_BLOCK_GEOMETRY, 0);
        ASSERT_NE(kernel, nullptr);
        ASSERT_TRUE(kernel->ReadBlock());
        PtrRef<GeometryBlock> readGeometry(new GeometryBlock(static_cast<KWFxGeometryBlock*>(kernel), 1));
        EXPECT_EQ(readGeometry->blockType(), Block::GEOMETRY);
        EXPECT_EQ(readGeometry->geometryCountPerState(), 2u);
        ASSERT_EQ(readGeometry->stateCount(), 2u);
        // The first index is the geometry and the second the state. Geometry 0 shows blocks 4 and
        // 5 in the first state and 6 and 5 in the second, though the parts are the same.
        EXPECT_EQ(readGeometry->elementBlockIds(0, 0), (std::vector<int>{4, 5}));
        EXPECT_EQ(readGeometry->elementBlockIds(0, 1), (std::vector<int>{6, 5}));
        EXPECT_EQ(readGeometry->elementBlockIds(1, 0), std::vector<int>{8});
        EXPECT_TRUE(readGeometry->checkValidity());
        // The state ids came back: state 2 is found again, not added.
        EXPECT_TRUE(readGeometry->addElementBlockForState(1, 11, 2, 12));
        EXPECT_EQ(readGeometry->stateCount(), 2u);
        // Part 12 joined part 9 in the second state of geometry 1. Had the state id been lost in
        // reading, the call would have made a third state instead.
        EXPECT_EQ(readGeometry->partCount(1, 1), 2u);

        // Closing empties the slots of the databases read.
        EXPECT_TRUE(file->close());
        // The count stays at 2 while both places give null. Code that walks the list after a close
        // must therefore check each pointer and not rely on the count.
        EXPECT_EQ(file->databaseCount(), 2u);
        EXPECT_EQ(file->database(0), nullptr);
        EXPECT_EQ(file->database(1), nullptr);
    }
}

TEST_F(DatabaseTest, AppendingKeepsTheDatabasesReadAndAddsNewOnes) {
    const std::string archive = path("append.kwfx");
    {
        PtrRef<File> file = createdFile(archive);
        // The temporary reference ends with the statement, but the file's registry keeps the
        // database until the close.
        complete(PtrRef<Database>(new Database(file.get(), "First", 0)).get());
        EXPECT_TRUE(file->close());
    }
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(archive.c_str()));
        ASSERT_EQ(file->databaseCount(), 1u);
        EXPECT_EQ(file->unusedDatabaseId(), 1);
        // A database read needs no new state info or geometry block.
        EXPECT_TRUE(file->database(0)->writeBlock(nodes(5).get()));
        PtrRef<Database> added(new Database(file.get(), "Second", file->unusedDatabaseId()));
        complete(added.get());
        EXPECT_TRUE(file->close());
    }
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    ASSERT_EQ(file->databaseCount(), 2u);
    EXPECT_EQ(file->database(0)->blockCount(Block::NODES), 1u);
    EXPECT_EQ(file->database(1)->name(), qen::Str("Second"));

    formatapitest::LogCapture log;
    // An id the main document does not list.
    PtrRef<Database> unlisted(new Database(file.get(), 42));
    EXPECT_FALSE(unlisted->internal_parse());
    const Texts messages = log.take();
    ASSERT_FALSE(messages.empty());
    // Only the last text is compared. Lower layers may log their own reasons before it, and the
    // test does not fix those.
    EXPECT_EQ(messages.back(), "Could not parse database in file.");
}

TEST_F(DatabaseTest, NoDatabaseOutlivesItsArchiveObject) {
    const std::string archive = path("life.kwfx");
    // Declared outside the block, so this reference outlasts the file object and the database can
    // be asked again at the end.
    PtrRef<Database> kept;
    {
        PtrRef<File> file = createdFile(archive);
        kept = new Database(file.get(), "Kept", 0);
        complete(kept.get());
        EXPECT_TRUE(file->close());
        // Still registered, but its archive is gone.
        EXPECT_EQ(file->database(0), kept.get());
        formatapitest::LogCapture log;
        // The database still knows its id, as the message shows, but the closed archive took away
        // what it would write to. It must refuse and not reach for the old archive.
        EXPECT_FALSE(kept->writeBlock(nodes(1).get()));
        EXPECT_EQ(log.take(),
                  Texts{"Cannot write block, database is not open in a file. (block id 1, database id 0)."});

        // A database read and fetched before close.
        ASSERT_TRUE(file->open(archive.c_str()));
        EXPECT_EQ(file->databaseCount(), 1u);
        Database* read = file->database(0);
        // Opening starts a new list, so the database read is a new object. The comparison is sound
        // because the first one is still held and its address cannot have been used again.
        EXPECT_NE(read, kept.get());
        // Holds on to the database read. The close empties the file's list, and without this
        // reference the object could not be looked at afterwards.
        PtrRef<Database> fetched(read);
        EXPECT_TRUE(file->close());
        EXPECT_EQ(fetched->id(), 0);
        // The close cuts the link to the kernel's database even for a database that someone still
        // holds, so that no pointer into the closed archive remains.
        EXPECT_EQ(fetched->internal_private()->archiveDatabase(), nullptr);
        EXPECT_FALSE(fetched->internal_parse());
        EXPECT_EQ(log.take(), Texts{"Could not parse database in file."});

        // A new archive starts a new registry.
        PtrRef<File> other = createdFile(path("other.kwfx"));
        EXPECT_TRUE(file->create(path("next.kwfx").c_str(), FileSettings()));
        // The same file object is now on a new archive. Nothing of the earlier ones is left in its
        // list, and the ids start at 0 again.
        EXPECT_EQ(file->databaseCount(), 0u);
        EXPECT_EQ(file->unusedDatabaseId(), 0);
        PtrRef<Database> next(new Database(file.get(), "Next", 0));
        EXPECT_EQ(next->id(), 0);
        EXPECT_TRUE(log.take().empty());
    }
    // The file is gone; the database still answers.
    EXPECT_EQ(kept->id(), 0);
    EXPECT_EQ(kept->name(), qen::Str("Kept"));
    formatapitest::LogCapture log;
    // Without its file the database answers from what it holds itself, and a write still ends in
    // one logged refusal.
    EXPECT_FALSE(kept->writeBlock(states().get()));
    EXPECT_EQ(log.take().size(), 1u);
}

TEST_F(DatabaseTest, UnusedDatabaseId) {
    PtrRef<File> file(new File);
    {
        formatapitest::LogCapture log;
        AssertRecorder asserts;
        // With no archive open there is no id to offer. The call answers -1 and logs, and the
        // recorder shows that it raises no assertion.
        EXPECT_EQ(file->unusedDatabaseId(), -1);
        EXPECT_EQ(log.take(), Texts{"Error writing file."});
        EXPECT_EQ(asserts.take(), Texts());
    }
    ASSERT_TRUE(file->create(path("ids.kwfx").c_str(), FileSettings()));
    EXPECT_EQ(file->unusedDatabaseId(), 0);
    // Each reference ends at once and the file keeps the databases. With 0, 5 and 2 in use the
    // answer is 6, so it follows the highest id and neither the last one made nor the first gap.
    for (int id : {0, 5, 2}) PtrRef<Database>(new Database(file.get(), "db", id));
    EXPECT_EQ(file->unusedDatabaseId(), 6);
    // The largest 32-bit int is now taken, and one more would overflow. The answer falls back to a
    // free id: with 0, 2, 5 and this one in use that is 1, the lowest gap.
    PtrRef<Database>(new Database(file.get(), "db", 2147483647));
    EXPECT_EQ(file->unusedDatabaseId(), 1);
}

} // namespace
} // namespace database_test
