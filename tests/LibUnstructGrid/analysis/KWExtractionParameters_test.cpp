/*
 * Checks the parameter objects for cut planes, iso surfaces and iso volumes. Setters compare the
 * new value with the stored one and raise a change counter when they differ; copies take the
 * counter along, and equality includes it. Tests that aim at a single field therefore write the
 * member directly, because a setter would also move the counter and make the objects unequal for
 * that reason alone. Further tests cover reported assertions, lookup by ID in pointer arrays, and
 * lifetime through reference counts.
 */
#include "KWOCutPlaneParameters.h"
#include "KWOIsoSurfaceParameters.h"
#include "KWOIsoVolumeParameters.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kw_extraction_parameters_test {
namespace {

// Sets the matrix explicitly, so the result does not depend on what a new KWMatrix4 contains. A
// count of 0 gives an empty array.
KWMatrix4Array Identities(int n)
{
    KWMatrix4Array matrices;
    KWMatrix4 m;
    m.SetIdentity();
    for (int i = 0; i < n; ++i)
        matrices.Add(m);
    return matrices;
}

TEST(KWCutPlaneParameters, DefaultsCutTheXYPlane)
{
    const KWCutPlaneParameters p;
    EXPECT_EQ(p.m_id, -1);
    EXPECT_TRUE(p.m_name == KWString("Cutting plane"));
    EXPECT_EQ(p.m_planePoint, KWVector(0, 0, 0));
    EXPECT_EQ(p.m_planeNormal, KWVector(0, 0, 1));
    EXPECT_EQ(p.m_scalarResultId, KWIntCoord2D(-1, -1));
    EXPECT_EQ(p.m_contourResultId, KWIntCoord2D(-1, -1));
    EXPECT_EQ(p.m_vectorResultId, KWIntCoord2D(-1, -1));
    EXPECT_EQ(p.m_scalarFlag, 1);
    EXPECT_EQ(p.m_contourFlag, 0);
    EXPECT_EQ(p.m_vectorFlag, 0);
    // This is the float 0.1f widened to double, not the double 0.1. Exact comparison tells the two
    // apart.
    EXPECT_EQ(p.m_pairedValue, 0.10000000149011612);
    EXPECT_EQ(p.m_pairedMode, 1);
    EXPECT_EQ(p.m_displayValue1, 0.5);
    EXPECT_EQ(p.m_displayValue2, 0.5);
    EXPECT_EQ(p.m_displayValue3, 0.0);
    EXPECT_EQ(p.GetTolerance(), 1e-10);
    // Both outputs start at 7, so reading 0 afterwards proves that the call wrote them.
    KWubyte mask = 7;
    KWubyte criterion = 7;
    p.GetElementVisibleCriterion(&mask, &criterion);
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(criterion, 0);
    EXPECT_EQ(p.GetUntrackedFlag(), 0);
    EXPECT_EQ(p.GetTransformations().GetNum(), 0);
    // Filling in the defaults does not count as a change. The reference count starts at 0 too, so
    // a new object has no holder until AddRef is called.
    EXPECT_EQ(p.GetChangeCount(), 0);
    EXPECT_EQ(p.GetRefCount(), 0);
}

TEST(KWIsoParameters, Defaults)
{
    const KWIsoSurfaceParameters s;
    EXPECT_EQ(s.m_id, -1);
    EXPECT_TRUE(s.m_name == KWString("Iso surface"));
    EXPECT_EQ(s.m_isoValue, 0.0);
    EXPECT_EQ(s.m_computeResultId, KWIntCoord2D(-1, -1));
    EXPECT_EQ(s.m_contourResultId, KWIntCoord2D(-1, -1));
    // One sum covers three flags: with flags of 0 or 1, a total of 3 means that all are on.
    EXPECT_EQ(s.m_displayFlag1 + s.m_displayFlag2 + s.m_displayFlag3, 3);
    EXPECT_EQ(s.m_displayFlag4, 0);
    EXPECT_EQ(s.GetChangeCount(), 0);

    const KWIsoVolumeParameters v;
    EXPECT_TRUE(v.m_name == KWString("Iso volume"));
    EXPECT_EQ(v.m_isoValue1, 0.0);
    EXPECT_EQ(v.m_isoValue2, 0.0);
    EXPECT_EQ(v.m_vectorResultId, KWIntCoord2D(-1, -1));
    EXPECT_EQ(v.m_displayFlag1 + v.m_displayFlag2 + v.m_displayFlag3, 3);
}

// Each setter counts one change when the value changes and none when it is set
// to what it holds.
TEST(KWCutPlaneParameters, SettersCountOnlyChanges)
{
    // Wraps one setter call so that the loop can apply the same change twice to one object.
    struct Case {
        const char* name;
        std::function<void(KWCutPlaneParameters&)> set;
    };
    // The point row moves the plane by only 1e-300 and must still count, so setters compare
    // exactly, unlike the tolerant equality operator. The row that changes both paired values
    // counts once, because they are set in a single call.
    const std::vector<Case> cases = {
        {"id", [](KWCutPlaneParameters& p) { p.SetID(4); }},
        {"name", [](KWCutPlaneParameters& p) { p.SetName(KWString("Cut A")); }},
        {"point", [](KWCutPlaneParameters& p) { p.SetPlanePoint(KWVector(0, 0, 1e-300)); }},
        {"normal", [](KWCutPlaneParameters& p) { p.SetPlaneNormal(KWVector(0, 1, 1)); }},
        {"scalar id", [](KWCutPlaneParameters& p) { p.SetScalarResultId(KWIntCoord2D(3, -1)); }},
        {"scalar flag", [](KWCutPlaneParameters& p) { p.SetScalarFlag(0); }},
        {"contour id", [](KWCutPlaneParameters& p) { p.SetContourResultId(KWIntCoord2D(3, 2)); }},
        {"contour flag", [](KWCutPlaneParameters& p) { p.SetContourFlag(1); }},
        {"vector id", [](KWCutPlaneParameters& p) { p.SetVectorResultId(KWIntCoord2D(-1, 0)); }},
        {"vector flag", [](KWCutPlaneParameters& p) { p.SetVectorFlag(1); }},
        {"paired mode", [](KWCutPlaneParameters& p) { p.SetPairedValue(2, p.m_pairedValue); }},
        {"paired both", [](KWCutPlaneParameters& p) { p.SetPairedValue(2, 0.3); }},
        {"display 1", [](KWCutPlaneParameters& p) { p.SetDisplayValue1(0.25); }},
        {"display 3", [](KWCutPlaneParameters& p) { p.SetDisplayValue3(-1.0); }},
        {"flag 2", [](KWCutPlaneParameters& p) { p.SetDisplayFlag2(1); }},
        {"flag 3", [](KWCutPlaneParameters& p) { p.SetDisplayFlag3(1); }},
        {"criterion", [](KWCutPlaneParameters& p) { p.SetElementVisibleCriterion(0, 1); }},
        {"mask and criterion", [](KWCutPlaneParameters& p) { p.SetElementVisibleCriterion(3, 1); }},
        {"tolerance", [](KWCutPlaneParameters& p) { p.SetTolerance(1e-6); }},
    };
    for (const Case& c : cases) {
        // A new object for each row makes the counter start at 0 and keeps rows independent of
        // each other.
        KWCutPlaneParameters p;
        c.set(p);
        EXPECT_EQ(p.GetChangeCount(), 1) << c.name;
        c.set(p);
        EXPECT_EQ(p.GetChangeCount(), 1) << c.name << " again";
    }

    KWCutPlaneParameters p;
    p.SetPlaneNormal(KWVector(0, 0, 1));
    // The argument has to be the widened float. The double 0.1 differs from the stored default and
    // would count as a change.
    p.SetPairedValue(1, static_cast<double>(0.1f));
    p.SetElementVisibleCriterion(0, 0);
    p.SetName(KWString("Cutting plane"));
    EXPECT_EQ(p.GetChangeCount(), 0);
}

TEST(KWCutPlaneParameters, TransformationsAlwaysCountUntrackedFlagNever)
{
    KWCutPlaneParameters p;
    // Two equal arrays count twice, so this setter does not compare before it stores.
    p.SetTransformations(Identities(2));
    p.SetTransformations(Identities(2));
    EXPECT_EQ(p.GetChangeCount(), 2);
    EXPECT_EQ(p.GetTransformations().GetNum(), 2);

    KWCutPlaneParameters q(p);
    EXPECT_TRUE(q == p);
    // The counter stays at the 2 it was copied with, yet the objects now differ: this flag is left
    // out of counting but not out of equality.
    q.SetUntrackedFlag(1);
    EXPECT_EQ(q.GetChangeCount(), 2);
    EXPECT_FALSE(q == p);
}

TEST(KWCutPlaneParameters, Equality)
{
    KWCutPlaneParameters a;
    a.SetPlanePoint(KWVector(1, 2, 5));
    a.SetPlaneNormal(KWVector(0, 0, 2));
    a.SetTransformations(Identities(1));

    // The copy keeps the counter, so it compares equal; assignment too.
    KWCutPlaneParameters b(a);
    EXPECT_EQ(b.GetChangeCount(), a.GetChangeCount());
    EXPECT_TRUE(b == a);
    KWCutPlaneParameters c;
    c = a;
    EXPECT_TRUE(c == a);

    // Another point in the same plane, an opposite normal: still the same plane.
    b.m_planePoint = KWVector(-7, 3, 5);
    // Both points have z = 5, and both normals lie along the z axis, so length and sign of the
    // normal play no part. Moving the point to z = 5.001 leaves the plane and breaks equality.
    b.m_planeNormal = KWVector(0, 0, -1);
    EXPECT_TRUE(b == a);
    b.m_planePoint = KWVector(1, 2, 5.001);
    EXPECT_FALSE(b == a);

    // Doubles compare with a relative tolerance of 1e-12.
    KWCutPlaneParameters d(a);
    // Relative differences of 1e-13 stay below the limit of 1e-12, while the 1e-11 used further
    // down exceeds it.
    d.m_pairedValue = a.m_pairedValue * (1.0 + 1e-13);
    d.m_tolerance = a.m_tolerance * (1.0 - 1e-13);
    EXPECT_TRUE(d == a);
    d.m_displayValue2 = 0.5 * (1.0 + 1e-11);
    EXPECT_FALSE(d == a);

    // Equal settings reached through different numbers of changes differ.
    KWCutPlaneParameters e;
    KWCutPlaneParameters f;
    // Two changes bring the ID back to its default, but f has counted 2 and e has counted 0, which
    // alone makes them unequal.
    f.SetID(3);
    f.SetID(-1);
    EXPECT_FALSE(e == f);

    KWCutPlaneParameters g(a);
    // Index 0 exists because the array was copied from a, which holds one matrix. The counters
    // still agree, so the matrix content must cause the difference.
    g.m_transformations[0].SetZero();
    EXPECT_FALSE(g == a);
}

TEST(KWIsoParameters, SettersAndEquality)
{
    KWIsoSurfaceParameters s;
    s.SetIsoValue(2.5);
    s.SetIsoValue(2.5);
    s.SetComputeResultId(KWIntCoord2D(1, -1));
    s.SetScalarResultId(KWIntCoord2D(2, -1));
    s.SetContourResultId(KWIntCoord2D(3, -1));
    s.SetVectorResultId(KWIntCoord2D(4, -1));
    s.SetDisplayFlag4(1);
    s.SetElementVisibleCriterion(1, 1);
    s.SetUntrackedFlag(1);
    // The iso value counts once although it is set twice. Four result ids, one display flag and
    // the criterion add six, and the untracked flag adds none: 1 + 6 = 7.
    EXPECT_EQ(s.GetChangeCount(), 7);

    KWIsoSurfaceParameters t(s);
    EXPECT_TRUE(t == s);
    t.m_isoValue = 2.5 * (1 + 1e-13);
    EXPECT_TRUE(t == s);
    t.m_displayFlag1 = 0;
    EXPECT_FALSE(t == s);
    // Assigning again undoes the changed display flag, so the next difference comes from the
    // contour id alone, and there only from its second component.
    t = s;
    t.m_contourResultId = KWIntCoord2D(3, 0);
    EXPECT_FALSE(t == s);

    KWIsoVolumeParameters v;
    v.SetIsoValue1(-1.0);
    v.SetIsoValue2(1.0);
    v.SetIsoValue2(1.0);
    v.SetName(KWString("Iso volume"));
    // Only the first call of each iso value counts; the repeated value and the default name are no
    // changes.
    EXPECT_EQ(v.GetChangeCount(), 2);
    KWIsoVolumeParameters w;
    w = v;
    EXPECT_TRUE(w == v);
    w.m_isoValue1 = -1.0 * (1 + 1e-11);
    EXPECT_FALSE(w == v);
}

TEST(KWIsoParameters, AssertionsReportAndGoOn)
{
    AssertRecorder recorder(0);
    KWIsoSurfaceParameters s;
    // The assertion only reports. The negative ID is stored all the same and counts as a change.
    s.SetID(-5);
    EXPECT_EQ(s.GetID(), -5);
    EXPECT_EQ(s.GetChangeCount(), 1);
    KWIsoVolumeParameters v;
    v.SetID(-2);
    EXPECT_EQ(v.GetID(), -2);
    // A report holds the text of the failed condition. Taking the reports also clears them, so the
    // next check sees only what comes later.
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"iID >= 0", "iID >= 0"}));

    s.SetElementVisibleCriterion(4, 6);
    KWubyte criterion = 0;
    // A null output pointer is reported, but the other output is still filled in. Each call leaves
    // out a different pointer, which gives the two reports in call order.
    s.GetElementVisibleCriterion(nullptr, &criterion);
    EXPECT_EQ(criterion, 6);
    KWubyte mask = 0;
    v.GetElementVisibleCriterion(&mask, nullptr);
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"pubElementVisibleMask", "pubElementVisibleCriterion"}));

    // 0 is the smallest ID that raises no report.
    v.SetID(0);
    EXPECT_TRUE(recorder.take().empty());
}

