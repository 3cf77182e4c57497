/*
 * Checks how a drawable's geometry is built and rewritten, comparing positions, indices, reports
 * and object identities on the CPU without drawing anything. Small helpers wrap literal values
 * into arrays and primitive sets, and flatten the results back into vectors, so that a test can
 * compare whole contents at once. The tests then run normals, face lists, vertex-array building,
 * transforming, merging, 16-bit conversion and welding on these drawables. Where reports matter, a
 * recorder is created before the calls and emptied with take(), so each check sees only what was
 * reported since the previous one. Contents do not reveal the index width or whether an object was
 * replaced, so casts and pointer comparisons check those separately.
 */
#include "AssertRecorder.h"

#include "wvk/Collection.h"
#include "wvk/DrawableGeo.h"
#include "wvk/PrimitiveSetIndexedUInt.h"
#include "wvk/PrimitiveSetIndexedUIntScoped.h"
#include "wvk/PrimitiveSetIndexedUShort.h"
#include "wvk/PrimitiveSetIndexedUShortScoped.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace drawable_geo_building_test {
namespace {

using wvk::Array;
using wvk::DrawableGeo;
using wvk::PrimitiveSet;
using wvk::PrimitiveSetIndexedUInt;
using wvk::PrimitiveSetIndexedUIntScoped;
using wvk::PrimitiveSetIndexedUShort;
using wvk::PrimitiveSetIndexedUShortScoped;
using wvk::ref;
using wvk::Vec3d;
using wvk::Vec3f;

// The returned ref keeps the new array alive to the end of the calling expression, so its raw
// pointer can be handed straight to a setter that keeps its own reference.
ref<Array<Vec3f>> vec3fs(const std::vector<Vec3f>& v) {
    return new Array<Vec3f>(v);
}
ref<Array<uint32_t>> uints(const std::vector<uint32_t>& v) {
    return new Array<uint32_t>(v);
}

// A null array becomes an empty vector, which makes a missing array and an array of size zero look
// alike. Tests that care about the difference compare the pointer with nullptr themselves.
std::vector<Vec3f> values(const Array<Vec3f>* a) {
    return a ? std::vector<Vec3f>(a->ptr(), a->ptr() + a->size()) : std::vector<Vec3f>();
}
std::vector<uint32_t> values(const Array<uint32_t>* a) {
    return a ? std::vector<uint32_t>(a->ptr(), a->ptr() + a->size()) : std::vector<uint32_t>();
}

// Reads through the set's own index(), so a scoped set yields only the indices in its range, and
// 16-bit and 32-bit sets compare alike. The element width is lost here and needs a cast to check.
std::vector<uint32_t> indicesOf(const PrimitiveSet* set) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < set->indexCount(); ++i) out.push_back(set->index(i));
    return out;
}

// Without a set the drawable has positions but no primitive sets. A freshly allocated set may be
// passed, as the drawable then holds it.
ref<DrawableGeo> makeGeo(const std::vector<Vec3f>& positions, PrimitiveSet* set = nullptr) {
    ref<DrawableGeo> geo = new DrawableGeo;
    geo->setVertexArray(vec3fs(positions).p());
    if (set) geo->addPrimitiveSet(set);
    return geo;
}

// Always builds a 32-bit set, however small the indices are, so any 16-bit set found later must
// come from the operation under test.
ref<DrawableGeo> makeGeo(const std::vector<Vec3f>& positions, wvk::PrimitiveType type,
                         const std::vector<uint32_t>& indices) {
    return makeGeo(positions, new PrimitiveSetIndexedUInt(type, uints(indices).p()));
}

// Compares each component with a small tolerance, because normalizing a sum of several normals
// rounds. Normals that come out exact are compared with == instead.
void expectNear(const Vec3f& actual, const Vec3f& expected, const std::string& what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6f) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6f) << what;
    EXPECT_NEAR(actual.z(), expected.z(), 1e-6f) << what;
}

// Rotations of a triangle are the same face with the same winding.
bool sameTriangle(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    // Tries the three rotations of a: {0, 1, 2} matches {1, 2, 0} after one step, but never {0, 2,
    // 1}, which is the opposite winding. The first vector must hold at least three entries, as it
    // is indexed without a check.
    for (int r = 0; r < 3; ++r) {
        if (a == b) return true;
        // The braces copy all three values before the assignment begins, so a can be read while it
        // is being replaced.
        a = {a[1], a[2], a[0]};
    }
    return false;
}

// Component of the unit vector halfway between two axes: (0, 0, 1) + (0, -1, 0) has length
// sqrt(2), which normalizes to (0, -S, S).
const float S = std::sqrt(0.5f);

