#include "FormatApiTestSupport.h"
#include "TempDir.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace registry_folders_test {
namespace {

using qen::PtrRef;
using qen::Str;
using qen::kwfx::Block;
using qen::kwfx::Case;
using qen::kwfx::Database;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qen::kwfx::GeometryBlock;
using qen::kwfx::StateInfoBlock;

using Texts = std::vector<std::string>;

// The folders of the databases and cases a file registers: a new one never
// takes a registered one's folder, a read one is written again into its own
// folder wherever in the archive it lies, and a database is read only from
// what the archive lists.
class RegistryFoldersTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }

    std::string path(const std::string& name) const { return m_dir.file(name); }

    // A copy of a checked-in archive. "case0-over-folder-Case7.kwfx" and
    // "case0-in-nested-folder.kwfx" were made with Python's zipfile from an
    // archive this SDK wrote (case 0 "Front" with a description): case 0's
    // entries moved to "Case7/" or "Views/Case0/", and the "Folder" of its
    // registration and of its Case.xml set to match.
    std::string fixture(const std::string& name) const {
        return m_dir.write(name, TempDir::read(std::string(QEN_FORMAT_API_TEST_DATA "/") + name));
    }

    static void complete(Database* database) {
        PtrRef<StateInfoBlock> states(new StateInfoBlock);
        PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
        EXPECT_TRUE(states->addStateInfo(1, "Load", 1.0f, StateInfoBlock::TIME));
        EXPECT_TRUE(geometry->addElementBlock(0, 2, 7));
        EXPECT_TRUE(database->writeBlock(states.get()));
        EXPECT_TRUE(database->writeBlock(geometry.get()));
    }

    // Python's zipfile over the archive; the script sees z and re.
    static std::string python(const std::string& archive, const std::string& script) {
        return formatapitest::python(archive, "import sys, re, zipfile\n"
                                              "z = zipfile.ZipFile(sys.argv[1])\n"
                                              "assert z.testzip() is None\n" +
                                                  script);
    }

    // The registrations of the main document, one line each.
    static std::string registrations(const std::string& archive) {
        return python(archive, "for m in re.findall(rb'<(?:Case|Database) [^>]*>', z.read('KWF.xml')):\n"
                               "    print(m.decode())\n");
    }

    TempDir m_dir;
    // Files released at the end of a test may still report.
    formatapitest::LogCapture m_quiet;
};

// Another writer's archive lists case 0 over the folder "Case7". An append
// making case 7 would write its document and description over case 0's:
// the new case is refused, and the close commits the rest.
TEST_F(RegistryFoldersTest, ANewCaseIsRefusedTheFolderAReadCaseIsListedOver) {
    const std::string archive = fixture("case0-over-folder-Case7.kwfx");
    formatapitest::LogCapture log;
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(archive.c_str()));
        EXPECT_EQ(log.take(), Texts());
        ASSERT_EQ(file->fileCaseCount(), 1u);
        EXPECT_EQ(file->fileCase(0)->name(), Str("Front"));

        PtrRef<Case> seven(new Case(file.get(), "Seven", 7, 0));
        seven->setDescription("<p>seven</p>");
        EXPECT_EQ(log.take(), (Texts{"Cases with ids 0 and 7 would share the folder 'Case7'.",
                                     "Could not register case instance. (case id 7)."}));
        EXPECT_EQ(file->fileCaseCount(), 1u);

        PtrRef<Case> eight(new Case(file.get(), "Eight", 8, 0));
        eight->setDescription("<p>eight</p>");
        EXPECT_TRUE(file->addUserTextFile("notes", "kept"));
        EXPECT_EQ(file->fileCaseCount(), 2u);
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), Texts());
    }
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    EXPECT_EQ(log.take(), Texts());
    ASSERT_EQ(file->fileCaseCount(), 2u);
    EXPECT_EQ(file->fileCase(0)->name(), Str("Front"));
    EXPECT_EQ(file->fileCase(0)->description(), Str("<p>front view</p>"));
    EXPECT_EQ(file->fileCase(1)->id(), 8);
    EXPECT_EQ(file->fileCase(1)->description(), Str("<p>eight</p>"));
    ASSERT_EQ(file->userTextFileCount(), 1u);
    EXPECT_EQ(file->userTextFileContent(0), Str("kept"));
    EXPECT_TRUE(file->close());
    EXPECT_EQ(python(archive, "print(sorted(n for n in z.namelist() if n.startswith('Case')))\n"),
              "['Case7/Case.xml', 'Case7/Description.html', 'Case8/Case.xml', 'Case8/Description.html']\n");
}

// The id the file offers for a new case passes over one whose folder a
// read case is listed over, so that a case made with it is taken.
TEST_F(RegistryFoldersTest, TheUnusedCaseIdPassesOverATakenFolder) {
    const std::string archive = fixture("case0-over-folder-Case7.kwfx");
    formatapitest::LogCapture log;
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->openForAppend(archive.c_str()));
    std::vector<PtrRef<Case>> cases;
    for (int id = 1; id <= 6; ++id) cases.emplace_back(new Case(file.get(), "View", id, 0));
    const int offered = file->unusedFileCaseId();
    EXPECT_EQ(offered, 8);
    cases.emplace_back(new Case(file.get(), "Offered", offered, 0));
    EXPECT_EQ(file->fileCaseCount(), 8u);
    EXPECT_EQ(log.take(), Texts());
    EXPECT_TRUE(file->close());
}

