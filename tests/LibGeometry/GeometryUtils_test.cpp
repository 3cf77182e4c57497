/*
 * Exercises GeometryUtils by generating shapes into builders and comparing the vertex and index
 * lists that come out. Exact lists pin down vertex layout and index order, sizes pin down the
 * counts, and countFacingWrong checks winding by testing triangle normals against an expected
 * direction. Some tests put a dummy triangle in the builder first, which shifts the expected
 * indices by three and shows that shapes append. Invalid input is covered with AssertRecorder,
 * whose take() gives the failed check expressions to compare with the expected ones.
 */
#include "wvk/GeometryUtils.h"

#include "AssertRecorder.h"
#include "GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace geometry_utils_test {
namespace {

using Indices = std::vector<unsigned int>;
using Points = std::vector<wvk::Vec3f>;
using Strings = std::vector<std::string>;
using wvk::Array;
using wvk::GeometryBuilderTriangles;
using wvk::GeometryUtils;
using wvk::Vec3d;
using wvk::Vec3f;

wvk::ref<GeometryBuilderTriangles> newBuilder() {
    return wvk::ref<GeometryBuilderTriangles>(new GeometryBuilderTriangles);
}

// Counts triangles whose normal does not point along dir(centroid).
size_t countFacingWrong(const GeometryBuilderTriangles& b, const std::function<Vec3f(const Vec3f&)>& dir,
                        size_t firstTriangle = 0) {
    // Both lists are copied once, before the loop, so the scan works on one consistent snapshot of
    // the builder.
    const Points v = vertexList(b);
    const Indices idx = triangleIndices(b);
    size_t wrong = 0;
    // Starting later leaves out triangles that were in the builder before, or a part of the shape
    // that faces another way.
    for (size_t t = firstTriangle; t < idx.size() / 3; ++t) {
        // Negating the comparison makes a zero or NaN dot product count as wrong too, so a
        // degenerate triangle is reported rather than passed over.
        if (!(triangleNormal(v, idx, t) * dir(triangleCentroid(v, idx, t)) > 0.0f)) ++wrong;
    }
    return wrong;
}

const auto kMinusZ = [](const Vec3f&) { return Vec3f(0, 0, -1); };
const auto kPlusZ = [](const Vec3f&) { return Vec3f(0, 0, 1); };
// Dropping z gives the direction away from the z axis, which suits side walls. A flat cap has a
// normal along z, so its dot product with this is zero and it would be counted as wrong.
const auto kRadial = [](const Vec3f& c) { return Vec3f(c.x(), c.y(), 0); };
// The centroid itself serves as the outward direction, which holds for a convex shape around the
// origin such as the sphere.
const auto kFromOrigin = [](const Vec3f& c) { return c; };

TEST(GeometryUtils, DiscRimIsComputedInDouble) {
    auto b = newBuilder();
    GeometryUtils::createDisc(1.0, 4, b.p());
    // The tiny terms are the double sines and cosines narrowed: a float
    // computation would give about 4.4e-8 instead.
    const Points expected{Vec3f(0, 0, 0), Vec3f(-0.0f, 1, 0), Vec3f(-1, static_cast<float>(6.123233995736766e-17), 0),
                          Vec3f(static_cast<float>(-1.2246467991473532e-16), -1, 0),
                          Vec3f(1, static_cast<float>(-1.8369701987210297e-16), 0)};
    EXPECT_EQ(vertexList(*b), expected);
    // Vertex 0 is the centre and the rim runs from +y towards -x. The fan walks the rim backwards,
    // 1, 4, 3, 2, which turns the faces to -z.
    EXPECT_EQ(triangleIndices(*b), (Indices{0, 1, 4, 0, 4, 3, 0, 3, 2, 0, 2, 1}));
    EXPECT_EQ(countFacingWrong(*b, kMinusZ), 0u);

    // Appended to existing geometry, the indices start at the vertex count.
    auto more = newBuilder();
    // Three coinciding points add three vertices and three indices, so the disc's own vertices
    // start at 3 and its indices at position 3.
    more->addTriangleByVertices(Vec3f(), Vec3f(), Vec3f());
    GeometryUtils::createDisc(0.085, 20, more.p());
    const Points v = vertexList(*more);
    ASSERT_EQ(v.size(), 3u + 21u);
    // Skips the three earlier vertices and the centre to reach rim slice 7. With 20 slices its
    // angle is 7 * 18 = 126 degrees, giving x = -sin(126) * 0.085 and y = cos(126) * 0.085.
    EXPECT_EQ(v[3 + 1 + 7],
              Vec3f(static_cast<float>(-0.06876644452187054), static_cast<float>(-0.04996174644486021), 0));
    const Indices idx = triangleIndices(*more);
    ASSERT_EQ(idx.size(), 3u + 60u);
    // The first triangle closes the rim: centre 3, first rim vertex 4, last rim vertex 4 + 19 =
    // 23.
    EXPECT_EQ(Indices(idx.begin() + 3, idx.begin() + 6), (Indices{3, 4, 23}));
    EXPECT_EQ(Indices(idx.end() - 3, idx.end()), (Indices{3, 5, 4}));
}

TEST(GeometryUtils, DiscWithRingsAndAnnulusFaceMinusZ) {
    auto rings = newBuilder();
    GeometryUtils::createDiscWithRings(2.0, 4, 2, rings.p());
    const Points v = vertexList(*rings);
    // One centre plus two rings of four. Ring r starts at 1 + 4 * r, so vertex 1 lies at radius 1
    // and vertex 5 at radius 2.
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[1], Vec3f(-0.0f, 1, 0));
    EXPECT_EQ(v[5], Vec3f(-0.0f, 2, 0));
    const Indices idx = triangleIndices(*rings);
    // Four triangles around the centre, then four quads of two triangles between the rings.
    ASSERT_EQ(idx.size(), 3u * 12u);
    EXPECT_EQ(Indices(idx.begin(), idx.begin() + 3), (Indices{0, 1, 4}));
    // First quad between the rings: (in0, in1, out1, out0).
    EXPECT_EQ(Indices(idx.begin() + 12, idx.begin() + 18), (Indices{1, 2, 6, 1, 6, 5}));
    EXPECT_EQ(countFacingWrong(*rings, kMinusZ), 0u);

