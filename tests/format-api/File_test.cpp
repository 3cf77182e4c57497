/*
 * Drives File through create, open, openForAppend and close on real archives in a temporary
 * folder, then checks the result from outside: with Python's zipfile, 7-Zip, KWFxAccess or the raw
 * bytes. Each test takes its own File and reads the return value, the logged messages and the
 * state of internal_access() after a step. LogCapture hands out what was logged since its last
 * take, so the order of takes decides which step a message is charged to. Later tests cover
 * sessions that fail midway, the text and parse count of the main document, and the name checks,
 * which need no File.
 */
#include "AssertRecorder.h"
#include "File_p.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxAccess.h"
#include "TempDir.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace file_test {
namespace {

using qen::kwfx::File;
using qen::kwfx::FilePrivate;
using qen::kwfx::FileSettings;

using Texts = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so the folder in m_dir and the archives in it are
// not shared. That is why several tests can use a name such as secret.kwfx.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }

    // The caller holds the reference through PtrRef. Tests of release depend on this: assigning
    // nullptr or leaving the scope drops it and runs the File's own closing.
    static qen::PtrRef<File> newFile() { return qen::PtrRef<File>(new File); }

    // Vendor and application get values that differ from the defaults, so a test can tell a
    // setting read from an archive from one left alone. An empty password means the archive is
    // written without encryption; the other settings stay at their defaults.
    static FileSettings settings(const qen::Str& password = qen::Str()) {
        FileSettings s;
        s.vendorName = "Vendor";
        s.applicationName = "App";
        s.password = password;
        return s;
    }

    // A closed archive made by create with the given settings.
    std::string created(const std::string& name, const FileSettings& s) {
        const std::string path = m_dir / name;
        qen::PtrRef<File> file = newFile();
        // EXPECT instead of ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot stand in a function that returns one. A failure is recorded and the path still
        // goes back to the caller.
        EXPECT_TRUE(file->create(path.c_str(), s));
        EXPECT_TRUE(file->close());
        return path;
    }

