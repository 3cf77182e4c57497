/*
 * Tests a 4x4 double matrix whose sixteen values are stored column by column, with the translation
 * in values 12 to 14. Small helpers build identity, scaling, translation and an irregular matrix,
 * and most tests then apply the result to a point or compare it value by value. Points are
 * multiplied as columns, so in a product the right operand acts first; this order runs through the
 * translation, scaling and rotation tests. Exact comparison is used where the arithmetic has no
 * rounding, and a small tolerance elsewhere.
 */
#include "KWMatrix4.h"

#include "KWQuaternion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <type_traits>

namespace kw_matrix4_test {
namespace {

// A static assert needs a constant expression, so this fails to compile if the constant were
// initialised at run time.
static_assert(KW_MATRIX4_UNDEFINED.m_values[0] == DBL_MAX && KW_MATRIX4_UNDEFINED.m_values[15] == DBL_MAX,
              "compile-time constant");
static_assert(sizeof(KWMatrix4) == 16 * sizeof(double), "sixteen doubles");
static_assert(std::is_trivially_copyable<KWMatrix4>::value, "block moves");

const double kPi = 3.141592653589793;

KWMatrix4 identity()
{
    KWMatrix4 m;
    m.SetIdentity();
    return m;
}

// Starts from the identity, so the result is the scaling alone and can serve as a factor in the
// product tests.
KWMatrix4 scaling(double sx, double sy, double sz)
{
    KWMatrix4 m = identity();
    m.Scale(sx, sy, sz);
    return m;
}

KWMatrix4 translation(double tx, double ty, double tz)
{
    KWMatrix4 m = identity();
    m.Translate(tx, ty, tz);
    return m;
}

// An invertible matrix without structure.
KWMatrix4 general()
{
    // These are short binary fractions, so the products and sums formed from them are exact. That
    // is what permits exact comparison of matrix products and of the determinant.
    const double v[16] = {2, 1, 0, 0.5, -1, 3, 1, 0, 0.25, 0, 4, 1, 1, -2, 0.5, 3};
    KWMatrix4 m;
    m.SetFromArray(v);
    return m;
}

// The point is taken by value because TransformPoint changes it in place; the caller's point stays
// as it was.
KWVector apply(const KWMatrix4& m, KWVector p)
{
    p.TransformPoint(m);
    return p;
}

void expectNear(const KWVector& v, const KWVector& expected, double tol = 1e-15)
{
    EXPECT_NEAR(v.x, expected.x, tol);
    EXPECT_NEAR(v.y, expected.y, tol);
    EXPECT_NEAR(v.z, expected.z, tol);
}

void expectNear(const KWMatrix4& m, const KWMatrix4& expected, double tol = 1e-14)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(m.m_values[i], expected.m_values[i], tol) << "value " << i;
    }
}

// Taking an array of sixteen by reference lets callers pass a braced list, written in storage
// order: four values of the first column, then the second, and so on.
void expectValues(const KWMatrix4& m, const double (&expected)[16])
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.m_values[i], expected[i]) << "value " << i;
    }
}

