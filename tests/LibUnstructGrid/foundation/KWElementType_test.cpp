/*
 * Checks the element type table and its query functions against a second copy of the data, kept as
 * text. Small parsers turn that text into rows, node groups, edges and primitives, and the first
 * tests compare these with the table entry by entry, order included. A further test checks that
 * the counts in each row follow from the lists they describe. The remaining tests call the lookup,
 * counting, offset and triangulation functions with literal expected results, covering faces a
 * type does not have and null arguments. Parsed rows are joined to the lists by element name, so
 * the names must match across all the texts.
 */
#include "KWElementType.h"
#include "KWIntArray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kw_element_type_test {
namespace {

// The expected table, written out as text independently of the table in the
// code and parsed here: one row per type, then the lists by kind name.

const char* const kRows = R"(
| 0 | "Beam" | "%BEAMS" | 2 | 2 | 1 | 2 | 0 | 0 | 1 | no |
| 1 | "Beam_3" | "%BEAMS_3" | 3 | 2 | 2 | 4 | 0 | 0 | 1 | no |
| 2 | "Triangle" | "%TRIANGLES" | 3 | 3 | 1 | 3 | 1 | 3 | 3 | no |
| 3 | "Triangle_6" | "%TRIANGLES_6" | 6 | 3 | 4 | 12 | 1 | 6 | 3 | no |
| 4 | "Quad" | "%QUADS" | 4 | 4 | 2 | 4 | 1 | 4 | 4 | no |
| 5 | "Quad_8" | "%QUADS_8" | 8 | 4 | 6 | 18 | 1 | 8 | 4 | no |
| 6 | "Quad_9" | "%QUADS_9" | 9 | 4 | 8 | 24 | 1 | 8 | 4 | no |
| 7 | "Tetrahedron" | "%TETRAHEDRONS" | 4 | 4 | 4 | 12 | 4 | 12 | 6 | yes |
| 8 | "Tetrahedron_10" | "%TETRAHEDRONS_10" | 10 | 4 | 16 | 24 | 4 | 24 | 6 | yes |
| 9 | "Hexahedron" | "%HEXAHEDRONS" | 8 | 8 | 12 | 24 | 6 | 24 | 12 | yes |
| 10 | "Hexahedron_20" | "%HEXAHEDRONS_20" | 20 | 8 | 36 | 48 | 6 | 48 | 12 | yes |
| 11 | "Pentahedron" | "%PENTAHEDRONS" | 6 | 6 | 8 | 18 | 5 | 18 | 9 | yes |
| 12 | "Pentahedron_15" | "%PENTAHEDRONS_15" | 15 | 6 | 26 | 36 | 5 | 36 | 9 | yes |
| 13 | "Brick" | "%BRICK" | 8 | 8 | 12 | 24 | 6 | 12 | 12 | yes |
| 14 | "Thick shell" | "%THICKSHELL" | 8 | 8 | 12 | 24 | 6 | 12 | 12 | yes |
| 15 | "Shell" | "%SHELL" | 4 | 4 | 2 | 4 | 1 | 4 | 4 | no |
| 16 | "Rigid Shell" | "%RIGIDSHELL" | 4 | 4 | 2 | 4 | 1 | 4 | 4 | no |
| 17 | "Point" | "%POINTS" | 1 | 1 | 1 | 1 | 0 | 0 | 0 | no |
| 18 | "Pyramid" | "%PYRAMIDS" | 5 | 5 | 6 | 16 | 5 | 16 | 8 | yes |
| 19 | "Pyramid_13" | "%PYRAMIDS_13" | 13 | 5 | 22 | 32 | 5 | 32 | 8 | yes |
| 20 | "Polyhedron" | "%POLYHEDRONS" | 0 | 0 | 0 | 0 | 0 | 0 | 0 | yes |
| 21 | "Unknown" | "%UNKNOWN" | 0 | 0 | 0 | 0 | 0 | 0 | 0 | no |
| 22 | "NULL" | "NULL" | 0 | 0 | 0 | 0 | 0 | 0 | 0 | no |
)";

