/*
 * Drives the case part of the public interface through real archives: each test creates or opens a
 * file in a temporary folder, sets or reads a case, closes the file, and then looks at the result
 * both through a second open and through Python's zipfile. Textures go in at the addImage call,
 * while the document, description, snapshot and properties follow at close, so most checks stand
 * after close. Log captures pin the exact messages and their order, an empty list meaning silence.
 * Faulty archives are made by rewriting or damaging a good one.
 */
#include "AssertRecorder.h"
#include "Case_p.h"
#include "FormatApiTestSupport.h"
#include "TempDir.h"
#include "qen/Image.h"
#include "qen/PropertySet.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/File.h"
#include "wvk/XmlDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace case_test {
namespace {

using qen::Image;
using qen::PropertySet;
using qen::PropertySetCollection;
using qen::PtrRef;
using qen::Str;
using qen::Variant;
using qen::kwfx::Case;
using qen::kwfx::File;
using qen::kwfx::FileSettings;

using Texts = std::vector<std::string>;

// 2 x 2 pixels whose alpha varies: the archive keeps R, G, B only.
PtrRef<Image> smallImage(unsigned char base = 1) {
    // 2 x 2 pixels of 4 bytes. With base 1 the colour bytes run on without a gap, 1, 2, 3 for the
    // first pixel up to 10, 11, 12 for the last, which is the 0102...0c expected of the raw
    // texture entry. The base must stay at or below 244, or the last byte (base + 11) wraps round.
    std::vector<unsigned char> rgba(16);
    for (unsigned char i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(base + 3 * i);
        rgba[4 * i] = c;
        rgba[4 * i + 1] = static_cast<unsigned char>(c + 1);
        rgba[4 * i + 2] = static_cast<unsigned char>(c + 2);
        // Alpha is 0, 80, 160 and 240, so no two pixels share one. A comparison that took alpha in
        // would differ after a round trip, which is why the tests compare through rgbOf.
        rgba[4 * i + 3] = static_cast<unsigned char>(i * 80);
    }
    PtrRef<Image> image(new Image);
    image->setFromRgba(rgba.data(), 2, 2);
    return image;
}

// Drops alpha, so that an image read back from a raw texture entry can be compared with the one
// that was handed in.
std::vector<unsigned char> rgbOf(const Image& image) {
    // The cast comes first so that the product is formed in size_t and not in the unsigned type of
    // width() and height().
    std::vector<unsigned char> rgb(static_cast<size_t>(image.width()) * image.height() * 3);
    image.getAsRgb(rgb.data(), rgb.size());
    return rgb;
}

// Makes a set of one value. Callers hand the result on with .get() from a temporary handle that
// ends with the statement, so from then on the set lives through the collection it was added to.
PtrRef<PropertySet> propertySet(const char* classType, const char* key, const Variant& value) {
    PtrRef<PropertySet> set(new PropertySet(classType));
    set->setValue(key, value);
    return set;
}

// A collection that passes the schema check, with one text value and one integer. The order and
// the count are relied on elsewhere: the round trip reads camera at index 0 and cutting_plane at
// index 1, and the View rows expect 2 sets.
PtrRef<PropertySetCollection> validProperties() {
    PtrRef<PropertySetCollection> collection(new PropertySetCollection);
    collection->addPropertySet(propertySet("camera", "projection_type", Variant("ortho")).get());
    collection->addPropertySet(propertySet("cutting_plane", "id", Variant(3)).get());
    return collection;
}

// Fixture of the tests below. googletest makes a new object for each test, so m_dir is not shared
// between them and the same file name can be used in several tests.
class CaseTest : public ::testing::Test {
protected:
    // Runs ahead of each test body, so that no File or Case of a test is made before instance()
    // has been called.
    void SetUp() override { formatapitest::instance(); }

    // The same name gives the same path within one test. The row loops count on this: each row
    // copies or creates over the archive the row before it left.
    std::string path(const std::string& name) const { return m_dir.file(name); }

    // Uses EXPECT because an ASSERT macro can only return from a void function. A failed create is
    // therefore recorded and the file is returned all the same.
    static PtrRef<File> createdFile(const std::string& path) {
        PtrRef<File> file(new File);
        EXPECT_TRUE(file->create(path.c_str(), FileSettings()));
        return file;
    }

    // Opens for reading, or for appending where the case is to be changed and written again. A
    // failed open is only recorded here, so callers assert fileCaseCount() before they follow the
    // pointer fileCase() gives.
    static PtrRef<File> openedFile(const std::string& path, bool forAppend = false) {
        PtrRef<File> file(new File);
        EXPECT_TRUE(forAppend ? file->openForAppend(path.c_str()) : file->open(path.c_str()));
        return file;
    }

    // Python's zipfile over the archive; the script sees z, re, struct, ET.
    static std::string python(const std::string& archive, const std::string& script) {
        // Common head of the scripts. attrs works on the raw text of a tag and not on a parsed
        // element, so it keeps the attribute order, shows xmlns and leaves entities as written:
        // Name="Front &amp; back" comes out as Name=Front &amp; back.
        const std::string program = "import sys, re, struct, zipfile, xml.etree.ElementTree as ET\n"
                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                    "def attrs(tag): return ' '.join('%s=%s' % kv for kv in "
                                    "re.findall(r'([\\w:]+)=\"([^\"]*)\"', tag))\n" +
                                    script;
        return formatapitest::python(archive, program);
    }

    // Rewrites the archive with Python: entries named in replace get the
    // new text (added at the end when the archive has none), those in drop
    // go.
    static void rewrite(const std::string& archive, const std::string& replace, const std::string& drop = "[]") {
        // All entries are read into memory before z is closed, because opening the same path with
        // 'w' empties it. replace and drop are Python expressions placed after entries is set, so
        // callers may compute them from entries. A name given in both is dropped: the second loop
        // adds only names the archive did not have at the start.
        const std::string out =
            python(archive, "entries = [(i, z.read(i.filename)) for i in z.infolist()]\n"
                            "z.close()\n"
                            "replace = " +
                                replace + "\ndrop = " + drop +
                                "\n"
                                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as w:\n"
                                "    for i, data in entries:\n"
                                "        if i.filename in drop: continue\n"
                                "        w.writestr(i.filename, replace.get(i.filename, data))\n"
                                "    for n, data in replace.items():\n"
                                "        if n not in [i.filename for i, _ in entries]: w.writestr(n, data)\n"
                                "print('ok')\n");
        // The script prints ok as its last step, so this fails if it stopped anywhere before. The
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(out, "ok\n");
    }

