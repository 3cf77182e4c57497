/*
 * Checks the surface that a beam cross section builds between two end nodes: triangle indices,
 * vertices, and a tag per vertex naming the node it belongs to. Plate-like sections are compared
 * corner by corner with exact coordinates, while round ones are checked by radius, position along
 * the axis and facing. Most tests go through one helper that creates a section from a type number
 * and a float list, and another that builds into empty arrays, so expected indices start at zero.
 * The last test reuses one set of arrays for two sections, where the second must offset its
 * indices by the vertices already there.
 */
#include "KWElementExpansion.h"

#include "wvk/GeometryBuilderTriangles.h"
#include "wvk/GeometryUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace kw_beam_section_surface_test {
namespace {

// The two tags differ from each other and from zero, so a swapped tag or one left at zero fails
// the comparisons.
const unsigned int kStart = 7;
const unsigned int kEnd = 9;

// The tags run parallel to the vertices, one for each, while triangles holds three vertex indices
// per triangle.
struct Surface {
    std::vector<unsigned int> triangles;
    std::vector<wvk::Vec3f> vertices;
    std::vector<unsigned int> tags;
};

// The list starts with the two offsets, followed by the dimensions in an order that depends on the
// type. The returned pointer owns the section.
std::unique_ptr<KWBeamCrossSection> Section(int type, const std::vector<float>& list)
{
    KWFloatArray a;
    for (float v : list)
        a.Add(v);
    return std::unique_ptr<KWBeamCrossSection>(KWBeamCrossSection::Create(type, a));
}

// The defaults give an undisplaced element with its orientation along +Y. On an element along +X
// this yields the frame W = (0, 0, -1), V = (0, 1, 0) that the expected coordinates below are
// worked out in.
Surface Build(const KWBeamCrossSection& section, const KWVector& a, const KWVector& b,
              const KWVector& orientation = KWVector(0, 1, 0), bool quads = false,
              const KWVector& da = KWVector(0, 0, 0), const KWVector& db = KWVector(0, 0, 0), float scale = 1.0f)
{
    Surface s;
    section.BuildSurface(a, b, orientation, da, db, kStart, kEnd, s.triangles, s.vertices, s.tags, quads, scale);
    return s;
}

// Compares without a tolerance after narrowing the expected value to float, so it suits inputs
// whose results are exactly representable, such as small integers and halves.
void ExpectAt(const wvk::Vec3f& v, double x, double y, double z, const char* what)
{
    EXPECT_EQ(v.x(), static_cast<float>(x)) << what;
    EXPECT_EQ(v.y(), static_cast<float>(y)) << what;
    EXPECT_EQ(v.z(), static_cast<float>(z)) << what;
}

// The start tags of a plate at x = 0 and its end tags at x = 10; the 24
// tags follow the prism's faces: start x4, end x4, then (end, start, start,
// end) per side.
void ExpectPlateTags(const Surface& s, size_t plates)
{
    // A plate is a prism with 6 faces of 4 unshared vertices, hence 24, and 2 triangles per face,
    // hence 36 indices. A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(s.vertices.size(), 24 * plates);
    ASSERT_EQ(s.tags.size(), 24 * plates);
    ASSERT_EQ(s.triangles.size(), 36 * plates);
    const unsigned int pattern[24] = {kStart, kStart, kStart, kStart, kEnd, kEnd,   kEnd,   kEnd,
                                      kEnd,   kStart, kStart, kEnd,   kEnd, kStart, kStart, kEnd,
                                      kEnd,   kStart, kStart, kEnd,   kEnd, kStart, kStart, kEnd};
    for (size_t i = 0; i < s.vertices.size(); ++i) {
        EXPECT_EQ(s.tags[i], pattern[i % 24]) << i;
        // This ties the tag to the geometry as well as to the pattern, so callers must place the
        // element from x = 0 to x = 10.
        EXPECT_EQ(s.vertices[i].x(), s.tags[i] == kStart ? 0.0f : 10.0f) << i;
    }
    for (unsigned int t : s.triangles)
        EXPECT_LT(t, s.vertices.size());
}

TEST(KWBeamSectionSurface, BarBetweenTwoNodesOnX)
{
    // After the two offsets come the height 1000 and the widths 100 and 300. The half-width is 300
    // / 2 = 150 at v = -500 and 100 / 2 = 50 at v = 500, which makes the profile a trapezoid.
    const auto bar = Section(6, {0, 0, 1000, 100, 300});
    const Surface s = Build(*bar, KWVector(0, 0, 0), KWVector(10, 0, 0));
    ExpectPlateTags(s, 1);
    // W = (0, 0, -1), V = (0, 1, 0); the first face is (s0, s3, s2, s1).
    ExpectAt(s.vertices[0], 0, -500, -150, "s0");
    ExpectAt(s.vertices[3], 0, -500, 150, "s1");
    ExpectAt(s.vertices[2], 0, 500, 50, "s2");
    ExpectAt(s.vertices[1], 0, 500, -50, "s3");
    ExpectAt(s.vertices[4], 10, -500, -150, "e0");
    ExpectAt(s.vertices[7], 10, 500, -50, "e3");
    // Side face (e0, s0, s1, e1).
    ExpectAt(s.vertices[8], 10, -500, -150, "side e0");
    ExpectAt(s.vertices[9], 0, -500, -150, "side s0");
    ExpectAt(s.vertices[10], 0, -500, 150, "side s1");
    // Each face is split along the diagonal from its first vertex: 0, 1, 2 and 0, 2, 3 for the
    // start quad, then the same pattern moved by 4 for the end quad.
    const std::vector<unsigned int> firstFaces = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::vector<unsigned int>(s.triangles.begin(), s.triangles.begin() + 12), firstFaces);
}