    // A database of one triangle, as small as a close writes.
    static qen::PtrRef<qen::kwfx::Database> smallModel(File* file, int id) {
        // The id is the caller's choice and has to fit the case that refers to this database, as
        // in smallModel(file, 3) followed by a Case on database 3.
        qen::PtrRef<qen::kwfx::Database> database(new qen::kwfx::Database(file, "Model", id));
        qen::PtrRef<qen::kwfx::StateInfoBlock> states(new qen::kwfx::StateInfoBlock);
        EXPECT_TRUE(states->addStateInfo(1, "Start", 0.0f, qen::kwfx::StateInfoBlock::TIME));
        EXPECT_TRUE(database->writeBlock(states.get()));
        qen::PtrRef<qen::kwfx::NodeBlock> nodes(new qen::kwfx::NodeBlock(1, false));
        // Nine floats are three nodes of three coordinates: (0,0,0), (1,0,0) and (0,1,0).
        EXPECT_TRUE(nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
        EXPECT_TRUE(database->writeBlock(nodes.get()));
        qen::PtrRef<qen::kwfx::ElementBlock> elements(new qen::kwfx::ElementBlock(2, false, false));
        // Blocks refer to each other by id. The 1 here is the id given to the node block above,
        // and the geometry below names element block 2; change one and its partner must follow.
        elements->setNodeBlockId(1);
        // The indices count from zero into the three nodes of that node block.
        EXPECT_TRUE(elements->addElements(qen::kwfx::ElementBlock::TRIANGLES, {0, 1, 2}));
        EXPECT_TRUE(database->writeBlock(elements.get()));
        qen::PtrRef<qen::kwfx::GeometryBlock> geometry(new qen::kwfx::GeometryBlock(1));
        EXPECT_TRUE(geometry->addElementBlock(0, 2, -1));
        EXPECT_TRUE(database->writeBlock(geometry.get()));
        return database;
    }

    // Python's zipfile over the archive: one line per entry (name and
    // encryption flag), then the script's own lines.
    static std::string python(const std::string& path, const std::string& script = "",
                              const std::string& password = "") {
        // The listing runs before the caller's script, so an expected text starts with the entry
        // lines even when the script is empty. Bit 0 of the flags marks an encrypted entry:
        // "KWF.xml 1" is encrypted, "KWF.xml 0" is not.
        const std::string program = "import sys, zipfile, xml.etree.ElementTree as ET\n"
                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                    "pw = sys.argv[2].encode()\n"
                                    "for i in z.infolist(): print(i.filename, i.flag_bits & 1)\n" +
                                    script;
        // The program goes into a file beside the archive because its line breaks and quotes would
        // not survive as a shell argument.
        const std::string scriptPath = path + ".py";
        FILE* f = std::fopen(scriptPath.c_str(), "w");
        std::fputs(program.c_str(), f);
        std::fclose(f);
        // Path and password stand in single quotes on the command line, so neither may contain
        // one.
        return formatapitest::run(std::string("'") + QEN_PYTHON3 + "' '" + scriptPath + "' '" + path + "' '" +
                                  password + "'");
    }

    // Owns the folder for the length of one test. Paths made with m_dir / name are only names
    // until something writes there.
    TempDir m_dir;
};

TEST_F(FileTest, CloseWithoutAnArchiveIsFalseAndSilent) {
    formatapitest::LogCapture log;
    qen::PtrRef<File> file = newFile();
    EXPECT_FALSE(file->close());
    EXPECT_TRUE(log.take().empty());
}

TEST_F(FileTest, CreatedArchiveHoldsTheMainDocumentAndOpensAgain) {
    const std::string path = created("model.kwfx", settings());
    EXPECT_TRUE(File::isKWFxFile(path.c_str()));
    // The main document as a third party reads it.
    EXPECT_EQ(python(path, "r = ET.fromstring(z.read('KWF.xml'))\n"
                           "ns = r.tag[:-3]\n"
                           "info = r.find(ns + 'FileInfo')\n"
                           "print(r.tag.endswith('KWF'), [c.tag[len(ns):] for c in r])\n"
                           "print([(c.tag[len(ns):], c.text) for c in info][2:])\n"
                           "print(len(r.find(ns + 'Cases')), len(r.find(ns + 'Databases')))\n"),
              "KWF.xml 0\n"
              "True ['FileInfo', 'Cases', 'Databases']\n"
              "[('ExportApplication', 'App'), ('VendorName', 'Vendor'), ('VendorID', '1')]\n"
              "0 0\n");

    formatapitest::LogCapture log;
    // A second File, so nothing remembered from create can show up in the settings checked below.
    qen::PtrRef<File> reader = newFile();
    ASSERT_TRUE(reader->open(path.c_str()));
    // open reads no settings from the archive.
    const FileSettings& s = reader->settings();
    EXPECT_TRUE(s.binary);
    EXPECT_EQ(s.compressionLevel, 5);
    // The archive does hold Vendor and App, so empty strings here show that open left the settings
    // at their defaults.
    EXPECT_TRUE(s.vendorName.isEmpty() && s.applicationName.isEmpty() && s.password.isEmpty());
    EXPECT_TRUE(reader->internal_access()->IsReadOnly());
    EXPECT_TRUE(reader->close());
    // A close that succeeds drops the archive object; callers must not keep the pointer from
    // internal_access() across it.
    EXPECT_EQ(reader->internal_access(), nullptr);
    EXPECT_TRUE(log.take().empty());
}

// The three entry points refuse an empty name in different ways: create has its own wording, and
// open is the one that raises no assertion. The table pins each combination, so a change that
// makes them uniform shows up here.
TEST_F(FileTest, EmptyFileNamesAreRefusedWithoutAnArchiveObject) {
    struct Row {
        const char* operation;
        std::function<bool(File&)> call;
        const char* message;
        bool asserts;
    };
    const Row rows[] = {
        {"create", [](File& f) { return f.create(qen::Str(), FileSettings()); }, "File name string is NULL.", true},
        {"open", [](File& f) { return f.open(qen::Str()); }, "File name string is empty.", false},
        {"openForAppend", [](File& f) { return f.openForAppend(qen::Str()); }, "File name string is empty.", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        formatapitest::LogCapture log;
        // Has to exist before the call, since it collects the text of the failed assertion for the
        // comparison below.
        AssertRecorder asserts;
        qen::PtrRef<File> file = newFile();
        EXPECT_FALSE(row.call(*file));
        EXPECT_EQ(log.take(), Texts{row.message});
        EXPECT_EQ(asserts.take(), row.asserts ? Texts{"!filename.isEmpty()"} : Texts{});
        EXPECT_EQ(file->internal_access(), nullptr);
    }
}

// The order of messages is part of the contract: the archive layer gives its reason first, then
// File adds one line for the operation. openForAppend ends with "Error creating file.", unlike
// open.
TEST_F(FileTest, MissingArchivesAreReportedAfterTheLayersReason) {
    const std::string path = m_dir / "missing.kwfx";
    const std::string notFound = "File not found. '" + path + "'";
    formatapitest::LogCapture log;
    qen::PtrRef<File> file = newFile();
    EXPECT_FALSE(file->open(path.c_str()));
    EXPECT_EQ(log.take(), (Texts{notFound, "Error opening file."}));
    // A failed open leaves no archive: close says so, quietly.
    EXPECT_FALSE(file->close());
    // The same File is used again after its failed open. The exact list in the next check would
    // also reveal anything the close before it had logged.
    EXPECT_FALSE(file->openForAppend(path.c_str()));
    EXPECT_EQ(log.take(), (Texts{notFound, "Error creating file."}));
    EXPECT_FALSE(file->close());
    EXPECT_EQ(log.take(), Texts());
}

// Two kinds of unreadable input: bytes that are no zip at all, and a proper zip that lacks
// KWF.xml. Both must fail in open and in openForAppend.
TEST_F(FileTest, OpenNeedsAReadableMainDocument) {
    const std::string garbage = m_dir.write("garbage.kwfx", "not a zip archive");
    const std::string bare = m_dir / "bare.kwfx";
    {
        // Built through KWFxAccess, because File::create writes the main document itself and could
        // not give an archive without one. The block ends before File looks at the result.
        KWFxAccess access;
        ASSERT_TRUE(access.Open(KWString(bare.c_str()), KW_ZIP_CREATE));
        ASSERT_TRUE(access.WriteDataString(KWString(L"other.txt"), KWString(L"text")));
        ASSERT_TRUE(access.Close());
    }
    EXPECT_FALSE(File::isKWFxFile(bare.c_str()));
    for (const std::string& path : {garbage, bare}) {
        SCOPED_TRACE(path);
        formatapitest::LogCapture log;
        qen::PtrRef<File> file = newFile();
        EXPECT_FALSE(file->open(path.c_str()));
        const Texts messages = log.take();
        // The reasons from the archive layer differ between the two inputs, so only their presence
        // and the closing line are fixed. ASSERT stops the test before back() could be called on
        // an empty list.
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages.back(), "Error opening file.");
        EXPECT_FALSE(file->openForAppend(path.c_str()));
        EXPECT_FALSE(file->close());
    }
}

TEST_F(FileTest, CompressionLevelIsClampedAndTheEntrySettingsFixed) {
    // Pairs of the level given and the level in use. The range is 0 to 9: -3 becomes 0, 12 becomes
    // 9, and the ends and 5 pass unchanged.
    const int levels[][2] = {{-3, 0}, {0, 0}, {5, 5}, {9, 9}, {12, 9}};
    for (const auto& level : levels) {
        SCOPED_TRACE(level[0]);
        FileSettings s = settings();
        s.compressionLevel = level[0];
        qen::PtrRef<File> file = newFile();
        // Every row writes the same path, so from the second row on create also has to replace an
        // existing archive.
        ASSERT_TRUE(file->create((m_dir / "level.kwfx").c_str(), s));
        const KWFxAccess* access = file->internal_access();
        EXPECT_EQ(access->GetCompressionLevel(), level[1]);
        // These two do not come from the settings and must be the same in every row.
        EXPECT_EQ(access->GetSmartLevel(), 7);
        EXPECT_EQ(access->GetBufferSize(), 65536);
        // The settings keep the level as given.
        EXPECT_EQ(file->settings().compressionLevel, level[0]);
        EXPECT_TRUE(file->close());
    }
}

// One archive without and one with a password, told apart by the encryption flag, then opened with
// the right password and with two wrong ones. The password holds a non-ASCII letter, so its
// encoding matters.
TEST_F(FileTest, PasswordArchivesAreEncryptedAndReadableWithTheRightPassword) {
    const std::string plain = created("plain.kwfx", settings());
    EXPECT_EQ(python(plain), "KWF.xml 0\n");
    const std::string secret = created("secret.kwfx", settings(L"s\u00e4sam"));
    EXPECT_EQ(python(secret), "KWF.xml 1\n");
    // WinZip AES as 7-Zip reads it (the password goes in as UTF-8).
    int status = -1;
    // The letter U+00E4 is the two bytes C3 A4 in UTF-8, octal 303 and 244. The shell's printf
    // makes them from the escapes, so the test does not depend on the locale or on how this source
    // is encoded.
    const std::string tested = formatapitest::run("7zz t -p$(printf 's\\303\\244sam') '" + secret + "'", &status);
    EXPECT_EQ(status, 0) << tested;

    formatapitest::LogCapture log;
    qen::PtrRef<File> file = newFile();
    EXPECT_TRUE(file->open(secret.c_str(), L"s\u00e4sam"));
    EXPECT_TRUE(file->close());
    EXPECT_TRUE(log.take().empty());
    // No password and a wrong one must end alike. The File that opened the archive a moment ago is
    // used again, so a password left over from that success would show here.
    for (const char* wrong : {"", "wrong"}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(file->open(secret.c_str(), wrong));
        const Texts messages = log.take();
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages.back(), "Error opening file.");
        EXPECT_FALSE(file->openForAppend(secret.c_str(), "wrong"));
        EXPECT_FALSE(file->close());
        // Throws away what openForAppend logged, so the next round starts with an empty log.
        log.take();
    }
}