    // Declared before m_quiet and so destroyed after it. The locals of a test body go before both,
    // so a file still open at the end of a test is released while the messages are still captured.
    TempDir m_dir;
    // Files released at the end of a test may still report their cases.
    formatapitest::LogCapture m_quiet;
};

// Everything a case holds goes into its folder in the documented order and
// form, and comes back through a file opened for reading.
TEST_F(CaseTest, WrittenCaseRoundTrips) {
    const std::string archive = path("case.kwfx");
    // Kept outside the block, so that the pixels read back at the end can be compared with the
    // image that was written.
    PtrRef<Image> texture = smallImage(1);
    {
        formatapitest::LogCapture log;
        PtrRef<File> file = createdFile(archive);
        PtrRef<Case> written(new Case(file.get(), "Front & back", 7, 2));
        written->setDescription(Str(L"<p>Stress \u00fc \u20ac</p>"));
        written->setDerivedResultsDisabled(true);
        PtrRef<PropertySetCollection> properties = validProperties();
        EXPECT_TRUE(written->setProperties(properties.get()));
        // The same pointer comes back: the case holds the caller's collection and not a copy.
        // Later changes to the collection therefore reach the archive at close, as
        // PropertiesStoredWhateverTheSchemaSays shows.
        EXPECT_EQ(written->properties(), properties.get());
        written->setSnapshot(smallImage(100).get());
        // Called last but listed first in the ORDER line below: a texture is written at the call,
        // while the description and the snapshot wait for the close.
        EXPECT_TRUE(written->addImage("steel", texture.get()));
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), Texts());
    }

    // ROOT and REGISTERED are cut out by a regular expression to keep the order of the attributes;
    // the \b after Case stops the pattern from matching Cases. CHILDREN goes through ElementTree,
    // which puts the namespace in braces before each tag, so the part after the last brace is
    // taken.
    const std::string out = python(
        archive, "print('ORDER', ' '.join(n for n in z.namelist() if n.startswith('Case7/')))\n"
                 "case = z.read('Case7/Case.xml').decode()\n"
                 "print('ROOT', attrs(re.search(r'<Case\\b[^>]*>', case).group(0)))\n"
                 "print('CHILDREN', ' '.join(c.tag.split('}')[-1] + ':' + c.text for c in ET.fromstring(case)))\n"
                 "main = z.read('KWF.xml').decode()\n"
                 "print('REGISTERED', attrs(re.search(r'<Cases>\\s*(<Case\\b[^>]*>)', main).group(1)))\n"
                 "print('DESCRIPTION', z.read('Case7/Description.html').hex())\n"
                 "raw = z.read('Case7/Textures/PartTexture_steel.raw')\n"
                 "print('RAW', struct.unpack('<II', raw[:8]), raw[8:].hex())\n"
                 "print('JPEG', z.read('Case7/Snapshot.jpeg')[:2].hex())\n"
                 "print('PROPERTIES', ET.fromstring(z.read('Case7/KWFxProperties.xml')).tag.split('}')[-1])\n");
    const std::string ns = wvk::XmlDocument::namespaceUri();
    // FullDatabase is the inverse of the flag: derived results disabled is written as false. In
    // the description bytes, c3bc is U+00FC, e282ac is U+20AC and the last 00 is the terminator.
    // The raw entry is two little-endian 32-bit sizes followed by the R, G, B bytes, and ffd8 is
    // the start marker of a JPEG.
    EXPECT_EQ(out, "ORDER Case7/Textures/PartTexture_steel.raw Case7/Description.html Case7/Snapshot.jpeg "
                   "Case7/Case.xml Case7/KWFxProperties.xml\n"
                   "ROOT xmlns=" +
                       ns +
                       " ID=7 Name=Front &amp; back DatabaseID=2 Folder=Case7 "
                       "KWFxProperties=KWFxProperties.xml FullDatabase=false\n"
                       "CHILDREN Description:Description.html Snapshot:Snapshot.jpeg\n"
                       "REGISTERED ID=7 Name=Front &amp; back DatabaseID=2 Folder=Case7 FullDatabase=false\n"
                       // UTF-8 and the terminating zero byte.
                       "DESCRIPTION 3c703e53747265737320c3bc20e282ac3c2f703e00\n"
                       "RAW (2, 2) 0102030405060708090a0b0c\n"
                       "JPEG ffd8\n"
                       "PROPERTIES KWFxProperties\n");

    formatapitest::LogCapture log;
    PtrRef<File> file = openedFile(archive);
    // Asserted and not just expected, because the lines after it follow the pointer to the first
    // case.
    ASSERT_EQ(file->fileCaseCount(), 1u);
    Case* read = file->fileCase(0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->id(), 7);
    EXPECT_EQ(read->databaseId(), 2);
    EXPECT_EQ(read->name(), Str("Front & back"));
    EXPECT_EQ(read->description(), Str(L"<p>Stress \u00fc \u20ac</p>"));
    EXPECT_TRUE(read->derivedResultsDisabled());
    ASSERT_NE(read->properties(), nullptr);
    ASSERT_EQ(read->properties()->count(), 2u);
    EXPECT_EQ(read->properties()->propertySet(0)->classType(), Str("camera"));
    EXPECT_EQ(read->properties()->propertySet(0)->value("projection_type").getString(), Str("ortho"));
    EXPECT_EQ(read->properties()->propertySet(1)->value("id").getInt(), 3);

    // The image is put into a handle so that it is released at the end of the test. Only its sizes
    // are compared: JPEG is lossy, so the pixels need not come back as they were set.
    PtrRef<const Image> snapshot(read->snapshot());
    ASSERT_NE(snapshot.get(), nullptr);
    EXPECT_EQ(snapshot->width(), 2u);
    EXPECT_EQ(snapshot->height(), 2u);

    ASSERT_EQ(read->imageCount(), 1u);
    EXPECT_EQ(read->imageName(0), Str("steel"));
    PtrRef<const Image> back(read->image(0));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(rgbOf(*back), rgbOf(*texture));
    EXPECT_EQ(log.take(), Texts());

    // Index 1 is one past the only image. An index out of range gives an empty name or null and
    // one message for each call, unlike an image without pixels, which is null without a message
    // (see TextureImages).
    EXPECT_EQ(read->imageName(1), Str());
    EXPECT_EQ(read->image(1), nullptr);
    EXPECT_EQ(log.take(), (Texts{"No image was found at index 1", "No image was found at index 1"}));
    EXPECT_TRUE(file->close());
}

// A bare case: the default name, "true" for derived results, no optional
// children or entries, yet the properties attribute.
TEST_F(CaseTest, BareCaseWritesOnlyItsDocument) {
    const std::string archive = path("bare.kwfx");
    {
        PtrRef<File> file = createdFile(archive);
        PtrRef<Case> c(new Case(file.get(), "x", 3, 0));
        // Replaces the name given to the constructor: an empty name becomes "Case " and the id,
        // here "Case 3".
        c->setName("");
        EXPECT_TRUE(file->close());
    }
    const std::string out = python(archive, "print(' '.join(n for n in z.namelist() if n.startswith('Case3')))\n"
                                            "case = z.read('Case3/Case.xml').decode()\n"
                                            "print(attrs(re.search(r'<Case\\b[^>]*>', case).group(0)))\n"
                                            "print(len(list(ET.fromstring(case))))\n");
    EXPECT_EQ(out, "Case3/Case.xml\nxmlns=" + std::string(wvk::XmlDocument::namespaceUri()) +
                       " ID=3 Name=Case 3 DatabaseID=0 Folder=Case3 KWFxProperties=KWFxProperties.xml "
                       "FullDatabase=true\n0\n");
}

// A case that fails a check is refused: the file does not list it and
// nothing of it is written; its setters store and setProperties reports the
// schema check, its archive calls fail with a logged error (no failed
// check), and the close commits the rest.
TEST_F(CaseTest, ConstructorChecksRefuseTheCase) {
    // Records failed checks while the test runs on. The empty lists taken from it further down
    // show that a refusal is reported through the log alone.
    AssertRecorder asserts(0);
    const std::string archive = path("checks.kwfx");
    PtrRef<File> file = createdFile(archive);
    // Neither created nor opened, so it has no archive to add a case to: the "invalid state" row
    // uses it.
    PtrRef<File> noArchive(new File);
    // Registered before the rows run, so the file's count stays at 1 through all of them, and its
    // id 1 is what the last row collides with.
    PtrRef<Case> kept(new Case(file.get(), "kept", 1, 0));
    struct Row {
        File* file;
        const char* name;
        int id;
        int databaseId;
        Texts messages;
    };
    // The rows also fix where the checks stop. A null file ends them at once: row one has an empty
    // name and negative ids too, yet logs one message. An empty name does not end them, so id -2
    // is reported after it. A negative id does: row two says nothing about its database id -1.
    const Row rows[] = {
        {nullptr, "", -1, -1, {"Given file pointer was NULL. (case id -1)."}},
        {file.get(), "a", -3, -1, {"Given case id was negative. (case id -3)."}},
        {file.get(), "a", 4, -5, {"Given database id was negative. (case id 4, database id -5)."}},
        {file.get(),
         "",
         -2,
         0,
         {"Given case name was empty. (case id -2).", "Given case id was negative. (case id -2)."}},
        {noArchive.get(),
         "a",
         5,
         0,
         {"Given file was in invalid state. (case id 5). File must be created or opened for append before adding a "
          "case."}},
        {file.get(),
         "a",
         1,
         0,
         {"Case with id 1 already registered.", "Could not register case instance. (case id 1)."}},
    };
    for (const Row& row : rows) {
        const std::string what = row.messages.back();
        formatapitest::LogCapture log;
        PtrRef<Case> c(new Case(row.file, row.name, row.id, row.databaseId));
        EXPECT_EQ(log.take(), row.messages) << what;
        EXPECT_EQ(c->id(), row.id) << what;
        // A refused case keeps no way to the archive, and the calls below fail because of that.
        // The members are reached through the private header Case_p.h.
        EXPECT_EQ(c->internal_private()->m_access, nullptr) << what;
        // Past the checks, only its registration failed.
        EXPECT_EQ(c->internal_private()->m_caseDocument.isNull(), row.id != 1) << what;
        // Neither file may gain a case from a refusal: file still lists only "kept", and noArchive
        // lists none.
        EXPECT_EQ(file->fileCaseCount(), 1u) << what;
        EXPECT_EQ(noArchive->fileCaseCount(), 0u) << what;

        const std::string noArchiveMessage = "Case with id " + std::to_string(row.id) +
                                             " has no archive: it was refused when made, or its file is closed.";
        // Five calls and five messages, in call order. addImage has a message of its own, the same
        // even in the last row, whose case document is not null; the four reading calls name the
        // missing archive.
        EXPECT_FALSE(c->addImage("t", smallImage().get())) << what;
        EXPECT_EQ(c->snapshot(), nullptr) << what;
        EXPECT_EQ(c->imageCount(), 0u) << what;
        EXPECT_EQ(c->image(0), nullptr) << what;
        EXPECT_EQ(c->imageName(0), Str()) << what;
        EXPECT_EQ(log.take(), (Texts{"Case document did not exist, call create() before if using delayed writing.",
                                     noArchiveMessage, noArchiveMessage, noArchiveMessage, noArchiveMessage}))
            << what;

        // The setters need no archive: they store and say nothing, and the getters give back what
        // was stored.
        c->setName("renamed");
        c->setDescription("<p>d</p>");
        PtrRef<PropertySetCollection> properties = validProperties();
        EXPECT_TRUE(c->setProperties(properties.get())) << what;
        EXPECT_EQ(c->name(), Str("renamed")) << what;
        EXPECT_EQ(c->description(), Str("<p>d</p>")) << what;
        EXPECT_EQ(c->properties(), properties.get()) << what;
        EXPECT_EQ(log.take(), Texts()) << what;
    }
    EXPECT_EQ(asserts.take(), Texts());
    formatapitest::LogCapture log;
    EXPECT_TRUE(file->close());
    EXPECT_EQ(log.take(), Texts());
    file = openedFile(archive);
    ASSERT_EQ(file->fileCaseCount(), 1u);
    EXPECT_EQ(file->fileCase(0)->name(), Str("kept"));
    // The last refused case shares id 1 with "kept" and was given a name, a description and
    // properties. Had any of it been written by id, it would show in this case and the next check.
    EXPECT_EQ(file->fileCase(0)->description(), Str());
    EXPECT_EQ(file->fileCase(0)->properties(), nullptr);
    EXPECT_EQ(python(archive, "print(' '.join(n for n in z.namelist() if n.startswith('Case')))\n"),
              "Case1/Case.xml\n");
    EXPECT_EQ(asserts.take(), Texts());
}

