// The scan that runs before TinyXML must read documents the way TinyXML
// does: never shallower, and with the same elements in the same order.
#include "wvk/XmlPreScan.h"

#include "wvk/XmlDocument.h"
#include "wvk/XmlDocumentImpl.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace xml_pre_scan_test {
namespace {

int depthOf(const TiXmlNode* node) {
    int deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        const int depth = depthOf(child) + (child->ToElement() ? 1 : 0);
        if (depth > deepest) deepest = depth;
    }
    return deepest;
}

void preOrderNames(const TiXmlElement* element, std::vector<std::string>* names) {
    names->push_back(element->ValueStr());
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        preOrderNames(child, names);
    }
}

// The pieces of markup both random tests draw from, then a test's own.
std::vector<std::string> withMarkup(std::initializer_list<const char*> own) {
    std::vector<std::string> pieces = {"<a>", "</a>", "<b x='1'>", "</b>", "<c/>", "<a y=\"",   "\"", "'",
                                       ">",   "<",    "/",         "<!--", "-->",  "<![CDATA[", "]]>"};
    pieces.insert(pieces.end(), own.begin(), own.end());
    return pieces;
}

// A text of 1 to 30 pieces drawn at random.
std::string randomText(std::mt19937* random, const std::vector<std::string>& pieces) {
    std::string text;
    const int length = 1 + int((*random)() % 30);
    for (int i = 0; i < length; ++i) text += pieces[(*random)() % pieces.size()];
    return text;
}

TEST(XmlPreScan, AgreesWithTinyXmlOnRandomDocuments) {
    TiXmlBase::SetCondenseWhiteSpace(false);
    const std::vector<std::string> pieces = withMarkup({"<!DOCTYPE d>",
                                                        "<?pi?>",
                                                        "<?xml version='1.0'?>",
                                                        "<?xml encoding='UTF-8'?>",
                                                        "<?xml encoding='latin1'?>",
                                                        "\xEF\xBB\xBF",
                                                        "\xE0",
                                                        "\xC3\xA9",
                                                        "\xE2\x82\xAC",
                                                        "\xF0\x9F\x98\x80",
                                                        "&#x41;",
                                                        "&amp;",
                                                        "&#9;",
                                                        "&",
                                                        ";",
                                                        " ",
                                                        "\n",
                                                        "\t",
                                                        "t",
                                                        "</a >",
                                                        "<a\t>",
                                                        "&#x<!--x41;",
                                                        "&#x'x41;",
                                                        "<b p='&#x' q=x41; r='>",
                                                        "=",
                                                        "<_u.v-w:x>",
                                                        "</_u.v-w:x>"});
    const int limit = 3;
    std::mt19937 random(20);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(&random, pieces);

        wvk::xmlscan::PreScan scan(text.c_str(), limit);
        if (!scan.run()) continue;
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        ASSERT_LE(depthOf(&document), limit) << text;
        if (document.Error() || !document.RootElement()) continue;

        std::vector<std::string> tinyNames;
        preOrderNames(document.RootElement(), &tinyNames);
        std::vector<std::string> scannedNames;
        for (const wvk::xmlscan::ScannedElement& element : scan.rootElements()) {
            scannedNames.push_back(text.substr(element.nameBegin, element.nameLength));
        }
        ASSERT_EQ(scannedNames, tinyNames) << text;
    }
}

// Every node a tree holds: elements with their attributes, texts, comments,
// declarations and the other markup.
uint64_t nodesOf(const TiXmlNode* node) {
    uint64_t count = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        count += 1 + nodesOf(child);
        if (const TiXmlElement* element = child->ToElement())
            for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) ++count;
    }
    return count;
}

