/*
 * Checks stress helpers and small matrix solvers against values that can be worked out by hand. A
 * stress comes as three numbers (xx, yy, xy) or six (xx, yy, zz, xy, yz, zx); the count, and with
 * six numbers also the zeros among them, decides between the plane and the full path. Output
 * variables are often set to 7 first, which shows whether a call wrote them. The 1e-6 tolerances
 * leave room for the single precision angles behind the principal values.
 */
#include "KWOMath.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace kwo_math_test {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each direction must match the expected axis up to its sign.
void expectAxis(const KWVector& d, const KWVector& axis)
{
    // An eigenvector is as valid with its sign turned, so only sizes are compared; axis itself
    // must have no negative component.
    EXPECT_NEAR(std::fabs(d.x), axis.x, 1e-12);
    EXPECT_NEAR(std::fabs(d.y), axis.y, 1e-12);
    EXPECT_NEAR(std::fabs(d.z), axis.z, 1e-12);
}

TEST(KWOMath, VonMises)
{
    const double uniaxial[3] = {100.0, 0.0, 0.0};
    EXPECT_EQ(KWComputeVonMises(uniaxial, 3), 100.0);
    const double shear[3] = {0.0, 0.0, 50.0};
    // With xy alone the formula leaves the root of 3 x 50 x 50. Index 2 is xy in the three-number
    // form but zz in the six-number form.
    EXPECT_EQ(KWComputeVonMises(shear, 3), 50.0 * std::sqrt(3.0));
    const double hydro[6] = {1.0, 1.0, 1.0, 0.0, 0.0, 0.0};
    EXPECT_EQ(KWComputeVonMises(hydro, 6), 0.0);
    const double general[6] = {3.0, -1.0, 2.0, 0.5, 1.5, -2.0};
    // 9 + 1 + 4 - (-3 - 2 + 6) + 3 * (0.25 + 2.25 + 4) = 32.5
    EXPECT_EQ(KWComputeVonMises(general, 6), std::sqrt(32.5));

    // 1e308 counts as undefined. One such value or one NaN, in whichever of the six places, turns
    // the result into DBL_MAX.
    for (int i = 0; i < 6; ++i) {
        double s[6] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
        s[i] = 1e308;
        EXPECT_EQ(KWComputeVonMises(s, 6), DBL_MAX) << i;
        s[i] = kNaN;
        EXPECT_EQ(KWComputeVonMises(s, 6), DBL_MAX) << i;
    }
    const double plane[3] = {1.0, 1e308, 0.0};
    EXPECT_EQ(KWComputeVonMises(plane, 3), DBL_MAX);
    // Only three or six components are read.
    const std::vector<double> four(4, 1.0);
    // The vector holds four values, so reading a full tensor would run past its end; this count
    // gives 0 instead.
    EXPECT_EQ(KWComputeVonMises(four.data(), 4), 0.0);
    EXPECT_EQ(KWComputeVonMises(nullptr, 6), 0.0);
}

TEST(KWOMath, PrincipalValuesUseSinglePrecisionAngles)
{
    const double s[6] = {3.0, 1.0, 2.0, 0.0, 0.0, 0.0};
    double values[3] = {-1.0, -1.0, -1.0};
    KWVector dirs[3];
    // EXPECT_EQ binds values[2] by reference, so it is read after the call has filled it. The 2
    // only picks the returned value; the arrays receive all three results.
    EXPECT_EQ(KWComputePrincipalValues(s, 6, 2, values, dirs), values[2]);
    EXPECT_EQ(values[0], 3.0);
    // With the double 4*pi/3 the middle value would be 1.9999999999999998.
    EXPECT_NEAR(values[1], 2.0000001346, 1e-10);
    // An angle constant rounded to single precision shifts the two lower values by up to about
    // 1.3e-7. These digits hold that rounding in place, so computing the constant in double would
    // break them.
    EXPECT_DOUBLE_EQ(values[1], 2.000000134596175);
    EXPECT_DOUBLE_EQ(values[2], 0.9999999663509582);
    // The values come out sorted as 3, 2, 1, which the input has at xx, zz and yy, so the
    // directions follow as x, z, y.
    expectAxis(dirs[0], KWVector(1, 0, 0));
    expectAxis(dirs[1], KWVector(0, 0, 1));
    expectAxis(dirs[2], KWVector(0, 1, 0));

    EXPECT_EQ(KWComputePrincipalValue(s, 6, 0), values[0]);
    EXPECT_EQ(KWComputePrincipalValue(s, 6, 1), values[1]);
    EXPECT_EQ(KWComputePrincipalValue(s, 6, 2), values[2]);

    double values3D[3];
    KWVector dirs3D[3];
    KWComputePrincipalValues3D(s, values3D, dirs3D);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(values3D[k], values[k]);
        EXPECT_EQ(dirs3D[k], dirs[k]);
    }
}