// Needs the weld before the normals: the quads arrive as 24 separate vertices, and each of those
// would otherwise only see the triangles of its own face. The opposite order would also lose the
// normals, since welding drops that array.
TEST(DrawableGeoNormals, ACubeOfQuadsWeldedToItsCornersAveragesItsTriangles) {
    // Each face as a quad wound counter-clockwise seen from outside, with its outward normal.
    struct Face {
        int corners[4];
        Vec3f normal;
    };
    const Vec3f corner[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const Face faces[6] = {{{0, 3, 2, 1}, {0, 0, -1}}, {{4, 5, 6, 7}, {0, 0, 1}},  {{0, 1, 5, 4}, {0, -1, 0}},
                           {{3, 7, 6, 2}, {0, 1, 0}},  {{0, 4, 7, 3}, {-1, 0, 0}}, {{1, 2, 6, 5}, {1, 0, 0}}};
    // Six faces of four corners give 24 positions, in which every cube corner appears three times.
    std::vector<Vec3f> quadCorners;
    for (const Face& f : faces) {
        for (int c : f.corners) quadCorners.push_back(corner[c]);
    }
    ref<DrawableGeo> geo = new DrawableGeo;
    geo->setFromQuadVertexArray(vec3fs(quadCorners).p());
    geo->weldVertices(1e-4);
    ASSERT_EQ(geo->vertexCount(), 8u);
    geo->computeNormals();

    // A quad's first and third corners lie in both of its triangles, the
    // others in one: every triangle counts once, whatever its share of the face.
    const Array<Vec3f>* positions = geo->vertexArray();
    const Array<Vec3f>* normals = geo->normalArray();
    ASSERT_NE(normals, nullptr);
    ASSERT_EQ(normals->size(), 8u);
    for (size_t v = 0; v < 8; ++v) {
        // The expected sum is gathered by position rather than by index, so the check does not
        // depend on the order in which welding leaves the corners.
        Vec3f expected;
        for (const Face& f : faces) {
            for (int k = 0; k < 4; ++k) {
                // Positions 0 and 2 of a quad weigh double because it splits into (0, 1, 2) and
                // (0, 2, 3). Corner 1, for example, is last in the -z face, second in the -y face
                // and first in the +x face, so its sum is (2, -1, -1), not the even (1, -1, -1).
                // Exact comparison works because all coordinates are 0 or 1.
                if (corner[f.corners[k]] == (*positions)[v]) expected += f.normal * (k % 2 == 0 ? 2.0f : 1.0f);
            }
        }
        expected.normalize();
        expectNear((*normals)[v], expected, "corner " + std::to_string(v));
    }
}

TEST(DrawableGeoNormals, TrianglesStripsAndFansWithTheirWindingAndEqualWeights) {
    const std::vector<Vec3f> right = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ref<DrawableGeo> geo = makeGeo(right, wvk::TRIANGLES, {0, 1, 2});
    geo->computeNormals();
    EXPECT_EQ(values(geo->normalArray()), std::vector<Vec3f>(3, Vec3f(0, 0, 1)));
    // Swapping two indices reverses the winding, so the same three positions must now face -z.
    geo = makeGeo(right, wvk::TRIANGLES, {0, 2, 1});
    geo->computeNormals();
    EXPECT_EQ(values(geo->normalArray()), std::vector<Vec3f>(3, Vec3f(0, 0, -1)));

    // A large triangle facing +z and a tiny one facing -y share vertex 0;
    // vertex 5 is degenerate-only, vertex 6 is unused.
    geo = makeGeo({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0.001f, 0, 0}, {0, 0, 0.001f}, {2, 2, 2}, {3, 3, 3}},
                  wvk::TRIANGLES, {0, 1, 2, 0, 3, 4, 5, 5, 0});
    geo->computeNormals();
    const std::vector<Vec3f> n = values(geo->normalArray());
    ASSERT_EQ(n.size(), 7u);
    // The cross products of the two triangles have lengths 10000 and 0.000001. Weighting by area
    // would leave practically pure +z here, so only normalizing each triangle before adding gives
    // the halfway direction. The degenerate triangle also uses vertex 0 and must not disturb it
    // with a division by zero length.
    expectNear(n[0], Vec3f(0, -S, S), "equal weights at the shared vertex");
    expectNear(n[1], Vec3f(0, 0, 1), "large triangle");
    expectNear(n[3], Vec3f(0, -1, 0), "tiny triangle");
    EXPECT_EQ(n[5], Vec3f(0, 0, 0)) << "a degenerate triangle counts as zero";
    EXPECT_EQ(n[6], Vec3f(0, 0, 0)) << "unused";

    // A flat zig-zag strip and a fan over the same square, both facing +z when
    // the odd/even strip rule keeps the winding (a wrong rule cancels the middle).
    const std::vector<Vec3f> zigzag = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    for (wvk::PrimitiveType type : {wvk::TRIANGLE_STRIP, wvk::TRIANGLE_FAN}) {
        // The strip's second triangle, taken as stored, is 0, 3, 2, or (0,0), (1,1), (1,0), which
        // faces -z; swapping two corners of every odd triangle restores +z. The fan turns around
        // vertex 3 at (1, 1) and needs no swap.
        geo = type == wvk::TRIANGLE_STRIP ? makeGeo(zigzag, type, {1, 0, 3, 2, 5, 4})
                                          : makeGeo(zigzag, type, {3, 1, 0, 2, 4, 5});
        geo->computeNormals();
        EXPECT_EQ(values(geo->normalArray()), std::vector<Vec3f>(6, Vec3f(0, 0, 1))) << type;
    }

    // Point and line sets add nothing; no vertices removes the normals.
    geo = makeGeo(right, wvk::LINES, {0, 1, 1, 2});
    geo->addPrimitiveSet(new PrimitiveSetIndexedUInt(wvk::POINTS, uints({0, 1, 2}).p()));
    geo->computeNormals();
    // With vertices but no triangles the array still exists, one zero vector per vertex. That
    // differs from the case below, where no array is left.
    EXPECT_EQ(values(geo->normalArray()), std::vector<Vec3f>(3, Vec3f(0, 0, 0)));
    // The normals from the previous call are still set at this point, so computeNormals must
    // actively remove them.
    geo->setVertexArray(nullptr);
    geo->computeNormals();
    EXPECT_EQ(geo->normalArray(), nullptr);
}

