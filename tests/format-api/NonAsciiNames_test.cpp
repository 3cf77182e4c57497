// Paths, database, state and case names, user text file names and texts of any
// script reach the disk and the archive as the caller wrote them, whether
// given as UTF-8 bytes (const char*, std::string) or as wide text; what
// cannot be written as UTF-8 is refused, never stored shortened.

#include "FormatApiTestSupport.h"
#include "TempDir.h"
#include "qen/Image.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace non_ascii_names_test {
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

// One text in two spellings. Both members of a row must denote the same characters, because the
// tests write one form and compare with the other.
struct Name {
    const char* utf8;
    const wchar_t* wide;
};

// The rows cover characters of two, three and four UTF-8 bytes; the last one also needs a
// surrogate pair where wchar_t has 16 bits. Rows 2 and 4 are used by index in the user text below,
// so keep their places when adding names.
const Name kNames[] = {
    {"M\xC3\xBCller", L"M\u00FCller"},
    {"J\xC3\xBCrgen", L"J\u00FCrgen"},
    {"\xE6\x95\xB0\xE6\x8D\xAE", L"\u6570\u636E"},
    {"\xCE\xA9mega", L"\u03A9mega"},
    {"\xF0\x9F\x9A\x80", L"\U0001F680"},
};

// Selects which Str constructor receives the text: the one for a C string, for std::string or for
// std::wstring.
enum class Form { CharPointer, StdString, WideString };

// The caller's text in the given form.
Str as(Form form, const std::string& utf8, const std::wstring& wide) {
    switch (form) {
    case Form::CharPointer:
        return Str(utf8.c_str());
    case Form::StdString:
        return Str(utf8);
    case Form::WideString:
        // Leaves the switch for the return below it, which gives the function a result on every
        // path.
        break;
    }
    return Str(wide);
}

// Widens char by char, which is right for ASCII only: a multi-byte UTF-8 character would become
// several wrong wide ones. It is therefore used for the temporary folder's path, never for the
// names under test.
std::wstring widenAscii(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

class NonAsciiNames : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }

    // Per archive as Python's zipfile sees it: the user text entries with
    // their bytes in hexadecimal, and whether the main document and the case
    // document hold the given UTF-8 name.
    static std::string zipfileView(const std::string& path, const std::string& utf8Name) {
        // The name travels to Python as hexadecimal, so neither shell quoting nor the locale can
        // alter it. The script stands in single quotes for the shell and so must use double quotes
        // inside. Its last line prints two booleans, first for KWF.xml, then for Case0/Case.xml.
        return formatapitest::run("'" + std::string(QEN_PYTHON3) +
                                  "' -c 'import sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "name = bytes.fromhex(sys.argv[2])\n"
                                  "for n in z.namelist():\n"
                                  "    if n.startswith(\"UserData/\"): print(n.encode().hex(), z.read(n).hex())\n"
                                  "print(name in z.read(\"KWF.xml\"), name in z.read(\"Case0/Case.xml\"))' '" +
                                  path + "' " + formatapitest::hex(utf8Name));
    }

    // gtest builds a new fixture object for each test, so each test starts with its own folder;
    // checks of the whole folder content depend on that.
    TempDir m_dir;
};

