// Probing part results at points.

#include "KWDataFEMPartTestUtil.h"

#include "KWDataPartResults.h"
#include "KWMatrix4.h"
#include "KWProbeTarget.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace kw_data_fem_probe_test {
namespace {

using femparttest::Held;
using femparttest::MakeElements;
using femparttest::MakeNodes;

// Two unit cubes side by side along x, sharing the face at x = 1.
std::vector<KWVector> TwoCubePoints(double dx = 0.0)
{
    // The first eight points are the left cube in hexahedron order. The right cube adds four more
    // and reuses nodes 1, 2, 5 and 6 on the shared face.
    std::vector<KWVector> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1},
                                    {1, 1, 1}, {0, 1, 1}, {2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {2, 1, 1}};
    for (KWVector& p : points)
        p.x += dx;
    return points;
}

// The probe points: centre of the left cube, off-centre in it, centre of
// the right cube, exactly on node 1 (left cube first), outside.
const std::vector<KWVector> kProbePoints = {
    {0.5, 0.5, 0.5}, {0.25, 0.5, 0.5}, {1.5, 0.5, 0.5}, {1.0, 0.0, 0.0}, {5.0, 5.0, 5.0}};
// A value that no expected result contains, so finding it afterwards means the probe did not write
// there.
constexpr double kKept = 42.0;

// Sets up one probe run: a two-hexahedron part, and a target whose points are kProbePoints and
// whose values are preset to kKept. A test calls ProbeResults on the part, then reads the target
// back through Scalars and Vectors. Each run needs its own Fixture, because a probe overwrites the
// presets.
struct Fixture {
    Fixture()
        : nodes(MakeNodes(TwoCubePoints())),
          elements(MakeElements(
              {{KWFEM_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7}, 1}, {KWFEM_HEXAHEDRON, {1, 8, 9, 2, 5, 10, 11, 6}, 2}})),
          part(new KWDataFEMPart())
    {
        part->SetNodes(nodes.get());
        part->SetElements(elements.get());
        for (const KWVector& p : kProbePoints)
            target.GetPoints()->AddNode(p);
        // Values the probe must leave alone where it finds no element.
        target.GetScalars()->SetNumValues(static_cast<int>(kProbePoints.size()));
        // The value count has to match the point count beforehand. A target without values is
        // resized and filled with DBL_MAX instead, as the resize test shows.
        target.GetVectors()->SetNumValues(static_cast<int>(kProbePoints.size()));
        for (int i = 0; i < static_cast<int>(kProbePoints.size()); ++i) {
            target.GetScalars()->SetValue(i, kKept);
            target.GetVectors()->SetValue(i, KWVector(kKept, kKept, kKept));
        }
    }
    std::vector<double> Scalars() const
    {
        std::vector<double> values;
        for (int i = 0; i < target.GetScalars()->GetNumValues(); ++i)
            values.push_back(target.GetScalars()->GetValue(i));
        return values;
    }
    std::vector<KWVector> Vectors() const
    {
        std::vector<KWVector> values;
        for (int i = 0; i < target.GetVectors()->GetNumValues(); ++i)
            values.push_back(target.GetVectors()->GetValue(i));
        return values;
    }

    Held<KWNodes> nodes;
    Held<KWDataFEMElements> elements;
    Held<KWDataFEMPart> part;
    KWProbeTarget target;
};

// New results; the caller holds them.
KWDataPartScalarResult* Scalars(int mapping, const std::vector<double>& values)
{
    // Returned without a counted reference, so the tests wrap it in Held at once.
    KWDataPartScalarResult* result = new KWDataPartScalarResult();
    KWRealArray array;
    for (double v : values)
        array.Add(v);
    result->SetValues(array);
    result->SetMapping(mapping);
    return result;
}

