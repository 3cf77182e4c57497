#include "wvk/EdgeKey.h"
#include "wvk/MeshEdgeExtractor.h"
#include "wvk/TriangleMeshEdgeExtractor.h"

#include "AssertRecorder.h"
#include "MeshTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace mesh_edge_extractor_test {
namespace {

using meshtest::contents;
using meshtest::uints;
using meshtest::UInts;
using Strings = std::vector<std::string>;

std::vector<std::pair<unsigned int, unsigned int>> pairsOf(const UInts& lines) {
    std::vector<std::pair<unsigned int, unsigned int>> pairs;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) pairs.emplace_back(lines[i], lines[i + 1]);
    return pairs;
}

TEST(EdgeKey, OrderKeyAndRoundTrip) {
    const wvk::EdgeKey a(7, 3);
    const wvk::EdgeKey b(3, 7);
    EXPECT_EQ(a.index1(), 3u);
    EXPECT_EQ(a.index2(), 7u);
    EXPECT_EQ(a.toKey(), int64_t(0x0000000300000007));
    EXPECT_EQ(b.toKey(), a.toKey());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);

    EXPECT_EQ(wvk::EdgeKey(5, 5).index1(), 5u);
    EXPECT_EQ(wvk::EdgeKey(5, 5).index2(), 5u);

    EXPECT_TRUE(wvk::EdgeKey(1, 9) < wvk::EdgeKey(2, 3));
    EXPECT_TRUE(wvk::EdgeKey(2, 3) < wvk::EdgeKey(2, 4));
    EXPECT_FALSE(wvk::EdgeKey(2, 4) < wvk::EdgeKey(2, 4));

    // The value is signed: both halves at or above 2^31 give a negative key.
    const wvk::EdgeKey high(0x80000001u, 0xFFFFFFFEu);
    EXPECT_LT(high.toKey(), 0);
    EXPECT_EQ(wvk::EdgeKey::fromKey(high.toKey()), high);
    // fromKey sorts the halves of a key written larger first.
    const wvk::EdgeKey swapped = wvk::EdgeKey::fromKey(int64_t(0x0000000700000003));
    EXPECT_EQ(swapped.index1(), 3u);
    EXPECT_EQ(swapped.index2(), 7u);
}

TEST(MeshEdgeExtractor, EdgesOnceInKeyOrder) {
    struct Case {
        const char* name;
        unsigned int verticesPerPrimitive;
        UInts indices;
        UInts lines;
    };
    const Case cases[] = {
        {"two triangles", 3, {0, 1, 2, 2, 1, 3}, {0, 1, 0, 2, 1, 2, 1, 3, 2, 3}},
        {"line primitives", 2, {4, 1, 1, 4, 2, 1}, {1, 2, 1, 4}},
        {"quad with one index left over", 4, {0, 1, 2, 3, 9}, {0, 1, 0, 3, 1, 2, 2, 3}},
        {"single vertices", 1, {0, 1, 2}, {}},
        {"all corners equal", 3, {5, 5, 5}, {}},
        {"repeated corner", 4, {0, 0, 1, 2}, {0, 1, 0, 2, 1, 2}},
        {"fewer indices than a primitive", 3, {0, 1}, {}},
        {"no indices", 3, {}, {}},
        // Signed key order: indices at or above 2^31 on both ends sort first.
        {"signed key order", 2, {0, 1, 0x80000000u, 0x80000001u}, {0x80000000u, 0x80000001u, 0, 1}},
    };
    AssertRecorder rec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wvk::MeshEdgeExtractor extractor;
        extractor.addPrimitives(c.verticesPerPrimitive, *uints(c.indices));
        wvk::ref<wvk::Array<unsigned int>> lines = extractor.lineIndices();
        EXPECT_EQ(contents(*lines), c.lines);
        EXPECT_EQ(lines->capacity(), lines->size());
    }
    EXPECT_TRUE(rec.take().empty());
}