// Runs three forms times five names, fifteen archives in all. Each is written, inspected by
// zipfile and unzip, extended by an append and read back, so a name damaged on the way in is told
// apart from one damaged on the way out.
TEST_F(NonAsciiNames, WrittenListedAndReadBackInEveryForm) {
    const struct {
        Form form;
        const char* label;
    } forms[] = {{Form::CharPointer, "const char*"}, {Form::StdString, "std::string"}, {Form::WideString, "wstring"}};
    // Counts across both loops, giving folders f0 to f14 without a clash.
    int n = 0;
    for (const auto& f : forms) {
        for (const Name& name : kNames) {
            SCOPED_TRACE(std::string(f.label) + " " + name.utf8);
            // A folder of its own per archive, so the listing checks one name.
            const std::string folder = "f" + std::to_string(n++);
            ASSERT_EQ(::mkdir((m_dir / folder).c_str(), 0755), 0);
            const std::string utf8Path = m_dir / folder + "/" + name.utf8 + ".kwfx";
            const std::wstring widePath = widenAscii(m_dir / folder) + L"/" + name.wide + L".kwfx";
            // The text mixes the current name with a three-byte and a four-byte character, a line
            // break and accented letters, so that each run covers several encoded lengths in the
            // content too.
            const std::string utf8Text = std::string("Notes of ") + name.utf8 + "\n" + kNames[2].utf8 + " " +
                                         kNames[4].utf8 + " \xC3\xA9t\xC3\xA9";
            const std::wstring wideText =
                std::wstring(L"Notes of ") + name.wide + L"\n" + kNames[2].wide + L" " + kNames[4].wide + L" \u00E9t\u00E9";
            const Str path = as(f.form, utf8Path, widePath);
            const Str text = as(f.form, utf8Text, wideText);
            // Built from the wide spelling whatever the form under test, so all forms are held to
            // the same expected value.
            const Str expectedName(name.wide);
            // Guards the test's own data: if the two spellings differed, the later content checks
            // would fail for a reason that has nothing to do with the archive.
            ASSERT_EQ(text, Str(wideText));
            {
                formatapitest::LogCapture log;
                PtrRef<File> file(new File);
                ASSERT_TRUE(file->create(path, FileSettings()));
                PtrRef<Database> database(new Database(file.get(), as(f.form, name.utf8, name.wide), 1));
                // The state block carries the name under test as a state name. Together with the
                // geometry block it also gives the database the content it needs for the file to
                // close.
                PtrRef<StateInfoBlock> states(new StateInfoBlock);
                ASSERT_TRUE(states->addStateInfo(1, as(f.form, name.utf8, name.wide), 0.5f, StateInfoBlock::TIME));
                ASSERT_TRUE(database->writeBlock(states.get()));
                PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
                ASSERT_TRUE(geometry->addElementBlock(0, 2, 7));
                ASSERT_TRUE(database->writeBlock(geometry.get()));
                PtrRef<Case> view(new Case(file.get(), as(f.form, name.utf8, name.wide), 0, 1));
                EXPECT_TRUE(file->addUserTextFile(as(f.form, name.utf8, name.wide), text));
                EXPECT_TRUE(file->close());
                // Accepted names must pass without any message, not merely succeed.
                EXPECT_EQ(log.take(), Texts());
            }
            // On disk under the very name asked for, alone in its folder.
            EXPECT_TRUE(TempDir::exists(utf8Path));
            EXPECT_TRUE(File::isKWFxFile(path));

            const std::string entry = std::string("UserData/") + name.utf8 + ".txt";
            // The stored text ends with a zero byte, hence the added "00" after its hexadecimal
            // form. "True True" says that both documents hold the name as plain UTF-8 bytes.
            EXPECT_EQ(zipfileView(utf8Path, name.utf8),
                      formatapitest::hex(entry) + " " + formatapitest::hex(utf8Text) + "00\nTrue True\n");
            // The UTF-8 locale lets unzip print the name as it is, so the raw bytes can be
            // searched for in its output.
            const std::string listed = formatapitest::run("LC_ALL=C.UTF-8 unzip -l '" + utf8Path + "'");
            EXPECT_NE(listed.find(entry), std::string::npos) << listed;

            {
                PtrRef<File> file(new File);
                ASSERT_TRUE(file->openForAppend(path));
                // The suffix "2" keeps the appended text from taking the place of the first one;
                // both must be listed on reading, in the order they were added.
                EXPECT_TRUE(file->addUserTextFile(as(f.form, name.utf8, name.wide) + Str("2"), text));
                EXPECT_TRUE(file->close());
            }
            formatapitest::LogCapture log;
            PtrRef<File> file(new File);
            ASSERT_TRUE(file->open(path));
            ASSERT_EQ(file->databaseCount(), 1u);
            EXPECT_EQ(file->database(0)->name(), expectedName);
            PtrRef<Block> states = file->database(0)->blockByIndex(Block::STATEINFO, 0);
            ASSERT_TRUE(states);
            // The cast relies on the block having been asked for as STATEINFO.
            EXPECT_EQ(static_cast<StateInfoBlock*>(states.get())->stateName(0), expectedName);
            ASSERT_EQ(file->fileCaseCount(), 1u);
            EXPECT_EQ(file->fileCase(0)->name(), expectedName);
            ASSERT_EQ(file->userTextFileCount(), 2u);
            EXPECT_EQ(file->userTextFileName(0), expectedName);
            EXPECT_EQ(file->userTextFileName(1), expectedName + Str("2"));
            EXPECT_EQ(file->userTextFileContent(0), Str(wideText));
            EXPECT_EQ(file->userTextFileContent(1), Str(wideText));
            EXPECT_TRUE(file->close());
            EXPECT_EQ(log.take(), Texts());
        }
    }
}