TEST(KWBeamSectionSurface, PlateCornerTables)
{
    // A profile corner before it is placed in space, measured along the W and V axes of the
    // section.
    struct Corner {
        float w, v;
    };
    // Each case lists the plates in the order they are built. For IORH, the height 100 gives v
    // from -50 to 50; width 60 and thickness 8 give the lower plate (w ±30, v -50 to -42), width
    // 40 and thickness 4 the upper one (w ±20, v 46 to 50), and thickness 6 the web at w ±3. In
    // the L cases the last value selects the side: 1 puts the upright at w 24 to 30, while 0, 2
    // and -3 put it at -30 to -24.
    const struct {
        const char* name;
        int type;
        std::vector<float> list;
        std::vector<std::vector<Corner>> plates;
    } cases[] = {
        {"IORH",
         0,
         {0, 0, 100, 40, 4, 6, 60, 8},
         {{{30, -50}, {-30, -50}, {-30, -42}, {30, -42}},
          {{20, 46}, {-20, 46}, {-20, 50}, {20, 50}},
          {{3, -50}, {-3, -50}, {-3, 50}, {3, 50}}}},
        {"UnsymmetricI",
         7,
         {0, 0, 100, 6, 40, 30, 4, 60, 10, 8},
         {{{10, -50}, {-50, -50}, {-50, -58}, {10, -58}},
          {{30, 50}, {-10, 50}, {-10, 46}, {30, 46}},
          {{3, -50}, {-3, -50}, {-3, 50}, {3, 50}}}},
        {"Box",
         2,
         {0, 0, 100, 60, 4, 6, 8},
         {{{30, -50}, {24, -50}, {24, 50}, {30, 50}},
          {{-24, -50}, {-30, -50}, {-30, 50}, {-24, 50}},
          {{24, 46}, {-24, 46}, {-24, 50}, {24, 50}},
          {{24, -50}, {-24, -50}, {-24, -42}, {24, -42}}}},
        {"L 1",
         4,
         {0, 0, 100, 60, 6, 8, 1},
         {{{30, -50}, {24, -50}, {24, 50}, {30, 50}}, {{24, -42}, {-30, -42}, {-30, -50}, {24, -50}}}},
        {"L 0",
         4,
         {0, 0, 100, 60, 6, 8, 0},
         {{{-24, -50}, {-30, -50}, {-30, 50}, {-24, 50}}, {{30, -42}, {-24, -42}, {-24, -50}, {30, -50}}}},
        {"L 2",
         4,
         {0, 0, 100, 60, 6, 8, 2},
         {{{-24, -50}, {-30, -50}, {-30, 50}, {-24, 50}}, {{30, -42}, {-24, -42}, {-24, -50}, {30, -50}}}},
        {"L -3",
         4,
         {0, 0, 100, 60, 6, 8, -3},
         {{{-24, -50}, {-30, -50}, {-30, 50}, {-24, 50}}, {{30, -42}, {-24, -42}, {-24, -50}, {30, -50}}}},
        {"Channel 1",
         5,
         {0, 0, 100, 60, 6, 8, 1},
         {{{30, -50}, {24, -50}, {24, 50}, {30, 50}},
          {{24, 42}, {-30, 42}, {-30, 50}, {24, 50}},
          {{24, -50}, {-30, -50}, {-30, -42}, {24, -42}}}},
        {"Channel 0",
         5,
         {0, 0, 100, 60, 6, 8, 0},
         {{{-30, -50}, {-24, -50}, {-24, 50}, {-30, 50}},
          {{30, 42}, {-24, 42}, {-24, 50}, {30, 50}},
          {{30, -50}, {-24, -50}, {-24, -42}, {30, -42}}}},
        {"Bar", 6, {0, 0, 100, 20, 60}, {{{30, -50}, {-30, -50}, {-10, 50}, {10, 50}}}},
    };
    // Builder order of the start quad's corners c0..c3 in each plate, and of
    // the end quad's.
    const int startAt[4] = {0, 3, 2, 1};
    // The start quad is stored in the opposite corner order to the end quad, so corner 1 of the
    // table is vertex 3 at the start but vertex 5 at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto section = Section(c.type, c.list);
        ASSERT_NE(section, nullptr);
        const Surface s = Build(*section, KWVector(0, 0, 0), KWVector(10, 0, 0));
        ExpectPlateTags(s, c.plates.size());
        // The size check in the helper cannot stop this test when it fails, so the loop also ends
        // once a plate would begin past the vertices that were built.
        for (size_t p = 0; p < c.plates.size() && 24 * p < s.vertices.size(); ++p) {
            for (int i = 0; i < 4; ++i) {
                // (w, v) lies at (0, v, -w) on this frame.
                const Corner& k = c.plates[p][i];
                // With W pointing along -Z, a corner such as (30, -50) is expected at y = -50, z =
                // -30.
                ExpectAt(s.vertices[24 * p + startAt[i]], 0, k.v, -k.w, "start corner");
                ExpectAt(s.vertices[24 * p + 4 + i], 10, k.v, -k.w, "end corner");
            }
        }
    }
}

