// The scan that runs before TinyXML must read documents the way TinyXML
// does: never shallower, and with the same elements in the same order.
#include "wvk/XmlPreScan.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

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

TEST(XmlPreScan, AgreesWithTinyXmlOnRandomDocuments) {
    TiXmlBase::SetCondenseWhiteSpace(false);
    const char* pieces[] = {"<a>",
                            "</a>",
                            "<b x='1'>",
                            "</b>",
                            "<c/>",
                            "<a y=\"",
                            "\"",
                            "'",
                            ">",
                            "<",
                            "/",
                            "<!--",
                            "-->",
                            "<![CDATA[",
                            "]]>",
                            "<!DOCTYPE d>",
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
                            "=",
                            "<_u.v-w:x>",
                            "</_u.v-w:x>"};
    const int pieceCount = sizeof(pieces) / sizeof(pieces[0]);
    const int limit = 3;
    std::mt19937 random(20);
    for (int round = 0; round < 30000; ++round) {
        std::string text;
        const int length = 1 + int(random() % 30);
        for (int i = 0; i < length; ++i) text += pieces[random() % pieceCount];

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

} // namespace
} // namespace xml_pre_scan_test