TEST_F(NonAsciiNames, TextsUtf8CannotHoldAreRefused) {
    formatapitest::LogCapture log;
    PtrRef<File> file(new File);

    // Latin-1 bytes are no UTF-8: the byte stays a character of its own that
    // no path can hold, and the file is not made under a shortened name. The
    // log names the byte.
    const std::string latin1 = m_dir / "M\xFCller.kwfx";
    // Positions count from 0 over the whole path. After the folder come "/" and "M", so the byte
    // stands at folder length + 2: for a folder of 10 characters, at 12. The message shows "?" in
    // its place.
    const std::string pathMessage = "File name string holds a byte that is not UTF-8 (byte 0xFC at position " +
                                    std::to_string(m_dir.path().size() + 2) + "): '" + m_dir.path() +
                                    "/M?ller.kwfx'.";
    // The three calls hand over the same bytes as a C string, a std::string and a Str, and must
    // log the same message.
    EXPECT_FALSE(file->create(latin1.c_str(), FileSettings()));
    EXPECT_EQ(log.take(), Texts{pathMessage});
    EXPECT_FALSE(file->open(latin1));
    EXPECT_EQ(log.take(), Texts{pathMessage});
    EXPECT_FALSE(file->openForAppend(Str(latin1.c_str())));
    EXPECT_EQ(log.take(), Texts{pathMessage});
    // A lone surrogate is a wide character with no UTF-8 form, so the message speaks of a
    // character here, not of a byte.
    EXPECT_FALSE(file->create(Str(L"\xD800.kwfx"), FileSettings()));
    EXPECT_EQ(log.take(),
              Texts{"File name string holds a character that cannot be written as UTF-8 (at position 0): '?.kwfx'."});
    // Password messages give neither position nor text, unlike those for paths, so no part of a
    // password reaches the log.
    FileSettings latin1Password;
    latin1Password.password = "p\xE4ss";
    EXPECT_FALSE(file->create((m_dir / "pw.kwfx").c_str(), latin1Password));
    EXPECT_EQ(log.take(), Texts{"Password string holds a byte that is not UTF-8."});
    // No pw.kwfx exists at this point, yet the only message is about the password: it is checked
    // before a missing file would be reported.
    EXPECT_FALSE(file->open((m_dir / "pw.kwfx").c_str(), latin1Password.password));
    EXPECT_EQ(log.take(), Texts{"Password string holds a byte that is not UTF-8."});
    latin1Password.password = Str(L"p\xD800ss");
    EXPECT_FALSE(file->create((m_dir / "pw.kwfx").c_str(), latin1Password));
    EXPECT_EQ(log.take(), Texts{"Password string holds a character that cannot be written as UTF-8."});
    // The -A option lists hidden files as well, so a leftover under any name in the folder would
    // show up.
    EXPECT_EQ(formatapitest::run("ls -A '" + m_dir.path() + "'"), "");

    // Entry names and texts in an archive being written.
    const std::string path = m_dir / "entries.kwfx";
    // The same File object is used after all these refusals, which shows that a refused create or
    // open leaves it usable.
    ASSERT_TRUE(file->create(path.c_str(), FileSettings()));
    PtrRef<Case> view(new Case(file.get(), "View", 0, 0));
    // The position counts within the name the caller gave, not within the archive entry's full
    // path: "J" is at 0, the byte at 1.
    const std::string entryMessage =
        "Given file name string holds a byte that is not UTF-8 (byte 0xFC at position 1): 'J?rgen'.";
    EXPECT_FALSE(file->addUserTextFile("J\xFCrgen", "text"));
    EXPECT_EQ(log.take(), Texts{entryMessage});
    PtrRef<qen::Image> image(new qen::Image);
    // A valid image of one pixel, so that only the name can be the reason for the refusal.
    const unsigned char rgba[4] = {1, 2, 3, 255};
    image->setFromRgba(rgba, 1, 1);
    EXPECT_FALSE(view->addImage("J\xFCrgen", image.get()));
    EXPECT_EQ(log.take(), Texts{entryMessage});
    EXPECT_FALSE(file->addUserTextFile("notes", "caf\xE9"));
    EXPECT_EQ(log.take(), Texts{"Given file content string holds a byte that is not UTF-8 (byte 0xE9 at position 3)."});
    // The same content check for wide text: "x" is at 0 and the lone surrogate at 1, named by its
    // code point.
    EXPECT_FALSE(file->addUserTextFile("notes", Str(L"x\xDFFF")));
    EXPECT_EQ(log.take(),
              Texts{"Given file content string holds a character that cannot be written as UTF-8 (U+DFFF at position "
                    "1)."});
    // Texts bound for a document: the byte is named, not its widened value.
    view->setName("caf\xE9");
    EXPECT_EQ(log.take(), Texts{"Case name holds a byte that is not UTF-8 (byte 0xE9 at position 3)."});
    // 0x80 is a UTF-8 continuation byte and cannot begin a character, so it is refused even at
    // position 0.
    view->setDescription("\x80");
    EXPECT_EQ(log.take(), Texts{"Case description holds a byte that is not UTF-8 (byte 0x80 at position 0)."});
    // The setters are called without looking at a result, so the unchanged name and the log line
    // are what show the refusal.
    EXPECT_EQ(view->name(), Str("View"));
    // Refused names and texts do not spoil the archive being written; it still closes without a
    // message.
    EXPECT_TRUE(file->close());
    EXPECT_EQ(log.take(), Texts());

    const std::string names = formatapitest::run("'" + std::string(QEN_PYTHON3) +
                                                 "' -c 'import sys, zipfile\n"
                                                 "print(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))' '" +
                                                 path + "'");
    // Neither folder appears, so nothing was stored under a shortened or altered name, and no
    // empty entry was left behind.
    EXPECT_EQ(names.find("UserData"), std::string::npos) << names;
    EXPECT_EQ(names.find("Textures"), std::string::npos) << names;
}

