// docs/format.md lists the case property classes as the schema has them,
// generated the way the schema's own HTML page is (hidden keys left out).
// QEN_UPDATE_FORMAT_DOC=1 rewrites the section from the schema.

#include "KWFxPropertySchema.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace format_doc_property_classes_test {
namespace {

const char* const kBegin =
    "<!-- property classes: generated from the case property schema by test_format_api; do not edit -->\n";
const char* const kEnd = "<!-- end of property classes -->\n";

// Table cells stay on one line and keep their pipes out of the layout.
std::string cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

std::string code(const char* text) {
    return text[0] ? "`" + std::string(text) + "`" : std::string();
}

std::string generatedSection() {
    std::ostringstream out;
    for (const KWFxPropertyClass& propertyClass : KWFxPropertySchema::classes()) {
        out << "\n### " << propertyClass.name() << "\n\n" << cell(propertyClass.description()) << "\n\n";
        out << "| Key | Type | Default | Legal values | Description |\n|---|---|---|---|---|\n";
        for (const KWFxPropertyDescriptor& d : propertyClass.descriptors()) {
            if (d.isHidden()) continue;
            const std::string type = wvk::Variant::typeName(static_cast<wvk::Variant::Type>(d.type())).toStdString();
            out << "| `" << d.name() << "` | " << type << " | " << cell(code(d.defaultValue())) << " | "
                << cell(d.legalValues()) << " | " << cell(d.description()) << " |\n";
        }
    }
    out << "\n";
    return out.str();
}

TEST(FormatDoc, ListsTheCasePropertyClassesAsTheSchemaHasThem) {
    const std::string path = std::string(QEN_DOCS_DIR) + "/format.md";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    const size_t begin = text.find(kBegin);
    const size_t end = text.find(kEnd);
    ASSERT_NE(begin, std::string::npos) << "no start marker in " << path;
    ASSERT_NE(end, std::string::npos) << "no end marker in " << path;
    ASSERT_LT(begin, end);
    const size_t from = begin + std::string(kBegin).size();
    const std::string expected = generatedSection();

    const char* update = std::getenv("QEN_UPDATE_FORMAT_DOC");
    if (update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << text.substr(0, from) << expected << text.substr(end);
        return;
    }
    EXPECT_EQ(text.substr(from, end - from), expected)
        << "docs/format.md is out of date: run test_format_api with QEN_UPDATE_FORMAT_DOC=1";
}

} // namespace
} // namespace format_doc_property_classes_test