uint64_t weightOf(const std::string& text) {
    return wvk::XmlDocument::parseWeight(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The weight a document is refused by before it is parsed never counts
// fewer nodes than TinyXML's tree holds, whether the parse fails or not, nor
// than the document's import: random texts of markup, attributes with and
// without quotes holding markup characters, CDATA, comments, entities,
// DOCTYPE, top-level end tags, unterminated markup.
TEST(XmlParseWeight, NeverCountsFewerNodesThanTheParseBuilds) {
    TiXmlBase::SetCondenseWhiteSpace(false);
    const std::vector<std::string> pieces = withMarkup({"<!DOCTYPE d [<!ENTITY e 'f'>]>",
                                                        "<?pi?>",
                                                        "<?xml version='1.0'?>",
                                                        "&#x41;",
                                                        "&amp;",
                                                        "&e;",
                                                        "&",
                                                        ";",
                                                        " ",
                                                        "\n",
                                                        "t",
                                                        "x",
                                                        "</a >",
                                                        "=",
                                                        "<d p=q r=s/>",
                                                        "<d p='<' r=\"<>\"/>",
                                                        "<e p=1 p=2/>",
                                                        "</z>",
                                                        "<_u.v-w:x>",
                                                        "</_u.v-w:x>",
                                                        "<a>x<c/>y<c/>z</a>",
                                                        // Values unquoted, quoted around markup, '=' and the
                                                        // other quote; attributes that continue an open tag.
                                                        "<d p=q=r s=<t/>",
                                                        "<d p='>' q=\"'<\" r='=\"'>",
                                                        "<d p = \t'x' q\n=\n\"y\">",
                                                        " u=1 v=2 w=3 x=4 y=5 z=6",
                                                        "<f a=1 b=2 c=3 d=4 e=5 g=6 h=7 i=8/>",
                                                        "<f a='1' b=\"2\" c='3' d='4' e='5' g='6' h='7'>",
                                                        "='",
                                                        "=\"",
                                                        "<!-- ' \" = -->",
                                                        "<!-- > <x p=' -->",
                                                        "<![CDATA[ > <x p=' ]]>",
                                                        "<e p=\xEF\xBB\xBF'=' q=1 r=2 s=3/>",
                                                        "<?xml \xEF\xBB\xBFversion='>'?>",
                                                        "<![CDATA[' = \"]]>",
                                                        "<!DOCTYPE d p='>",
                                                        "<?pi p='>?>",
                                                        "</z p='>",
                                                        "<?xml version='>' encoding=\"<\"?>",
                                                        "<?xml p='>",
                                                        "<?XML Version = \"1\" Standalone=yes/>",
                                                        // Entities TinyXML reads to the first ';' whatever lies
                                                        // between; a byte-order mark, a whole and a cut sequence.
                                                        "&#x'x41;",
                                                        "&#x<!--x41;",
                                                        "&#1\"#2;",
                                                        "&#x",
                                                        "\xEF\xBB\xBF",
                                                        "\xC3\xA9",
                                                        "\xC3"});
    std::mt19937 random(134);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomText(&random, pieces);
        const uint64_t weight = weightOf(text);

        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        ASSERT_GE(weight, nodesOf(&document)) << text;

        wvk::ref<wvk::XmlDocument> imported = wvk::XmlDocument::create();
        imported->clear();
        wvk::Array<unsigned char> bytes;
        bytes.assign(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        if (imported->parseFromByteArray(bytes)) {
            ASSERT_GE(weight, nodesOf(dynamic_cast<const wvk::XmlDocumentImpl*>(imported.p()))) << text;
        }
        // Cut by the end of the text anywhere: in a tag, a value, an entity.
        for (size_t cut = 0; round < 1000 && cut < text.size(); ++cut) {
            const std::string head = text.substr(0, cut);
            TiXmlDocument part;
            part.Parse(head.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
            ASSERT_GE(weightOf(head), nodesOf(&part)) << head;
        }
    }
    // Each piece, then another, in an element and before it, each followed
    // by elements of many attributes: whatever markup a piece leaves open
    // or closes, the attributes the parse builds after it are counted.
    std::string unquoted = "<f", quoted = "<f";
    for (int i = 0; i < 20; ++i) {
        unquoted += " u" + std::to_string(i) + "=1";
        quoted += " q" + std::to_string(i) + (i % 2 ? "='1'" : "=\"1\"");
    }
    const std::string attributes = unquoted + "/>" + quoted + "/>";
    for (const std::string& first : pieces) {
        for (const std::string& second : pieces) {
            for (const std::string& text : {"<r>" + first + attributes + second + attributes + "</r>",
                                            first + "<r>" + attributes + second + attributes + "</r>"}) {
                TiXmlDocument document;
                document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
                ASSERT_GE(weightOf(text), nodesOf(&document)) << text;
            }
        }
    }
    // Markup of the fewest bytes: a node for every few of them.
    for (const std::string piece : {"<a/>", "x<a/>", "<a b=c/>", "<!---->", "<a>x</a>"}) {
        std::string text = "<r>";
        for (int i = 0; i < 1000; ++i) text += piece;
        text += "</r>";
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        const uint64_t built = nodesOf(&document);
        const uint64_t weight = weightOf(text);
        EXPECT_GE(weight, built) << piece;
        EXPECT_LE(weight, 2 * built + 8) << piece;
    }
}

// Text full of '=' is no attribute: text, comments, CDATA, quoted values
// (holding markup characters and the other quote), declarations and other
// markup weigh only their '<'. An '=' outside quotes in a start tag counts,
// at most an element's most attributes between two '<'; an element of that
// many attributes, some of whose values hold a '<', still weighs every node
// it builds.
TEST(XmlParseWeight, CountsOnlyTheEqualsSignsOfStartTags) {
    const uint64_t most = wvk::XmlDocument::MaxAttributesPerElement;
    const std::string equals(100000, '=');
    struct Row {
        std::string text;
        uint64_t equalsCounted;
    };
    const Row rows[] = {
        {"<r>" + equals + "</r>", 0},
        {"<r><!--" + equals + "'\"--></r>", 0},
        {"<r><![CDATA[" + equals + "\"]]></r>", 0},
        {"<r p=\"" + equals + "'>\"/>", 1},
        {"<r p='" + equals + "\"<'/>", 1},
        {"<r p = \t\"" + equals + "\" q=\n'" + equals + "'></r>", 2},
        {"<?xml version='" + equals + "' encoding=\"" + equals + "\"?><r/>", 0},
        {"<!DOCTYPE r " + equals + "><r/>", 0},
        {"<r>&#x'\"x3D;" + equals + "</r>", 0},
        {"<r p=q=r s=" + equals + "/>", most},
        {"<r p=\xEF\xBB\xBF'" + equals + "'/>", 1},
    };
    for (const Row& row : rows) {
        const uint64_t markup = static_cast<uint64_t>(std::count(row.text.begin(), row.text.end(), '<'));
        EXPECT_EQ(weightOf(row.text), 2 * markup + 1 + row.equalsCounted + 2) << row.text.substr(0, 40);
    }
    for (const char* value : {"1", "<", "a<b<c"}) {
        for (const int split : {0, 1, int(most) / 2, int(most) - 1}) {
            std::string text = "<r>x<e";
            for (int i = 0; i < int(most); ++i)
                text += " a" + std::to_string(i) + "=\"" + (i == split ? value : "1") + "\"";
            text += "/>y</r>";
            wvk::ref<wvk::XmlDocument> imported = wvk::XmlDocument::create();
            wvk::Array<unsigned char> bytes;
            bytes.assign(reinterpret_cast<const unsigned char*>(text.data()), text.size());
            ASSERT_TRUE(imported->parseFromByteArray(bytes)) << value << " " << split;
            EXPECT_GE(weightOf(text), nodesOf(dynamic_cast<const wvk::XmlDocumentImpl*>(imported.p())))
                << value << " " << split;
            TiXmlDocument document;
            document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
            EXPECT_GE(weightOf(text), nodesOf(&document)) << value << " " << split;
        }
    }
}

std::string rootNameOf(const std::string& bytes, bool* found) {
    std::string name = "unset";
    *found = wvk::XmlDocument::rootElementName(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &name);
    return name;
}

// What a reader decides before a parse (how densely the document may build
// by the type its root names) must be the root the parse makes: random
// texts whose root is preceded by declarations, comments, processing
// instructions, DOCTYPE, CDATA, marks and text, some long enough that the
// name lies beyond the first heads scanned. Wherever TinyXML (run as
// parseFromByteArray runs it) makes a root, error or not, the name is its
// root's; where the document parses, it is the parsed root's.
TEST(XmlRootElementName, IsTheNameOfTheRootTheParseMakes) {
    TiXmlBase::SetCondenseWhiteSpace(false);
    std::vector<std::string> pieces = withMarkup({"<!DOCTYPE d>",
                                                        "<?pi <Nodes>?>",
                                                        "<?xml version='1.0'?>",
                                                        "<?xml encoding='latin1'?>",
                                                        "<?xml version='<Nodes>'?>",
                                                        "\xEF\xBB\xBF",
                                                        "\xEF\xBF\xBE",
                                                        " ",
                                                        "\n",
                                                        "t",
                                                        "<CrossSections>",
                                                        "</CrossSections>",
                                                        "<CrossSectionsX/>",
                                                        "<Nodes ID='1'/>",
                                                        "< Nodes/>"});
    const std::string longComment = "<!--" + std::string(3000, 'c') + "<Nodes>-->";
    pieces.insert(pieces.end(), {longComment, longComment, std::string(2500, ' ')});
    std::mt19937 random(145);
    int rooted = 0, parsed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = randomText(&random, pieces);
        if (round % 3 == 0) text += ">"; // a last byte the parse keeps
        bool found = false;
        const std::string name = rootNameOf(text, &found);

        // The text parseFromByteArray hands on: its last byte dropped unless '>'.
        std::string handed = text;
        if (handed.back() != '>') handed.pop_back();
        wvk::xmlscan::PreScan scan(handed.c_str(), wvk::XmlDocument::MaxNestingDepth,
                                   wvk::XmlDocument::MaxAttributesPerElement);
        if (scan.run()) {
            TiXmlDocument document;
            document.Parse(handed.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
            if (const TiXmlElement* root = document.RootElement()) {
                ++rooted;
                ASSERT_TRUE(found) << text;
                ASSERT_EQ(name, root->ValueStr()) << text;
            }
        }
        wvk::ref<wvk::XmlDocument> document = wvk::XmlDocument::create();
        wvk::Array<unsigned char> bytes;
        bytes.assign(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        if (document->parseFromByteArray(bytes)) {
            ++parsed;
            ASSERT_TRUE(found) << text;
            ASSERT_EQ(name, document->getRootElement()->name().toStdString()) << text;
        }
    }
    // The table reaches both verdicts often.
    EXPECT_GT(rooted, 2000);
    EXPECT_GT(parsed, 1000);
}

// Fixed rows: what stands before the root never names it, a name that
// begins like another is its own, and the name is read whole across the
// heads the text is scanned in.
TEST(XmlRootElementName, ReadsTheRootPastWhatStandsBeforeIt) {
    const std::string far(5000, ' ');
    const std::string across = std::string(4090, ' ') + "<CrossSections ID='1'/>";
    const struct Row {
        std::string text;
        bool found;
        const char* name;
    } rows[] = {
        {"<?xml version=\"1.0\"?><!-- <CrossSections> --><Junk ID=\"100\"/>", true, "Junk"},
        {"<?CrossSections?><!DOCTYPE CrossSections><Junk/>", true, "Junk"},
        // Other markup ends at its first '>': "?>" is then text, no root.
        {"<?pi <CrossSections>?><Junk/>", false, ""},
        {"<![CDATA[<CrossSections>]]><Junk/>", true, "Junk"},
        {"<CrossSectionsX ID=\"1\"/>", true, "CrossSectionsX"},
        {"\xEF\xBB\xBF<Nodes ID=\"1\"/>", true, "Nodes"},
        {far + "<Nodes ID=\"1\"/>", true, "Nodes"},
        {"<!--" + far + "-->" + far + "<GeometryInfo/>", true, "GeometryInfo"},
        {across, true, "CrossSections"},
        {std::string("<Nodes>x</Nodes>\0<CrossSections/>", 33), true, "Nodes"},
        {std::string("\0<Nodes/>", 9), false, ""},
        {"text<Nodes/>", false, ""},
        {"<!-- <Nodes/> -->", false, ""},
        {"<!-- <Nodes/>" + far, false, ""},
        {"<Nodes", true, "Node"}, // the parse never sees the last byte
        {"", false, ""},
    };
    for (const Row& row : rows) {
        bool found = false;
        const std::string name = rootNameOf(row.text, &found);
        EXPECT_EQ(found, row.found) << row.text.substr(0, 60);
        if (row.found) {
            EXPECT_EQ(name, row.name) << row.text.substr(0, 60);
        }
    }
    bool found = false;
    EXPECT_EQ(rootNameOf(std::string("<Nodes/>\0", 9), &found), "Nodes");
}

} // namespace
} // namespace xml_pre_scan_test