TEST(KWBeamSectionSurface, OffsetsShiftTheProfile)
{
    // The sign of the shift along W depends on the type: the same offset of 7 moves types 0 and 2
    // by -7 but type 7 by +7.
    const struct {
        int type;
        std::vector<float> dims;
        // The shift along W that OffsetY = 7 gives.
        double shiftW;
    } cases[] = {{0, {100, 40, 4, 6, 60, 8}, -7}, {7, {100, 6, 40, 30, 4, 60, 10, 8}, 7}, {2, {100, 60, 4, 6, 8}, -7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Both lists carry the same dimensions and differ in the two leading offsets, so any
        // difference between the surfaces comes from those.
        std::vector<float> plain = {0, 0}, offset = {7, 11};
        plain.insert(plain.end(), c.dims.begin(), c.dims.end());
        offset.insert(offset.end(), c.dims.begin(), c.dims.end());
        const Surface a = Build(*Section(c.type, plain), KWVector(0, 0, 0), KWVector(10, 0, 0));
        const Surface b = Build(*Section(c.type, offset), KWVector(0, 0, 0), KWVector(10, 0, 0));
        ASSERT_EQ(a.vertices.size(), b.vertices.size());
        // W = (0, 0, -1), V = (0, 1, 0): OffsetZ = 11 moves by -11 along V.
        for (size_t i = 0; i < a.vertices.size(); ++i) {
            // Subtracting shiftW turns a shift along W into one along Z. For type 0 it is -7, so z
            // grows by 7; for type 7 z drops by 7.
            ExpectAt(b.vertices[i], a.vertices[i].x(), a.vertices[i].y() - 11, a.vertices[i].z() - c.shiftW, "moved");
        }
    }
}

TEST(KWBeamSectionSurface, DisplacementsMoveTheEnds)
{
    const auto bar = Section(6, {0, 0, 1000, 100, 300});
    const KWVector a(0, 0, 0), b(10, 0, 0), o(0, 1, 0);
    const Surface plain = Build(*bar, a, b);

    // A scale of zero must cancel even large displacements that differ between the ends, giving
    // vertices identical to the undisplaced ones.
    const Surface ignored = Build(*bar, a, b, o, false, KWVector(5, 6, 7), KWVector(-1, 2, 3), 0.0f);
    EXPECT_EQ(ignored.vertices, plain.vertices) << "scale 0";

    // Both nodes move by 1 along Y and the scale doubles it to 2. Since the ends move alike, the
    // element direction and so the frame stay as they were, and the whole surface is shifted.
    const Surface moved = Build(*bar, a, b, o, false, KWVector(0, 1, 0), KWVector(0, 1, 0), 2.0f);
    ASSERT_EQ(moved.vertices.size(), plain.vertices.size());
    for (size_t i = 0; i < plain.vertices.size(); ++i)
        ExpectAt(moved.vertices[i], plain.vertices[i].x(), plain.vertices[i].y() + 2, plain.vertices[i].z(), "+2 y");

    // Displaced apart, the end quad follows the end node only.
    const Surface stretched = Build(*bar, a, b, o, false, KWVector(0, 0, 0), KWVector(5, 0, 0), 1.0f);
    // The end node goes from x = 10 to 10 + 5 = 15 and the start stays at 0.
    for (size_t i = 0; i < stretched.vertices.size(); ++i)
        EXPECT_EQ(stretched.vertices[i].x(), stretched.tags[i] == kStart ? 0.0f : 15.0f) << i;
}

TEST(KWBeamSectionSurface, DegenerateFramesCollapseOntoTheNodes)
{
    // The offsets 3 and 4 are nonzero on purpose: with no usable frame they must vanish along with
    // the profile.
    const auto section = Section(0, {3, 4, 100, 40, 4, 6, 60, 8});
    // Two ways to have no frame: an orientation parallel to the element axis, and an element of
    // zero length.
    const struct {
        KWVector b, orientation;
    } cases[] = {{KWVector(10, 0, 0), KWVector(2, 0, 0)}, {KWVector(0, 0, 0), KWVector(0, 1, 0)}};
    for (const auto& c : cases) {
        const Surface s = Build(*section, KWVector(0, 0, 0), c.b, c.orientation);
        // The three plates still produce 3 x 24 vertices and 3 x 36 indices, so the array sizes do
        // not depend on whether the frame is usable.
        ASSERT_EQ(s.vertices.size(), 72u);
        EXPECT_EQ(s.triangles.size(), 108u);
        for (size_t i = 0; i < s.vertices.size(); ++i)
            ExpectAt(s.vertices[i], s.tags[i] == kStart ? 0 : c.b.x, 0, 0, "on the node");
    }
}

// Every side triangle of a round body faces away from the element axis.
void ExpectSidesOutward(const Surface& s, size_t firstTriangle, size_t numTriangles, const KWVector& p0,
                        const KWVector& dir)
{
    // Expects dir to have unit length, because the axial part is removed by subtracting dir times
    // the dot product.
    for (size_t t = firstTriangle; t < firstTriangle + numTriangles; ++t) {
        const wvk::Vec3f& a = s.vertices[s.triangles[3 * t]];
        const wvk::Vec3f& b = s.vertices[s.triangles[3 * t + 1]];
        const wvk::Vec3f& c = s.vertices[s.triangles[3 * t + 2]];
        const KWVector pa(a.x(), a.y(), a.z()), pb(b.x(), b.y(), b.z()), pc(c.x(), c.y(), c.z());
        const KWVector normal = (pb - pa).Cross(pc - pa);
        // The triangle's centroid relative to p0, less its part along the axis, points radially
        // outward. A positive dot product with the winding normal means the triangle faces
        // outward; a collapsed triangle has a zero normal and fails.
        KWVector centre = (pa + pb + pc) * (1.0 / 3.0) - p0;
        centre = centre - dir * centre.Dot(dir);
        EXPECT_GT(normal.Dot(centre), 0.0) << "triangle " << t;
    }
}

TEST(KWBeamSectionSurface, CylinderSidesOnAnyAxis)
{
    // The offsets 5 and 6 must have no effect here, and the diameter 10 gives the radius 5 tested
    // below.
    const auto cylinder = Section(3, {5, 6, 10});
    const KWVector p0(1, 2, 3);
    // Also nearly -Z: a turn axis too short for single precision.
    const KWVector directions[] = {KWVector(1, 0, 0),  KWVector(0, 0, 1),      KWVector(0, 0, -1),
                                   KWVector(1, 2, -3), KWVector(1e-25, 0, -1), KWVector(1e-3, 0, -1)};
    for (const KWVector& d : directions) {
        const KWVector dir = d.GetNormalized();
        const KWVector p1 = p0 + dir * 20.0;
        // Without quads, the 8 segments share two rings of 8 vertices, 16 in all. With quads, each
        // segment has 4 vertices of its own, giving 32. Both forms have 8 x 2 triangles, so 48
        // indices.
        for (bool quads : {false, true}) {
            SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z << (quads ? " quads" : ""));
            const Surface s = Build(*cylinder, p0, p1, KWVector(0, 1, 0), quads);
            ASSERT_EQ(s.vertices.size(), quads ? 32u : 16u);
            ASSERT_EQ(s.triangles.size(), 48u);
            ASSERT_EQ(s.tags.size(), s.vertices.size());
            for (size_t i = 0; i < s.vertices.size(); ++i) {
                // In quad form each group of four holds two start vertices and then two end
                // vertices; in shared form the whole start ring precedes the end ring.
                const unsigned int expected = quads ? (i % 4 < 2 ? kStart : kEnd) : (i < 8 ? kStart : kEnd);
                EXPECT_EQ(s.tags[i], expected) << i;
                // Radius 5 around the axis, at the tagged node; offsets unused.
                // The single-precision turn angle is coarse near -Z.
                const KWVector p = KWVector(s.vertices[i].x(), s.vertices[i].y(), s.vertices[i].z()) - p0;
                // Splitting the position into a part along the axis and a remainder checks the
                // placement for any direction, without knowing where around the axis a ring
                // begins.
                const double along = p.Dot(dir);
                EXPECT_NEAR(along, s.tags[i] == kStart ? 0.0 : 20.0, 1e-3) << i;
                EXPECT_NEAR((p - dir * along).GetLength(), 5.0, 1e-3) << i;
            }
            ExpectSidesOutward(s, 0, 16, p0, dir);
        }
    }
}

