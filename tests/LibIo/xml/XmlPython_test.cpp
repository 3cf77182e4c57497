// Python's XML parser (expat) reads what the printers write.
#include "wvk/XmlDocument.h"

#include "RunCommand.h"
#include "TempDir.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace xml_python_test {
namespace {

using wvk::ref;
using wvk::XmlDocument;
using wvk::XmlElement;

// Dumps every element (depth, tag, attributes, and the text of leaves) as
// Python's ElementTree reads the file.
const char kDumpScript[] = R"(import sys
import xml.etree.ElementTree as ET

def dump(element, depth):
    text = repr(element.text or '') if len(element) == 0 else ''
    print(depth, element.tag, sorted(element.attrib.items()), text)
    for child in element:
        dump(child, depth + 1)

dump(ET.parse(sys.argv[1]).getroot(), 0)
)";

// Writes the script into the test's own directory on every call and returns what it prints; single
// quotes keep a path with spaces one argument.
std::string runPython(const TempDir& dir, const std::string& file) {
    const std::string script = dir.write("dump.py", kDumpScript);
    const qentest::CommandResult result = qentest::run("python3 '" + script + "' '" + file + "'");
    // A failed run still returns a string: the output, then the status. The expected dump ends in
    // a newline, so this can't equal it, and the mismatch shows Python's message.
    if (result.status != 0) return result.output + "exit status " + std::to_string(result.status);
    return result.output;
}

TEST(XmlDocumentPython, PrintedDocumentsReadTheSame) {
    TempDir dir;
    ref<XmlDocument> document = XmlDocument::create();
    XmlElement* root = document->createRootElement("Root", 7, XmlDocument::namespaceUri());
    root->setAttributeString("quote", "say \"hi\" & 'bye' <now>");
    // A parser turns a raw tab or newline in an attribute into a space, so these survive only if
    // written as character references.
    root->setAttributeString("lines", "a\tb\nc");
    // The largest finite double reads back as the word Undefined, not as a number.
    root->setAttributeDouble("undefined", 1.7976931348623157e308);
    XmlElement* group = root->addChildElement("Group");
    group->addChildElement("Text", "x < y && \"z\"");
    // These characters take two, three and four bytes in UTF-8.
    group->addChildElement("Unicode", L"\u00e9\u20ac\U0001F600");
    group->addChildElement("Blank", "   ");
    group->addChildElement("Empty");
    root->addChildElement("Tail", "line1\nline2\t");

    // Attributes come sorted by name, not in the order set. Root and Group have children, so their
    // text is left empty and their lines end in the space print puts before it. Python's repr
    // escapes the single quotes in "quote" because that value holds both kinds.
    const std::string expected =
        "0 {urn:kwfx:document}Root [('ID', '7'), ('lines', 'a\\tb\\nc'), ('quote', 'say \"hi\" & \\'bye\\' <now>'), "
        "('undefined', 'Undefined')] \n"
        "1 {urn:kwfx:document}Group [] \n"
        "2 {urn:kwfx:document}Text [] 'x < y && \"z\"'\n"
        "2 {urn:kwfx:document}Unicode [] '\u00e9\u20ac\U0001F600'\n"
        "2 {urn:kwfx:document}Blank [] '   '\n"
        "2 {urn:kwfx:document}Empty [] ''\n"
        "1 {urn:kwfx:document}Tail [] 'line1\\nline2\\t'\n";

    EXPECT_EQ(runPython(dir, dir.write("printed.xml", printed(*document))), expected);
    ASSERT_TRUE(document->saveFile(dir / "saved.xml"));
    EXPECT_EQ(runPython(dir, dir / "saved.xml"), expected);
    ASSERT_TRUE(document->saveFileCompact(dir / "compact.xml"));
    EXPECT_EQ(runPython(dir, dir / "compact.xml"), expected);

    // Printed, parsed and printed again (the entity lines included).
    ref<XmlDocument> reparsed = parsed(printed(*document));
    // Stops here on a failed parse, as the next line dereferences the document.
    ASSERT_TRUE(reparsed.notNull());
    EXPECT_EQ(runPython(dir, dir.write("reprinted.xml", printed(*reparsed))), expected);
}

} // namespace
} // namespace xml_python_test
