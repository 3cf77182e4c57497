/*
 * Computes von Mises values, principal values and principal directions of symmetric tensors, with
 * small eigenvalue and quadratic solvers beside them. Tensors arrive as three components (xx, yy,
 * xy) or six (xx, yy, zz, xy, yz, zx). KWComputePrincipalValues is the centre: it screens
 * undefined and zero input, gets the values from a closed formula, then finds directions with the
 * 2D or 3D eigenvector routine. Undefined input is passed on as DBL_MAX or KW_VECTOR_UNDEFINED
 * instead of entering the arithmetic.
 */
#include "KWOMath.h"

#include "KWMath.h"
#include "wvk/Assert.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace {

// 4*pi/3 and 2*pi/3 in single precision, widened: the principal values of
// stored results have always been computed with these, so keep them.
constexpr double kFourThirdsPi = static_cast<double>(4.18879020478639098f);
constexpr double kTwoThirdsPi = static_cast<double>(2.09439510239319549f);
static_assert(kFourThirdsPi == 4.188790321350098, "single-precision 4*pi/3");
static_assert(kTwoThirdsPi == 2.094395160675049, "single-precision 2*pi/3");

// Applied to quantities of different degree: tensor components, but also products of two, such as
// J and the cofactors. A lone shear of 1e-31 is above it as a component, yet its J of 1e-62 is
// below and gives equal roots.
constexpr double kZero = 1e-60;

// At or above 1e308, or NaN.
bool isUndefined(double v)
{
    return !(v < 1e308);
}

bool anyUndefined(const double* s, int count)
{
    for (int i = 0; i < count; ++i) {
        if (isUndefined(s[i])) {
            return true;
        }
    }
    return false;
}

struct Tensor6 {
    double xx;
    double yy;
    double zz;
    double xy;
    double yz;
    double zx;
};

// Widens a plane tensor by setting the out-of-plane components to zero; note that the third input
// is xy for three components but zz for six.
Tensor6 expand(const double* s, int count)
{
    if (count == 3) {
        return Tensor6{s[0], s[1], 0.0, s[2], 0.0, 0.0};
    }
    return Tensor6{s[0], s[1], s[2], s[3], s[4], s[5]};
}

// The three principal values by the trigonometric solution of the deviator's
// characteristic equation; slot[k] names the value for output position k.
void principalValues(const Tensor6& t, bool plane, double lambda[3], int slot[3])
{
    // Minus the mean of the diagonal. For the diagonal (3, 2, 1) it is -2, the deviator is (1, 0,
    // -1) and J is 1; the roots 1, 0, -1 minus h then give back 3, 2, 1.
    const double h = -(t.yy + t.xx + t.zz) / 3.0;
    const double dxx = t.xx + h;
    const double dyy = t.yy + h;
    const double dzz = t.zz + h;
    const double xy2 = t.xy * t.xy;
    const double yz2 = t.yz * t.yz;
    const double zx2 = t.zx * t.zx;
    const double j = xy2 + yz2 + zx2 - dxx * dyy - dyy * dzz - dxx * dzz;

    double r0 = 0.0;
    double r1 = 0.0;
    double r2 = 0.0;
    // J cannot be negative in exact arithmetic; a rounded negative J (nearly
    // hydrostatic states such as (0.1, 0.1, 0.1)) means equal roots, not NaN.
    if (j >= kZero) {
        const double k = -std::sqrt(27.0 / j);
        double c = (dxx * yz2 + dyy * zx2 + dzz * xy2 - dxx * dyy * dzz - 2.0 * t.xy * t.yz * t.zx) * k * 0.5 / j;
        // Rounding can push the cosine slightly past 1 in magnitude, where acos would return NaN.
        if (c > 1.0) {
            c = 1.0;
        } else if (c < -1.0) {
            c = -1.0;
        }
        // The angle lies between 0 and pi/3, which puts r0, r1 and r2 in descending order up to
        // rounding.
        const double phi = std::acos(c) / 3.0;
        const double r = 2.0 * std::sqrt(j / 3.0);
        r0 = r * std::cos(phi);
        r1 = r * std::cos(phi + kFourThirdsPi);
        r2 = r * std::cos(phi + kTwoThirdsPi);
    }
    lambda[0] = r0 - h;
    lambda[1] = r1 - h;
    lambda[2] = r2 - h;
    slot[0] = 0;
    slot[1] = 1;
    slot[2] = 2;

    if (plane) {
        // The out-of-plane value is the one of smallest magnitude: it goes
        // last as exactly 0, the in-plane values stay in descending order.
        if (std::fabs(lambda[slot[2]]) > std::fabs(lambda[slot[1]])) {
            // For values 4, 0, -1 this swap makes the slots 0, 2, 1, and the output reads 4, -1,
            // 0.
            std::swap(slot[2], slot[1]);
        }
        if (std::fabs(lambda[slot[2]]) > std::fabs(lambda[slot[0]])) {
            std::swap(slot[2], slot[0]);
        }
        if (lambda[slot[1]] > lambda[slot[0]]) {
            std::swap(slot[0], slot[1]);
        }
        lambda[slot[2]] = 0.0;
    }
}

} // namespace

