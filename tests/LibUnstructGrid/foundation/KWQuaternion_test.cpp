/*
 * Checks quaternions held as four doubles in the order x, y, z, w, and the matrix that aligns one
 * frame with another. Products come out normalised and compose from left to right. A composed or
 * aligning rotation is checked by applying its matrix to vectors or points and comparing the
 * outcome. KWComputeFrameAlignment takes each frame as an array of two vectors, the direction
 * first and the up vector second, and can also carry one point onto another.
 */
#include "KWQuaternion.h"

#include "KWMatrix4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw_quaternion_test {
namespace {

const double kPi = 3.141592653589793;

void expectQuaternion(const double* q, double x, double y, double z, double w, double tol = 1e-15)
{
    EXPECT_NEAR(q[0], x, tol);
    EXPECT_NEAR(q[1], y, tol);
    EXPECT_NEAR(q[2], z, tol);
    EXPECT_NEAR(q[3], w, tol);
}

void expectNear(const KWVector& v, const KWVector& expected, double tol = 1e-15)
{
    EXPECT_NEAR(v.x, expected.x, tol);
    EXPECT_NEAR(v.y, expected.y, tol);
    EXPECT_NEAR(v.z, expected.z, tol);
}

// Turns a direction, on which a translation in m has no effect. The vector is taken by value
// because TransformVector changes the object it is called on.
KWVector transformVector(const KWMatrix4& m, KWVector v)
{
    v.TransformVector(m);
    return v;
}

// Unlike transformVector, this includes the translation, so it shows where a position ends up.
KWVector transformPoint(const KWMatrix4& m, KWVector v)
{
    v.TransformPoint(m);
    return v;
}

TEST(KWQuaternion, FromAxisAngle)
{
    double q[4];
    // The axis is scaled to unit length, so its length of 2 does not matter. Half the angle enters
    // the result: the sine and cosine of pi/4 are both 0.7071.
    KWQuaternionFromAxisAngle(KWVector(0, 0, 2), q, kPi / 2);
    expectQuaternion(q, 0, 0, 0.7071067811865476, 0.7071067811865476);

    // A zero axis has no direction, so x, y and z are 0, but w is still the cosine of half the
    // angle, 1.3 / 2 = 0.65. The result is then not a unit quaternion.
    KWQuaternionFromAxisAngle(q, 0, 0, 0, 1.3);
    EXPECT_EQ(q[0], 0.0);
    EXPECT_EQ(q[1], 0.0);
    EXPECT_EQ(q[2], 0.0);
    EXPECT_EQ(q[3], std::cos(0.65));

    KWQuaternionFromAxisAngle(q, 3, 0, 4, 1.0);
    expectQuaternion(q, 0.6 * std::sin(0.5), 0, 0.8 * std::sin(0.5), std::cos(0.5));
}

TEST(KWQuaternion, ToAxisAngle)
{
    const double identity[4] = {0, 0, 0, 1};
    KWVector axis(9, 9, 9);
    double angle = -1;
    // Without a turn there is no axis, so the zero vector is written. The starting values 9 and -1
    // show that both outputs are set.
    KWQuaternionToAxisAngle(identity, &axis, &angle);
    EXPECT_EQ(angle, 0.0);
    EXPECT_TRUE(axis == KWVector(0, 0, 0));

    double q[4];
    KWQuaternionFromAxisAngle(q, 1, 2, -2, 1.2);
    KWQuaternionToAxisAngle(q, &axis, &angle);
    EXPECT_NEAR(angle, 1.2, 1e-15);
    // Only the direction of the axis is fixed.
    EXPECT_TRUE(axis.IsParallel(KWVector(1, 2, -2)));
    // Excludes the reversed axis, which with the same angle would mean the opposite turn.
    EXPECT_GT(axis.Dot(KWVector(1, 2, -2)), 0.0);
}

TEST(KWQuaternion, Normalize)
{
    double zero[4] = {0, 0, 0, 0};
    // A length of zero cannot be divided out, so the values stay zero instead of becoming NaN.
    KWQuaternionNormalize(zero);
    expectQuaternion(zero, 0, 0, 0, 0, 0);

    double q[4] = {0, 3, 0, 4};
    KWQuaternionNormalize(q);
    EXPECT_DOUBLE_EQ(q[1], 0.6);
    EXPECT_DOUBLE_EQ(q[3], 0.8);
}

TEST(KWQuaternion, HamiltonProduct)
{
    const double identity[4] = {0, 0, 0, 1};
    double q[4];
    KWQuaternionFromAxisAngle(q, 1, -1, 2, 0.9);
    double out[4];
    KWQuaternionMultiply(identity, q, out);
    expectQuaternion(out, q[0], q[1], q[2], q[3]);
    KWQuaternionMultiply(q, identity, out);
    expectQuaternion(out, q[0], q[1], q[2], q[3]);

    // One array serves as both operands and as the output, so the product has to be complete
    // before its first element is stored.
    double two[4] = {0, 0, 0, 2};
    KWQuaternionMultiply(two, two, two); // (0, 0, 0, 4) normalised, in place
    expectQuaternion(two, 0, 0, 0, 1, 0);

    // i ⊗ j = k, j ⊗ i = -k: the order matters.
    const double i[4] = {1, 0, 0, 0};
    double j[4] = {0, 1, 0, 0};
    KWQuaternionMultiply(i, j, out);
    expectQuaternion(out, 0, 0, 1, 0, 0);
    KWQuaternionMultiply(j, i, j); // output aliasing the first operand
    expectQuaternion(j, 0, 0, -1, 0, 0);

    // Composition: Q(a ⊗ b) applies Q(a) first, then Q(b).
    double a[4];
    double b[4];
    KWQuaternionFromAxisAngle(a, 0, 0, 1, 0.4);
    KWQuaternionFromAxisAngle(b, 1, 0, 0, -1.1);
    double ab[4];
    KWQuaternionMultiply(a, b, ab);
    KWMatrix4 qa;
    KWMatrix4 qb;
    KWMatrix4 qab;
    qa.SetFromQuaternion(a);
    qb.SetFromQuaternion(b);
    qab.SetFromQuaternion(ab);
    const KWVector p(0.3, -0.7, 1.9);
    // qa is the inner call because it acts first. Turns about Z and X do not commute, so a product
    // in the wrong order would move this point elsewhere.
    expectNear(transformPoint(qab, p), transformPoint(qb, transformPoint(qa, p)), 1e-14);
}

TEST(KWQuaternion, FrameAlignmentTurnsDirectionAndUp)
{
    // Z is to become X while Y stays up, which is a quarter turn about Y.
    const KWVector from[2] = {KWVector(0, 0, 1), KWVector(0, 1, 0)};
    const KWVector to[2] = {KWVector(1, 0, 0), KWVector(0, 1, 0)};
    KWMatrix4 m;
    EXPECT_TRUE(KWComputeFrameAlignment(from, to, nullptr, nullptr, &m));
    expectNear(transformVector(m, KWVector(0, 0, 1)), KWVector(1, 0, 0));
    expectNear(transformVector(m, KWVector(0, 1, 0)), KWVector(0, 1, 0));

    const KWVector origin(0, 0, 0);
    const KWVector target(5, 0, 0);
    // With both points given, the matrix also moves origin to target, while directions are turned
    // as before.
    EXPECT_TRUE(KWComputeFrameAlignment(from, to, &origin, &target, &m));
    expectNear(transformPoint(m, origin), target);
    expectNear(transformVector(m, KWVector(0, 0, 1)), KWVector(1, 0, 0));

    // A single point is ignored.
    KWMatrix4 single;
    // A shift needs both points. Element 12 is the one to look at, as the target lies 5 along x
    // and the shift would show there.
    EXPECT_TRUE(KWComputeFrameAlignment(from, to, &origin, nullptr, &single));
    EXPECT_EQ(single.m_values[12], 0.0);
    EXPECT_TRUE(KWComputeFrameAlignment(from, to, nullptr, &target, &single));
    EXPECT_EQ(single.m_values[12], 0.0);
}

TEST(KWQuaternion, FrameAlignmentOfEqualFramesIsIdentity)
{
    const KWVector frame[2] = {KWVector(1, 2, 3), KWVector(-2, 1, 0)};
    // The matrix starts with other contents, so a call that wrote nothing would not pass. The two
    // vectors are perpendicular, 1 * -2 + 2 * 1 = 0, but not of unit length, and the result must
    // still equal the identity exactly.
    KWMatrix4 m(7.0);
    EXPECT_TRUE(KWComputeFrameAlignment(frame, frame, nullptr, nullptr, &m));
    KWMatrix4 id;
    id.SetIdentity();
    EXPECT_TRUE(m == id);
}

TEST(KWQuaternion, FrameAlignmentGeneralAndOpposite)
{
    // Two orthonormal frames unrelated to the axes.
    KWVector d1(1, 2, 2);
    d1.Normalize();
    // The up vectors are built at right angles to their directions and scaled to length 1. Only
    // then can one rotation carry direction and up together onto the other frame.
    KWVector u1 = d1.GetPerpendicular().GetNormalized();
    KWVector d2(-3, 0.5, 1);
    d2.Normalize();
    KWVector u2 = d2.Cross(KWVector(0.2, 1, -0.4)).GetNormalized();
    const KWVector from[2] = {d1, u1};
    const KWVector to[2] = {d2, u2};
    const KWVector p(1, -1, 4);
    const KWVector q(-2, 3, 0.5);
    KWMatrix4 m;
    EXPECT_TRUE(KWComputeFrameAlignment(from, to, &p, &q, &m));
    expectNear(transformVector(m, d1), d2, 1e-12);
    expectNear(transformVector(m, u1), u2, 1e-12);
    expectNear(transformPoint(m, p), q, 1e-12);

    // Opposite directions turn about the target's up vector.
    const KWVector back[2] = {KWVector(1, 0, 0), KWVector(0, 1, 0)};
    // For opposite directions their cross product is zero and gives no axis. The up vector Y
    // serves instead, and a half turn about it leaves Y in place.
    const KWVector front[2] = {KWVector(-1, 0, 0), KWVector(0, 1, 0)};
    KWMatrix4 flip;
    EXPECT_TRUE(KWComputeFrameAlignment(back, front, nullptr, nullptr, &flip));
    // The turn is by the float pi, so a residue of about 1e-7 remains.
    expectNear(transformVector(flip, KWVector(1, 0, 0)), KWVector(-1, 0, 0), 1e-6);
    expectNear(transformVector(flip, KWVector(0, 1, 0)), KWVector(0, 1, 0), 1e-6);

    // Opposite up vectors turn about the target direction.
    const KWVector down[2] = {KWVector(0, 0, 1), KWVector(0, -1, 0)};
    // The directions already agree and only the up vectors are opposite, so a half turn about Z
    // reverses up without disturbing the direction.
    const KWVector up[2] = {KWVector(0, 0, 1), KWVector(0, 1, 0)};
    EXPECT_TRUE(KWComputeFrameAlignment(down, up, nullptr, nullptr, &flip));
    expectNear(transformVector(flip, KWVector(0, -1, 0)), KWVector(0, 1, 0), 1e-6);
    expectNear(transformVector(flip, KWVector(0, 0, 1)), KWVector(0, 0, 1), 1e-6);
}

} // namespace
} // namespace kw_quaternion_test