TEST(KWOMath, GeneralTensorDirectionsAreUnitEigenvectors)
{
    const double s[6] = {1.0, 2.0, 3.0, 0.5, -0.25, 0.75};
    double values[3];
    KWVector dirs[3];
    KWComputePrincipalValues3D(s, values, dirs);
    EXPECT_GT(values[0], values[1]);
    EXPECT_GT(values[1], values[2]);
    EXPECT_NEAR(values[0] + values[1] + values[2], 6.0, 1e-6);
    for (int k = 0; k < 3; ++k) {
        const KWVector& d = dirs[k];
        EXPECT_NEAR(d.GetLength(), 1.0, 1e-12);
        // Multiplies the symmetric tensor by d, with xy at index 3, yz at 4 and zx at 5. For an
        // eigenvector the product is the value times d, so mixing up yz and zx would show here.
        const KWVector td(s[0] * d.x + s[3] * d.y + s[5] * d.z, s[3] * d.x + s[1] * d.y + s[4] * d.z,
                          s[5] * d.x + s[4] * d.y + s[2] * d.z);
        EXPECT_NEAR(td.x, values[k] * d.x, 1e-6) << k;
        EXPECT_NEAR(td.y, values[k] * d.y, 1e-6) << k;
        EXPECT_NEAR(td.z, values[k] * d.z, 1e-6) << k;
    }
}

TEST(KWOMath, PlaneStates)
{
    // Three components: the in-plane values, then exactly 0.
    const double s3[3] = {5.0, -2.0, 0.0};
    double values[3] = {7.0, 7.0, 7.0};
    KWVector dirs[3] = {KWVector(7, 7, 7), KWVector(7, 7, 7), KWVector(7, 7, 7)};
    KWComputePrincipalValues2D(s3, values, dirs);
    EXPECT_EQ(values[0], 5.0);
    EXPECT_NEAR(values[1], -2.0, 1e-6);
    EXPECT_EQ(values[2], 7.0); // the plane form fills two entries only
    EXPECT_EQ(dirs[2], KWVector(7, 7, 7));
    // xy = 0: the directions come from the 2x2 solver as they are.
    EXPECT_EQ(dirs[0], KWVector(0, 1, 0));
    EXPECT_EQ(dirs[1], KWVector(1, 0, 0));
    EXPECT_EQ(KWComputePrincipalValue(s3, 3, 1), values[1]);

    // Six components with zz = yz = zx = 0.
    const double s6[6] = {-4.0, 1.0, 0.0, 0.0, 0.0, 0.0};
    double v6[3];
    KWVector d6[3];
    // The plane path supplies the first two entries, sorted by size, and the z axis with its exact
    // 0 is added as the third.
    KWComputePrincipalValues3D(s6, v6, d6);
    EXPECT_NEAR(v6[0], 1.0, 1e-6);
    EXPECT_NEAR(v6[1], -4.0, 1e-6);
    EXPECT_EQ(v6[2], 0.0);
    expectAxis(d6[0], KWVector(0, 1, 0));
    expectAxis(d6[1], KWVector(1, 0, 0));
    expectAxis(d6[2], KWVector(0, 0, 1));

    // All in-plane values negative: the zero out-of-plane value still goes last.
    const double neg[6] = {-1.0, -2.0, 0.0, 0.0, 0.0, 0.0};
    KWComputePrincipalValues3D(neg, v6, nullptr);
    EXPECT_NEAR(v6[0], -1.0, 1e-6);
    EXPECT_NEAR(v6[1], -2.0, 1e-6);
    EXPECT_EQ(v6[2], 0.0);

    // A nonzero yz makes it a full state: the smallest value goes last.
    const double full[6] = {-1.0, -2.0, 0.0, 0.0, 1e-30, 0.0};
    // 1e-30 hardly changes the values but is enough to leave the plane path, so nearly the same
    // stress now comes sorted as 0, -1, -2. Callers must not take entry 2 for the smallest value
    // in general.
    KWComputePrincipalValues3D(full, v6, nullptr);
    EXPECT_NEAR(v6[0], 0.0, 1e-6);
    EXPECT_NEAR(v6[1], -1.0, 1e-6);
    EXPECT_NEAR(v6[2], -2.0, 1e-6);
}

