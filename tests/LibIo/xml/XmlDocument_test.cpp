/*
 * Checks XML documents and elements by building trees through setters or by parsing, then
 * comparing the exact printed text or the values read back. Most parsing goes through parsed,
 * which gives a null reference on refusal, while parseInto works on an existing document and so
 * shows what a failure or an earlier content leaves behind. A created document already holds a
 * declaration and parsing appends to it, so expected texts start with declarationLine() unless the
 * document was cleared first. A parsed root without a namespace gains the document's own one,
 * which is why parsed results are compared with rootStart and built ones are not.
 */
#include "wvk/XmlDocumentImpl.h"

#include "TempDir.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

namespace xml_document_test {
namespace {

using wvk::ref;
using wvk::String;
using wvk::XmlDocument;
using wvk::XmlElement;

// Looks the attribute up in the listed names and returns the value of the first match, checking on
// the way that the string getter agrees with the list. A missing name gives "<absent>", which
// differs from an attribute that is present but empty.
std::string attributeText(const XmlElement& element, const std::string& name) {
    std::vector<String> names, values;
    element.getAttributes(&names, &values);
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != String(name)) continue;
        // Values come decoded: their UTF-8 form is what the file holds.
        EXPECT_EQ(values[i], element.getAttributeString(name, "<absent>")) << name;
        // The returned std::string copies the characters before the temporary UTF-8 buffer is
        // destroyed. Being built from a plain pointer, it would end at a zero character.
        return values[i].toUtf8().ptr();
    }
    return "<absent>";
}

std::string repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// Builds exactly depth levels with nothing inside the deepest: nested(2) is "<e><e></e></e>". The
// limit tests rely on this count.
std::string nested(int depth) {
    return repeat("<e>", depth) + repeat("</e>", depth);
}

// A new document is not empty: it carries the declaration, yet has no root element. That differs
// from a cleared document, which prints as nothing.
TEST(XmlDocument, NewDocumentPrintsTheDeclarationOnly) {
    ref<XmlDocument> document = XmlDocument::create();
    EXPECT_EQ(printed(*document), declarationLine());
    EXPECT_EQ(document->getRootElement(), nullptr);
}

// An ID of -1 and an empty namespace each mean that the attribute is left out, while 0 is an
// ordinary ID and is written. When both are present xmlns comes first, whatever the argument
// order.
TEST(XmlDocument, RootElementTakesNamespaceThenId) {
    struct Case {
        int id;
        const char* xmlns;
        const char* expected;
    } cases[] = {
        {3, "urn:test", "<Block xmlns=\"urn:test\" ID=\"3\" />\n"},
        {-1, "urn:test", "<Block xmlns=\"urn:test\" />\n"},
        {0, "", "<Block ID=\"0\" />\n"},
    };
    for (const Case& c : cases) {
        ref<XmlDocument> document = XmlDocument::create();
        document->createRootElement("Block", c.id, c.xmlns);
        EXPECT_EQ(printed(*document), declarationLine() + c.expected) << c.id;
    }
}

// A second createRootElement adds another top-level element and does not replace the first. Asking
// for "Second" still gives null, because the name is compared with the first element and no search
// goes on to the later ones. The comparison respects case.
TEST(XmlDocument, GetRootElementChecksTheFirstElementsName) {
    ref<XmlDocument> document = XmlDocument::create();
    XmlElement* first = document->createRootElement("First");
    document->createRootElement("Second");
    EXPECT_EQ(document->getRootElement(), first);
    EXPECT_EQ(document->getRootElement("First"), first);
    EXPECT_EQ(document->getRootElement("Second"), nullptr);
    EXPECT_EQ(document->getRootElement("first"), nullptr);
}

// Numbers are written with six significant digits, so 1234567.0 becomes "1.23457e+06" and loses
// its last digit. The greatest value of the setter's own type stands for an undefined number and
// is written as the word "Undefined"; its negative is an ordinary number.
TEST(XmlElementAttributes, SettersWriteTheFormatsTexts) {
    ref<XmlDocument> document = XmlDocument::create();
    XmlElement* e = document->createRootElement("E");
    e->setAttributeDouble("d1", 0.1);
    e->setAttributeDouble("d2", 1234567.0);
    e->setAttributeDouble("d3", DBL_MAX);
    e->setAttributeDouble("d4", -DBL_MAX);
    e->setAttributeFloat("f1", 0.1f);
    e->setAttributeFloat("f2", FLT_MAX);
    e->setAttributeInt("i", -42);
    e->setAttributeInt64("i64", -9000000000LL);
    e->setAttributeBool("b", true);
    e->setAttributeVector("v", wvk::Vec3d(1.0, 0.5, -2.0));
    // The undefined marker applies to single numbers: inside a vector or a color the greatest
    // value is written out as digits.
    e->setAttributeVector("vu", wvk::Vec3d(DBL_MAX, DBL_MAX, DBL_MAX));
    e->setAttributeColor("c", wvk::Color3f(1.0f, 0.25f, FLT_MAX));
    e->setAttributeString("s", L"\u00e9t\u00e9");

    const std::pair<const char*, const char*> expected[] = {
        {"d1", "0.1"},
        {"d2", "1.23457e+06"},
        {"d3", "Undefined"},
        {"d4", "-1.79769e+308"},
        {"f1", "0.1"},
        {"f2", "Undefined"},
        {"i", "-42"},
        {"i64", "-9000000000"},
        {"b", "true"},
        {"v", "1 0.5 -2"},
        {"vu", "1.79769e+308 1.79769e+308 1.79769e+308"},
        {"c", "1 0.25 3.40282e+38"},
    };
    for (const auto& pair : expected) EXPECT_EQ(attributeText(*e, pair.first), pair.second) << pair.first;
    // Strings are stored as UTF-8; the attribute list decodes them as the
    // string getter does.
    EXPECT_EQ(attributeText(*e, "s"), "\xC3\xA9t\xC3\xA9");
    {
        std::vector<String> names, values;
        e->getAttributes(&names, &values);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == String("s")) {
                EXPECT_EQ(values[i], String(L"\u00e9t\u00e9"));
            }
    }

    bool found = false;
    // The word written for an undefined number reads back as the greatest value of the getter's
    // type, and it counts as found, so the default of 0.0 must not appear here.
    EXPECT_EQ(e->getAttributeDouble("d3", 0.0, &found), DBL_MAX);
    EXPECT_TRUE(found);
    EXPECT_EQ(e->getAttributeFloat("f2", 0.0f, &found), FLT_MAX);
    EXPECT_TRUE(found);
    EXPECT_EQ(e->getAttributeString("s", "", &found), String(L"\u00e9t\u00e9"));
    EXPECT_EQ(e->getAttributeInt64("i64", 0, &found), -9000000000LL);
    EXPECT_EQ(e->getAttributeVector("v", wvk::Vec3d(), &found), wvk::Vec3d(1.0, 0.5, -2.0));
    // The last component was FLT_MAX, but its text keeps six digits, so what comes back is the
    // rounded 3.40282e+38 and not FLT_MAX itself.
    EXPECT_EQ(e->getAttributeColor("c", wvk::Color3f(), &found), wvk::Color3f(1.0f, 0.25f, 3.40282e+38f));
}