// Faces with all nodes, in order.
const std::map<std::string, std::string> kFaces = {
    {"Triangle", "(0, 1, 2)"},
    {"Triangle_6", "(0, 3, 1, 4, 2, 5)"},
    {"Quad", "(0, 1, 2, 3)"},
    {"Shell", "(0, 1, 2, 3)"},
    {"Rigid Shell", "(0, 1, 2, 3)"},
    {"Quad_8", "(0, 4, 1, 5, 2, 6, 3, 7)"},
    {"Quad_9", "(0, 4, 1, 5, 2, 6, 3, 7)"},
    {"Tetrahedron", "(0, 2, 1) (0, 1, 3) (1, 2, 3) (0, 3, 2)"},
    {"Tetrahedron_10", "(0, 6, 2, 5, 1, 4) (0, 4, 1, 8, 3, 7) (1, 5, 2, 9, 3, 8) (0, 7, 3, 9, 2, 6)"},
    {"Hexahedron", "(0, 3, 2, 1) (4, 5, 6, 7) (0, 1, 5, 4) (1, 2, 6, 5) (2, 3, 7, 6) (0, 4, 7, 3)"},
    {"Brick", "(0, 3, 2, 1) (4, 5, 6, 7) (0, 1, 5, 4) (1, 2, 6, 5) (2, 3, 7, 6) (0, 4, 7, 3)"},
    {"Thick shell", "(0, 3, 2, 1) (4, 5, 6, 7) (0, 1, 5, 4) (1, 2, 6, 5) (2, 3, 7, 6) (0, 4, 7, 3)"},
    {"Hexahedron_20", "(0, 11, 3, 10, 2, 9, 1, 8) (4, 12, 5, 13, 6, 14, 7, 15) (0, 8, 1, 17, 5, 12, 4, 16) "
                      "(1, 9, 2, 18, 6, 13, 5, 17) (2, 10, 3, 19, 7, 14, 6, 18) (0, 16, 4, 15, 7, 19, 3, 11)"},
    {"Pentahedron", "(0, 2, 1) (3, 4, 5) (0, 1, 4, 3) (1, 2, 5, 4) (0, 3, 5, 2)"},
    {"Pentahedron_15", "(0, 8, 2, 7, 1, 6) (3, 9, 4, 10, 5, 11) (0, 6, 1, 13, 4, 9, 3, 12) "
                       "(1, 7, 2, 14, 5, 10, 4, 13) (0, 12, 3, 11, 5, 14, 2, 8)"},
    {"Pyramid", "(0, 3, 2, 1) (0, 1, 4) (1, 2, 4) (2, 3, 4) (0, 4, 3)"},
    {"Pyramid_13", "(0, 8, 3, 7, 2, 6, 1, 5) (0, 5, 1, 10, 4, 9) (1, 6, 2, 11, 4, 10) (2, 7, 3, 12, 4, 11) "
                   "(0, 9, 4, 12, 3, 8)"},
};

// The kind whose faces are the corner faces of a quadratic kind.
const std::map<std::string, std::string> kCornerFacesFrom = {
    {"Triangle_6", "Triangle"},
    {"Quad_8", "Quad"},
    {"Quad_9", "Quad"},
    {"Tetrahedron_10", "Tetrahedron"},
    {"Hexahedron_20", "Hexahedron"},
    {"Pentahedron_15", "Pentahedron"},
    {"Pyramid_13", "Pyramid"},
};

// Edges are compared by position and direction, so "2-0" and "0-2" are different entries.
// Quadratic kinds list the same corner-to-corner edges as their linear kind and leave out midside
// nodes; Beam_3 runs 0-2 because node 1 is its middle. A kind missing here is expected to have no
// edges.
const std::map<std::string, std::string> kEdges = {
    {"Beam", "0-1"},
    {"Beam_3", "0-2"},
    {"Triangle", "0-1, 1-2, 2-0"},
    {"Triangle_6", "0-1, 1-2, 2-0"},
    {"Quad", "0-1, 1-2, 2-3, 3-0"},
    {"Quad_8", "0-1, 1-2, 2-3, 3-0"},
    {"Quad_9", "0-1, 1-2, 2-3, 3-0"},
    {"Shell", "0-1, 1-2, 2-3, 3-0"},
    {"Rigid Shell", "0-1, 1-2, 2-3, 3-0"},
    {"Tetrahedron", "0-3, 0-1, 1-3, 1-2, 0-2, 2-3"},
    {"Tetrahedron_10", "0-3, 0-1, 1-3, 1-2, 0-2, 2-3"},
    {"Hexahedron", "1-5, 0-1, 0-4, 0-3, 1-2, 2-6, 5-6, 4-5, 4-7, 3-7, 6-7, 2-3"},
    {"Hexahedron_20", "1-5, 0-1, 0-4, 0-3, 1-2, 2-6, 5-6, 4-5, 4-7, 3-7, 6-7, 2-3"},
    {"Brick", "1-5, 0-1, 0-4, 0-3, 1-2, 2-6, 5-6, 4-5, 4-7, 3-7, 6-7, 2-3"},
    {"Thick shell", "1-5, 0-1, 0-4, 0-3, 1-2, 2-6, 5-6, 4-5, 4-7, 3-7, 6-7, 2-3"},
    {"Pentahedron", "1-4, 0-1, 0-3, 0-2, 1-2, 2-5, 4-5, 3-4, 3-5"},
    {"Pentahedron_15", "1-4, 0-1, 0-3, 0-2, 1-2, 2-5, 4-5, 3-4, 3-5"},
    {"Pyramid", "0-1, 1-2, 2-3, 0-3, 0-4, 1-4, 2-4, 3-4"},
    {"Pyramid_13", "0-1, 1-2, 2-3, 0-3, 0-4, 1-4, 2-4, 3-4"},
};