    auto annulus = newBuilder();
    GeometryUtils::createAnnulus(2.0, 1.0, 4, annulus.p());
    const Points a = vertexList(*annulus);
    ASSERT_EQ(a.size(), 8u);
    // Inner and outer vertices alternate here, unlike the ring by ring layout above: slice s has
    // its inner vertex at 2 * s and its outer one at 2 * s + 1.
    EXPECT_EQ(a[0], Vec3f(-0.0f, 1, 0));
    EXPECT_EQ(a[1], Vec3f(-0.0f, 2, 0));
    const Indices t = triangleIndices(*annulus);
    ASSERT_EQ(t.size(), 3u * 8u);
    EXPECT_EQ(Indices(t.begin(), t.begin() + 6), (Indices{0, 3, 1, 2, 3, 0}));
    // The last quad wraps from slice 3 (6 and 7) to slice 0 (0 and 1). It is split along the
    // diagonal 0-7, from the next slice's inner vertex to the current outer one, while the first
    // quad is split along 0-3, from the current inner vertex to the next outer one.
    EXPECT_EQ(Indices(t.end() - 6, t.end()), (Indices{0, 1, 7, 0, 7, 6}));
    EXPECT_EQ(countFacingWrong(*annulus, kMinusZ), 0u);
}

TEST(GeometryUtils, ConeVariants) {
    struct Case {
        bool withSides, closedBottom, singleApex;
        size_t vertices, triangles;
    };
    const unsigned int n = 6;
    // The n rim vertices come first, followed by one shared apex or by n apexes, one per side. A
    // closed bottom adds its own n + 1 vertices. Switching the sides off drops their triangles but
    // not their vertices, so the last case has n + 1 vertices and no triangle.
    const std::vector<Case> cases = {
        {true, true, true, n + 1 + n + 1, 2 * n},
        {true, false, false, 2 * n, n},
        {false, true, true, n + 1 + n + 1, n},
        {false, false, true, n + 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.withSides << c.closedBottom << c.singleApex);
        auto b = newBuilder();
        GeometryUtils::createCone(2.0f, 3.0f, n, c.withSides, c.closedBottom, c.singleApex, b.p());
        const Points v = vertexList(*b);
        ASSERT_EQ(v.size(), c.vertices);
        EXPECT_EQ(triangleIndices(*b).size(), 3 * c.triangles);
        EXPECT_EQ(v[0], Vec3f(-0.0f, 2, 0));
        EXPECT_EQ(v[n], Vec3f(0, 0, 3));
        if (c.withSides) {
            const Indices idx = triangleIndices(*b);
            EXPECT_EQ(Indices(idx.begin(), idx.begin() + 3), (Indices{0, 1, n}));
            EXPECT_EQ(idx[3 * (n - 1) + 1], 0u);
            // The last side goes from rim vertex n - 1 back to 0. For n = 6 its apex is vertex 6
            // when shared and 11 when each side has its own.
            EXPECT_EQ(idx[3 * (n - 1) + 2], c.singleApex ? n : 2 * n - 1);
            // Sides face away from the axis, the base faces -z.
            auto sides = newBuilder();
            // Built again without the base, because base triangles have no radial component in
            // their normals and would fail the check.
            GeometryUtils::createCone(2.0f, 3.0f, n, true, false, c.singleApex, sides.p());
            EXPECT_EQ(countFacingWrong(*sides, kRadial), 0u);
        }
        if (c.closedBottom) {
            // Base triangles follow the n side triangles, or start at 0 when there are no sides.
            EXPECT_EQ(countFacingWrong(*b, kMinusZ, c.withSides ? n : 0), 0u);
        }
    }
}