// The default handed to the getter is true, so the empty and the absent attribute give true with
// found false. A leading digit decides before any word after it: "0true" is false and "1xyz" is
// true. The known words are matched without regard to case, and a text that is none of them, such
// as "maybe", still counts as found.
TEST(XmlElementAttributes, BoolGetter) {
    struct Case {
        const char* text; // null: absent
        bool value;
        bool found;
    } cases[] = {
        {"true", true, true},   {"TRUE", true, true}, {"Yes", true, true},    {"oN", true, true},
        {"1", true, true},      {"1xyz", true, true}, {"0", false, true},     {"0true", false, true},
        {"False", false, true}, {"NO", false, true},  {"off", false, true},   {"maybe", true, true},
        {"2", true, true},      {"", true, false},    {nullptr, true, false},
    };
    for (const Case& c : cases) {
        ref<XmlDocument> document = XmlDocument::create();
        XmlElement* e = document->createRootElement("E");
        if (c.text) e->setAttributeString("a", c.text);
        // The flag starts as the opposite of what is expected, so a getter that forgets to write
        // it fails the check below.
        bool found = !c.found;
        EXPECT_EQ(e->getAttributeBool("a", true, &found), c.value) << (c.text ? c.text : "absent");
        EXPECT_EQ(found, c.found) << (c.text ? c.text : "absent");
    }
}

// The integer and floating-point getters differ in what they call found. Both read a leading
// number and ignore the rest, so "2.5e3" is 2 as an integer, which stops at the point, and 2500 as
// a double. For "abc" both return the default, but the integer getter reports not found while the
// double getter reports found. A number too large for an int, such as 99999999999, gives the
// default and not found instead of a wrapped value. An empty text is not found in either.
TEST(XmlElementAttributes, NumberGetters) {
    struct Case {
        const char* text;
        int intValue;
        bool intFound;
        double doubleValue;
        bool doubleFound;
    } cases[] = {
        {"12abc", 12, true, 12.0, true},
        {"  -7", -7, true, -7.0, true},
        {"abc", -1, false, -1.0, true},
        {"", -1, false, -1.0, false},
        {"99999999999", -1, false, 99999999999.0, true},
        {"2.5e3", 2, true, 2500.0, true},
        {"Undefined", -1, false, DBL_MAX, true},
    };
    for (const Case& c : cases) {
        ref<XmlDocument> document = XmlDocument::create();
        XmlElement* e = document->createRootElement("E");
        e->setAttributeString("a", c.text);
        bool found = !c.intFound;
        EXPECT_EQ(e->getAttributeInt("a", -1, &found), c.intValue) << c.text;
        EXPECT_EQ(found, c.intFound) << c.text;
        found = !c.doubleFound;
        EXPECT_EQ(e->getAttributeDouble("a", -1.0, &found), c.doubleValue) << c.text;
        EXPECT_EQ(found, c.doubleFound) << c.text;
    }
    ref<XmlDocument> document = XmlDocument::create();
    XmlElement* e = document->createRootElement("E");
    bool found = true;
    EXPECT_EQ(e->getAttributeInt("absent", 5, &found), 5);
    EXPECT_FALSE(found);
    EXPECT_EQ(e->getAttributeInt64("absent", 5, &found), 5);
    EXPECT_FALSE(found);
    e->setAttributeString("big", "1e300");
    // 1e300 does not fit a float; the getter returns the greatest float instead of an infinity.
    EXPECT_EQ(e->getAttributeFloat("big", 0.0f, &found), FLT_MAX);
    e->setAttributeString("word", "x");
    // The 64-bit getter follows the int getter here: a text without a number gives the default and
    // is reported as not found.
    EXPECT_EQ(e->getAttributeInt64("word", 5, &found), 5);
    EXPECT_FALSE(found);
    // A null found pointer is allowed everywhere.
    EXPECT_EQ(e->getAttributeFloat("word", 2.0f), 2.0f);
}

// The text must split at spaces into exactly three parts; extra spaces between, before or after
// them do not matter. A tab does not split, so "1\t2 3" has two parts and yields the fallback.
// Found tells whether the attribute holds any text, not whether it was usable: "1 2" returns the
// fallback with found true. Parts that are not numbers read as 0, so "a b c" is a zero vector and
// not the fallback.
TEST(XmlElementAttributes, VectorAndColorGetters) {
    const wvk::Vec3d fallback(7.0, 8.0, 9.0);
    struct Case {
        const char* text;
        wvk::Vec3d value;
        bool found;
    } cases[] = {
        {"1  2 3", wvk::Vec3d(1.0, 2.0, 3.0), true},
        {" 1 2 3 ", wvk::Vec3d(1.0, 2.0, 3.0), true},
        {"1 2", fallback, true},
        {"1 2 3 4", fallback, true},
        {"1\t2 3", fallback, true},
        {"a b c", wvk::Vec3d(0.0, 0.0, 0.0), true},
        {"", fallback, false},
    };
    for (const Case& c : cases) {
        ref<XmlDocument> document = XmlDocument::create();
        XmlElement* e = document->createRootElement("E");
        e->setAttributeString("v", c.text);
        bool found = !c.found;
        EXPECT_EQ(e->getAttributeVector("v", fallback, &found), c.value) << c.text;
        EXPECT_EQ(found, c.found) << c.text;
        // The color default uses the same 7, 8, 9 as the vector fallback, so one expected value
        // per row serves both getters.
        const wvk::Color3f color = e->getAttributeColor("v", wvk::Color3f(7.0f, 8.0f, 9.0f), &found);
        EXPECT_EQ(color, wvk::Color3f(float(c.value.x()), float(c.value.y()), float(c.value.z()))) << c.text;
    }
}

