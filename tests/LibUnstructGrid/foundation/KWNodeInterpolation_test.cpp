/*
 * Checks inverse-distance interpolation of scalars and vectors from a list of nodes to a single
 * point. The tests hand KWInterpolateNodeValues coordinates, node indices and per-node values,
 * then look at what arrives through the output pointers. Outputs are often preset to 7, so that a
 * cleared result can be told from one that was left alone. The function takes its coordinates
 * either as KWVector or as a float array, which floatCoords builds from the same nodes so that
 * both forms can be compared. The tests share no state.
 */
#include "KWNodeInterpolation.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw_node_interpolation_test {
namespace {

// Nodes 0 and 1 at distances 1 and 2 from the point (0, 0, 0).
struct TwoNodes {
    std::vector<KWVector> coords = {KWVector(1, 0, 0), KWVector(0, -2, 0)};
    std::vector<int> nodes = {0, 1};
    std::vector<double> scalars = {10.0, 20.0};
    // Three components per node: (10, 0, -1) and (20, 4, -1). The x values repeat the scalars, so
    // x must equal the scalar result; y rises by 0.4 per unit of x; z is the same at both nodes
    // and so stays -1 under any normalised weights.
    std::vector<double> vectors = {10.0, 0.0, -1.0, 20.0, 4.0, -1.0};
    // Left to KWVector's default, which has to be the origin for the distances 1 and 2 to hold.
    KWVector point;
};

// Narrows each coordinate to float. Exact comparison with the KWVector form therefore works only
// for values a float holds exactly, such as 1, -2 or 0.5.
wvk::ref<wvk::Array<wvk::Vec3f>> floatCoords(const std::vector<KWVector>& coords)
{
    wvk::ref<wvk::Array<wvk::Vec3f>> a = new wvk::Array<wvk::Vec3f>(coords.size());
    for (size_t i = 0; i < coords.size(); ++i) {
        (*a)[i] = wvk::Vec3f(static_cast<float>(coords[i].x), static_cast<float>(coords[i].y),
                             static_cast<float>(coords[i].z));
    }
    return a;
}

TEST(KWNodeInterpolation, PowerSelectsTheWeights)
{
    TwoNodes t;
    const wvk::ref<wvk::Array<wvk::Vec3f>> fc = floatCoords(t.coords);
    struct Case {
        int power;
        double scalar;
    };
    // Weights 1 and 1/4 for power 1, 1 and 1/16 for any other power.
    const Case cases[] = {{1, 12.0}, {2, 10.588235294117647}, {0, 10.588235294117647}};
    // Power 1 gives (10 + 20/4) / (1 + 1/4) = 15 / 1.25 = 12. The others give (10 + 20/16) / (1 +
    // 1/16) = 11.25 / 1.0625 = 10.588. Power 0 does not mean equal weights, which would give 15.
    for (const Case& c : cases) {
        double s = 7.0;
        double v[3] = {7.0, 7.0, 7.0};
        KWInterpolateNodeValues(t.coords.data(), t.nodes.data(), 2, t.scalars.data(), t.vectors.data(), c.power,
                                &t.point, &s, v);
        EXPECT_EQ(s, c.scalar) << c.power;
        EXPECT_EQ(v[0], c.scalar) << c.power;
        // With power 1 this is (0 + 4/4) / 1.25 = 0.8, the same as (12 - 10) * 0.4.
        EXPECT_DOUBLE_EQ(v[1], (c.scalar - 10.0) * 0.4) << c.power;
        EXPECT_DOUBLE_EQ(v[2], -1.0) << c.power;

        double fs = 7.0;
        double fv[3] = {7.0, 7.0, 7.0};
        KWInterpolateNodeValues(*fc, t.nodes.data(), 2, t.scalars.data(), t.vectors.data(), c.power, &t.point, &fs, fv);
        EXPECT_EQ(fs, s) << c.power;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(fv[i], v[i]) << c.power;
        }
    }
}

