/*
 * Exercises a symmetric tensor of six doubles: component order, arithmetic, the von Mises value,
 * principal values and vectors, and the cache that keeps derived results. One kind of tensor owns
 * its values, the other works directly on an array that the caller supplies. Derived results stay
 * until a component access or a changing call drops them, so the cache tests depend on the exact
 * order of writes, reads and queries. The tests of misuse record failed checks as text, and the
 * null array case runs in a child process whose exit code names the step that differed.
 */
#include "qen/SymmetricTensor.h"
#include "qen/Undefined.h"
#include "qen/Vec3d.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace symmetric_tensor_test {
namespace {

using qen::SharedMemorySymmetricTensor;
using qen::SymmetricTensor;
using qen::Vec3d;

// Compares without tolerance, so the numbers used with it must come out of the arithmetic exactly.
// The order is xx, yy, zz, xy, yz, zx, and expected needs at least six entries because the loop
// indexes it unchecked.
void expectComponents(const SymmetricTensor& t, std::vector<double> expected) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t.rawPointer()[i], expected[i]) << i;
}

// Allows a few units in the last place per component, but no change of sign, so an eigenvector
// pointing the other way fails here.
void expectVec(const Vec3d& v, const Vec3d& expected) {
    EXPECT_DOUBLE_EQ(v.x(), expected.x());
    EXPECT_DOUBLE_EQ(v.y(), expected.y());
    EXPECT_DOUBLE_EQ(v.z(), expected.z());
}