TEST(KWExtractionParameters, FindParametersByID)
{
    KWCutPlaneParameters a;
    KWCutPlaneParameters b;
    KWCutPlaneParameters c;
    a.SetID(1);
    b.SetID(2);
    c.SetID(2);
    // The result is a position in this array with null entries counted, so b is found at 2. c has
    // the same ID but comes later, and the first match wins.
    const KWCutPlaneParameters* planes[] = {&a, nullptr, &b, &c};
    EXPECT_EQ(KWCutPlaneParameters::FindParametersByID(planes, 4, 2), 2);
    EXPECT_EQ(KWCutPlaneParameters::FindParametersByID(planes, 4, 3), -1);
    EXPECT_EQ(KWCutPlaneParameters::FindParametersByID(planes, 0, 1), -1);
    EXPECT_EQ(KWCutPlaneParameters::FindParametersByID(nullptr, 0, 1), -1);

    KWIsoSurfaceParameters s;
    const KWIsoSurfaceParameters* surfaces[] = {&s};
    // A new object has the ID -1 and is found under it, so -1 as an argument is an ordinary ID;
    // only as a result does it mean not found.
    EXPECT_EQ(KWIsoSurfaceParameters::FindParametersByID(surfaces, 1, -1), 0);
    KWIsoVolumeParameters v;
    v.SetID(9);
    const KWIsoVolumeParameters* volumes[] = {&v, &v};
    EXPECT_EQ(KWIsoVolumeParameters::FindParametersByID(volumes, 2, 9), 0);
}

TEST(KWExtractionParameters, SharedThroughReferenceCounts)
{
    // The object must come from new, because the last Release deletes it. The count runs 0, 1, 2,
    // then 1 after the first Release; after the second the pointer is dead.
    KWIsoSurfaceParameters* s = new KWIsoSurfaceParameters;
    s->AddRef();
    s->AddRef();
    EXPECT_EQ(s->Release(), 1);
    s->Release(); // deletes; the sanitizer would report a leak otherwise
}

} // namespace
} // namespace kw_extraction_parameters_test