TEST_F(FileTest, AppendingToAPasswordArchiveNeedsThePasswordAndEncrypts) {
    const std::string secret = created("secret.kwfx", settings("pw"));
    formatapitest::LogCapture log;
    qen::PtrRef<File> file = newFile();
    // Without a password the append stops with a single message of its own, not the usual pair of
    // layer reason and summary line.
    EXPECT_FALSE(file->openForAppend(secret.c_str()));
    EXPECT_EQ(log.take(), Texts{"The file is password protected. A password is needed to append to it."});
    EXPECT_FALSE(file->close());

    ASSERT_TRUE(file->openForAppend(secret.c_str(), "pw"));
    // The entry is named with a backslash, while the listing below shows UserData/note.txt: the
    // name is stored with a forward slash. Reading it back with the backslash must still find it.
    ASSERT_TRUE(file->internal_access()->WriteDataString(KWString(L"UserData\\note.txt"), KWString(L"appended")));
    EXPECT_TRUE(file->close());
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(python(secret), "KWF.xml 1\nUserData/note.txt 1\n");
    // Python's zipfile cannot decrypt WinZip AES; 7-Zip can.
    EXPECT_EQ(formatapitest::run("7zz e -so -ppw '" + secret + "' UserData/note.txt | tr -d '\\000'"), "appended");

    ASSERT_TRUE(file->open(secret.c_str(), "pw"));
    KWString text;
    EXPECT_TRUE(file->internal_access()->ReadDataString(KWString(L"UserData\\note.txt"), &text));
    EXPECT_EQ(std::wstring(text.GetWideChars()), L"appended");
    EXPECT_TRUE(file->close());
}