// A case made with an empty name, or one the archive cannot hold, is made
// all the same, logged, and named after its id as the archive will hold it
// (as setName("") names it): name() gives that name in the session.
TEST_F(CaseTest, ACaseMadeWithoutAUsableNameIsNamedAfterItsId) {
    AssertRecorder asserts(0);
    // Positions count from 0. In "Vue \xE9t\xE9" the bytes V, u, e and the space take 0 to 3, so
    // the first bad byte is at 4; in "tab\x01" the control character is at 3.
    const struct {
        const char* name;
        Texts messages;
    } rows[] = {
        {"", {"Given case name was empty. (case id 0)."}},
        {"Vue \xE9t\xE9", {"Case name holds a byte that is not UTF-8 (byte 0xE9 at position 4)."}},
        {"tab\x01", {"Case name holds a character that XML cannot carry (U+0001 at position 3)."}},
    };
    for (const auto& row : rows) {
        const std::string archive = path("unnamed.kwfx");
        {
            PtrRef<File> file = createdFile(archive);
            formatapitest::LogCapture log;
            PtrRef<Case> c(new Case(file.get(), row.name, 0, 0));
            // A second way to the same rule: this case has a usable name first and loses it
            // through setName(""). The captured log holds only the row's message, so setName("")
            // is silent where the constructor is not.
            PtrRef<Case> renamed(new Case(file.get(), "named", 1, 0));
            renamed->setName("");
            EXPECT_EQ(log.take(), row.messages) << row.name;
            EXPECT_EQ(c->id(), 0);
            EXPECT_EQ(c->name(), Str("Case 0")) << row.name;
            EXPECT_EQ(renamed->name(), Str("Case 1")) << row.name;
            EXPECT_EQ(file->fileCaseCount(), 2u);
            // Unlike a refused case, this one is registered and has its archive, so an image goes
            // in and is counted again after the file is reopened.
            EXPECT_TRUE(c->addImage("t", smallImage().get()));
            EXPECT_TRUE(file->close());
            EXPECT_EQ(log.take(), Texts());
        }
        PtrRef<File> file = openedFile(archive);
        ASSERT_EQ(file->fileCaseCount(), 2u);
        EXPECT_EQ(file->fileCase(0)->name(), Str("Case 0")) << row.name;
        EXPECT_EQ(file->fileCase(1)->name(), Str("Case 1")) << row.name;
        EXPECT_EQ(file->fileCase(0)->imageCount(), 1u);
    }
    EXPECT_EQ(asserts.take(), Texts());
}

// The derived-results flag is read from the registration's "FullDatabase"
// (the case document's where the registration has none): disabled where it
// reads "false" in any letter case.
TEST_F(CaseTest, DerivedResultsFlagIsRead) {
    // The flag is left at its default, so both the registration and the case document hold
    // FullDatabase="true", the text that the rows then replace.
    const std::string good = path("flag.kwfx");
    {
        PtrRef<File> file = createdFile(good);
        PtrRef<Case> c(new Case(file.get(), "c", 1, 0));
        EXPECT_TRUE(file->close());
    }
    struct Row {
        const char* registration; // in place of FullDatabase="true"
        const char* document;
        bool disabled;
    };
    // The registration decides wherever it has the attribute: "FALSE" beside a document's "true"
    // disables, and "true" or "no" beside a document's "false" does not. Only an absent one lets
    // the document speak, as in the fourth row. The value is not trimmed, so "false " with its
    // space does not count as false.
    const Row rows[] = {
        {"FullDatabase=\"false\"", "FullDatabase=\"false\"", true},
        {"FullDatabase=\"FALSE\"", "FullDatabase=\"true\"", true},
        {"FullDatabase=\"fAlSe\"", "", true},
        {"", "FullDatabase=\"False\"", true},
        {"FullDatabase=\"true\"", "FullDatabase=\"false\"", false},
        {"FullDatabase=\"no\"", "FullDatabase=\"false\"", false},
        {"FullDatabase=\"false \"", "", false},
        {"", "", false},
    };
    for (const Row& row : rows) {
        const std::string what = std::string(row.registration) + " / " + row.document;
        const std::string archive = path("flag-row.kwfx");
        // Each row starts from a fresh copy, since the replacement looks for the "true" that an
        // earlier row has already taken out.
        formatapitest::run("cp '" + good + "' '" + archive + "'");
        // Builds a Python term that is False for other entries and the edited bytes for the named
        // one. The call below joins two of them as (A) or (B) or d, so KWF.xml gets A,
        // Case1/Case.xml gets B and the rest keep their data d. An empty text removes the
        // attribute.
        auto replaced = [](const char* entry, const char* text) {
            return std::string("n == '") + entry + "' and re.sub(rb'FullDatabase=\"true\"', b'" + text + "', d)";
        };
        rewrite(archive, "{n: (" + replaced("KWF.xml", row.registration) + ") or (" +
                             replaced("Case1/Case.xml", row.document) +
                             ") or d for i, d in entries for n in [i.filename]}");
        PtrRef<File> file = openedFile(archive);
        ASSERT_EQ(file->fileCaseCount(), 1u) << what;
        EXPECT_EQ(file->fileCase(0)->derivedResultsDisabled(), row.disabled) << what;
    }
}

// The first case to take an id keeps it. The second lives only through the caller's handle: the
// count stays at 1, slot 0 still holds the first object, and after the close only "first" is read
// back.
TEST_F(CaseTest, SecondCaseWithAnIdIsNotRegisteredNorWritten) {
    const std::string archive = path("twice.kwfx");
    {
        PtrRef<File> file = createdFile(archive);
        PtrRef<Case> first(new Case(file.get(), "first", 4, 0));
        formatapitest::LogCapture log;
        PtrRef<Case> second(new Case(file.get(), "second", 4, 0));
        EXPECT_EQ(log.take(),
                  (Texts{"Case with id 4 already registered.", "Could not register case instance. (case id 4)."}));
        EXPECT_EQ(file->fileCaseCount(), 1u);
        EXPECT_EQ(file->fileCase(0), first.get());
        EXPECT_TRUE(file->close());
    }
    PtrRef<File> file = openedFile(archive);
    ASSERT_EQ(file->fileCaseCount(), 1u);
    EXPECT_EQ(file->fileCase(0)->name(), Str("first"));
}