TEST(KWBeamSectionSurface, ElementsAlongZArePlacedExactly)
{
    const auto cylinder = Section(3, {0, 0, 10});
    wvk::ref<wvk::GeometryBuilderTriangles> local(new wvk::GeometryBuilderTriangles);
    // The reference body has the radius 5, length 20 and 8 segments of the cylinder above and lies
    // along Z, so the element along +Z should equal it after a plain translation.
    wvk::GeometryUtils::createCylinderFrustum(5, 5, 20, 0, 0, 8, true, false, false, 1, local.p());
    const wvk::ref<wvk::Array<wvk::Vec3f>> body = local->vertices();

    // The nodes are 20 apart in both directions, from z = 3 up to 23 and down to -17, which
    // matches the length of the reference body.
    const Surface up = Build(*cylinder, KWVector(1, 2, 3), KWVector(1, 2, 23));
    const Surface down = Build(*cylinder, KWVector(1, 2, 3), KWVector(1, 2, -17));
    ASSERT_EQ(up.vertices.size(), body->size());
    ASSERT_EQ(down.vertices.size(), body->size());
    for (size_t i = 0; i < body->size(); ++i) {
        const wvk::Vec3f& p = (*body)[i];
        ExpectAt(up.vertices[i], p.x() + 1.0f, p.y() + 2.0f, p.z() + 3.0f, "+Z: no rotation");
        // Turned by pi about X: a rotation, not a mirror image.
        ExpectAt(down.vertices[i], p.x() + 1.0f, -p.y() + 2.0f, -p.z() + 3.0f, "-Z: half turn about X");
    }
    // A rotation keeps the handedness of the triangles, so the same index list serves both
    // directions; a mirrored body would need its winding reversed.
    EXPECT_EQ(up.triangles, down.triangles);
}

