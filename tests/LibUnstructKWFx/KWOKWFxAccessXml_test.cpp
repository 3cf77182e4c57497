/*
 * Exercises the XML layer of KWFxAccess on archives made for each test: writing and reading whole
 * documents, property sets stored as XML, and the static helpers that turn integer lists and
 * matrices into child elements and back. The fixture opens a new archive for writing, and a test
 * that needs the read-only errors closes and reopens the same file. Stored bytes are compared with
 * what the document itself prints, and the captured log is emptied after each failure, so the
 * exact messages count as results. The last test checks which files are recognised as KWFx
 * archives at all.
 */
#include "KWOKWFxAccess.h"

#include "KWFxTestSupport.h"
#include "KWFxZipArchive.h"
#include "KWIntArray.h"
#include "KWMatrix4.h"
#include "TempDir.h"
#include "wvk/PropertySet.h"
#include "wvk/Variant.h"
#include "wvk/XmlDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

namespace kwokw_fx_access_xml_test {
namespace {

using kwfxtest::LogCapture;
using Lines = std::vector<std::string>;
using wvk::ref;
using wvk::XmlDocument;
using wvk::XmlElement;

KWString K(const std::string& s) {
    return KWString(s.c_str());
}

std::string narrow(const wvk::String& s) {
    return s.toUtf8().ptr();
}

ref<XmlDocument> document(const char* rootName) {
    ref<XmlDocument> doc = XmlDocument::create();
    XmlElement* root = doc->createRootElement(rootName, 1, XmlDocument::namespaceUri());
    root->addChildElement("Child", "text");
    return doc;
}

// Gives the bytes that the document prints, which is also what WriteXmlFile is expected to store,
// so a raw entry can be compared with it directly.
std::string printed(const XmlDocument& doc) {
    wvk::Array<unsigned char> bytes;
    doc.printToByteArray(&bytes);
    return std::string(reinterpret_cast<const char*>(bytes.ptr()), bytes.size());
}

// Lists the children in document order as "name=text", so one comparison covers names, values and
// order.
std::vector<std::string> childTexts(const XmlElement* parent) {
    std::vector<std::string> out;
    for (const XmlElement* c = parent->firstChildElement(); c; c = c->nextSiblingElement())
        out.push_back(narrow(c->name()) + "=" + narrow(c->valueText()));
    return out;
}

class XmlEntries : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE)); }

    std::string raw(const std::string& name) {
        KWFxZipRawData data;
        if (!access.ReadDataRaw(K(name), &data)) return "<failed>";
        return std::string(static_cast<const char*>(data.data()), data.size());
    }
    // The archive is closed first, so the second opening reads from disk what the test has
    // written.
    void reopenReadOnly() {
        ASSERT_TRUE(access.Close());
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    }

    // path needs dir, so dir comes first; access is declared last and is therefore destroyed
    // first, while the directory object and the log are still there.
    TempDir dir;
    std::string path = dir / "xml.kwfx";
    LogCapture log;
    KWFxAccess access;
};

TEST_F(XmlEntries, WritingReplacesOnlyWithTheOverwriteFlag) {
    ref<XmlDocument> first = document("KWF");
    ref<XmlDocument> second = document("Other");
    EXPECT_TRUE(access.WriteXmlFile(K("KWF.xml"), *first, false));
    EXPECT_EQ(raw("KWF.xml"), printed(*first));
    EXPECT_FALSE(access.WriteXmlFile(K("KWF.xml"), *second, false));
    EXPECT_EQ(log.take(), Lines{"Xml file 'KWF.xml' exists in archive, and overwrite flag is not set"});
    // The replace-everything setting plays no part here.
    access.SetReplaceExisting();
    EXPECT_FALSE(access.WriteXmlFile(K("KWF.xml"), *second, false));
    // Drops the repeated message about the overwrite flag, so the later checks start from an empty
    // log.
    log.take();

    EXPECT_TRUE(access.WriteXmlFile(K("KWF.xml"), *second, true));
    EXPECT_EQ(raw("KWF.xml"), printed(*second));
    // Replacing leaves a single entry: the old KWF.xml is not kept next to the new one.
    EXPECT_EQ(access.GetZipArchive()->GetCount(), 1u);

    // A name made of blanks and tabs counts as no name. The overwrite flag is set here, so the
    // refusal is due to the name alone.
    EXPECT_FALSE(access.WriteXmlFile(K(" \t"), *first, true));
    EXPECT_EQ(log.take(), Lines{"No filename specified."});

    // The overwrite flag does not get past a read-only archive, and the stored entry stays as it
    // was.
    reopenReadOnly();
    EXPECT_FALSE(access.WriteXmlFile(K("KWF.xml"), *first, true));
    EXPECT_EQ(log.take(), Lines{"The file is read only."});
    EXPECT_EQ(raw("KWF.xml"), printed(*second));

    access.Close();
    EXPECT_FALSE(access.WriteXmlFile(K("Case1\\Case.xml"), *first, true));
    EXPECT_EQ(log.take(), Lines{"Cannot write Xml file 'Case1\\Case.xml', archive is not open."});
}