TEST(GeometryUtils, SphereCallOrderAndOutwardFaces) {
    wvk::ref<LoggingBuilder> b(new LoggingBuilder);
    b->addTriangleByVertices(Vec3f(), Vec3f(), Vec3f());
    // Clears what the dummy triangle logged, so that the positions below count from the start of
    // createSphere.
    b->calls.clear();
    GeometryUtils::createSphere(2.0, 4, 3, b.p());
    // Six indices are the pole, the four ring vertices and the first of them again to close the
    // fan. Its four triangles take entries 1 to 4, which puts the strip at 5. The strip's four
    // quads log three entries each, 6 to 17, so the second fan is at 18.
    EXPECT_EQ(b->calls[0], "fan 6");
    EXPECT_EQ(b->calls[5], "quadStrip 10");
    EXPECT_EQ(b->calls[18], "fan 6");
    // Vertices are added after all the indices, so the indices refer to vertices the builder does
    // not hold yet. They must be based on the vertex count found at the start, 3 here.
    EXPECT_EQ(b->calls.back(), "vertices 10");

    const Points v = vertexList(*b);
    // Two poles and two rings of four: the first pole is vertex 3, the rings are 4 to 7 and 8 to
    // 11, and the second pole is 12.
    ASSERT_EQ(v.size(), 3u + 10u);
    EXPECT_EQ(v[3], Vec3f(0, 0, 2));
    EXPECT_EQ(v[12], Vec3f(0, 0, -2));
    // Three stacks put the first ring 60 degrees from the pole, so its first vertex has y = 2 *
    // sin(60), about 1.73, and z = 2 * cos(60) = 1.
    EXPECT_EQ(v[4].y(), static_cast<float>(std::sin(3.141592653589793 / 3) * 2.0));
    EXPECT_EQ(v[4].z(), static_cast<float>(std::cos(3.141592653589793 / 3) * 2.0));

    const Indices idx = triangleIndices(*b);
    ASSERT_EQ(idx.size(), 3u * (1 + 4 + 8 + 4));
    EXPECT_EQ(Indices(idx.begin() + 3, idx.begin() + 6), (Indices{3, 4, 5}));
    // The strip's first quad (ring1[0], ring2[0], ring2[1], ring1[1]).
    EXPECT_EQ(Indices(idx.begin() + 15, idx.begin() + 21), (Indices{4, 8, 9, 4, 9, 5}));
    EXPECT_EQ(Indices(idx.end() - 12, idx.end() - 9), (Indices{12, 11, 10}));
    // Starts at triangle 1 because the dummy triangle has a zero normal and would be counted.
    EXPECT_EQ(countFacingWrong(*b, kFromOrigin, 1), 0u);

    // Two stacks: the equator ring alone and no strip.
    wvk::ref<LoggingBuilder> two(new LoggingBuilder);
    GeometryUtils::createSphere(1.0, 5, 2, two.p());
    // A strip for five slices would carry 2 * (5 + 1) = 12 indices, so this is the text it would
    // have logged.
    EXPECT_EQ(std::count(two->calls.begin(), two->calls.end(), "quadStrip 12"), 0);
    EXPECT_EQ(two->vertexCount(), 7u);
    EXPECT_EQ(countFacingWrong(*two, kFromOrigin), 0u);
}