// Setting "a" a second time, and through another setter, changes its value but keeps its first
// place in the order. An attribute set to an empty text is present: the getter returns the empty
// text and not the default.
TEST(XmlElementAttributes, StringGetterAndAttributeOrder) {
    ref<XmlDocument> document = XmlDocument::create();
    XmlElement* e = document->createRootElement("E");
    e->setAttributeString("a", "1");
    e->setAttributeString("b", "");
    e->setAttributeInt("a", 2);
    e->setAttributeString("c", "3");
    bool found = false;
    EXPECT_EQ(e->getAttributeString("b", "default", &found), String());
    EXPECT_TRUE(found);
    EXPECT_EQ(e->getAttributeString("x", "default", &found), String("default"));
    EXPECT_FALSE(found);

    // The vectors start with an entry of their own to show that getAttributes appends to what it
    // is given. A caller reusing vectors has to clear them first.
    std::vector<String> names{"kept"}, values{"kept"};
    e->getAttributes(&names, &values);
    const std::vector<String> expectedNames{"kept", "a", "b", "c"};
    const std::vector<String> expectedValues{"kept", "2", "", "3"};
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(values, expectedValues);
    // Names are compared exactly.
    EXPECT_EQ(e->getAttributeString("A", "none"), String("none"));
}

// Siblings are visited in the order they were added, and a name passed to a navigation call skips
// elements of other names, so a1 reaches a2 past b. Removal accepts direct children and nothing
// deeper.
TEST(XmlElement, NavigationTextAndRemoval) {
    ref<XmlDocument> document = XmlDocument::create();
    XmlElement* root = document->createRootElement("Root");
    XmlElement* a1 = root->addChildElement("A", "first");
    XmlElement* b = root->addChildElement("B");
    XmlElement* a2 = root->addChildElement("A");
    XmlElement* grandchild = b->addChildElement("C", "x");

    EXPECT_EQ(root->firstChildElement(), a1);
    EXPECT_EQ(root->firstChildElement("B"), b);
    EXPECT_EQ(root->firstChildElement("Z"), nullptr);
    EXPECT_EQ(a1->nextSiblingElement(), b);
    EXPECT_EQ(a1->nextSiblingElement("A"), a2);
    EXPECT_EQ(a2->nextSiblingElement(), nullptr);
    const XmlElement* constRoot = root;
    EXPECT_EQ(constRoot->firstChildElement("A")->valueText(), String("first"));

    EXPECT_EQ(a2->valueText(), String());
    EXPECT_TRUE(a2->setValueText("one"));
    // The second call replaces the text of the first. Had it added another text, the print at the
    // end would show both.
    EXPECT_TRUE(a2->setValueText("two"));
    EXPECT_EQ(a2->valueText(), String("two"));
    EXPECT_EQ(a2->name(), String("A"));

    // The grandchild sits below b, so root refuses it, and the line after the null case confirms
    // that it is still in place.
    EXPECT_FALSE(root->removeChildElement(grandchild));
    EXPECT_FALSE(root->removeChildElement(nullptr));
    EXPECT_EQ(b->firstChildElement(), grandchild);
    EXPECT_TRUE(root->removeChildElement(b));
    // With b gone its neighbours are linked to each other, and the print below shows that b's
    // child C went with it.
    EXPECT_EQ(a1->nextSiblingElement(), a2);
    EXPECT_EQ(printed(*document), declarationLine() + "<Root>\n"
                                                      "\t<A>first</A>\n"
                                                      "\t<A>two</A>\n"
                                                      "</Root>\n");
}

// A value that holds a double quote is printed between single quotes, and both kinds of quote
// inside it are escaped all the same. Tabs and line ends become references because raw ones would
// not be sure to come back: a carriage return in a file, for instance, is read as a line feed.
TEST(XmlDocumentPrint, EscapesMarkupQuotesTabsAndLineEnds) {
    ref<XmlDocument> document = XmlDocument::create();
    XmlElement* root = document->createRootElement("R");
    root->setAttributeString("a", "x\"y'<&>\t");
    // An entity-like text is still text: "&" is always escaped.
    root->addChildElement("T", "&#x41; a<b\r\n");
    const std::string text = printed(*document);
    EXPECT_EQ(text, declarationLine() + "<R a='x&quot;y&apos;&lt;&amp;&gt;&#x09;'>\n"
                                        "\t<T>&amp;#x41; a&lt;b&#x0D;&#x0A;</T>\n"
                                        "</R>\n");

    ref<XmlDocument> back = parsed(text);
    ASSERT_TRUE(back.notNull());
    // The references decode to the original characters, including the "&#x41;" that was text from
    // the start: its "&" was escaped, so it does not turn into an "A".
    EXPECT_EQ(back->getRootElement()->getAttributeString("a", ""), String("x\"y'<&>\t"));
    EXPECT_EQ(back->getRootElement()->firstChildElement("T")->valueText(), String("&#x41; a<b\r\n"));
}

