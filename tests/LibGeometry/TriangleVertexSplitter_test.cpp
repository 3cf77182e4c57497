/*
 * Checks that mesh vertices shared across a crease are split into copies, each with its own
 * normal, while smooth neighbours keep sharing one. The helper split() runs the splitter on a
 * triangle list and gathers its four results into plain vectors, which the tests compare. Flat,
 * folded, opposite and degenerate neighbours probe the crease angle; the remaining tests cover
 * leftover indices, empty input and indices outside the vertices.
 */
#include "wvk/TriangleVertexSplitter.h"

#include "wvk/Math.h"

#include "AssertRecorder.h"
#include "GeometryExpect.h"
#include "MeshTestData.h"

#include <gtest/gtest.h>

#include <string>

namespace triangle_vertex_splitter_test {
namespace {

using meshtest::contents;
using meshtest::uints;
using meshtest::UInts;
using wvk::Vec3f;
using Strings = std::vector<std::string>;

double degrees(double deg) {
    return wvk::Math::toRadians(deg);
}

// vertices, normals and original run in parallel with one entry per copy; indices point into them,
// and original leads back to the input vertex.
struct Split {
    UInts indices;
    std::vector<Vec3f> vertices;
    std::vector<Vec3f> normals;
    UInts original;
};

Split split(const UInts& triangles, const std::vector<Vec3f>& points, double creaseAngle) {
    // Both arrays are held here, so they outlive the splitter that is given references to them.
    wvk::ref<wvk::Array<unsigned int>> indexArray = uints(triangles);
    wvk::ref<wvk::Array<Vec3f>> vertexArray = meshtest::points(points);
    wvk::TriangleVertexSplitter splitter(*indexArray, *vertexArray, creaseAngle);
    Split s;
    s.original = contents(*splitter.perVertexOriginalIndices());
    s.indices = contents(*splitter.triangleIndices());
    s.vertices = contents(*splitter.vertexArray());
    s.normals = contents(*splitter.vertexNormals());
    // Every call gives the same; the indices are the shared array itself.
    EXPECT_EQ(contents(*splitter.perVertexOriginalIndices()), s.original);
    EXPECT_EQ(splitter.triangleIndices().p(), splitter.triangleIndices().p());
    return s;
}

TEST(TriangleVertexSplitter, FlatSquareKeepsItsVertices) {
    const std::vector<Vec3f> square = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(1, 1, 0), Vec3f(0, 1, 0)};
    // The two triangles are coplanar, so vertices 0 and 2 on the diagonal stay single. Copies are
    // numbered by first use, which here gives back the input order.
    const Split s = split({0, 1, 2, 0, 2, 3}, square, degrees(60));
    EXPECT_EQ(s.indices, (UInts{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(s.vertices, square);
    EXPECT_EQ(s.original, (UInts{0, 1, 2, 3}));
    ASSERT_EQ(s.normals.size(), 4u);
    for (const Vec3f& n : s.normals) expectVec(n, 0, 0, 1);
}

TEST(TriangleVertexSplitter, CubeCornersSplitThreeWays) {
    const std::vector<Vec3f> corners = meshtest::cubeVertices();
    const UInts triangles = meshtest::cubeTriangles();
    const Split s = split(triangles, corners, degrees(60));
    // Each of the 8 corners meets 3 faces at right angles, beyond the crease of 60, so 8 * 3 = 24.
    // The two triangles of a face share their copies along the diagonal.
    ASSERT_EQ(s.vertices.size(), 24u);
    ASSERT_EQ(s.normals.size(), 24u);
    ASSERT_EQ(s.original.size(), 24u);
    ASSERT_EQ(s.indices.size(), triangles.size());

    const Vec3f faceNormals[] = {Vec3f(0, 0, -1), Vec3f(0, 0, 1),  Vec3f(0, -1, 0),
                                 Vec3f(0, 1, 0),  Vec3f(-1, 0, 0), Vec3f(1, 0, 0)};
    UInts copiesPerCorner(8, 0);
    for (unsigned int v = 0; v < 24; ++v) ++copiesPerCorner[s.original[v]];
    EXPECT_EQ(copiesPerCorner, UInts(8, 3));
    for (size_t i = 0; i < triangles.size(); ++i) {
        const unsigned int v = s.indices[i];
        ASSERT_LT(v, 24u);
        // Each copy names its corner, sits there, and has its face's normal.
        EXPECT_EQ(s.original[v], triangles[i]);
        EXPECT_EQ(s.vertices[v], corners[triangles[i]]);
        // Six indices belong to a face: i = 13 falls into face 2, with normal -y.
        const Vec3f& n = faceNormals[i / 6];
        expectVec(s.normals[v], n.x(), n.y(), n.z());
    }
}

TEST(TriangleVertexSplitter, JoinTestIsStrict) {
    // 0 1 2 has normal +z, 0 2 1 normal -z, 0 1 3 normal -y, 0 1 4 none.
    const std::vector<Vec3f> points = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), Vec3f(2, 0, 0)};
    struct Case {
        const char* name;
        UInts triangles;
        double creaseDeg;
        size_t vertexCount;
    };
    // The counts follow from a dot product of normals that must exceed the cosine of the crease
    // angle. Opposite normals give -1, which does not exceed cos 180 = -1, so all 6 corners stay
    // apart. Perpendicular or zero normals give 0: above cos 91, about -0.017, vertices 0 and 1
    // are shared and 4 remain; below cos 89 there are 6.
    const Case cases[] = {
        // At 180 degrees only an exactly opposite normal starts new copies.
        {"opposite at 180", {0, 1, 2, 0, 2, 1}, 180, 6},
        {"perpendicular at 180", {0, 1, 2, 0, 1, 3}, 180, 4},
        {"perpendicular at 90", {0, 1, 2, 0, 1, 3}, 90, 6},
        // The zero normal of a degenerate triangle agrees only beyond 90.
        {"degenerate at 89", {0, 1, 2, 0, 1, 4}, 89, 6},
        {"degenerate at 91", {0, 1, 2, 0, 1, 4}, 91, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split(c.triangles, points, degrees(c.creaseDeg)).vertices.size(), c.vertexCount);
    }

    // Joined copies sum their normals; the result is normalised.
    const Split s = split({0, 1, 2, 0, 1, 3}, points, degrees(180));
    EXPECT_EQ(s.indices, (UInts{0, 1, 2, 0, 1, 3}));
    const float r = 1.0f / std::sqrt(2.0f);
    // Vertex 0 sums (0, 0, 1) and (0, -1, 0), then scales to length 1. Copies 2 and 3 belong to
    // one triangle each and keep its normal.
    expectVec(s.normals[0], 0, -r, r, 1e-6);
    expectVec(s.normals[2], 0, 0, 1);
    expectVec(s.normals[3], 0, -1, 0);
}

TEST(TriangleVertexSplitter, LeftoverUnusedAndEmpty) {
    const std::vector<Vec3f> points = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(5, 5, 5), Vec3f(0, 1, 0)};
    // Vertex 2 is unused; the two trailing indices keep their values.
    const Split s = split({0, 1, 3, 7, 8}, points, degrees(60));
    // Input vertex 3 moves up to copy 2 because the unused one gets no copy. 7 and 8 lie beyond
    // the four points, yet raise no error, as they form no whole triangle.
    EXPECT_EQ(s.indices, (UInts{0, 1, 2, 7, 8}));
    EXPECT_EQ(s.original, (UInts{0, 1, 3}));
    EXPECT_EQ(s.vertices, (std::vector<Vec3f>{points[0], points[1], points[3]}));