// Shared by Hexahedron, Brick and Thick shell. Each four-node face is split as a fan from its
// first node, so face 0 with nodes (0, 3, 2, 1) becomes (0, 3, 2) and (0, 2, 1), which keeps the
// winding of the face.
const char* const kHexPrimitives = "face 0: (0, 3, 2) (0, 2, 1); face 1: (4, 5, 6) (4, 6, 7); face 2: (0, 1, 5) "
                                   "(0, 5, 4); face 3: (1, 2, 6) (1, 6, 5); face 4: (2, 3, 7) (2, 7, 6); face 5: "
                                   "(0, 4, 7) (0, 7, 3)";
// Shared by Quad, Shell and Rigid Shell; the quad is cut along the diagonal 0-2.
const char* const kQuadPrimitives = "face 0: (0, 1, 2) (0, 2, 3)";

// "line"/"lines"/"point" entries belong to no face.
const std::map<std::string, std::string> kPrimitives = {
    {"Beam", "line (0, 1)"},
    {"Beam_3", "lines (0, 1) (1, 2)"},
    {"Triangle", "face 0: (0, 1, 2)"},
    {"Triangle_6", "face 0: (0, 3, 5) (3, 1, 4) (4, 2, 5) (3, 4, 5)"},
    {"Quad", kQuadPrimitives},
    {"Shell", kQuadPrimitives},
    {"Rigid Shell", kQuadPrimitives},
    {"Quad_8", "face 0: (0, 4, 7) (4, 1, 5) (5, 2, 6) (6, 3, 7) (4, 5, 7) (5, 6, 7)"},
    {"Quad_9", "face 0: (0, 4, 7) (4, 1, 5) (5, 2, 6) (6, 3, 7) (4, 8, 7) (4, 5, 8) (5, 6, 8) (6, 7, 8)"},
    {"Tetrahedron", "face 0: (0, 2, 1); face 1: (0, 1, 3); face 2: (1, 2, 3); face 3: (0, 3, 2)"},
    {"Tetrahedron_10", "face 0: (0, 6, 4) (6, 5, 4) (6, 2, 5) (4, 5, 1); face 1: (0, 4, 7) (4, 8, 7) (4, 1, 8) "
                       "(7, 8, 3); face 2: (1, 5, 8) (5, 9, 8) (5, 2, 9) (8, 9, 3); face 3: (2, 6, 9) (6, 7, 9) "
                       "(6, 0, 7) (9, 7, 3)"},
    {"Hexahedron", kHexPrimitives},
    {"Brick", kHexPrimitives},
    {"Thick shell", kHexPrimitives},
    {"Hexahedron_20",
     "face 0: (3, 10, 11) (10, 9, 11) (10, 2, 9) (11, 8, 0) (11, 9, 8) (8, 9, 1); face 1: (4, 12, 15) (12, 13, 15) "
     "(12, 5, 13) (15, 14, 7) (15, 13, 14) (14, 13, 6); face 2: (0, 8, 16) (8, 17, 16) (8, 1, 17) (16, 12, 4) "
     "(16, 17, 12) (12, 17, 5); face 3: (1, 9, 17) (9, 18, 17) (9, 2, 18) (17, 13, 5) (17, 18, 13) (13, 18, 6); "
     "face 4: (2, 10, 18) (10, 19, 18) (10, 3, 19) (18, 14, 6) (18, 19, 14) (14, 19, 7); face 5: (3, 11, 19) "
     "(11, 16, 19) (11, 0, 16) (19, 15, 7) (19, 16, 15) (15, 16, 4)"},
    {"Pentahedron", "face 0: (0, 2, 1); face 1: (3, 4, 5); face 2: (0, 1, 4) (0, 4, 3); face 3: (1, 2, 5) (1, 5, 4); "
                    "face 4: (0, 3, 5) (0, 5, 2)"},
    {"Pentahedron_15",
     "face 0: (0, 8, 6) (8, 7, 6) (8, 2, 7) (6, 7, 1); face 1: (5, 11, 10) (11, 9, 10) (11, 3, 9) (10, 9, 4); "
     "face 2: (0, 6, 12) (6, 1, 13) (12, 6, 9) (6, 13, 9) (12, 9, 3) (9, 13, 4); face 3: (1, 7, 13) (7, 2, 14) "
     "(13, 7, 10) (7, 14, 10) (13, 10, 4) (10, 14, 5); face 4: (2, 8, 14) (8, 0, 12) (14, 8, 11) (8, 12, 11) "
     "(14, 11, 5) (11, 12, 3)"},
    {"Point", "point (0)"},
    {"Pyramid", "face 0: (0, 3, 2) (0, 2, 1); face 1: (0, 1, 4); face 2: (1, 2, 4); face 3: (2, 3, 4); "
                "face 4: (0, 4, 3)"},
    {"Pyramid_13",
     "face 0: (1, 5, 6) (5, 8, 6) (5, 0, 8) (6, 7, 2) (6, 8, 7) (7, 8, 3); face 1: (0, 5, 9) (5, 10, 9) (5, 1, 10) "
     "(9, 10, 4); face 2: (1, 6, 10) (6, 11, 10) (6, 2, 11) (10, 11, 4); face 3: (2, 7, 11) (7, 12, 11) "
     "(7, 3, 12) (11, 12, 4); face 4: (3, 8, 12) (8, 9, 12) (8, 0, 9) (12, 9, 4)"},
};