TEST(KWMatrix4, ConstructionAndSetting)
{
    KWMatrix4 a(2.5);
    for (double v : a.m_values) {
        EXPECT_EQ(v, 2.5);
    }
    KWMatrix4 b(a);
    EXPECT_TRUE(b == a);
    a.SetZero();
    expectValues(a, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    a.SetIdentity();
    expectValues(a, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    a.SetAll(-1);
    b.Set(a);
    EXPECT_TRUE(b == a);

    const KWMatrix4 g = general();
    double raw[16];
    g.CopyToArray(raw);
    KWMatrix4 c;
    c.SetFromArray(raw);
    EXPECT_TRUE(c == g);

    KWMatrix4 axes;
    // Each axis fills a column, and the last column becomes 0, 0, 0, 1, so there is no
    // translation.
    axes.SetFromAxes(KWVector(1, 2, 3), KWVector(4, 5, 6), KWVector(7, 8, 9));
    expectValues(axes, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1});
    KWVector x;
    KWVector z;
    // An axis that isn't wanted may be passed as null and is skipped.
    axes.GetAxes(&x, nullptr, &z);
    EXPECT_TRUE(x == KWVector(1, 2, 3));
    EXPECT_TRUE(z == KWVector(7, 8, 9));
}

TEST(KWMatrix4, UndefinedSentinel)
{
    for (double v : KW_MATRIX4_UNDEFINED.m_values) {
        EXPECT_EQ(v, 1.7976931348623157e308);
    }
    EXPECT_TRUE(KW_MATRIX4_UNDEFINED.IsUndefined());

    // The undefined check depends on the first value alone: one DBL_MAX there is enough, and
    // fifteen of them elsewhere are not.
    KWMatrix4 onlyFirst(0.0);
    onlyFirst.m_values[0] = DBL_MAX;
    EXPECT_TRUE(onlyFirst.IsUndefined());

    KWMatrix4 allButFirst(DBL_MAX);
    allButFirst.m_values[0] = 0.0;
    EXPECT_FALSE(allButFirst.IsUndefined());

    // A NaN in the first value also counts as undefined, so a plain equality check with DBL_MAX
    // would not do.
    KWMatrix4 nan(0.0);
    nan.m_values[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(nan.IsUndefined());

    KWMatrix4 m = identity();
    m.SetUndefined();
    EXPECT_TRUE(m == KW_MATRIX4_UNDEFINED);
}

TEST(KWMatrix4, ColumnAccessAndBlocks)
{
    KWMatrix4 m;
    for (int i = 0; i < 16; ++i) {
        m.m_values[i] = i;
    }
    // Indexing gives a pointer to a column, so column 3 starts at value 12 and m[1][2] is value 4
    // + 2.
    EXPECT_EQ(m[3], m.m_values + 12);
    EXPECT_EQ(m[3][0], 12.0);
    EXPECT_EQ(m[1][2], 6.0);
    // A column index outside 0 to 3 falls back to the first column, in the const form as well.
    EXPECT_EQ(m[4], m.m_values);
    EXPECT_EQ(m[-1], m.m_values);
    const KWMatrix4& cm = m;
    EXPECT_EQ(cm[2], m.m_values + 8);
    EXPECT_EQ(cm[7], m.m_values);

    KWMatrix4 t = identity();
    const double src[3] = {7, 8, 9};
    // The arguments after the data are first column, first row, number of columns and number of
    // rows. This writes three rows of column 3, the translation, and must leave value 15 alone.
    t.SetBlock(src, 3, 0, 1, 3);
    EXPECT_EQ(t.m_values[12], 7.0);
    EXPECT_EQ(t.m_values[13], 8.0);
    EXPECT_EQ(t.m_values[14], 9.0);
    EXPECT_EQ(t.m_values[15], 1.0);

    // A 2x2 block at row 1, column 2, held column by column.
    const double block[4] = {1, 2, 3, 4};
    KWMatrix4 z(0.0);
    z.SetBlock(block, 2, 1, 2, 2);
    // Column 2, row 1 is value 4 * 2 + 1 = 9, so the block lands on values 9 and 10, then 13 and
    // 14.
    expectValues(z, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0});
    double back[4] = {};
    z.GetBlock(back, 2, 1, 2, 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back[i], block[i]);
    }
    z.FillBlock(0, 3, 4, 1, 5.0); // row 3
    EXPECT_EQ(z.m_values[3], 5.0);
    EXPECT_EQ(z.m_values[15], 5.0);
    const KWMatrix4 before = z;
    // A block with no columns or no rows must change nothing, even with valid data at hand.
    z.SetBlock(block, 0, 0, 0, 2);
    z.FillBlock(0, 0, 2, 0, 9.0);
    EXPECT_TRUE(z == before);
}