TEST(KWOMath, PlaneDirectionsWithShear)
{
    const double s3[3] = {2.0, 2.0, 1.0};
    double values[3];
    KWVector dirs[3];
    KWComputePrincipalValues2D(s3, values, dirs);
    // Normal stresses of 2 with a shear of 1 give 2 + 1 and 2 - 1 along the diagonals of the
    // plane. Here the signs of the directions are checked too.
    EXPECT_NEAR(values[0], 3.0, 1e-6);
    EXPECT_NEAR(values[1], 1.0, 1e-6);
    EXPECT_NEAR(dirs[0].x, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(dirs[0].y, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(dirs[1].x, -std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(dirs[1].y, std::sqrt(0.5), 1e-6);
    EXPECT_EQ(dirs[0].z, 0.0);
    EXPECT_EQ(dirs[1].z, 0.0);
}

TEST(KWOMath, HydrostaticStates)
{
    const double s[6] = {2.0, 2.0, 2.0, 0.0, 0.0, 0.0};
    double values[3];
    KWVector dirs[3] = {KWVector(7, 7, 7), KWVector(7, 7, 7), KWVector(7, 7, 7)};
    // With three equal values no direction stands out, so zero vectors come back; callers must not
    // rely on unit length.
    EXPECT_EQ(KWComputePrincipalValues(s, 6, 1, values, dirs), 2.0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(values[k], 2.0);
        EXPECT_EQ(dirs[k], KW_VECTOR_ZERO);
    }
    // Rounding makes the invariant slightly negative here; the values must
    // still come out equal, not NaN.
    const double tenth[6] = {0.1, 0.1, 0.1, 0.0, 0.0, 0.0};
    KWComputePrincipalValues(tenth, 6, 0, values, nullptr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(values[k], 0.1) << k;
    }
}

TEST(KWOMath, ZeroEmptyAndUndefinedInput)
{
    const double zero[6] = {0.0, 1e-61, -1e-61, 0.0, 0.0, 0.0};
    double values[3] = {7.0, 7.0, 7.0};
    KWVector dirs[3] = {KWVector(7, 7, 7), KWVector(7, 7, 7), KWVector(7, 7, 7)};
    // Components as small as 1e-61 count as zero.
    EXPECT_EQ(KWComputePrincipalValues(zero, 6, 0, values, dirs), 0.0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(values[k], 0.0);
        EXPECT_EQ(dirs[k], KW_VECTOR_ZERO);
    }
    // An all-zero input returns 0 even for a which that is not handled.
    EXPECT_EQ(KWComputePrincipalValue(zero, 6, 5), 0.0);

    values[0] = values[1] = values[2] = 7.0;
    // A count of 0 clears two entries and leaves the third, while the six zeros above cleared all
    // three.
    EXPECT_EQ(KWComputePrincipalValues(zero, 0, 0, values, nullptr), 0.0);
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(values[1], 0.0);
    EXPECT_EQ(values[2], 7.0);

    // Counts other than 3 and 6 are not read beyond their end.
    const std::vector<double> four = {1.0, 2.0, 3.0, 4.0};
    EXPECT_EQ(KWComputePrincipalValue(four.data(), 4, 0), 0.0);
    EXPECT_EQ(KWComputePrincipalValue(nullptr, 6, 0), 0.0);

    // Undefined input fills all three entries, also in the plane form.
    const double undefined[3] = {1.0, 2.0, 1e308};
    values[0] = values[1] = values[2] = 7.0;
    // A plane state normally fills two entries, but undefined input writes three, so the arrays
    // need room for three in either form.
    EXPECT_EQ(KWComputePrincipalValues(undefined, 3, 0, values, dirs), DBL_MAX);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(values[k], DBL_MAX);
        EXPECT_EQ(dirs[k], KW_VECTOR_UNDEFINED);
    }
    const double nan6[6] = {1.0, 2.0, 3.0, 0.0, kNaN, 0.0};
    EXPECT_EQ(KWComputePrincipalValue(nan6, 6, 1), DBL_MAX);
    // 9.9e307 is still taken as a number while 1e308 is not, so the limit lies between them.
    const double belowLimit[6] = {9.9e307, 0.0, 0.0, 0.0, 0.0, 0.0};
    EXPECT_NE(KWComputePrincipalValue(belowLimit, 6, 0), DBL_MAX);
}

TEST(KWOMath, UnhandledWhich)
{
    AssertRecorder recorder(0);
    const double s3[3] = {5.0, -2.0, 0.0};
    double values[3] = {7.0, 7.0, 7.0};
    // A plane state has only the values 0 and 1 to ask for; 2 is valid with six components. The
    // returned DBL_MAX is also the answer for undefined input.
    EXPECT_EQ(KWComputePrincipalValues(s3, 3, 2, values, nullptr), DBL_MAX);
    // The outputs are filled all the same.
    EXPECT_EQ(values[0], 5.0);
    EXPECT_NEAR(values[1], -2.0, 1e-6);
    const double s6[6] = {3.0, 1.0, 2.0, 0.0, 0.0, 0.0};
    EXPECT_EQ(KWComputePrincipalValue(s6, 6, 3), DBL_MAX);
    EXPECT_EQ(KWComputePrincipalValue(s6, 6, -1), DBL_MAX);
    const std::vector<std::string> reports = recorder.take();
    ASSERT_EQ(reports.size(), 3u);
    for (const std::string& r : reports) {
        EXPECT_NE(r.find("'Unhandled case'"), std::string::npos) << r;
    }

    // In this mode a report throws, so the call does not return a value.
    wvk::Assert::setReportMode(3);
    EXPECT_THROW(KWComputePrincipalValue(s3, 3, 2), std::logic_error);
}

TEST(KWOMath, SolveQuadratic)
{
    struct Case {
        double a, b, c, rootMax, rootMin;
    };
    // In the first row the discriminant is 9 - 8 = 1 and the roots are (3 + 1) / 2 = 2 and (3 - 1)
    // / 2 = 1. Dividing by a negative a swaps the two, so the third row needs them put in order.
    // In the last row 16 - 16 = 0 gives -4 / 4 = -1 twice.
    const Case cases[] = {
        {1.0, -3.0, 2.0, 2.0, 1.0},
        {1.0, 0.0, 1.0, 0.0, 0.0}, // no real roots
        {-1.0, 3.0, -2.0, 2.0, 1.0}, // negative a: still larger first
        {2.0, 4.0, 2.0, -1.0, -1.0},
    };
    for (const Case& c : cases) {
        double hi = 7.0;
        double lo = 7.0;
        KWSolveQuadratic(&hi, &lo, c.a, c.b, c.c);
        EXPECT_EQ(hi, c.rootMax) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(lo, c.rootMin) << c.a << " " << c.b << " " << c.c;
    }
    double hi = 7.0;
    // Both outputs are required: with one null the other is not written either.
    KWSolveQuadratic(&hi, nullptr, 1.0, -3.0, 2.0);
    EXPECT_EQ(hi, 7.0);
}

TEST(KWOMath, Eigen2D)
{
    double l1 = 0.0;
    double l2 = 0.0;
    KWVector e1(7, 7, 7);
    KWVector e2(7, 7, 7);
    // Trace 4 and determinant 3 lead to the roots 3 and 1.
    KWComputeEigen2D(&l1, &l2, &e1, &e2, 2.0, 1.0, 1.0, 2.0);
    EXPECT_EQ(l1, 3.0);
    EXPECT_EQ(l2, 1.0);
    EXPECT_DOUBLE_EQ(e1.x, 0.7071067811865475);
    EXPECT_DOUBLE_EQ(e1.y, 0.7071067811865475);
    EXPECT_EQ(e1.z, 0.0);
    EXPECT_DOUBLE_EQ(e2.x, -0.7071067811865475);
    EXPECT_DOUBLE_EQ(e2.y, 0.7071067811865475);
    EXPECT_EQ(e2.z, 0.0);

    // A diagonal matrix: the fixed axes, whichever value is larger.
    KWComputeEigen2D(&l1, &l2, &e1, &e2, 5.0, 0.0, 0.0, -1.0);
    EXPECT_EQ(l1, 5.0);
    EXPECT_EQ(l2, -1.0);
    EXPECT_EQ(e1, KWVector(0, 1, 0));
    EXPECT_EQ(e2, KWVector(1, 0, 0));

    // Complex eigenvalues give zeros; vectors only when both are given.
    e1 = KWVector(7, 7, 7);
    KWComputeEigen2D(&l1, &l2, &e1, nullptr, 0.0, -1.0, 1.0, 0.0);
    EXPECT_EQ(l1, 0.0);
    EXPECT_EQ(l2, 0.0);
    EXPECT_EQ(e1, KWVector(7, 7, 7));
    l1 = 7.0;
    KWComputeEigen2D(&l1, nullptr, &e1, &e2, 2.0, 1.0, 1.0, 2.0);
    EXPECT_EQ(l1, 7.0);
}

TEST(KWOMath, CofactorsAndCopy)
{
    const double m[9] = {1, 2, 3, 0, 4, 5, 1, 0, 6};
    double cof[9];
    // The matrix is stored row by row: cof[0] = 4 x 6 - 5 x 0 = 24 and cof[1] = -(0 x 6 - 5 x 1) =
    // 5. The result is not transposed, or -12 would stand in second place.
    KWComputeCofactors3(m, cof);
    const double expected[9] = {24, 5, -4, -12, 3, 2, -2, -5, 4};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(cof[i], expected[i]) << i;
    }
    double copy[9] = {};
    KWCopyMatrix3(m, copy);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(copy[i], m[i]);
    }
}