// One parsed line of the expected table. The name doubles as the key into the face, edge and
// primitive lists.
struct Row {
    int type;
    std::string name;
    std::string keyword;
    // Seven numbers in this order: nodes, corners, primitives, face node slots, faces, face node
    // total, edges. The tests address them by index, so a new column in the text shifts the later
    // ones.
    std::vector<int> columns; // nodes .. edges
    bool volume;
};

// Reads the table text line by line and keeps the lines that fit the row pattern. The blank first
// line is dropped this way, but so is a mistyped row, which is why the caller that compares the
// rows checks their number first.
std::vector<Row> ParseRows()
{
    std::vector<Row> rows;
    std::istringstream in(kRows);
    std::string line;
    // The raw string needs its own delimiter because the pattern itself contains a closing
    // parenthesis followed by a quote. The greedy fourth group takes all the numeric columns,
    // leaving the last cell for yes or no.
    const std::regex rowPattern(R"re(^\| (\d+) \| "([^"]*)" \| "([^"]*)" \| (.*) \| (yes|no) \|$)re");
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, rowPattern))
            continue;
        Row row{std::atoi(m[1].str().c_str()), m[2], m[3], {}, m[5] == "yes"};
        std::istringstream cells(m[4].str());
        std::string cell;
        // The cells still carry blanks around the digits; atoi skips the leading ones and stops at
        // the trailing ones, so " 24 " gives 24.
        while (std::getline(cells, cell, '|'))
            row.columns.push_back(std::atoi(cell.c_str()));
        rows.push_back(row);
    }
    return rows;
}

// "(a, b, c) (d, e)" -> {{a, b, c}, {d, e}}
std::vector<std::vector<int>> ParseGroups(const std::string& text)
{
    std::vector<std::vector<int>> groups;
    // The capture excludes the parentheses, and text outside them is ignored, so words such as
    // "line" or "point" may stand before a group.
    const std::regex groupPattern(R"(\(([\d, ]+)\))");
    // The iterator refers to the pattern and the text while it runs, so both have to be named
    // objects that outlive the loop.
    for (std::sregex_iterator it(text.begin(), text.end(), groupPattern), end; it != end; ++it) {
        std::vector<int> nodes;
        std::istringstream in((*it)[1].str());
        std::string number;
        while (std::getline(in, number, ','))
            nodes.push_back(std::atoi(number.c_str()));
        groups.push_back(nodes);
    }
    return groups;
}

// Turns "0-3, 0-1" into {{0, 3}, {0, 1}}, keeping order and direction. Text without any pair gives
// an empty list, which the tests read as "no edges".
std::vector<std::vector<int>> ParseEdges(const std::string& text)
{
    std::vector<std::vector<int>> edges;
    const std::regex edgePattern(R"((\d+)-(\d+))");
    for (std::sregex_iterator it(text.begin(), text.end(), edgePattern), end; it != end; ++it)
        edges.push_back({std::atoi((*it)[1].str().c_str()), std::atoi((*it)[2].str().c_str())});
    return edges;
}

// Expected counterpart of one table primitive: a point, line or triangle with the face it belongs
// to, or 255 when it belongs to none.
struct Primitive {
    int face;
    std::vector<int> nodes;
};

// Splits the text at semicolons, takes the face number from each segment and gives it to every
// group inside. "face 2: (0, 1, 5) (0, 5, 4)" yields two primitives with face 2, while "lines (0,
// 1) (1, 2)" yields two with face 255. Empty text yields none.
std::vector<Primitive> ParsePrimitives(const std::string& text)
{
    std::vector<Primitive> primitives;
    std::istringstream in(text);
    std::string segment;
    const std::regex facePattern(R"(^\s*face (\d+): (.*)$)");
    while (std::getline(in, segment, ';')) {
        std::smatch m;
        // This default is compared directly with the face field in the table, so it has to match
        // the value stored there for primitives without a face.
        int face = 255;
        // A segment without a face prefix is handed on whole; ParseGroups skips the leading word.
        std::string groups = segment;
        if (std::regex_match(segment, m, facePattern)) {
            face = std::atoi(m[1].str().c_str());
            groups = m[2];
        }
        for (const std::vector<int>& nodes : ParseGroups(groups))
            primitives.push_back({face, nodes});
    }
    return primitives;
}