TEST(DrawableGeoNormals, ReportsIncompleteTrianglesAndUnknownTypes) {
    AssertRecorder rec(0);
    // Four indices make one complete triangle and one left over. Vertex 3 is reached only by the
    // leftover index and by the set of unknown type, so its normal must stay zero.
    ref<DrawableGeo> geo = makeGeo({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, wvk::TRIANGLES, {0, 1, 2, 3});
    geo->addPrimitiveSet(new PrimitiveSetIndexedUInt(static_cast<wvk::PrimitiveType>(99), uints({3, 2, 1}).p()));
    geo->computeNormals();
    const std::vector<std::string> reports = rec.take();
    ASSERT_EQ(reports.size(), 2u);
    // The reports come in the order of the sets: first the odd index count of set 0, then the
    // unknown type of set 1.
    EXPECT_EQ(reports[0], "indexCount%3 == 0");
    EXPECT_NE(reports[1].find("'Unhandled primitive for normal calculation'"), std::string::npos) << reports[1];
    EXPECT_EQ(values(geo->normalArray()), (std::vector<Vec3f>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}}));

    // The face list uses only the complete triple too, without the count report.
    EXPECT_EQ(values(geo->createFaceList().p()), (std::vector<uint32_t>{3, 0, 1, 2}));
    const std::vector<std::string> listReports = rec.take();
    ASSERT_EQ(listReports.size(), 1u);
    EXPECT_NE(listReports[0].find("Unhandled primitive for normal calculation"), std::string::npos);
}

TEST(DrawableGeoFaceList, TrianglesOfEveryTypeInTheWindingOfTheirFaces) {
    ref<DrawableGeo> geo = makeGeo(std::vector<Vec3f>(6), wvk::TRIANGLES, {0, 1, 2, 3, 4, 5});
    geo->addPrimitiveSet(new PrimitiveSetIndexedUInt(wvk::LINES, uints({0, 1}).p()));
    geo->addPrimitiveSet(
        new PrimitiveSetIndexedUShort(wvk::TRIANGLE_STRIP, new Array<uint16_t>(std::vector<uint16_t>{0, 1, 2, 3, 4})));
    ref<PrimitiveSetIndexedUIntScoped> fan = new PrimitiveSetIndexedUIntScoped(wvk::TRIANGLE_FAN);
    // Takes four indices starting at element 1, which gives the fan 5, 4, 3, 2. The nines on
    // either side lie outside the range and beyond the six vertices, so they would show up in the
    // list if the scope were ignored.
    fan->setIndices(uints({9, 5, 4, 3, 2, 9}).p(), 1, 4);
    geo->addPrimitiveSet(fan.p());
    geo->addPrimitiveSet(new PrimitiveSetIndexedUInt(wvk::TRIANGLE_STRIP, uints({0, 1}).p())); // too short

    // Line sets and the two-index strip add no records. The strip 0, 1, 2, 3, 4 gives (0, 1, 2),
    // (1, 3, 2) and (2, 3, 4), the middle one swapped to keep its winding. The fan gives (5, 4, 3)
    // and (5, 3, 2).
    const std::vector<uint32_t> list = values(geo->createFaceList().p());
    EXPECT_EQ(list, (std::vector<uint32_t>{3, 0, 1, 2, 3, 3, 4, 5, 3, 0, 1, 2, 3, 1,
                                           3, 2, 3, 2, 3, 4, 3, 5, 4, 3, 3, 5, 3, 2}));
    // Each listed triangle is the matching triangle face, rotations aside.
    const std::vector<size_t> triangleFaces = {0, 1, 3, 4, 5, 6, 7};
    ASSERT_EQ(list.size(), 4 * triangleFaces.size());
    for (size_t t = 0; t < triangleFaces.size(); ++t) {
        Array<uint32_t> face;
        geo->getFaceIndices(triangleFaces[t], &face);
        EXPECT_TRUE(sameTriangle({list[4 * t + 1], list[4 * t + 2], list[4 * t + 3]}, values(&face))) << t;
    }

    // Round trip: one 16-bit set of the same triangles; vertex data untouched.
    Array<Vec3f>* positions = geo->vertexArray();
    // The list is complete before the drawable's sets are replaced, and the temporary ref keeps it
    // alive until the call returns.
    geo->setFromFaceList(*geo->createFaceList());
    ASSERT_EQ(geo->primitiveSetCount(), 1u);
    EXPECT_NE(dynamic_cast<PrimitiveSetIndexedUShort*>(geo->primitiveSet(0)), nullptr);
    // Strips and fans are now plain triangles, but in the same order and winding, so listing them
    // again gives an identical list.
    EXPECT_EQ(values(geo->createFaceList().p()), list);
    EXPECT_EQ(geo->vertexArray(), positions);
}

