/*
 * Checks how a case's snapshot and description are fetched from an archive. The main document
 * KWF.xml maps a case ID to a folder, the Case.xml in that folder names the image and the text,
 * and those entries are then read. Tests break this chain at one link at a time and compare the
 * return value, the exact log messages and the emptied result. The log is emptied by each take, so
 * messages have to be taken before the next fetch is checked.
 */
#include "KWOKWFxAccess.h"

#include "JpegTestSupport.h"
#include "KWFxTestSupport.h"
#include "KWOImage.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwokw_fx_access_cases_test {
namespace {

using kwfxtest::LogCapture;
using Lines = std::vector<std::string>;

KWString K(const std::string& s) {
    return KWString(s.c_str());
}

// Goes through UTF-8, so results can be compared with plain string literals.
std::string narrow(const KWString& s) {
    return s.ToWvkString().toUtf8().ptr();
}

// ID 0 and folder x match no registered case, yet the fetches work: a case is found through the
// main document, not through these attributes.
std::string caseXml(const std::string& children) {
    return "<Case ID=\"0\" Name=\"View\" Folder=\"x\">" + children + "</Case>";
}

// An archive whose main document registers the cases 1 to 8; each case
// folder holds what its test needs.
class Cases : public ::testing::Test {
protected:
    // Builds the whole archive, then closes it and opens it read-only, so the tests read stored
    // entries. The final check also makes sure that no message from the setup reaches a test.
    void SetUp() override {
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
        std::string cases;
        for (int id = 1; id <= 8; ++id) {
            const std::string n = std::to_string(id);
            cases += "<Case ID=\"" + n + "\" Name=\"View " + n + "\" DatabaseID=\"1\" Folder=\"Case" + n +
                     "\" FullDatabase=\"False\"/>";
        }
        // Each case N points to the folder CaseN, whether or not that folder gets a document. IDs
        // such as 99 and -1 stay unregistered.
        put("KWF.xml", "<KWF><FileInfo/><Cases>" + cases + "</Cases><Databases/></KWF>");

        gradient(&snapshot, 32, 20);
        // 1: snapshot and description.
        put("Case1\\Case.xml",
            caseXml("<Snapshot>Snapshot.jpeg</Snapshot><Description>Description.html</Description>"));
        ASSERT_TRUE(access.WriteImage(K("Case1\\Snapshot.jpeg"), snapshot));
        ASSERT_TRUE(access.WriteDataString(K("Case1\\Description.html"), K("<p>Front view</p>")));
        // 2 and 3: neither, once without the elements and once with empty ones.
        put("Case2\\Case.xml", caseXml(""));
        put("Case3\\Case.xml", caseXml("<Snapshot></Snapshot><Description/>"));
        // 4: both named but absent.
        put("Case4\\Case.xml",
            caseXml("<Snapshot>Snapshot.jpeg</Snapshot><Description>Description.html</Description>"));
        // 5: a snapshot that is no JPEG.
        put("Case5\\Case.xml", caseXml("<Snapshot>Snapshot.jpeg</Snapshot>"));
        put("Case5\\Snapshot.jpeg", "not a jpeg");
        // 6: no case document; 7: one that does not parse; 8: the wrong root.
        put("Case7\\Case.xml", "<Case><Snapshot>");
        put("Case8\\Case.xml", "<View><Snapshot>Snapshot.jpeg</Snapshot></View>");
        // The image is present and valid, so the failure of case 8 can only come from its root
        // element.
        ASSERT_TRUE(access.WriteImage(K("Case8\\Snapshot.jpeg"), snapshot));
        ASSERT_TRUE(access.Close());
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
        ASSERT_EQ(log.take(), Lines());
    }

    // A failed ASSERT returns from this helper alone; the failure is recorded but the caller goes
    // on. The same holds for gradient.
    void put(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(access.WriteDataRaw(K(name), bytes.data(), static_cast<KWuint>(bytes.size()), true));
    }
    static void gradient(KWRGBImage* image, int width, int height) {
        const std::vector<unsigned char> rgb = jpegtest::gradientRgb(width, height);
        ASSERT_TRUE(image->SetData(rgb.data(), width, height));
    }