// Copies just the first numNodes entries, so whatever a shorter face holds in the rest of its node
// array does not affect the comparison.
std::vector<int> FaceNodes(const KWElementFace& face)
{
    return std::vector<int>(face.nodes, face.nodes + face.numNodes);
}

// An absent name gives empty text, which parses to an empty list. That is how the lists state that
// a kind has no faces, edges or primitives, so a misspelt key shows up as a count mismatch rather
// than as a lookup error.
std::string Lookup(const std::map<std::string, std::string>& lists, const std::string& name)
{
    auto it = lists.find(name);
    return it == lists.end() ? std::string() : it->second;
}

// Compares one face list with its text, including the order of faces and the node order within
// each. A type without faces must have a null pointer, not merely a count of 0. A fatal assertion
// leaves just this helper, so the calling test goes on with its next check.
void ExpectFaces(const KWElementFace* faces, int numFaces, const std::string& text, const std::string& what)
{
    const std::vector<std::vector<int>> expected = ParseGroups(text);
    // Has to be fatal: the loop below indexes the table's faces by the expected count and could
    // otherwise read past their end.
    ASSERT_EQ(numFaces, static_cast<int>(expected.size())) << what;
    if (expected.empty()) {
        EXPECT_EQ(faces, nullptr) << what;
        return;
    }
    ASSERT_NE(faces, nullptr) << what;
    for (size_t f = 0; f < expected.size(); ++f)
        EXPECT_EQ(FaceNodes(faces[f]), expected[f]) << what << " face " << f;
}

TEST(KWElementType, RowsMatchTheWrittenTable)
{
    const std::vector<Row> rows = ParseRows();
    // Catches rows that the parser skipped; without it a mistyped line would simply go untested.
    ASSERT_EQ(rows.size(), 23u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Guards the fixed column indices used below.
        ASSERT_EQ(row.columns.size(), 7u);
        // The table is indexed by type number, so each entry must sit at the position its own type
        // field names; the next check ties the two together.
        const KWElementTypeInfo& info = KWElementTypeTable[row.type];
        EXPECT_EQ(info.type, row.type);
        EXPECT_STREQ(info.name, row.name.c_str());
        EXPECT_STREQ(info.keyword, row.keyword.c_str());
        EXPECT_EQ(info.numNodes, row.columns[0]);
        EXPECT_EQ(info.numCorners, row.columns[1]);
        EXPECT_EQ(info.numPrimitives, row.columns[2]);
        EXPECT_EQ(info.numFaceNodeSlots, row.columns[3]);
        EXPECT_EQ(info.numFaces, row.columns[4]);
        EXPECT_EQ(info.faceNodeTotal, row.columns[5]);
        EXPECT_EQ(info.numEdges, row.columns[6]);
        EXPECT_EQ(info.isVolume, row.volume ? 1 : 0);
        // The query function must return the stored column, including 12 for Brick and Thick
        // shell, where the faces themselves add up to 24.
        EXPECT_EQ(KWElementTypeFaceNodeTotal(row.type), row.columns[5]);
    }
}

// Looks up the expected lists of each row by name and compares faces, corner faces, edges and
// primitives with the pointers in the table. Each count is asserted before its list is indexed,
// and an empty list must be a null pointer.
TEST(KWElementType, ListsMatchTheWrittenLists)
{
    for (const Row& row : ParseRows()) {
        SCOPED_TRACE(row.name);
        const KWElementTypeInfo& info = KWElementTypeTable[row.type];

        ExpectFaces(info.faces, info.numFaces, Lookup(kFaces, row.name), "faces");
        // Quadratic kinds borrow the faces of their linear kind, so Hexahedron_20 is checked
        // against the Hexahedron faces. Other kinds use their own list, which means their faces
        // and corner faces must be the same.
        const std::string cornerSource = kCornerFacesFrom.count(row.name) ? kCornerFacesFrom.at(row.name) : row.name;
        ExpectFaces(info.cornerFaces, info.numFaces, Lookup(kFaces, cornerSource), "corner faces");

        const std::vector<std::vector<int>> edges = ParseEdges(Lookup(kEdges, row.name));
        // Fatal for the same reason as in ExpectFaces: the loop reads one table edge for each
        // expected edge.
        ASSERT_EQ(info.numEdges, static_cast<int>(edges.size()));
        if (edges.empty()) {
            EXPECT_EQ(info.edges, nullptr);
        }
        for (size_t e = 0; e < edges.size(); ++e)
            EXPECT_EQ((std::vector<int>{info.edges[e].nodes[0], info.edges[e].nodes[1]}), edges[e]) << "edge " << e;

        const std::vector<Primitive> primitives = ParsePrimitives(Lookup(kPrimitives, row.name));
        ASSERT_EQ(info.numPrimitives, static_cast<int>(primitives.size()));
        if (primitives.empty()) {
            EXPECT_EQ(info.primitives, nullptr);
        }
        for (size_t p = 0; p < primitives.size(); ++p) {
            const KWElementPrimitive& actual = info.primitives[p];
            // The position in the list and the face number are both checked, since primitives are
            // grouped by face in the expected text.
            EXPECT_EQ(actual.face, primitives[p].face) << "primitive " << p;
            EXPECT_EQ(std::vector<int>(actual.nodes, actual.nodes + actual.numNodes), primitives[p].nodes)
                << "primitive " << p;
        }
    }
}