TEST(GeometryUtils, CylinderFrustumCountsAndFacing) {
    struct Case {
        bool outward, closedBottom, closedTop;
        unsigned int segments;
        size_t vertices, triangles;
    };
    const unsigned int n = 8;
    // Sides have segments + 1 rings of n vertices and 2 * n triangles per segment; a cap adds n +
    // 1 vertices and n triangles. Zero segments leave just the caps, which is also the case where
    // dividing by the segment count would go wrong.
    const std::vector<Case> cases = {
        {true, false, false, 1, 2 * n, 2 * n},
        {true, true, true, 1, 2 * n + 2 * (n + 1), 4 * n},
        {false, false, false, 3, 4 * n, 6 * n},
        {true, true, true, 0, 2 * (n + 1), 2 * n},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outward << c.closedBottom << c.closedTop << c.segments);
        auto b = newBuilder();
        GeometryUtils::createCylinderFrustum(2.0f, 1.0f, 4.0f, 0.5f, -0.5f, n, c.outward, c.closedBottom, c.closedTop,
                                             c.segments, b.p());
        const Points v = vertexList(*b);
        EXPECT_EQ(v.size(), c.vertices);
        EXPECT_EQ(triangleIndices(*b).size(), 3 * c.triangles);
        // One infinite or NaN coordinate makes the sum non-finite, so a single test covers all
        // three.
        for (const Vec3f& p : v) EXPECT_TRUE(std::isfinite(p.x() + p.y() + p.z()));

        const size_t sideTriangles = 2 * n * c.segments;
        if (c.segments > 0) {
            EXPECT_EQ(v[0], Vec3f(-0.0f, 2, 0));
            // First vertex of the top ring: (0, 1) at radius 1, moved by the top offset (0.5,
            // -0.5) to (0.5, 0.5).
            EXPECT_EQ(v[n * c.segments], Vec3f(0.5f, 0.5f, 4));
            // Side faces away from the sheared axis, or towards it.
            auto side = [&c](const Vec3f& p) {
                // At height z the axis has moved by t times the top offset, (0.5 * t, -0.5 * t).
                // Subtracting that gives the radial direction at that height, which plain kRadial
                // would get wrong for a sheared shape.
                const float t = p.z() / 4.0f;
                const Vec3f r(p.x() - 0.5f * t, p.y() + 0.5f * t, 0);
                return c.outward ? r : -r;
            };
            const Indices idx = triangleIndices(*b);
            const Points all = vertexList(*b);
            for (size_t t = 0; t < sideTriangles; ++t) {
                EXPECT_GT(triangleNormal(all, idx, t) * side(triangleCentroid(all, idx, t)), 0.0f) << t;
            }
        }
        if (c.closedBottom && c.closedTop) {
            // Bottom cap faces -z at z = 0, top cap +z on the shifted top.
            const Points caps(v.end() - 2 * (n + 1), v.end());
            // The caps are the last 2 * (n + 1) vertices, bottom first, each starting with its
            // centre.
            EXPECT_EQ(caps[0], Vec3f(0, 0, 0));
            EXPECT_EQ(caps[n + 1], Vec3f(0.5f, -0.5f, 4));
            EXPECT_NEAR(caps[n + 2].y(), 0.5f, 1e-6f);
            EXPECT_EQ(caps[n + 2].z(), 4.0f);
            // Checks one run of triangles against one direction. The caps face opposite ways, so
            // they need separate runs, found by skipping the side triangles and then the n bottom
            // triangles.
            auto bottomThenTop = [&](size_t first, const std::function<Vec3f(const Vec3f&)>& dir, size_t count) {
                const Indices idx = triangleIndices(*b);
                for (size_t t = first; t < first + count; ++t) {
                    EXPECT_GT(triangleNormal(v, idx, t) * dir(triangleCentroid(v, idx, t)), 0.0f) << t;
                }
            };
            bottomThenTop(sideTriangles, kMinusZ, n);
            bottomThenTop(sideTriangles + n, kPlusZ, n);
        }
    }
}