// An append rewrites the vendor information in the main document. The names of the foreign maker
// must survive, while its id 42 is replaced by 1.
TEST_F(FileTest, AppendingWritesTheVendorInformationBackWithOurVendorId) {
    const std::string path = m_dir / "foreign.kwfx";
    {
        // KWFxAccess is used directly because FileSettings, as filled in these tests, has vendor
        // names but this archive also needs a foreign vendor id.
        KWFxAccess access;
        ASSERT_TRUE(access.Open(KWString(path.c_str()), KW_ZIP_CREATE));
        wvk::ref<wvk::XmlDocument> doc =
            access.CreateMainDocument(KWString(L"Solver"), KWString(L"Maker"), 42, nullptr);
        ASSERT_TRUE(access.WriteXmlFile(KWString(L"KWF.xml"), *doc, false));
        ASSERT_TRUE(access.Close());
    }
    qen::PtrRef<File> file = newFile();
    ASSERT_TRUE(file->openForAppend(path.c_str()));
    // The append writes KWF.xml again under a name the archive already holds, so existing entries
    // must be replaceable and the archive writable.
    EXPECT_TRUE(file->internal_access()->GetReplaceExisting());
    EXPECT_FALSE(file->internal_access()->IsReadOnly());
    EXPECT_TRUE(file->close());

    // The vendor information is read through KWFxAccess, since File::open does not bring it into
    // the settings.
    KWFxAccess access;
    ASSERT_TRUE(access.Open(KWString(path.c_str()), KW_ZIP_OPEN_READONLY));
    int vendorId = -1;
    KWString vendor;
    KWString application;
    ASSERT_TRUE(access.GetVendorInfo(&vendorId, &vendor, &application));
    EXPECT_EQ(vendorId, 1);
    EXPECT_EQ(std::wstring(vendor.GetWideChars()), L"Maker");
    EXPECT_EQ(std::wstring(application.GetWideChars()), L"Solver");
}

// One File runs through several archives without a close between them. Each new create, open or
// openForAppend must first finish the archive in hand, and so must release. An archive reaches the
// disk only when it is finished, so isKWFxFile on the previous path shows whether that happened.
TEST_F(FileTest, AnArchiveStillOpenIsFinishedBeforeTheNextOneAndOnRelease) {
    const std::string first = m_dir / "first.kwfx";
    const std::string second = m_dir / "second.kwfx";
    const std::string third = m_dir / "third.kwfx";
    const std::string released = m_dir / "released.kwfx";
    qen::PtrRef<File> file = newFile();
    ASSERT_TRUE(file->create(first.c_str(), settings()));
    ASSERT_TRUE(file->create(second.c_str(), settings()));
    EXPECT_TRUE(File::isKWFxFile(first.c_str()));
    // open finishes the archive being written too.
    ASSERT_TRUE(file->open(first.c_str()));
    EXPECT_TRUE(File::isKWFxFile(second.c_str()));
    ASSERT_TRUE(file->create(third.c_str(), settings()));
    ASSERT_TRUE(file->openForAppend(second.c_str()));
    EXPECT_TRUE(File::isKWFxFile(third.c_str()));
    {
        // The only reference ends with this block, so the check after it sees the result of the
        // destructor's close.
        qen::PtrRef<File> dropped = newFile();
        ASSERT_TRUE(dropped->create(released.c_str(), settings()));
    }
    EXPECT_TRUE(File::isKWFxFile(released.c_str()));
    EXPECT_TRUE(file->close());
    // The close before this one ended the last session; with nothing open the answer is false
    // again.
    EXPECT_FALSE(file->close());
}