// The collection is stored before it is checked and written as it is at
// close; each schema message is logged.
TEST_F(CaseTest, PropertiesStoredWhateverTheSchemaSays) {
    const std::string archive = path("properties.kwfx");
    {
        PtrRef<File> file = createdFile(archive);
        PtrRef<Case> c(new Case(file.get(), "c", 1, 0));
        // The first set belongs to a group the schema does not have, the second to a known group
        // but with a value of the wrong type. Both messages are expected, in the order of the
        // sets, so the check goes on after its first finding.
        PtrRef<PropertySetCollection> invalid(new PropertySetCollection);
        invalid->addPropertySet(propertySet("Viewer", "view_title", Variant("x")).get());
        invalid->addPropertySet(propertySet("camera", "projection_type", Variant(2.0f)).get());
        formatapitest::LogCapture log;
        EXPECT_FALSE(c->setProperties(invalid.get()));
        EXPECT_EQ(log.take(), (Texts{"Property group 'Viewer' does not exist.",
                                     "Property camera::projection_type has illegal data type. Type is 'Float' but "
                                     "should be 'String'."}));
        EXPECT_EQ(c->properties(), invalid.get());
        // Changed after the call: written as it then is, not checked again.
        invalid->addPropertySet(propertySet("legend", "nonsense", Variant(1)).get());
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), Texts());
    }
    PtrRef<File> file = openedFile(archive);
    ASSERT_NE(file->fileCase(0)->properties(), nullptr);
    // Two sets from the call and the one added afterwards. Sets the schema does not know are
    // written and read back like the others.
    EXPECT_EQ(file->fileCase(0)->properties()->count(), 3u);
    EXPECT_EQ(file->fileCase(0)->properties()->propertySet(2)->classType(), Str("legend"));
}

// Null clears: nothing to check, no properties entry.
TEST_F(CaseTest, NullPropertiesClear) {
    const std::string archive = path("cleared.kwfx");
    {
        PtrRef<File> file = createdFile(archive);
        PtrRef<Case> c(new Case(file.get(), "c", 1, 0));
        // A collection is set first, so that the null below has something to take away.
        EXPECT_TRUE(c->setProperties(validProperties().get()));
        formatapitest::LogCapture log;
        EXPECT_TRUE(c->setProperties(nullptr));
        EXPECT_EQ(c->properties(), nullptr);
        EXPECT_EQ(log.take(), Texts());
        EXPECT_TRUE(file->close());
    }
    EXPECT_EQ(python(archive, "print('Case1/KWFxProperties.xml' in z.namelist())\n"), "False\n");
    PtrRef<File> file = openedFile(archive);
    EXPECT_EQ(file->fileCase(0)->properties(), nullptr);
}

// An image of width x height pixels, all of one grey.
PtrRef<Image> greyImage(unsigned int width, unsigned int height) {
    // The bytes are filled through the pointer to the image's own storage. For 0 x 3 the count is
    // 0, so nothing is written through it.
    PtrRef<Image> image(new Image);
    unsigned char* pixels = image->allocateRgba(width, height);
    std::fill(pixels, pixels + static_cast<size_t>(width) * height * 4, static_cast<unsigned char>(200));
    return image;
}

// Goes from what is refused to what is kept: a null image, names that cannot be used, then usable
// names, a replaced image and images without pixels. The list is checked on the open file, in the
// archive by Python, and after reopening, and has to agree each time.
TEST_F(CaseTest, TextureImages) {
    const std::string archive = path("textures.kwfx");
    PtrRef<File> file = createdFile(archive);
    PtrRef<Case> c(new Case(file.get(), "c", 12, 0));
    formatapitest::LogCapture log;

    EXPECT_FALSE(c->addImage("none", nullptr));
    EXPECT_EQ(log.take(), Texts{"Image object is invalid. Image pointer is NULL."});

    // A name that would leave the folder is refused, and so is one the
    // listing of "Textures" would not give back (it splits at either
    // separator and drops double quotation marks).
    const struct {
        // Each message gives the zero-based position of what it objects to, such as 3 for the
        // separator in "sub/inner". Where a name breaks more than one rule, "..", a leading
        // separator or a drive is named before a plain separator: "../up" is reported for its
        // "..", not for the slash at 2. A control character is shown as '?' in the message.
        const char* name;
        const char* message;
    } refused[] = {
        // Listed back as "": refused as an empty user text name is.
        {"", "Given file name string was empty."},
        {"../up", "Given file name string holds '..', which leads out of its folder (at position 0): '../up'."},
        {"..\\up", "Given file name string holds '..', which leads out of its folder (at position 0): '..\\up'."},
        {"a/../../b", "Given file name string holds '..', which leads out of its folder (at position 2): 'a/../../b'."},
        {"/abs", "Given file name string starts with a folder separator (at position 0): '/abs'."},
        {"C:x", "Given file name string starts with a drive (at position 0): 'C:x'."},
        {"tab\there", "Given file name string holds a control character (U+0009 at position 3): 'tab?here'."},
        {"sub/inner", "Given file name string holds a folder separator (at position 3): 'sub/inner'."},
        {"back\\slash", "Given file name string holds a folder separator (at position 4): 'back\\slash'."},
        {"a/./b", "Given file name string holds a folder separator (at position 1): 'a/./b'."},
        {"say \"hi\"", "Given file name string holds a double quotation mark (at position 4): 'say \"hi\"'."},
        {"a\"b", "Given file name string holds a double quotation mark (at position 1): 'a\"b'."},
    };
    for (const auto& row : refused) {
        EXPECT_FALSE(c->addImage(row.name, smallImage().get())) << row.name;
        EXPECT_EQ(log.take(), Texts{row.message}) << row.name;
    }

    EXPECT_TRUE(c->addImage("steel", smallImage(1).get()));
    // The second image takes the entry of the first: "steel" is listed once, still at index 0, and
    // its pixels after reopening are those of smallImage(50).
    EXPECT_TRUE(c->addImage("steel", smallImage(50).get())); // replaces
    // Only the leading "PartTexture_" of an entry is the format's: a name
    // holding it comes back whole.
    const Str named[] = {"myPartTexture_x", "PartTexture_steel", "ab", "rust.2 spot",
                         Str(L"Stahl \u00e9t\u00e9 \u93fd")};
    for (const Str& name : named) EXPECT_TRUE(c->addImage(name, smallImage().get())) << name.toUtf8();
    // An image without pixels (none, or a side of 0) is stored as the 8-byte
    // header of zero sizes: listed by its name, read back as none.
    EXPECT_TRUE(c->addImage("empty", PtrRef<Image>(new Image).get()));
    EXPECT_TRUE(c->addImage("flat", greyImage(0, 3).get()));
    EXPECT_EQ(log.take(), Texts());
    // "steel" once, the five names of named, "empty" and "flat" make 8, so "empty" is at 6 and
    // "flat" at 7. The file is not closed yet: textures can be listed as soon as addImage returns.
    ASSERT_EQ(c->imageCount(), 8u);
    EXPECT_EQ(c->imageName(6), Str("empty"));
    EXPECT_EQ(c->image(6), nullptr);
    EXPECT_EQ(log.take(), Texts());
    EXPECT_TRUE(file->close());

    // The names go out as UTF-8 bytes through sys.stdout.buffer, whatever encoding the console
    // has. This has to stay ahead of the print calls, which pass through a text layer with a
    // buffer of its own. A size of 20 is the 8-byte header and 2 x 2 x 3 colour bytes. "flat" was
    // 0 x 3 but is stored as 0 x 0.
    EXPECT_EQ(python(archive, "for i in z.infolist():\n"
                              "    if i.filename.startswith('Case12/Textures/'):\n"
                              "        sys.stdout.buffer.write(('%s %d\\n' % (i.filename, i.file_size)).encode())\n"
                              "print(z.read('Case12/Textures/PartTexture_empty.raw').hex())\n"
                              "print(z.read('Case12/Textures/PartTexture_flat.raw').hex())\n"),
              "Case12/Textures/PartTexture_steel.raw 20\n"
              "Case12/Textures/PartTexture_myPartTexture_x.raw 20\n"
              "Case12/Textures/PartTexture_PartTexture_steel.raw 20\n"
              "Case12/Textures/PartTexture_ab.raw 20\n"
              "Case12/Textures/PartTexture_rust.2 spot.raw 20\n"
              "Case12/Textures/PartTexture_Stahl \xC3\xA9t\xC3\xA9 \xE9\x8F\xBD.raw 20\n"
              "Case12/Textures/PartTexture_empty.raw 8\n"
              "Case12/Textures/PartTexture_flat.raw 8\n"
              "0000000000000000\n"
              "0000000000000000\n");

    PtrRef<File> reading = openedFile(archive);
    Case* read = reading->fileCase(0);
    Texts names;
    // The names come back without the prefix and the extension of their entries, in the order they
    // were added.
    for (size_t i = 0; i < read->imageCount(); ++i) names.push_back(read->imageName(i).toUtf8());
    Texts expected{"steel"};
    for (const Str& name : named) expected.push_back(name.toUtf8());
    expected.insert(expected.end(), {"empty", "flat"});
    EXPECT_EQ(names, expected);
    PtrRef<const Image> steel(read->image(0));
    ASSERT_NE(steel.get(), nullptr);
    EXPECT_EQ(rgbOf(*steel), rgbOf(*smallImage(50)));
    // Both entries exist but hold no pixels: the result is null and, as the empty log below shows,
    // this is not reported as an error.
    EXPECT_EQ(read->image(6), nullptr);
    EXPECT_EQ(read->image(7), nullptr);
    EXPECT_EQ(log.take(), Texts());
}