TEST_F(NonAsciiNames, NulCharactersAreRefusedNotCut) {
    formatapitest::LogCapture log;
    const std::string dir = m_dir.path();
    const std::wstring wideDir = widenAscii(dir);
    // The explicit length is needed, since a constructor taking only the pointer would stop at the
    // NUL. It counts 7 characters for "/x.kwfx", 1 for the NUL and 4 for ".new", so 12.
    const Str nulPath(wideDir + std::wstring(L"/x.kwfx\0.new", 12));
    // "/x.kwfx" fills the seven places from the folder's length on, which puts the NUL at folder
    // length + 7.
    const std::string pathMessage = "File name string holds a NUL character (at position " +
                                    std::to_string(dir.size() + 7) + "): '" + dir + "/x.kwfx?.new'.";
    FileSettings nulPassword;
    // 1 + 1 + 18 characters. Cut at the NUL, this would become the one-letter password "a", and
    // the file would be protected by far less than the caller asked for.
    nulPassword.password = Str(std::wstring(L"a\0long secret phrase", 20));
    const std::string good = m_dir / "good.kwfx";
    {
        PtrRef<File> writer(new File);
        ASSERT_TRUE(writer->create(good.c_str(), FileSettings()));
        ASSERT_TRUE(writer->close());
    }
    // Kept to show below that the refused open and append calls did not touch the file.
    const std::string goodBytes = TempDir::read(good);

    PtrRef<File> file(new File);
    // The calls capture by reference and run in the loop below, all on the one File object, so the
    // locals they name must outlive the table.
    struct Refusal {
        const char* what;
        std::function<bool()> call;
        std::string message;
    } refusals[] = {
        {"create path", [&] { return file->create(nulPath, FileSettings()); }, pathMessage},
        {"open path", [&] { return file->open(nulPath); }, pathMessage},
        {"append path", [&] { return file->openForAppend(nulPath); }, pathMessage},
        {"create password", [&] { return file->create((m_dir / "pw.kwfx").c_str(), nulPassword); },
         "Password string holds a NUL character."},
        {"open password", [&] { return file->open(good.c_str(), nulPassword.password); },
         "Password string holds a NUL character."},
        {"append password", [&] { return file->openForAppend(good.c_str(), nulPassword.password); },
         "Password string holds a NUL character."},
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(r.call()) << r.what;
        // take() empties the log, so each row must produce exactly its own message and nothing
        // left over from the row before.
        EXPECT_EQ(log.take(), Texts{r.message}) << r.what;
    }
    // Cut at the NUL, this path would name the good archive and the answer would be true; false
    // shows that the whole string counts.
    EXPECT_FALSE(File::isKWFxFile(Str(widenAscii(good) + std::wstring(L"\0.new", 5))));
    // Neither x.kwfx, the shortened path, nor pw.kwfx was made.
    EXPECT_EQ(folderNames(dir), Texts{"good.kwfx"});
    EXPECT_EQ(TempDir::read(good), goodBytes);

    // Entry and image names in an archive being written.
    const std::string path = m_dir / "entries.kwfx";
    ASSERT_TRUE(file->create(path.c_str(), FileSettings()));
    PtrRef<Case> view(new Case(file.get(), "View", 0, 0));
    PtrRef<qen::Image> image(new qen::Image);
    const unsigned char rgba[4] = {1, 2, 3, 255};
    image->setFromRgba(rgba, 1, 1);
    // 5 characters, the NUL and 10 more make 16. A cut name would be stored as "notes", while the
    // part behind the NUL would climb out of the folder.
    const Str nulName(std::wstring(L"notes\0../../evil", 16));
    const std::string entryMessage =
        "Given file name string holds a NUL character (at position 5): 'notes?../../evil'.";
    EXPECT_FALSE(file->addUserTextFile(nulName, "text"));
    EXPECT_EQ(log.take(), Texts{entryMessage});
    // Image names go through the same check as user text names, with the same message.
    EXPECT_FALSE(view->addImage(nulName, image.get()));
    EXPECT_EQ(log.take(), Texts{entryMessage});
    EXPECT_TRUE(file->close());
    EXPECT_EQ(log.take(), Texts());
    PtrRef<File> reader(new File);
    ASSERT_TRUE(reader->open(path.c_str()));
    // The closed archive is read back, so this also rules out a text stored under the shortened
    // name "notes".
    EXPECT_EQ(reader->userTextFileCount(), 0u);
}