// The same for a database: the archive lists database 0 over the folder a
// new database 7 would get.
TEST_F(RegistryFoldersTest, ANewDatabaseIsRefusedTheFolderAReadDatabaseIsListedOver) {
    const std::string archive = path("moved.kwfx");
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(archive.c_str(), FileSettings()));
        complete(PtrRef<Database>(new Database(file.get(), "Zero", 0)).get());
        EXPECT_TRUE(file->close());
    }
    ASSERT_EQ(python(archive, "entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]\n"
                              "z.close()\n"
                              "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as w:\n"
                              "    for n, d in entries:\n"
                              "        w.writestr(n.replace('Database000', 'Database007'),\n"
                              "                   d.replace(b'Database000', b'Database007'))\n"
                              "print('ok')\n"),
              "ok\n");
    formatapitest::LogCapture log;
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(archive.c_str()));
        EXPECT_EQ(log.take(), Texts());
        ASSERT_EQ(file->databaseCount(), 1u);

        PtrRef<Database> seven(new Database(file.get(), "Seven", 7));
        EXPECT_EQ(log.take(), Texts{"Databases with ids 0 and 7 would share the folder 'Database007'."});
        EXPECT_EQ(seven->id(), -1);
        EXPECT_EQ(file->databaseCount(), 1u);

        PtrRef<Database> eight(new Database(file.get(), "Eight", 8));
        complete(eight.get());
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), Texts());
    }
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    EXPECT_EQ(log.take(), Texts());
    ASSERT_EQ(file->databaseCount(), 2u);
    EXPECT_EQ(file->database(0)->name(), Str("Zero"));
    EXPECT_EQ(file->database(0)->blockCount(Block::GEOMETRY), 1u);
    EXPECT_EQ(file->database(1)->id(), 8);
    EXPECT_TRUE(file->close());
    EXPECT_EQ(registrations(archive), "<Database ID=\"0\" Name=\"Zero\" Folder=\"Database007\" />\n"
                                      "<Database ID=\"8\" Name=\"Eight\" Folder=\"Database008\" />\n");
}

// Another writer's archive lists case 0 over the folder "Views/Case0": a
// rename in an append goes into that folder's document and the registration,
// and the rest of the append stays.
TEST_F(RegistryFoldersTest, AReadCaseInANestedFolderIsWrittenAgainThere) {
    const std::string archive = fixture("case0-in-nested-folder.kwfx");
    formatapitest::LogCapture log;
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->openForAppend(archive.c_str()));
        EXPECT_EQ(log.take(), Texts());
        ASSERT_EQ(file->fileCaseCount(), 1u);
        file->fileCase(0)->setName("Renamed");
        EXPECT_TRUE(file->addUserTextFile("notes", "kept"));
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), Texts());
    }
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    EXPECT_EQ(log.take(), Texts());
    ASSERT_EQ(file->fileCaseCount(), 1u);
    EXPECT_EQ(file->fileCase(0)->name(), Str("Renamed"));
    EXPECT_EQ(file->fileCase(0)->description(), Str("<p>front view</p>"));
    ASSERT_EQ(file->userTextFileCount(), 1u);
    EXPECT_EQ(file->userTextFileContent(0), Str("kept"));
    EXPECT_TRUE(file->close());
    EXPECT_EQ(registrations(archive), "<Case ID=\"0\" Name=\"Renamed\" DatabaseID=\"0\" Folder=\"Views/Case0\" "
                                      "FullDatabase=\"true\" />\n");
    EXPECT_EQ(python(archive,
                     "print(sorted(n for n in z.namelist() if 'Case' in n))\n"
                     "print(re.search(rb'Name=\"[^\"]*\"', z.read('Views/Case0/Case.xml')).group().decode())\n"),
              "['Views/Case0/Case.xml', 'Views/Case0/Description.html']\nName=\"Renamed\"\n");
}

// The reading constructor takes only a database the archive lists and the
// file has not registered; any other is refused at the call, and the close
// commits the rest.
TEST_F(RegistryFoldersTest, TheReadingConstructorTakesOnlyAListedDatabase) {
    const std::string archive = path("listed.kwfx");
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "create");
        formatapitest::LogCapture log;
        PtrRef<File> file(new File);
        ASSERT_TRUE(append ? file->openForAppend(archive.c_str()) : file->create(archive.c_str(), FileSettings()));
        const int id = append ? 1 : 0;
        complete(PtrRef<Database>(new Database(file.get(), "Written", id)).get());
        const size_t count = file->databaseCount();

        PtrRef<Database> unlisted(new Database(file.get(), 5));
        EXPECT_EQ(unlisted->id(), -1);
        PtrRef<Database> again(new Database(file.get(), id));
        EXPECT_EQ(log.take(), (Texts{"Given database id 5 names no database of the file.",
                                     "Database with id " + std::to_string(id) + " already registered.",
                                     "Could not register database instance."}));
        EXPECT_EQ(file->databaseCount(), count);
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), Texts());
    }
    PtrRef<File> file(new File);
    ASSERT_TRUE(file->open(archive.c_str()));
    ASSERT_EQ(file->databaseCount(), 2u);
    EXPECT_EQ(file->database(1)->id(), 1);
    EXPECT_TRUE(file->close());
}

} // namespace
} // namespace registry_folders_test