TEST(GeometryUtils, CylinderFrustumQuadsHaveOwnVertices) {
    const unsigned int n = 6;
    auto shared = newBuilder();
    GeometryUtils::createCylinderFrustum(1.0f, 1.0f, 2.0f, 0, 0, n, true, false, false, 2, shared.p());
    auto quads = newBuilder();
    GeometryUtils::createCylinderFrustumQuads(1.0f, 1.0f, 2.0f, 0, 0, n, true, false, true, 2, quads.p());
    const Points s = vertexList(*shared);
    const Points q = vertexList(*quads);
    // Two segments of n quads with four vertices each, and a top cap of n + 1: 48 + 7 = 55 for n =
    // 6.
    ASSERT_EQ(q.size(), 4 * 2 * n + (n + 1));
    EXPECT_EQ(triangleIndices(*quads).size(), 3u * (4 * n + n));
    // Quad (ring0[0], ring0[1], ring1[1], ring1[0]) of the second segment.
    EXPECT_EQ(q[4 * n + 0], s[n + 0]);
    EXPECT_EQ(q[4 * n + 1], s[n + 1]);
    EXPECT_EQ(q[4 * n + 2], s[2 * n + 1]);
    EXPECT_EQ(q[4 * n + 3], s[2 * n]);
    // The closing slice is computed at n * delta, not taken from slice 0.
    EXPECT_EQ(q[4 * (n - 1) + 1].x(), static_cast<float>(-std::sin(n * (6.283185307179586 / n))));
    // In double, sin(n * delta) is tiny but not zero, so the two sides of the seam differ
    // slightly. Comparing seam vertices for exact equality would fail.
    EXPECT_NE(q[4 * (n - 1) + 1].x(), s[0].x());
    EXPECT_EQ(countFacingWrong(*quads, kPlusZ, 4 * n), 0u);

    auto outward = newBuilder();
    GeometryUtils::createCylinderFrustumQuads(1.0f, 1.0f, 2.0f, 0, 0, n, true, false, false, 2, outward.p());
    EXPECT_EQ(countFacingWrong(*outward, kRadial), 0u);
    auto inward = newBuilder();
    GeometryUtils::createCylinderFrustumQuads(1.0f, 1.0f, 2.0f, 0, 0, n, false, false, false, 2, inward.p());
    // Inward quads list their corners in the opposite order, so the second corner here is the
    // fourth one of the outward quad.
    EXPECT_EQ(vertexList(*inward)[1], q[3]);
    EXPECT_EQ(countFacingWrong(*inward, [](const Vec3f& c) { return -kRadial(c); }), 0u);
}

TEST(GeometryUtils, BoxFormsFaceOutward) {
    auto minMax = newBuilder();
    GeometryUtils::createBox(Vec3f(0, 0, 0), Vec3f(1, 1, 1), minMax.p());
    const Points v = vertexList(*minMax);
    // Six faces with four vertices of their own, since corners are not shared between faces; two
    // triangles per face give the 36 indices.
    ASSERT_EQ(v.size(), 24u);
    EXPECT_EQ(Points(v.begin(), v.begin() + 4),
              (Points{Vec3f(0, 0, 0), Vec3f(0, 1, 0), Vec3f(1, 1, 0), Vec3f(1, 0, 0)}));
    const Indices idx = triangleIndices(*minMax);
    ASSERT_EQ(idx.size(), 36u);
    EXPECT_EQ(Indices(idx.begin(), idx.begin() + 6), (Indices{0, 1, 2, 0, 2, 3}));
    // The box spans 0 to 1, so directions are taken from its middle. Measured from the origin, the
    // three faces through the origin would give a zero dot product and count as wrong.
    const auto fromCentre = [](const Vec3f& c) { return c - Vec3f(0.5f, 0.5f, 0.5f); };
    EXPECT_EQ(countFacingWrong(*minMax, fromCentre), 0u);

    auto centred = newBuilder();
    GeometryUtils::createBox(Vec3f(0.5f, 0.5f, 0.5f), 1.0f, 1.0f, 1.0f, centred.p());
    // Exact comparison works because 0.5 plus or minus half of 1 has no rounding in float.
    EXPECT_EQ(vertexList(*centred), v);

    auto corners = newBuilder();
    // Corners go counter-clockwise seen from +z, first at z = 0 and then, in the same order, at z
    // = 1.
    const Vec3f p[8] = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(1, 1, 0), Vec3f(0, 1, 0),
                        Vec3f(0, 0, 1), Vec3f(1, 0, 1), Vec3f(1, 1, 1), Vec3f(0, 1, 1)};
    GeometryUtils::createBox(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], corners.p());
    EXPECT_EQ(vertexList(*corners), v);
    EXPECT_EQ(triangleIndices(*corners), triangleIndices(*minMax));
}