// Nothing is in the archive before close, whatever setSnapshot stored.
TEST_F(CaseTest, SnapshotOfANewCaseBeforeClose) {
    PtrRef<File> file = createdFile(path("snapshot.kwfx"));
    PtrRef<Case> c(new Case(file.get(), "c", 1, 0));
    c->setSnapshot(smallImage().get());
    formatapitest::LogCapture log({"qen.comp.kwfx"});
    // snapshot() reads from the archive and does not fall back on the image waiting to be written,
    // so the result is null until the file is closed.
    EXPECT_EQ(c->snapshot(), nullptr);
    EXPECT_EQ(log.take(), Texts{"Not able to read snapshot image"});
}

// A snapshot without pixels is none: set on a new case nothing is written,
// set on a read case its snapshot goes. One JPEG cannot hold (a side beyond
// 65500) is refused at the call, logged, the earlier one kept; the close
// commits the rest.
TEST_F(CaseTest, SnapshotsWithoutPixelsOrBeyondJpeg) {
    const std::string archive = path("snapshots.kwfx");
    const std::string entries = "print(' '.join(sorted(n for n in z.namelist() if n.startswith('Case'))))\n";
    const std::string beyond = " pixels is refused: JPEG holds at most 65500 pixels a side.";
    {
        PtrRef<File> file = createdFile(archive);
        // One case for each outcome: no pixels, so no entry; an accepted image that two refused
        // ones must not displace; and a side of exactly 65500, which is still allowed.
        PtrRef<Case> none(new Case(file.get(), "none", 0, 0));
        PtrRef<Case> kept(new Case(file.get(), "kept", 1, 0));
        PtrRef<Case> widest(new Case(file.get(), "widest", 2, 0));
        formatapitest::LogCapture log;
        none->setSnapshot(PtrRef<Image>(new Image).get());
        kept->setSnapshot(greyImage(2, 1).get());
        kept->setSnapshot(greyImage(70000, 1).get());
        kept->setSnapshot(greyImage(1, 65501).get());
        EXPECT_EQ(log.take(), (Texts{"Snapshot image of 70000 x 1" + beyond, "Snapshot image of 1 x 65501" + beyond}));
        widest->setSnapshot(greyImage(65500, 1).get());
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), Texts());
    }
    EXPECT_EQ(python(archive, entries), "Case0/Case.xml Case1/Case.xml Case1/Snapshot.jpeg Case2/Case.xml "
                                        "Case2/Snapshot.jpeg\n");
    {
        PtrRef<File> file = openedFile(archive);
        ASSERT_EQ(file->fileCaseCount(), 3u);
        PtrRef<const Image> kept(file->fileCase(1)->snapshot());
        ASSERT_NE(kept.get(), nullptr);
        // The width of the first image, 2: the refused images of 70000 x 1 and 1 x 65501 left it
        // in place.
        EXPECT_EQ(kept->width(), 2u);
        PtrRef<const Image> widest(file->fileCase(2)->snapshot());
        ASSERT_NE(widest.get(), nullptr);
        EXPECT_EQ(widest->width(), 65500u);
    }
    {
        PtrRef<File> file = openedFile(archive, true);
        ASSERT_EQ(file->fileCaseCount(), 3u);
        // An image without pixels, set on a case that has a snapshot, removes it. The listing
        // below lacks Case1/Snapshot.jpeg, and the 0 after it shows that the document lost its
        // Snapshot element too.
        file->fileCase(1)->setSnapshot(PtrRef<Image>(new Image).get());
        formatapitest::LogCapture log;
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), Texts());
    }
    EXPECT_EQ(python(archive, entries + "print(len(list(ET.fromstring(z.read('Case1/Case.xml')))))\n"),
              "Case0/Case.xml Case1/Case.xml Case2/Case.xml Case2/Snapshot.jpeg\n0\n");
    // Enlarged after the call: the close gives the reason and fails.
    PtrRef<File> file = openedFile(archive, true);
    ASSERT_EQ(file->fileCaseCount(), 3u);
    PtrRef<Image> growing = greyImage(2, 1);
    // The size is checked twice, at the call and at close. At the call the image is 2 x 1 and
    // passes; the case shares the object, so the close meets 65501 x 1 and refuses it.
    file->fileCase(0)->setSnapshot(growing.get());
    growing->allocateRgba(65501, 1);
    formatapitest::LogCapture log;
    EXPECT_FALSE(file->close());
    const Texts logged = log.take();
    ASSERT_FALSE(logged.empty());
    // Only the first message is pinned, the one that gives the reason; what is logged after it is
    // left open.
    EXPECT_EQ(logged.front(), "Snapshot image of 65501 x 1" + beyond);
}

// Splits at each newline and leaves out text after the last one: "a\nb\n" gives a and b, "a\nb"
// only a. The output of print ends in a newline, so nothing is lost here.
Texts lines(const std::string& text) {
    Texts out;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        out.push_back(text.substr(start, end - start));
    return out;
}

// What a case holds, as read.
struct View {
    std::string name;
    std::string description;
    bool disabled;
    int properties; // -1: none
    bool snapshot;

    // EXPECT_EQ on two views needs this. A field added to View has to be added here and to the
    // output operator as well, or a difference in it goes unnoticed.
    bool operator==(const View& o) const {
        return name == o.name && description == o.description && disabled == o.disabled && properties == o.properties &&
               snapshot == o.snapshot;
    }
};

// googletest prints views with this when a comparison fails.
std::ostream& operator<<(std::ostream& out, const View& v) {
    return out << v.name << " | " << v.description << " | " << v.disabled << " | " << v.properties << " | "
               << v.snapshot;
}

// The handle releases the decoded snapshot again; the view keeps only whether there was one. The
// values stand in the order of View's fields. -1 for no collection keeps that apart from a
// collection of 0 sets.
View viewOf(const Case& c) {
    PtrRef<const Image> snapshot(c.snapshot());
    return {c.name().toUtf8(), c.description().toUtf8(), c.derivedResultsDisabled(),
            c.properties() ? static_cast<int>(c.properties()->count()) : -1, snapshot.get() != nullptr};
}