// A database, a case and a text, then a name refused (README's rule: only
// an explicit close commits that session). Released or reused instead, the
// session goes with one warning that names the refused write.
TEST_F(FileTest, ASessionDiscardedForAFailedWriteSaysSoOnceAndNamesTheWrite) {
    // Makes valid writes first and then two refused ones. The valid writes show that a failure
    // discards the whole session, and the second refusal shows that the first is the one kept for
    // the warning.
    auto fill = [](File* file, int id) {
        qen::PtrRef<qen::kwfx::Database> database = smallModel(file, id);
        qen::PtrRef<qen::kwfx::Case> view(new qen::kwfx::Case(file, "View", id, id));
        EXPECT_TRUE(file->addUserTextFile("notes" + std::to_string(id), "text"));
        EXPECT_FALSE(file->addUserTextFile("a/b", "refused"));
        EXPECT_FALSE(file->addUserTextFile("c/d", "refused too: the first is named"));
    };
    const std::string existing = created("existing.kwfx", settings());
    // The bytes of the archive before any append, compared after the appending rows to show that
    // not even the vendor information was rewritten.
    const std::string old = TempDir::read(existing);
    const std::string other = m_dir / "other.kwfx";
    const struct {
        bool append;
        const char* end; // "release", or "reuse" (a create of another path)
    } rows[] = {{false, "release"}, {true, "release"}, {false, "reuse"}, {true, "reuse"}};
    for (const auto& row : rows) {
        const std::string path = row.append ? existing : m_dir / "new.kwfx";
        SCOPED_TRACE(path + ", " + row.end);
        formatapitest::LogCapture log({"qen.comp.kwfx"}, 2);
        qen::PtrRef<File> file = newFile();
        ASSERT_TRUE(row.append ? file->openForAppend(path.c_str()) : file->create(path.c_str(), settings()));
        fill(file.get(), 3);
        // Drops the messages of the two refusals, leaving only the discard warning to be compared
        // below.
        log.take();
        if (std::string(row.end) == "release") {
            file = nullptr;
        } else {
            // The failure belongs to the old session alone: the new create succeeds and its close
            // commits as usual.
            ASSERT_TRUE(file->create(other.c_str(), settings()));
            EXPECT_TRUE(file->close());
        }
        EXPECT_EQ(log.take(),
                  Texts{"Session discarded at " + std::string(row.end) +
                        " of the file, nothing of it written (an archive appended to stays as it was): the write "
                        "File::addUserTextFile(\"a/b\") failed in it, and such a session is committed only by an "
                        "explicit close."});
        // An appended archive must be byte for byte the old one; a created one must not exist at
        // all. Both creating rows use new.kwfx, which works because neither leaves a file there.
        if (row.append)
            EXPECT_EQ(TempDir::read(path), old);
        else
            EXPECT_NE(access(path.c_str(), F_OK), 0);
    }
}

// The refused name the warning names is shown as the refusal shows it: a
// NUL, a line break or an escape in it would cut or split the warning.
TEST_F(FileTest, TheDiscardWarningShowsARefusedNameOnOneLine) {
    // The length 3 is needed for the first name: without it the string would end at the NUL and
    // hold only "n".
    const std::wstring names[] = {std::wstring(L"n\0m", 3), L"a\nb", L"p\x1b[31mq"};
    for (const std::wstring& name : names) {
        formatapitest::LogCapture log({"qen.comp.kwfx"}, 2);
        {
            qen::PtrRef<File> file = newFile();
            ASSERT_TRUE(file->create((m_dir / "named.kwfx").c_str(), settings()));
            EXPECT_FALSE(file->addUserTextFile(qen::Str(name), "refused"));
        }
        const Texts logged = log.take();
        // The refusal comes first and the discard warning second, the latter logged when the block
        // above released the File.
        ASSERT_EQ(logged.size(), 2u);
        // Only the offending character becomes a question mark. For the escape sequence that
        // leaves "[31m" readable, as "p?[31mq".
        const std::string shown = name[0] == L'n' ? "n?m" : name[0] == L'a' ? "a?b" : "p?[31mq";
        EXPECT_EQ(logged[1], "Session discarded at release of the file, nothing of it written (an archive appended to "
                             "stays as it was): the write File::addUserTextFile(\"" +
                                 shown +
                                 "\") failed in it, and such a session is committed only by an explicit close.");
    }
}

