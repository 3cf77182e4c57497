/*
 * Drives a welder that answers a point with the index of a stored vertex closer than the welding
 * distance, or stores the point and answers with the next free index. After initialize, points go
 * in one by one, and the index, the flag and the vertex count are compared with hand-worked cases
 * and with a brute-force search. An AssertRecorder gathers the assertion texts, so bad calls are
 * checked by message as well as by result.
 */
#include "wvk/VertexWelder.h"

#include "AssertRecorder.h"
#include "MeshTestData.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vertex_welder_test {
namespace {

using wvk::Vec3f;
using Strings = std::vector<std::string>;

// The index weldVertex returns when it refuses a point.
const unsigned int kNone = 0xFFFFFFFFu;

struct Weld {
    unsigned int index;
    bool welded;
};

// The flag starts as true, so a false seen by the caller must have been written by weldVertex.
Weld weld(wvk::VertexWelder& welder, const Vec3f& p) {
    Weld w{0, true};
    w.index = welder.weldVertex(p, &w.welded);
    return w;
}

TEST(VertexWelder, MergesWithinTheDistance) {
    wvk::VertexWelder welder;
    welder.initialize(0.1, 1.0, 64);
    welder.reserveVertices(4);
    // With distance 0.1 the second point lies 0.05 from the first and merges; the third lies 0.2
    // away and becomes vertex 1. The later 0.21 is 0.01 from that one.
    const Vec3f p[] = {Vec3f(0, 0, 0), Vec3f(0.05f, 0, 0), Vec3f(0.2f, 0, 0)};
    Weld w = weld(welder, p[0]);
    EXPECT_EQ(w.index, 0u);
    EXPECT_FALSE(w.welded);
    w = weld(welder, p[1]);
    EXPECT_EQ(w.index, 0u);
    EXPECT_TRUE(w.welded);
    w = weld(welder, p[2]);
    EXPECT_EQ(w.index, 1u);
    EXPECT_FALSE(w.welded);
    EXPECT_EQ(welder.weldVertex(Vec3f(0.21f, 0, 0), nullptr), 1u);
    EXPECT_EQ(welder.vertexCount(), 2u);
    // Merging 0.21 into vertex 1 does not move it: the first point of a group stays the stored
    // position, with no averaging.
    EXPECT_EQ(welder.vertex(1), p[2]);
    EXPECT_EQ(meshtest::contents(*welder.createVertexArray()), (std::vector<Vec3f>{p[0], p[2]}));
}

TEST(VertexWelder, DistanceAndCellBorders) {
    struct Case {
        const char* name;
        double distance;
        double cellSize;
        Vec3f a;
        Vec3f b;
        bool merged;
    };
    // The comparison is strict, so a gap equal to the distance stays apart, and distance 0 merges
    // nothing, not even identical points. With unit cells, 0.95 and 1.02 lie on opposite sides of
    // the border at 1, so a search of the point's own cell alone would miss the match.
    const Case cases[] = {
        {"exactly the distance apart", 0.5, 2.0, Vec3f(0, 0, 0), Vec3f(0.5f, 0, 0), false},
        {"just within the distance", 0.5, 2.0, Vec3f(0, 0, 0), Vec3f(0.4999f, 0, 0), true},
        {"distance 0, identical points", 0.0, 1.0, Vec3f(1, 2, 3), Vec3f(1, 2, 3), false},
        {"neighbouring cells", 0.1, 1.0, Vec3f(0.95f, 0, 0), Vec3f(1.02f, 0, 0), true},
        {"both sides of zero, cell 0", 0.2, 1.0, Vec3f(-0.05f, 0, 0), Vec3f(0.05f, 0, 0), true},
        {"negative cells", 0.1, 1.0, Vec3f(-1.97f, -3.02f, -0.5f), Vec3f(-2.03f, -2.98f, -0.5f), true},
        {"diagonal neighbour cells", 0.1, 1.0, Vec3f(0.98f, 1.98f, 2.98f), Vec3f(1.01f, 2.01f, 3.01f), true},
        {"apart along the last axis", 0.1, 1.0, Vec3f(5, 5, 5), Vec3f(5, 5, 5.2f), false},
    };
    AssertRecorder rec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wvk::VertexWelder welder;
        welder.initialize(c.distance, c.cellSize, 64);
        EXPECT_EQ(welder.weldVertex(c.a, nullptr), 0u);
        const Weld w = weld(welder, c.b);
        EXPECT_EQ(w.welded, c.merged);
        EXPECT_EQ(w.index, c.merged ? 0u : 1u);
    }
    EXPECT_TRUE(rec.take().empty());
}