// A user text another writer stored under a name in code page 437, not
// flagged UTF-8 ("UserData/Gr\x81\xE1e.txt"), with or without an Info-ZIP
// Unicode path field: where the field names what the stored bytes read as
// (or none is there, or its CRC is another name's, so that ZIP readers pass
// it by) the archive opens, names the text "Grüße" as zipfile lists it, and
// takes an append; a field naming another name is refused. So is a second
// field of the stored name's CRC naming another name, which Info-ZIP's
// unzip lists the text by; a second one naming the same reads.
TEST_F(NonAsciiNames, UserTextNamedInCodePage437) {
    const std::string written = m_dir / "written.kwfx";
    {
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(written.c_str(), FileSettings()));
        // "XX" holds the place of the two code page 437 bytes. Placeholder and stored name both
        // have 18 bytes, so swapping them later shifts no offset in the archive.
        ASSERT_TRUE(file->addUserTextFile("GrXXe", Str(L"Gr\u00FC\u00DFe aus dem Solver")));
        ASSERT_TRUE(file->close());
    }
    // The literal is split because a hexadecimal escape takes every hex digit that follows:
    // unsplit, the "e" would be read as part of \x9F.
    const char* const gruesse = "UserData/Gr\xC3\xBC\xC3\x9F" "e.txt";
    const struct {
        const char* what;
        const char* named; // the field's name in UTF-8; null: no field
        // XORed into the first field's CRC: 0 leaves it matching the stored name, 1 makes it
        // belong to another name, so the field is passed over.
        int crcChange;
        bool opens;
        const char* second; // a second field's name (of the stored name's CRC); null: none
    } rows[] = {
        {"no field", nullptr, 0, true, nullptr},
        {"a field naming it", "UserData/Gr\xC3\xBC\xC3\x9F" "e.txt", 0, true, nullptr},
        {"a field naming another name", "UserData/Gr\xC3\xBCsse.txt", 0, false, nullptr},
        {"a field naming another name, of another name's CRC", "UserData/Gr\xC3\xBCsse.txt", 1, true, nullptr},
        {"two fields naming it", gruesse, 0, true, gruesse},
        {"a field naming it, then one naming another name", gruesse, 0, false, "UserData/evil.txt"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = m_dir / ("cp437-" + std::to_string(n++) + ".kwfx");
        // Copies the archive, giving the text entry a new ZipInfo with the row's fields, then
        // replaces the placeholder in the raw bytes. Two occurrences are required, the local
        // header's and the central directory's. The field size is 5 + name length, for one version
        // byte and a four-byte CRC: the 20-byte name of the second row gives 25. The CRC is taken
        // over the stored name, since that is what the finished archive holds.
        const std::string made = formatapitest::python(
            written, std::string("import sys, struct, zipfile, zlib\n"
                                 "stored, placeholder = b'UserData/Gr\\x81\\xe1e.txt', b'UserData/GrXXe.txt'\n"
                                 "named, change, out = bytes.fromhex('") +
                         (row.named ? formatapitest::hex(row.named) : "") + "'), " + std::to_string(row.crcChange) +
                         ", '" + path + "'\nsecond = bytes.fromhex('" +
                         (row.second ? formatapitest::hex(row.second) : "") + "')\n"
                         "with zipfile.ZipFile(sys.argv[1]) as z, zipfile.ZipFile(out, 'w') as w:\n"
                         "    for i in z.infolist():\n"
                         "        data = z.read(i)\n"
                         "        if i.filename == placeholder.decode():\n"
                         "            i = zipfile.ZipInfo(i.filename, i.date_time)\n"
                         "            if named: i.extra = struct.pack('<HHBI', 0x7075, 5 + len(named), 1,\n"
                         "                                            zlib.crc32(stored) ^ change) + named\n"
                         "            if second: i.extra += struct.pack('<HHBI', 0x7075, 5 + len(second), 1,\n"
                         "                                              zlib.crc32(stored)) + second\n"
                         "        w.writestr(i, data, zipfile.ZIP_DEFLATED)\n"
                         "b = open(out, 'rb').read()\n"
                         "assert b.count(placeholder) == 2\n"
                         "open(out, 'wb').write(b.replace(placeholder, stored))\n"
                         "print(ascii([n for n in zipfile.ZipFile(out).namelist() if n.startswith('UserData/')]))\n");
        // Confirms the setup before the SDK is asked: zipfile reads the unflagged bytes 0x81 and
        // 0xE1 as U+00FC and U+00DF, which ascii() prints as escapes.
        ASSERT_EQ(made, "['UserData/Gr\\xfc\\xdfe.txt']\n");
        const std::string bytes = TempDir::read(path);
        formatapitest::LogCapture log;
        PtrRef<File> file(new File);
        if (!row.opens) {
            EXPECT_FALSE(file->open(path.c_str()));
            EXPECT_FALSE(file->openForAppend(path.c_str()));
            const Texts logged = log.take();
            // Other lines may be logged as well; one naming the inconsistency is enough.
            EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
                return line.find("Zip archive inconsistent") != std::string::npos;
            })) << ::testing::PrintToString(logged);
            // Comparing inside EXPECT_TRUE keeps a failure from printing two whole archives. Even
            // the refused append must leave every byte as it was.
            EXPECT_TRUE(TempDir::read(path) == bytes);
            // Info-ZIP's unzip goes by the last field.
            if (row.second) {
                EXPECT_EQ(formatapitest::run("unzip -Z1 '" + path + "' | grep '^UserData/'"),
                          std::string(row.second) + "\n");
            }
            // The rest of the loop needs an archive that opens.
            continue;
        }
        ASSERT_TRUE(file->open(path.c_str()));
        ASSERT_EQ(file->userTextFileCount(), 1u);
        EXPECT_EQ(file->userTextFileName(0), Str(L"Gr\u00FC\u00DFe"));
        EXPECT_EQ(file->userTextFileContent(0), Str(L"Gr\u00FC\u00DFe aus dem Solver"));
        EXPECT_TRUE(file->close());
        ASSERT_TRUE(file->openForAppend(path.c_str()));
        EXPECT_TRUE(file->addUserTextFile("more", "appended"));
        EXPECT_TRUE(file->close());
        ASSERT_TRUE(file->open(path.c_str()));
        ASSERT_EQ(file->userTextFileCount(), 2u);
        // The first name must still read the same after the append, and the new text comes second.
        EXPECT_EQ(file->userTextFileName(0), Str(L"Gr\u00FC\u00DFe"));
        EXPECT_EQ(file->userTextFileName(1), Str("more"));
        EXPECT_TRUE(file->close());
        // A field passed over because of its CRC is no reason for a message either.
        EXPECT_EQ(log.take(), Texts());
        // "ok" is printed only if both tools exit with zero, so a complaint from either about the
        // appended archive leaves the output empty.
        EXPECT_EQ(
            formatapitest::run("unzip -tq '" + path + "' >/dev/null && 7zz t '" + path + "' >/dev/null && echo ok"),
            "ok\n");
    }
}

} // namespace
} // namespace non_ascii_names_test