TEST_F(XmlEntries, ReadingClearsTheDocumentAndDropsTheDeclaration) {
    ASSERT_TRUE(access.WriteXmlFile(K("Database001\\Database.xml"), *document("Database"), false));
    ASSERT_TRUE(access.WriteDataRaw(K("empty.xml"), nullptr, 0, false));
    ASSERT_TRUE(access.WriteDataRaw(K("bad.xml"), "not xml at all", 14, false));

    // The document already has a root of another name, so the checks below show that reading
    // replaces the content and does not add to it.
    ref<XmlDocument> doc = document("Stale");
    ASSERT_TRUE(access.ReadXmlFile(K("Database001\\Database.xml"), doc.p(), KWFxXmlKind::Database));
    ASSERT_NE(doc->getRootElement("Database"), nullptr) << "the stale root is gone";
    EXPECT_EQ(printed(*doc).compare(0, 10, "<Database "), 0) << printed(*doc);

    // An empty entry reads as an empty document.
    EXPECT_TRUE(access.ReadXmlFile(K("empty.xml"), doc.p(), KWFxXmlKind::Block));
    EXPECT_EQ(doc->getRootElement(), nullptr);
    EXPECT_EQ(printed(*doc), "");

    struct Case {
        // Both modes fail in the same way on unreadable text; the mode decides just whether the
        // message is logged.
        KWFxAccess::LogMode mode;
        Lines messages;
    } cases[] = {{KWFxAccess::LOG_ERRORS, {"Error parsing Xml contents"}}, {KWFxAccess::LOG_NONE, {}}};
    for (const Case& c : cases) {
        // Filled again for each round, so the missing root afterwards shows that a failed read
        // clears the document too.
        doc = document("Stale");
        EXPECT_FALSE(access.InternalReadXmlFile(K("bad.xml"), c.mode, doc.p(), KWFxXmlKind::Block));
        EXPECT_EQ(doc->getRootElement(), nullptr);
        EXPECT_EQ(log.take(), c.messages);
    }

    EXPECT_FALSE(access.ReadXmlFile(K("missing.xml"), doc.p(), KWFxXmlKind::Block));
    EXPECT_EQ(log.take(), Lines{"Unable to read raw data from 'missing.xml', file not found."});
    EXPECT_FALSE(access.InternalReadXmlFile(K("missing.xml"), KWFxAccess::LOG_NONE, doc.p(), KWFxXmlKind::Block));
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(XmlEntries, PropertySetsRoundTripAndAppend) {
    // The two sets cover a number with a fraction, a string with a character outside ASCII and a
    // boolean, so the comparison after reading tests the types as well as the values.
    wvk::PropertySetCollection sets;
    ref<wvk::PropertySet> camera = new wvk::PropertySet("Camera");
    camera->setValue("fieldOfView", wvk::Variant(30.5));
    camera->setValue("name", wvk::Variant(wvk::String(L"Vue \u00e9")));
    ref<wvk::PropertySet> legend = new wvk::PropertySet("Legend");
    legend->setValue("visible", wvk::Variant(true));
    sets.addPropertySet(camera.p());
    sets.addPropertySet(legend.p());
    ASSERT_TRUE(access.WriteProperties(K("Case1\\KWFxProperties.xml"), sets));
    // There is no overwrite flag here: writing the same name a second time succeeds, unlike
    // WriteXmlFile with its flag unset.
    ASSERT_TRUE(access.WriteProperties(K("Case1\\KWFxProperties.xml"), sets)) << "always replaces";

    ref<XmlDocument> doc = XmlDocument::create();
    ASSERT_TRUE(access.ReadXmlFile(K("Case1\\KWFxProperties.xml"), doc.p(), KWFxXmlKind::Properties));
    const XmlElement* root = doc->getRootElement("KWFxProperties");
    ASSERT_NE(root, nullptr);
    std::vector<wvk::String> names, values;
    root->getAttributes(&names, &values);
    ASSERT_EQ(names.size(), 1u) << "xmlns only, no ID";
    EXPECT_EQ(narrow(values[0]), XmlDocument::namespaceUri());

    wvk::PropertySetCollection back;
    ASSERT_TRUE(access.ReadProperties(K("Case1\\KWFxProperties.xml"), &back));
    ASSERT_EQ(back.count(), 2u);
    EXPECT_TRUE(*back.propertySet(0) == *camera);
    EXPECT_TRUE(*back.propertySet(1) == *legend);
    // Reading adds to the collection it is given: 2 sets from the first read and 2 from this one
    // make 4. A caller who wants just the stored sets has to pass an empty collection.
    ASSERT_TRUE(access.ReadProperties(K("Case1\\KWFxProperties.xml"), &back));
    EXPECT_EQ(back.count(), 4u) << "appended";
    EXPECT_EQ(log.take(), Lines());

    EXPECT_FALSE(access.WriteProperties(K(""), sets));
    EXPECT_EQ(log.take(), Lines{"No file name."});
}

TEST_F(XmlEntries, PropertyReadFailures) {
    ref<XmlDocument> noCollection = XmlDocument::create();
    noCollection->createRootElement("KWFxProperties", -1, XmlDocument::namespaceUri())->addChildElement("Other");
    ASSERT_TRUE(access.WriteXmlFile(K("nocollection.xml"), *noCollection, false));
    ASSERT_TRUE(access.WriteXmlFile(K("wrongroot.xml"), *document("Properties"), false));
    ASSERT_TRUE(access.WriteDataRaw(K("empty.xml"), nullptr, 0, false));

    struct Case {
        // The messages show how far each read got. The empty entry is read as a document without a
        // root and fails at the root check, just as a wrong root does; the missing entry fails in
        // the archive and adds a second message. In each case the collection stays empty.
        const char* name;
        Lines messages;
    } cases[] = {
        {"empty.xml", {"No valid root element found in Xml"}},
        {"wrongroot.xml", {"No valid root element found in Xml"}},
        {"nocollection.xml", {"No PropertySetCollection element found in Xml"}},
        {"missing.xml",
         {"Unable to read raw data from 'missing.xml', file not found.", "Unable to read properties Xml from archive"}},
    };
    for (const Case& c : cases) {
        wvk::PropertySetCollection sets;
        EXPECT_FALSE(access.ReadProperties(K(c.name), &sets)) << c.name;
        EXPECT_EQ(sets.count(), 0u);
        EXPECT_EQ(log.take(), c.messages) << c.name;
    }

    // Even an empty collection has to be written, so the read-only archive makes this fail, with
    // the message of the XML writer followed by that of WriteProperties.
    reopenReadOnly();
    wvk::PropertySetCollection sets;
    EXPECT_FALSE(access.WriteProperties(K("p.xml"), sets));
    EXPECT_EQ(log.take(), (Lines{"The file is read only.", "Unable to write properties Xml to archive"}));
}

TEST(KWFxAccessXmlElements, IntegerLists) {
    ref<XmlDocument> doc = XmlDocument::create();
    XmlElement* parent = doc->createRootElement("Set");
    KWIntArray values;
    values.Add(7);
    values.Add(-3);
    EXPECT_TRUE(KWFxAccess::AddIntArrayElements(parent, values));
    // The names number the values from 0 in list order. They are for the reader of the file:
    // reading back goes by position and ignores them.
    EXPECT_EQ(childTexts(parent), (std::vector<std::string>{"Value0=7", "Value1=-3"}));
    // An empty list is a success and adds no element.
    EXPECT_TRUE(KWFxAccess::AddIntArrayElements(parent, KWIntArray()));

    // Any child counts, whatever its name; a text that is no number gives 0.
    parent->addChildElement("Other", "12");
    parent->addChildElement("Value9", "x");
    parent->addChildElement("Empty");
    KWIntArray back;
    // Already holds one value, which stays in front: reading appends. The five children then give
    // 7, -3, 12, 0 for "x" and 0 for the empty element, six values in all.
    back.Add(100);
    KWFxAccess::ReadIntArrayElements(parent, &back);
    ASSERT_EQ(back.GetNum(), 6);
    const int expected[] = {100, 7, -3, 12, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], expected[i]) << i;
}