TEST(SymmetricTensor, ComponentsInOrder) {
    expectComponents(SymmetricTensor(), {0, 0, 0, 0, 0, 0});
    SymmetricTensor t(1, 2, 3, 4, 5, 6);
    expectComponents(t, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(t.xx(), 1.0);
    EXPECT_EQ(t.yy(), 2.0);
    EXPECT_EQ(t.zz(), 3.0);
    EXPECT_EQ(t.xy(), 4.0);
    EXPECT_EQ(t.yz(), 5.0);
    EXPECT_EQ(t.zx(), 6.0);
    // The accessors hand out references into the six values; writing zx must land in slot 5 and yz
    // in slot 4, which would catch the two being swapped.
    t.zx() = -6;
    t.yz() = -5;
    EXPECT_EQ(t.rawPointer()[5], -6.0);
    EXPECT_EQ(t.rawPointer()[4], -5.0);
    t.set(6, 5, 4, 3, 2, 1);
    expectComponents(t, {6, 5, 4, 3, 2, 1});
    expectComponents(SymmetricTensor::identity(), {1, 1, 1, 0, 0, 0});
}

TEST(SymmetricTensor, Arithmetic) {
    const SymmetricTensor a(1, 2, 3, 4, 5, 6);
    // All entries are exact in binary, so the sums and differences below can be compared exactly.
    const SymmetricTensor b(0.5, -1, 2, 8, 0, -3);
    expectComponents(a + b, {1.5, 1, 5, 12, 5, 3});
    expectComponents(a - b, {0.5, 3, 1, -4, 5, 9});
    expectComponents(a * 2.0, {2, 4, 6, 8, 10, 12});
    expectComponents(a / 4.0, {0.25, 0.5, 0.75, 1, 1.25, 1.5});

    SymmetricTensor c(a);
    EXPECT_EQ(&(c += b), &c);
    expectComponents(c, {1.5, 1, 5, 12, 5, 3});
    c -= b;
    expectComponents(c, {1, 2, 3, 4, 5, 6});
    c *= -1.0;
    expectComponents(c, {-1, -2, -3, -4, -5, -6});
    c /= -2.0;
    expectComponents(c, {0.5, 1, 1.5, 2, 2.5, 3});
    // The operand is the target itself: each component must be read before it is overwritten, so
    // 0.5 becomes 1 and 3 becomes 6.
    c += c;
    expectComponents(c, {1, 2, 3, 4, 5, 6});

    // T * v with T = [[1, 4, 6], [4, 2, 5], [6, 5, 3]].
    const Vec3d v = a * Vec3d(1, -1, 2);
    // Row by row: 1 - 4 + 12 = 9, 4 - 2 + 10 = 12, 6 - 5 + 6 = 7.
    EXPECT_EQ(v, Vec3d(9, 12, 7));

    EXPECT_EQ(a.trace(), 6.0);
    // A third of the trace, 6 / 3 = 2, comes off the diagonal only: 1, 2, 3 become -1, 0, 1 and
    // the shear terms stay.
    expectComponents(a.deviator(), {-1, 0, 1, 4, 5, 6});
    EXPECT_EQ(SymmetricTensor::identity().trace(), 3.0);
    expectComponents(SymmetricTensor::identity().deviator(), {0, 0, 0, 0, 0, 0});
}

TEST(SymmetricTensor, ExactComparison) {
    const SymmetricTensor a(1, 2, 3, 4, 5, 6);
    EXPECT_TRUE(a == SymmetricTensor(1, 2, 3, 4, 5, 6));
    EXPECT_FALSE(a != SymmetricTensor(1, 2, 3, 4, 5, 6));
    for (int i = 0; i < 6; ++i) {
        double v[6] = {1, 2, 3, 4, 5, 6};
        // Moves one component by only a few units in the last place; a comparison with any usual
        // tolerance would still call the tensors equal.
        v[i] += 1e-15 * v[i];
        const SymmetricTensor b(v[0], v[1], v[2], v[3], v[4], v[5]);
        EXPECT_TRUE(a != b) << i;
        EXPECT_FALSE(a == b) << i;
    }
}

TEST(SymmetricTensor, VonMises) {
    // One normal stress gives 0.5 * (100² + 100²) = 10000, whose root is 100. The identity has no
    // differences and no shear, so it gives 0.
    EXPECT_EQ(SymmetricTensor(100, 0, 0, 0, 0, 0).vonMises(), 100.0);
    EXPECT_EQ(SymmetricTensor::identity().vonMises(), 0.0);
    // 0.5 * (1 + 1 + 4 + 6 * (16 + 25 + 36)) = 234
    EXPECT_EQ(SymmetricTensor(1, 2, 3, 4, 5, 6).vonMises(), std::sqrt(234.0));
}

TEST(SymmetricTensor, IdentityHasNoPrincipalDirections) {
    const SymmetricTensor t = SymmetricTensor::identity();
    EXPECT_EQ(t.firstPrincipalValue(), 1.0);
    EXPECT_EQ(t.secondPrincipalValue(), 1.0);
    EXPECT_EQ(t.thirdPrincipalValue(), 1.0);
    // With three equal values every direction is an eigenvector, so none is singled out: the
    // vectors are zero although the values are 1.
    EXPECT_EQ(t.firstPrincipalVector(), Vec3d(0, 0, 0));
    EXPECT_EQ(t.secondPrincipalVector(), Vec3d(0, 0, 0));
    EXPECT_EQ(t.thirdPrincipalVector(), Vec3d(0, 0, 0));
}

TEST(SymmetricTensor, PrincipalValuesUseDoubleAngles) {
    // With single-precision 4*pi/3 the second value would be 2.0000001346.
    const SymmetricTensor t(3, 1, 2, 0, 0, 0);
    // The diagonal is unsorted on purpose: 3, 1, 2 must come back in descending order as 3, 2, 1,
    // whichever axis each belongs to.
    EXPECT_EQ(t.firstPrincipalValue(), 3.0);
    EXPECT_DOUBLE_EQ(t.secondPrincipalValue(), 1.9999999999999998);
    EXPECT_DOUBLE_EQ(t.thirdPrincipalValue(), 1.0000000000000002);

    const SymmetricTensor u(1, 2, 3, 0, 0, 0);
    EXPECT_NEAR(u.firstPrincipalValue(), 3.0, 1e-14);
    EXPECT_NEAR(u.secondPrincipalValue(), 2.0, 1e-14);
    EXPECT_NEAR(u.thirdPrincipalValue(), 1.0, 1e-14);
    // The largest value sits on the z axis, and the vector is the unit direction times the value,
    // hence (0, 0, 3) and not (0, 0, 1).
    expectVec(u.firstPrincipalVector(), Vec3d(0, 0, 3));
}

TEST(SymmetricTensor, PlaneStates) {
    // With zz, yz and zx all exactly zero this is a plane state: the in-plane values come first
    // and the out-of-plane 0 is the third.
    const SymmetricTensor t(2, 1, 0, 0, 0, 0);
    EXPECT_EQ(t.firstPrincipalValue(), 2.0);
    EXPECT_DOUBLE_EQ(t.secondPrincipalValue(), 1.0);
    EXPECT_EQ(t.thirdPrincipalValue(), 0.0);
    expectVec(t.firstPrincipalVector(), Vec3d(2, 0, 0));
    expectVec(t.secondPrincipalVector(), Vec3d(0, 1, 0));
    // A vector has the length of its value, so the value 0 leaves no direction to read.
    EXPECT_EQ(t.thirdPrincipalVector(), Vec3d(0, 0, 0));

    // The out-of-plane 0 goes last even when it is the largest value.
    const SymmetricTensor n(-1, -2, 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(n.firstPrincipalValue(), -1.0);
    EXPECT_DOUBLE_EQ(n.secondPrincipalValue(), -2.0);
    EXPECT_EQ(n.thirdPrincipalValue(), 0.0);
    // Scaled by a negative value: length |value|, against the eigenvector.
    EXPECT_DOUBLE_EQ(n.firstPrincipalVector().length(), 1.0);
    // Only magnitudes are compared, because an eigenvector and its opposite are equally valid.
    EXPECT_DOUBLE_EQ(std::fabs(n.firstPrincipalVector().x()), 1.0);
    EXPECT_DOUBLE_EQ(std::fabs(n.secondPrincipalVector().y()), 2.0);

    // A tiny yz is no longer a plane state: plain descending order.
    const SymmetricTensor f(-1, -2, 0, 0, 1e-30, 0);
    EXPECT_NEAR(f.firstPrincipalValue(), 0.0, 1e-14);
    EXPECT_NEAR(f.secondPrincipalValue(), -1.0, 1e-14);
    EXPECT_NEAR(f.thirdPrincipalValue(), -2.0, 1e-14);
}

TEST(SymmetricTensor, GeneralTensorVectorsAreScaledEigenvectors) {
    const SymmetricTensor t(4, -1, 2, 1, 0.5, -2);
    const double values[3] = {t.firstPrincipalValue(), t.secondPrincipalValue(), t.thirdPrincipalValue()};
    // The three values add up to the trace, 4 - 1 + 2 = 5, which is a quick check when the numbers
    // have to be changed.
    EXPECT_DOUBLE_EQ(values[0], 5.2927705456544265);
    EXPECT_DOUBLE_EQ(values[1], 1.1658118645823201);
    EXPECT_DOUBLE_EQ(values[2], -1.458582410236746);
    const Vec3d vectors[3] = {t.firstPrincipalVector(), t.secondPrincipalVector(), t.thirdPrincipalVector()};
    for (int k = 0; k < 3; ++k) {
        // The length has to be checked as well, since a zero vector would satisfy T * v = value *
        // v for any value.
        EXPECT_NEAR(vectors[k].length(), std::fabs(values[k]), 1e-12) << k;
        const Vec3d tv = t * vectors[k];
        const Vec3d lv = vectors[k] * values[k];
        EXPECT_NEAR(tv.x(), lv.x(), 1e-12) << k;
        EXPECT_NEAR(tv.y(), lv.y(), 1e-12) << k;
        EXPECT_NEAR(tv.z(), lv.z(), 1e-12) << k;
    }
}

TEST(SymmetricTensor, UndefinedZeroAndNearlyIsotropic) {
    for (int i = 0; i < 6; ++i) {
        double v[6] = {1, 2, 3, 4, 5, 6};
        // One DBL_MAX in any of the six places makes the whole tensor undefined, whatever the
        // other five hold.
        v[i] = DBL_MAX;
        const SymmetricTensor t(v[0], v[1], v[2], v[3], v[4], v[5]);
        // The second value is asked for first, so the result cannot depend on an earlier call to
        // firstPrincipalValue().
        EXPECT_EQ(t.secondPrincipalValue(), DBL_MAX) << i;
        EXPECT_EQ(t.firstPrincipalValue(), DBL_MAX) << i;
        EXPECT_EQ(t.thirdPrincipalValue(), DBL_MAX) << i;
        EXPECT_EQ(t.firstPrincipalVector(), qen::UNDEFINED_VECTOR) << i;
        EXPECT_EQ(t.thirdPrincipalVector(), qen::UNDEFINED_VECTOR) << i;
    }
    // Components this small count as zero: the values come back as exactly 0.0, not as 1e-61 or
    // -1e-60.
    const SymmetricTensor zero(1e-61, 0, -1e-60, 0, 0, 0);
    EXPECT_EQ(zero.firstPrincipalValue(), 0.0);
    EXPECT_EQ(zero.thirdPrincipalValue(), 0.0);
    EXPECT_EQ(zero.secondPrincipalVector(), Vec3d(0, 0, 0));

    // The invariant rounds slightly negative here; the values must stay 0.1.
    const SymmetricTensor tenth(0.1, 0.1, 0.1, 0, 0, 0);
    EXPECT_DOUBLE_EQ(tenth.firstPrincipalValue(), 0.1);
    EXPECT_DOUBLE_EQ(tenth.secondPrincipalValue(), 0.1);
    EXPECT_DOUBLE_EQ(tenth.thirdPrincipalValue(), 0.1);
}

TEST(SymmetricTensor, EveryComponentAccessInvalidatesTheCache) {
    double data[6] = {100, 0, 0, 0, 0, 0};
    // The tensor reads and writes data itself, so the array must stay alive as long as the tensor
    // uses it.
    SharedMemorySymmetricTensor t(data);
    EXPECT_EQ(t.vonMises(), 100.0);
    EXPECT_EQ(t.firstPrincipalValue(), 100.0);

    // Writing the array in place is not noticed, not even by setSharedData
    // with the same pointer.
    data[0] = 200;
    t.setSharedData(data);
    EXPECT_EQ(t.vonMises(), 100.0);
    EXPECT_EQ(t.firstPrincipalValue(), 100.0);

    // Reading a component through the read-only accessor refreshes.
    const SymmetricTensor& c = t;
    EXPECT_EQ(c.yy(), 0.0);
    EXPECT_EQ(t.vonMises(), 200.0);
    EXPECT_EQ(t.firstPrincipalValue(), 200.0);

    data[0] = 300;
    // Adding 0.0 changes nothing; it is the call of the writable accessor that drops the cache and
    // lets the 300 through.
    t.zx() += 0.0;
    EXPECT_EQ(t.vonMises(), 300.0);
    EXPECT_EQ(t.firstPrincipalValue(), 300.0);

    t.set(400, 0, 0, 0, 0, 0);
    EXPECT_EQ(data[0], 400.0);
    EXPECT_EQ(t.vonMises(), 400.0);
    EXPECT_EQ(t.firstPrincipalVector(), Vec3d(400, 0, 0));

    // The value runs 400, 500, 300, 1200, 600. Both queries after each step fill the cache again,
    // so each operator has to drop it by itself.
    for (int op = 0; op < 4; ++op) {
        switch (op) {
        case 0:
            t += SymmetricTensor(100, 0, 0, 0, 0, 0);
            break;
        case 1:
            t -= SymmetricTensor(200, 0, 0, 0, 0, 0);
            break;
        case 2:
            t *= 4.0;
            break;
        case 3:
            t /= 2.0;
            break;
        }
        EXPECT_EQ(t.vonMises(), data[0]) << op;
        EXPECT_EQ(t.firstPrincipalValue(), data[0]) << op;
    }
    EXPECT_EQ(data[0], 600.0);
}

TEST(SymmetricTensor, SharedTensorMovesAlongAnArray) {
    // Three tensors side by side; one shared tensor visits each in turn.
    std::vector<double> values = {100, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    SharedMemorySymmetricTensor t(values.data());
    const double expected[3] = {100, 50, 0};
    for (int i = 0; i < 3; ++i) {
        // Moving to a different address must drop the cached results, since the previous round has
        // just filled them. The offsets are 0, 6 and 12, and the middle tensor has only zz = 50,
        // which gives 50 for both queries.
        t.setSharedData(values.data() + 6 * i);
        EXPECT_EQ(t.rawPointer(), values.data() + 6 * i);
        EXPECT_EQ(t.vonMises(), expected[i]) << i;
        EXPECT_EQ(t.firstPrincipalValue(), expected[i]) << i;
    }

    // Assigning writes into the caller's array.
    t.setSharedData(values.data() + 6);
    // Assignment copies six values into slots 6 to 11 and does not redirect the tensor; the
    // neighbours at 0 and 12 show that nothing outside was written.
    t = SymmetricTensor(1, 2, 3, 4, 5, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(values[6 + i], i + 1.0);
    EXPECT_EQ(values[0], 100.0);
    EXPECT_EQ(values[12], 0.0);
}

TEST(SymmetricTensor, CopiesOwnTheirValuesAndKeepTheCache) {
    double data[6] = {100, 0, 0, 0, 0, 0};
    SharedMemorySymmetricTensor shared(data);
    EXPECT_EQ(shared.firstPrincipalValue(), 100.0);
    data[0] = 200; // unnoticed by the cache

    // The copy takes the values and the cached (stale) results.
    SymmetricTensor copy(shared);
    EXPECT_NE(copy.rawPointer(), data);
    EXPECT_EQ(copy.firstPrincipalValue(), 100.0);
    // The write goes to the copy's own values and drops the stale 100 it inherited; data keeps its
    // 200.
    copy.xx() = 5;
    EXPECT_EQ(data[0], 200.0);
    EXPECT_EQ(copy.firstPrincipalValue(), 5.0);

    SymmetricTensor assigned;
    assigned = shared;
    EXPECT_EQ(assigned.xx(), 200.0);
    // Assigning a tensor to itself must leave its values as they are.
    assigned = assigned;
    EXPECT_EQ(assigned.xx(), 200.0);

    // A copy of a shared tensor is a shared tensor that owns its values.
    SharedMemorySymmetricTensor sharedCopy(shared);
    EXPECT_NE(sharedCopy.rawPointer(), data);
    sharedCopy.xx() = 7;
    EXPECT_EQ(data[0], 200.0);
}

TEST(SymmetricTensor, SetSharedDataNeedsASharedTensor) {
    double data[6] = {1, 2, 3, 4, 5, 6};
    double other[6] = {9, 9, 9, 9, 9, 9};
    SharedMemorySymmetricTensor shared(data);
    // Copying yields an object of the shared type that owns its values, the one case where
    // setSharedData has to refuse.
    SharedMemorySymmetricTensor owning(shared);
    AssertRecorder recorder(0);
    owning.setSharedData(other);
    ASSERT_EQ(recorder.take(), std::vector<std::string>{"m_shared"});
    // Refused: the tensor keeps its own values and never touches the array.
    EXPECT_NE(owning.rawPointer(), other);
    EXPECT_EQ(owning.xx(), 1.0);
    owning.xx() = 3;
    EXPECT_EQ(other[0], 9.0);

    // The recorder was emptied above, so an empty result here belongs to this call alone: a tensor
    // that really shares can be redirected.
    shared.setSharedData(other);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(shared.xx(), 9.0);

    // Stays last in the test: from here on a failed check throws, and the same refusal arrives as
    // std::logic_error.
    wvk::Assert::setReportMode(3);
    EXPECT_THROW(owning.setSharedData(other), std::logic_error);
}

// A null array is refused where it is given (the misuse's failed check);
// nothing later reads through it. The code of the first step that differs.
int nullArrayIsRefused() {
    AssertRecorder recorder(0);
    SharedMemorySymmetricTensor t(nullptr);
    if (recorder.take() != std::vector<std::string>{"data"}) return 1;
    // After the refusal the tensor behaves as one with six zeros, so every query has a defined
    // result.
    if (t.vonMises() != 0.0 || t.firstPrincipalValue() != 0.0 || t.xx() != 0.0) return 2;
    double data[6] = {100, 0, 0, 0, 0, 0};
    SharedMemorySymmetricTensor shared(data);
    shared.setSharedData(nullptr);
    if (recorder.take() != std::vector<std::string>{"data"}) return 3;
    // A refused null leaves the earlier array in place, so the tensor still gives 100 from data.
    if (shared.rawPointer() != data || shared.vonMises() != 100.0) return 4;
    return recorder.take().empty() ? 0 : 5;
}

// In a child: before, the read crashed.
TEST(SymmetricTensorDeathTest, ANullArrayIsRefusedWhereItIsGivenAndNeverRead) {
    // The argument runs in the child, so a crash or a nonzero code fails this test without ending
    // the other tests.
    EXPECT_EXIT(std::exit(nullArrayIsRefused()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace symmetric_tensor_test