// A case read for appending and changed through any of its setters is
// written again at close, its document and its registration too, so the
// next open reads the change; the other case is left as it was. A case
// with no change is not written.
TEST_F(CaseTest, AReadCaseIsWrittenAgainAfterAnyChange) {
    // Case "a" holds everything and case "b" only its name, so the rows can take things away from
    // the one and add them to the other.
    const std::string good = path("good.kwfx");
    {
        PtrRef<File> file = createdFile(good);
        PtrRef<Case> a(new Case(file.get(), "a", 0, 0));
        a->setDescription("<p>d</p>");
        EXPECT_TRUE(a->setProperties(validProperties().get()));
        a->setSnapshot(smallImage().get());
        PtrRef<Case> b(new Case(file.get(), "b", 1, 0));
        EXPECT_TRUE(file->close());
    }
    const View a{"a", "<p>d</p>", false, 2, true};
    const View b{"b", "", false, -1, false};
    PtrRef<PropertySetCollection> invalid(new PropertySetCollection);
    invalid->addPropertySet(propertySet("Viewer", "view_title", Variant("x")).get());
    struct Row {
        const char* name;
        size_t index;
        std::function<void(Case*)> change;
        View expected;
    };
    // Each row makes one change to the case at index and gives that case's whole view afterwards,
    // so a setter that disturbs another part fails too. The row against the schema expects false
    // from the call and still 1 set in the archive. The row "nothing" is the control.
    const Row rows[] = {
        {"nothing", 0, [](Case*) {}, a},
        {"name",
         0,
         [](Case* c) { c->setName(L"Neu Vue \u00e9t\u00e9"); },
         {"Neu Vue \u00e9t\u00e9", "<p>d</p>", false, 2, true}},
        {"description", 1, [](Case* c) { c->setDescription("<b>new</b>"); }, {"b", "<b>new</b>", false, -1, false}},
        {"description cleared", 0, [](Case* c) { c->setDescription(""); }, {"a", "", false, 2, true}},
        {"properties",
         1,
         [](Case* c) { EXPECT_TRUE(c->setProperties(validProperties().get())); },
         {"b", "", false, 2, false}},
        {"properties against the schema",
         1,
         [&](Case* c) { EXPECT_FALSE(c->setProperties(invalid.get())); },
         {"b", "", false, 1, false}},
        {"properties cleared",
         0,
         [](Case* c) { EXPECT_TRUE(c->setProperties(nullptr)); },
         {"a", "<p>d</p>", false, -1, true}},
        // An empty collection takes the entry away as null does.
        {"properties emptied",
         0,
         [](Case* c) { EXPECT_TRUE(c->setProperties(PtrRef<PropertySetCollection>(new PropertySetCollection).get())); },
         {"a", "<p>d</p>", false, -1, true}},
        {"derived results", 0, [](Case* c) { c->setDerivedResultsDisabled(true); }, {"a", "<p>d</p>", true, 2, true}},
        {"snapshot", 1, [](Case* c) { c->setSnapshot(smallImage().get()); }, {"b", "", false, -1, true}},
        {"snapshot cleared", 0, [](Case* c) { c->setSnapshot(nullptr); }, {"a", "<p>d</p>", false, 2, false}},
    };
    // Printing bytes gives their escaped form on a single line, so line breaks inside a document
    // do not split it. lines() then yields exactly two items, Case0 first and Case1 second.
    const std::string documents = "print(z.read('Case0/Case.xml'))\nprint(z.read('Case1/Case.xml'))\n";
    const std::string before = python(good, documents);
    for (const Row& row : rows) {
        const std::string archive = path("append.kwfx");
        formatapitest::run("cp '" + good + "' '" + archive + "'");
        {
            PtrRef<File> file = openedFile(archive, true);
            ASSERT_EQ(file->fileCaseCount(), 2u) << row.name;
            formatapitest::LogCapture schema;
            row.change(file->fileCase(row.index));
            // Discards what the schema check logged during the change, so that the capture made
            // next sees the close alone.
            schema.take();
            formatapitest::LogCapture log;
            EXPECT_TRUE(file->close()) << row.name;
            EXPECT_EQ(log.take(), Texts()) << row.name;
        }
        // The other case's document is as it was; each case is registered
        // once, as its document says.
        const Texts after = lines(python(archive, documents));
        const Texts was = lines(before);
        ASSERT_EQ(after.size(), 2u) << row.name;
        // With two cases, 1 - index is the other one. Its document must match what it was before
        // the append, byte for byte.
        EXPECT_EQ(after[1 - row.index], was[1 - row.index]) << row.name;
        if (std::string(row.name) == "nothing") {
            EXPECT_EQ(after, was);
        }
        // For each registration, the document in its folder is opened and five attributes are
        // compared, so a change written to only one of the two places gives False. The 2 shows
        // that rewriting did not register a case twice.
        EXPECT_EQ(python(archive,
                         "main = ET.fromstring(z.read('KWF.xml'))\n"
                         "cases = [c for c in main if c.tag.endswith('Cases')][0]\n"
                         "same = [all(ET.fromstring(z.read(r.get('Folder') + '/Case.xml')).get(k) == r.get(k)\n"
                         "            for k in ('ID', 'Name', 'DatabaseID', 'Folder', 'FullDatabase'))\n"
                         "        for r in cases]\n"
                         "print(len(same), all(same))\n"),
                  "2 True\n")
            << row.name;
        PtrRef<File> file = openedFile(archive);
        ASSERT_EQ(file->fileCaseCount(), 2u) << row.name;
        EXPECT_EQ(viewOf(*file->fileCase(row.index)), row.expected) << row.name;
        EXPECT_EQ(viewOf(*file->fileCase(1 - row.index)), row.index == 0 ? b : a) << row.name;
        file->close();
    }

    const std::string archive = path("append.kwfx");
    formatapitest::run("cp '" + good + "' '" + archive + "'");
    // A failed write of a read case has its own message: here its collection,
    // changed after it was set, holds a text XML cannot carry.
    PtrRef<File> appending = openedFile(archive, true);
    PtrRef<PropertySetCollection> properties = validProperties();
    // The collection is still valid at the call and passes. The character is put in afterwards
    // through the shared object, so only the writing at close can meet it.
    ASSERT_TRUE(appending->fileCase(0)->setProperties(properties.get()));
    properties->propertySet(0)->setValue("projection_type", Variant(L"ortho\x01"));
    formatapitest::LogCapture log({"qen.comp.kwfx"});
    EXPECT_FALSE(appending->close());
    // The messages run from the cause outwards: the value, then the case, then the file. Position
    // 5 follows the five letters of "ortho".
    EXPECT_EQ(log.take(), (Texts{"Property value holds a character that XML cannot carry (U+0001 at position 5).",
                                 "Error writing case.", "Could not write case (id 0) to file."}));
}

// A read case whose document could not be read is written anew when it is
// changed; one whose registered folder would leave the archive is not
// written, and the close fails.
TEST_F(CaseTest, AChangedReadCaseWithADamagedRegistration) {
    const std::string good = path("good.kwfx");
    {
        PtrRef<File> file = createdFile(good);
        PtrRef<Case> c(new Case(file.get(), "c", 1, 0));
        EXPECT_TRUE(file->close());
    }
    const std::string archive = path("damaged.kwfx");
    formatapitest::run("cp '" + good + "' '" + archive + "'");
    rewrite(archive, "{'Case1/Case.xml': '<Database/>'}");
    {
        formatapitest::LogCapture log;
        PtrRef<File> file = openedFile(archive, true);
        // The wrong root costs the case its document but not its registration: the file still
        // lists the case, and it can be changed.
        EXPECT_EQ(log.take(), Texts{"Invalid Case.xml file."});
        file->fileCase(0)->setName("renamed");
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), Texts());
    }
    {
        PtrRef<File> file = openedFile(archive);
        ASSERT_EQ(file->fileCaseCount(), 1u);
        EXPECT_EQ(file->fileCase(0)->name(), Str("renamed"));
    }

    formatapitest::run("cp '" + good + "' '" + archive + "'");
    // Goes over all entries, so the registration and the case document name the same folder
    // outside the case's own place.
    rewrite(archive, "{n: re.sub(rb'Folder=\"Case1\"', b'Folder=\"../Case1\"', d) for i, d in entries for n in "
                     "[i.filename]}");
    const std::string before = TempDir::read(archive);
    formatapitest::LogCapture log({"qen.comp.kwfx"});
    PtrRef<File> file = openedFile(archive, true);
    // Drops whatever the open logged, so that the list below holds the messages of the failed
    // close only.
    log.take();
    file->fileCase(0)->setName("renamed");
    EXPECT_FALSE(file->close());
    EXPECT_EQ(log.take(), (Texts{"Case folder holds '..', which leads out of its folder (at position 0): '../Case1'.",
                                 "Error writing case.", "Could not write case (id 1) to file."}));
    // Releases the file before the bytes are compared, so that anything done on release is
    // included. A failed close must leave the archive exactly as it was.
    file = nullptr;
    EXPECT_EQ(TempDir::read(archive), before);
}