TEST(KWFxAccessXmlElements, MatrixRowsHoldTheColumnsOfTheRowMajorMatrix) {
    ref<XmlDocument> doc = XmlDocument::create();
    XmlElement* parent = doc->createRootElement("Transformation");
    KWMatrix4 m;
    m.SetIdentity();
    // Each stored row is a column of the matrix, so m[3][0] ends up as the last number of Row1 and
    // m[3][1] as the last of Row2, while m[0][1] becomes the first number of Row2. Swapping the
    // indices on one side alone would move the translation.
    m[3][0] = 2.5; // translation: row 3 in the row-vector convention
    m[3][1] = -1.0;
    m[0][1] = 1.0 / 3.0;
    EXPECT_TRUE(KWFxAccess::AddMatrixElements(parent, m));
    EXPECT_EQ(childTexts(parent), (std::vector<std::string>{"Row1=1.000000 0.000000 0.000000 2.500000",
                                                            "Row2=0.333333 1.000000 0.000000 -1.000000",
                                                            "Row3=0.000000 0.000000 1.000000 0.000000",
                                                            "Row4=0.000000 0.000000 0.000000 1.000000"}));

    KWMatrix4 back(9.0);
    EXPECT_TRUE(KWFxAccess::ReadMatrixElements(parent, &back));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(back[i][j], i == 0 && j == 1 ? 0.333333 : m[i][j])
                << i << "," << j;

    // A missing row is left alone; a missing value reads as plus infinity.
    ref<XmlDocument> partial = XmlDocument::create();
    XmlElement* p = partial->createRootElement("T");
    // Row2 comes before Row1 to show that rows are found by name and not by position. It holds
    // three numbers, so the fourth, some[3][1], becomes plus infinity.
    p->addChildElement("Row2", "1 2 3");
    p->addChildElement("Row1", "5,6\t7 x");
    // Filled with 9, so the columns for the missing Row3 and Row4 can be seen to stay untouched.
    KWMatrix4 some(9.0);
    EXPECT_TRUE(KWFxAccess::ReadMatrixElements(p, &some));
    EXPECT_EQ(some[0][0], 5.0);
    EXPECT_EQ(some[1][0], 6.0) << "commas and tabs separate";
    EXPECT_EQ(some[2][0], 7.0);
    EXPECT_EQ(some[3][0], HUGE_VAL) << "unreadable";
    EXPECT_EQ(some[0][1], 1.0);
    EXPECT_EQ(some[2][1], 3.0);
    EXPECT_EQ(some[3][1], HUGE_VAL);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(some[i][2], 9.0);
        EXPECT_EQ(some[i][3], 9.0);
    }
}