TEST(KWBeamSectionSurface, PipeSidesAndCaps)
{
    // Outer diameter 10 and wall thickness 2 give the radii 5 and 5 - 2 = 3.
    const auto pipe = Section(1, {0, 0, 10, 2});
    const KWVector p0(0, 0, 0), dir(1, 0, 0);
    for (bool quads : {false, true}) {
        SCOPED_TRACE(quads ? "quads" : "shared rings");
        const Surface s = Build(*pipe, p0, KWVector(20, 0, 0), KWVector(0, 1, 0), quads);
        // Two walls of 8 segments take 2 x 8 x 4 = 64 vertices as quads, or four rings of 8 = 32
        // when shared. The two caps add 16 vertices each in either form.
        const size_t sides = quads ? 64 : 32;
        ASSERT_EQ(s.vertices.size(), sides + 32);
        // The 64 triangles are 16 for the outer wall, 16 for the inner wall and 16 for each cap,
        // in that order.
        ASSERT_EQ(s.triangles.size(), 3u * 64);
        for (size_t i = 0; i < s.vertices.size(); ++i) {
            unsigned int expected;
            if (i >= sides)
                expected = i < sides + 16 ? kStart : kEnd;
            else if (quads)
                expected = i % 4 < 2 ? kStart : kEnd;
            else
                expected = (i / 8) % 2 == 0 ? kStart : kEnd;
            EXPECT_EQ(s.tags[i], expected) << i;
            EXPECT_NEAR(s.vertices[i].x(), s.tags[i] == kStart ? 0.0f : 20.0f, 1e-4) << i;
            const double r = std::hypot(s.vertices[i].y(), s.vertices[i].z());
            if (i < sides)
                EXPECT_NEAR(r, i < sides / 2 ? 5.0 : 3.0, 1e-4) << "outer side, then inner side; " << i;
            else
                EXPECT_TRUE(std::fabs(r - 5.0) < 1e-4 || std::fabs(r - 3.0) < 1e-4) << i;
        }
        // Both sides face away from the axis (the inner one into the wall).
        ExpectSidesOutward(s, 0, 32, p0, dir);
        // The end cap is the start cap moved along the element: same winding.
        const size_t capTriangles = 16;
        // The caps begin after the 32 wall triangles. Each end cap index must be its start cap
        // counterpart plus 16, the number of vertices in one cap.
        for (size_t t = 0; t < 3 * capTriangles; ++t)
            EXPECT_EQ(s.triangles[3 * 32 + 3 * capTriangles + t], s.triangles[3 * 32 + t] + 16) << t;
    }
}