// Faults of an archive's case entries, made by rewriting a good archive.
TEST_F(CaseTest, ReadingDamagedCases) {
    const std::string good = path("good.kwfx");
    {
        PtrRef<File> file = createdFile(good);
        PtrRef<Case> c(new Case(file.get(), "c", 1, 0));
        c->setDescription("d");
        EXPECT_TRUE(c->setProperties(validProperties().get()));
        EXPECT_TRUE(file->close());
    }
    struct Row {
        const char* name;
        std::string replace;
        std::string drop;
        Texts messages;
        const char* description;
        bool hasProperties;
    };
    // Entries that are missing are read past in silence; a missing or foreign case document is
    // logged, and description and properties are then both absent. The last row has a document
    // without any reference, yet the properties are found, so they do not depend on the
    // KWFxProperties attribute. The id is 1 in all rows, even without a document.
    const Row rows[] = {
        {"missing description", "{}", "['Case1/Description.html']", {}, "", true},
        {"no properties", "{}", "['Case1/KWFxProperties.xml']", {}, "d", false},
        {"damaged properties", "{'Case1/KWFxProperties.xml': '<nonsense'}", "[]", {}, "d", false},
        {"no case document",
         "{}",
         "['Case1/Case.xml']",
         {"Could not extract case document for case at index 0."},
         "",
         false},
        {"other root", "{'Case1/Case.xml': '<Database/>'}", "[]", {"Invalid Case.xml file."}, "", false},
        {"document without description", "{'Case1/Case.xml': '<Case ID=\"1\"/>'}", "[]", {}, "", true},
    };
    for (const Row& row : rows) {
        const std::string archive = path(std::string(row.name) + ".kwfx");
        formatapitest::run("cp '" + good + "' '" + archive + "'");
        rewrite(archive, row.replace, row.drop);
        formatapitest::LogCapture log({"qen.comp.kwfx"});
        PtrRef<File> file = openedFile(archive);
        ASSERT_EQ(file->fileCaseCount(), 1u) << row.name;
        Case* read = file->fileCase(0);
        EXPECT_EQ(log.take(), row.messages) << row.name;
        EXPECT_EQ(read->id(), 1) << row.name;
        EXPECT_EQ(read->description(), Str(row.description)) << row.name;
        EXPECT_EQ(read->properties() != nullptr, row.hasProperties) << row.name;
    }
}

// Damaged bytes (compressed or encrypted) of an entry that the open reads, a
// case's document, description or properties, make the archive layer close
// the archive: the open fails and nothing stays registered. (Documents that
// unpack but do not parse are read past: ReadingDamagedCases.) The snapshot
// and the texture images are read when asked for: the read that meets their
// damage fails.
TEST_F(CaseTest, DamagedBytesOfACaseEntry) {
    struct Row {
        const char* entry;
        bool encrypted;
        bool readAtOpen;
        Texts messages; // of the open, or of the read that meets the damage, after the layer's reason
    };
    // Damage to what is read at open ends in "Error opening file." after the message for the
    // entry. The two last rows open without a message, and theirs comes from the later call for
    // the image.
    const Row rows[] = {
        {"Case1/Case.xml",
         false,
         true,
         {"Could not extract case document for case at index 0.", "Error opening file."}},
        {"Case1/Case.xml", true, true, {"Could not extract case document for case at index 0.", "Error opening file."}},
        {"Case1/Description.html",
         false,
         true,
         {"Could not read case description specified in Case.xml.", "Error opening file."}},
        {"Case1/KWFxProperties.xml",
         false,
         true,
         {"Unable to read properties Xml from archive", "Error opening file."}},
        {"Case1/Snapshot.jpeg", false, false, {"Not able to read snapshot image"}},
        {"Case1/Textures/PartTexture_t.raw",
         false,
         false,
         {"Not able to read image: Case1/Textures/PartTexture_t.raw"}},
    };
    // The archive layer's reason first (its wording is the layer's), then
    // the row's messages.
    auto expectLogged = [](Texts logged, const Row& row, const std::string& what) {
        // logged is taken by value because the first message is cut off before the rest is
        // compared. Only the start of that message is checked. The ASSERT ends this lambda, not
        // the test.
        const std::string layer = "Error returned from file access library : ";
        ASSERT_FALSE(logged.empty()) << what;
        EXPECT_EQ(logged.front().compare(0, layer.size(), layer), 0) << what << ": " << logged.front();
        logged.erase(logged.begin());
        EXPECT_EQ(logged, row.messages) << what;
    };
    // Two archives with the same content, one made with a password, so that a row can damage the
    // same entry in either form.
    for (const bool encrypted : {false, true}) {
        PtrRef<File> file(new File);
        FileSettings settings;
        settings.password = encrypted ? "pw" : "";
        ASSERT_TRUE(file->create(path(encrypted ? "good-encrypted.kwfx" : "good.kwfx").c_str(), settings));
        PtrRef<Case> c(new Case(file.get(), "c", 1, 0));
        c->setDescription("a description of the case");
        EXPECT_TRUE(c->setProperties(validProperties().get()));
        c->setSnapshot(smallImage().get());
        EXPECT_TRUE(c->addImage("t", smallImage(7).get()));
        EXPECT_TRUE(file->close());
    }
    for (const Row& row : rows) {
        const std::string what = std::string(row.entry) + (row.encrypted ? ", encrypted" : "");
        // Works on a copy in memory: the good archives are read again for each row and are not
        // changed.
        std::string bytes = TempDir::read(path(row.encrypted ? "good-encrypted.kwfx" : "good.kwfx"));
        // Past the salt and the password check of an encrypted entry.
        ASSERT_TRUE(formatapitest::damageEntry(&bytes, row.entry, row.encrypted ? 18 : 0)) << what;
        const std::string archive = m_dir.write("damaged.kwfx", bytes);
        formatapitest::LogCapture log;
        PtrRef<File> file(new File);
        const bool opened = row.encrypted ? file->open(archive.c_str(), "pw") : file->open(archive.c_str());
        EXPECT_EQ(opened, !row.readAtOpen) << what;
        if (row.readAtOpen) {
            expectLogged(log.take(), row, what);
            // After the failed open the file has no cases and nothing to close, so close() gives
            // false as well.
            EXPECT_EQ(file->fileCaseCount(), 0u) << what;
            EXPECT_FALSE(file->close()) << what;
            continue;
        }
        EXPECT_EQ(log.take(), Texts()) << what;
        ASSERT_EQ(file->fileCaseCount(), 1u) << what;
        Case* read = file->fileCase(0);
        EXPECT_EQ(read->description(), Str("a description of the case")) << what;
        EXPECT_NE(read->properties(), nullptr) << what;
        // Chooses the call that reads the damaged entry. The std::string is needed: comparing two
        // char pointers would compare addresses, not text.
        PtrRef<const Image> image(row.entry == std::string("Case1/Snapshot.jpeg") ? read->snapshot() : read->image(0));
        EXPECT_EQ(image.get(), nullptr) << what;
        expectLogged(log.take(), row, what);
        // A read that fails after a good open does not spoil the file: the close still succeeds.
        EXPECT_TRUE(file->close()) << what;
    }
}