// KWF.xml as the SDK writes it: a create that registers nothing keeps the
// XML declaration; every rewrite (a registration, an append's vendor
// information) starts at the root, and the line break before an end tag read
// back is printed as one line of references after the start tag of each
// element with children. Later rewrites keep that shape, also over an
// earlier version's archive.
TEST_F(FileTest, TheMainDocumentKeepsOneShapeOverAppends) {
    // Opens for append and closes, with nothing added, the given number of times, each with a new
    // File. The main document is read after every round, so a shape that grows by a line per
    // append is caught, not just the last state.
    auto appendTimes = [&](const std::string& path, int times) {
        std::vector<std::string> texts;
        for (int i = 0; i < times; ++i) {
            qen::PtrRef<File> file = newFile();
            EXPECT_TRUE(file->openForAppend(path.c_str()));
            EXPECT_TRUE(file->close());
            texts.push_back(formatapitest::mainDocument(path));
        }
        return texts;
    };
    const std::string empty = created("plain.kwfx", settings());
    const std::string fresh = formatapitest::mainDocument(empty);
    // A compare result of 0 over the first five characters means the text starts with the
    // declaration.
    EXPECT_EQ(fresh.compare(0, 5, "<?xml"), 0) << fresh;
    EXPECT_EQ(fresh.find("&#x"), std::string::npos) << fresh;

    const std::string registered = m_dir / "registered.kwfx";
    {
        qen::PtrRef<File> file = newFile();
        ASSERT_TRUE(file->create(registered.c_str(), settings()));
        qen::PtrRef<qen::kwfx::Database> database = smallModel(file.get(), 0);
        qen::PtrRef<qen::kwfx::Case> view(new qen::kwfx::Case(file.get(), "View", 0, 0));
        ASSERT_TRUE(file->close());
    }
    const std::string written = formatapitest::mainDocument(registered);
    EXPECT_EQ(written.compare(0, 4, "<KWF"), 0) << written;
    // The start of the document after the root's start tag: a reference line for the root, then
    // FileInfo with its own. The comparison begins at the first line break, so the attributes of
    // the root are left out.
    const std::string lines = "\n\t&#x0A;\n\t<FileInfo>\n\t\t&#x0A;&#x09;\n";
    EXPECT_EQ(written.compare(written.find('\n'), lines.size(), lines), 0) << written;
    // The case joined at the last rewrite; the next gives "Cases" its line.
    std::string shape = written;
    // The 9 characters replaced are a tab, "<Cases>" and the line break. The shape expected is the
    // same after the first, second and third append.
    shape.replace(shape.find("\t<Cases>\n"), 9, "\t<Cases>\n\t\t&#x0A;&#x09;\n");
    for (const std::string& text : appendTimes(registered, 3)) EXPECT_EQ(text, shape);

    // Derives the expected text from the fresh one: the declaration goes, then the root and
    // FileInfo get their reference lines. The 11 is the length of "<FileInfo>" and its line break.
    // Cases and Databases have no children here and so get no line.
    std::string emptyShape = fresh.substr(fresh.find("<KWF"));
    emptyShape.insert(emptyShape.find('\n') + 1, "\t&#x0A;\n");
    emptyShape.insert(emptyShape.find("<FileInfo>\n") + 11, "\t\t&#x0A;&#x09;\n");
    for (const std::string& text : appendTimes(empty, 3)) EXPECT_EQ(text, emptyShape);

    // Written by an earlier version in that shape: it stays.
    const std::string earlier =
        m_dir.write("earlier.kwfx", TempDir::read(QEN_FORMAT_API_TEST_DATA "/retried-renamed-a1d084e.kwfx"));
    // Taken from a copy in the temporary folder, so the appends leave the stored test data as it
    // is.
    const std::string before = formatapitest::mainDocument(earlier);
    // Confirms that the stored archive already has the reference lines; otherwise the comparisons
    // after it would not test that they are kept.
    ASSERT_NE(before.find("\t\t&#x0A;&#x09;\n"), std::string::npos);
    for (const std::string& text : appendTimes(earlier, 3)) EXPECT_EQ(text, before);
    qen::PtrRef<File> file = newFile();
    ASSERT_TRUE(file->open(earlier.c_str()));
    EXPECT_EQ(file->databaseCount(), 1u);
    EXPECT_TRUE(file->close());
}