TEST(MeshEdgeExtractor, CubeAndRepeatedQueries) {
    const UInts triangles = meshtest::cubeTriangles();
    wvk::MeshEdgeExtractor extractor;
    extractor.addPrimitives(3, triangles.data(), triangles.size());
    const UInts lines = contents(*extractor.lineIndices());
    // 12 cube edges and one diagonal per face, each once.
    ASSERT_EQ(lines.size(), 36u);
    const auto pairs = pairsOf(lines);
    EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end()));
    const std::set<std::pair<unsigned int, unsigned int>> distinct(pairs.begin(), pairs.end());
    EXPECT_EQ(distinct.size(), 18u);

    // Asking again gives the same; more primitives join the earlier ones.
    EXPECT_EQ(contents(*extractor.lineIndices()), lines);
    const unsigned int more[] = {7, 8, 0, 1};
    extractor.addPrimitives(2, more, 4);
    const UInts after = contents(*extractor.lineIndices());
    EXPECT_EQ(after.size(), 38u);
    EXPECT_EQ(UInts(after.end() - 2, after.end()), (UInts{7, 8}));
}

TEST(MeshEdgeExtractor, ManyRepeatedPrimitives) {
    // Enough repeats to compact the held keys between calls.
    UInts fan;
    for (unsigned int i = 1; i <= 50000; ++i) fan.insert(fan.end(), {0, i, i + 1});
    wvk::MeshEdgeExtractor extractor;
    for (int round = 0; round < 4; ++round) extractor.addPrimitives(3, fan.data(), fan.size());
    const UInts lines = contents(*extractor.lineIndices());
    ASSERT_EQ(lines.size(), 2u * (2 * 50000 + 1));
    EXPECT_EQ(UInts(lines.begin(), lines.begin() + 4), (UInts{0, 1, 0, 2}));
    EXPECT_EQ(UInts(lines.end() - 4, lines.end()), (UInts{49999, 50000, 50000, 50001}));
}

TEST(MeshEdgeExtractor, FaceList) {
    wvk::MeshEdgeExtractor extractor;
    extractor.addFaceList(*uints({4, 0, 1, 2, 3, 3, 0, 3, 4}));
    EXPECT_EQ(contents(*extractor.lineIndices()), (UInts{0, 1, 0, 3, 0, 4, 1, 2, 2, 3, 3, 4}));

    // Faces of any size mix, one-vertex faces give nothing.
    wvk::MeshEdgeExtractor mixed;
    mixed.addFaceList(*uints({1, 9, 2, 5, 6, 5, 0, 1, 2, 3, 4}));
    EXPECT_EQ(contents(*mixed.lineIndices()), (UInts{0, 1, 0, 4, 1, 2, 2, 3, 3, 4, 5, 6}));
}

