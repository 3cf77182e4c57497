#include "File_p.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxAccess.h"
#include "TempDir.h"
#include "qen/Image.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace names_held_twice_test {
namespace {

using qen::PtrRef;
using qen::kwfx::Block;
using qen::kwfx::Database;
using qen::kwfx::File;
using qen::kwfx::NodeBlock;

PtrRef<NodeBlock> nodes(int id, int count) {
    PtrRef<NodeBlock> block(new NodeBlock(id, true));
    std::vector<float> xyz;
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
        xyz.insert(xyz.end(), {float(i), 0, 0});
        ids.push_back(10 * (i + 1));
    }
    EXPECT_TRUE(block->setNodes(xyz, ids));
    return block;
}

// Writes what a database's close requires.
void complete(Database* database) {
    PtrRef<qen::kwfx::StateInfoBlock> states(new qen::kwfx::StateInfoBlock);
    EXPECT_TRUE(states->addStateInfo(1, "", 0.0f, qen::kwfx::StateInfoBlock::TIME));
    EXPECT_TRUE(states->addGroupInfo(2, "", {1}));
    EXPECT_TRUE(database->writeBlock(states.get()));
    PtrRef<qen::kwfx::GeometryBlock> geometry(new qen::kwfx::GeometryBlock(1));
    EXPECT_TRUE(geometry->addElementBlock(0, 2, 7));
    EXPECT_TRUE(database->writeBlock(geometry.get()));
}

// Whether the access layer's folder index and the ZIP layer's name index
// answer as ones made afresh.
std::string indexDifference(File* file) {
    std::string difference;
    file->internal_private()->m_kwfxAccess->CheckIndexes(&difference);
    return difference;
}

PtrRef<qen::Image> picture(unsigned int width) {
    const std::vector<unsigned char> rgb(3 * width, static_cast<unsigned char>(width));
    PtrRef<qen::Image> image(new qen::Image);
    image->setFromRgb(rgb.data(), width, 1);
    return image;
}