TEST(VertexWelder, CellSizeIsAtLeastTwiceAndATenthTheDistance) {
    AssertRecorder rec;
    wvk::VertexWelder welder;
    // 1.05 is exactly 2.1 times the distance, the smallest size accepted unchanged.
    welder.initialize(0.5, 1.05, 8);
    EXPECT_EQ(welder.cellSize(), 1.05);
    EXPECT_TRUE(rec.take().empty());

    wvk::VertexWelder small;
    // 1.5 is below 2.1 times the distance of 1.0, so it is reported and raised to 2.1 instead of
    // refused.
    small.initialize(1.0, 1.5, 8);
    EXPECT_EQ(rec.take(), Strings{"cellSize > 2*weldingDistance"});
    EXPECT_EQ(small.cellSize(), 2.1);
    // Still welds correctly across the wider cells.
    EXPECT_EQ(small.weldVertex(Vec3f(2.05f, 0, 0), nullptr), 0u);
    // The cell border at 2.1 lies between 2.05 and 2.2, which are 0.15 apart.
    EXPECT_EQ(small.weldVertex(Vec3f(2.2f, 0, 0), nullptr), 0u);
    EXPECT_TRUE(rec.take().empty());
}

// Against a search over all earlier vertices: points on a lattice far wider
// than the distance (on cell borders), each with jittered copies within the
// distance; few buckets so that cells collide; coordinates on both sides of
// zero.
TEST(VertexWelder, AgreesWithExhaustiveSearch) {
    for (unsigned int numBuckets : {1u, 7u, 4096u}) {
        SCOPED_TRACE(numBuckets);
        std::mt19937 random(42);
        std::uniform_int_distribution<int> site(-4, 4);
        std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
        const double distance = 0.1;

        wvk::VertexWelder welder;
        welder.initialize(distance, 0.25, numBuckets);
        std::vector<Vec3f> distinct;
        for (int n = 0; n < 2000; ++n) {
            // Two copies of one site differ by at most 0.04 per axis, about 0.07 in space, which
            // is under 0.1. Different sites stay at least 0.46 apart, so at most one earlier
            // vertex can match and the search order cannot change the answer.
            const Vec3f p(site(random) * 0.5f + jitter(random), site(random) * 0.5f + jitter(random),
                          site(random) * 0.5f + jitter(random));
            // Starts as the index a new vertex would get and keeps that value when no earlier one
            // is near.
            unsigned int expected = static_cast<unsigned int>(distinct.size());
            for (unsigned int v = 0; v < distinct.size(); ++v) {
                if ((p - distinct[v]).lengthSquared() < distance * distance) expected = v;
            }
            if (expected == distinct.size()) distinct.push_back(p);
            // Stops at the first mismatch, because later indices would be shifted and tell nothing
            // more.
            ASSERT_EQ(welder.weldVertex(p, nullptr), expected) << n;
        }
        EXPECT_EQ(welder.vertexCount(), distinct.size());
    }
}

TEST(VertexWelder, RefusedWelds) {
    AssertRecorder rec;
    wvk::VertexWelder uninitialised;
    bool welded = true;
    EXPECT_EQ(uninitialised.weldVertex(Vec3f(0, 0, 0), &welded), kNone);
    EXPECT_FALSE(welded);
    EXPECT_EQ(rec.take(), Strings{"m_cellSize > 0 && m_numBuckets > 0"});

    wvk::VertexWelder noBuckets;
    // The failed initialize leaves the welder unusable, so the weld after it is refused with the
    // same assertion as on an uninitialised one.
    noBuckets.initialize(0.1, 1.0, 0);
    EXPECT_EQ(rec.take(), Strings{"numBuckets > 0"});
    EXPECT_EQ(noBuckets.weldVertex(Vec3f(0, 0, 0), nullptr), kNone);
    EXPECT_EQ(rec.take(), Strings{"m_cellSize > 0 && m_numBuckets > 0"});

    wvk::VertexWelder negative;
    negative.initialize(-1.0, 1.0, 8);
    EXPECT_EQ(rec.take(), Strings{"weldingDistance >= 0"});

    // Cell numbers that do not fit an int are refused, not wrapped.
    wvk::VertexWelder welder;
    welder.initialize(0.001, 0.01, 64);
    EXPECT_EQ(welder.weldVertex(Vec3f(0, 0, 0), nullptr), 0u);
    const float inf = std::numeric_limits<float>::infinity();
    // 1e8 / 0.01 is 1e10, beyond 2^31 (about 2.1e9). Each axis has a bad value in turn, and NaN
    // must fail the range check too.
    const Vec3f outside[] = {Vec3f(1e8f, 0, 0), Vec3f(0, -1e8f, 0), Vec3f(0, 0, inf), Vec3f(std::nanf(""), 0, 0)};
    for (const Vec3f& p : outside) {
        EXPECT_EQ(welder.weldVertex(p, &welded), kNone);
        EXPECT_FALSE(welded);
        EXPECT_EQ(rec.take(), Strings{"|coordinate / m_cellSize| < 2^31"});
    }
    // Just inside the int range still works.
    EXPECT_EQ(welder.weldVertex(Vec3f(2.0e7f, 0, 0), nullptr), 1u);
    EXPECT_EQ(welder.vertexCount(), 2u);
    EXPECT_TRUE(rec.take().empty());
}

} // namespace
} // namespace vertex_welder_test