// Follows the list of cases through the states of one File object: before any archive, while
// creating, after close, and after opening the same archive again.
TEST_F(CaseTest, Registry) {
    PtrRef<File> file(new File);
    {
        AssertRecorder asserts(0);
        formatapitest::LogCapture log;
        EXPECT_EQ(file->unusedFileCaseId(), 0);
        EXPECT_EQ(asserts.take(), Texts());
        EXPECT_EQ(log.take(), Texts());
    }
    const std::string archive = path("registry.kwfx");
    ASSERT_TRUE(file->create(archive.c_str(), FileSettings()));
    EXPECT_EQ(file->unusedFileCaseId(), 0);
    // Nobody else keeps these pointers, so the cases live through the file. The slots follow the
    // order of creation and not of the ids: slot 1 is id 5 and slot 2 is id 2.
    for (int id : {0, 5, 2}) new Case(file.get(), "c", id, 0); // the file holds them
    // One more than the highest id in use, here 5 + 1. Gaps such as 1 or 3 are not filled.
    EXPECT_EQ(file->unusedFileCaseId(), 6);
    EXPECT_EQ(file->fileCaseCount(), 3u);
    EXPECT_EQ(file->fileCase(3), nullptr);
    const File* constFile = file.get();
    EXPECT_EQ(constFile->fileCase(1)->id(), 5);
    EXPECT_TRUE(file->close());
    // The caller's cases stay listed after close.
    ASSERT_EQ(file->fileCaseCount(), 3u);
    EXPECT_EQ(file->fileCase(2)->id(), 2);

    // Those read from the archive are dropped from their slots at close.
    ASSERT_TRUE(file->open(archive.c_str()));
    // Still 3 and not 6: opening replaces the cases kept from the first session and does not add
    // to them.
    ASSERT_EQ(file->fileCaseCount(), 3u);
    EXPECT_EQ(file->fileCase(1)->id(), 5);
    EXPECT_TRUE(file->close());
    // The count stays, but each slot is now null. Code that walks the cases after a close has to
    // test the pointer, and a pointer taken earlier to a case that was read must not be used any
    // more.
    EXPECT_EQ(file->fileCaseCount(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(file->fileCase(i), nullptr);
}

// The file holds the cases made for it; one used after the file's archive
// is gone fails as a refused case does, logged.
TEST_F(CaseTest, CaseOutlivingItsArchive) {
    const std::string archive = path("outlive.kwfx");
    // Declared outside the block, so that this case lives on after the File object is gone.
    // "unowned" has no such handle.
    PtrRef<Case> kept;
    {
        PtrRef<File> file = createdFile(archive);
        new Case(file.get(), "unowned", 1, 0);
        kept = new Case(file.get(), "kept", 2, 0);
        EXPECT_TRUE(file->close());
        AssertRecorder asserts(0);
        formatapitest::LogCapture log;
        // The case itself is intact but its archive is closed, so the late image is refused. The
        // messages are those of a case refused when made.
        EXPECT_FALSE(kept->addImage("late", smallImage().get()));
        EXPECT_EQ(kept->snapshot(), nullptr);
        EXPECT_EQ(kept->imageCount(), 0u);
        EXPECT_EQ(asserts.take(), Texts());
        const std::string gone = "Case with id 2 has no archive: it was refused when made, or its file is closed.";
        EXPECT_EQ(log.take(),
                  (Texts{"Case document did not exist, call create() before if using delayed writing.", gone, gone}));
    }
    // The file is gone; the case still answers.
    EXPECT_EQ(kept->name(), Str("kept"));
    PtrRef<File> file = openedFile(archive);
    ASSERT_EQ(file->fileCaseCount(), 2u);
    EXPECT_EQ(file->fileCase(0)->name(), Str("unowned"));
}

// Calls that failed a check after the SDK had accepted what they met (a
// call's true, or an archive it opened): what accepted it, what called
// later. Each row runs in a child under the default action, so that a
// failed check ends it with SIGABRT and fails the row.
TEST_F(CaseTest, NothingAcceptedFailsACheckLater) {
    const std::string good = path("good.kwfx");
    {
        PtrRef<File> file = createdFile(good);
        PtrRef<Case> c(new Case(file.get(), "c", 1, 0));
        EXPECT_TRUE(c->addImage("t", smallImage().get()));
        EXPECT_TRUE(file->close());
    }
    const std::string archive = path("row.kwfx");
    // Every call of a case that touches the archive; false where one failed
    // a check under an action that goes on, or gave what it should not.
    auto everyCall = [](Case* c, size_t images) {
        // image() and snapshot() return images the caller has to release, so each goes straight
        // into a temporary handle. The count is taken again at the end, after all the reading
        // calls.
        for (size_t i = 0; i < c->imageCount(); ++i) {
            c->imageName(i);
            PtrRef<const Image>(c->image(i));
        }
        PtrRef<const Image>(c->snapshot());
        return c->imageCount() == images;
    };
    const std::string unreadable = "Case document is invalid (case id 1): it could not be read from the archive.";
    // accepted and later are labels for the failure message, but later also decides how the
    // archive is opened: "addImage" means for appending. A row with an empty replace makes its own
    // file, and its run is given a null File.
    struct Row {
        const char* accepted;
        const char* later;
        std::string replace;
        std::string drop;
        std::function<bool(File*)> run;
    };
    // The operands of && run from left to right, and the order matters: the addImage call has to
    // come before its message is taken. The one image already in the archive must still be listed,
    // and the close must succeed, since nothing was changed.
    auto appendAnImage = [&](File* file) {
        formatapitest::LogCapture log;
        Case* c = file->fileCase(0);
        return c && !c->addImage("u", smallImage().get()) && log.take() == Texts{unreadable} && everyCall(c, 1) &&
               file->close();
    };
    // The second row adds an entry with nothing between prefix and extension: 1 x 1 pixel, so an
    // 8-byte header and 3 colour bytes. It is listed with an empty name and its image can still be
    // read. The rows after it each spoil the case document or the registered folder in a different
    // way.
    const Row rows[] = {
        {"Case::addImage(\"\", image) gave true", "imageName(0)", "", "",
         [&](File*) {
             PtrRef<File> file = createdFile(path("empty-name.kwfx"));
             PtrRef<Case> c(new Case(file.get(), "c", 1, 0));
             return !c->addImage("", smallImage().get()) && everyCall(c.get(), 0) && file->close();
         }},
        {"open of an archive holding Case1/Textures/PartTexture_.raw", "imageName(0)",
         "{'Case1/Textures/PartTexture_.raw': struct.pack('<II', 1, 1) + b'abc'}", "[]",
         [&](File* file) {
             Case* c = file->fileCase(0);
             if (!c || !everyCall(c, 2)) return false;
             PtrRef<const Image> image(c->image(1));
             return c->imageName(0) == Str("t") && c->imageName(1) == Str() && image && image->width() == 1;
         }},
        {"openForAppend with Case1/Case.xml missing", "addImage", "{}", "['Case1/Case.xml']", appendAnImage},
        {"openForAppend with Case1/Case.xml empty", "addImage", "{'Case1/Case.xml': b''}", "[]", appendAnImage},
        {"openForAppend with Case1/Case.xml not XML", "addImage", "{'Case1/Case.xml': b'not XML'}", "[]",
         appendAnImage},
        {"openForAppend with Case1/Case.xml of another root", "addImage", "{'Case1/Case.xml': b'<Database/>'}", "[]",
         appendAnImage},
        {"openForAppend with a registration naming no folder", "addImage",
         "{'KWF.xml': dict((i.filename, d) for i, d in entries)['KWF.xml']"
         ".replace(b'Folder=\"Case1\"', b'Folder=\"\"')}",
         "[]", appendAnImage},
    };
    for (const Row& row : rows) {
        const std::string what = std::string(row.accepted) + ", then " + row.later;
        const bool append = std::string(row.later) == "addImage";
        // The archive is prepared in the parent, before the child starts, so the child only opens
        // it and makes the calls.
        if (!row.replace.empty()) {
            formatapitest::run("cp '" + good + "' '" + archive + "'");
            rewrite(archive, row.replace, row.drop);
        }
        // Only the exit code comes back: an EXPECT that fails inside the child does not fail the
        // test, which is why the rows return a bool. The inner block ends before std::exit,
        // because exit does not run the destructors of locals, and the release of the file is part
        // of what is tried here.
        EXPECT_EXIT(
            {
                bool ok = false;
                {
                    formatapitest::LogCapture quiet;
                    PtrRef<File> file;
                    if (!row.replace.empty()) file = openedFile(archive, append);
                    ok = row.run(file.get());
                }
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << what;
    }
}

// An archive an earlier version wrote through the retried close (case 1's
// snapshot had no pixels, so the first close failed after case 0 was
// registered; the snapshot was cleared and the close retried): case 0's
// registration lost the characters beyond ASCII of "Vue de face \u00e9",
// its document kept them. It reads whole, and an append that changes the
// case writes the whole name into both.
TEST_F(CaseTest, AnEarlierVersionsCutRegistrationNameReadsWhole) {
    // Copied into the temporary folder, because the append below changes the archive and the test
    // data must stay as it is.
    const std::string archive =
        m_dir.write("cut.kwfx", TempDir::read(QEN_FORMAT_API_TEST_DATA "/retried-cut-name-5611fa5.kwfx"));
    const std::string names = "main = z.read('KWF.xml').decode()\n"
                              "print(re.findall(r'<Case\\b[^>]*Name=\"([^\"]*)\"', main))\n"
                              "print(ET.fromstring(z.read('Case0/Case.xml')).get('Name'))\n";
    // Confirms the starting state first: the registration has "Vue de face " with its last letter
    // gone, and the document has the whole name.
    ASSERT_EQ(python(archive, names), "['Vue de face ', 'side']\nVue de face \u00e9\n");
    const Str whole(L"Vue de face \u00e9");
    {
        formatapitest::LogCapture log;
        PtrRef<File> file = openedFile(archive);
        ASSERT_EQ(file->fileCaseCount(), 2u);
        // The whole name has to come back although the registration holds the shorter one, and
        // reading it logs nothing.
        EXPECT_EQ(file->fileCase(0)->name(), whole);
        EXPECT_EQ(file->fileCase(1)->name(), Str("side"));
        EXPECT_TRUE(file->close());
        EXPECT_EQ(log.take(), Texts());
    }
    {
        PtrRef<File> file = openedFile(archive, true);
        // Only the description is changed, not the name. Writing the case again renews its
        // registration as well, so the whole name then stands in both places.
        file->fileCase(0)->setDescription("<p>front</p>");
        EXPECT_TRUE(file->close());
    }
    EXPECT_EQ(python(archive, names), "['Vue de face \u00e9', 'side']\nVue de face \u00e9\n");
    PtrRef<File> file = openedFile(archive);
    EXPECT_EQ(file->fileCase(0)->name(), whole);
    EXPECT_EQ(file->fileCase(0)->description(), Str("<p>front</p>"));
}

} // namespace
} // namespace case_test