TEST(DrawableGeoFaceList, PolygonsBecomeFansInSixteenBitsUpTo65534) {
    struct Case {
        std::vector<uint32_t> faceList;
        std::vector<uint32_t> triangles;
        bool sixteenBit;
        // Number of records with fewer than three corners, each of which is reported once.
        size_t reports;
    };
    // The largest index decides the width for the whole set: 65534 still gives 16 bits, while
    // 65535 stays at 32 although a uint16_t could hold it. A polygon becomes a fan around its
    // first corner, so 4, 0, 1, 2, 3 gives 0, 1, 2 and 0, 2, 3. In the last row the bounds check
    // must not wrap: the record would end at 5 + 0xFFFFFFFF, which in 32 bits is 4 and would seem
    // to lie inside the list.
    const Case cases[] = {
        {{4, 0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}, true, 0},
        {{5, 9, 8, 7, 6, 5, 3, 1, 2, 3}, {9, 8, 7, 9, 7, 6, 9, 6, 5, 1, 2, 3}, true, 0},
        {{3, 0, 1, 65534}, {0, 1, 65534}, true, 0},
        {{3, 0, 1, 65535}, {0, 1, 65535}, false, 0},
        {{3, 70000, 1, 2, 4, 3, 2, 1, 0}, {70000, 1, 2, 3, 2, 1, 3, 1, 0}, false, 0},
        {{}, {}, true, 0},
        // Records below three corners add nothing and are reported.
        {{2, 5, 6, 3, 0, 1, 2, 0}, {0, 1, 2}, true, 2},
        // A record cut short by the end of the list is not read.
        {{3, 0, 1, 2, 4, 3, 4, 5}, {0, 1, 2}, true, 0},
        {{3, 0, 1, 2, 0xFFFFFFFFu, 3}, {0, 1, 2}, true, 0},
    };
    AssertRecorder rec(0);
    for (const Case& c : cases) {
        // Starts with one vertex and a point set. The point set must disappear, and as most
        // indices exceed the single vertex, the vertex count evidently plays no part in choosing
        // the width.
        ref<DrawableGeo> geo = makeGeo({{0, 0, 0}}, wvk::POINTS, {0});
        geo->setFromFaceList(Array<uint32_t>(c.faceList));
        ASSERT_EQ(geo->primitiveSetCount(), 1u);
        const PrimitiveSet* set = geo->primitiveSet(0);
        EXPECT_EQ(set->primitiveType(), wvk::TRIANGLES);
        EXPECT_EQ(indicesOf(set), c.triangles);
        EXPECT_EQ(dynamic_cast<const PrimitiveSetIndexedUShort*>(set) != nullptr, c.sixteenBit);
        EXPECT_EQ(dynamic_cast<const PrimitiveSetIndexedUInt*>(set) != nullptr, !c.sixteenBit);
        const std::vector<std::string> reports = rec.take();
        EXPECT_EQ(reports.size(), c.reports);
        // Only short records are reported; one cut off by the end of the list is dropped silently.
        for (const std::string& r : reports) EXPECT_EQ(r, "numConnects >= 3");
        EXPECT_EQ(geo->vertexCount(), 1u);
    }
}

TEST(DrawableGeoBuild, TriangleAndQuadVertexArrays) {
    AssertRecorder rec(0);
    ref<DrawableGeo> geo = makeGeo({{9, 9, 9}}, wvk::POINTS, {0});
    // Replaces both the vertex and the point set from before. A leftover (9, 9, 9) would show in
    // the bounding box maximum below.
    geo->setFromTriangleVertexArray(vec3fs({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}}).p());
    ASSERT_EQ(geo->primitiveSetCount(), 1u);
    EXPECT_NE(dynamic_cast<PrimitiveSetIndexedUInt*>(geo->primitiveSet(0)), nullptr) << "always 32-bit";
    EXPECT_EQ(indicesOf(geo->primitiveSet(0)), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(geo->boundingBox().minimum(), Vec3d(0, 0, 0));
    EXPECT_EQ(geo->boundingBox().maximum(), Vec3d(1, 1, 2));

    std::vector<Vec3f> eight;
    for (int i = 0; i < 8; ++i) eight.push_back(Vec3f(float(i), 0, 0));
    geo->setFromQuadVertexArray(vec3fs(eight).p());
    ASSERT_EQ(geo->primitiveSetCount(), 1u);
    // Each quad is split along the diagonal from its first to its third corner, and the second
    // quad repeats the pattern with 4 added.
    EXPECT_EQ(indicesOf(geo->primitiveSet(0)), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(geo->boundingBox().maximum(), Vec3d(7, 0, 0));
    EXPECT_TRUE(rec.take().empty());

    // Seven vertices hold one whole quad and three spare ones. The count is reported, and only the
    // whole quad gets indices.
    eight.pop_back();
    geo->setFromQuadVertexArray(vec3fs(eight).p());
    EXPECT_EQ(rec.take(), std::vector<std::string>{"numVertices%4 == 0"});
    EXPECT_EQ(indicesOf(geo->primitiveSet(0)), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));

    // A null array is reported but still replaces the old content, leaving no vertices, one set
    // without indices and an invalid bounding box.
    geo->setFromTriangleVertexArray(nullptr);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"vertexArray"});
    EXPECT_EQ(geo->vertexCount(), 0u);
    ASSERT_EQ(geo->primitiveSetCount(), 1u);
    EXPECT_EQ(geo->primitiveSet(0)->indexCount(), 0u);
    EXPECT_FALSE(geo->boundingBox().isValid());
}