// Returns 0 for a null pointer or an unsupported count, and DBL_MAX if a component is undefined.
// In the plane form a lone xx of 100 gives 100, and a lone xy of 10 gives sqrt(300), about 17.3.
double KWComputeVonMises(const double* s, int count)
{
    if (!s || (count != 3 && count != 6)) {
        return 0.0;
    }
    if (anyUndefined(s, count)) {
        return DBL_MAX;
    }
    if (count == 3) {
        const double xx = s[0];
        const double yy = s[1];
        const double xy = s[2];
        return std::sqrt(xx * xx + yy * yy - xx * yy + 3.0 * (xy * xy));
    }
    const double xx = s[0];
    const double yy = s[1];
    const double zz = s[2];
    const double xy = s[3];
    const double yz = s[4];
    const double zx = s[5];
    return std::sqrt(xx * xx + yy * yy + zz * zz - (xx * yy + yy * zz + xx * zz) + 3.0 * (xy * xy + yz * yz + zx * zx));
}

// Returns the principal value chosen by which and fills values and directions where they are not
// null. Both arrays need room for three entries even for a plane tensor, because the undefined
// case writes three. For six components in a plane state the third value is 0, so the order need
// not be descending.
double KWComputePrincipalValues(const double* s, int count, int which, double* values, KWVector* directions)
{
    if (s && count >= 1 && anyUndefined(s, count)) {
        if (values) {
            values[0] = values[1] = values[2] = DBL_MAX;
        }
        if (directions) {
            directions[0] = directions[1] = directions[2] = KW_VECTOR_UNDEFINED;
        }
        return DBL_MAX;
    }

    const bool full = count == 6;
    // Outputs are cleared before the remaining early returns, so callers find zeros there for zero
    // or unreadable input.
    if (values) {
        values[0] = values[1] = 0.0;
        if (full) {
            values[2] = 0.0;
        }
    }
    if (directions) {
        directions[0] = directions[1] = KW_VECTOR_ZERO;
        if (full) {
            directions[2] = KW_VECTOR_ZERO;
        }
    }
    // Only three or six components can be read.
    if (!s || (count != 3 && count != 6)) {
        return 0.0;
    }

    bool allZero = true;
    for (int i = 0; i < count; ++i) {
        if (!(std::fabs(s[i]) < kZero)) {
            allZero = false;
            break;
        }
    }
    if (allZero) {
        return 0.0;
    }

    const Tensor6 t = expand(s, count);
    // Exact comparison is intended for tensors whose out-of-plane components were stored as zero;
    // the smallest tiny component selects the general ordering.
    const bool plane = !full || (t.zz == 0.0 && t.yz == 0.0 && t.zx == 0.0);
    double lambda[3];
    int slot[3];
    principalValues(t, plane, lambda, slot);

    if (directions) {
        if (full) {
            const double m[9] = {t.xx, t.xy, t.zx, t.xy, t.yy, t.yz, t.zx, t.yz, t.zz};
            for (int k = 0; k < 3; ++k) {
                // KWComputeEigenvector3 writes nothing when it fails, so these zeros are what is
                // then passed on. Going through slot[k] keeps each direction paired with the value
                // at the same output position.
                double v[3] = {0.0, 0.0, 0.0};
                KWComputeEigenvector3(m, v, lambda[slot[k]]);
                directions[k] = KWVector(v[0], v[1], v[2]);
                directions[k].Normalize();
            }
        } else {
            // KWComputeEigen2D does nothing without places for its eigenvalues. They are dropped
            // here, as the reported values come from lambda.
            double l1 = 0.0;
            double l2 = 0.0;
            KWComputeEigen2D(&l1, &l2, &directions[0], &directions[1], t.xx, t.xy, t.xy, t.yy);
        }
    }
    if (values) {
        values[0] = lambda[slot[0]];
        values[1] = lambda[slot[1]];
        if (full) {
            values[2] = lambda[slot[2]];
        }
    }

    if (which == 0 || which == 1 || (which == 2 && full)) {
        return lambda[slot[which]];
    }
    WVK_FAIL_MSG("Unhandled case");
    return DBL_MAX;
}

double KWComputePrincipalValue(const double* s, int count, int which)
{
    return KWComputePrincipalValues(s, count, which, nullptr, nullptr);
}

void KWComputePrincipalValues2D(const double* s, double* values, KWVector* directions)
{
    // The returned value is dropped; 0 is passed because it is a valid choice for either count.
    KWComputePrincipalValues(s, 3, 0, values, directions);
}

void KWComputePrincipalValues3D(const double* s, double* values, KWVector* directions)
{
    KWComputePrincipalValues(s, 6, 0, values, directions);
}

// Writes the larger root first. Without real roots both outputs are 0, and a must not be zero
// because it is divided by.
void KWSolveQuadratic(double* rootMax, double* rootMin, double a, double b, double c)
{
    if (!rootMax || !rootMin) {
        return;
    }
    const double d = b * b - 4.0 * a * c;
    if (d < 0.0) {
        *rootMax = 0.0;
        *rootMin = 0.0;
        return;
    }
    const double sq = std::sqrt(d);
    const double t1 = (sq - b) * (0.5 / a);
    const double t2 = (-b - sq) * (0.5 / a);
    // A negative a reverses the order: -x^2 + 3x - 2 gives t1 = 1 and t2 = 2.
    if (t1 >= t2) {
        *rootMax = t1;
        *rootMin = t2;
    } else {
        *rootMax = t2;
        *rootMin = t1;
    }
}