    // The order matters: path is built from dir, and access is destroyed before log and dir.
    TempDir dir;
    std::string path = dir / "cases.kwfx";
    LogCapture log;
    KWFxAccess access;
    KWRGBImage snapshot;
};

TEST_F(Cases, FetchesWhatTheCaseDocumentNames) {
    KWRGBImage image;
    ASSERT_TRUE(access.GetCaseSnapshot(1, &image));
    EXPECT_EQ(image.GetSize().width, 32);
    EXPECT_EQ(image.GetSize().height, 20);
    // JPEG loses detail, so the pixels are compared with a direct read of the same entry, not with
    // the image that was written.
    KWRGBImage direct;
    ASSERT_TRUE(access.ReadImage(K("Case1\\Snapshot.jpeg"), &direct));
    EXPECT_EQ(std::vector<unsigned char>(image.GetData(), image.GetData() + image.GetDataSize()),
              std::vector<unsigned char>(direct.GetData(), direct.GetData() + direct.GetDataSize()));
    KWString text(L"old");
    ASSERT_TRUE(access.GetCaseDescription(1, &text));
    EXPECT_EQ(narrow(text), "<p>Front view</p>");

    // No element, or one without text: success with nothing.
    for (int id : {2, 3}) {
        SCOPED_TRACE(id);
        // Both results are filled anew for each case, so finding them empty shows that the call
        // cleared them.
        gradient(&image, 4, 4);
        text = K("old");
        EXPECT_TRUE(access.GetCaseSnapshot(id, &image));
        EXPECT_EQ(image.GetData(), nullptr);
        EXPECT_EQ(image.GetSize().width, 0);
        EXPECT_TRUE(access.GetCaseDescription(id, &text));
        EXPECT_EQ(narrow(text), "");
    }
    EXPECT_EQ(log.take(), Lines());
}

// Every failure logs its message with the case id and leaves the result empty.
TEST_F(Cases, FailuresNameTheCase) {
    // The expected messages of each fetch, in order. An empty description list means that this
    // fetch succeeds.
    struct Case {
        int id;
        Lines snapshot;
        Lines description;
    };
    // Where a lower layer reports first, its message precedes the one with the case ID, as for
    // case 6: the file is not found, then Case.xml cannot be read. Case 5 names no description, so
    // only its snapshot fails.
    const std::vector<Case> cases = {
        {99, {"The specified case does not exist (case ID 99)"}, {"The specified case does not exist (case ID 99)"}},
        {-1, {"The specified case does not exist (case ID -1)"}, {"The specified case does not exist (case ID -1)"}},
        {4, {"Cannot find snapshot (case ID 4)"}, {"Cannot find description (case ID 4)"}},
        {5, {"Error decoding JPEG image 'Case5\\Snapshot.jpeg'", "Error reading snapshot (case ID 5)"}, {}},
        {6,
         {"Unable to read raw data from 'Case6\\Case.xml', file not found.", "Cannot read Case.xml (case ID 6)"},
         {"Unable to read raw data from 'Case6\\Case.xml', file not found.", "Cannot read Case.xml (case ID 6)"}},
        {7,
         {"Error parsing Xml contents", "Cannot read Case.xml (case ID 7)"},
         {"Error parsing Xml contents", "Cannot read Case.xml (case ID 7)"}},
        {8, {"Invalid Case.xml file (case ID 8)"}, {"Invalid Case.xml file (case ID 8)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        KWRGBImage image;
        gradient(&image, 4, 4);
        EXPECT_FALSE(access.GetCaseSnapshot(c.id, &image));
        EXPECT_EQ(log.take(), c.snapshot);
        EXPECT_EQ(image.GetData(), nullptr);
        KWString text(L"old");
        // The expected return value follows from the table: true for case 5, whose list is empty,
        // and false for the others.
        EXPECT_EQ(access.GetCaseDescription(c.id, &text), c.description.empty());
        EXPECT_EQ(log.take(), c.description);
        EXPECT_EQ(narrow(text), "");
    }
}

// A description entry that cannot be read (here: encrypted under another
// password than the documents, which the archive is opened with).
TEST(CaseDescription, UnreadableEntry) {
    TempDir dir;
    const std::string path = dir / "locked.kwfx";
    LogCapture log;
    KWFxAccess access;
    ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
    // A password applies to the entries written after it: KWF.xml and Case.xml get this one, the
    // description gets the next.
    ASSERT_TRUE(access.SetPassword(K("wrong")));
    const std::string main = "<KWF><Cases><Case ID=\"3\" Folder=\"Case3\"/></Cases></KWF>";
    const std::string doc = "<Case><Description>Description.html</Description></Case>";
    ASSERT_TRUE(access.WriteDataRaw(K("KWF.xml"), main.data(), static_cast<KWuint>(main.size()), false));
    ASSERT_TRUE(access.WriteDataRaw(K("Case3\\Case.xml"), doc.data(), static_cast<KWuint>(doc.size()), false));
    ASSERT_TRUE(access.SetPassword(K("right")));
    ASSERT_TRUE(access.WriteDataString(K("Case3\\Description.html"), K("secret")));
    ASSERT_TRUE(access.Close());

    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    // Opens the two documents but not the description, so the lookup succeeds and the failure
    // comes at the last step.
    ASSERT_TRUE(access.SetPassword(K("wrong")));
    KWString text(L"old");
    EXPECT_FALSE(access.GetCaseDescription(3, &text));
    const Lines messages = log.take();
    // Fatal on a mismatch, because the lines below index both messages.
    ASSERT_EQ(messages.size(), 2u);
    // Only the start is compared; the rest of the message is left open and printed on failure.
    EXPECT_EQ(messages[0].rfind("Error returned from file access library : ", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1], "Error reading description(case ID 3)");
    EXPECT_EQ(narrow(text), "");
}

// A main document without cases fails in the lookup, which says why.
TEST(CaseSnapshot, MainDocumentWithoutCases) {
    TempDir dir;
    LogCapture log;
    KWFxAccess access;
    ASSERT_TRUE(access.Open(K(dir / "nocases.kwfx"), KW_ZIP_CREATE));
    // Six is the length of the literal without its terminating zero. The archive is not closed
    // afterwards, so the fetches read the document in the session that wrote it.
    ASSERT_TRUE(access.WriteDataRaw(K("KWF.xml"), "<KWF/>", 6, false));
    KWRGBImage image;
    EXPECT_FALSE(access.GetCaseSnapshot(1, &image));
    // The lookup's own message is the only one; no second message with the case ID follows, unlike
    // a failure to read Case.xml.
    EXPECT_EQ(log.take(), Lines{"Cases root not found in main document"});
    KWString text;
    EXPECT_FALSE(access.GetCaseDescription(1, &text));
    EXPECT_EQ(log.take(), Lines{"Cases root not found in main document"});
}

} // namespace
} // namespace kwokw_fx_access_cases_test