// A control character but NUL is printed as a reference, as earlier versions
// wrote it, and reads back as it was. Any other character XML 1.0 cannot carry,
// wherever it stands, a control character in CDATA, and bytes that are no
// UTF-8 (from a parsed document) are never printed.
TEST(XmlDocumentPrint, ControlCharactersAsReferencesRefusesOtherCharactersXmlCannotCarry) {
    TempDir dir;
    const struct {
        // A wstring and not a pointer, so that the row holding a zero character keeps it. The row
        // for 0x110000, one past the last Unicode code point, needs a wchar_t wider than 16 bits
        // to hold its value.
        std::wstring c;
        const char* reference; // null: refused
    } rows[] = {{std::wstring(1, L'\0'), nullptr}, // it would read back cut there
                {L"\x01", "&#x01;"},
                {L"\x0B", "&#x0B;"},
                {L"\x1F", "&#x1F;"},
                {L"\xFFFE", nullptr},
                {L"\xFFFF", nullptr},
                {std::wstring(1, static_cast<wchar_t>(0xD800)), nullptr},
                {std::wstring(1, static_cast<wchar_t>(0x110000)), nullptr}};
    // Numbers the cases, so each one saves to a path of its own. With a shared path, a file saved
    // by an accepted row would make the check that a refused save leaves no file fail.
    int n = 0;
    for (const auto& row : rows) {
        // The three places are an attribute value, the text of a child of the root, and a text one
        // level deeper, so a check that looked at the root's own level alone would be noticed.
        for (int place = 0; place < 3; ++place) {
            SCOPED_TRACE(std::to_string(n) + " at " + std::to_string(place));
            ref<XmlDocument> document = XmlDocument::create();
            XmlElement* root = document->createRootElement("R", 1, XmlDocument::namespaceUri());
            // The letters on both sides show whether the character was dropped or the text was cut
            // at it.
            const String text(L"a" + row.c + L"b");
            if (place == 0) root->setAttributeString("Name", text);
            if (place == 1) root->addChildElement("T", text);
            if (place == 2) root->addChildElement("Outer")->addChildElement("T", text);
            wvk::Array<unsigned char> data;
            // The array starts with old bytes, so the refused rows can check that a failed print
            // empties it and does not leave the caller with stale data.
            data.assign(reinterpret_cast<const unsigned char*>("old"), 3);
            const std::string path = dir / ("d" + std::to_string(n++) + ".xml");
            if (!row.reference) {
                EXPECT_FALSE(document->printToByteArray(&data));
                EXPECT_EQ(data.size(), 0u);
                // A refused document must be recognised before the target is created, since the
                // path must not exist after either kind of save.
                EXPECT_FALSE(document->saveFile(path));
                EXPECT_FALSE(document->saveFileCompact(path));
                EXPECT_FALSE(TempDir::exists(path));
                continue;
            }
            ASSERT_TRUE(document->printToByteArray(&data));
            const std::string bytes(data.ptr(), data.ptr() + data.size());
            EXPECT_NE(bytes.find(std::string("a") + row.reference + "b"), std::string::npos) << bytes;
            EXPECT_TRUE(document->saveFile(path));
            ref<XmlDocument> back = parsed(bytes);
            ASSERT_TRUE(back.notNull());
            const XmlElement* r = back->getRootElement();
            const String read = place == 0   ? r->getAttributeString("Name", "")
                                : place == 1 ? r->firstChildElement("T")->valueText()
                                             : r->firstChildElement("Outer")->firstChildElement("T")->valueText();
            EXPECT_EQ(read, text);
        }
    }

    // Parsed in by other writers: references of control characters are
    // written back as read; other characters and raw bytes are refused.
    const struct {
        const char* bytes;
        const char* printed; // null: refused
    } parsedIn[] = {{"<R a=\"&#x01;\"/>", "<R xmlns=\"urn:kwfx:document\" a=\"&#x01;\" />\n"},
                    {"<R>x&#x1F;</R>", "<R xmlns=\"urn:kwfx:document\">x&#x1F;</R>\n"},
                    {"<R a=\"\xEF\xBF\xBE\"/>", nullptr},
                    {"<R>\xED\xA0\x80</R>", nullptr},
                    {"<R>\xE9t\xE9</R>", nullptr},
                    {"<R><![CDATA[\x01]]></R>", nullptr}};
    // Parsing accepts all the rows; it is printing that refuses the last four. A document can
    // therefore be loaded and read and yet be impossible to save.
    for (const auto& in : parsedIn) {
        SCOPED_TRACE(in.bytes);
        ref<XmlDocument> document = XmlDocument::create();
        // Clearing drops the declaration a new document starts with, so the expected texts begin
        // directly with the root.
        document->clear();
        ASSERT_TRUE(parseInto(document.p(), in.bytes));
        wvk::Array<unsigned char> data;
        EXPECT_EQ(document->printToByteArray(&data), in.printed != nullptr);
        // A refused print has to leave the array empty, hence the empty text for the rows without
        // an expected print.
        EXPECT_EQ(std::string(data.ptr(), data.ptr() + data.size()), in.printed ? in.printed : "");
    }

    // What XML carries is printed: tab, line ends, every plane.
    ref<XmlDocument> good = XmlDocument::create();
    good->createRootElement("R")->setAttributeString("a", L"\t\n\r\u00e9\uFFFD\U0001F680\U0010FFFD");
    wvk::Array<unsigned char> data;
    EXPECT_TRUE(good->printToByteArray(&data));
    EXPECT_NE(data.size(), 0u);
}

// On import the texts of an element move in front of its child elements but are not joined: "t"
// and "u" come out as two lines, although "u" stood after the child b. Comments and processing
// instructions are dropped, and so is every top-level element after the first, here z.
TEST(XmlDocumentParse, ImportPutsTextsFirstAndDropsOtherNodes) {
    ref<XmlDocument> document =
        parsed("<?xml version=\"1.0\"?><!-- top --><a x=\"1\">t<b/><!--c--><?pi data?>u</a><z/>");
    ASSERT_TRUE(document.notNull());
    EXPECT_EQ(printed(*document), declarationLine() + rootStart("a") +
                                      " x=\"1\">\n"
                                      "\tt\n"
                                      "\tu\n"
                                      "\t<b />\n"
                                      "</a>\n");
    // Every element handed out is one of ours, however deep.
    const XmlElement* b = document->getRootElement("a")->firstChildElement();
    EXPECT_NE(dynamic_cast<const wvk::XmlElementImpl*>(b), nullptr);
    EXPECT_FALSE(document->hasParseError());

    // A root with its own namespace keeps it, in first place.
    document = parsed("<a y=\"2\" xmlns=\"urn:own\"><![CDATA[<raw>]]></a>");
    ASSERT_TRUE(document.notNull());
    // The xmlns attribute moves ahead of y even though it was written after it. CDATA stays CDATA,
    // so its markup is printed unescaped.
    EXPECT_EQ(printed(*document), declarationLine() + "<a xmlns=\"urn:own\" y=\"2\">\n"
                                                      "\t<![CDATA[<raw>]]>\n"
                                                      "</a>\n");
    EXPECT_EQ(document->getRootElement()->valueText(), String("<raw>"));
}