TEST(KWMatrix4, Comparisons)
{
    const KWMatrix4 g = general();
    KWMatrix4 h = g;
    // The change is large enough to alter the stored -1 but lies within the tolerance. Operators
    // and the exact mode see it, while the tolerant mode doesn't until 1e-9 is added.
    h.m_values[4] += 1e-14;
    EXPECT_FALSE(h == g);
    EXPECT_TRUE(h != g);
    EXPECT_TRUE(h.IsEqual(g, false));
    EXPECT_FALSE(h.IsEqual(g, true));
    h.m_values[4] += 1e-9;
    EXPECT_FALSE(h.IsEqual(g, false));

    KWMatrix4 nan = g;
    nan.m_values[4] = std::numeric_limits<double>::quiet_NaN();
    // NaN differs from itself, so comparing raw bytes or addresses would give the wrong answer
    // here.
    EXPECT_FALSE(nan == nan);

    KWMatrix4 id = identity();
    // The two kinds of element have different limits. Off the diagonal, 1e-70 passes as zero and
    // 1e-59 doesn't; on the diagonal, an error of 1e-13 is accepted and one of 1e-11 is not.
    id.m_values[1] += 1e-70;
    EXPECT_TRUE(id.IsIdentity());
    id.m_values[0] += 1e-13;
    EXPECT_TRUE(id.IsIdentity());
    id.m_values[0] += 1e-11;
    EXPECT_FALSE(id.IsIdentity());
    KWMatrix4 offDiagonal = identity();
    offDiagonal.m_values[12] = 1e-59;
    EXPECT_FALSE(offDiagonal.IsIdentity());
}

TEST(KWMatrix4, Arithmetic)
{
    const KWMatrix4 g = general();
    KWMatrix4 a = g;
    a += g;
    KWMatrix4 twice = g;
    // Doubling and halving are exact in binary, so the sum and the scaled matrix can be compared
    // without a tolerance.
    twice *= 2.0;
    EXPECT_TRUE(a == twice);
    EXPECT_TRUE(g + g == twice);
    a -= g;
    EXPECT_TRUE(a == g);
    EXPECT_TRUE(twice - g == g);
    twice /= 2.0;
    EXPECT_TRUE(twice == g);
    const KWMatrix4 neg = -g;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(neg.m_values[i], -g.m_values[i]);
    }
    EXPECT_TRUE(+g == g);
}

TEST(KWMatrix4, ProductsApplyRightOperandFirst)
{
    const KWMatrix4 a = translation(1, 0, 0);
    const KWMatrix4 b = scaling(2, 2, 2);
    KWMatrix4 ab;
    KWMatrix4::Multiply(&ab, a, b);
    // The scaling doubles 1 to 2 and the translation then adds 1, giving 3. The opposite order
    // would give 4.
    EXPECT_TRUE(apply(ab, KWVector(1, 0, 0)) == KWVector(3, 0, 0));

    KWMatrix4 c = a;
    c *= b;
    EXPECT_TRUE(c == ab);

    KWMatrix4 d;
    a.MultiplyInto(b, &d);
    EXPECT_TRUE(d == ab);

    // Element (i, j) = Σk A(i, k)·B(k, j) on an unstructured pair.
    const KWMatrix4 g = general();
    KWMatrix4 h = g.GetTransposed();
    KWMatrix4 gh;
    KWMatrix4::Multiply(&gh, g, h);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += g.m_values[i + 4 * k] * h.m_values[k + 4 * j];
            }
            EXPECT_EQ(gh.m_values[i + 4 * j], sum);
        }
    }

    // The result may be either operand.
    KWMatrix4 left = g;
    // Writing straight into an operand would overwrite values that later elements still need, so
    // the product has to be formed apart from its inputs.
    KWMatrix4::Multiply(&left, left, h);
    EXPECT_TRUE(left == gh);
    KWMatrix4 right = h;
    KWMatrix4::Multiply(&right, g, right);
    EXPECT_TRUE(right == gh);
    KWMatrix4 self = g;
    self *= self;
    KWMatrix4 gg;
    KWMatrix4::Multiply(&gg, g, g);
    EXPECT_TRUE(self == gg);
    KWMatrix4 into = g;
    into.MultiplyInto(h, &into);
    EXPECT_TRUE(into == gh);
}