TEST(GeometryUtils, PatchRowsAndQuads) {
    auto b = newBuilder();
    b->addTriangleByVertices(Vec3f(), Vec3f(), Vec3f());
    // The two vectors are steps per cell, not the full extent: two cells of (2, 0, 0) from x = 1
    // give columns at 1, 3 and 5. Points number (2 + 1) * (1 + 1) = 6, stored row by row along u.
    GeometryUtils::createPatch(Vec3f(1, 1, 1), Vec3f(2, 0, 0), Vec3f(0, 3, 0), 2, 1, b.p());
    const Points v = vertexList(*b);
    ASSERT_EQ(v.size(), 3u + 6u);
    EXPECT_EQ(Points(v.begin() + 3, v.end()),
              (Points{Vec3f(1, 1, 1), Vec3f(3, 1, 1), Vec3f(5, 1, 1), Vec3f(1, 4, 1), Vec3f(3, 4, 1), Vec3f(5, 4, 1)}));
    const Indices idx = triangleIndices(*b);
    // Quads (p(1,0), p(0,0), p(0,1), p(1,1)) and the next, offset by 3.
    EXPECT_EQ(Indices(idx.begin() + 3, idx.end()), (Indices{6, 3, 4, 6, 4, 7, 7, 4, 5, 7, 5, 8}));
    EXPECT_EQ(countFacingWrong(*b, kPlusZ, 1), 0u);
}

