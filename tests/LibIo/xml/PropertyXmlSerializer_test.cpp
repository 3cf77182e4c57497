/*
 * Checks the XML form of property sets in both directions. For writing, a collection is built in
 * memory, printed through written and compared with the exact text. For reading, a text goes
 * through the parser and read into a new collection, whose keys, values and types are then
 * compared. setXml supplies the frame around hand-written values. The rest covers limits and
 * misuse: numbers out of range, arrays nested too deep, wrong element names and null arguments.
 */
#include "wvk/PropertyXmlSerializer.h"

#include "AssertRecorder.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace property_xml_serializer_test {
namespace {

using wvk::PropertySet;
using wvk::PropertySetCollection;
using wvk::PropertyXmlSerializer;
using wvk::ref;
using wvk::String;
using wvk::Variant;
using wvk::XmlDocument;
using wvk::XmlElement;

// The collection written under a "KWFxProperties" root, as printed.
std::string written(const PropertySetCollection& collection) {
    ref<XmlDocument> document = XmlDocument::create();
    // toXml adds its own PropertySetCollection element below the parent it is given, so the root
    // passed here is just the frame around it.
    PropertyXmlSerializer::toXml(collection, document->createRootElement("KWFxProperties"));
    return printed(*document);
}

// Reads the collection element below the root of a document text.
ref<PropertySetCollection> read(const std::string& text) {
    ref<PropertySetCollection> collection = new PropertySetCollection();
    ref<XmlDocument> document = parsed(text);
    // A text that does not parse gives an empty collection, as does one without the expected
    // element. The tests therefore check the count before they take a set out of the result.
    if (document.isNull()) return collection;
    const XmlElement* element = document->getRootElement()->firstChildElement("PropertySetCollection");
    if (element) PropertyXmlSerializer::toPropertySetCollection(*element, collection.p());
    return collection;
}

// The values go in unescaped and without white space between elements, so a caller can write any
// markup, including elements the reader has to refuse.
std::string setXml(const std::string& values) {
    return "<KWFxProperties><PropertySetCollection><PropertySet classType=\"C\">" + values +
           "</PropertySet></PropertySetCollection></KWFxProperties>";
}

// Counts nesting along the first item of each array. The loop counts arrays that have items, and
// the return adds one if it stopped at an empty array: [[[]]] gives 2 + 1 = 3, while [1] gives 1
// because it stopped at a number.
int arrayDepth(const Variant& value) {
    int depth = 0;
    Variant current = value;
    while (current.type() == Variant::ARRAY && !current.getArray().empty()) {
        ++depth;
        current = current.getArray().front();
    }
    return depth + (current.type() == Variant::ARRAY ? 1 : 0);
}

TEST(PropertyXmlSerializer, WritesElementsByTypeInKeyOrder) {
    ref<PropertySet> set = new PropertySet("Camera");
    // "b" is set before "a" but must come out after it, so the order written is that of the keys
    // and not of insertion.
    set->setValue("b", Variant(1));
    set->setValue("a", Variant(7u));
    // The numbers are written with as many digits as they need to read back the same: 0.1 stays
    // short, a third takes 16 digits and DBL_MAX takes 17. The float 0.1f must also come out as
    // 0.1, not as the longer value it has when widened to double.
    set->setValue("d", Variant(0.1));
    set->setValue("e", Variant(1.0 / 3.0));
    set->setValue("f", Variant(0.1f));
    set->setValue("g", Variant(true));
    set->setValue("h", Variant(wvk::Vec3d(1.0, 0.5, -2.0)));
    set->setValue("i", Variant(wvk::Color3f(1.0f, 0.25f, 0.1f)));
    set->setValue("j", Variant(String()));
    // The null item is left out of the text, so three items become two elements and the 2 moves to
    // the front. The empty array inside is kept as an empty element.
    set->setValue("k", Variant(std::vector<Variant>{Variant(), Variant(2), Variant(std::vector<Variant>{})}));
    set->setValue("l", Variant(DBL_MAX));
    // A null value is not written at all, unlike the empty string under "j", which keeps its
    // element.
    set->setValue("z", Variant());
    ref<PropertySetCollection> collection = new PropertySetCollection();
    collection->addPropertySet(set.p());
    collection->addPropertySet(new PropertySet(""));

    EXPECT_EQ(written(*collection), declarationLine() + "<KWFxProperties>\n"
                                                        "\t<PropertySetCollection>\n"
                                                        "\t\t<PropertySet classType=\"Camera\">\n"
                                                        "\t\t\t<UInt key=\"a\">7</UInt>\n"
                                                        "\t\t\t<Int key=\"b\">1</Int>\n"
                                                        "\t\t\t<Double key=\"d\">0.1</Double>\n"
                                                        "\t\t\t<Double key=\"e\">0.3333333333333333</Double>\n"
                                                        "\t\t\t<Float key=\"f\">0.1</Float>\n"
                                                        "\t\t\t<Bool key=\"g\">true</Bool>\n"
                                                        "\t\t\t<Vec3d key=\"h\">1 0.5 -2</Vec3d>\n"
                                                        "\t\t\t<Color3f key=\"i\">1 0.25 0.1</Color3f>\n"
                                                        "\t\t\t<String key=\"j\" />\n"
                                                        "\t\t\t<Array key=\"k\">\n"
                                                        "\t\t\t\t<Int>2</Int>\n"
                                                        "\t\t\t\t<Array />\n"
                                                        "\t\t\t</Array>\n"
                                                        "\t\t\t<Double key=\"l\">1.7976931348623157e+308</Double>\n"
                                                        "\t\t</PropertySet>\n"
                                                        "\t\t<PropertySet classType=\"\" />\n"
                                                        "\t</PropertySetCollection>\n"
                                                        "</KWFxProperties>\n");

    // An empty collection still gets its element, so a reader can tell it from a document that has
    // none.
    EXPECT_EQ(written(PropertySetCollection()), declarationLine() + "<KWFxProperties>\n"
                                                                    "\t<PropertySetCollection />\n"
                                                                    "</KWFxProperties>\n");
}

TEST(PropertyXmlSerializer, RoundTripKeepsEveryTypeAndNestedArrays) {
    ref<PropertySet> set = new PropertySet("Everything");
    // The smallest int is written as a subtraction because 2147483648 does not fit in an int, and
    // negating it would give a wider type.
    set->setValue("int", Variant(-2147483647 - 1));
    // The largest unsigned value does not fit in an int, so it survives only if the UInt type is
    // kept on the way back.
    set->setValue("uint", Variant(4294967295u));
    set->setValue("double", Variant(-1.234567890123e-300));
    set->setValue("float", Variant(3.5f));
    set->setValue("boolTrue", Variant(true));
    set->setValue("boolFalse", Variant(false));
    set->setValue("vec", Variant(wvk::Vec3d(0.125, -1e10, 42.0)));
    set->setValue("color", Variant(wvk::Color3f(0.5f, 0.0f, 1.0f)));
    set->setValue("string", Variant(L"caf\u00e9 & <tea> \"quoted\""));
    // Text made of blanks alone is easily taken for indentation between elements. It has to come
    // back as three spaces, which is also checked by itself below.
    set->setValue("blank", Variant("   "));
    set->setValue("empty", Variant(""));
    // Together with the value below this nests three arrays deep, with mixed item types at each of
    // the outer levels and an empty array as the last item.
    const std::vector<Variant> inner{Variant(1.5), Variant("two"), Variant(std::vector<Variant>{Variant(3u)})};
    set->setValue("nested",
                  Variant(std::vector<Variant>{Variant(inner), Variant(true), Variant(std::vector<Variant>{})}));
    ref<PropertySet> other = new PropertySet("Other");
    other->setValue("x", Variant(1));

    ref<PropertySetCollection> collection = new PropertySetCollection();
    collection->addPropertySet(set.p());
    collection->addPropertySet(other.p());

    // Twice through printing and parsing, so the kept white space is read too.
    ref<XmlDocument> document = parsed(written(*collection));
    ASSERT_TRUE(document.notNull());
    ref<PropertySetCollection> back = read(printed(*document));
    ASSERT_EQ(back->count(), 2u);
    // Compares whole sets, so a value that came back under another type, such as an Int for a
    // UInt, should show up here as well as a wrong number.
    EXPECT_TRUE(*back->propertySet(0) == *set);
    EXPECT_TRUE(*back->propertySet(1) == *other);
    EXPECT_EQ(back->propertySet(0)->value("blank").getString(), String("   "));

    // The reader appends to what the collection holds.
    ref<PropertySetCollection> appended = new PropertySetCollection();
    appended->addPropertySet(new PropertySet("First"));
    PropertyXmlSerializer::toPropertySetCollection(
        *document->getRootElement()->firstChildElement("PropertySetCollection"), appended.p());
    // One set was there before and two were read, so reading must not clear the collection first.
    EXPECT_EQ(appended->count(), 3u);
}

// A string or array item of blanks and U+FEFF alone is written with U+FEFF
// as a reference, which earlier versions read back (they step over a raw
// U+FEFF as over a blank and drop the text); it reads back from the raw
// bytes they and the last version wrote too. Other texts keep their bytes.
TEST(PropertyXmlSerializer, StringsOfBlanksAndByteOrderMarksWrittenForEarlierReaders) {
    // The whole text decides the form. If it holds nothing but spaces, tabs, line ends and U+FEFF,
    // the mark becomes a reference; one other character keeps it raw, and U+00A0 and U+200B count
    // as such. Tabs and line ends are references in either case. In the row with "abc" the literal
    // is split because the letters would otherwise be read as further digits of the hex escape.
    const struct {
        const wchar_t* text;
        const char* bytes;
        const char* raw; // as the last version wrote it; null: the same bytes
    } rows[] = {
        {L"\uFEFF", "&#xFEFF;", "\xEF\xBB\xBF"},
        {L" \uFEFF", " &#xFEFF;", " \xEF\xBB\xBF"},
        {L"\uFEFF\uFEFF", "&#xFEFF;&#xFEFF;", "\xEF\xBB\xBF\xEF\xBB\xBF"},
        {L"\uFEFF ", "&#xFEFF; ", "\xEF\xBB\xBF "},
        {L" \uFEFF  \uFEFF ", " &#xFEFF;  &#xFEFF; ", " \xEF\xBB\xBF  \xEF\xBB\xBF "},
        {L"\t\uFEFF \n", "&#x09;&#xFEFF; &#x0A;", "&#x09;\xEF\xBB\xBF &#x0A;"},
        {L"\t\uFEFF\t", "&#x09;&#xFEFF;&#x09;", "&#x09;\xEF\xBB\xBF&#x09;"},
        {L"\uFEFF\r\n", "&#xFEFF;&#x0D;&#x0A;", "\xEF\xBB\xBF&#x0D;&#x0A;"},
        {L"\uFEFFabc",
         "\xEF\xBB\xBF"
         "abc",
         nullptr},
        {L" \uFEFF\u00A0", " \xEF\xBB\xBF\xC2\xA0", nullptr},
        {L"\uFEFF\u200B", "\xEF\xBB\xBF\xE2\x80\x8B", nullptr},
        {L"\uFEFF&", "\xEF\xBB\xBF&amp;", nullptr},
        {L"   ", "   ", nullptr},
        {L"\t", "&#x09;", nullptr},
        {L"caf\u00e9 & <tea>", "caf\xC3\xA9 &amp; &lt;tea&gt;", nullptr},
    };
    // Puts the same item into an array and into a string property, since both have to follow the
    // rule. "a" comes before "s" because keys are written in order.
    const auto document = [](const std::string& item) {
        return declarationLine() +
               "<KWFxProperties>\n"
               "\t<PropertySetCollection>\n"
               "\t\t<PropertySet classType=\"C\">\n"
               "\t\t\t<Array key=\"a\">\n"
               "\t\t\t\t<String>" +
               item +
               "</String>\n"
               "\t\t\t\t<Int>1</Int>\n"
               "\t\t\t</Array>\n"
               "\t\t\t<String key=\"s\">" +
               item +
               "</String>\n"
               "\t\t</PropertySet>\n"
               "\t</PropertySetCollection>\n"
               "</KWFxProperties>\n";
    };
    for (const auto& row : rows) {
        ref<PropertySet> set = new PropertySet("C");
        set->setValue("s", Variant(String(row.text)));
        set->setValue("a", Variant(std::vector<Variant>{Variant(String(row.text)), Variant(1)}));
        ref<PropertySetCollection> collection = new PropertySetCollection();
        collection->addPropertySet(set.p());
        const std::string bytes = document(row.bytes);
        EXPECT_EQ(written(*collection), bytes);
        // Both spellings must read back to the same value. For rows without a raw form the same
        // text is read twice.
        for (const std::string& text : {bytes, document(row.raw ? row.raw : row.bytes)}) {
            ref<PropertySetCollection> back = read(text);
            ASSERT_EQ(back->count(), 1u) << text;
            EXPECT_EQ(back->propertySet(0)->value("s").getString(), String(row.text)) << text;
            EXPECT_TRUE(*back->propertySet(0) == *set) << text;
        }
    }
}

TEST(PropertyXmlSerializer, ReaderSkipsWhatItCannotRead) {
    // Type names match in any case, as iNT and BOOL show. An element is dropped when its type is
    // unknown, its key is absent or empty, or its number cannot be read. A UInt of 4294967296 is
    // one above the largest value and is dropped, not wrapped.
    ref<PropertySetCollection> collection =
        read(setXml("<iNT key=\"mixedCase\">5</iNT>"
                    "<Int key=\"badInt\">abc</Int>"
                    "<Int key=\"trailing\">12abc</Int>"
                    "<UInt key=\"negative\">-1</UInt>"
                    "<UInt key=\"tooBig\">4294967296</UInt>"
                    "<Vec3d key=\"twoPieces\">1 2</Vec3d>"
                    "<Vec3d key=\"badPiece\">1 x 2</Vec3d>"
                    "<Color3f key=\"tabbed\">1\t0 0</Color3f>"
                    "<Unknown key=\"unknown\">1</Unknown>"
                    "<Int>3</Int>"
                    "<Int key=\"\">3</Int>"
                    "<Bool key=\"yes\">yes</Bool>"
                    "<Bool key=\"one\">1</Bool>"
                    "<Bool key=\"none\"/>"
                    "<BOOL key=\"upper\">TRUE</BOOL>"
                    "<Double key=\"twice\">1</Double>"
                    "<Float key=\"twice\">2</Float>"
                    "<Array key=\"items\"><Int key=\"ignored\">1</Int><Int>x</Int><Nope/><String>s</String></Array>"));
    ASSERT_EQ(collection->count(), 1u);
    const PropertySet& set = *collection->propertySet(0);
    const std::vector<String> keys = set.allKeys();
    // Keys come back sorted, and those absent here are the elements that were dropped. A vector
    // needs all its pieces, separated by spaces: two pieces, a piece that is no number and a tab
    // as separator each lose the whole value.
    const std::vector<String> expectedKeys{"items", "mixedCase", "none", "one", "trailing", "twice", "upper", "yes"};
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(set.value("mixedCase"), Variant(5));
    // Text after a valid number is ignored, so 12abc reads as 12, whereas abc has no leading
    // number and is dropped.
    EXPECT_EQ(set.value("trailing"), Variant(12));
    // A Bool is never dropped for its text. "true" in any case gives true, and anything else here,
    // even "1" or no text, gives false.
    EXPECT_EQ(set.value("yes"), Variant(false));
    EXPECT_EQ(set.value("one"), Variant(false));
    EXPECT_EQ(set.value("none"), Variant(false));
    EXPECT_EQ(set.value("upper"), Variant(true));
    // With a repeated key the later element wins and brings its own type, so the Double 1 becomes
    // the Float 2.
    EXPECT_EQ(set.value("twice"), Variant(2.0f));
    // Keys on array items are ignored. The unreadable Int and the unknown element leave no gap, so
    // four children give two items.
    EXPECT_EQ(set.value("items"), Variant(std::vector<Variant>{Variant(1), Variant("s")}));
}

// Earlier archives wrote the largest double (the undefined value) in 15
// digits, which lie beyond it: read as the largest value, in arrays and
// vectors too, instead of dropping the item.
TEST(PropertyXmlSerializer, OlderTextsBeyondTheRangeReadAsTheLargestValue) {
    ref<PropertySetCollection> collection =
        read(setXml("<Double key=\"max\">1.79769313486232e+308</Double>"
                    "<Double key=\"min\">-1.79769313486232e+308</Double>"
                    "<Double key=\"tiny\">1e-400</Double>"
                    "<Float key=\"float\">3.5e+38</Float>"
                    "<Vec3d key=\"undefined\">1.79769313486232e+308 1.79769313486232e+308 1.79769313486232e+308</Vec3d>"
                    "<Array key=\"levels\"><Double>1</Double><Double>1.79769313486232e+308</Double></Array>"));
    ASSERT_EQ(collection->count(), 1u);
    const PropertySet& set = *collection->propertySet(0);
    // Rounded to 15 digits, 1.7976931348623157e+308 becomes 1.79769313486232e+308, slightly more
    // than a double can hold. The sign is kept when the value is brought back into range.
    EXPECT_EQ(set.value("max"), Variant(DBL_MAX));
    EXPECT_EQ(set.value("min"), Variant(-DBL_MAX));
    // FLT_MAX is about 3.4028e+38, so 3.5e+38 is too large for a float though not for a double.
    // The limit applied is that of the element's own type.
    EXPECT_EQ(set.value("float"), Variant(FLT_MAX));
    EXPECT_EQ(set.value("undefined"), Variant(wvk::Vec3d(DBL_MAX, DBL_MAX, DBL_MAX)));
    EXPECT_EQ(set.value("levels"), Variant(std::vector<Variant>{Variant(1.0), Variant(DBL_MAX)}));
    // Too small for a double is not beyond the range.
    ASSERT_TRUE(set.contains("tiny"));
    // 1e-400 lies below the smallest positive double, so it may read as zero or as a tiny value.
    // The test accepts both and only requires that the item is kept.
    EXPECT_LT(set.value("tiny").getDouble(), 1e-300);
}

TEST(PropertyXmlSerializer, ReaderTakesOnlyPropertySetElements) {
    ref<PropertySetCollection> collection =
        read("<KWFxProperties><PropertySetCollection>"
             "<PropertySet classType=\"A\"/><Other classType=\"X\"/><propertyset classType=\"Y\"/><PropertySet/>"
             "</PropertySetCollection></KWFxProperties>");
    // Two of the four children count, the first and the last. Unlike the value types, this element
    // name must match in case, so "propertyset" is skipped. A set without a classType is still
    // read and gets an empty one.
    ASSERT_EQ(collection->count(), 2u);
    EXPECT_EQ(collection->propertySet(0)->classType(), String("A"));
    EXPECT_EQ(collection->propertySet(1)->classType(), String());
}

TEST(PropertyXmlSerializer, ArraysDeeperThanTheLimitAreNotRead) {
    // Built in memory, where no parser limits the depth.
    ref<XmlDocument> document = XmlDocument::create();
    XmlElement* element = document->createRootElement("PropertySetCollection")->addChildElement("PropertySet");
    element = element->addChildElement("Array");
    // Only the outermost array needs a key, because it is a property of the set while the inner
    // ones are items.
    element->setAttributeString("key", "deep");
    const int levels = PropertyXmlSerializer::MaxArrayDepth + 50;
    // Starts at 1 because the outermost array already exists, so levels counts all of them.
    // element moves to the new child each time, which builds a chain and not a row of siblings.
    for (int i = 1; i < levels; ++i) element = element->addChildElement("Array");

    ref<PropertySetCollection> collection = new PropertySetCollection();
    PropertyXmlSerializer::toPropertySetCollection(*document->getRootElement(), collection.p());
    ASSERT_EQ(collection->count(), 1u);
    // The value is cut at the limit, not dropped: the outer MaxArrayDepth arrays remain and the
    // innermost of them reads as empty. arrayDepth counts that last one through the addition in
    // its return.
    EXPECT_EQ(arrayDepth(collection->propertySet(0)->value("deep")), PropertyXmlSerializer::MaxArrayDepth);
}

TEST(PropertyXmlSerializer, BrokenPreconditionsAreReported) {
    // Records failed assertions by the text of their condition, so the test goes on after each
    // one. take also empties the record, as each later check expects just the newest entry.
    AssertRecorder recorder(0);
    PropertyXmlSerializer::toXml(PropertySetCollection(), nullptr);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"parent"});

    ref<XmlDocument> document = XmlDocument::create();
    XmlElement* root = document->createRootElement("Wrong");
    // The element has the wrong name as well, yet one report is expected. The null collection must
    // be checked first and end the call.
    PropertyXmlSerializer::toPropertySetCollection(*root, nullptr);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"propertySetCollection"});

    ref<PropertySetCollection> collection = new PropertySetCollection();
    PropertyXmlSerializer::toPropertySetCollection(*root, collection.p());
    EXPECT_EQ(recorder.take(),
              std::vector<std::string>{"xmlPropertySetCollectionElement.name() == \"PropertySetCollection\""});
    // After the report about the name nothing may have been added to the collection.
    EXPECT_EQ(collection->count(), 0u);
}

} // namespace
} // namespace property_xml_serializer_test