TEST(KWMatrix4, TranslateAppliesAfterAndPreTranslateBefore)
{
    const KWMatrix4 t = translation(1, 2, 3);
    EXPECT_EQ(t.m_values[12], 1.0);
    EXPECT_EQ(t.m_values[13], 2.0);
    EXPECT_EQ(t.m_values[14], 3.0);
    EXPECT_TRUE(apply(t, KWVector(0, 0, 0)) == KWVector(1, 2, 3));
    // The archive's "Row1" is values 0, 4, 8, 12.
    EXPECT_EQ(t.m_values[0], 1.0);
    EXPECT_EQ(t.m_values[4], 0.0);
    EXPECT_EQ(t.m_values[8], 0.0);
    EXPECT_EQ(t.m_values[12], 1.0);

    // Translate acts on the scaled point, 1 * 2 + 1 = 3, while PreTranslate below moves it first,
    // (1 + 1) * 2 = 4.
    KWMatrix4 after = scaling(2, 2, 2);
    after.Translate(KWVector(1, 0, 0));
    EXPECT_TRUE(apply(after, KWVector(1, 0, 0)) == KWVector(3, 0, 0));

    KWMatrix4 before = scaling(2, 2, 2);
    before.PreTranslate(1, 0, 0);
    EXPECT_TRUE(apply(before, KWVector(1, 0, 0)) == KWVector(4, 0, 0));

    // Translate is T·M, PreTranslate M·T, for a general matrix too.
    const KWMatrix4 g = general();
    KWMatrix4 tg = g;
    // Scaling and translation leave structure that could hide a mistake. In this matrix the bottom
    // row is not 0, 0, 0, 1, so it must take part in the update too.
    tg.Translate(0.5, -1, 2);
    KWMatrix4 expected;
    KWMatrix4::Multiply(&expected, translation(0.5, -1, 2), g);
    expectNear(tg, expected);
    KWMatrix4 gt = g;
    gt.PreTranslate(0.5, -1, 2);
    KWMatrix4::Multiply(&expected, g, translation(0.5, -1, 2));
    expectNear(gt, expected);

    KWMatrix4 sg = g;
    sg.Scale(2, 3, 4);
    KWMatrix4::Multiply(&expected, scaling(2, 3, 4), g);
    EXPECT_TRUE(sg == expected);
}

TEST(KWMatrix4, RotationSense)
{
    KWMatrix4 r = identity();
    // A positive angle about +Z takes +X to -Y, the reverse of the usual counter-clockwise sense.
    // RotateTransposed turns the other way.
    r.Rotate(0, 0, 1, kPi / 2);
    expectNear(apply(r, KWVector(1, 0, 0)), KWVector(0, -1, 0));

    KWMatrix4 rt = identity();
    rt.RotateTransposed(KWVector(0, 0, 1), kPi / 2);
    expectNear(apply(rt, KWVector(1, 0, 0)), KWVector(0, 1, 0));

    // A zero axis gives no direction to turn about, so both forms must leave the matrix unchanged
    // instead of dividing by zero.
    KWMatrix4 zeroAxis = identity();
    zeroAxis.Rotate(0, 0, 0, 1.0);
    EXPECT_TRUE(zeroAxis == identity());
    zeroAxis.RotateTransposed(KWVector(0, 0, 0), kPi);
    EXPECT_TRUE(zeroAxis == identity());

    // The rotation comes after the existing transformation.
    KWMatrix4 tr = translation(1, 0, 0);
    tr.RotateTransposed(0, 0, 1, kPi / 2);
    expectNear(apply(tr, KWVector(0, 0, 0)), KWVector(0, 1, 0));
    KWMatrix4 tr2 = translation(1, 0, 0);
    // The axis has length 5, which must not affect the result: only its direction counts.
    tr2.Rotate(KWVector(0, 0, 5), kPi / 2);
    expectNear(apply(tr2, KWVector(0, 0, 0)), KWVector(0, -1, 0));
}