    const Split empty = split({}, points, degrees(60));
    EXPECT_TRUE(empty.indices.empty());
    EXPECT_TRUE(empty.vertices.empty());
    EXPECT_TRUE(empty.normals.empty());
    EXPECT_TRUE(empty.original.empty());
}

TEST(TriangleVertexSplitter, IndexOutsideTheVerticesGivesEmptyResult) {
    AssertRecorder rec;
    const std::vector<Vec3f> points = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0)};
    // The first list starts with a good triangle, which is dropped along with the bad one.
    for (const UInts& triangles : {UInts{0, 1, 2, 2, 1, 3}, UInts{0, 1, 0xFFFFFFFFu}}) {
        const Split s = split(triangles, points, degrees(60));
        // One report per splitter, although split() asks for its results more than once.
        EXPECT_EQ(rec.take(), Strings{"triangleIndices[i] < vertices.size()"});
        EXPECT_TRUE(s.indices.empty());
        EXPECT_TRUE(s.vertices.empty());
        EXPECT_TRUE(s.original.empty());
    }
    // Without vertices even index 0 is out of range; the first bad index ends the check, so three
    // of them give one report.
    const Split noVertices = split({0, 1, 2}, {}, degrees(60));
    EXPECT_EQ(rec.take(), Strings{"triangleIndices[i] < vertices.size()"});
    EXPECT_TRUE(noVertices.indices.empty());
}

} // namespace
} // namespace triangle_vertex_splitter_test