TEST(XmlDocumentParse, ByteArrayEndings) {
    // No zero byte: a last ">" is kept, any other last byte is dropped.
    EXPECT_TRUE(parsed("<a>t</a>").notNull());
    // The line feed takes the place of the terminator and is dropped, just as the "Q" and the zero
    // byte are in the next two cases.
    EXPECT_TRUE(parsed("<a>t</a>\n").notNull());
    EXPECT_TRUE(parsed("<a>t</a>Q").notNull());
    // The length 9 is the eight characters of the element plus the zero byte, which a plain
    // literal would lose on the way into the string.
    EXPECT_TRUE(parsed(std::string("<a>t</a>\0", 9)).notNull());
    // The last byte is no ">", so it is dropped too, and what remains ends in the middle of the
    // end tag.
    EXPECT_FALSE(parsed("<a>t</a").notNull());
    // One zero byte leaves no text to parse and is a failure, whereas an array of no bytes clears
    // the document and succeeds.
    EXPECT_FALSE(parsed(std::string("\0", 1)).notNull());
}

// A failed parse reports itself by its return value alone: the content stays as it was and
// hasParseError remains false. The last text starts with a complete element and breaks after it,
// so nothing may be added to the document before the whole input has been read.
TEST(XmlDocumentParse, FailuresLeaveTheDocumentUnchanged) {
    const char* bad[] = {"   ",           "x",          "<a>",           "<a><b></a>",     "<a x=1 x=2/>",
                         "<!-- only -->", "<a x=\"1/>", "<a>&#xZZ;</a>", "<?xml version=", "<a></b>",
                         "<a/><?xml  x"};
    for (const char* text : bad) {
        ref<XmlDocument> document = XmlDocument::create();
        document->createRootElement("Keep");
        const std::string before = printed(*document);
        EXPECT_FALSE(parseInto(document.p(), text)) << text;
        EXPECT_EQ(printed(*document), before) << text;
        EXPECT_FALSE(document->hasParseError()) << text;
    }
}

// Parsing adds to the document, so First stays the root, and the parsed element follows it with
// the namespace that First was not given. To load into an empty document, clear it beforehand.
TEST(XmlDocumentParse, EmptyDataClearsAndParsingAppends) {
    ref<XmlDocument> document = XmlDocument::create();
    XmlElement* first = document->createRootElement("First");
    EXPECT_TRUE(parseInto(document.p(), "<Second/>"));
    EXPECT_EQ(document->getRootElement(), first);
    EXPECT_EQ(printed(*document), declarationLine() + "<First />\n" + rootStart("Second") + " />\n");

    // Parsing no bytes at all is a success that removes everything, the declaration included.
    EXPECT_TRUE(parseInto(document.p(), ""));
    EXPECT_EQ(printed(*document), "");
    // Cleared, then filled by parsing: no declaration any more.
    EXPECT_TRUE(parseInto(document.p(), "<?xml version=\"1.0\"?><Third/>"));
    // The declaration in the parsed text is not carried over. It belongs to a newly created
    // document, and clearing took it away.
    EXPECT_EQ(printed(*document), rootStart("Third") + " />\n");
}

TEST(XmlDocumentWhiteSpace, BlankTextSurvivesPrintingAndParsing) {
    for (const char* text : {"   ", "\t", " \n "}) {
        ref<XmlDocument> document = XmlDocument::create();
        document->createRootElement("R")->addChildElement("T", text);
        // This works because tabs and line ends are printed as references and because the parser
        // keeps white space that stands directly before an end tag.
        ref<XmlDocument> back = parsed(printed(*document));
        ASSERT_TRUE(back.notNull());
        EXPECT_EQ(back->getRootElement()->firstChildElement("T")->valueText(), String(text)) << printed(*document);
    }
    // Beside child elements: white space alone before a child or a comment
    // is dropped, before the end tag it is a text (written as references
    // too); a run holding any other character is kept whole.
    const struct {
        const char* text;
        const char* content;
    } rows[] = {
        {"<a>  <b/>\n <!--c-->\t</a>", "\t&#x09;\n\t<b />\n"},
        {"<a>\n\t<b/>\n</a>", "\t&#x0A;\n\t<b />\n"},
        {"<a>&#x0A;&#x09;<b/>&#x0A;</a>", "\t&#x0A;\n\t<b />\n"},
        {"<a> x <b/></a>", "\t x \n\t<b />\n"},
    };
    // In the first row the two spaces before b and the line feed and space before the comment are
    // dropped, while the tab before the end tag is kept. It is printed as "&#x09;" ahead of b,
    // since texts come before child elements.
    for (const auto& row : rows) {
        ref<XmlDocument> document = parsed(row.text);
        ASSERT_TRUE(document.notNull());
        EXPECT_EQ(printed(*document), declarationLine() + rootStart("a") + ">\n" + row.content + "</a>\n") << row.text;
    }
}