TEST(KWNodeInterpolation, OnlyResultsWithInputAndOutput)
{
    TwoNodes t;
    double s = 7.0;
    double v[3] = {7.0, 7.0, 7.0};
    // No scalars: the scalar output is cleared but gets nothing.
    KWInterpolateNodeValues(t.coords.data(), t.nodes.data(), 2, nullptr, t.vectors.data(), 1, &t.point, &s, v);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(v[0], 12.0);
    // Refilled so that the zeros expected below can only come from the next call.
    v[0] = v[1] = v[2] = 7.0;
    KWInterpolateNodeValues(t.coords.data(), t.nodes.data(), 2, t.scalars.data(), nullptr, 1, &t.point, &s, v);
    EXPECT_EQ(s, 12.0);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], 0.0);
    // A null scalar output is skipped without holding back the vector result.
    KWInterpolateNodeValues(t.coords.data(), t.nodes.data(), 2, t.scalars.data(), t.vectors.data(), 1, &t.point,
                            nullptr, v);
    EXPECT_EQ(v[0], 12.0);
}

TEST(KWNodeInterpolation, NodeAtThePointShortCircuits)
{
    // Node 1 lies at the point; node index 1000 after it would read far
    // outside the arrays if it were looked at.
    const std::vector<KWVector> coords = {KWVector(1, 0, 0), KWVector(0.5, 0.5, 0.5)};
    const std::vector<int> nodes = {0, 1, 1000};
    const std::vector<double> scalars = {10.0, 20.0};
    const std::vector<double> vectors = {1, 2, 3, 4, 5, 6};
    const KWVector point(0.5, 0.5, 0.5);
    const wvk::ref<wvk::Array<wvk::Vec3f>> fc = floatCoords(coords);
    // Node 0 comes first in the list and has a weight of its own, yet the result must be node 1's
    // values unmixed, whatever the power.
    for (int power : {1, 2}) {
        double s = 7.0;
        double v[3] = {7.0, 7.0, 7.0};
        KWInterpolateNodeValues(coords.data(), nodes.data(), 3, scalars.data(), vectors.data(), power, &point, &s, v);
        EXPECT_EQ(s, 20.0);
        EXPECT_EQ(v[0], 4.0);
        EXPECT_EQ(v[1], 5.0);
        EXPECT_EQ(v[2], 6.0);
        s = 7.0;
        KWInterpolateNodeValues(*fc, nodes.data(), 3, scalars.data(), vectors.data(), power, &point, &s, nullptr);
        EXPECT_EQ(s, 20.0);
    }
}

TEST(KWNodeInterpolation, NearnessThresholds)
{
    const std::vector<int> nodes = {0, 1};
    const std::vector<double> scalars = {10.0, 20.0};

    // 5e-10 away: at the point for power 2 (q below 1e-18), weighted for power 1.
    const std::vector<KWVector> near = {KWVector(1, 0, 0), KWVector(5e-10, 0, 0)};
    const KWVector origin;
    double s = 0.0;
    KWInterpolateNodeValues(near.data(), nodes.data(), 2, scalars.data(), nullptr, 2, &origin, &s, nullptr);
    EXPECT_EQ(s, 20.0);
    KWInterpolateNodeValues(near.data(), nodes.data(), 2, scalars.data(), nullptr, 1, &origin, &s, nullptr);
    // The short circuit would return exactly 20, so an unequal result shows that the weighted sum
    // was used.
    EXPECT_NE(s, 20.0);
    EXPECT_NEAR(s, 20.0, 1e-12);

    // Axis differences below 1e-18 are dropped, so even power 1 sees node 1
    // at the point.
    const std::vector<KWVector> tiny = {KWVector(1, 0, 0), KWVector(0, 5e-19, -5e-19)};
    // The default-constructed origin is 0, so the y and z differences are 5e-19 and -5e-19. Both
    // count as 0, which leaves a distance of exactly 0.
    KWInterpolateNodeValues(tiny.data(), nodes.data(), 2, scalars.data(), nullptr, 1, &origin, &s, nullptr);
    EXPECT_EQ(s, 20.0);
}