TEST(DrawableGeoBuild, TransformMovesThePositionsOnly) {
    ref<DrawableGeo> geo = makeGeo({{1, 2, 3}, {-1, 0, 0.1f}}, wvk::LINES, {0, 1});
    ref<Array<Vec3f>> normals = vec3fs({{0, 0, 1}, {0, 0, 1}});
    geo->setNormalArray(normals.p());
    // A quarter turn about z, then a shift.
    wvk::Mat4d m;
    // These four entries take (x, y) to (-y, x). The first position (1, 2, 3) turns to (-2, 1, 3)
    // and is then shifted to (8, 21, 3.3).
    m.setRowCol(0, 0, 0);
    m.setRowCol(0, 1, -1);
    m.setRowCol(1, 0, 1);
    m.setRowCol(1, 1, 0);
    m.setTranslation(Vec3d(10, 20, 0.3));
    geo->transform(m);
    // The sums are formed in double and rounded to float once, starting from the float values
    // actually stored, hence double(0.1f) rather than 0.1. This allows an exact comparison.
    const std::vector<Vec3f> expected = {Vec3f(Vec3d(10 - 2, 20 + 1, double(3.0f) + 0.3)),
                                         Vec3f(Vec3d(10, 20 - 1, double(0.1f) + 0.3))};
    EXPECT_EQ(values(geo->vertexArray()), expected);
    EXPECT_EQ(geo->normalArray(), normals.p());
    // The smallest x is that of the first vertex, 8, while the smallest y and z are those of the
    // second, 19 and about 0.4.
    EXPECT_EQ(geo->boundingBox().minimum(), Vec3d(expected[0].x(), expected[1].y(), expected[1].z()));

    AssertRecorder rec(0);
    ref<DrawableGeo> empty = new DrawableGeo;
    // A drawable without a vertex array must come through without a report and without gaining an
    // array.
    empty->transform(m);
    EXPECT_EQ(empty->vertexArray(), nullptr);
    EXPECT_TRUE(rec.take().empty());
}