// The written columns follow from the lists: check the rules that tie them,
// and that every local node number lies inside the element.
TEST(KWElementType, ColumnsAgreeWithTheLists)
{
    for (const Row& row : ParseRows()) {
        SCOPED_TRACE(row.name);
        const KWElementTypeInfo& info = KWElementTypeTable[row.type];
        int faceNodes = 0;
        for (int f = 0; f < info.numFaces; ++f) {
            faceNodes += info.faces[f].numNodes;
            EXPECT_EQ(KWElementTypeFaceNodeCount(row.type, f), info.faces[f].numNodes);
            for (int k = 0; k < info.faces[f].numNodes; ++k)
                EXPECT_LT(info.faces[f].nodes[k], info.numNodes);
            // Corner faces get the tighter bound: corners are numbered before midside nodes, so an
            // index at or above numCorners would be a midside node.
            for (int k = 0; k < info.cornerFaces[f].numNodes; ++k)
                EXPECT_LT(info.cornerFaces[f].nodes[k], info.numCorners);
        }
        int primitiveNodes = 0;
        for (int p = 0; p < info.numPrimitives; ++p) {
            primitiveNodes += info.primitives[p].numNodes;
            for (int k = 0; k < info.primitives[p].numNodes; ++k)
                EXPECT_LT(info.primitives[p].nodes[k], info.numNodes);
            // Kinds with faces are drawn as triangles throughout; lines and points occur just in
            // the kinds without faces.
            if (info.numFaces > 0) {
                EXPECT_EQ(info.primitives[p].numNodes, 3);
            }
        }
        // Beam_3 numbers its end nodes 0 and 2.
        for (int e = 0; e < info.numEdges; ++e) {
            // The bound is numNodes rather than numCorners because node 2 of Beam_3 is an end node
            // although that kind has 2 corners.
            EXPECT_LT(info.edges[e].nodes[0], info.numNodes);
            EXPECT_LT(info.edges[e].nodes[1], info.numNodes);
        }
        // The slot column follows one of two rules. For volumes and the flat linear kinds it is
        // the sum of face nodes: Hexahedron has 6 x 4 = 24. Elsewhere it is the sum of primitive
        // nodes: Triangle_6 has 4 x 3 = 12 although its face has 6 nodes, and Beam_3 has 2 x 2 =
        // 4.
        const bool slotsFromFaces = info.isVolume || row.name == "Triangle" || row.name == "Quad" ||
                                    row.name == "Shell" || row.name == "Rigid Shell";
        EXPECT_EQ(info.numFaceNodeSlots, slotsFromFaces ? faceNodes : primitiveNodes);
        // Brick and Thick shell carry a total of 12 although their six faces of four nodes sum to
        // 24, so they are exempt from the general rule.
        const int total = (row.name == "Brick" || row.name == "Thick shell") ? 12 : faceNodes;
        EXPECT_EQ(info.faceNodeTotal, total);
    }
    // Brick: the two columns differ.
    EXPECT_EQ(KWElementTypeTable[KWFEM_BRICK].numFaceNodeSlots, 24);
    EXPECT_EQ(KWElementTypeFaceNodeTotal(KWFEM_BRICK), 12);
}

