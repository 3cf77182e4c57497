/*
 * Exercises how KWFxAccess creates, changes and reads the main document, the archive entry KWF.xml
 * that lists cases and databases and holds the vendor and export details. The fixture writes a new
 * main document into an archive of its own; the tests then change it through the registration
 * calls or replace its text through setMain, and compare both the query results and the stored
 * bytes. Messages go to a LogCapture, whose take() hands over what has gathered since the last
 * take, so the order of calls and takes is part of what a test checks. A separate part counts
 * parses to pin down how long a parsed main document is kept, and the last test reads the details
 * of an archive as a whole.
 */
#include "KWOKWFxAccess.h"

#include "KWFxTestSupport.h"
#include "KWUtils.h"
#include "TempDir.h"
#include "wvk/XmlDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kwokw_fx_access_main_test {
namespace {

using kwfxtest::LogCapture;
using Lines = std::vector<std::string>;
using wvk::ref;
using wvk::XmlDocument;
using wvk::XmlElement;

// The string goes over as a C string, so text after an embedded NUL would be lost.
KWString K(const std::string& s) {
    return KWString(s.c_str());
}

// The result is UTF-8, so a name with an accent has to be compared with a UTF-8 literal, as
// VendorInformation does.
std::string narrow(const KWString& s) {
    return s.ToWvkString().toUtf8().ptr();
}

// Month, day, hour and minute have one digit, so the text form shows the zero padding: 2019-03-07
// and 09:05:00.
const KWDateTime kTime = {2019, 3, 7, 9, 5, 0, 0};

// A registration document: root name with string attributes in order.
ref<XmlDocument> registration(const char* rootName, const std::vector<std::pair<const char*, const char*>>& attrs) {
    ref<XmlDocument> doc = XmlDocument::create();
    // The namespace is the one that a new main document carries as its xmlns.
    XmlElement* root = doc->createRootElement(rootName, -1, XmlDocument::namespaceUri());
    for (const auto& a : attrs) root->setAttributeString(a.first, a.second);
    return doc;
}

// An archive with the main document of App / V / 7 at kTime, open for writing.
class MainDocument : public ::testing::Test {
protected:
    // Needs no overwrite flag, since the archive is new and holds no KWF.xml yet. A fatal failure
    // here keeps the test body from running on a half-built archive.
    void SetUp() override {
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
        ref<XmlDocument> main = access.CreateMainDocument(K("App"), K("V"), 7, &kTime);
        ASSERT_FALSE(main.isNull());
        ASSERT_TRUE(access.WriteXmlFile(K("KWF.xml"), *main, false));
    }

    // A failed read comes back as the text "<failed>", so a comparison with the expected content
    // fails visibly. The read's own message stays in the log and would turn up in the next take().
    std::string raw(const std::string& name) {
        KWFxZipRawData data;
        if (!access.ReadDataRaw(K(name), &data)) return "<failed>";
        return std::string(static_cast<const char*>(data.data()), data.size());
    }
    // Replaces "KWF.xml" by the given text.
    void setMain(const std::string& text) {
        // The last argument permits replacing, which is needed because SetUp has already stored
        // the entry. The ASSERT leaves just this helper; the calling test goes on and reports its
        // own failures too.
        ASSERT_TRUE(access.WriteDataRaw(K("KWF.xml"), text.data(), static_cast<KWuint>(text.size()), true));
    }
    int numDatabases() {
        // Starting at -1 tells an untouched count from a real count of 0.
        int n = -1;
        EXPECT_TRUE(access.GetNumDatabases(&n));
        return n;
    }