TEST(KWOMath, Eigenvector3)
{
    const double m[9] = {2, 1, 0, 1, 2, 0, 0, 0, 5};
    double v[3] = {7, 7, 7};
    // Taking 3 off the diagonal leaves the rows (-1, 1, 0), (1, -1, 0) and (0, 0, 2). The
    // cofactors of the first row are -2, -2, 0, and divided by -2 they give (1, 1, 0).
    EXPECT_TRUE(KWComputeEigenvector3(m, v, 3.0));
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 1.0);
    EXPECT_EQ(v[2], 0.0);
    EXPECT_TRUE(KWComputeEigenvector3(m, v, 1.0));
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], -1.0);
    EXPECT_EQ(v[2], 0.0);

    // Not normalised: the component at the largest cofactor's column is 1.
    EXPECT_TRUE(KWComputeEigenvector3(m, v, 5.0));
    EXPECT_EQ(v[2], 1.0);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 0.0);

    // A repeated eigenvalue has no unique direction: v is left alone.
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    v[0] = v[1] = v[2] = 7.0;
    // The shifted matrix is all zeros, so there is no cofactor to divide by. Callers have to test
    // the return value, since v still holds its old content.
    EXPECT_FALSE(KWComputeEigenvector3(identity, v, 1.0));
    EXPECT_EQ(v[0], 7.0);
    EXPECT_EQ(v[1], 7.0);
    EXPECT_EQ(v[2], 7.0);
    // Rank one after the shift: every cofactor vanishes.
    const double diag[9] = {2, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_FALSE(KWComputeEigenvector3(diag, v, 1.0));
    EXPECT_EQ(v[0], 7.0);
}

} // namespace
} // namespace kwo_math_test