TEST(KWFxAccessXmlElements, MatrixNumbersIgnoreTheProcessLocale) {
    // Copied into a string at once, because a later setlocale call may overwrite the text that the
    // returned pointer refers to.
    const std::string previous = setlocale(LC_ALL, nullptr);
    // This locale writes a decimal comma. Numbers formatted with it would read "0,500000", and
    // since the reader treats a comma as a separator, one value would fall apart into 0 and
    // 500000.
    if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    ref<XmlDocument> doc = XmlDocument::create();
    XmlElement* parent = doc->createRootElement("T");
    KWMatrix4 m(0.5);
    const bool added = KWFxAccess::AddMatrixElements(parent, m);
    KWMatrix4 back(0.0);
    KWFxAccess::ReadMatrixElements(parent, &back);
    // The locale applies to the whole process, so it is put back before the checks and for the
    // tests that follow.
    setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(added);
    EXPECT_EQ(narrow(parent->firstChildElement()->valueText()), "0.500000 0.500000 0.500000 0.500000");
    EXPECT_EQ(back[3][3], 0.5);
}

TEST(KWFxAccessFormatTest, RecognisesArchivesWithTheMainDocumentAtTheRoot) {
    TempDir dir;
    // Builds an archive with the given entry names, all with the same small content, and closes it
    // before returning the path, so the recognition below works on a finished file.
    auto archive = [&](const std::string& name, std::vector<const char*> entries) {
        KWFxAccess access;
        const std::string path = dir / name;
        EXPECT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
        for (const char* entry : entries) access.WriteDataRaw(K(entry), "<KWF/>", 6, false);
        access.Close();
        return path;
    };
    LogCapture log;
    const std::string folder = dir / "folder.kwfx";
    // A directory with the right extension, to show that the name alone is not enough.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    struct Case {
        // The extension may be in any letter case but has to be kwfx, so other.zip fails although
        // its content fits. The entry name is compared exactly, so kwf.xml does not count, and it
        // has to be at the root, though not the first entry, as the first row shows.
        std::string path;
        bool expected;
    } cases[] = {
        {archive("upper.KWFX", {"Database001\\Database.xml", "KWF.xml", "Case1\\Case.xml"}), true},
        {archive("plain.kwfx", {"KWF.xml"}), true},
        {archive("other.zip", {"KWF.xml"}), false},
        {archive("nested.kwfx", {"Folder\\KWF.xml"}), false},
        {archive("lower.kwfx", {"kwf.xml"}), false},
        {archive("empty.kwfx", {}), false},
        {dir.write("text.kwfx", "this is no zip archive"), false},
        {dir / "missing.kwfx", false},
        {folder, false},
    };
    for (const Case& c : cases) EXPECT_EQ(KWFxAccess::IsKWFxFile(K(c.path)), c.expected) << c.path;
    // A file that is no archive, a missing path and a directory are plain answers of false here,
    // not errors, so nothing may be logged.
    EXPECT_EQ(log.take(), Lines());
}

} // namespace
} // namespace kwokw_fx_access_xml_test