    // The order of these members matters: path is built from dir, and destruction runs backwards,
    // so access goes while the log and the directory object still exist.
    TempDir dir;
    std::string path = dir / "main.kwfx";
    LogCapture log;
    KWFxAccess access;
};

TEST_F(MainDocument, NewDocumentText) {
    // Compares the whole entry, so the declaration, the tab indentation, the order of the elements
    // and the short form of the empty lists are all fixed by this text. A change in the XML
    // printer shows up here first.
    EXPECT_EQ(raw("KWF.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                              "<KWF xmlns=\"" +
                                  std::string(XmlDocument::namespaceUri()) +
                                  "\">\n"
                                  "\t<FileInfo>\n"
                                  "\t\t<ExportDate>2019-03-07</ExportDate>\n"
                                  "\t\t<ExportTime>09:05:00</ExportTime>\n"
                                  "\t\t<ExportApplication>App</ExportApplication>\n"
                                  "\t\t<VendorName>V</VendorName>\n"
                                  "\t\t<VendorID>7</VendorID>\n"
                                  "\t</FileInfo>\n"
                                  "\t<Cases />\n"
                                  "\t<Databases />\n"
                                  "</KWF>\n");
    int cases = -1;
    EXPECT_TRUE(access.GetNumCases(&cases));
    EXPECT_EQ(cases, 0);
    EXPECT_EQ(numDatabases(), 0);
    EXPECT_TRUE(access.HasMainDocument());

    // Without a time, today's date.
    ref<XmlDocument> now = access.CreateMainDocument(K(""), K(""), 0, nullptr);
    // The clock is read a second time here, after the document was made. Comparing just the first
    // four characters, the year, keeps a midnight between the two readings from failing the test,
    // except at the turn of a year.
    KWDateTime today;
    KWGetCurrentDateTime(&today, true);
    const XmlElement* date = KWFxAccess::GetFileInfoElement(now.p(), "ExportDate");
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->valueText().toStdString().substr(0, 4), std::to_string(today.m_year));
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(MainDocument, RegistersDatabasesAndCasesAndRewritesWithoutDeclaration) {
    // The attributes are out of order and include one that registration does not know. The main
    // document gets ID, Name and Folder in that order and no Extra, which the Python output below
    // confirms.
    ref<XmlDocument> database =
        registration("Database", {{"Extra", "x"}, {"Folder", "Database003"}, {"Name", "Model"}, {"ID", "3"}});
    // One call does two things: it stores the document as Database.xml under the folder named by
    // its Folder attribute, and it lists the database in KWF.xml.
    ASSERT_TRUE(access.AddDatabase(database.p(), false));
    // The database document was made in memory, so it keeps its XML declaration; KWF.xml was read
    // from the archive before being written again and has lost its own.
    EXPECT_EQ(raw("Database003\\Database.xml").compare(0, 5, "<?xml"), 0);
    EXPECT_EQ(numDatabases(), 1);
    EXPECT_EQ(raw("KWF.xml").compare(0, 5, "<KWF "), 0) << "read from a cleared document";

    // The temporary reference lives until the whole statement ends, so the raw pointer from p()
    // stays valid during AddCase.
    ASSERT_TRUE(access.AddCase(
        registration("Case", {{"ID", "1"}, {"Name", "View"}, {"Folder", "Case1"}, {"DatabaseID", "3"}}).p(), true));
    // Name and DatabaseID are left out here. They are listed as empty attributes and read back as
    // an empty name and the id -1.
    ASSERT_TRUE(
        access.AddCase(registration("Case", {{"ID", "2"}, {"Folder", "Case2"}, {"FullDatabase", "TRUE"}}).p(), true));
    EXPECT_TRUE(access.FileExists(K("Case2\\Case.xml")));

    KWFxInfoDatabase db;
    EXPECT_TRUE(access.GetDatabaseByIndex(0, &db));
    EXPECT_EQ(db.id, 3);
    EXPECT_EQ(narrow(db.name), "Model");
    EXPECT_EQ(narrow(db.folder), "Database003");
    EXPECT_EQ(narrow(db.xmlFile), "Database003\\Database.xml");
    KWFxInfoDatabase byId;
    EXPECT_TRUE(access.GetDatabaseByID(3, &byId));
    EXPECT_EQ(narrow(byId.xmlFile), "Database003\\Database.xml");
    // An id that is not listed is no failure: the call returns true, logs nothing and sets the id
    // to -1, replacing the 3 from the lookup before. A caller has to test the id, not just the
    // result.
    EXPECT_TRUE(access.GetDatabaseByID(4, &byId));
    EXPECT_EQ(byId.id, -1) << "unregistered";

    KWFxInfoCase c;
    // Preset to the opposite of the expected value, so the check below proves that the query
    // writes the field.
    c.fullDatabase = true;
    EXPECT_TRUE(access.GetCaseByIndex(0, &c));
    EXPECT_EQ(c.id, 1);
    EXPECT_EQ(c.databaseId, 3);
    EXPECT_FALSE(c.fullDatabase) << "absent registers as False";
    EXPECT_EQ(narrow(c.xmlFile), "Case1\\Case.xml");
    EXPECT_TRUE(access.GetCaseByIndex(1, &c));
    EXPECT_EQ(c.id, 2);
    EXPECT_EQ(c.databaseId, -1);
    EXPECT_EQ(narrow(c.name), "");
    EXPECT_TRUE(c.fullDatabase) << "TRUE in capitals";
    EXPECT_TRUE(access.GetCaseByID(1, &c));
    EXPECT_EQ(narrow(c.name), "View");
    // Unlike an unknown id, an index out of range makes the call fail. It does so without a
    // message, as the empty log below shows.
    EXPECT_FALSE(access.GetCaseByIndex(2, &c)) << "past the end";
    EXPECT_FALSE(access.GetDatabaseByIndex(-1, &db));
    EXPECT_EQ(log.take(), Lines());

    // Python's parsers read the rewritten main document in our order.
    ASSERT_TRUE(access.Close());
    kwfxtest::CommandResult r = kwfxtest::run("python3 -c \"import zipfile,sys,xml.etree.ElementTree as ET; "
                                              "root=ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('KWF.xml')); "
                                              "tag=lambda e: e.tag.split('}')[-1]; "
                                              "print([tag(c) for c in root]); "
                                              "print([(tag(e), list(e.attrib.items())) for e in root[2]]); "
                                              "print([list(e.attrib.items()) for e in root[1]])\" " +
                                              path);
    EXPECT_EQ(r.status, 0) << r.output;
    // The second case shows how values are stored: missing ones become empty attributes, and
    // 'TRUE' keeps its capitals. The first case had no FullDatabase and is listed with 'False'.
    EXPECT_EQ(r.output, "['FileInfo', 'Cases', 'Databases']\n"
                        "[('Database', [('ID', '3'), ('Name', 'Model'), ('Folder', 'Database003')])]\n"
                        "[[('ID', '1'), ('Name', 'View'), ('DatabaseID', '3'), ('Folder', 'Case1'), ('FullDatabase', "
                        "'False')], [('ID', '2'), ('Name', ''), ('DatabaseID', ''), ('Folder', 'Case2'), "
                        "('FullDatabase', 'TRUE')]]\n");
}

// An id listed again (earlier versions did so when a close was retried)
// reads as its last registration; an update of its registration leaves it
// listed once, in the last one's place, with the new values.
TEST_F(MainDocument, AnIdListedAgainReadsAsTheLastAndIsUpdatedOnce) {
    // The list holds the ids 1, 2, 1, and the database id 3 twice. The text is set by hand because
    // AddCase with its update flag would not leave an id listed twice.
    setMain("<KWF xmlns=\"" + std::string(XmlDocument::namespaceUri()) +
            "\"><Cases>"
            "<Case ID=\"1\" Name=\"first\" DatabaseID=\"3\" Folder=\"Case1\" FullDatabase=\"true\"/>"
            "<Case ID=\"2\" Name=\"other\" DatabaseID=\"3\" Folder=\"Case2\"/>"
            "<Case ID=\"1\" Name=\"first, renamed\" DatabaseID=\"3\" Folder=\"Case1\" FullDatabase=\"FaLsE\"/>"
            "</Cases><Databases>"
            "<Database ID=\"3\" Name=\"a\" Folder=\"Database003\"/>"
            "<Database ID=\"3\" Name=\"b\" Folder=\"Database003\"/>"
            "</Databases></KWF>");
    KWFxInfoDatabase db;
    EXPECT_TRUE(access.GetDatabaseByID(3, &db));
    EXPECT_EQ(narrow(db.name), "b");
    KWFxInfoCase c;
    EXPECT_TRUE(access.GetCaseByID(1, &c));
    EXPECT_EQ(narrow(c.name), "first, renamed");
    // Access by index does not merge repeated ids: index 2 is the second entry with id 1.
    EXPECT_TRUE(access.GetCaseByIndex(2, &c));
    EXPECT_TRUE(c.fullDatabaseListed);
    EXPECT_TRUE(c.derivedResultsDisabled) << "false in any letter case";
    EXPECT_TRUE(access.GetCaseByIndex(1, &c));
    // fullDatabaseListed separates an absent attribute from one that says false.
    // derivedResultsDisabled needs the attribute to be there and to be false, so an absent one
    // leaves it off.
    EXPECT_FALSE(c.fullDatabaseListed);
    EXPECT_FALSE(c.derivedResultsDisabled) << "absent";

    // The last argument asks for an update of the listing. Both old entries with id 1 make way for
    // one, so the ids 1, 2, 1 become 2, 1 and the count drops from 3 to 2.
    ASSERT_TRUE(access.AddCase(registration("Case", {{"ID", "1"},
                                                     {"Name", "again"},
                                                     {"DatabaseID", "3"},
                                                     {"Folder", "Case1"},
                                                     {"FullDatabase", "true"}})
                                   .p(),
                               true, true));
    const std::string main = raw("KWF.xml");
    // Cuts out the text from "<Cases>" up to its end tag, so names in the database list cannot
    // affect the searches.
    const std::string cases = main.substr(main.find("<Cases>"), main.find("</Cases>") - main.find("<Cases>"));
    // "first" is also the start of "first, renamed", so this one search shows that both old
    // entries are gone.
    EXPECT_EQ(cases.find("first"), std::string::npos) << cases;
    EXPECT_LT(cases.find("Name=\"other\""), cases.find("Name=\"again\"")) << cases;
    int count = -1;
    EXPECT_TRUE(access.GetNumCases(&count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(access.GetCaseByID(1, &c));
    EXPECT_EQ(narrow(c.name), "again");
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(MainDocument, RegistrationFailures) {
    ref<XmlDocument> database = registration("Database", {{"ID", "1"}, {"Folder", "Database001"}});
    ASSERT_TRUE(access.AddDatabase(database.p(), false));
    const std::string before = raw("KWF.xml");
    // The document Database001\Database.xml is already stored and may not be overwritten. The call
    // stops there, before the main document is changed, which the comparison with the earlier text
    // proves.
    EXPECT_FALSE(access.AddDatabase(database.p(), false));
    EXPECT_EQ(log.take(),
              (Lines{"Xml file 'Database001\\Database.xml' exists in archive, and overwrite flag is not set",
                     "Error writing Xml file."}));
    EXPECT_EQ(raw("KWF.xml"), before);

    // The root element decides whether a document is accepted: a Case root is refused as a
    // database, and a Database root as a case.
    EXPECT_FALSE(access.AddDatabase(registration("Case", {{"ID", "2"}}).p(), false));
    EXPECT_FALSE(access.AddCase(database.p(), true));
    EXPECT_EQ(log.take(),
              (Lines{"<Database> not found in database Xml document.", "<Case> not found in case Xml document."}));

    // No "Cases": the case document is stored all the same.
    setMain("<KWF><FileInfo/><Databases><Other ID=\"5\"/><Database ID=\"1\"/></Databases></KWF>");
    // The case document is written before the listing is attempted, so a failure at the second
    // step leaves an entry that the main document does not mention.
    EXPECT_FALSE(access.AddCase(registration("Case", {{"ID", "1"}, {"Folder", "Case1"}}).p(), true));
    EXPECT_TRUE(access.FileExists(K("Case1\\Case.xml")));
    int n = -1;
    EXPECT_FALSE(access.GetNumCases(&n));
    // The count was -1 before the call, so a failed query still sets it to 0.
    EXPECT_EQ(n, 0);
    KWFxInfoCase c;
    EXPECT_FALSE(access.GetCaseByID(1, &c));
    EXPECT_FALSE(access.GetCaseByIndex(0, &c));
    // Four calls failed above and three messages came, so a failure without a message is part of
    // what is fixed here.
    EXPECT_EQ(log.take(), (Lines{"Could not find case root element in main document",
                                 "Cases root not found in main document", "Cases root not found in main document"}));
    // Any child of "Databases" counts and is reachable by index.
    EXPECT_EQ(numDatabases(), 2);
    KWFxInfoDatabase db;
    EXPECT_TRUE(access.GetDatabaseByIndex(0, &db));
    EXPECT_EQ(db.id, 5);

    // The mirror case: this main document has Cases but no Databases, so registration and both
    // kinds of lookup have to fail.
    setMain("<KWF><Cases/></KWF>");
    EXPECT_FALSE(access.AddDatabase(registration("Database", {{"ID", "2"}, {"Folder", "D2"}}).p(), false));
    EXPECT_FALSE(access.GetDatabaseByID(2, &db));
    EXPECT_FALSE(access.GetDatabaseByIndex(0, &db));
    EXPECT_EQ(log.take(),
              (Lines{"Database root not found in main document", "Databases root not found in main document"}));

    // Well-formed XML with the wrong root gives a message about the missing KWF element, while the
    // unclosed element further down already fails in the parser and gives two other messages.
    setMain("<Other/>");
    EXPECT_FALSE(access.GetNumDatabases(&n));
    EXPECT_EQ(log.take(), Lines{"Error validating main document file, <KWF> missing"});
    setMain("<KWF>");
    EXPECT_FALSE(access.GetNumDatabases(&n));
    // HasMainDocument answers false for a main document that cannot be parsed and logs nothing
    // itself: the two messages below belong to the query before it.
    EXPECT_FALSE(access.HasMainDocument());
    EXPECT_EQ(log.take(), (Lines{"Error parsing Xml contents", "Error reading main document (KWF.xml) file."}));
}

TEST_F(MainDocument, VendorInformation) {
    int id = 0;
    KWString name, application;
    EXPECT_TRUE(access.GetVendorInfo(&id, &name, &application));
    EXPECT_EQ(id, 7);
    EXPECT_EQ(narrow(name), "V");
    EXPECT_EQ(narrow(application), "App");

    // The name holds a character outside ASCII, which has to survive the way through the stored
    // XML. The empty application is stored as an empty value, not refused.
    ASSERT_TRUE(access.SetVendorInfo(42, KWString(L"Vendor \u00e9"), K("")));
    EXPECT_TRUE(access.GetVendorInfo(&id, &name, &application));
    EXPECT_EQ(id, 42);
    EXPECT_EQ(narrow(name), "Vendor \u00e9");
    EXPECT_EQ(narrow(application), "");
    EXPECT_EQ(raw("KWF.xml").compare(0, 5, "<KWF "), 0);
    // Each output may be null when the caller has no use for it; the helper in the parse-count
    // test relies on this.
    EXPECT_TRUE(access.GetVendorInfo(nullptr, nullptr, nullptr));

    // A VendorID that is no number reads as 0, a missing one as -1, and the call succeeds both
    // times. The return value therefore says nothing about whether an id was there.
    setMain("<KWF><FileInfo><VendorID>abc</VendorID></FileInfo></KWF>");
    EXPECT_TRUE(access.GetVendorInfo(&id, &name, &application));
    EXPECT_EQ(id, 0) << "not a number";
    setMain("<KWF><FileInfo/></KWF>");
    EXPECT_TRUE(access.GetVendorInfo(&id, &name, &application));
    EXPECT_EQ(id, -1) << "missing";
    EXPECT_EQ(log.take(), Lines());

    // Control characters an earlier version wrote as references: the
    // vendor name read is written back as it was, and so is a case's name.
    setMain("<KWF><FileInfo><VendorID>1</VendorID><VendorName>Old&#x0B;Maker</VendorName>"
            "<ExportApplication>App</ExportApplication>"
            "</FileInfo><Cases><Case Name=\"a&#x01;b\"/></Cases></KWF>");
    ASSERT_TRUE(access.GetVendorInfo(&id, &name, &application));
    EXPECT_EQ(narrow(name), "Old\x0BMaker");
    ASSERT_TRUE(access.SetVendorInfo(42, name, application));
    // SetVendorInfo rewrites the whole document from its parsed form: the layout becomes regular
    // and the xmlns is added, while the order of the elements and the case it did not touch are
    // kept. XML 1.0 does not allow these two control characters even as references, so a strict
    // parser would reject this text.
    EXPECT_EQ(raw("KWF.xml"), "<KWF xmlns=\"urn:kwfx:document\">\n"
                              "\t<FileInfo>\n"
                              "\t\t<VendorID>42</VendorID>\n"
                              "\t\t<VendorName>Old&#x0B;Maker</VendorName>\n"
                              "\t\t<ExportApplication>App</ExportApplication>\n"
                              "\t</FileInfo>\n"
                              "\t<Cases>\n"
                              "\t\t<Case Name=\"a&#x01;b\" />\n"
                              "\t</Cases>\n"
                              "</KWF>\n");
    EXPECT_EQ(log.take(), Lines());

    // A main document read whole and left as it is for what it holds is told
    // (kept) from one the archive could not take.
    struct Case {
        // The first four documents each lack one element that SetVendorInfo needs; an empty
        // element is enough, as in the other rows. The last one is complete but has U+FFFE in a
        // case name, which XML does not allow, so it fails at writing. Its literal is split before
        // "b" because the hex escape would otherwise take the letter in as a further digit.
        const char* main;
        Lines messages;
    } cases[] = {
        {"<KWF/>", {"Error reading main document file, <FileInfo> missing"}},
        {"<KWF><FileInfo><VendorName/><ExportApplication/></FileInfo></KWF>",
         {"Error reading main document file, <VendorID> missing"}},
        {"<KWF><FileInfo><VendorID/><ExportApplication/></FileInfo></KWF>",
         {"Error reading main document file, <VendorName> missing"}},
        {"<KWF><FileInfo><VendorID/><VendorName/></FileInfo></KWF>",
         {"Error reading main document file, <ExportApplication> missing"}},
        {"<KWF><FileInfo><VendorID/><VendorName/><ExportApplication/></FileInfo><Cases><Case "
         "Name=\"a\xEF\xBF\xBE"
         "b\"/></Cases></KWF>",
         {"Xml file 'KWF.xml' holds a character that XML cannot carry; it is not written.",
          "Could not overwrite main document with new vendor info"}},
    };
    for (const Case& c : cases) {
        setMain(c.main);
        // Starts false, so the true expected below must come from the call. The two later checks
        // start from true for the same reason.
        bool kept = false;
        EXPECT_FALSE(access.SetVendorInfo(1, K("a"), K("b"), &kept));
        EXPECT_TRUE(kept) << c.main;
        EXPECT_EQ(log.take(), c.messages);
        EXPECT_EQ(raw("KWF.xml"), c.main) << "nothing written";
    }

    // This document has all the elements that are needed, so the failure below comes from the
    // archive being read only, and kept has to be false.
    setMain("<KWF><FileInfo><VendorID/><VendorName/><ExportApplication/></FileInfo></KWF>");
    ASSERT_TRUE(access.Close());
    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    bool kept = true;
    EXPECT_FALSE(access.SetVendorInfo(1, K("a"), K("b"), &kept));
    EXPECT_FALSE(kept);
    EXPECT_EQ(log.take(), (Lines{"The file is read only.", "Could not overwrite main document with new vendor info"}));

    // An archive without a main document also reports kept as false, since nothing could be read
    // that might have been left as it is.
    KWFxAccess empty;
    ASSERT_TRUE(empty.Open(K(dir / "empty.kwfx"), KW_ZIP_CREATE));
    kept = true;
    EXPECT_FALSE(empty.SetVendorInfo(1, K("a"), K("b"), &kept));
    EXPECT_FALSE(kept);
    EXPECT_EQ(log.take(), (Lines{"Unable to read raw data from 'KWF.xml', file not found.",
                                 "Error reading main document (KWF.xml) file.",
                                 "Main document file (KWF.xml) is either missing or invalid"}));
    EXPECT_FALSE(empty.HasMainDocument());
    EXPECT_EQ(log.take(), Lines());
}

// Within one call the queries parse the main document once. Each way the
// session changes it is seen by the next query; a missing main document
// gives its messages at every query; a close and an open within the call,
// and the call's end, let the parse go.
TEST_F(MainDocument, OneCallParsesItOnceAndSeesEveryChange) {
    // The counter belongs to the class, not to one access object, so tests work with differences
    // and not with its absolute value.
    unsigned long last = KWFxAccess::MainDocumentParses();
    // Gives the number of parses since the last time it was called and moves the mark forward, so
    // calling it also discards what was counted so far.
    const auto parses = [&last] {
        const unsigned long now = KWFxAccess::MainDocumentParses();
        const unsigned long made = now - last;
        last = now;
        return made;
    };
    // What the queries see: cases, their names, databases, vendor name.
    const auto seen = [this] {
        // Builds a line such as "View; 0 V": each case name with a semicolon, a space, the number
        // of databases, a space, the vendor name. With no cases the line begins with the space.
        std::string text;
        int n = -1;
        // Stops at the first failed query, so an unreadable main document costs one attempt and
        // one set of messages for each call of this helper.
        if (!access.GetNumCases(&n)) return std::string("<unread>");
        for (int i = 0; i < n; ++i) {
            KWFxInfoCase c;
            text += access.GetCaseByIndex(i, &c) ? narrow(c.name) + ";" : "?;";
        }
        int databases = -1;
        KWString vendor;
        const bool read = access.GetNumDatabases(&databases) && access.GetVendorInfo(nullptr, &vendor, nullptr);
        return text + " " + std::to_string(databases) + " " + (read ? narrow(vendor) : "?");
    };
    const std::string otherMain = "<KWF><FileInfo><VendorName>Raw</VendorName></FileInfo>"
                                  "<Cases><Case Name=\"r1\"/><Case Name=\"r2\"/></Cases><Databases/></KWF>";
    struct Step {
        // The steps run in order on the same archive and each builds on the one before: the
        // renamed case is still there when the database is added, and the streamed write finds no
        // KWF.xml because the removal came just before.
        const char* change;
        std::function<bool()> make;
        std::string seen;
    };
    const Step steps[] = {
        {"a case registered",
         [&] {
             return access.AddCase(registration("Case", {{"ID", "1"}, {"Name", "View"}, {"Folder", "Case1"}}).p(),
                                   true);
         },
         "View; 0 V"},
        {"the case renamed",
         [&] {
             return access.AddCase(registration("Case", {{"ID", "1"}, {"Name", "Renamed"}, {"Folder", "Case1"}}).p(),
                                   true, true);
         },
         "Renamed; 0 V"},
        {"a database registered",
         [&] {
             return access.AddDatabase(
                 registration("Database", {{"ID", "0"}, {"Name", "Model"}, {"Folder", "Database000"}}).p(), false);
         },
         "Renamed; 1 V"},
        {"vendor information", [&] { return access.SetVendorInfo(8, K("W"), K("App")); }, "Renamed; 1 W"},
        {"a raw write",
         [&] {
             return access.WriteDataRaw(K("KWF.xml"), otherMain.data(), static_cast<KWuint>(otherMain.size()), true);
         },
         "r1;r2; 0 Raw"},
        {"an XML write",
         [&] { return access.WriteXmlFile(K("KWF.xml"), *access.CreateMainDocument(K("A"), K("X"), 1, &kTime), true); },
         " 0 X"},
        {"a removal", [&] { return access.RemoveFile(K("KWF.xml")); }, "<unread>"},
        {"a streamed write",
         [&] {
             return access.OpenNewFile(K("KWF.xml")) && access.WriteNewFile(KWString(otherMain.c_str())) &&
                    access.CloseNewFile();
         },
         "r1;r2; 0 Raw"},
    };
    // The call lasts as long as this object, here to the end of the test, so the changes, the
    // close and the reopening below all happen within one call.
    const KWFxDocumentCall call;
    EXPECT_EQ(seen(), " 0 V");
    EXPECT_EQ(seen(), " 0 V");
    // Two rounds with three queries each, as there are no cases to fetch, share a single parse.
    EXPECT_EQ(parses(), 1u);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        ASSERT_TRUE(step.make());
        // The change may have read the main document for its own work. Those parses are dropped
        // here, so the counts below cover the two rounds of queries alone.
        parses();
        EXPECT_EQ(seen(), step.seen);
        EXPECT_EQ(seen(), step.seen);
        if (step.seen == "<unread>") {
            // A missing entry counts as an attempt each time: two rounds give 2, and the pair of
            // messages comes twice.
            EXPECT_EQ(parses(), 2u) << "only a successful read is kept";
            const Lines missing = {"Unable to read raw data from 'KWF.xml', file not found.",
                                   "Error reading main document (KWF.xml) file."};
            Lines twice = missing;
            twice.insert(twice.end(), missing.begin(), missing.end());
            EXPECT_EQ(log.take(), twice);
        } else {
            EXPECT_EQ(parses(), 1u);
        }
    }
    EXPECT_EQ(log.take(), Lines());

    // What the session wrote, once closed and opened again in the same call.
    ASSERT_TRUE(access.Close());
    ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    EXPECT_EQ(seen(), "r1;r2; 0 Raw");
    // The text is the same as before the close, but the count of 1 shows that it was parsed anew
    // from the reopened archive.
    EXPECT_EQ(parses(), 1u);
}

// Outside any call every query reads and parses the main document.
TEST_F(MainDocument, OutsideACallEveryQueryParsesIt) {
    const unsigned long before = KWFxAccess::MainDocumentParses();
    int n = -1;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(access.GetNumCases(&n));
    EXPECT_EQ(KWFxAccess::MainDocumentParses() - before, 3u);
    {
        const KWFxDocumentCall call;
        EXPECT_TRUE(access.GetNumCases(&n));
    }
    // The call's parse went with it.
    EXPECT_TRUE(access.GetNumCases(&n));
    // Three queries before the call, one within it and one after make 5. Had the parse outlived
    // the call, the last query would have added nothing and the difference would be 4.
    EXPECT_EQ(KWFxAccess::MainDocumentParses() - before, 5u);
}

TEST_F(MainDocument, ExportTimeAndDisplayModel) {
    KWDateTime t;
    bool valid = false;
    EXPECT_TRUE(access.GetExportDateTime(&t, &valid));
    EXPECT_TRUE(valid);
    EXPECT_EQ(KWCompareDateTime(t, kTime), 0);

    struct Case {
        // GetExportDateTime succeeds for each row; the valid flag tells whether date and time were
        // both readable. Leading zeros are not needed. "noon" keeps the date and gives midnight,
        // while an empty time clears the date as well. With slashes the reading of the date ends
        // after the year, so 2019/3/7 gives 2019, 0, 0, yet the time 10:00:00 is still taken.
        const char* date;
        const char* time;
        bool valid;
        KWDateTime expected;
    } cases[] = {
        {"2019-3-7", "9:5:0", true, {2019, 3, 7, 9, 5, 0, 0}},
        {"2019-3-7", "noon", false, {2019, 3, 7, 0, 0, 0, 0}},
        {"2019-3-7", "", false, {0, 0, 0, 0, 0, 0, 0}},
        {"2019/3/7", "10:00:00", false, {2019, 0, 0, 10, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        setMain(std::string("<KWF><FileInfo><ExportDate>") + c.date + "</ExportDate><ExportTime>" + c.time +
                "</ExportTime></FileInfo></KWF>");
        // Filled with a full date first, so a field that the call left alone would show up as a
        // leftover.
        t = kTime;
        EXPECT_TRUE(access.GetExportDateTime(&t, &valid));
        EXPECT_EQ(valid, c.valid) << c.date << " " << c.time;
        EXPECT_EQ(KWCompareDateTime(t, c.expected), 0) << c.date << " " << c.time;
    }

    bool flag = true;
    // The main document from the last round has no ExportType. The call then fails without a
    // message and leaves the output as it was, so a caller must set it beforehand or check the
    // result.
    EXPECT_FALSE(access.IsDisplayModelOnly(&flag));
    EXPECT_TRUE(flag) << "left alone";
    // The text is compared with regard to letter case, unlike FullDatabase: in small letters the
    // call succeeds but answers false.
    setMain("<KWF><FileInfo><ExportType>displaymodelonly</ExportType></FileInfo></KWF>");
    EXPECT_TRUE(access.IsDisplayModelOnly(&flag));
    EXPECT_FALSE(flag);
    setMain("<KWF><FileInfo><ExportType>DisplayModelOnly</ExportType></FileInfo></KWF>");
    EXPECT_TRUE(access.IsDisplayModelOnly(&flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(log.take(), Lines());
}

TEST(KWFxAccessMain, FileDetails) {
    TempDir dir;
    LogCapture log;
    KWFxAccess access;
    // All start as true, so the false values expected from the empty archive must have been
    // written by the call.
    bool compressed = true, password = true, binary = true;
    EXPECT_FALSE(access.GetFileDetails(&compressed, &password, &binary));
    EXPECT_EQ(log.take(), Lines{"Archive is not open."});

    ASSERT_TRUE(access.Open(K(dir / "details.kwfx"), KW_ZIP_CREATE));
    EXPECT_TRUE(access.GetFileDetails(&compressed, &password, &binary));
    EXPECT_FALSE(compressed || password || binary) << "no entries";

    // With 0 as the first argument entries are stored without compression; the -1 further down
    // turns compression on again.
    access.SetCompressionSettings(0, 7, 65536, 65536);
    const std::string text(1000, 'a');
    for (const char* name : {"a.txt", "Case1\\b.txt"})
        access.WriteDataRaw(K(name), text.data(), static_cast<KWuint>(text.size()), false);
    EXPECT_TRUE(access.GetFileDetails(&compressed, &password, &binary));
    EXPECT_FALSE(compressed || password || binary) << "stored .txt entries";

    // The content is the same plain letters as in the .txt entries, so it is the name's extension
    // that makes the archive count as binary, in whatever letter case it is written.
    access.WriteDataRaw(K("Database001\\Nodes\\Nodes0001.DaT"), text.data(), 8, false);
    EXPECT_TRUE(access.GetFileDetails(&compressed, &password, &binary));
    EXPECT_TRUE(binary);
    EXPECT_FALSE(compressed);
    access.WriteDataRaw(K("empty.txt"), nullptr, 0, false);
    ASSERT_TRUE(access.SetPassword(K("secret")));
    EXPECT_TRUE(access.GetFileDetails(&compressed, &password, &binary));
    EXPECT_TRUE(compressed) << "an empty entry counts as compressed";
    EXPECT_TRUE(password);

    access.SetCompressionSettings(-1, 7, 65536, 65536);
    access.WriteDataRaw(K("deflated.txt"), text.data(), static_cast<KWuint>(text.size()), false);
    // The entry above was written while the password was set, yet clearing it turns the flag off:
    // the answer follows the password now set on the access object, not the entries.
    ASSERT_TRUE(access.SetPassword(K("")));
    EXPECT_TRUE(access.GetFileDetails(&compressed, &password, &binary));
    EXPECT_TRUE(compressed);
    EXPECT_FALSE(password);
    EXPECT_EQ(log.take(), Lines());
}

} // namespace
} // namespace kwokw_fx_access_main_test