// Converts every type to its name and keyword and back, then tries texts that should miss. The
// round trip needs names and keywords to be unique within their own column.
TEST(KWElementType, NamesAndKeywords)
{
    for (const Row& row : ParseRows()) {
        EXPECT_TRUE(KWElementTypeName(row.type) == KWString(row.name.c_str()));
        EXPECT_TRUE(KWElementTypeKeyword(row.type) == KWString(row.keyword.c_str()));
        EXPECT_EQ(KWElementTypeFromName(KWElementTypeName(row.type)), row.type);
        EXPECT_EQ(KWElementTypeFromKeyword(KWElementTypeKeyword(row.type)), row.type);
    }

    // The two lookups fall back differently: an unmatched name gives 21 (Unknown), an unmatched
    // keyword gives 22 (NULL). Matching is exact, so a change of case, a trailing blank or a mere
    // prefix misses, and a keyword is not accepted as a name: "%QUADS_8" gives 21 and 5.
    struct Case {
        const wchar_t* text;
        int fromName;
        int fromKeyword;
    };
    const Case cases[] = {
        {L"Quad_8", 5, 22},   {L"quad_8", 21, 22},      {L"Unknown", 21, 22},  {L"NULL", 22, 22},
        {L"%QUADS_8", 21, 5}, {L"%quads", 21, 22},      {L"Quad_8 ", 21, 22},  {L"Quad_", 21, 22},
        {L"", 21, 22},        {L"Thick shell", 14, 22}, {L"%UNKNOWN", 21, 21}, {L"%BRICK", 21, 13},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWElementTypeFromName(KWString(c.text)), c.fromName) << c.text;
        EXPECT_EQ(KWElementTypeFromKeyword(KWString(c.text)), c.fromKeyword) << c.text;
    }
    EXPECT_EQ(KWElementTypeFromName(KWString()), 21);
    EXPECT_EQ(KWElementTypeFromKeyword(KWString()), 22);
    // The largest node count in the table, reached by Hexahedron_20.
    EXPECT_EQ(KWElementTypeMaxNodes(), 20);
}