TEST(KWNodeInterpolation, AtMostSixteenNodes)
{
    // Nodes 0..15 carry 1 and lie at distances 1..16; the four after them
    // would read beyond the value arrays.
    std::vector<KWVector> coords;
    std::vector<int> nodes;
    for (int i = 0; i < 20; ++i) {
        coords.push_back(KWVector(i + 1.0, 0, 0));
        // The last four entries become 116 to 119, past the 16 scalars and the 48 vector
        // components.
        nodes.push_back(i < 16 ? i : 100 + i);
    }
    const std::vector<double> scalars(16, 1.0);
    const std::vector<double> vectors(48, 2.0);
    const KWVector origin;
    double s = 0.0;
    double v[3];
    KWInterpolateNodeValues(coords.data(), nodes.data(), 20, scalars.data(), vectors.data(), 1, &origin, &s, v);
    // A weighted mean of equal values is that value, so only rounding can move it away from 1.
    EXPECT_NEAR(s, 1.0, 1e-14);
    EXPECT_NEAR(v[2], 2.0, 1e-14);
}

TEST(KWNodeInterpolation, EmptyAndMissingInputs)
{
    TwoNodes t;
    double s = 7.0;
    double v[3] = {7.0, 7.0, 7.0};
    // With no nodes to visit the outputs are still cleared; a negative count is treated like 0.
    KWInterpolateNodeValues(t.coords.data(), t.nodes.data(), 0, t.scalars.data(), t.vectors.data(), 1, &t.point, &s, v);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(v[0], 0.0);
    s = 7.0;
    KWInterpolateNodeValues(t.coords.data(), t.nodes.data(), -3, t.scalars.data(), nullptr, 1, &t.point, &s, nullptr);
    EXPECT_EQ(s, 0.0);

    // A missing point, coordinate array or node list ends the call before the outputs are cleared,
    // unlike an empty list. The 7s must survive all five calls below.
    s = 7.0;
    v[0] = 7.0;
    KWInterpolateNodeValues(t.coords.data(), t.nodes.data(), 2, t.scalars.data(), t.vectors.data(), 1, nullptr, &s, v);
    KWInterpolateNodeValues(nullptr, t.nodes.data(), 2, t.scalars.data(), t.vectors.data(), 1, &t.point, &s, v);
    KWInterpolateNodeValues(t.coords.data(), nullptr, 2, t.scalars.data(), t.vectors.data(), 1, &t.point, &s, v);
    const wvk::ref<wvk::Array<wvk::Vec3f>> fc = floatCoords(t.coords);
    KWInterpolateNodeValues(*fc, nullptr, 2, t.scalars.data(), t.vectors.data(), 1, &t.point, &s, v);
    KWInterpolateNodeValues(*fc, t.nodes.data(), 2, t.scalars.data(), t.vectors.data(), 1, nullptr, &s, v);
    EXPECT_EQ(s, 7.0);
    EXPECT_EQ(v[0], 7.0);
}

TEST(KWNodeInterpolation, FloatCoordinatesAreWidened)
{
    // The node stored as 1000000.1f (1000000.125) is at that point, not at 1000000.1.
    const std::vector<KWVector> coords = {KWVector(1000001.0, 0, 0), KWVector(1000000.1, 0, 0)};
    const wvk::ref<wvk::Array<wvk::Vec3f>> fc = floatCoords(coords);
    const std::vector<int> nodes = {0, 1};
    const std::vector<double> scalars = {10.0, 20.0};
    // Floats near one million are 0.0625 apart, so 1000000.1 is stored as 1000000.125. That value
    // is exact in double too, and the distance to this point is 0.
    const KWVector widened(1000000.125, 0, 0);
    double s = 0.0;
    KWInterpolateNodeValues(*fc, nodes.data(), 2, scalars.data(), nullptr, 1, &widened, &s, nullptr);
    EXPECT_EQ(s, 20.0);
    // Now node 1 is 0.025 away and node 0 is 0.9 away, so node 0 pulls the result slightly below
    // 20, to about 19.992.
    const KWVector exact(1000000.1, 0, 0);
    KWInterpolateNodeValues(*fc, nodes.data(), 2, scalars.data(), nullptr, 1, &exact, &s, nullptr);
    EXPECT_NE(s, 20.0);
}

} // namespace
} // namespace kw_node_interpolation_test