// Another writer (Python's zipfile) holds an entry's name twice, or puts
// names with backslashes into a block's folder: an append that writes the
// entry again succeeds, and leaves the name once, holding what was written,
// for the SDK and for zipfile (which takes the last copy) alike, the
// indexes of the open file true before and after. Info-ZIP and 7-Zip test
// the result. The backslash names, whose bytes the SDK never reads, stay as
// they were.
TEST(NamesHeldTwice, AnAppendWritingANameAgainLeavesItOnce) {
    formatapitest::instance();
    formatapitest::LogCapture quiet;
    TempDir dir;
    const std::string base = dir / "base.kwfx";
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(base.c_str(), qen::kwfx::FileSettings()));
        PtrRef<Database> model(new Database(file.get(), "Model", 0));
        complete(model.get());
        ASSERT_TRUE(model->writeBlock(nodes(10, 3).get()));
        ASSERT_TRUE(model->writeBlock(nodes(1, 3).get()));
        PtrRef<qen::kwfx::Case> view(new qen::kwfx::Case(file.get(), "View", 1, 0));
        ASSERT_TRUE(view->addImage("pic", picture(2).get()));
        ASSERT_TRUE(file->addUserTextFile("notes", "old"));
        ASSERT_TRUE(file->close());
    }
    // Appends a copy of the entry (zipfile's 'a' mode), or writes the archive
    // anew with the copy in front.
    auto copyLast = [](const std::string& name) {
        return "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
               "    z.writestr('" +
               name + "', z.read('" + name + "'))\n";
    };
    auto copyFirst = [](const std::string& name) {
        return "import os\n"
               "with zipfile.ZipFile(sys.argv[1]) as z, zipfile.ZipFile(sys.argv[1] + '.new', 'w') as w:\n"
               "    w.writestr('" +
               name + "', z.read('" + name +
               "'))\n"
               "    for i in z.infolist(): w.writestr(i, z.read(i))\n"
               "os.replace(sys.argv[1] + '.new', sys.argv[1])\n";
    };
    const std::string backslashes = "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
                                    "    z.writestr('Database000\\\\Nodes\\\\Nodes0010.dat', b'other')\n"
                                    "    z.writestr('Database000\\\\Nodes\\\\Nodes0010.xml', b'<other/>')\n";
    const std::string nodes10 = "Database000/Nodes/Nodes0010.xml";
    const std::string texture = "Case1/Textures/PartTexture_pic.raw";
    struct Row {
        const char* what;
        std::string script; // the other writer's change
        std::function<bool(File*)> write; // the append's
        std::function<void(File*)> check; // the next open's
        int databases; // listed in the main document afterwards
        const char* otherNames; // the backslash names' bytes afterwards
    };
    auto rewriteNodes = [](File* file) { return file->database(0)->writeBlock(nodes(10, 4).get()); };
    auto readNodes = [](File* file) {
        PtrRef<Block> block = file->database(0)->blockById(Block::NODES, 10);
        ASSERT_NE(block.get(), nullptr);
        EXPECT_EQ(static_cast<NodeBlock*>(block.get())->nodeIds(), (std::vector<int>{10, 20, 30, 40}));
    };
    auto addDatabase = [](File* file) {
        PtrRef<Database> second(new Database(file, "Second", 1));
        complete(second.get());
        return second->id() == 1;
    };
    auto readDatabases = [](File* file) { EXPECT_EQ(file->databaseCount(), 2u); };
    const std::vector<Row> rows = {
        {"a block's document twice", copyLast(nodes10), rewriteNodes, readNodes, 1, "[]"},
        {"the main document twice, the copy last", copyLast("KWF.xml"), addDatabase, readDatabases, 2, "[]"},
        {"the main document twice, the copy first", copyFirst("KWF.xml"), addDatabase, readDatabases, 2, "[]"},
        {"a user text twice", copyLast("UserData/notes.txt"),
         [](File* file) { return file->addUserTextFile("notes", "new"); },
         [](File* file) {
             ASSERT_EQ(file->userTextFileCount(), 1u);
             EXPECT_EQ(file->userTextFileContent(0), qen::Str("new"));
         },
         1, "[]"},
        {"a case image twice", copyFirst(texture),
         [](File* file) { return file->fileCase(0)->addImage("pic", picture(5).get()); },
         [](File* file) {
             ASSERT_EQ(file->fileCase(0)->imageCount(), 1u);
             PtrRef<const qen::Image> image(file->fileCase(0)->image(0));
             ASSERT_NE(image.get(), nullptr);
             EXPECT_EQ(image->width(), 5u);
         },
         1, "[]"},
        {"backslash names in a block's folder", backslashes, rewriteNodes, readNodes, 1, "[b'other', b'<other/>']"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string archive = dir.write("twice.kwfx", TempDir::read(base));
        ASSERT_EQ(formatapitest::python(archive, "import sys, warnings, zipfile\nwarnings.simplefilter('ignore')\n" + row.script + "print('changed')\n"),
                  "changed\n");
        {
            PtrRef<File> file(new File);
            ASSERT_TRUE(file->openForAppend(archive.c_str()));
            EXPECT_EQ(indexDifference(file.get()), "");
            EXPECT_TRUE(row.write(file.get()));
            EXPECT_EQ(indexDifference(file.get()), "");
            EXPECT_TRUE(file->close());
        }
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->open(archive.c_str()));
        row.check(file.get());
        // zipfile: every name once, the databases its main document lists,
        // the backslash names as the other writer left them.
        EXPECT_EQ(formatapitest::python(archive,
                                        "import sys, zipfile\n"
                                        "z = zipfile.ZipFile(sys.argv[1])\n"
                                        "assert z.testzip() is None\n"
                                        "names = z.namelist()\n"
                                        "print(sorted(n for n in set(names) if names.count(n) > 1))\n"
                                        "print(z.read('KWF.xml').count(b'<Database '))\n"
                                        "print([z.read(n) for n in names if '\\\\' in n])\n"),
                  "[]\n" + std::to_string(row.databases) + "\n" + row.otherNames + "\n");
        int status = -1;
        formatapitest::run("unzip -tq '" + archive + "'", &status);
        EXPECT_EQ(status, 0);
        formatapitest::run("7zz t '" + archive + "'", &status);
        EXPECT_EQ(status, 0);
    }
}

} // namespace
} // namespace names_held_twice_test
