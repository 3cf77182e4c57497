/*
 * Checks the HTML page that documents the property schema: its sections, rows and dates, and how
 * writing it to a file can fail. pageFor renders the page into a string with a given date, and the
 * tests work on the lines of that string. The file test swaps the one line that depends on the
 * clock and compares the rest with the rendered page. It also runs a Python HTML parser over the
 * file and compares its report. The footer date is looked up as the fourth line from the end, so a
 * change to the footer affects two tests.
 */
#include "KWFxPropertySchema.h"

#include "KWUtils.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kw_fx_property_schema_page_test {
namespace {

// A fixed date keeps the page the same on every run. Its one-digit fields show whether numbers are
// padded; the seventh field does not appear in the footer.
const KWDateTime kFifthOfMarch = {2024, 3, 5, 9, 7, 3, 0};

std::string pageFor(const KWDateTime& when) {
    std::ostringstream out;
    KWFxPropertySchema::writeHtmlPage(out, when);
    return out.str();
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The page without the class sections that are not named.
std::string keepSections(const std::string& page, const std::set<std::string>& keep) {
    std::string out;
    bool skipping = false;
    for (const std::string& line : splitLines(page)) {
        // The prefix is 16 characters long, so the name starts at 16 and runs to the next quote.
        // For camera the quote is at 22, which gives a name of 6 characters.
        if (line.compare(0, 16, "<h2>Class type='") == 0) {
            const std::string name = line.substr(16, line.find('\'', 16) - 16);
            skipping = keep.count(name) == 0;
        }
        if (!skipping) out += line + "\n";
        // Skipping ends after the line has been tested, so the closing table line goes away with
        // its section, while text after the last table, such as the footer, is kept.
        if (line == "</table>") skipping = false;
    }
    return out;
}

std::string runCommand(const std::string& command) {
    const qentest::CommandResult result = qentest::run(command);
    // A failed command adds its status to the text, so a comparison with the expected output fails
    // and shows both what was printed and how the command ended.
    if (result.status != 0) return result.output + "exit status " + std::to_string(result.status) + "\n";
    return result.output;
}

// Reads the page with Python's HTML parser and reports what it finds: tags
// that close out of order or stay open, tags outside the page's own set,
// each class heading with its number of property rows, and the cells of a
// few rows as the parser decodes them.
const char* const kParserScript = R"PY(
import re
import sys
from html.parser import HTMLParser

PAGE_TAGS = {'html', 'head', 'title', 'style', 'body', 'div', 'h1', 'h2', 'p', 'table', 'tr', 'td', 'br', 'hr'}
VOID = {'br', 'hr'}
SHOWN = {('part_settings', 'line_width'), ('color_mapper_continuous', 'colors_at_values'),
         ('isovolume', 'texture_image_name')}

class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.out, self.classes = [], [], []
        self.heading = self.cells = self.cell = None
        self.header_row = False

    def handle_starttag(self, tag, attrs):
        if tag not in PAGE_TAGS:
            self.out.append('foreign tag ' + tag)
            return
        if tag in VOID:
            return
        self.stack.append(tag)
        if tag == 'h2':
            self.heading = ''
        elif tag == 'tr':
            self.cells = []
            self.header_row = ('class', 'tableHeader') in attrs
        elif tag == 'td':
            self.cell = ''

    def handle_endtag(self, tag):
        if tag not in PAGE_TAGS or tag in VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.out.append('misplaced end tag ' + tag + ' in ' + '/'.join(self.stack))
            return
        self.stack.pop()
        if tag == 'h2':
            named = re.fullmatch(r"Class type='(\w+)'", self.heading)
            self.classes.append([named.group(1) if named else self.heading, 0])
            self.heading = None
        elif tag == 'td':
            self.cells.append(self.cell)
            self.cell = None
        elif tag == 'tr' and not self.header_row:
            cls = self.classes[-1]
            cls[1] += 1
            if (cls[0], self.cells[0]) in SHOWN:
                self.out.append('cells ' + cls[0] + ' ' + '|'.join(self.cells))

    def handle_data(self, data):
        if self.heading is not None:
            self.heading += data
        if self.cell is not None:
            self.cell += data

page = Page()
page.feed(open(sys.argv[1], encoding='ascii').read())
page.close()
for line in page.out:
    print(line)
for name, rows in page.classes:
    print('class', name, rows)
print('open at end', '/'.join(page.stack))
)PY";

TEST(KWFxPropertySchemaPage, MatchesTheGoldenExcerpt) {
    const std::string golden = TempDir::read(QEN_FORMAT_API_TEST_DATA "/schema_page_excerpt.html");
    ASSERT_FALSE(golden.empty());
    const std::string page = pageFor(kFifthOfMarch);
    // The excerpt holds these five sections and all that lies outside the class sections, so a
    // change to another section does not touch it.
    EXPECT_EQ(keepSections(page, {"view_clipping_plane", "set_selection", "state_selection", "scalar_settings",
                                  "overlay_plot_curve"}),
              golden);
}

TEST(KWFxPropertySchemaPage, SectionsRowsAndBytes) {
    const std::string page = pageFor(kFifthOfMarch);

    std::vector<std::string> headings;
    size_t rows = 0;
    for (const std::string& line : splitLines(page)) {
        if (line.compare(0, 4, "<h2>") == 0) headings.push_back(line);
        if (line.compare(0, 8, "<tr><td ") == 0) ++rows;
    }
    // The page has its own order: state_selection follows set_selection here, but comes before
    // result_selection in the class table.
    const std::vector<std::string> order = {
        "background",
        "overlay_image",
        "camera",
        "view_clipping_plane",
        "result_selection",
        "set_selection",
        "state_selection",
        "color_mapper_filled_contours_uniform",
        "color_mapper_filled_contours",
        "color_mapper_continuous",
        "overlay_color_legend",
        "scalar_settings",
        "vector_settings",
        "part_settings",
        "cutting_plane",
        "isosurface",
        "isovolume",
        "particle_trace_group",
        "mirror_settings",
        "viewer",
        "overlay_plot",
        "overlay_plot_curve",
    };
    std::vector<std::string> expectedHeadings;
    for (const std::string& name : order) expectedHeadings.push_back("<h2>Class type='" + name + "'</h2>");
    EXPECT_EQ(headings, expectedHeadings);
    // The schema has 268 descriptors, of which 5 are hidden, which leaves 263 rows.
    EXPECT_EQ(rows, 263u);

    // Hidden descriptors produce no row; the shared name stays in
    // scalar_settings, where it is visible.
    EXPECT_EQ(page.find(">max_num_tick_marks<"), std::string::npos);
    EXPECT_EQ(page.find(">contour_lines_type<"), std::string::npos);
    EXPECT_EQ(page.find(">contour_lines_line_width<"), std::string::npos);
    EXPECT_EQ(page.find(">contour_lines_color_by_scalar<"), std::string::npos);
    // Both scalar_settings and part_settings have a property of this name, but it is hidden in the
    // second. One hit, and none when the search goes on from the next character, proves a single
    // row.
    const size_t shared = page.find(">contour_lines_single_color<");
    ASSERT_NE(shared, std::string::npos);
    EXPECT_EQ(page.find(">contour_lines_single_color<", shared + 1), std::string::npos);

    // Nothing is escaped, and every byte is 7-bit.
    EXPECT_NE(page.find("Pairs of &lt;value,color&gt; to configure"), std::string::npos);
    EXPECT_NE(page.find("'PartTexture_<TextureName>.{raw|jpg}'</td></tr>"), std::string::npos);
    // The type must be unsigned, as a plain char may be signed and a high byte would then be
    // negative. The schema has a no-break space stored as the bytes C2 A0, so those bytes may not
    // reach the page unchanged.
    for (unsigned char ch : page) ASSERT_LT(ch, 128u);
}

TEST(KWFxPropertySchemaPage, FooterDateHasNoLeadingZeros) {
    struct Case {
        KWDateTime when;
        const char* line;
    };
    const Case cases[] = {
        {{2024, 3, 5, 9, 7, 3, 0}, "<hr><p>File updated: 2024-3-5 9:7:3<br>"},
        {{1999, 12, 31, 23, 59, 59, 0}, "<hr><p>File updated: 1999-12-31 23:59:59<br>"},
        {{2026, 1, 1, 0, 0, 0, 0}, "<hr><p>File updated: 2026-1-1 0:0:0<br>"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = splitLines(pageFor(c.when));
        // Guards the subtraction below: with fewer than four lines, size() - 4 would wrap to a
        // huge index.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[lines.size() - 4], c.line);
    }
}

TEST(KWFxPropertySchemaPage, FileParsesAsHtml) {
    TempDir dir;
    const std::string path = dir / "schema.html";
    ASSERT_TRUE(KWFxPropertySchema::writeHtmlDocumentationFile(wvk::String::fromUtf8(path.c_str())));

    // The file is the page, dated now.
    const std::string written = TempDir::read(path);
    std::vector<std::string> lines = splitLines(written);
    ASSERT_GE(lines.size(), 4u);
    // Only the shape of the date is checked, as its value comes from the clock. Each time field is
    // either 0 or a number that starts with 1 to 9, so a minute written as 07 would not match.
    EXPECT_TRUE(
        std::regex_match(lines[lines.size() - 4], std::regex("<hr><p>File updated: 20[0-9]{2}-[1-9][0-9]?-[1-9][0-9]? "
                                                             "(0|[1-9][0-9]?):(0|[1-9][0-9]?):(0|[1-9][0-9]?)<br>")))
        << lines[lines.size() - 4];
    std::vector<std::string> expected = splitLines(pageFor(kFifthOfMarch));
    lines[lines.size() - 4] = expected[expected.size() - 4];
    EXPECT_EQ(lines, expected);

    const std::string script = dir.write("parse_page.py", kParserScript);
    const std::string report = runCommand(std::string("'") + QEN_PYTHON3 + "' '" + script + "' '" + path + "'");
    // Findings come first, in the order the parser meets them, then the row counts per class, then
    // the tags still open. A row is reported when its tr closes, so the foreign tag inside the
    // isovolume cell is listed before that cell; the earlier foreign tag comes from part_settings.
    // The parser lower-cases tag names and decodes the entities around value,color. The counts
    // leave out hidden descriptors: part_settings has 27 with 4 hidden, so 23 rows.
    EXPECT_EQ(report, "cells color_mapper_continuous colors_at_values|Array|||"
                      "Pairs of <value,color> to configure a custom color scheme\n"
                      "cells part_settings line_width|Uint|1||Line width\n"
                      "foreign tag texturename\n"
                      "foreign tag texturename\n"
                      // The unescaped texture name is taken for a tag.
                      "cells isovolume texture_image_name|String|||"
                      "Name of the texture to use. The file name in the KWFx file must be 'IsoVolTexture_.{raw|jpg}'.\n"
                      "class background 3\n"
                      "class overlay_image 7\n"
                      "class camera 6\n"
                      "class view_clipping_plane 2\n"
                      "class result_selection 7\n"
                      "class set_selection 2\n"
                      "class state_selection 5\n"
                      "class color_mapper_filled_contours_uniform 11\n"
                      "class color_mapper_filled_contours 9\n"
                      "class color_mapper_continuous 10\n"
                      "class overlay_color_legend 24\n"
                      "class scalar_settings 9\n"
                      "class vector_settings 19\n"
                      "class part_settings 23\n"
                      "class cutting_plane 22\n"
                      "class isosurface 13\n"
                      "class isovolume 16\n"
                      "class particle_trace_group 19\n"
                      "class mirror_settings 14\n"
                      "class viewer 10\n"
                      "class overlay_plot 26\n"
                      "class overlay_plot_curve 6\n"
                      "open at end \n");
}

TEST(KWFxPropertySchemaPage, FileFailures) {
    TempDir dir;
    // A missing directory: false, and nothing is created.
    const std::string missing = dir / "missing";
    EXPECT_FALSE(KWFxPropertySchema::writeHtmlDocumentationFile(wvk::String::fromUtf8((missing + "/p.html").c_str())));
    EXPECT_FALSE(TempDir::exists(missing));

    // This overload gets its stream from the caller, and after a failed open the stream must be
    // left closed.
    std::ofstream stream;
    EXPECT_FALSE(
        KWFxPropertySchema::writeHtmlDocumentation(stream, wvk::String::fromUtf8(missing.c_str()) + "/q.html"));
    EXPECT_FALSE(stream.is_open());

    // A full device: the page is not reported as written.
    if (TempDir::exists("/dev/full")) {
        // Opening this Linux device works, but writing to it fails for lack of space. The result
        // must therefore reflect the writes, not only the open.
        EXPECT_FALSE(KWFxPropertySchema::writeHtmlDocumentationFile("/dev/full"));
    }

    // An existing file is replaced; a non-ASCII name is kept as UTF-8.
    const std::string name = dir / "Gr\xC3\xB6\xC3\x9F"
                                   "e.html";
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break, the e of the ending would be read as part of the last byte.
    dir.write("Gr\xC3\xB6\xC3\x9F"
              "e.html",
              std::string(200000, 'x'));
    ASSERT_TRUE(KWFxPropertySchema::writeHtmlDocumentationFile(wvk::String::fromUtf8(name.c_str())));
    const std::string written = TempDir::read(name);
    EXPECT_EQ(written.compare(0, 13, "<HTML>\n<HEAD>"), 0);
    // Eleven x in a row would be left over from the old content, so this shows that the file was
    // cut and not just overwritten from the start.
    EXPECT_EQ(written.find('x' + std::string(10, 'x')), std::string::npos);
}

} // namespace
} // namespace kw_fx_property_schema_page_test