TEST(MeshEdgeExtractor, RefusedInputAddsNothing) {
    AssertRecorder rec;
    const unsigned int triangle[] = {0, 1, 2};
    wvk::MeshEdgeExtractor extractor;

    extractor.addPrimitives(0, triangle, 3);
    EXPECT_EQ(rec.take(), Strings{"verticesPerPrimitive > 0"});
    extractor.addPrimitives(3, nullptr, 3);
    EXPECT_EQ(rec.take(), Strings{"indices"});
    extractor.addPrimitives(3, triangle, 0);
    EXPECT_EQ(rec.take(), Strings{"indexCount > 0"});
    extractor.addPrimitives(0, *uints({}));
    EXPECT_EQ(rec.take(), (Strings{"verticesPerPrimitive > 0", "indices", "indexCount > 0"}));

    // A face running past the end, or a face without vertices, refuses the
    // whole list, the good faces before it too.
    extractor.addFaceList(*uints({3, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(rec.take(), Strings{"i + numVerticesInFace <= numFaceListEntries"});
    extractor.addFaceList(*uints({3, 0, 1, 2, 0, 3, 4, 5, 6}));
    EXPECT_EQ(rec.take(), Strings{"numVerticesInFace > 0"});
    extractor.addFaceList(*uints({0xFFFFFFFFu, 1}));
    EXPECT_EQ(rec.take(), Strings{"i + numVerticesInFace <= numFaceListEntries"});
    EXPECT_EQ(extractor.lineIndices()->size(), 0u);
}

TEST(TriangleMeshEdgeExtractor, DropsEdgesInsideOnePolygon) {
    struct Case {
        const char* name;
        UInts indices;
        UInts keys;
        UInts lines;
    };
    const Case cases[] = {
        {"one key", {0, 1, 2, 0, 2, 3}, {4, 4}, {0, 1, 1, 2, 2, 3, 0, 3}},
        {"two keys", {0, 1, 2, 0, 2, 3}, {4, 5}, {0, 1, 1, 2, 0, 2, 2, 3, 0, 3}},
        // Hidden key: the edges first seen in that triangle stay out, also
        // when a later triangle of another key shares them.
        {"hidden key", {0, 1, 2, 0, 2, 3}, {0xFFFFFFFFu, 5}, {2, 3, 0, 3}},
        // A triangle with a repeated corner meets its own edge twice under
        // its own key, so that edge counts as a diagonal.
        {"repeated corner", {0, 0, 1, 1, 2, 0}, {1, 2}, {1, 2, 0, 2}},
        {"extra keys and leftover indices", {0, 1, 2, 7}, {3, 3, 3}, {0, 1, 1, 2, 0, 2}},
        {"no triangles", {0, 1}, {}, {}},
    };
    AssertRecorder rec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wvk::TriangleMeshEdgeExtractor extractor;
        extractor.addTriangles(*uints(c.indices), *uints(c.keys));
        wvk::ref<wvk::Array<unsigned int>> lines = extractor.lineIndices();
        EXPECT_EQ(contents(*lines), c.lines);
        EXPECT_EQ(lines->capacity(), lines->size());
    }
    EXPECT_TRUE(rec.take().empty());
}

TEST(TriangleMeshEdgeExtractor, QuadMeshAndCube) {
    // Two triangles per quad under the quad's key: the grid's 12 edges, no
    // diagonals, in order of first appearance.
    const UInts grid = meshtest::gridTriangles();
    wvk::TriangleMeshEdgeExtractor gridExtractor;
    gridExtractor.addTriangles(*uints(grid), *uints({0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(contents(*gridExtractor.lineIndices()),
              (UInts{0, 1, 1, 4, 3, 4, 0, 3, 1, 2, 2, 5, 4, 5, 4, 7, 6, 7, 3, 6, 5, 8, 7, 8}));

    // The cube with its faces as keys gives its 12 edges.
    const UInts cube = meshtest::cubeTriangles();
    wvk::TriangleMeshEdgeExtractor cubeExtractor;
    cubeExtractor.addTriangles(*uints(cube), *uints({0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
    const UInts lines = contents(*cubeExtractor.lineIndices());
    ASSERT_EQ(lines.size(), 24u);
    for (const auto& edge : pairsOf(lines)) {
        // Cube edges join corners that differ in one coordinate bit.
        const unsigned int diff = edge.first ^ edge.second;
        EXPECT_TRUE(diff == 1 || diff == 2 || diff == 4) << edge.first << " " << edge.second;
    }
}

TEST(TriangleMeshEdgeExtractor, SecondCallContinuesTheFirst) {
    // Different triangle counts give different bucket counts; edges of the
    // first call must still be found.
    const UInts grid = meshtest::gridTriangles();
    const UInts keys = {0, 0, 1, 1, 2, 2, 3, 3};
    wvk::TriangleMeshEdgeExtractor once;
    once.addTriangles(*uints(grid), *uints(keys));

    wvk::TriangleMeshEdgeExtractor twice;
    twice.addTriangles(*uints(UInts(grid.begin(), grid.begin() + 9)), *uints({0, 0, 1}));
    twice.addTriangles(*uints(UInts(grid.begin() + 9, grid.end())), *uints({1, 2, 2, 3, 3}));
    EXPECT_EQ(contents(*twice.lineIndices()), contents(*once.lineIndices()));
}

TEST(TriangleMeshEdgeExtractor, TooFewKeysAddNothing) {
    AssertRecorder rec;
    wvk::TriangleMeshEdgeExtractor extractor;
    extractor.addTriangles(*uints({0, 1, 2, 0, 2, 3}), *uints({1}));
    EXPECT_EQ(rec.take(), Strings{"triangleKeys.size() >= numTris"});
    EXPECT_EQ(extractor.lineIndices()->size(), 0u);
    EXPECT_TRUE(rec.take().empty());
}

} // namespace
} // namespace mesh_edge_extractor_test