// Checks how many polygons, and how many nodes in total, a face contributes. Face -1 stands for
// the whole element. Face 2 of Hexahedron_20 gives 6 triangles with 18 nodes, or a single polygon
// with 4 nodes when restricted to corners; the whole element gives 36 x 3 = 108 nodes.
TEST(KWElementType, FacePolygonCount)
{
    struct Case {
        int type;
        int face;
        bool cornersOnly;
        int polygons;
        int nodes;
    };
    const Case cases[] = {
        {KWFEM_HEXAHEDRON_20, 2, false, 6, 18},
        {KWFEM_HEXAHEDRON_20, 2, true, 1, 4},
        {KWFEM_HEXAHEDRON_20, -1, false, 36, 108},
        {KWFEM_PYRAMID, 0, false, 2, 6},
        {KWFEM_PYRAMID, 4, true, 1, 3},
        {KWFEM_TRIANGLE_6, 0, true, 1, 3},
        {KWFEM_BEAM, -1, false, 1, 2},
        {KWFEM_BEAM_3, -1, false, 2, 4},
        {KWFEM_POINT, -1, false, 1, 1},
        {KWFEM_BEAM_3, 0, false, 0, 0},
        {KWFEM_POLYHEDRON, -1, false, 0, 0},
        // Corner polygon of "all faces": the first primitive, as adding
        // them does.
        {KWFEM_HEXAHEDRON, -1, true, 1, 3},
        {KWFEM_BEAM_3, -1, true, 1, 2},
        {KWFEM_POLYHEDRON, -1, true, 0, 0},
        // A face the type does not have.
        {KWFEM_BEAM, 0, true, 0, 0},
        {KWFEM_QUAD, 1, true, 0, 0},
        {KWFEM_NULL, 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start at a value no case expects, so even the cases that expect 0 prove
        // that the function wrote them.
        int polygons = -7;
        int nodes = -7;
        KWElementTypeFacePolygonCount(c.type, c.face, &polygons, &nodes, c.cornersOnly);
        EXPECT_EQ(polygons, c.polygons) << c.type << " face " << c.face << " corners " << c.cornersOnly;
        EXPECT_EQ(nodes, c.nodes) << c.type << " face " << c.face << " corners " << c.cornersOnly;
    }
    // A face number outside the type's range, on either side, counts as having no nodes rather
    // than being an error.
    EXPECT_EQ(KWElementTypeFaceNodeCount(KWFEM_BEAM, 0), 0);
    EXPECT_EQ(KWElementTypeFaceNodeCount(KWFEM_HEXAHEDRON, 6), 0);
    EXPECT_EQ(KWElementTypeFaceNodeCount(KWFEM_HEXAHEDRON, -1), 0);
}

// The offsets give the position where each face starts when all face nodes are laid out one after
// another. They hold one entry per face, and the total is not appended as a last entry.
TEST(KWElementType, FaceOffsets)
{
    KWIntArray offsets;
    // The array is first allocated with other arguments, so the checks below show that the call
    // sets count, capacity and growth itself.
    offsets.Alloc(9, 3, true);
    ASSERT_TRUE(KWElementTypeGetFaceOffsets(KWFEM_PYRAMID, &offsets));
    EXPECT_EQ(offsets.GetNum(), 5);
    EXPECT_EQ(offsets.GetCapacity(), 5);
    EXPECT_EQ(offsets.GetGrowBy(), -1);
    // The pyramid's faces have 4, 3, 3, 3 and 3 nodes, so the running starts are 0, 4, 7, 10 and
    // 13.
    EXPECT_EQ(std::vector<int>(offsets.GetDataPtr(), offsets.GetDataPtr() + 5), (std::vector<int>{0, 4, 7, 10, 13}));

    // Reuses the filled array: the new offsets must replace the old ones, not follow them. Two
    // faces of 6 nodes and three of 8 give 0, 6, 12, 20 and 28.
    ASSERT_TRUE(KWElementTypeGetFaceOffsets(KWFEM_PENTAHEDRON_15, &offsets));
    EXPECT_EQ(std::vector<int>(offsets.GetDataPtr(), offsets.GetDataPtr() + 5), (std::vector<int>{0, 6, 12, 20, 28}));

    // Kinds without faces leave the array untouched.
    KWIntArray untouched(7, 8);
    for (int type : {KWFEM_BEAM, KWFEM_POINT, KWFEM_POLYHEDRON, KWFEM_NULL})
        EXPECT_FALSE(KWElementTypeGetFaceOffsets(type, &untouched)) << type;
    EXPECT_EQ(untouched.GetNum(), 2);
    EXPECT_EQ(untouched[0], 7);
    // A null array is refused even for a type that has faces.
    EXPECT_FALSE(KWElementTypeGetFaceOffsets(KWFEM_HEXAHEDRON, nullptr));
}

// Checks that triangles come out in the caller's node numbers: each local index is replaced by the
// entry of the node array at that index. The return value counts triangles, so the vector grows by
// three times that number.
TEST(KWElementType, FaceTriangles)
{
    const unsigned int pyramidNodes[] = {10, 11, 12, 13, 14};
    // The entry already present must survive, since the function appends to the vector instead of
    // clearing it. The later calls clear it themselves for that reason.
    std::vector<unsigned int> triangles = {99};
    EXPECT_EQ(KWElementTypeGetFaceTriangles(&triangles, KWFEM_PYRAMID, pyramidNodes, 0, true), 2);
    // Face 0 has the local nodes (0, 3, 2, 1); the fan from its first node gives (0, 3, 2) and (0,
    // 2, 1), which map to 10, 13, 12 and 10, 12, 11.
    EXPECT_EQ(triangles, (std::vector<unsigned int>{99, 10, 13, 12, 10, 12, 11}));
    triangles.clear();
    EXPECT_EQ(KWElementTypeGetFaceTriangles(&triangles, KWFEM_PYRAMID, pyramidNodes, 1, true), 1);
    EXPECT_EQ(triangles, (std::vector<unsigned int>{10, 11, 14}));

    // Quadratic kinds: the corner face, or the face's primitives.
    unsigned int hexNodes[20];
    // Numbering from 100 keeps local and mapped indices apart: 105 in a result is local node 5,
    // and an unmapped index would stand out.
    for (unsigned int i = 0; i < 20; ++i)
        hexNodes[i] = 100 + i;
    triangles.clear();
    // Corners only: face 2 reduces to (0, 1, 5, 4) and is cut into two triangles, leaving out its
    // midside nodes 8, 17, 12 and 16.
    EXPECT_EQ(KWElementTypeGetFaceTriangles(&triangles, KWFEM_HEXAHEDRON_20, hexNodes, 2, true), 2);
    EXPECT_EQ(triangles, (std::vector<unsigned int>{100, 101, 105, 100, 105, 104}));
    triangles.clear();
    // Without the corner restriction the six stored primitives of face 5 are used in table order,
    // starting with (3, 11, 19) as 103, 111, 119.
    EXPECT_EQ(KWElementTypeGetFaceTriangles(&triangles, KWFEM_HEXAHEDRON_20, hexNodes, 5, false), 6);
    EXPECT_EQ(triangles, (std::vector<unsigned int>{103, 111, 119, 111, 116, 119, 111, 100, 116, 119, 115, 107, 119,
                                                    116, 115, 115, 116, 104}));

    // Nothing for: Unknown, face -1, a face below 0 with corners, a face the
    // type does not have.
    triangles.clear();
    EXPECT_EQ(KWElementTypeGetFaceTriangles(&triangles, KWFEM_UNKNOWN, hexNodes, 0, true), 0);
    EXPECT_EQ(KWElementTypeGetFaceTriangles(&triangles, KWFEM_HEXAHEDRON, hexNodes, -1, false), 0);
    EXPECT_EQ(KWElementTypeGetFaceTriangles(&triangles, KWFEM_HEXAHEDRON, hexNodes, -1, true), 0);
    EXPECT_EQ(KWElementTypeGetFaceTriangles(&triangles, KWFEM_HEXAHEDRON, hexNodes, 6, true), 0);
    EXPECT_EQ(KWElementTypeGetFaceTriangles(&triangles, KWFEM_BEAM, hexNodes, 0, true), 0);
    EXPECT_EQ(KWElementTypeGetFaceTriangles(&triangles, KWFEM_NULL, hexNodes, 0, true), 0);
    // The refused calls must return 0 and also leave the vector as it was, with no partly written
    // triangle.
    EXPECT_TRUE(triangles.empty());
}

} // namespace
} // namespace kw_element_type_test