KWDataPartVectorResult* Vectors(int mapping, const std::vector<KWVector>& values)
{
    KWDataPartVectorResult* result = new KWDataPartVectorResult();
    KWVectorArray array;
    for (const KWVector& v : values)
        array.Add(v);
    result->SetValues(array);
    result->SetMapping(mapping);
    return result;
}

// x of every node of the two cubes.
const std::vector<double> kNodeX = {0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2};

std::vector<KWVector> NodeVectors()
{
    std::vector<KWVector> vectors;
    // y is twice x, so it must blend in step with it, for example 18/26 beside 9/26. The constant
    // z of -1 stays -1 only if the weights are normalised to a sum of 1.
    for (double x : kNodeX)
        vectors.push_back(KWVector(x, 2 * x, -1));
    return vectors;
}

void ExpectScalars(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // A fatal assertion leaves only this helper, not the calling test; it keeps the loop below
    // from indexing past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        // Undefined is a marker and not a measured number, so it is compared exactly, while
        // blended values get a tolerance.
        if (expected[i] == DBL_MAX)
            EXPECT_EQ(actual[i], DBL_MAX) << "point " << i;
        else
            EXPECT_NEAR(actual[i], expected[i], 1e-12) << "point " << i;
    }
}

TEST(KWDataFEMProbe, ScalarsByMapping)
{
    const double undefined = DBL_MAX;
    // expected follows the order of kProbePoints. Its last entry is kKept in each case, because
    // that point lies outside both cubes.
    struct Case {
        const char* name;
        int mapping;
        std::vector<double> values;
        std::vector<double> expected;
    };
    // Off-centre, the left nodes weigh 1/0.5625 and the right ones 1/1.0625:
    // (16/17) / (16/9 + 16/17) = 9/26.
    const Case cases[] = {
        {"node values, blended", 1, kNodeX, {0.5, 9.0 / 26.0, 1.5, 1.0, kKept}},
        {"an undefined node value spoils its elements only",
         1,
         {0, 1, 1, 0, 0, 1, 1, 0, undefined, 2, 2, 2},
         {0.5, 9.0 / 26.0, undefined, 1.0, kKept}},
        {"too few node values", 1, {0, 1, 1, 0, 0, 1, 1, 0}, {0.5, 9.0 / 26.0, undefined, 1.0, kKept}},
        {"element values", 2, {10, 20}, {10, 10, 20, 10, kKept}},
        {"element-node values", 3, std::vector<double>(16, 7.0), {undefined, undefined, undefined, undefined, kKept}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        Held<KWDataPartScalarResult> scalars(Scalars(c.mapping, c.values));
        // Only a scalar result is passed, so the target's vectors must keep their presets.
        ASSERT_TRUE(f.part->ProbeResults(&f.target, nullptr, scalars.get(), nullptr, nullptr));
        ExpectScalars(f.Scalars(), c.expected);
        EXPECT_EQ(f.target.GetVectors()->GetValue(0), KWVector(kKept, kKept, kKept)) << "no vector result given";
    }
}

TEST(KWDataFEMProbe, VectorsByMapping)
{
    const KWVector undefined(DBL_MAX, DBL_MAX, DBL_MAX);
    const KWVector kept(kKept, kKept, kKept);
    struct Case {
        const char* name;
        int mapping;
        std::vector<KWVector> values;
        std::vector<KWVector> expected;
    };
    // The point on the shared node takes the left cube's vector (1, 0, 0) under the element
    // mapping, because the first matching element wins.
    const Case cases[] = {
        {"node vectors, blended",
         1,
         NodeVectors(),
         {{0.5, 1, -1}, {9.0 / 26.0, 18.0 / 26.0, -1}, {1.5, 3, -1}, {1, 2, -1}, kept}},
        {"element vectors", 2, {{1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, kept}},
        // Read by node number, these would be the vectors of other corners.
        {"element-node vectors",
         3,
         std::vector<KWVector>(16, KWVector(3, 3, 3)),
         {undefined, undefined, undefined, undefined, kept}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        Held<KWDataPartVectorResult> vectors(Vectors(c.mapping, c.values));
        ASSERT_TRUE(f.part->ProbeResults(&f.target, nullptr, nullptr, vectors.get(), nullptr));
        const std::vector<KWVector> actual = f.Vectors();
        ASSERT_EQ(actual.size(), c.expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            // This also works for undefined components: equal DBL_MAX values differ by 0, and any
            // other double is further away than the tolerance.
            EXPECT_NEAR(actual[i].x, c.expected[i].x, 1e-12) << "point " << i;
            EXPECT_NEAR(actual[i].y, c.expected[i].y, 1e-12) << "point " << i;
            EXPECT_NEAR(actual[i].z, c.expected[i].z, 1e-12) << "point " << i;
        }
        EXPECT_EQ(f.target.GetScalars()->GetValue(0), kKept) << "no scalar result given";
    }
}

TEST(KWDataFEMProbe, TreeAndSearchAgreeAndTransformationMovesThePoints)
{
    // Moved one to the right, the left-cube points fall into the right cube
    // and are blended there; the others leave the mesh.
    KWMatrix4 shift;
    shift.SetIdentity();
    // Row 3 holds the translation, so this moves each probe point by 1 in x while the mesh stays
    // in place.
    shift[3][0] = 1.0;
    // Both ways of finding the element have to give the same numbers. The tree exists only after
    // UpdateAABBTree, so leaving that call out selects the plain search.
    for (const bool withTree : {false, true}) {
        SCOPED_TRACE(withTree ? "tree" : "search");
        Fixture f;
        if (withTree) {
            f.part->UpdateAABBTree(f.nodes.get());
            ASSERT_NE(f.part->GetAABBTree(), nullptr);
        }
        Held<KWDataPartScalarResult> scalars(Scalars(1, kNodeX));
        ASSERT_TRUE(f.part->ProbeResults(&f.target, nullptr, scalars.get(), nullptr, nullptr));
        ExpectScalars(f.Scalars(), {0.5, 9.0 / 26.0, 1.5, 1.0, kKept});

        // A second fixture is needed because the first probe replaced the presets: the third point
        // would show 1.5 from that run instead of kKept.
        Fixture moved;
        if (withTree)
            moved.part->UpdateAABBTree(moved.nodes.get());
        ASSERT_TRUE(moved.part->ProbeResults(&moved.target, &shift, scalars.get(), nullptr, nullptr));
        // x = 0.25 becomes 1.25, as far into the right cube as it was into the left, so the result
        // is 1 + 9/26. The point on node 1 lands on node 8 and gets 2, and x = 1.5 becomes 2.5,
        // outside the mesh.
        ExpectScalars(moved.Scalars(), {1.5, 1.0 + 9.0 / 26.0, kKept, 2.0, kKept});
    }
}

TEST(KWDataFEMProbe, OutdatedTreeOrOtherNodesAreSearched)
{
    Held<KWDataPartScalarResult> scalars(Scalars(1, kNodeX));
    // The same numbers hold for the mesh moved by 10, because weights depend on relative positions
    // and the node values are not changed.
    const std::vector<double> expected = {0.5, 9.0 / 26.0, 1.5, 1.0, kKept};

    // The tree was built over the old node set; the part now has one moved
    // by 10 in x, and the probe points follow.
    Fixture replaced;
    // The order matters: the tree is built first and becomes outdated through SetNodes. Its boxes
    // still cover x from 0 to 2, so using it for a point at x = 10.5 would find nothing and leave
    // kKept.
    replaced.part->UpdateAABBTree(replaced.nodes.get());
    Held<KWNodes> far(MakeNodes(TwoCubePoints(10.0)));
    replaced.part->SetNodes(far.get());
    // Only the first four points move along; the fifth stays at (5, 5, 5), which is outside both
    // the old and the moved mesh.
    for (int i = 0; i < 4; ++i)
        replaced.target.GetPoints()->SetCoordinate(i, kProbePoints[i] + KWVector(10, 0, 0));
    ASSERT_TRUE(replaced.part->ProbeResults(&replaced.target, nullptr, scalars.get(), nullptr, nullptr));
    ExpectScalars(replaced.Scalars(), expected);

    // A node set given by the caller (say, displaced) is searched directly,
    // although the part has a current tree over its own.
    Fixture given;
    given.part->UpdateAABBTree(given.nodes.get());
    for (int i = 0; i < 4; ++i)
        given.target.GetPoints()->SetCoordinate(i, kProbePoints[i] + KWVector(10, 0, 0));
    // The last argument replaces the part's own nodes for this call only. The part's tree
    // describes other positions, so it can't be used here even though it is current.
    ASSERT_TRUE(given.part->ProbeResults(&given.target, nullptr, scalars.get(), nullptr, far.get()));
    ExpectScalars(given.Scalars(), expected);
}

TEST(KWDataFEMProbe, ResizesTheTargetAndRefusesEmptyInput)
{
    Fixture f;
    // A fresh target: one undefined value per point where nothing is found.
    KWProbeTarget fresh;
    fresh.GetPoints()->AddNode(KWVector(0.5, 0.5, 0.5));
    fresh.GetPoints()->AddNode(KWVector(9, 9, 9));
    Held<KWDataPartScalarResult> scalars(Scalars(2, {10, 20}));
    Held<KWDataPartVectorResult> vectors(Vectors(2, {{1, 0, 0}, {0, 1, 0}}));
    ASSERT_TRUE(f.part->ProbeResults(&fresh, nullptr, scalars.get(), vectors.get(), nullptr));
    ASSERT_EQ(fresh.GetScalars()->GetNumValues(), 2);
    EXPECT_EQ(fresh.GetScalars()->GetValue(0), 10.0);
    // Unlike a preset target, a fresh one has no earlier value to keep, so the point at (9, 9, 9)
    // reads as undefined.
    EXPECT_EQ(fresh.GetScalars()->GetValue(1), DBL_MAX);
    ASSERT_EQ(fresh.GetVectors()->GetNumValues(), 2);
    EXPECT_EQ(fresh.GetVectors()->GetValue(0), KWVector(1, 0, 0));
    EXPECT_EQ(fresh.GetVectors()->GetValue(1), KWVector(DBL_MAX, DBL_MAX, DBL_MAX));
    // The source results use mapping 2, one value per element, but the target is marked with
    // mapping 1 because it now has one value per probe point.
    EXPECT_EQ(fresh.GetScalars()->GetMapping(), 1);

    KWProbeTarget noPoints;
    EXPECT_FALSE(f.part->ProbeResults(&noPoints, nullptr, scalars.get(), vectors.get(), nullptr));
    // A refused call leaves the target's values unsized.
    EXPECT_EQ(noPoints.GetScalars()->GetNumValues(), 0);
    EXPECT_FALSE(f.part->ProbeResults(nullptr, nullptr, scalars.get(), vectors.get(), nullptr));
    // The part gains its inputs step by step: with nothing set and with elements alone it refuses.
    // Nodes passed as the last argument are enough to make it succeed, although the part itself
    // still has none.
    Held<KWDataFEMPart> bare(new KWDataFEMPart());
    EXPECT_FALSE(bare->ProbeResults(&fresh, nullptr, scalars.get(), vectors.get(), nullptr));
    bare->SetElements(f.elements.get());
    EXPECT_FALSE(bare->ProbeResults(&fresh, nullptr, scalars.get(), vectors.get(), nullptr)) << "no nodes";
    EXPECT_TRUE(bare->ProbeResults(&fresh, nullptr, scalars.get(), vectors.get(), f.nodes.get()));
}

} // namespace
} // namespace kw_data_fem_probe_test