void KWComputeEigen2D(double* l1, double* l2, KWVector* e1, KWVector* e2, double a, double b, double c, double d)
{
    if (!l1 || !l2) {
        return;
    }
    // Squared trace minus four times the determinant of the matrix with rows (a, b) and (c, d).
    // For rows (2, 1) and (1, 2) it is 16 - 12 = 4, giving eigenvalues 3 and 1.
    const double disc = (a + d) * (a + d) - 4.0 * (a * d - b * c);
    if (disc < 0.0) {
        *l1 = 0.0;
        *l2 = 0.0;
    } else {
        const double sq = std::sqrt(disc);
        *l1 = ((a + d) + sq) / 2.0;
        *l2 = ((a + d) - sq) / 2.0;
    }
    if (!e1 || !e2) {
        return;
    }
    e1->z = 0.0;
    e2->z = 0.0;
    if (KWIsZero(b)) {
        e1->x = 0.0;
        e1->y = 1.0;
    } else {
        // Solves the first row with x set to 1, then scales to unit length. In the example above t
        // is 1 and both components become 1 / sqrt(2).
        const double t = (*l1 - a) / b;
        const double n = std::sqrt(t * t + 1.0);
        e1->x = 1.0 / n;
        e1->y = t / n;
    }
    if (KWIsZero(c)) {
        e2->x = 1.0;
        e2->y = 0.0;
    } else {
        // Uses the second row with y set to 1, so the division is by c.
        const double t = (*l2 - d) / c;
        const double n = std::sqrt(t * t + 1.0);
        e2->x = t / n;
        e2->y = 1.0 / n;
    }
}

void KWCopyMatrix3(const double* src, double* dst)
{
    for (int i = 0; i < 9; ++i) {
        dst[i] = src[i];
    }
}

// Signed cofactors in row-major order, not transposed. The output must not overlap m, whose
// entries are still read after the first results are stored.
void KWComputeCofactors3(const double* m, double* out)
{
    out[0] = m[4] * m[8] - m[5] * m[7];
    out[1] = -(m[3] * m[8] - m[5] * m[6]);
    out[2] = m[3] * m[7] - m[4] * m[6];
    out[3] = -(m[1] * m[8] - m[2] * m[7]);
    out[4] = m[0] * m[8] - m[2] * m[6];
    out[5] = -(m[0] * m[7] - m[1] * m[6]);
    out[6] = m[1] * m[5] - m[2] * m[4];
    out[7] = -(m[0] * m[5] - m[2] * m[3]);
    out[8] = m[0] * m[4] - m[1] * m[3];
}

// Finds a vector that m - lambda maps to zero, scaled so that one component is 1; the caller
// normalises. It returns false and leaves v alone if all cofactors are negligible, as happens up
// to rounding when a symmetric matrix has a repeated eigenvalue.
KWbool KWComputeEigenvector3(const double* m, double* v, double lambda)
{
    double b[9];
    KWCopyMatrix3(m, b);
    b[0] -= lambda;
    b[4] -= lambda;
    b[8] -= lambda;
    double cof[9];
    KWComputeCofactors3(b, cof);

    // The largest cofactor spans the eigenvector's direction best.
    int best = 0;
    for (int i = 1; i < 9; ++i) {
        if (std::fabs(cof[i]) > std::fabs(cof[best])) {
            best = i;
        }
    }
    // Negated so that NaN is rejected too.
    if (!(std::fabs(cof[best]) >= kZero)) {
        return false;
    }
    const int r = best / 3;
    const int c = best % 3;

    int pr = -1;
    int pc = -1;
    // Starts below any magnitude, so the first comparable entry is accepted even if it is 0.
    double pivot = -1.0;
    for (int i = 0; i < 3; ++i) {
        if (i == r) {
            continue;
        }
        for (int j = 0; j < 3; ++j) {
            if (j == c) {
                continue;
            }
            if (std::fabs(b[i * 3 + j]) > pivot) {
                pivot = std::fabs(b[i * 3 + j]);
                pr = i;
                pc = j;
            }
        }
    }
    if (!(pivot >= kZero)) {
        return false;
    }

    // The three column indices add up to 3, so this is the remaining one: c = 2 and pc = 0 leave
    // 1.
    const int q = 3 - c - pc;
    v[c] = 1.0;
    // When lambda is an eigenvalue, each cofactor row is orthogonal to the rows of b, so its
    // ratios give the components.
    v[q] = cof[r * 3 + q] / cof[r * 3 + c];
    // The last component comes from row pr of b times v = 0, divided by the largest available
    // entry to limit rounding error.
    v[pc] = (-b[pr * 3 + c] - v[q] * b[pr * 3 + q]) / b[pr * 3 + pc];
    return true;
}