TEST(KWBeamSectionSurface, ConeUsesTheFirstDiameter)
{
    // The base diameter is 10; the last value, 4, must not give the far end a width, since all of
    // its vertices are expected on the end node.
    const auto cone = Section(8, {3, 4, 10, 4});
    const KWVector p0(0, 0, 0);
    const Surface s = Build(*cone, p0, KWVector(0, 30, 0));
    ASSERT_EQ(s.vertices.size(), 16u);
    // One triangle per segment is enough because the far ring has shrunk to a point, yet that ring
    // keeps its 8 vertices, each with the end tag.
    ASSERT_EQ(s.triangles.size(), 24u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(s.tags[i], i < 8 ? kStart : kEnd) << i;
        const wvk::Vec3f& v = s.vertices[i];
        if (i < 8) {
            EXPECT_NEAR(v.y(), 0.0f, 1e-4) << i;
            EXPECT_NEAR(std::hypot(v.x(), v.z()), 5.0, 1e-4) << "base radius from diameter 10; " << i;
        } else {
            EXPECT_NEAR(v.x(), 0.0f, 1e-4) << i;
            EXPECT_NEAR(v.y(), 30.0f, 1e-4) << "apex on the end node; " << i;
            EXPECT_NEAR(v.z(), 0.0f, 1e-4) << i;
        }
    }
    ExpectSidesOutward(s, 0, 8, p0, KWVector(0, 1, 0));
}

TEST(KWBeamSectionSurface, LaterCallsAppend)
{
    const auto cylinder = Section(3, {0, 0, 2});
    const auto box = Section(2, {0, 0, 100, 60, 4, 6, 8});
    Surface s;
    cylinder->BuildSurface(KWVector(0, 0, 0), KWVector(1, 0, 0), KWVector(0, 1, 0), KWVector(), KWVector(), 1, 2,
                           s.triangles, s.vertices, s.tags, false, 1.0f);
    // Copied before the second call so that any change to the indices already written can be
    // detected.
    const std::vector<unsigned int> first = s.triangles;
    box->BuildSurface(KWVector(0, 0, 0), KWVector(10, 0, 0), KWVector(0, 1, 0), KWVector(), KWVector(), 3, 4,
                      s.triangles, s.vertices, s.tags, false, 1.0f);
    // The cylinder contributes two rings of 8 vertices and the box four plates of 24.
    ASSERT_EQ(s.vertices.size(), 16u + 96u);
    ASSERT_EQ(s.tags.size(), s.vertices.size());
    EXPECT_EQ(std::vector<unsigned int>(s.triangles.begin(), s.triangles.begin() + first.size()), first);
    EXPECT_EQ(s.triangles[first.size()], 16u) << "the box's indices start after the cylinder's vertices";
    EXPECT_EQ(s.tags[16], 3u);

    const Surface alone = Build(*box, KWVector(0, 0, 0), KWVector(10, 0, 0));
    // Every index of the box, not just its first, has to be moved by the 16 vertices of the
    // cylinder.
    for (size_t i = 0; i < alone.triangles.size(); ++i)
        EXPECT_EQ(s.triangles[first.size() + i], alone.triangles[i] + 16) << i;
}

} // namespace
} // namespace kw_beam_section_surface_test
