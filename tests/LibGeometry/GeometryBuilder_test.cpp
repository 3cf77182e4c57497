/*
 * Checks how a builder breaks quads, strips, fans and polygons down into one flat list of triangle
 * indices, and how it stores and transforms vertices. Indices are not compared with the vertices
 * held, so many cases add triangles to a builder that has no vertices. Table-driven tests give
 * each case a fresh builder, because its lists only grow from call to call. The AssertRecorder
 * decides what a failed check does: with 0 the call carries on and its leftover output can be
 * examined, with 3 it throws.
 */
#include "wvk/GeometryBuilderTriangles.h"

#include "AssertRecorder.h"
#include "GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace geometry_builder_test {
namespace {

using Indices = std::vector<unsigned int>;
using Strings = std::vector<std::string>;
using wvk::Array;
using wvk::GeometryBuilderTriangles;
using wvk::Vec3f;

TEST(GeometryBuilderTriangles, AddVerticesReturnsTheFirstNewIndex) {
    wvk::ref<GeometryBuilderTriangles> b(new GeometryBuilderTriangles);
    Array<Vec3f> none;
    // The result is the vertex count before the call, so adding nothing returns 0 here and 4
    // further down.
    EXPECT_EQ(b->addVertices(none), 0u);
    EXPECT_EQ(b->vertexCount(), 0u);

    const std::vector<Vec3f> two{Vec3f(1, 2, 3), Vec3f(4, 5, 6)};
    EXPECT_EQ(b->addVertices(Array<Vec3f>(two)), 0u);
    // Equal vertices are appended again rather than merged, so this batch starts at 2.
    EXPECT_EQ(b->addVertices(Array<Vec3f>(two)), 2u);
    EXPECT_EQ(b->addVertices(none), 4u);
    EXPECT_EQ(vertexList(*b), (std::vector<Vec3f>{two[0], two[1], two[0], two[1]}));
}

TEST(GeometryBuilderTriangles, CompositeOperationsProduceTriangles) {
    struct Case {
        const char* name;
        std::function<void(GeometryBuilderTriangles&)> add;
        Indices expected;
    };
    // A quad a, b, c, d is cut along the diagonal a-c into a, b, c and a, c, d, so one quad gives
    // six indices. The other quad cases follow the same cut.
    const std::vector<Case> cases = {
        {"quad", [](GeometryBuilderTriangles& b) { b.addQuad(0, 1, 2, 3); }, {0, 1, 2, 0, 2, 3}},
        {"triangles",
         [](GeometryBuilderTriangles& b) {
             b.addTriangles(*uintArray({5, 6, 7, 8, 9, 10}));
         },
         {5, 6, 7, 8, 9, 10}},
        {"signed triangles with index 0",
         [](GeometryBuilderTriangles& b) {
             // Index 0 sits on the edge of the sign check for signed arrays and must pass without
             // a report.
             b.addTriangles(Array<int>(std::vector<int>{2, 0, 1, 0, 3, 4}));
         },
         {2, 0, 1, 0, 3, 4}},
        {"strip",
         [](GeometryBuilderTriangles& b) {
             // Every second triangle swaps its first two indices to keep the winding the same: 1,
             // 2, 3 is emitted as 2, 1, 3.
             b.addTriangleStrip(*uintArray({0, 1, 2, 3, 4}));
         },
         {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {"fan",
         [](GeometryBuilderTriangles& b) {
             // All triangles share the first index, so five indices give 5 - 2 = 3 triangles.
             b.addTriangleFan(*uintArray({0, 1, 2, 3, 4}));
         },
         {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"polygon of 5",
         [](GeometryBuilderTriangles& b) {
             b.addPolygon(*uintArray({0, 1, 2, 3, 4}));
         },
         {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"polygon of 4",
         [](GeometryBuilderTriangles& b) {
             b.addPolygon(*uintArray({0, 1, 2, 3}));
         },
         {0, 1, 2, 0, 2, 3}},
        {"polygon of 3",
         [](GeometryBuilderTriangles& b) {
             b.addPolygon(*uintArray({7, 8, 9}));
         },
         {7, 8, 9}},
        {"quads",
         [](GeometryBuilderTriangles& b) {
             b.addQuads(*uintArray({0, 1, 2, 3, 4, 5, 6, 7}));
         },
         {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"signed quads",
         [](GeometryBuilderTriangles& b) {
             b.addQuads(Array<int>(std::vector<int>{3, 2, 1, 0}));
         },
         {3, 2, 1, 3, 1, 0}},
        {"quad strip",
         [](GeometryBuilderTriangles& b) {
             // Indices come in pairs and each quad crosses over its second pair: 0, 1, 3, 2 and
             // then 2, 3, 5, 4. Taking them in plain order would twist the quad.
             b.addQuadStrip(*uintArray({0, 1, 2, 3, 4, 5}));
         },
         {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}},
    };
    AssertRecorder rec;
    for (const Case& c : cases) {
        wvk::ref<GeometryBuilderTriangles> b(new GeometryBuilderTriangles);
        c.add(*b);
        EXPECT_EQ(triangleIndices(*b), c.expected) << c.name;
        // Well-formed input must trigger no check; take() also empties the recorder for the next
        // case.
        EXPECT_TRUE(rec.take().empty()) << c.name;
    }
}

TEST(GeometryBuilderTriangles, CompositeOperationsGoThroughTheVirtualPrimitives) {
    // This subclass logs each primitive as it is called, which shows that the composite calls can
    // be intercepted by overriding. A polygon of four is passed on as a quad, and that quad as two
    // triangles.
    wvk::ref<LoggingBuilder> b(new LoggingBuilder);
    b->addPolygon(*uintArray({0, 1, 2, 3}));
    b->addQuadStrip(*uintArray({0, 1, 2, 3}));
    EXPECT_EQ(b->calls, (Strings{"quad", "triangle", "triangle", "quadStrip 4", "quad", "triangle", "triangle"}));

    // Clears just the log. The four triangles added so far stay in the builder and lead the index
    // list checked below.
    b->calls.clear();
    b->addTriangleByVertices(Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0));
    b->addQuadByVertices(Vec3f(0, 0, 1), Vec3f(1, 0, 1), Vec3f(1, 1, 1), Vec3f(0, 1, 1));
    // The vertices have to go in first, because the index returned for them is what the triangle
    // or quad is built from. The second shape starts at 3, giving 3, 4, 5 and 3, 5, 6.
    EXPECT_EQ(b->calls, (Strings{"vertices 3", "triangle", "vertices 4", "quad", "triangle", "triangle"}));
    // Indices follow the vertices already held.
    EXPECT_EQ(triangleIndices(*b), (Indices{0, 1, 2, 0, 2, 3, 0, 1, 3, 0, 3, 2, 0, 1, 2, 3, 4, 5, 3, 5, 6}));
    EXPECT_EQ(vertexList(*b)[6], Vec3f(0, 1, 1));
}

TEST(GeometryBuilderTriangles, TransformVertexRange) {
    wvk::ref<GeometryBuilderTriangles> b(new GeometryBuilderTriangles);
    b->addVertices(Array<Vec3f>(std::vector<Vec3f>{Vec3f(1, 2, 3), Vec3f(4, 5, 6), Vec3f(7, 8, 9)}));
    // A row-3 entry that a division by w would reveal.
    wvk::Mat4f m(0, 1, 0, 10, 2, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 5);

    // The arguments are the first and last index, both included, so 2 to 1 is an empty range and 0
    // to 0 is one vertex.
    b->transformVertexRange(2, 1, m);
    EXPECT_EQ(vertexList(*b), (std::vector<Vec3f>{Vec3f(1, 2, 3), Vec3f(4, 5, 6), Vec3f(7, 8, 9)}));

    b->transformVertexRange(0, 0, m);
    // The matrix swaps x and y, doubling the old x: 2 + 10 = 12, 2*1 + 20 = 22 and 3 + 30 = 33.
    // Dividing by w = 5 would have given 2.4 for x.
    EXPECT_EQ(vertexList(*b), (std::vector<Vec3f>{Vec3f(12, 22, 33), Vec3f(4, 5, 6), Vec3f(7, 8, 9)}));

    // A range past the end stops at the last vertex.
    b->transformVertexRange(1, 100, wvk::Mat4f::fromTranslation(Vec3f(0, 0, 1)));
    EXPECT_EQ(vertexList(*b), (std::vector<Vec3f>{Vec3f(12, 22, 33), Vec3f(4, 5, 7), Vec3f(7, 8, 10)}));
}

TEST(GeometryBuilderTriangles, ArraysAreCopies) {
    wvk::ref<GeometryBuilderTriangles> b(new GeometryBuilderTriangles);
    EXPECT_EQ(b->vertices()->size(), 0u);
    EXPECT_EQ(b->triangles()->size(), 0u);
    EXPECT_EQ(b->trianglesUShort()->size(), 0u);

    // 65537 is one more than 16 bits can count, so the narrow copy keeps 65537 - 65536 = 1, while
    // 65535 still fits.
    b->addTriangle(65537, 65535, 7);
    wvk::ref<Array<unsigned short>> narrow = b->trianglesUShort();
    ASSERT_EQ(narrow->size(), 3u);
    EXPECT_EQ((*narrow)[0], 1);
    EXPECT_EQ((*narrow)[1], 65535);
    EXPECT_EQ((*narrow)[2], 7);

    wvk::ref<Array<unsigned int>> wide = b->triangles();
    // A count of 1 means the caller is the sole owner of a new array, so the write below cannot
    // reach the builder.
    EXPECT_EQ(wide->refCount(), 1);
    (*wide)[0] = 0;
    EXPECT_EQ(triangleIndices(*b)[0], 65537u);
}

// With the continue action, short arrays add nothing and never read past
// their end (the arrays hold exactly their elements, so ASan would see it).
TEST(GeometryBuilderTriangles, FailedChecksUnderContinue) {
    struct Case {
        const char* name;
        std::function<void(GeometryBuilderTriangles&)> add;
        // Failed checks in the order they are reported, followed by the indices that the call
        // still adds.
        Strings reported;
        Indices expected;
    };
    const std::vector<Case> cases = {
        {"fan of 2",
         [](GeometryBuilderTriangles& b) {
             // Two indices make 2 - 2 = 0 triangles, so the count check fails as well. The empty
             // fan below must not let 0 - 2 wrap round to a huge count.
             b.addTriangleFan(*uintArray({0, 1}));
         },
         {"numIndices >= 3", "numTriangles >= 1"},
         {}},
        {"fan of 0",
         [](GeometryBuilderTriangles& b) { b.addTriangleFan(Array<unsigned int>()); },
         {"numIndices >= 3", "numTriangles >= 1"},
         {}},
        {"strip of 1",
         [](GeometryBuilderTriangles& b) { b.addTriangleStrip(*uintArray({0})); },
         {"numIndices >= 3", "numTriangles >= 1"},
         {}},
        {"polygon of 2",
         [](GeometryBuilderTriangles& b) {
             // There is one report here and no triangle count check, unlike the fan of the same
             // length.
             b.addPolygon(*uintArray({0, 1}));
         },
         {"numIndices >= 3"},
         {}},
        {"quad strip of 3",
         [](GeometryBuilderTriangles& b) {
             b.addQuadStrip(*uintArray({0, 1, 2}));
         },
         {"numIndices >= 4", "numIndices % 2 == 0", "numQuads >= 1"},
         {}},
        {"quad strip of 0",
         [](GeometryBuilderTriangles& b) { b.addQuadStrip(Array<unsigned int>()); },
         {"numIndices >= 4", "numQuads >= 1"},
         {}},
        {"quad strip of 5",
         [](GeometryBuilderTriangles& b) {
             // The first four indices still form a quad and the odd fifth one is dropped.
             b.addQuadStrip(*uintArray({0, 1, 2, 3, 4}));
         },
         {"numIndices % 2 == 0"},
         {0, 1, 3, 0, 3, 2}},
        {"triangles of 4",
         [](GeometryBuilderTriangles& b) {
             // 4 / 3 gives one whole triangle, and 3 * 1 differs from 4, hence the second report.
             // The last index is left out.
             b.addTriangles(*uintArray({0, 1, 2, 3}));
         },
         {"numIndices % 3 == 0", "3*numTriangles == numIndices"},
         {0, 1, 2}},
        {"triangles of 2",
         [](GeometryBuilderTriangles& b) {
             b.addTriangles(*uintArray({0, 1}));
         },
         {"numIndices >= 3", "numIndices % 3 == 0", "numTriangles >= 1", "3*numTriangles == numIndices"},
         {}},
        {"quads of 6",
         [](GeometryBuilderTriangles& b) {
             b.addQuads(*uintArray({0, 1, 2, 3, 4, 5}));
         },
         {"numIndices % 4 == 0", "4*numQuads == numIndices"},
         {0, 1, 2, 0, 2, 3}},
        {"quads of 3",
         [](GeometryBuilderTriangles& b) {
             b.addQuads(Array<int>(std::vector<int>{0, 1, 2}));
         },
         {"numIndices >= 4", "numIndices % 4 == 0", "numQuads >= 1", "4*numQuads == numIndices"},
         {}},
        {"negative triangle index",
         [](GeometryBuilderTriangles& b) {
             // The negative index is reported but still stored: -1 becomes FFFFFFFF as an unsigned
             // value.
             b.addTriangles(Array<int>(std::vector<int>{0, -1, 2}));
         },
         {"indices[i] >= 0"},
         {0, 0xFFFFFFFFu, 2}},
        {"negative quad index",
         [](GeometryBuilderTriangles& b) {
             // -2 is reported once, as checks run per input index, and ends up only in the second
             // triangle of the quad.
             b.addQuads(Array<int>(std::vector<int>{0, 1, 2, -2}));
         },
         {"indices[i] >= 0"},
         {0, 1, 2, 0, 2, 0xFFFFFFFEu}},
    };
    AssertRecorder rec(0);
    for (const Case& c : cases) {
        wvk::ref<GeometryBuilderTriangles> b(new GeometryBuilderTriangles);
        c.add(*b);
        EXPECT_EQ(rec.take(), c.reported) << c.name;
        EXPECT_EQ(triangleIndices(*b), c.expected) << c.name;
    }
}

TEST(GeometryBuilderTriangles, FailedCheckNamesTheBuilderSource) {
    AssertRecorder rec(3);
    wvk::ref<GeometryBuilderTriangles> b(new GeometryBuilderTriangles);
    try {
        b->addPolygon(*uintArray({0, 1}));
        // Reached only if the check did not throw; without it a silent return would pass the test.
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("Assertion: numIndices >= 3"), std::string::npos) << what;
        EXPECT_NE(what.find("File: LibGeometry/wvkGeometryBuilder"), std::string::npos) << what;
    }
    // The throw comes before anything is added, so the builder is still empty.
    EXPECT_EQ(b->triangles()->size(), 0u);
}

} // namespace
} // namespace geometry_builder_test