// TinyXML steps over U+FEFF as over blanks: a text of blanks and U+FEFF
// alone must still read back whole, printed as its plain UTF-8 bytes.
TEST(XmlDocumentWhiteSpace, TextOfBlanksAndByteOrderMarksSurvivesPrintingAndParsing) {
    const struct {
        const wchar_t* text;
        const char* printed;
    } texts[] = {
        {L"\uFEFF", "\xEF\xBB\xBF"},
        {L" \uFEFF", " \xEF\xBB\xBF"},
        {L"\uFEFF\uFEFF", "\xEF\xBB\xBF\xEF\xBB\xBF"},
        {L"\uFEFF ", "\xEF\xBB\xBF "},
        {L"  \uFEFF \uFEFF  ", "  \xEF\xBB\xBF \xEF\xBB\xBF  "},
        {L"\t\uFEFF \n", "&#x09;\xEF\xBB\xBF &#x0A;"},
        {L"\uFEFF\t", "\xEF\xBB\xBF&#x09;"},
        {L"\uFEFFabc", "\xEF\xBB\xBF"
                       "abc"},
    };
    for (const auto& row : texts) {
        ref<XmlDocument> document = XmlDocument::create();
        document->createRootElement("R")->addChildElement("T", row.text);
        const std::string text = printed(*document);
        EXPECT_EQ(text, declarationLine() + "<R>\n\t<T>" + row.printed + "</T>\n</R>\n");
        ref<XmlDocument> back = parsed(text);
        ASSERT_TRUE(back.notNull());
        EXPECT_EQ(back->getRootElement()->firstChildElement("T")->valueText(), String(row.text)) << text;
        // The second print differs from the first by one line: the line feed that stood before the
        // end tag of R was read as a text of R. The text of T itself is unchanged.
        EXPECT_EQ(printed(*back),
                  declarationLine() + rootStart("R") + ">\n\t&#x0A;\n\t<T>" + row.printed + "</T>\n</R>\n");
    }

    // Before the end tag of an element with children too; a document read as
    // UTF-8 by its byte-order mark alone does the same. U+FFFE and U+FFFF,
    // which no document may carry, are still dropped with the blanks.
    const struct {
        const char* text;
        const char* content;
    } rows[] = {
        {"<?xml version=\"1.0\"?><a><b/> \xEF\xBB\xBF</a>", "\t \xEF\xBB\xBF\n\t<b />\n"},
        {"\xEF\xBB\xBF<a><b/>\xEF\xBB\xBF</a>", "\t\xEF\xBB\xBF\n\t<b />\n"},
        {"<?xml version=\"1.0\"?><a><b/>\xEF\xBB\xBF\xEF\xBF\xBE</a>", "\t<b />\n"},
        {"<?xml version=\"1.0\"?><a><b/> \xEF\xBF\xBF</a>", "\t<b />\n"},
    };
    // In the third row the U+FEFF disappears along with the U+FFFE after it: the run is dropped as
    // a whole, not just the character that is not allowed.
    for (const auto& row : rows) {
        ref<XmlDocument> document = parsed(row.text);
        ASSERT_TRUE(document.notNull());
        EXPECT_EQ(printed(*document), declarationLine() + rootStart("a") + ">\n" + row.content + "</a>\n") << row.text;
    }
}