TEST_F(FileTest, AnArchiveThatCannotBeFinishedIsNeitherKeptOpenNorLeaked) {
    // The archive's folder disappears before the archive is finished.
    const std::string folder = m_dir / "gone";
    const std::string path = folder + "/a.kwfx";
    // Leaves File with an archive whose folder is gone. rmdir succeeds only on an empty folder, so
    // it also proves that create wrote nothing there. The folder is removed each time, so the
    // helper can be called again.
    auto createInFolder = [&](File& file) {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(file.create(path.c_str(), settings()));
        // Nothing is written there before the close.
        ASSERT_EQ(rmdir(folder.c_str()), 0);
    };
    formatapitest::LogCapture log;
    qen::PtrRef<File> file = newFile();
    createInFolder(*file);
    EXPECT_FALSE(file->close());
    EXPECT_EQ(log.take().back(), "Error writing file.");
    // close keeps the archive object; the next close lets it go, quietly
    // and false: the archive was not written.
    EXPECT_NE(file->internal_access(), nullptr);
    EXPECT_FALSE(file->close());
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(file->internal_access(), nullptr);

    // create goes on with its new archive when finishing the old one fails.
    createInFolder(*file);
    const std::string next = m_dir / "next.kwfx";
    // The return value speaks for the new archive alone. The failure of the old one is seen only
    // in the log.
    EXPECT_TRUE(file->create(next.c_str(), settings()));
    EXPECT_EQ(log.take().back(), "Error writing file.");
    EXPECT_TRUE(file->close());
    EXPECT_TRUE(File::isKWFxFile(next.c_str()));

    // Released unfinished: the destructor's close fails, nothing is left.
    createInFolder(*file);
    file = nullptr;
    EXPECT_EQ(log.take().back(), "Error writing file.");
}

// Each change parses the main document into a tree of its own: a new
// database parses it twice (its id checked, then registered), a new case
// once (registered at close). An open's queries (the count of databases,
// per database its entry by index and by id, the count of cases, per case
// the count again and its entry) are answered from its one parse; an append
// parses it once more to write the vendor information, and once again for
// the queries after that write.
TEST_F(FileTest, TheMainDocumentIsParsedOnlyAsOftenAsEachStepAsks) {
    using qen::PtrRef;
    using namespace qen::kwfx;
    const std::string path = m_dir / "parses.kwfx";
    // The counter belongs to the class and goes on across tests, so only differences from this
    // starting value mean anything.
    unsigned long last = KWFxAccess::MainDocumentParses();
    // Returns the parses since its last call and moves the mark. Each call therefore resets the
    // count, also when its result is ignored.
    const auto parses = [&last] {
        const unsigned long now = KWFxAccess::MainDocumentParses();
        const unsigned long made = now - last;
        last = now;
        return made;
    };
    // Declared outside the block so that all three cases still exist when close registers them.
    std::vector<PtrRef<Case>> cases;
    {
        PtrRef<File> file = newFile();
        ASSERT_TRUE(file->create(path.c_str(), settings()));
        EXPECT_EQ(parses(), 0u);
        for (const int id : {0, 1}) {
            PtrRef<Database> database(new Database(file.get(), "Model", id));
            EXPECT_EQ(parses(), 2u);
            PtrRef<StateInfoBlock> states(new StateInfoBlock);
            PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
            ASSERT_TRUE(states->addStateInfo(1, "", 0.0f, StateInfoBlock::TIME));
            ASSERT_TRUE(geometry->addElementBlock(0, 2, 7));
            EXPECT_TRUE(database->writeBlock(states.get()) && database->writeBlock(geometry.get()));
        }
        for (int i = 0; i < 3; ++i) cases.emplace_back(new Case(file.get(), "View", file->unusedFileCaseId(), 0));
        // Called only to move the mark: parses made while the cases were set up must not count
        // towards the close, which makes one for each of the three.
        parses();
        EXPECT_TRUE(file->close());
        EXPECT_EQ(parses(), 3u);
    }
    PtrRef<File> file = newFile();
    ASSERT_TRUE(file->open(path.c_str()));
    EXPECT_EQ(file->databaseCount(), 2u);
    EXPECT_EQ(file->fileCaseCount(), 3u);
    // One parse for the open and none for the two counts after it.
    EXPECT_EQ(parses(), 1u);
    // The File still has the same path open for reading, so this also ends that session. The three
    // parses are one to open, one for the vendor information and one for the queries after it.
    ASSERT_TRUE(file->openForAppend(path.c_str()));
    EXPECT_EQ(parses(), 3u);
    PtrRef<Case> added(new Case(file.get(), "Added", file->unusedFileCaseId(), 1));
    EXPECT_EQ(parses(), 0u);
    EXPECT_TRUE(file->close());
    // Choosing an unused id and making the case cost no parse; the single one is its registration
    // at close.
    EXPECT_EQ(parses(), 1u);
}

