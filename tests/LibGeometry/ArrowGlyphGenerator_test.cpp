/*
 * Checks the vertices and triangles that an arrow generator appends to a geometry builder, for one
 * single-headed and two double-headed shapes. Each test generates into a builder, copies the
 * vertices out and looks at chosen ones by index. The tests therefore depend on the order in which
 * parts are emitted: the shaft first, then the heads, each with its cone ahead of its base.
 * Changing the slice count shifts these positions, so the constants below hold only for the
 * default of 20.
 */
#include "wvk/ArrowGlyphGenerator.h"

#include "GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace arrow_glyph_generator_test {
namespace {

using Points = std::vector<wvk::Vec3f>;
using wvk::ArrowGlyphGenerator;
using wvk::GeometryBuilderTriangles;
using wvk::Vec3f;

struct ZRange {
    float min, max;
};

// The list must not be empty, since the first vertex seeds both limits.
ZRange zRange(const Points& v) {
    ZRange r{v[0].z(), v[0].z()};
    for (const Vec3f& p : v) {
        r.min = std::min(r.min, p.z());
        r.max = std::max(r.max, p.z());
    }
    return r;
}

// Vertices 61.. are the two heads (shaft: 40 ring and 21 cap vertices),
// each 21 cone and 21 base vertices; the apex follows the 20 rim points.
const size_t kShaftVertices = 61;
// The second head of a symmetric arrow therefore starts at 61 + 42 = 103, with its apex at 123.
const size_t kHeadVertices = 42;

TEST(ArrowGlyphGenerator, DefaultArrow) {
    wvk::ref<GeometryBuilderTriangles> b(new GeometryBuilderTriangles);
    ArrowGlyphGenerator().generateArrow(b.p());
    const Points v = vertexList(*b);
    // 61 shaft and 42 head vertices. ASSERT ends the test on a wrong count, before the indexing
    // below could run past the end.
    ASSERT_EQ(v.size(), 103u);
    // 20 slices give 40 triangles on the shaft side and 20 each for the cap, the cone and the cone
    // base.
    EXPECT_EQ(b->triangles()->size(), 3u * 100u);
    EXPECT_EQ(zRange(v).min, 0.0f);
    EXPECT_EQ(zRange(v).max, 1.0f);
    EXPECT_EQ(v[kShaftVertices], Vec3f(0, 0.085f, 1.0f - 0.25f));
    EXPECT_EQ(v[kShaftVertices + 20], Vec3f(0, 0, 1));
    // The shaft ends where the cone base lies.
    EXPECT_EQ(v[20], Vec3f(-0.0f, 0.025f, 0.75f));
}

TEST(ArrowGlyphGenerator, AppendsToAnyBuilder) {
    wvk::ref<GeometryBuilderTriangles> b(new GeometryBuilderTriangles);
    // Takes vertices 0 to 2, so the indices of the arrow must be shifted by 3.
    b->addTriangleByVertices(Vec3f(5, 5, 5), Vec3f(5, 5, 5), Vec3f(5, 5, 5));
    ArrowGlyphGenerator().generateArrow(b.p());
    const Points v = vertexList(*b);
    ASSERT_EQ(v.size(), 3u + 103u);
    EXPECT_EQ(v[0], Vec3f(5, 5, 5));
    EXPECT_EQ(v[3 + kShaftVertices], Vec3f(0, 0.085f, 0.75f));
    const std::vector<unsigned int> idx = triangleIndices(*b);
    // Skips the three indices of the earlier triangle. The arrow then spans 3 to 3 + 103 - 1 =
    // 105.
    EXPECT_EQ(*std::min_element(idx.begin() + 3, idx.end()), 3u);
    EXPECT_EQ(*std::max_element(idx.begin(), idx.end()), 105u);
}

TEST(ArrowGlyphGenerator, SymmetricKinds) {
    // Holding the generator as a member function pointer lets both shapes share the same checks;
    // the floats are the z values expected for them.
    struct Case {
        const char* name;
        void (ArrowGlyphGenerator::*generate)(wvk::GeometryBuilder*) const;
        float firstHeadApex, secondHeadApex, shaftHalf;
    };
    // Half of the default head length, 0.125. The symmetric shaft reaches (1 - 0.25) / 2 = 0.375,
    // which is also where its head bases lie. The reverse shaft reaches (1 - 0.175) / 2 = 0.4125,
    // between the head's apex at 0.375 and its base at 0.5.
    const float hh = 0.25f * 0.5f;
    const std::vector<Case> cases = {
        {"symmetric", &ArrowGlyphGenerator::generateSymmetricArrow, 0.5f, -0.5f, (1.0f - (hh + hh)) * 0.5f},
        {"reverse", &ArrowGlyphGenerator::generateSymmetricReverseArrow, 0.5f - hh, -0.5f + hh,
         (1.0f - (0.7f * hh + 0.7f * hh)) * 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wvk::ref<GeometryBuilderTriangles> b(new GeometryBuilderTriangles);
        ArrowGlyphGenerator gen;
        (gen.*c.generate)(b.p());
        const Points v = vertexList(*b);
        ASSERT_EQ(v.size(), 145u);
        // 60 triangles for the shaft with its cap and 40 for each head.
        EXPECT_EQ(b->triangles()->size(), 3u * 140u);
        EXPECT_GE(zRange(v).min, -0.5f);
        EXPECT_LE(zRange(v).max, 0.5f);

        // Shaft centred on the origin with halved radius.
        EXPECT_EQ(v[0], Vec3f(-0.0f, 0.0125f, -c.shaftHalf));
        EXPECT_EQ(v[20], Vec3f(-0.0f, 0.0125f, c.shaftHalf));
        // Apexes; the flipped head's rim point 0 keeps its y, halved radius.
        const Vec3f apex1 = v[kShaftVertices + 20];
        const Vec3f apex2 = v[kShaftVertices + kHeadVertices + 20];
        EXPECT_NEAR(apex1.z(), c.firstHeadApex, 1e-7f);
        EXPECT_NEAR(apex2.z(), c.secondHeadApex, 1e-7f);
        EXPECT_NEAR(apex1.x(), 0.0f, 1e-7f);
        EXPECT_NEAR(apex2.x(), 0.0f, 1e-7f);
        EXPECT_EQ(v[kShaftVertices].y(), 0.0425f);
        EXPECT_EQ(v[kShaftVertices + kHeadVertices].y(), 0.0425f);
    }
    // Heads pointing inward: bases exactly at +-0.5 and the shaft ends between base and apex.
    wvk::ref<GeometryBuilderTriangles> b(new GeometryBuilderTriangles);
    ArrowGlyphGenerator().generateSymmetricReverseArrow(b.p());
    const Points v = vertexList(*b);
    EXPECT_NEAR(v[kShaftVertices].z(), 0.5f, 1e-7f);
    EXPECT_EQ(v[kShaftVertices + kHeadVertices].z(), -0.5f);
}

TEST(ArrowGlyphGenerator, Settings) {
    ArrowGlyphGenerator gen;
    gen.setNumSlices(4);
    gen.setShaftRelativeRadius(0.1f);
    gen.setHeadRelativeRadius(0.2f);
    gen.setHeadRelativeLength(0.0f);
    wvk::ref<GeometryBuilderTriangles> b(new GeometryBuilderTriangles);
    gen.generateArrow(b.p());
    const Points v = vertexList(*b);
    // 8 ring + 5 cap + 5 cone + 5 base vertices.
    ASSERT_EQ(v.size(), 23u);
    EXPECT_EQ(b->triangles()->size(), 3u * 20u);
    // No head length: a shaft of length 1 and a flat cone at z = 1.
    EXPECT_EQ(v[4], Vec3f(-0.0f, 0.1f, 1.0f));
    // Cone and base vertices follow the 8 + 5 = 13 of the shaft; with no head length even the apex
    // stays at z = 1.
    for (size_t i = 13; i < 23; ++i) EXPECT_EQ(v[i].z(), 1.0f) << i;
    EXPECT_EQ(v[13], Vec3f(0, 0.2f, 1));
}

} // namespace
} // namespace arrow_glyph_generator_test