TEST(KWMatrix4, QuaternionLayout)
{
    // This is the sine and cosine of 45 degrees. With the scalar part last, q describes a quarter
    // turn about Z, because a quaternion holds half the angle.
    const double h = 0.7071067811865476;
    const double q[4] = {0, 0, h, h};
    KWMatrix4 m;
    m.SetFromQuaternion(q);
    expectNear(apply(m, KWVector(1, 0, 0)), KWVector(0, -1, 0)); // turned by -90°
    KWMatrix4 mt;
    mt.SetFromQuaternionTransposed(q);
    EXPECT_TRUE(mt == m.GetTransposed());
    expectNear(apply(mt, KWVector(1, 0, 0)), KWVector(0, 1, 0));

    // A non-unit quaternion is scaled by 2/n; the zero quaternion gives the identity.
    const double twice[4] = {0, 0, 2 * h, 2 * h};
    KWMatrix4 m2;
    m2.SetFromQuaternion(twice);
    expectNear(m2, m);
    const double zero[4] = {0, 0, 0, 0};
    KWMatrix4 id;
    id.SetFromQuaternion(zero);
    EXPECT_TRUE(id == identity());

    double back[4];
    m.GetQuaternion(back);
    EXPECT_NEAR(back[0], 0.0, 1e-15);
    EXPECT_NEAR(back[1], 0.0, 1e-15);
    EXPECT_NEAR(back[2], h, 1e-15);
    EXPECT_NEAR(back[3], h, 1e-15);
    // Each setter pairs with its own getter: reading the transposed matrix with the transposed
    // form returns the same q, not its conjugate.
    mt.GetQuaternionTransposed(back);
    EXPECT_NEAR(back[2], h, 1e-15);
    EXPECT_NEAR(back[3], h, 1e-15);

    // Half turns take the branch of the largest diagonal value.
    struct HalfTurn {
        double diagonal[3];
        double q[4];
    };
    // In a half turn the scalar part is 0, so the other parts can't be found by dividing by it.
    // The largest diagonal value marks the axis: -1, -1, 1 means Z.
    const HalfTurn turns[] = {
        {{-1, -1, 1}, {0, 0, 1, 0}},
        {{1, -1, -1}, {1, 0, 0, 0}},
        {{-1, 1, -1}, {0, 1, 0, 0}},
    };
    for (const HalfTurn& t : turns) {
        KWMatrix4 d(0.0);
        d.m_values[0] = t.diagonal[0];
        d.m_values[5] = t.diagonal[1];
        d.m_values[10] = t.diagonal[2];
        d.m_values[15] = 1.0;
        double plain[4];
        double transposed[4];
        d.GetQuaternion(plain);
        d.GetQuaternionTransposed(transposed);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(plain[i], t.q[i]) << i;
            // A diagonal matrix equals its own transpose, so both getters must agree.
            EXPECT_EQ(transposed[i], t.q[i]) << i;
        }
    }

    // Round trip of a general rotation through both layouts.
    double axisAngle[4];
    KWQuaternionFromAxisAngle(axisAngle, 1, -2, 0.5, 2.3);
    KWMatrix4 g;
    g.SetFromQuaternion(axisAngle);
    g.GetQuaternion(back);
    KWMatrix4 gt;
    gt.SetFromQuaternionTransposed(axisAngle);
    double backT[4];
    gt.GetQuaternionTransposed(backT);
    // The plain form takes the trace branch here, the transposed form (trace
    // below its limit) a diagonal branch, which may give -q: the same rotation.
    const double sign = backT[3] * axisAngle[3] < 0 ? -1.0 : 1.0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(back[i], axisAngle[i], 1e-15) << i;
        EXPECT_NEAR(sign * backT[i], axisAngle[i], 1e-15) << i;
    }
}

TEST(KWMatrix4, TransposedQuaternionUsesFloatTraceLimit)
{
    // Trace 5e-9 is below the float 1e-8 limit of the transposed form: the
    // diagonal branch is taken there, the trace branch in the plain form.
    KWMatrix4 m(0.0);
    m.m_values[0] = 5e-9;
    m.m_values[15] = 1.0;
    double plain[4];
    double transposed[4];
    m.GetQuaternion(plain);
    m.GetQuaternionTransposed(transposed);
    EXPECT_EQ(plain[0], 0.0);
    // The trace branch divides by four times the scalar part, which here is about 0.5. The
    // diagonal branch below puts the same size into the first component and leaves the scalar part
    // 0.
    EXPECT_DOUBLE_EQ(plain[3], 0.25 / (0.5 / std::sqrt(5e-9 + 1.0)));
    EXPECT_DOUBLE_EQ(transposed[0], 0.25 * 2.0 * std::sqrt(1.0 + 5e-9));
    EXPECT_EQ(transposed[3], 0.0);

    // Just above the float limit but below 1e-8: the trace branch.
    m.m_values[0] = 9.999999995e-9;
    m.GetQuaternionTransposed(transposed);
    EXPECT_EQ(transposed[0], 0.0);
    EXPECT_DOUBLE_EQ(transposed[3], 0.25 / (0.5 / std::sqrt(1.0 + 9.999999995e-9)));
}