TEST(DrawableGeoBuild, MergeAppendsReindexedSetsAndDropsTheOtherArrays) {
    AssertRecorder rec(0);
    ref<PrimitiveSetIndexedUShort> ownSet =
        new PrimitiveSetIndexedUShort(wvk::TRIANGLES, new Array<uint16_t>(std::vector<uint16_t>{0, 1, 2}));
    ref<DrawableGeo> geo = makeGeo({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, ownSet.p());
    geo->setNormalArray(vec3fs({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}).p());
    geo->setColorArray(new Array<wvk::Color3ub>(std::vector<wvk::Color3ub>(3)));

    ref<DrawableGeo> a = makeGeo({{5, 5, 5}, {6, 5, 5}, {7, 5, 5}, {8, 5, 5}}, wvk::LINES, {0, 1, 2, 3});
    ref<PrimitiveSetIndexedUShortScoped> scoped = new PrimitiveSetIndexedUShortScoped(wvk::LINE_STRIP);
    // Only elements 1 to 3 are in the range, so this strip is 2, 1, 0.
    scoped->setIndices(new Array<uint16_t>(std::vector<uint16_t>{3, 2, 1, 0}), 1, 3);
    a->addPrimitiveSet(scoped.p());
    ref<DrawableGeo> empty = new DrawableGeo;
    // This set has an index but no vertex behind it. Appended with an offset, it would point at a
    // vertex of the next drawable merged.
    empty->addPrimitiveSet(new PrimitiveSetIndexedUInt(wvk::POINTS, uints({0}).p()));
    ref<DrawableGeo> b = makeGeo({{0, 0, -4}, {0, 1, -4}, {1, 1, -4}}, wvk::TRIANGLE_FAN, {2, 1, 0});

    wvk::Collection<DrawableGeo> others;
    others.push_back(a.p());
    others.push_back(empty.p());
    others.push_back(b.p());
    geo->merge(others);

    EXPECT_EQ(geo->vertexCount(), 10u);
    EXPECT_EQ(values(geo->vertexArray()), (std::vector<Vec3f>{{0, 0, 0},
                                                              {1, 0, 0},
                                                              {0, 1, 0},
                                                              {5, 5, 5},
                                                              {6, 5, 5},
                                                              {7, 5, 5},
                                                              {8, 5, 5},
                                                              {0, 0, -4},
                                                              {0, 1, -4},
                                                              {1, 1, -4}}));
    ASSERT_EQ(geo->primitiveSetCount(), 4u) << "the drawable without vertices is skipped";
    // The drawable's own vertices stay at the front, so its set needs no new indices and remains
    // the same 16-bit object.
    EXPECT_EQ(geo->primitiveSet(0), ownSet.p());
    EXPECT_EQ(indicesOf(ownSet.p()), (std::vector<uint32_t>{0, 1, 2}));
    // Each source's indices grow by the number of vertices before it: 3 for the first drawable, 3
    // + 4 = 7 for the last. So 2, 1, 0 becomes 5, 4, 3 in the one and 9, 8, 7 in the other.
    const std::vector<std::vector<uint32_t>> expected = {{3, 4, 5, 6}, {5, 4, 3}, {9, 8, 7}};
    const wvk::PrimitiveType types[] = {wvk::LINES, wvk::LINE_STRIP, wvk::TRIANGLE_FAN};
    for (size_t s = 1; s < 4; ++s) {
        const PrimitiveSet* set = geo->primitiveSet(s);
        // Appended sets are plain 32-bit ones whatever their source was, and a scoped source is
        // reduced to the indices in its range.
        EXPECT_NE(dynamic_cast<const PrimitiveSetIndexedUInt*>(set), nullptr) << s;
        EXPECT_EQ(set->primitiveType(), types[s - 1]);
        EXPECT_EQ(indicesOf(set), expected[s - 1]) << s;
    }
    // The old normals and colors cover only three of the ten vertices, so they cannot stay.
    EXPECT_EQ(geo->normalArray(), nullptr);
    EXPECT_EQ(geo->colorArray(), nullptr);
    EXPECT_EQ(geo->boundingBox().minimum(), Vec3d(0, 0, -4));
    EXPECT_EQ(geo->boundingBox().maximum(), Vec3d(8, 5, 5));
    // The others are unchanged.
    EXPECT_EQ(a->vertexCount(), 4u);
    EXPECT_EQ(a->primitiveSet(1), scoped.p());
    EXPECT_EQ(indicesOf(b->primitiveSet(0)), (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_TRUE(rec.take().empty());

    // Into an empty drawable, nothing merged from drawables without vertices.
    ref<DrawableGeo> target = new DrawableGeo;
    wvk::Collection<DrawableGeo> nothing;
    nothing.push_back(empty.p());
    // With nothing to append, the target must gain neither vertices nor the orphaned point set.
    target->merge(nothing);
    EXPECT_EQ(target->vertexCount(), 0u);
    EXPECT_EQ(target->primitiveSetCount(), 0u);
    EXPECT_TRUE(rec.take().empty());
}

TEST(DrawableGeoBuild, MergeWithATransformationMovesOnlyTheAppendedPositions) {
    AssertRecorder rec(0);
    ref<DrawableGeo> geo = makeGeo({{0, 0, 0}, {0, 1, 0}}, wvk::LINES, {0, 1});
    geo->setNormalArray(vec3fs({{0, 0, 1}, {0, 0, 1}}).p());
    ref<DrawableGeo> other = makeGeo({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, wvk::LINE_STRIP, {0, 1, 2});
    wvk::Mat4d shift;
    shift.setTranslation(Vec3d(1, 0, 0));
    // The transformation applies to the appended copy: the two existing vertices stay in place,
    // the three new ones move by 1 along x, and their indices grow by 2.
    geo->merge(*other, &shift);
    EXPECT_EQ(values(geo->vertexArray()), (std::vector<Vec3f>{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 2}}));
    ASSERT_EQ(geo->primitiveSetCount(), 2u);
    EXPECT_EQ(indicesOf(geo->primitiveSet(1)), (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(geo->normalArray(), nullptr);
    EXPECT_EQ(values(other->vertexArray()), (std::vector<Vec3f>{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}));

    // Into itself: the copy is taken before the drawable changes.
    geo->merge(*geo, &shift);
    EXPECT_EQ(geo->vertexCount(), 10u);
    ASSERT_EQ(geo->primitiveSetCount(), 4u);
    EXPECT_EQ(indicesOf(geo->primitiveSet(2)), (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(indicesOf(geo->primitiveSet(3)), (std::vector<uint32_t>{7, 8, 9}));
    // Vertex 9 is the copy of vertex 4, which the first merge had already moved to (1, 0, 2); the
    // second shift takes it to (2, 0, 2).
    EXPECT_EQ((*geo->vertexArray())[9], Vec3f(2, 0, 2));

    // Without a transformation, and from a drawable without vertices.
    ref<DrawableGeo> plain = new DrawableGeo;
    plain->merge(*other, nullptr);
    EXPECT_EQ(values(plain->vertexArray()), values(other->vertexArray()));
    ref<DrawableGeo> empty = new DrawableGeo;
    empty->addPrimitiveSet(new PrimitiveSetIndexedUInt(wvk::POINTS, uints({0}).p()));
    plain->merge(*empty, &shift);
    EXPECT_EQ(plain->vertexCount(), 3u);
    EXPECT_EQ(plain->primitiveSetCount(), 1u);
    EXPECT_TRUE(rec.take().empty());
}

// Here the vertex count sets the limit, unlike for face lists, where the largest index does. With
// 65535 vertices nothing is converted, although no index used goes above 65533.
TEST(DrawableGeoBuild, SixteenBitConversionDecidesByTheVertexCount) {
    for (size_t vertexTotal : {size_t(65534), size_t(65535)}) {
        SCOPED_TRACE(vertexTotal);
        const bool converts = vertexTotal == 65534;
        ref<DrawableGeo> geo = makeGeo(std::vector<Vec3f>(vertexTotal), wvk::TRIANGLES, {0, 65533, 7});
        ref<Array<uint32_t>> shared = uints({1, 2, 3, 4, 5, 65533});
        // Both scoped sets look into the same array, one from element 0 and one from element 2,
        // which lets the test see whether the sharing survives the conversion.
        for (size_t first : {size_t(0), size_t(2)}) {
            ref<PrimitiveSetIndexedUIntScoped> scoped = new PrimitiveSetIndexedUIntScoped(wvk::LINES);
            scoped->setIndices(shared.p(), first, 4);
            geo->addPrimitiveSet(scoped.p());
        }
        ref<PrimitiveSet> already =
            new PrimitiveSetIndexedUShort(wvk::POINTS, new Array<uint16_t>(std::vector<uint16_t>{4}));
        geo->addPrimitiveSet(already.p());
        geo->addPrimitiveSet(new PrimitiveSetIndexedUInt(wvk::LINE_STRIP)); // no index array
        ref<PrimitiveSet> noArray = new PrimitiveSetIndexedUIntScoped(wvk::POINTS);
        geo->addPrimitiveSet(noArray.p());

        std::vector<ref<PrimitiveSet>> before;
        std::vector<std::vector<uint32_t>> indices;
        for (size_t s = 0; s < geo->primitiveSetCount(); ++s) {
            // Holding refs keeps replaced sets alive, so a new set cannot reuse an old address and
            // pass for the original in the pointer comparisons.
            before.push_back(geo->primitiveSet(s));
            indices.push_back(indicesOf(geo->primitiveSet(s)));
        }

        // The four are the plain set, the two scoped ones and the plain set without an index
        // array. The 16-bit set and the scoped set without an array are neither counted nor
        // replaced.
        EXPECT_EQ(geo->convertIndicesToUShort(), converts ? 4 : 0);
        ASSERT_EQ(geo->primitiveSetCount(), before.size());
        for (size_t s = 0; s < before.size(); ++s) {
            EXPECT_EQ(indicesOf(geo->primitiveSet(s)), indices[s]) << s;
            EXPECT_EQ(geo->primitiveSet(s)->primitiveType(), before[s]->primitiveType()) << s;
        }
        EXPECT_EQ(geo->primitiveSet(3), already.p());
        EXPECT_EQ(geo->primitiveSet(5), noArray.p());
        if (!converts) {
            // Below the conversion every set must be the very object from before, not merely one
            // with equal indices.
            for (size_t s = 0; s < before.size(); ++s) EXPECT_EQ(geo->primitiveSet(s), before[s].p());
            continue;
        }
        const auto* narrowed = dynamic_cast<const PrimitiveSetIndexedUShort*>(geo->primitiveSet(0));
        ASSERT_NE(narrowed, nullptr);
        EXPECT_EQ(narrowed->minIndex(), 0u);
        EXPECT_EQ(narrowed->maxIndex(), 65533u);
        const auto* scoped0 = dynamic_cast<const PrimitiveSetIndexedUShortScoped*>(geo->primitiveSet(1));
        const auto* scoped1 = dynamic_cast<const PrimitiveSetIndexedUShortScoped*>(geo->primitiveSet(2));
        ASSERT_TRUE(scoped0 && scoped1);
        // The range is kept in elements, so first element and count are unchanged and only the
        // array behind them gets narrower.
        EXPECT_EQ(scoped1->firstElement(), 2u);
        EXPECT_EQ(scoped1->elementCount(), 4u);
        EXPECT_EQ(scoped0->indices()->size(), 6u) << "the whole array";
        EXPECT_EQ(scoped0->indices(), scoped1->indices()) << "still shared";
        EXPECT_NE(dynamic_cast<const PrimitiveSetIndexedUShort*>(geo->primitiveSet(4)), nullptr);
        EXPECT_EQ(geo->primitiveSet(4)->indexCount(), 0u);
    }

    // A set indexing beyond its vertices is not cut down to 16 bits.
    ref<DrawableGeo> broken = makeGeo(std::vector<Vec3f>(3), wvk::POINTS, {70000});
    EXPECT_EQ(broken->convertIndicesToUShort(), 0);
    EXPECT_EQ(indicesOf(broken->primitiveSet(0)), std::vector<uint32_t>{70000});
}

TEST(DrawableGeoWeld, SharedCornersBecomeOneVertexInEverySetKind) {
    AssertRecorder rec(0);
    // Two triangles of a unit square with their shared corners duplicated.
    ref<DrawableGeo> geo =
        makeGeo({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, wvk::TRIANGLES, {0, 1, 2, 3, 4, 5});
    ref<PrimitiveSetIndexedUShortScoped> scoped = new PrimitiveSetIndexedUShortScoped(wvk::LINES);
    // The range covers elements 1 and 2, the indices 5 and 3. Both are duplicates, of vertices 0
    // and 2.
    scoped->setIndices(new Array<uint16_t>(std::vector<uint16_t>{0, 5, 3, 2, 1}), 1, 2);
    geo->addPrimitiveSet(scoped.p());
    geo->setNormalArray(vec3fs(std::vector<Vec3f>(6, Vec3f(0, 0, 1))).p());
    geo->weldVertices(0.001);

    EXPECT_EQ(values(geo->vertexArray()), (std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    ASSERT_EQ(geo->primitiveSetCount(), 2u);
    EXPECT_EQ(indicesOf(geo->primitiveSet(0)), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_NE(dynamic_cast<PrimitiveSetIndexedUInt*>(geo->primitiveSet(1)), nullptr) << "scope only, 32-bit";
    EXPECT_EQ(geo->primitiveSet(1)->primitiveType(), wvk::LINES);
    EXPECT_EQ(indicesOf(geo->primitiveSet(1)), (std::vector<uint32_t>{0, 2}));
    // The normals were stored for six vertices and no longer match the four that are left.
    EXPECT_EQ(geo->normalArray(), nullptr);
    EXPECT_EQ(geo->boundingBox().maximum(), Vec3d(1, 1, 0));
    EXPECT_TRUE(rec.take().empty());
}

TEST(DrawableGeoWeld, AnyDistanceAndAnyPlaceWithoutReports) {
    struct Case {
        const char* name;
        std::vector<Vec3f> positions;
        double distance;
        size_t vertices;
    };
    // Fits in a float, but its square does not; double can hold both.
    const float far = 1e30f;
    // Only points strictly closer than the distance are joined, so distance 0 keeps even identical
    // positions apart, while 0.5 joins points 0.4 apart. In the last row x is the same for all
    // four points, so the step of 1 in y alone separates the two pairs.
    const Case cases[] = {
        // Distances of half the radius and more (the welder needs cells above twice the distance).
        {"distance radius / 2", {{0, 0, 0}, {0.4f, 0, 0}, {1, 1, 1}, {1, 1, 0.6f}}, 0.5, 2},
        {"distance beyond the box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, 100.0, 1},
        // A point-like mesh (radius 0) away from the origin.
        {"point-like", std::vector<Vec3f>(4, Vec3f(1000, -2000, 3000)), 0.001, 1},
        {"point-like, distance 0", std::vector<Vec3f>(4, Vec3f(1000, -2000, 3000)), 0.0, 4},
        // Every point at the origin with distance 0: nothing is strictly closer.
        {"origin, distance 0", std::vector<Vec3f>(4), 0.0, 4},
        {"origin", std::vector<Vec3f>(4), 0.5, 1},
        // Coordinates far beyond what int cell numbers of radius / 100 would hold.
        {"far out", {{far, far, -far}, {far, far, -far}, {-far, 0, 0}, {-far, 0, 0}}, 1.0, 2},
        {"small and far out", {{1e12f, 0, 0}, {1e12f, 0, 0}, {1e12f, 1, 0}, {1e12f, 1, 0}}, 0.1, 2},
    };
    AssertRecorder rec(0);
    for (const Case& c : cases) {
        // All four vertices are used by the lines, so any drop in the count comes from welding and
        // not from removing unused vertices.
        ref<DrawableGeo> geo = makeGeo(c.positions, wvk::LINES, {0, 1, 2, 3});
        geo->weldVertices(c.distance);
        EXPECT_EQ(geo->vertexCount(), c.vertices) << c.name;
        EXPECT_TRUE(rec.take().empty()) << c.name;
    }

    // Positions that are not finite, an index beyond them, or an infinite
    // distance leave everything as it was.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each round has exactly one flaw: a position that is not a number, an index of 9 for four
    // vertices, or an infinite distance. Without it, the two pairs of equal points would weld to
    // two vertices at distance 0.1.
    for (int variant = 0; variant < 3; ++variant) {
        std::vector<Vec3f> positions = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}};
        if (variant == 0) positions[1] = Vec3f(nan, 0, 0);
        ref<DrawableGeo> geo = makeGeo(positions, wvk::LINES, {0, 1, 2, variant == 1 ? 9u : 3u});
        ref<Array<Vec3f>> normals = vec3fs(std::vector<Vec3f>(4));
        geo->setNormalArray(normals.p());
        PrimitiveSet* set = geo->primitiveSet(0);
        geo->weldVertices(variant == 2 ? std::numeric_limits<double>::infinity() : 0.1);
        EXPECT_EQ(geo->vertexCount(), 4u) << variant;
        // A weld that goes through replaces the sets and drops the normals, so finding the same
        // objects here shows that nothing was started and then abandoned halfway.
        EXPECT_EQ(geo->primitiveSet(0), set);
        EXPECT_EQ(geo->normalArray(), normals.p());
    }
    EXPECT_TRUE(rec.take().empty());
}

} // namespace
} // namespace drawable_geo_building_test
