#include "wvk/OutlineEdgeExtractor.h"

#include "wvk/Math.h"

#include "AssertRecorder.h"
#include "GeometryExpect.h"
#include "MeshTestData.h"

#include <gtest/gtest.h>

#include <string>

namespace outline_edge_extractor_test {
namespace {

using meshtest::contents;
using meshtest::uints;
using meshtest::UInts;
using wvk::Vec3f;
using Strings = std::vector<std::string>;

double degrees(double deg) {
    return wvk::Math::toRadians(deg);
}

// Triangle 0 1 2 in the plane z = 0 (normal +z), further points to fold
// triangles over its edge 0 1: 3 upright (1 0 3 has normal +y), 4 flat on
// the other side of the edge, 5 on the line through 0 and 1.
std::vector<Vec3f> foldVertices() {
    return {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), Vec3f(0.5f, -1, 0), Vec3f(2, 0, 0)};
}

UInts outline(double creaseAngle, const UInts& triangles, double maxFeatureAngle = -1.0) {
    wvk::ref<wvk::Array<Vec3f>> vertices = meshtest::points(foldVertices());
    wvk::OutlineEdgeExtractor extractor(creaseAngle, vertices.p());
    if (maxFeatureAngle >= 0) extractor.setMaxFeatureAngle(maxFeatureAngle);
    extractor.addPrimitives(3, *uints(triangles));
    wvk::ref<wvk::Array<unsigned int>> lines = extractor.lineIndices();
    EXPECT_EQ(lines->capacity(), lines->size());
    return contents(*lines);
}

TEST(OutlineEdgeExtractor, BoundaryAndCreaseEdges) {
    struct Case {
        const char* name;
        double creaseDeg;
        UInts triangles;
        double maxFeatureDeg;
        UInts lines;
    };
    const UInts allFolded = {0, 1, 1, 2, 0, 2, 0, 3, 1, 3};
    const Case cases[] = {
        {"single triangle", 30, {0, 1, 2}, -1, {0, 1, 1, 2, 0, 2}},
        {"folded 90 degrees, crease 60", 60, {0, 1, 2, 1, 0, 3}, -1, allFolded},
        {"folded 90 degrees, crease 120", 120, {0, 1, 2, 1, 0, 3}, -1, {1, 2, 0, 2, 0, 3, 1, 3}},
        {"coplanar", 1, {0, 1, 2, 1, 0, 4}, -1, {1, 2, 0, 2, 0, 4, 1, 4}},
        {"folded back, crease 60", 60, {0, 1, 2, 0, 1, 4}, -1, {0, 1, 1, 2, 0, 2, 1, 4, 0, 4}},
        {"folded back beyond the max feature angle", 60, {0, 1, 2, 0, 1, 4}, 170, {1, 2, 0, 2, 1, 4, 0, 4}},
        {"90 degrees within the max feature angle", 60, {0, 1, 2, 1, 0, 3}, 170, allFolded},
        // A degenerate triangle has the zero normal: d = 0.
        {"degenerate neighbour, crease 89", 89, {0, 1, 2, 1, 0, 5}, -1, {0, 1, 1, 2, 0, 2, 0, 5, 1, 5}},
        {"degenerate neighbour, crease 91", 91, {0, 1, 2, 1, 0, 5}, -1, {1, 2, 0, 2, 0, 5, 1, 5}},
        {"primitive with equal corners", 30, {0, 0, 1}, -1, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline(degrees(c.creaseDeg), c.triangles, c.maxFeatureDeg < 0 ? -1.0 : degrees(c.maxFeatureDeg)),
                  c.lines);
    }
}

TEST(OutlineEdgeExtractor, FeatureEdgesAreStickyAndComparedWithTheFirstPrimitive) {
    wvk::ref<wvk::Array<Vec3f>> vertices = meshtest::points(foldVertices());
    const float h = 0.70710678f;
    // Three triangles on the edge 0 1, their normals given.
    const UInts triangles = {0, 1, 2, 0, 1, 3, 0, 1, 4};

    struct Case {
        const char* name;
        std::vector<Vec3f> normals;
        bool sharedEdgeOut;
    };
    const Case cases[] = {
        // 90 degrees to the first, then back in line with it: stays a feature.
        {"sticky", {Vec3f(0, 0, 1), Vec3f(0, 1, 0), Vec3f(0, 0, 1)}, true},
        // 45 degrees to the first, then 90 to the first but 45 to the second.
        {"first only", {Vec3f(0, 0, 1), Vec3f(0, h, h), Vec3f(0, 1, 0)}, true},
        {"all within", {Vec3f(0, 0, 1), Vec3f(0, h, h), Vec3f(0, 0, 1)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wvk::OutlineEdgeExtractor extractor(degrees(60), vertices.p());
        extractor.addPrimitives(3, *uints(triangles), &c.normals);
        const UInts lines = contents(*extractor.lineIndices());
        EXPECT_EQ(lines.size(), c.sharedEdgeOut ? 14u : 12u);
        EXPECT_EQ(lines[0] == 0 && lines[1] == 1, c.sharedEdgeOut);
        ASSERT_EQ(extractor.primitiveNormals().size(), 3u);
        EXPECT_EQ(extractor.primitiveNormals()[1], c.normals[1]);
    }
}

TEST(OutlineEdgeExtractor, CubeOutlineAndFaceNormals) {
    wvk::ref<wvk::Array<Vec3f>> vertices = meshtest::points(meshtest::cubeVertices());

    // Triangulated: the face diagonals are smooth, the cube edges creases.
    wvk::OutlineEdgeExtractor triangles(degrees(60), vertices.p());
    triangles.addPrimitives(3, *uints(meshtest::cubeTriangles()));
    const UInts lines = contents(*triangles.lineIndices());
    ASSERT_EQ(lines.size(), 24u);
    for (size_t i = 0; i < lines.size(); i += 2) {
        const unsigned int diff = lines[i] ^ lines[i + 1];
        EXPECT_TRUE(diff == 1 || diff == 2 || diff == 4) << lines[i] << " " << lines[i + 1];
    }

    // As a face list of quads: the same 12 edges, normals along the axes.
    UInts faceList;
    for (const UInts& quad : meshtest::cubeQuads()) {
        faceList.push_back(4);
        faceList.insert(faceList.end(), quad.begin(), quad.end());
    }
    wvk::OutlineEdgeExtractor quads(degrees(60), vertices.p());
    quads.addFaceList(*uints(faceList));
    EXPECT_EQ(quads.lineIndices()->size(), 24u);
    const std::vector<Vec3f>& normals = quads.primitiveNormals();
    ASSERT_EQ(normals.size(), 6u);
    expectVec(normals[0], 0, 0, -1);
    expectVec(normals[1], 0, 0, 1);
    expectVec(normals[2], 0, -1, 0);
    expectVec(normals[3], 0, 1, 0);
    expectVec(normals[4], -1, 0, 0);
    expectVec(normals[5], 1, 0, 0);
}

TEST(OutlineEdgeExtractor, PolygonAndLineNormals) {
    // A pentagon tilted out of z = 0 (Newell's normal), a quad, a line.
    wvk::ref<wvk::Array<Vec3f>> vertices = meshtest::points(
        {Vec3f(0, 0, 0), Vec3f(2, 0, 0), Vec3f(2, 1, 1), Vec3f(1, 2, 2), Vec3f(0, 1, 1), Vec3f(9, 9, 9)});
    wvk::OutlineEdgeExtractor extractor(degrees(10), vertices.p());
    extractor.addFaceList(*uints({5, 0, 1, 2, 3, 4, 4, 0, 1, 2, 4, 2, 0, 5}));
    const std::vector<Vec3f>& normals = extractor.primitiveNormals();
    ASSERT_EQ(normals.size(), 3u);
    const float r = 1.0f / std::sqrt(2.0f);
    expectVec(normals[0], 0, -r, r, 1e-6);
    expectVec(normals[1], 0, -r, r, 1e-6);
    expectVec(normals[2], 0, 0, 0);
    // Pentagon and quad agree on their shared edges; the line meets its own
    // edge twice with the zero normal, a crease.
    EXPECT_EQ(contents(*extractor.lineIndices()), (UInts{2, 3, 3, 4, 2, 4, 0, 5}));
}

TEST(OutlineEdgeExtractor, RefusedInput) {
    AssertRecorder rec;
    wvk::ref<wvk::Array<Vec3f>> vertices = meshtest::points(foldVertices());

    // Too few normals: the rest are computed.
    {
        const std::vector<Vec3f> normals = {Vec3f(0, 1, 0)};
        wvk::OutlineEdgeExtractor extractor(degrees(60), vertices.p());
        extractor.addPrimitives(3, *uints({0, 1, 2, 1, 0, 3}), &normals);
        EXPECT_EQ(rec.take(), Strings{"primitiveNormals->size() >= numPrimitives"});
        ASSERT_EQ(extractor.primitiveNormals().size(), 2u);
        expectVec(extractor.primitiveNormals()[0], 0, 1, 0);
        expectVec(extractor.primitiveNormals()[1], 0, 1, 0);
    }

    // Bad calls and bad indices add nothing, not even the good part.
    wvk::OutlineEdgeExtractor extractor(degrees(60), vertices.p());
    extractor.addPrimitives(0, *uints({0, 1, 2}));
    EXPECT_EQ(rec.take(), Strings{"verticesPerPrimitive > 0"});
    extractor.addPrimitives(3, *uints({0, 1, 2, 0, 1, 6}));
    EXPECT_EQ(rec.take(), Strings{"indices[i] < vertexArray->size()"});
    extractor.addFaceList(*uints({3, 0, 1, 2, 3, 0, 1, 0xFFFFFFFFu}));
    EXPECT_EQ(rec.take(), Strings{"indices[i] < vertexArray->size()"});
    extractor.addFaceList(*uints({3, 0, 1, 2, 3, 0, 1}));
    EXPECT_EQ(rec.take(), Strings{"i + numVerticesInFace <= numFaceListEntries"});
    extractor.addFaceList(*uints({3, 0, 1, 2, 0}));
    EXPECT_EQ(rec.take(), Strings{"numVerticesInFace > 0"});
    EXPECT_EQ(extractor.lineIndices()->size(), 0u);
    EXPECT_TRUE(extractor.primitiveNormals().empty());

    // No vertices to hash by.
    wvk::ref<wvk::Array<Vec3f>> none = new wvk::Array<Vec3f>;
    for (const wvk::ValueArray<Vec3f>* array :
         {static_cast<const wvk::ValueArray<Vec3f>*>(none.p()), static_cast<const wvk::ValueArray<Vec3f>*>(nullptr)}) {
        wvk::OutlineEdgeExtractor empty(degrees(60), array);
        empty.addPrimitives(3, *uints({0, 1, 2}));
        empty.addFaceList(*uints({3, 0, 1, 2}));
        EXPECT_EQ(rec.take(), (Strings{"vertexArray->size() > 0", "vertexArray->size() > 0"}));
        EXPECT_EQ(empty.lineIndices()->size(), 0u);
    }
}

} // namespace
} // namespace outline_edge_extractor_test