// A text that earlier versions must read back: made only of white space and
// U+FEFF, its U+FEFF is printed as a reference by every printer (a raw one
// is stepped over as a blank there); the same text added plainly, and any
// other text, keeps its bytes. Both forms read back as the text.
TEST(XmlDocumentPrint, FeffAsReferenceOnlyInMarkedTextsOfBlanksAndFeff) {
    // Besides the plain cases the rows probe where the special form stops. A full stop or U+3000
    // makes the text an ordinary one, so its U+FEFF keeps its bytes. U+FFEF shares the first UTF-8
    // byte with U+FEFF and must not be taken for it. In texts without U+FEFF the mark has no
    // effect.
    const struct {
        const wchar_t* text;
        const char* marked;
        const char* plain;
    } rows[] = {
        {L"\uFEFF", "&#xFEFF;", "\xEF\xBB\xBF"},
        {L"  \uFEFF \uFEFF\uFEFF", "  &#xFEFF; &#xFEFF;&#xFEFF;", "  \xEF\xBB\xBF \xEF\xBB\xBF\xEF\xBB\xBF"},
        {L"\t\uFEFF\r\n ", "&#x09;&#xFEFF;&#x0D;&#x0A; ", "&#x09;\xEF\xBB\xBF&#x0D;&#x0A; "},
        {L"\uFEFF.", "\xEF\xBB\xBF.", "\xEF\xBB\xBF."},
        {L"\uFEFF\u3000", "\xEF\xBB\xBF\xE3\x80\x80", "\xEF\xBB\xBF\xE3\x80\x80"},
        {L"\uFFEF ", "\xEF\xBF\xAF ", "\xEF\xBF\xAF "},
        {L" \t", " &#x09;", " &#x09;"},
        {L"<\u00e9>", "&lt;\xC3\xA9&gt;", "&lt;\xC3\xA9&gt;"},
    };
    TempDir dir;
    for (const auto& row : rows) {
        ref<XmlDocument> document = XmlDocument::create();
        XmlElement* root = document->createRootElement("R");
        // M and P get the same text, and M alone is marked, so one print shows that the form
        // depends on how the text was added and not on its characters alone.
        root->addChildElementFeffAsReference("M", row.text);
        root->addChildElement("P", row.text);
        const std::string marked = row.marked;
        const std::string plain = row.plain;
        const std::string text = printed(*document);
        EXPECT_EQ(text, declarationLine() + "<R>\n\t<M>" + marked + "</M>\n\t<P>" + plain + "</P>\n</R>\n");
        // The two files are reused for every row, so each save must replace the earlier content
        // completely. saveFile indents by four spaces where the byte array has tabs.
        ASSERT_TRUE(document->saveFile(dir / "f.xml"));
        EXPECT_EQ(TempDir::read(dir / "f.xml"),
                  declarationLine() + "<R>\n    <M>" + marked + "</M>\n    <P>" + plain + "</P>\n</R>\n");
        // The compact form has no white space between elements, not even a line break after the
        // declaration, so reading it back adds no blank texts.
        ASSERT_TRUE(document->saveFileCompact(dir / "c.xml"));
        EXPECT_EQ(TempDir::read(dir / "c.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?><R><M>" +
                                                    marked + "</M><P>" + plain + "</P></R>");
        for (const std::string& form : {marked, plain}) {
            ref<XmlDocument> back = parsed(declarationLine() + "<R><T>" + form + "</T></R>");
            ASSERT_TRUE(back.notNull()) << form;
            EXPECT_EQ(back->getRootElement()->firstChildElement("T")->valueText(), String(row.text)) << form;
        }

        // Among child elements the text keeps its form.
        root->firstChildElement("M")->addChildElement("C");
        EXPECT_EQ(printed(*document), declarationLine() + "<R>\n\t<M>\n\t\t" + marked + "\n\t\t<C />\n\t</M>\n\t<P>" +
                                          plain + "</P>\n</R>\n");
    }
}

TEST(XmlDocumentWhiteSpace, PrintParsePrintSettlesInOneShape) {
    ref<XmlDocument> document = XmlDocument::create();
    XmlElement* root = document->createRootElement("Root", 1, XmlDocument::namespaceUri());
    XmlElement* group = root->addChildElement("Group");
    group->addChildElement("Item", "x");
    group->addChildElement("Empty");

    const std::string first = printed(*document);
    EXPECT_EQ(first, declarationLine() + rootStart("Root") +
                         " ID=\"1\">\n"
                         "\t<Group>\n"
                         "\t\t<Item>x</Item>\n"
                         "\t\t<Empty />\n"
                         "\t</Group>\n"
                         "</Root>\n");
    // Read back, the line break before each end tag is a text, printed as
    // one line of references after the start tag; from then on the shape
    // stays, since those references are white space once decoded.
    ref<XmlDocument> second = parsed(first);
    ASSERT_TRUE(second.notNull());
    // The end tag of Group follows a line feed and one tab, hence "&#x0A;&#x09;", and that of Root
    // a line feed alone. On the next reading these references and the raw white space around them
    // form one blank run before a child element, which is dropped, and the white space before the
    // end tag supplies the same text again. Item holds no child elements, so its layout does not
    // change.
    const std::string expected = declarationLine() + rootStart("Root") +
                                 " ID=\"1\">\n"
                                 "\t&#x0A;\n"
                                 "\t<Group>\n"
                                 "\t\t&#x0A;&#x09;\n"
                                 "\t\t<Item>x</Item>\n"
                                 "\t\t<Empty />\n"
                                 "\t</Group>\n"
                                 "</Root>\n";
    EXPECT_EQ(printed(*second), expected);
    // Each round parses the print of the one before, so a shape that grew by a line per trip would
    // be caught in the first round.
    for (int round = 0; round < 3; ++round) {
        ref<XmlDocument> again = parsed(printed(*second));
        ASSERT_TRUE(again.notNull());
        EXPECT_EQ(printed(*again), expected) << round;
        second = again;
    }
}

// The outermost element counts as level one: exactly limit levels pass and one more is refused.
// Siblings do not add up, as the three empty elements before the nested ones show.
TEST(XmlDocumentParse, NestingBeyondTheLimitIsRefused) {
    const int limit = XmlDocument::MaxNestingDepth;
    EXPECT_TRUE(parsed(nested(limit)).notNull());
    EXPECT_TRUE(parsed("<r>" + repeat("<e/>", 3) + nested(limit - 1) + "</r>").notNull());
    EXPECT_FALSE(parsed(nested(limit + 1)).notNull());
    // An empty element counts as a level as well, although it has no end tag: this one stands at
    // level limit + 1.
    EXPECT_FALSE(parsed(repeat("<e>", limit) + "<e/>" + repeat("</e>", limit)).notNull());
    // Far deeper, unterminated, and after a first root: refused, no crash.
    EXPECT_FALSE(parsed(repeat("<e a='1'>", 200000)).notNull());
    // A second top-level element would be dropped on import, but its depth is checked all the
    // same, because it has to be parsed before it can be dropped.
    EXPECT_FALSE(parsed("<a/>" + nested(100000)).notNull());

    // Markup hidden in attribute values, comments and CDATA does not count.
    EXPECT_TRUE(parsed("<a x='" + repeat("<b>", 1000) + "'><!--" + repeat("<c>", 1000) + "--><![CDATA[" +
                       repeat("<d>", 1000) + "]]></a>")
                    .notNull());

    ref<XmlDocument> document = XmlDocument::create();
    document->createRootElement("Keep");
    EXPECT_FALSE(parseInto(document.p(), nested(limit + 1)));
    // A refusal for depth leaves the earlier content alone, like a syntax error does.
    EXPECT_EQ(printed(*document), declarationLine() + "<Keep />\n");
}

// An element of more attributes than the limit is refused before TinyXML
// reads it (TinyXML's parse would take time growing with the square of
// their count), wherever it stands and whether its values are quoted or
// not; attribute-like text in values, comments and CDATA does not count.
TEST(XmlDocumentParse, ElementsOfMoreAttributesThanTheLimitAreRefused) {
    const int limit = XmlDocument::MaxAttributesPerElement;
    // The names a0, a1 and so on are all different, so a refusal comes from the number of
    // attributes and not from a repeated name.
    const auto attributes = [](int n, bool quoted) {
        std::string text;
        for (int i = 0; i < n; ++i) text += " a" + std::to_string(i) + (quoted ? "='1'" : "=1");
        return text;
    };
    for (const bool quoted : {true, false}) {
        EXPECT_TRUE(parsed("<r" + attributes(limit, quoted) + "/>").notNull());
        EXPECT_FALSE(parsed("<r" + attributes(limit + 1, quoted) + "/>").notNull());
        EXPECT_FALSE(parsed("<r><e/><e" + attributes(limit + 1, quoted) + "></e></r>").notNull());
        // The limit holds for a second top-level element too, even though import would not keep
        // it.
        EXPECT_FALSE(parsed("<r/><e" + attributes(20000, quoted) + "/>").notNull());
    }
    EXPECT_TRUE(parsed("<r a='" + attributes(1000, false) + "'><!--" + attributes(1000, true) + "--><![CDATA[" +
                       attributes(1000, true) + "]]></r>")
                    .notNull());
}

// TinyXML reads an entity "&#...;" to the first ';' whatever lies between,
// checking only the digits after its last 'x' or '#': markup and quotes in
// between are no markup to it. What follows such an entity in text or in a
// quoted value still counts to the limits.
TEST(XmlDocumentParse, EntitiesCannotHideMarkup) {
    const int depth = XmlDocument::MaxNestingDepth, attributes = XmlDocument::MaxAttributesPerElement;
    std::string many;
    // One attribute more than the limit. The third text below places them behind a false comment
    // start.
    for (int i = 0; i < attributes + 1; ++i) many += " a" + std::to_string(i) + "=1";
    // The elements named e alone reach the limit, so inside an outer r they already exceed it. The
    // quoted "/>" in z is part of a value and must not be taken for the end of the tag.
    const std::string deep = repeat("<e>", depth) + "<z q='/>'/>" + repeat("</e>", depth);
    // In the first text the entity runs to the semicolon after "x41", so the "<!--" inside it
    // opens no comment and the elements after it are real. A depth count that took it for a
    // comment would skip to "-->" and miss them. In the second text the entity swallows the quote
    // after "&#x", so the value goes on to the quote before ">".
    for (const std::string& text : {"<r>&#x<!--x41;" + deep + "--></r>", "<r a='&#x' b=x41; c='>" + deep + "</r>",
                                    "<r>&#x<!--x41;<e" + many + "/>--></r>"}) {
        EXPECT_FALSE(parsed(text).notNull()) << text.substr(0, 40);
    }
    // Within the limits such a document reads as TinyXML reads it.
    ref<XmlDocument> document = parsed("<r a='&#x' b=x41; c='>&#x<!--x42;<e/>--></r>");
    ASSERT_TRUE(document.notNull());
    // The entity "&#x' b=x41;" yields the character of hexadecimal 41, the digits after its last
    // "x", which is "A". The rest of the value, " c=", follows it, and there is no attribute b.
    EXPECT_EQ(document->getRootElement()->getAttributeString("a", ""), String(L"A c="));
    // The entity in the text works the same way: hexadecimal 42 is "B". The e after it is a real
    // child, as the next line checks.
    EXPECT_EQ(document->getRootElement()->valueText(), String(L"B"));
    EXPECT_NE(document->getRootElement()->firstChildElement("e"), nullptr);
}

TEST(XmlDocumentParse, BrokenUtf8CannotHideEndTags) {
    // In a UTF-8 document TinyXML reads a lead byte and the bytes after it
    // as one character, whatever they are: "\xE0</" would be text to it and
    // every following <a> one level deeper.
    const std::string hidden = "<a>" + repeat("\xE0</a><a>", 50000) + "</a>";
    // UTF-8 is in force in three ways here: by the named encoding, by a byte-order mark, and by a
    // declaration that names no encoding.
    EXPECT_FALSE(parsed("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + hidden).notNull());
    EXPECT_FALSE(parsed("\xEF\xBB\xBF" + hidden).notNull());
    EXPECT_FALSE(parsed("<?xml version=\"1.0\"?><a x=\"\xE0\"/>").notNull());
    // A sequence cut short by the end of the data.
    EXPECT_FALSE(parsed(std::string("<?xml version=\"1.0\"?><a>\xF0\x9F") + '\0').notNull());

    // Whole sequences are fine, and an 8-bit document keeps its bytes.
    ref<XmlDocument> document = parsed("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a v=\"\xC3\xA9\">\xE2\x82\xAC</a>");
    ASSERT_TRUE(document.notNull());
    EXPECT_EQ(document->getRootElement()->valueText(), String(L"\u20ac"));
    EXPECT_EQ(document->getRootElement()->getAttributeString("v", ""), String(L"\u00e9"));
    // substr(3) cuts off the first "<a>", which the start tag with the attribute v replaces. In an
    // 8-bit encoding the byte before each end tag is a character by itself, so the end tags count
    // and the depth stays at one.
    document = parsed("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xE9\">" + hidden.substr(3));
    ASSERT_TRUE(document.notNull());
    {
        // The list reads the value as the string getter reads it.
        std::vector<String> names, values;
        document->getRootElement()->getAttributes(&names, &values);
        const size_t v = std::find(names.begin(), names.end(), String("v")) - names.begin();
        // If the name is missing, the position equals the number of names, so this also keeps the
        // next line from reading past the end.
        ASSERT_LT(v, values.size());
        EXPECT_EQ(values[v], document->getRootElement()->getAttributeString("v", "<absent>"));
    }
}

// The same tree goes through the indented and the compact writer, and both files must load back to
// the same values. The last part covers loads and saves that fail.
TEST(XmlDocumentFiles, SaveLoadAndCompact) {
    TempDir dir;
    ref<XmlDocument> document = XmlDocument::create();
    XmlElement* root = document->createRootElement("Root", 2, "urn:test");
    XmlElement* group = root->addChildElement("Group");
    group->addChildElement("Item", "a&b");
    group->addChildElement("Empty");

    const std::string path = dir / "doc.xml";
    ASSERT_TRUE(document->saveFile(path));
    EXPECT_EQ(TempDir::read(path), declarationLine() + "<Root xmlns=\"urn:test\" ID=\"2\">\n"
                                                       "    <Group>\n"
                                                       "        <Item>a&amp;b</Item>\n"
                                                       "        <Empty />\n"
                                                       "    </Group>\n"
                                                       "</Root>\n");
    const std::string compact = dir / "compact.xml";
    ASSERT_TRUE(document->saveFileCompact(compact));
    EXPECT_EQ(TempDir::read(compact),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?><Root xmlns=\"urn:test\" ID=\"2\">"
              "<Group><Item>a&amp;b</Item><Empty /></Group></Root>");

    for (const std::string& file : {path, compact}) {
        ref<XmlDocument> loaded = XmlDocument::create();
        loaded->clear();
        ASSERT_TRUE(loaded->loadFile(file)) << file;
        // Lookup by name makes the blank texts that the indented file brings in irrelevant, so one
        // check serves both layouts.
        const XmlElement* item = loaded->getRootElement("Root")->firstChildElement("Group")->firstChildElement("Item");
        EXPECT_EQ(item->valueText(), String("a&b"));
        EXPECT_EQ(loaded->getRootElement()->getAttributeInt("ID", -1), 2);
    }

    // Carriage returns are read as line feeds.
    ref<XmlDocument> loaded = XmlDocument::create();
    ASSERT_TRUE(loaded->loadFile(dir.write("crlf.xml", "<a>\r\n<b>x\ry</b>\r\n</a>")));
    EXPECT_EQ(loaded->getRootElement()->firstChildElement("b")->valueText(), String("x\ny"));
    // The text of the root is the line break before its end tag, one line feed for the pair of
    // characters in the file. The break before b is dropped as blank text in front of a child.
    EXPECT_EQ(loaded->getRootElement()->valueText(), String("\n"));

    const std::string before = printed(*loaded);
    EXPECT_FALSE(loaded->loadFile(dir / "missing.xml"));
    // An empty file is a failed load that changes nothing, unlike an empty byte array, which
    // clears the document.
    EXPECT_FALSE(loaded->loadFile(dir.write("empty.xml", "")));
    // The nesting limit applies to files as it does to byte arrays.
    EXPECT_FALSE(loaded->loadFile(dir.write("deep.xml", nested(XmlDocument::MaxNestingDepth + 1))));
    EXPECT_EQ(printed(*loaded), before);

    EXPECT_FALSE(document->saveFile(dir / "no/such/dir.xml"));
    EXPECT_FALSE(document->saveFileCompact(dir / "no/such/dir.xml"));
    // The path names an existing directory, which cannot be opened as a file for writing, so the
    // save has to report failure.
    EXPECT_FALSE(document->saveFile(dir.path()));
}

} // namespace
} // namespace xml_document_test