TEST_F(FileTest, IsKWFxFileWantsTheExtensionAnArchiveAndTheMainDocument) {
    const std::string path = created("model.kwfx", settings());
    // Same bytes under another name, here and in the next line, so the extension alone decides:
    // .KWFX in capitals is accepted, .zip is not.
    const std::string upper = m_dir.write("MODEL.KWFX", TempDir::read(path));
    const std::string zip = m_dir.write("model.zip", TempDir::read(path));
    // The right extension and even the name of the main document as content, but no archive.
    const std::string text = m_dir.write("text.kwfx", "KWF.xml");
    EXPECT_TRUE(File::isKWFxFile(path.c_str()));
    EXPECT_TRUE(File::isKWFxFile(upper.c_str()));
    EXPECT_FALSE(File::isKWFxFile(zip.c_str()));
    EXPECT_FALSE(File::isKWFxFile(text.c_str()));
    EXPECT_FALSE(File::isKWFxFile((m_dir / "none.kwfx").c_str()));
    EXPECT_FALSE(File::isKWFxFile(qen::Str()));
}

// A name may break several rules, yet it gets one message. The table fixes which rule wins:
// "sub/../../notes" is reported for its ".." at position 4, not for the separator at position 3.
// Only a whole part equal to ".." counts, so "..notes" and "notes.." pass.
TEST(FileEntryNames, OnlyNamesThatStayInTheirFolderPass) {
    struct Row {
        const wchar_t* name;
        const char* message; // null: valid
    };
    // A refusal names the reason and where it lies.
    const Row rows[] = {
        {L"notes", nullptr},
        {L"run.2", nullptr},
        {L"..notes", nullptr},
        {L"notes..", nullptr},
        {L"\u00e9t\u00e9", nullptr},
        {L"sub\\notes", "Given file name string holds a folder separator (at position 3): 'sub\\notes'."},
        {L"sub/notes", "Given file name string holds a folder separator (at position 3): 'sub/notes'."},
        {L"a/./b", "Given file name string holds a folder separator (at position 1): 'a/./b'."},
        {L"a\"b", "Given file name string holds a double quotation mark (at position 1): 'a\"b'."},
        {L"..", "Given file name string holds '..', which leads out of its folder (at position 0): '..'."},
        {L"../notes", "Given file name string holds '..', which leads out of its folder (at position 0): '../notes'."},
        {L"..\\notes",
         "Given file name string holds '..', which leads out of its folder (at position 0): '..\\notes'."},
        {L"sub/../../notes",
         "Given file name string holds '..', which leads out of its folder (at position 4): 'sub/../../notes'."},
        {L"sub\\..", "Given file name string holds '..', which leads out of its folder (at position 4): 'sub\\..'."},
        {L"/etc/passwd", "Given file name string starts with a folder separator (at position 0): '/etc/passwd'."},
        {L"\\notes", "Given file name string starts with a folder separator (at position 0): '\\notes'."},
        {L"C:notes", "Given file name string starts with a drive (at position 0): 'C:notes'."},
        {L"c:\\notes", "Given file name string starts with a drive (at position 0): 'c:\\notes'."},
        {L"line\nbreak", "Given file name string holds a control character (U+000A at position 4): 'line?break'."},
        {L"tab\there", "Given file name string holds a control character (U+0009 at position 3): 'tab?here'."},
        {L"del\u007f", "Given file name string holds a control character (U+007F at position 3): 'del?'."},
        {L"c1\u0085", "Given file name string holds a control character (U+0085 at position 2): 'c1?'."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(qen::Str(row.name).toUtf8());
        formatapitest::LogCapture log;
        // A null message stands for a valid name: the check must return true and log nothing.
        EXPECT_EQ(FilePrivate::checkEntryName(row.name), row.message == nullptr);
        EXPECT_EQ(log.take(), row.message ? Texts{row.message} : Texts{});
    }

    // A folder read from the archive may lie below another folder; the rest
    // of the rules hold.
    const Row folders[] = {
        {L"Case0", nullptr},
        {L"Views/Case0", nullptr},
        {L"Views\\Case0", nullptr},
        {L"a \"b\"", nullptr},
        {L"Views/../Case0", "Case folder holds '..', which leads out of its folder (at position 6): 'Views/../Case0'."},
        {L"/Case0", "Case folder starts with a folder separator (at position 0): '/Case0'."},
        {L"C:Case0", "Case folder starts with a drive (at position 0): 'C:Case0'."},
        {L"Views/\x1b", "Case folder holds a control character (U+001B at position 6): 'Views/?'."},
    };
    // checkEntryPath allows separators and quotation marks, which checkEntryName refuses, but
    // keeps the rules on "..", a leading separator, a drive and control characters. The second
    // argument becomes the start of the message.
    for (const Row& row : folders) {
        SCOPED_TRACE(qen::Str(row.name).toUtf8());
        formatapitest::LogCapture log;
        EXPECT_EQ(FilePrivate::checkEntryPath(row.name, "Case folder"), row.message == nullptr);
        EXPECT_EQ(log.take(), row.message ? Texts{row.message} : Texts{});
    }
}

} // namespace
} // namespace file_test
