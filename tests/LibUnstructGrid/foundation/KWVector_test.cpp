/*
 * Pins down the numeric behaviour of the double, float and four-component vectors and the free
 * functions beside them: which input counts as zero, how ties are broken, and what a vector holds
 * after a failed call. Compile-time asserts fix the constants and memory layout before a test can
 * run. Each test builds its own values, so they share no state and may run in any order.
 * expectExact serves results that must match exactly, expectNear those where sine and cosine leave
 * rounding. Many of the methods work in place, so a vector is rebuilt before the next case.
 */
#include "KWVector.h"

#include "KWMatrix4.h"
#include "KWQuaternion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace kw_vector_test {
namespace {

// The constants are compile-time values, independent of initialisation order.
static_assert(KW_VECTOR_X.x == 1.0 && KW_VECTOR_X.y == 0.0 && KW_VECTOR_X.z == 0.0, "");
static_assert(KW_VECTOR_NEG_Z.z == -1.0, "");
static_assert(KW_VECTOR_UNDEFINED.y == DBL_MAX, "");
// The exact sizes rule out padding and hidden members, so an array of vectors can be handed over
// as a plain run of components.
static_assert(sizeof(KWVector) == 3 * sizeof(double), "contiguous components");
static_assert(sizeof(KWVectorFloat) == 3 * sizeof(float), "contiguous components");
static_assert(sizeof(KWVector4) == 4 * sizeof(double), "contiguous components");
// Copying with memcpy is defined only for trivially copyable types; a user-written copy
// constructor or destructor would break this, and ArraysAreContiguousComponents relies on it.
static_assert(std::is_trivially_copyable<KWVector>::value, "block moves");
static_assert(std::is_trivially_copyable<KWVectorFloat>::value, "block moves");

const double kPi = 3.141592653589793;
// Pi rounded to float and widened again, about 8.7e-8 above kPi. GetAngle is expected to return
// this value for opposite vectors.
const double kFloatPi = 3.1415927410125732;

// The tolerance is absolute and applies to each component, so the default suits results of about
// unit size; larger values need a wider one.
void expectNear(const KWVector& v, const KWVector& expected, double tol = 1e-15)
{
    EXPECT_NEAR(v.x, expected.x, tol);
    EXPECT_NEAR(v.y, expected.y, tol);
    EXPECT_NEAR(v.z, expected.z, tol);
}

// Equality treats 0.0 and -0.0 as the same and fails on NaN, so the sign of a zero needs a check
// of its own.
void expectExact(const KWVector& v, const KWVector& expected)
{
    EXPECT_EQ(v.x, expected.x);
    EXPECT_EQ(v.y, expected.y);
    EXPECT_EQ(v.z, expected.z);
}

// Values 1 .. 16 in storage order.
KWMatrix4 countingMatrix()
{
    KWMatrix4 m;
    for (int i = 0; i < 16; ++i) {
        m.m_values[i] = i + 1;
    }
    return m;
}

TEST(KWVector, Constants)
{
    const KWVector* all[] = {&KW_VECTOR_ZERO, &KW_VECTOR_ONE,   &KW_VECTOR_X,     &KW_VECTOR_Y,
                             &KW_VECTOR_Z,    &KW_VECTOR_NEG_X, &KW_VECTOR_NEG_Y, &KW_VECTOR_NEG_Z};
    const double expected[][3] = {{0, 0, 0}, {1, 1, 1},  {1, 0, 0},  {0, 1, 0},
                                  {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (int i = 0; i < 8; ++i) {
        expectExact(*all[i], KWVector(expected[i][0], expected[i][1], expected[i][2]));
    }
    for (double c : {KW_VECTOR_UNDEFINED.x, KW_VECTOR_UNDEFINED.y, KW_VECTOR_UNDEFINED.z}) {
        EXPECT_EQ(c, 1.7976931348623157e308);
        EXPECT_GT(c, 1e308);
    }
    KWVector v(1, 2, 3);
    v.SetUndefined();
    EXPECT_EQ(v, KW_VECTOR_UNDEFINED);
}

TEST(KWVector, Comparisons)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(KWVector(1, 2, 3) == KWVector(1, 2, 3));
    EXPECT_TRUE(KWVector(1, 2, 3) != KWVector(1, 2, 3.0000000000001));
    EXPECT_FALSE(KWVector(nan, 0, 0) == KWVector(nan, 0, 0));
    EXPECT_TRUE(KWVector(nan, 0, 0) != KWVector(nan, 0, 0));

    EXPECT_TRUE(KWVector(1, 2, 3).IsEqual(KWVector(1, 2, 3.0000000000001)));
    EXPECT_FALSE(KWVector(1, 2, 3).IsEqual(KWVector(1, 2, 3.0001)));
    // A purely relative tolerance would reject this pair, since the difference is as large as the
    // larger value. Equality near zero therefore needs an absolute limit as well.
    EXPECT_TRUE(KWVector(0, 0, 0).IsEqual(KWVector(1e-61, 0, 0)));

    EXPECT_TRUE(KWVector(0, -0.0, 0).IsZero(true));
    EXPECT_FALSE(KWVector(1e-61, 0, 0).IsZero(true));
    EXPECT_TRUE(KWVector(1e-61, -1e-61, 0).IsZero(false));
    // The tolerant zero test has a strict limit: 1e-61 counts as zero, 1e-60 no longer does.
    EXPECT_FALSE(KWVector(1e-60, 0, 0).IsZero(false));

    KWVector4 a(1, 2, 3, 4);
    EXPECT_TRUE(a == KWVector4(1, 2, 3, 4));
    EXPECT_TRUE(a != KWVector4(1, 2, 3, 5));
}

TEST(KWVector, NormalizeAndSetLength)
{
    KWVector v(3, 0, 4);
    EXPECT_TRUE(v.Normalize());
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_DOUBLE_EQ(v.z, 0.8);

    KWVector tiny(1e-31, 0, 0); // squared length 1e-62
    EXPECT_FALSE(tiny.Normalize());
    expectExact(tiny, KWVector(0, 0, 0));

    // Comparisons with NaN are false, so a guard written as "squared length below the limit" would
    // let this vector through. It has to be rejected and zeroed like one that is too short.
    KWVector bad(std::numeric_limits<double>::quiet_NaN(), 1, 1);
    EXPECT_FALSE(bad.Normalize());
    expectExact(bad, KWVector(0, 0, 0));

    expectExact(KWVector(1e-31, 0, 0).GetNormalized(), KWVector(0, 0, 0));
    expectExact(KWVector(0, -2, 0).GetNormalized(), KWVector(0, -1, 0));

    KWVector a(1, 2, 3);
    EXPECT_TRUE(a.SetLength(0.0));
    expectExact(a, KWVector(0, 0, 0));
    KWVector zero(0, 0, 0);
    EXPECT_FALSE(zero.SetLength(2.0));
    expectExact(zero, KWVector(0, 0, 0));
    // Length 0 needs no direction, so it succeeds even for a vector that Normalize rejects as too
    // short.
    KWVector tinyZero(1e-31, 0, 0);
    EXPECT_TRUE(tinyZero.SetLength(0.0));
    KWVector b(3, 0, 4);
    EXPECT_TRUE(b.SetLength(10.0));
    expectExact(b, KWVector(6, 0, 8));
    KWVector c(3, 0, 4);
    // A negative length reverses the direction: the length is 5, so the factor is -5 / 5 = -1.
    EXPECT_TRUE(c.SetLength(-5.0));
    expectExact(c, KWVector(-3, 0, -4));

    EXPECT_EQ(KWVector(3, 4, 12).GetLength(), 13.0);
    EXPECT_EQ(KWVector(1, 2, 3).GetDistance(KWVector(4, 6, 3)), 5.0);
    EXPECT_EQ(KWVector(1, 2, 3).GetSquaredDistance(KWVector(4, 6, 3)), 25.0);
}

TEST(KWVector, RoundAndComponents)
{
    KWVector v(2.5, -2.5, -0.4);
    // Halves round away from zero; floor(x + 0.5) would turn -2.5 into -2. The -0.4 becomes
    // negative zero, which expectExact cannot tell from 0, hence the signbit check.
    v.Round();
    expectExact(v, KWVector(3, -3, 0));
    EXPECT_TRUE(std::signbit(v.z));

    // The axis is chosen by magnitude, and the lower index wins a tie: 1 against -1 gives axis 0,
    // -2 against 2 gives axis 1. A zero vector falls back to axis 0.
    EXPECT_EQ(KWVector(1, -1, 0.5).GetDominantAxis(), 0);
    EXPECT_EQ(KWVector(1, -2, 2).GetDominantAxis(), 1);
    EXPECT_EQ(KWVector(0, 0, -0.1).GetDominantAxis(), 2);
    EXPECT_EQ(KWVector(0, 0, 0).GetDominantAxis(), 0);

    int index = -1;
    EXPECT_EQ(KWVector(2, 2, 1).GetMaxComponent(&index), 2.0);
    EXPECT_EQ(index, 0);
    // Unlike the dominant axis, this compares signed values, so -1 beats -5. The first of equal
    // components supplies the index, and the index pointer may be null.
    EXPECT_EQ(KWVector(-5, -1, -1).GetMaxComponent(&index), -1.0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(KWVector(-5, -1, 7).GetMaxComponent(nullptr), 7.0);
}

TEST(KWVector, AngleUsesSinglePrecisionConstants)
{
    const KWVector x(1, 0, 0);
    EXPECT_EQ(x.GetAngle(KWVector(-1, 0, 0)), kFloatPi);
    EXPECT_EQ(x.GetAngle(KWVector(-1, 0, 0), true), 180.0);
    // The cosine is 1 / sqrt(1 + 1e-6), about 0.9999995, which lies above the limit and so snaps
    // to 0.
    EXPECT_EQ(x.GetAngle(KWVector(1, 0.001, 0)), 0.0);
    EXPECT_EQ(x.GetAngle(KWVector(0, 0, 0)), 0.0);
    EXPECT_EQ(x.GetAngle(KWVector(0, 0, 0), true), 0.0);
    EXPECT_EQ(x.GetAngle(KWVector(0, 2, 0)), std::acos(0.0));
    // Degrees are obtained by dividing by the float pi, so opposite vectors give exactly 180 but a
    // right angle comes out near 89.9999975.
    EXPECT_DOUBLE_EQ(x.GetAngle(KWVector(0, 2, 0), true), 90.0 * kPi / kFloatPi);

    // A cosine between the float limit 0.9999989867… and 0.999999 gives 0
    // (a double limit would give an angle); likewise on the negative side.
    const double c = 0.9999989935;
    // The sine makes (c, s, 0) unit length, so its cosine with the x axis is c itself.
    const double s = std::sqrt(1.0 - c * c);
    EXPECT_EQ(x.GetAngle(KWVector(c, s, 0)), 0.0);
    EXPECT_EQ(x.GetAngle(KWVector(-c, s, 0)), kFloatPi);
    const double c2 = 0.99999898;
    const double s2 = std::sqrt(1.0 - c2 * c2);
    // 0.99999898 lies just below the float limit, so the real angle of about 0.00143 radians is
    // returned instead of 0.
    EXPECT_GT(x.GetAngle(KWVector(c2, s2, 0)), 0.0);
    EXPECT_LT(x.GetAngle(KWVector(-c2, s2, 0)), kFloatPi);
}

TEST(KWVector, IsParallel)
{
    struct Case {
        KWVector t;
        KWVector o;
        bool parallel;
    };
    // The relation is not symmetric: it holds when t is a multiple of o. A zero t is 0 times
    // anything and passes, while a non-zero t against a zero o fails. Opposite directions count as
    // parallel.
    const Case cases[] = {
        {{2, 4, 6}, {-1, -2, -3}, true}, {{0, 0, 0}, {1, 2, 3}, true},  {{1, 0, 0}, {0, 0, 0}, false},
        {{1, 1, 0}, {0, 1, 0}, false},   {{0, 0, 0}, {0, 0, 0}, true},  {{0, 3, 0}, {0, 1, 0}, true},
        {{0, 0, -2}, {0, 0, 5}, true},   {{0, 1, 1}, {0, 0, 1}, false}, {{1, 2, 3}, {1, 2, 3.001}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.t.IsParallel(c.o), c.parallel)
            << "(" << c.t.x << "," << c.t.y << "," << c.t.z << ") vs (" << c.o.x << "," << c.o.y << "," << c.o.z << ")";
    }
}

TEST(KWVector, Perpendicular)
{
    expectExact(KWVector(0, 0, 0).GetPerpendicular(), KWVector(0, 1, 0));
    // The result is perpendicular but not unit length: 2 * 1 + 3 * (-2/3) = 0. The next case
    // cancels x through z instead, 1 * 1 + 2 * (-0.5) = 0.
    expectExact(KWVector(2, 3, 0).GetPerpendicular(), KWVector(1, -2.0 / 3.0, 0));
    expectExact(KWVector(1, 1, 2).GetPerpendicular(), KWVector(1, 0, -0.5));
    expectExact(KWVector(5, 0, 0).GetPerpendicular(), KWVector(0, 1, 0));
}

TEST(KWVector, TransformUsesColumnMajorLayout)
{
    // Sixteen different values make a swapped index visible: read row by row, x' would be 1 + 4 +
    // 9 + 4 = 18 instead of 51.
    const KWMatrix4 m = countingMatrix();
    KWVector p(1, 2, 3);
    p.TransformPoint(m);
    // x' = m0 + 2 m4 + 3 m8 + m12, …
    expectExact(p, KWVector(1 + 10 + 27 + 13, 2 + 12 + 30 + 14, 3 + 14 + 33 + 15));

    KWVector v(1, 2, 3);
    v.TransformVector(m);
    // Directions ignore the translation in m12 to m14, giving (38, 44, 50) where the point gave
    // (51, 58, 65).
    expectExact(v, KWVector(1 + 10 + 27, 2 + 12 + 30, 3 + 14 + 33));

    // The stored w is not read.
    KWVector4 a(1, 2, 3, 0);
    KWVector4 b(1, 2, 3, 7);
    a.Transform(m);
    b.Transform(m);
    EXPECT_TRUE(a == b);
    // The input w is taken as 1, and the output w comes from the fourth row: 4 + 16 + 36 + 16 =
    // 72. The other components are not divided by it.
    EXPECT_TRUE(a == KWVector4(51, 58, 65, 4 + 16 + 36 + 16));
}

TEST(KWVector, FloatTransformIsSinglePrecision)
{
    KWMatrix4 m;
    m.SetIdentity();
    m.m_values[4] = 1.0; // x' = x + y + z
    m.m_values[8] = 1.0;
    m.m_values[12] = 0.1;
    // Floats near 1e8 are 8 apart, so adding 3 falls short of half a step and is lost each time,
    // while 6 added at once would round up to 8.
    KWVectorFloat p(1e8f, 3.0f, 3.0f);
    p.TransformPoint(m);
    // In floats 1e8 + 3 + 3 stays 1e8 (a double sum would round to 1e8 + 8),
    // and the matrix value is narrowed before the addition.
    EXPECT_EQ(p.x, 1e8f + 0.1f);
    EXPECT_EQ(p.x, 1e8f);
    EXPECT_EQ(p.y, 3.0f);
    EXPECT_EQ(p.z, 3.0f);

    // At the origin only the translation remains, which shows that 0.1 was narrowed to float.
    KWVectorFloat q(0, 0, 0);
    q.TransformPoint(m);
    EXPECT_EQ(q.x, 0.1f);

    EXPECT_EQ(KWVectorFloat(3, 4, 12).GetLength(), 13.0f);
}

TEST(KWVector, AxisRotationsAreRightHanded)
{
    KWVector v(1, 0, 0);
    v.RotateZ(kPi / 2);
    expectNear(v, KWVector(0, 1, 0));
    v = KWVector(0, 1, 0);
    v.RotateX(kPi / 2);
    expectNear(v, KWVector(0, 0, 1));
    v = KWVector(0, 0, 1);
    v.RotateY(kPi / 2);
    expectNear(v, KWVector(1, 0, 0));

    KWVector w(1, 2, 3);
    // These functions take the cosine and then the sine. Passing 0 and 1 gives a quarter turn free
    // of rounding, so the results can be compared exactly.
    KWRotateAboutZ(&w, 0.0, 1.0);
    expectExact(w, KWVector(-2, 1, 3));
    w = KWVector(1, 2, 3);
    KWRotateAboutX(&w, 0.0, 1.0);
    expectExact(w, KWVector(1, -3, 2));
    w = KWVector(1, 2, 3);
    KWRotateAboutY(&w, 0.0, 1.0);
    expectExact(w, KWVector(3, 2, -1));
    // A null vector must be ignored; the test passes if these calls simply return.
    KWRotateAboutX(nullptr, 1.0, 0.0);
    KWRotateAboutY(nullptr, 1.0, 0.0);
    KWRotateAboutZ(nullptr, 1.0, 0.0);
}

TEST(KWVector, RotateAboutAxisAndByQuaternion)
{
    KWVector axis(0, 0, 2);
    KWVector v(1, 0, 0);
    // The axis has length 2, so the rotation must normalise a copy of it. A zero axis, used below,
    // has no direction and leaves the vector as it was.
    v.RotateAboutAxis(axis, kPi / 2);
    expectNear(v, KWVector(0, 1, 0));
    expectExact(axis, KWVector(0, 0, 2)); // the caller's axis is not touched

    KWVector same(1, 0, 0);
    same.RotateAboutAxis(KWVector(0, 0, 0), kPi / 2);
    expectExact(same, KWVector(1, 0, 0));

    // Agrees with RotateZ for an arbitrary angle and the general formula.
    KWVector a(0.3, -1.2, 2.5);
    KWVector b = a;
    a.RotateAboutAxis(KWVector(0, 0, -1), 0.7);
    b.RotateZ(-0.7);
    expectNear(a, b, 1e-14);

    double q[4];
    KWQuaternionFromAxisAngle(q, 0, 0, 1, kPi / 2);
    KWVector r(1, 0, 0);
    r.RotateByQuaternion(q);
    expectNear(r, KWVector(0, 1, 0));

    // The scalar part is stored last, so this is the identity rotation.
    const double identity[4] = {0, 0, 0, 1};
    KWVector unchanged(1, 2, 3);
    unchanged.RotateByQuaternion(identity);
    expectExact(unchanged, KWVector(1, 2, 3));
}

TEST(KWVector, ProjectOntoPlane)
{
    KWVector v(1, 2, 3);
    EXPECT_TRUE(v.ProjectOntoPlane(KWVector(0, 0, 1)));
    expectNear(v, KWVector(1, 2, 0));

    KWVector along(0, 0, 5);
    // The vector lies along the normal, so nothing would remain in the plane. The call reports
    // failure and keeps the input instead of zeroing it, unlike Normalize.
    EXPECT_FALSE(along.ProjectOntoPlane(KWVector(0, 0, 1)));
    expectExact(along, KWVector(0, 0, 5));

    KWVector any(1, 2, 3);
    EXPECT_FALSE(any.ProjectOntoPlane(KWVector(0, 0, 0)));
    expectExact(any, KWVector(1, 2, 3));
}

TEST(KWVector, PointLineDistance)
{
    const KWVector o(0, 0, 0);
    // Two equal points define no line, so the distance to that point is returned: 5 for (3, 4, 0).
    EXPECT_EQ(KWPointLineDistance(o, o, KWVector(3, 4, 0)), 5.0);
    EXPECT_EQ(KWPointLineSquaredDistance(o, o, KWVector(3, 4, 0)), 25.0);
    EXPECT_EQ(KWPointLineDistance(o, KWVector(1, 0, 0), KWVector(5, 3, 4)), 5.0);
    // The line is infinite: the foot may lie outside the segment.
    EXPECT_EQ(KWPointLineSquaredDistance(KWVector(1, 1, 0), KWVector(2, 1, 0), KWVector(-7, 3, 0)), 4.0);
}

TEST(KWVector, ArraysAreContiguousComponents)
{
    const KWVector run[2] = {KWVector(1, 2, 3), KWVector(4, 5, 6)};
    double raw[6];
    std::memcpy(raw, run, sizeof(run));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(raw[i], i + 1.0);
    }
}

} // namespace
} // namespace kw_vector_test