TEST(GeometryUtils, GridIndices) {
    struct Case {
        bool quads;
        unsigned int u, v, offset;
        bool ccw;
        Indices expected;
    };
    // u and v count points, not cells, so 3 x 2 makes two quads. Point (column, row) has index
    // offset + row * u + column: with u = 3 and offset 10 the first quad is 13, 10, 11, 14. The
    // triangle form splits a quad a, b, c, d into a, b, c and a, c, d.
    const std::vector<Case> cases = {
        {true, 2, 2, 0, true, {2, 0, 1, 3}},
        {true, 2, 2, 0, false, {0, 2, 3, 1}},
        {false, 2, 2, 0, true, {2, 0, 1, 2, 1, 3}},
        {false, 2, 2, 0, false, {0, 2, 3, 0, 3, 1}},
        {true, 3, 2, 10, true, {13, 10, 11, 14, 14, 11, 12, 15}},
        {true, 2, 3, 0, true, {2, 0, 1, 3, 4, 2, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quads << " " << c.u << "x" << c.v << " " << c.ccw);
        // Appended after what the array holds.
        wvk::ref<Array<unsigned int>> a = uintArray({99});
        if (c.quads) {
            GeometryUtils::appendGridQuadIndices(c.u, c.v, c.offset, c.ccw, a.p());
        } else {
            GeometryUtils::appendGridTriangleIndices(c.u, c.v, c.offset, c.ccw, a.p());
        }
        Indices expected{99};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(Indices(a->ptr(), a->ptr() + a->size()), expected);
    }
}

TEST(GeometryUtils, RemoveUnusedVertices) {
    AssertRecorder rec(0);
    wvk::ref<Array<unsigned int>> newIndices(new Array<unsigned int>);
    wvk::ref<Array<unsigned int>> mapping(new Array<unsigned int>);
    GeometryUtils::removeUnusedVertices(*uintArray({5, 2, 5}), newIndices.p(), mapping.p(), 6);
    // The mapping lists the used old indices once each in ascending order, and a new index is a
    // position in it: 2 becomes 0 and 5 becomes 1.
    EXPECT_EQ(Indices(mapping->ptr(), mapping->ptr() + mapping->size()), (Indices{2, 5}));
    EXPECT_EQ(Indices(newIndices->ptr(), newIndices->ptr() + newIndices->size()), (Indices{1, 0, 1}));

    // Left untouched: no indices, no vertices, or an index out of range.
    GeometryUtils::removeUnusedVertices(Array<unsigned int>(), newIndices.p(), mapping.p(), 6);
    GeometryUtils::removeUnusedVertices(*uintArray({0}), newIndices.p(), mapping.p(), 0);
    EXPECT_TRUE(rec.take().empty());
    // Index 6 is just past a count of 6. The valid 1 before it must leave no trace either, so both
    // outputs are expected to hold the first call's results.
    GeometryUtils::removeUnusedVertices(*uintArray({1, 6}), newIndices.p(), mapping.p(), 6);
    EXPECT_EQ(rec.take(), Strings{"indices[i] < maxVertexCount"});
    EXPECT_EQ(mapping->size(), 2u);
    EXPECT_EQ(Indices(newIndices->ptr(), newIndices->ptr() + newIndices->size()), (Indices{1, 0, 1}));

    // The input may be one of the outputs.
    wvk::ref<Array<unsigned int>> inPlace = uintArray({7, 3, 3, 9});
    // Works only if the input is read before the output is overwritten. The used values 3, 7, 9
    // become 0, 1, 2, so 7, 3, 3, 9 turns into 1, 0, 0, 2.
    GeometryUtils::removeUnusedVertices(*inPlace, inPlace.p(), mapping.p(), 10);
    EXPECT_EQ(Indices(inPlace->ptr(), inPlace->ptr() + inPlace->size()), (Indices{1, 0, 0, 2}));
    EXPECT_EQ(Indices(mapping->ptr(), mapping->ptr() + mapping->size()), (Indices{3, 7, 9}));
}

TEST(GeometryUtils, QuadTestsAndNormals) {
    const Vec3f a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    EXPECT_TRUE(GeometryUtils::isConvexQuad(a, b, c, d));
    // The same square walked the other way: convexity does not depend on the winding.
    EXPECT_TRUE(GeometryUtils::isConvexQuad(a, d, c, b));
    EXPECT_FALSE(GeometryUtils::isConvexQuad(a, b, Vec3f(0.2f, 0.2f, 0), d)); // dart
    EXPECT_FALSE(GeometryUtils::isConvexQuad(a, c, b, d)); // bow tie
    EXPECT_FALSE(GeometryUtils::isConvexQuad(a, b, b, d)); // degenerate

    EXPECT_EQ(GeometryUtils::quadNormal(a, b, c, d), Vec3f(0, 0, 1));
    EXPECT_EQ(GeometryUtils::quadNormal(Vec3f(0, 0, 0), Vec3f(0, 0, 3), Vec3f(0, 2, 3), Vec3f(0, 2, 0)),
              Vec3f(-1, 0, 0));
    // With no area there is nothing to normalise, and the result is a zero vector rather than NaN.
    EXPECT_EQ(GeometryUtils::quadNormal(a, a, a, a), Vec3f(0, 0, 0));

    const Array<Vec3f> points(std::vector<Vec3f>{a, b, c, d, Vec3f(2, 0, 0)});
    const unsigned int ccw[] = {0, 1, 2, 3};
    const unsigned int cw[] = {3, 2, 1, 0};
    const unsigned int concave[] = {0, 4, 2, 1, 3}; // L-shaped, counter-clockwise
    // Points 0, 1 and 4 lie on the x axis at 0, 1 and 2, so they span no plane.
    const unsigned int collinear[] = {0, 1, 4};
    EXPECT_EQ(GeometryUtils::polygonNormal(points, ccw, 4), Vec3f(0, 0, 1));
    EXPECT_EQ(GeometryUtils::polygonNormal(points, cw, 4), Vec3f(0, 0, -1));
    EXPECT_EQ(GeometryUtils::polygonNormal(points, concave, 3), Vec3f(0, 0, 1));
    EXPECT_EQ(GeometryUtils::polygonNormal(points, collinear, 3), Vec3f(0, 0, 0));
    EXPECT_EQ(GeometryUtils::polygonNormal(points, ccw, 0), Vec3f(0, 0, 0));
}

TEST(GeometryUtils, Project) {
    Vec3d out(7, 7, 7);
    ASSERT_TRUE(GeometryUtils::project(wvk::Mat4d(), 0, 0, 100, 50, Vec3d(0, 0, 0), &out));
    // The range -1 to 1 is mapped to the viewport and depth to 0 to 1, so the origin lands in the
    // middle: (0 + 1) / 2 * 100 = 50.
    EXPECT_EQ(out, Vec3d(50, 25, 0.5));

    // Divides by w and adds the viewport origin.
    wvk::Mat4d m;
    m(3, 3) = 2.0;
    ASSERT_TRUE(GeometryUtils::project(m, 10, -5, 100, 50, Vec3d(1, -1, 1), &out));
    // Dividing by w = 2 gives (0.5, -0.5, 0.5). Then x = 10 + 0.75 * 100, y = -5 + 0.25 * 50 and z
    // = 1.5 / 2.
    EXPECT_EQ(out, Vec3d(85, 7.5, 0.75));

    wvk::Mat4d flat;
    flat(3, 3) = 0.0;
    // Marker values, to show that a failed projection with w = 0 leaves the output alone.
    out = Vec3d(7, 7, 7);
    EXPECT_FALSE(GeometryUtils::project(flat, 0, 0, 100, 50, Vec3d(1, 2, 3), &out));
    EXPECT_EQ(out, Vec3d(7, 7, 7));

    AssertRecorder rec(0);
    EXPECT_FALSE(GeometryUtils::project(wvk::Mat4d(), 0, 0, 100, 50, Vec3d(0, 0, 0), nullptr));
    EXPECT_EQ(rec.take(), Strings{"out"});
}

// Counts that would divide by zero give no geometry; the checks the shapes
// make are still reported.
TEST(GeometryUtils, ZeroCountsGiveNoGeometryUnderContinue) {
    // The reported list holds the expected check expressions in order; an empty one means the
    // shape returns without any check failing.
    struct Case {
        const char* name;
        std::function<void(GeometryBuilderTriangles*)> create;
        Strings reported;
    };
    const std::vector<Case> cases = {
        {"disc", [](GeometryBuilderTriangles* b) { GeometryUtils::createDisc(1, 0, b); }, {"numSlices >= 4"}},
        {"disc without builder",
         [](GeometryBuilderTriangles*) { GeometryUtils::createDisc(1, 8, nullptr); },
         {"builder"}},
        {"disc with no sectors",
         [](GeometryBuilderTriangles* b) { GeometryUtils::createDiscWithRings(1, 0, 2, b); },
         {"numSectors >= 4", "numSectors >= 1"}},
        {"disc with no rings", [](GeometryBuilderTriangles* b) { GeometryUtils::createDiscWithRings(1, 8, 0, b); }, {}},
        {"annulus", [](GeometryBuilderTriangles* b) { GeometryUtils::createAnnulus(2, 1, 0, b); }, {"numSlices >= 4"}},
        {"annulus without builder",
         [](GeometryBuilderTriangles*) { GeometryUtils::createAnnulus(2, 1, 8, nullptr); },
         {"builder"}},
        {"cone", [](GeometryBuilderTriangles* b) { GeometryUtils::createCone(1, 1, 0, true, true, true, b); }, {}},
        {"sphere slices", [](GeometryBuilderTriangles* b) { GeometryUtils::createSphere(1, 0, 4, b); }, {}},
        {"sphere stacks", [](GeometryBuilderTriangles* b) { GeometryUtils::createSphere(1, 8, 0, b); }, {}},
        {"sphere of one stack", [](GeometryBuilderTriangles* b) { GeometryUtils::createSphere(1, 8, 1, b); }, {}},
        {"frustum",
         [](GeometryBuilderTriangles* b) {
             GeometryUtils::createCylinderFrustum(1, 1, 1, 0, 0, 0, true, true, true, 2, b);
         },
         {}},
        {"frustum quads",
         [](GeometryBuilderTriangles* b) {
             GeometryUtils::createCylinderFrustumQuads(1, 1, 1, 0, 0, 0, true, true, true, 2, b);
         },
         {}},
        {"patch",
         [](GeometryBuilderTriangles* b) {
             GeometryUtils::createPatch(Vec3f(), Vec3f(1, 0, 0), Vec3f(0, 1, 0), 0, 3, b);
         },
         {"uCellCount > 0"}},
        {"grid",
         [](GeometryBuilderTriangles*) {
             wvk::ref<Array<unsigned int>> a(new Array<unsigned int>);
             GeometryUtils::appendGridTriangleIndices(0, 1, 0, true, a.p());
             // This case does not touch the builder, so it has to look at its own array.
             EXPECT_EQ(a->size(), 0u);
         },
         {"pointCountU >= 2", "pointCountV >= 2"}},
    };
    AssertRecorder rec(0);
    for (const Case& c : cases) {
        auto b = newBuilder();
        c.create(b.p());
        // The recorder is emptied for each case, so a report cannot be mistaken for one from the
        // next shape.
        EXPECT_EQ(rec.take(), c.reported) << c.name;
        EXPECT_EQ(b->vertexCount(), 0u) << c.name;
        EXPECT_EQ(b->triangles()->size(), 0u) << c.name;
    }

    // Too few slices is only reported: the shape is still built.
    auto three = newBuilder();
    GeometryUtils::createDisc(1, 3, three.p());
    EXPECT_EQ(rec.take(), Strings{"numSlices >= 4"});
    // Centre plus three rim vertices.
    EXPECT_EQ(three->vertexCount(), 4u);
}

} // namespace
} // namespace geometry_utils_test