TEST(KWMatrix4, TransposeDeterminantAdjugate)
{
    const KWMatrix4 g = general();
    const KWMatrix4 t = g.GetTransposed();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(t.m_values[r + 4 * c], g.m_values[c + 4 * r]);
        }
    }
    KWMatrix4 inPlace = g;
    inPlace.Transpose();
    EXPECT_TRUE(inPlace == t);

    EXPECT_EQ(identity().GetDeterminant(), 1.0);
    // For a scaling the determinant is the product of the diagonal, 2 * 4 * 8 * 1.
    EXPECT_EQ(scaling(2, 4, 8).GetDeterminant(), 64.0);
    const double det = g.GetDeterminant();
    EXPECT_NEAR(det, t.GetDeterminant(), 1e-12);
    EXPECT_EQ(det, 74.6875); // exact: 1195/16

    // M·adj(M) = det·I
    KWMatrix4 adj;
    g.GetAdjugate(&adj);
    KWMatrix4 product;
    // This identity holds for any square matrix, so it checks the adjugate without needing an
    // inverse.
    KWMatrix4::Multiply(&product, g, adj);
    KWMatrix4 expected = identity();
    expected *= det;
    expectNear(product, expected, 1e-12);
    KWMatrix4 self = g;
    // The output may be the matrix itself, so its values must be read before they are overwritten.
    self.GetAdjugate(&self);
    EXPECT_TRUE(self == adj);
}

TEST(KWMatrix4, Inverse)
{
    KWMatrix4 zero(0.0);
    EXPECT_FALSE(zero.Invert());
    // A failed inversion reports false and leaves the matrix as it was.
    EXPECT_TRUE(zero == KWMatrix4(0.0));

    KWMatrix4 s = scaling(2, 4, 8);
    EXPECT_TRUE(s.Invert());
    // Reciprocals of powers of two are exact, so this inverse can be compared exactly.
    EXPECT_TRUE(s == scaling(0.5, 0.25, 0.125));

    KWMatrix4 nearlySingular = identity();
    // The determinant becomes 1e-61, not zero but too small to divide by. GetInverse has no status
    // to return and gives the zero matrix, while Invert returns false and leaves its output at 3.
    nearlySingular.m_values[0] = 1e-61;
    EXPECT_TRUE(nearlySingular.GetInverse() == KWMatrix4(0.0));
    KWMatrix4 out(3.0);
    EXPECT_FALSE(nearlySingular.Invert(&out));
    EXPECT_TRUE(out == KWMatrix4(3.0));
    KWMatrix4 unchanged = nearlySingular;
    EXPECT_FALSE(unchanged.Invert());
    EXPECT_TRUE(unchanged == nearlySingular);

    const KWMatrix4 g = general();
    KWMatrix4 inv;
    EXPECT_TRUE(g.Invert(&inv));
    EXPECT_TRUE(g.GetInverse() == inv);
    KWMatrix4 product;
    KWMatrix4::Multiply(&product, g, inv);
    expectNear(product, identity());
    // Adjugate divided by the determinant value by value.
    KWMatrix4 adj;
    g.GetAdjugate(&adj);
    const double det = g.GetDeterminant();
    for (int i = 0; i < 16; ++i) {
        // Multiplying by 1 / det could round differently in the last bit, so this exact check
        // holds the code to a division for each value.
        EXPECT_EQ(inv.m_values[i], adj.m_values[i] / det);
    }
}

TEST(KWMatrix4, FrameAlignment)
{
    // Second frame: direction +Y, up -X (so its third axis is +Z).
    KWMatrix4 m;
    // The arguments are direction and up vector of the first frame, then of the second. Lengths 2
    // and 3 must be normalised away. Each column is an axis of the second frame as seen in the
    // first, so the first column is +Y and the second is -X.
    m.SetFrameAlignment(KWVector(2, 0, 0), KWVector(0, 1, 0), KWVector(0, 3, 0), KWVector(-1, 0, 0));
    expectValues(m, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // Coordinates (1, 0, 0) in the second frame are the point +Y of the first.
    EXPECT_TRUE(apply(m, KWVector(1, 0, 0)) == KWVector(0, 1, 0));

    // A degenerate up vector gives zero columns rather than NaN.
    KWMatrix4 d;
    // The first frame keeps its direction, so value 0 is still 1. Its zero up vector also makes
    // the third axis zero, and the products with those axes vanish.
    d.SetFrameAlignment(KWVector(1, 0, 0), KWVector(0, 0, 0), KWVector(1, 0, 0), KWVector(0, 1, 0));
    expectValues(d, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
}

} // namespace
} // namespace kw_matrix4_test
