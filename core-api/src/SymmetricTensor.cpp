/*
 * Stores a symmetric 3x3 tensor as six doubles and derives von Mises and principal results from
 * them on demand. The values sit in a private object, either in its own array or in one lent by
 * the caller; arithmetic and set() write there and then mark both caches out of date. The next
 * getter recomputes what it needs: a closed-form solution gives the principal values, and
 * eigenvector() turns each into a direction. DBL_MAX in a component means undefined and makes the
 * principal results undefined too. Const getters write the caches without locking, so threads
 * sharing a tensor must synchronize.
 */
#include "qen/SymmetricTensor.h"

#include "SymmetricTensorPrivate.h"
#include "qen/Undefined.h"
#include "wvk/Assert.h"

#include <cfloat>
#include <cmath>

namespace qen {

namespace {

// Storage order of the six values, also expected of a caller's shared array. ZX comes last, so the
// matrix entry in row 0, column 2 is index 5.
enum Component { XX = 0, YY = 1, ZZ = 2, XY = 3, YZ = 4, ZX = 5 };

// An absolute limit that does not scale with the tensor: components, J2, cofactors and pivots
// below it count as zero.
constexpr double kZero = 1e-60;
constexpr double kFourThirdsPi = 4.1887902047863905;
constexpr double kTwoThirdsPi = 2.0943951023931953;

// Direction of the eigenvector of t for lambda from the largest cofactor of
// t - lambda*I; UNDEFINED_VECTOR when there is no unique one.
Vec3d eigenvector(const double* t, double lambda) {
    const double m[3][3] = {
        {t[XX] - lambda, t[XY], t[ZX]}, {t[XY], t[YY] - lambda, t[YZ]}, {t[ZX], t[YZ], t[ZZ] - lambda}};
    // Cofactors of the symmetric m. For a single eigenvalue, m has rank 2 and its cofactor matrix
    // is a multiple of v * v^T, so a nonzero row points along the eigenvector v. For a repeated
    // one the rank drops below 2 and all cofactors vanish.
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[1][2];
    const double c01 = -(m[0][1] * m[2][2] - m[0][2] * m[1][2]);
    const double c02 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    const double c11 = m[2][2] * m[0][0] - m[0][2] * m[0][2];
    const double c12 = -(m[1][2] * m[0][0] - m[0][2] * m[0][1]);
    const double c22 = m[1][1] * m[0][0] - m[0][1] * m[0][1];
    const double cof[3][3] = {{c00, c01, c02}, {c01, c11, c12}, {c02, c12, c22}};

    const int upper[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    int r = 0;
    int c = 0;
    // The upper triangle is enough because cof is symmetric. Dividing by the largest entry later
    // keeps the ratios within -1 to 1.
    for (const auto& rc : upper) {
        if (std::fabs(cof[rc[0]][rc[1]]) > std::fabs(cof[r][c])) {
            r = rc[0];
            c = rc[1];
        }
    }
    // The negated >= also catches NaN, which a plain < would let through.
    if (!(std::fabs(cof[r][c]) >= kZero)) {
        return UNDEFINED_VECTOR;
    }

    // Finds the largest entry of m outside row r and column c; its row supplies the equation that
    // yields the last component.
    int pi = -1;
    int pj = -1;
    double pivot = -1.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i != r && j != c && std::fabs(m[i][j]) > pivot) {
                pivot = std::fabs(m[i][j]);
                pi = i;
                pj = j;
            }
        }
    }
    if (!(pivot >= kZero)) {
        return UNDEFINED_VECTOR;
    }

    // The three column indices add up to 3, so this is the one that is neither c nor pj.
    const int k = 3 - c - pj;
    double v[3];
    // The length is free, so v[c] is set to 1, v[k] follows from the cofactor row and v[pj] from
    // row pi of m * v = 0. For diag(3, 2, 1) and lambda 3, the largest cofactor is 2 at (0, 0) and
    // the pivot is -2 at (2, 2), which gives (1, 0, 0).
    v[c] = 1.0;
    v[k] = cof[r][k] / cof[r][c];
    v[pj] = (-m[pi][c] - v[k] * m[pi][k]) / m[pi][pj];
    return Vec3d(v[0], v[1], v[2]);
}

// The caller's array; for a null one (refused, a failed check) six zeros of
// the tensor's own, so that nothing is ever read through null.
double* sharedOrOwn(double* shared) {
    WVK_ASSERT_TEXT(shared, "data");
    return shared ? shared : new double[6]{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
}

} // namespace

// The values are allocated last: the destructor, which frees them, does not
// run when a member's allocation before them fails.
SymmetricTensorPrivate::SymmetricTensorPrivate()
    : m_data(nullptr), m_principalOutOfDate(true), m_vonMisesOutOfDate(true), m_vonMises(DBL_MAX),
      m_principalValues{DBL_MAX, DBL_MAX, DBL_MAX}, m_principalVectors(3, UNDEFINED_VECTOR), m_shared(false) {
    m_data = new double[6]{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
}

// With a null array m_shared stays false, so the six zeros made by sharedOrOwn() are freed by the
// destructor like any owned array.
SymmetricTensorPrivate::SymmetricTensorPrivate(double* shared)
    : m_data(nullptr), m_principalOutOfDate(true), m_vonMisesOutOfDate(true), m_vonMises(DBL_MAX),
      m_principalValues{DBL_MAX, DBL_MAX, DBL_MAX}, m_principalVectors(3, UNDEFINED_VECTOR),
      m_shared(shared != nullptr) {
    m_data = sharedOrOwn(shared);
}

// A shared array belongs to the caller, who must keep it alive as long as this object uses it.
SymmetricTensorPrivate::~SymmetricTensorPrivate() {
    if (!m_shared) {
        delete[] m_data;
    }
}

void SymmetricTensorPrivate::updateVonMises() const {
    const double* t = m_data;
    const double a = t[XX] - t[YY];
    const double b = t[YY] - t[ZZ];
    const double c = t[ZZ] - t[XX];
    // Scaled so that a uniaxial state gives its own magnitude: for xx = 100 alone, a = 100, b = 0,
    // c = -100 and the root of 0.5 * 20000 is 100.
    m_vonMises = std::sqrt(0.5 * (a * a + b * b + c * c + 6.0 * (t[XY] * t[XY] + t[YZ] * t[YZ] + t[ZX] * t[ZX])));
    m_vonMisesOutOfDate = false;
}

void SymmetricTensorPrivate::updatePrincipal() const {
    // Cleared up front so that the early returns below count as computed results as well.
    m_principalOutOfDate = false;
    WVK_ASSERT(m_principalVectors.size() == 3);
    if (m_principalVectors.size() != 3) {
        m_principalVectors.assign(3, UNDEFINED_VECTOR);
    }
    double* values = m_principalValues;
    const double* t = m_data;

    // A single undefined component is enough to make all three values and vectors undefined, since
    // each depends on the whole tensor.
    for (int i = 0; i < 6; ++i) {
        if (t[i] == DBL_MAX) {
            values[0] = values[1] = values[2] = DBL_MAX;
            m_principalVectors.assign(3, UNDEFINED_VECTOR);
            return;
        }
    }
    values[0] = values[1] = values[2] = 0.0;
    m_principalVectors.assign(3, Vec3d());
    bool allZero = true;
    for (int i = 0; i < 6; ++i) {
        // Negated so that a NaN component does not pass for zero.
        if (!(std::fabs(t[i]) <= kZero)) {
            allZero = false;
        }
    }
    if (allZero) {
        return;
    }

    // Closed-form roots of the deviator's characteristic equation.
    const double mean = -(t[XX] + t[YY] + t[ZZ]) / 3.0;
    // The variable mean holds minus the average, so adding it here removes the average from the
    // diagonal, and subtracting it from the roots further down puts it back.
    const double a = t[XX] + mean;
    const double b = t[YY] + mean;
    const double c = t[ZZ] + mean;
    const double xy2 = t[XY] * t[XY];
    const double yz2 = t[YZ] * t[YZ];
    const double zx2 = t[ZX] * t[ZX];
    const double j2 = xy2 + yz2 + zx2 - a * b - b * c - a * c;
    double roots[3] = {0.0, 0.0, 0.0};
    // J2 is never negative in exact arithmetic; a rounded negative one
    // (nearly isotropic tensors such as (0.1, 0.1, 0.1)) means equal roots.
    if (j2 >= kZero) {
        const double s = std::sqrt(27.0 / j2);
        // The bracket is minus the deviator's determinant, so q is the cosine of three times the
        // angle theta. For xx = 3 alone: a = 2, b = c = -1, j2 = 3, s = 3, the bracket is -2 and q
        // = 1.
        double q = (a * yz2 + b * zx2 + c * xy2 - a * b * c - 2.0 * t[XY] * t[YZ] * t[ZX]) * (-s) * 0.5 / j2;
        // Rounding can push q just past 1 or -1, where acos would return NaN and spoil all three
        // roots.
        if (std::isnan(q)) {
            q = 1.0;
        } else if (q > 1.0) {
            q = 1.0;
        } else if (q < -1.0) {
            q = -1.0;
        }
        // theta lies between 0 and 60 degrees, so the offsets of 0, 240 and 120 degrees deliver
        // the roots in descending order without a sort. With q = 1 and j2 = 3, r is 2, the roots
        // are 2, -1, -1 and, with the average 1 restored, the values are 3, 0, 0.
        const double theta = std::acos(q) / 3.0;
        const double r = 2.0 * std::sqrt(j2 / 3.0);
        roots[0] = r * std::cos(theta);
        roots[1] = r * std::cos(theta + kFourThirdsPi);
        roots[2] = r * std::cos(theta + kTwoThirdsPi);
    }
    for (int i = 0; i < 3; ++i) {
        values[i] = roots[i] - mean;
    }

    if (t[ZZ] == 0.0 && t[YZ] == 0.0 && t[ZX] == 0.0) {
        // Plane state: the value of smallest magnitude is the out-of-plane 0.
        int zero = 2;
        if (std::fabs(values[1]) < std::fabs(values[2])) {
            zero = 1;
        }
        if (std::fabs(values[0]) < std::fabs(values[zero])) {
            zero = 0;
        }
        // p and o are the two in-plane values left after dropping index zero. They are sorted and
        // an exact 0 goes last, even when the second is negative: xx = -5, yy = 3 gives 3, 0, -5
        // above and 3, -5, 0 here.
        const double p = values[zero == 0 ? 1 : 0];
        const double o = values[zero == 2 ? 1 : 2];
        values[0] = p > o ? p : o;
        values[1] = p > o ? o : p;
        values[2] = 0.0;
    }

    if (values[0] == DBL_MAX) {
        m_principalVectors.assign(3, UNDEFINED_VECTOR);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        Vec3d v = eigenvector(t, values[i]);
        v.normalize();
        // The stored vector is the unit direction times its value, so its length is the magnitude
        // of the value. A negative value reverses the direction and a value of 0 leaves a zero
        // vector.
        m_principalVectors[i] = v * values[i];
    }
}

SymmetricTensor::SymmetricTensor() : m_pimpl(new SymmetricTensorPrivate) {}

SymmetricTensor::SymmetricTensor(double xx, double yy, double zz, double xy, double yz, double zx)
    : m_pimpl(new SymmetricTensorPrivate) {
    set(xx, yy, zz, xy, yz, zx);
}

// The copy gets its own six values even when other works on a shared array, so it does not depend
// on that array's lifetime.
SymmetricTensor::SymmetricTensor(const SymmetricTensor& other) : m_pimpl(new SymmetricTensorPrivate) {
    *this = other;
}

SymmetricTensor::SymmetricTensor(double* data) : m_pimpl(new SymmetricTensorPrivate(data)) {}

SymmetricTensor::~SymmetricTensor() = default;

// Copies values into the array already in use and leaves m_shared alone: assigning to a shared
// tensor therefore writes into the caller's array.
SymmetricTensor& SymmetricTensor::operator=(const SymmetricTensor& other) {
    SymmetricTensorPrivate& d = *m_pimpl;
    const SymmetricTensorPrivate& o = *other.m_pimpl;
    if (&d == &o) {
        return *this;
    }
    for (int i = 0; i < 6; ++i) {
        d.m_data[i] = o.m_data[i];
    }
    d.m_vonMises = o.m_vonMises;
    for (int i = 0; i < 3; ++i) {
        d.m_principalValues[i] = o.m_principalValues[i];
    }
    d.m_principalVectors = o.m_principalVectors;
    // The flags travel with the cached results, so results that are current in other need no
    // recomputation here.
    d.m_principalOutOfDate = o.m_principalOutOfDate;
    d.m_vonMisesOutOfDate = o.m_vonMisesOutOfDate;
    return *this;
}

// Compares the values exactly and ignores the caches; a tensor holding a NaN is not equal even to
// itself.
bool SymmetricTensor::operator==(const SymmetricTensor& other) const {
    const double* a = m_pimpl->m_data;
    const double* b = other.m_pimpl->m_data;
    for (int i = 0; i < 6; ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

bool SymmetricTensor::operator!=(const SymmetricTensor& other) const {
    return !(*this == other);
}

// The copy brings along the caches of this tensor; the compound operator then marks them out of
// date, so the sum does not report old results.
SymmetricTensor SymmetricTensor::operator+(const SymmetricTensor& other) const {
    SymmetricTensor result(*this);
    result += other;
    return result;
}

SymmetricTensor SymmetricTensor::operator-(const SymmetricTensor& other) const {
    SymmetricTensor result(*this);
    result -= other;
    return result;
}

SymmetricTensor SymmetricTensor::operator*(double factor) const {
    SymmetricTensor result(*this);
    result *= factor;
    return result;
}

SymmetricTensor SymmetricTensor::operator/(double divisor) const {
    SymmetricTensor result(*this);
    result /= divisor;
    return result;
}

SymmetricTensor& SymmetricTensor::operator+=(const SymmetricTensor& other) {
    // Read the other values first: other may be this tensor.
    const double* o = other.m_pimpl->m_data;
    double* d = m_pimpl->m_data;
    for (int i = 0; i < 6; ++i) {
        d[i] += o[i];
    }
    m_pimpl->invalidate();
    return *this;
}

SymmetricTensor& SymmetricTensor::operator-=(const SymmetricTensor& other) {
    const double* o = other.m_pimpl->m_data;
    double* d = m_pimpl->m_data;
    // Element i depends only on element i of both arrays, so subtracting a tensor from itself, or
    // from one on the same array, gives zeros.
    for (int i = 0; i < 6; ++i) {
        d[i] -= o[i];
    }
    m_pimpl->invalidate();
    return *this;
}

SymmetricTensor& SymmetricTensor::operator*=(double factor) {
    double* d = m_pimpl->m_data;
    for (int i = 0; i < 6; ++i) {
        d[i] *= factor;
    }
    m_pimpl->invalidate();
    return *this;
}

SymmetricTensor& SymmetricTensor::operator/=(double divisor) {
    double* d = m_pimpl->m_data;
    for (int i = 0; i < 6; ++i) {
        d[i] /= divisor;
    }
    m_pimpl->invalidate();
    return *this;
}

Vec3d SymmetricTensor::operator*(const Vec3d& v) const {
    const double* t = m_pimpl->m_data;
    return Vec3d(t[XX] * v.x() + t[XY] * v.y() + t[ZX] * v.z(), t[XY] * v.x() + t[YY] * v.y() + t[YZ] * v.z(),
                 t[ZX] * v.x() + t[YZ] * v.y() + t[ZZ] * v.z());
}

// Both accessors hand out a reference into the array, and the caches are marked when it is handed
// out, before the caller writes. Call the accessor again for a write that follows a cached getter,
// as a reference kept from earlier marks nothing.
#define QEN_TENSOR_COMPONENT(name, index)                                                                              \
    const double& SymmetricTensor::name() const {                                                                      \
        m_pimpl->invalidate();                                                                                         \
        return m_pimpl->m_data[index];                                                                                 \
    }                                                                                                                  \
    double& SymmetricTensor::name() {                                                                                  \
        m_pimpl->invalidate();                                                                                         \
        return m_pimpl->m_data[index];                                                                                 \
    }

QEN_TENSOR_COMPONENT(xx, XX)
QEN_TENSOR_COMPONENT(yy, YY)
QEN_TENSOR_COMPONENT(zz, ZZ)
QEN_TENSOR_COMPONENT(xy, XY)
QEN_TENSOR_COMPONENT(yz, YZ)
QEN_TENSOR_COMPONENT(zx, ZX)

#undef QEN_TENSOR_COMPONENT

void SymmetricTensor::set(double xx, double yy, double zz, double xy, double yz, double zx) {
    double* d = m_pimpl->m_data;
    d[XX] = xx;
    d[YY] = yy;
    d[ZZ] = zz;
    d[XY] = xy;
    d[YZ] = yz;
    d[ZX] = zx;
    m_pimpl->invalidate();
}

// The pointer shows later changes to the values; setSharedData() with another array makes the
// tensor stop using this one.
const double* SymmetricTensor::rawPointer() const {
    return m_pimpl->m_data;
}

double SymmetricTensor::trace() const {
    const double* t = m_pimpl->m_data;
    return t[XX] + t[YY] + t[ZZ];
}

// Subtracting the mean leaves a trace of 0 up to rounding: (3, 0, 0) on the diagonal becomes (2,
// -1, -1), with the shear parts unchanged.
SymmetricTensor SymmetricTensor::deviator() const {
    const double* t = m_pimpl->m_data;
    const double mean = trace() / 3.0;
    return SymmetricTensor(t[XX] - mean, t[YY] - mean, t[ZZ] - mean, t[XY], t[YZ], t[ZX]);
}

SymmetricTensor SymmetricTensor::identity() {
    return SymmetricTensor(1.0, 1.0, 1.0, 0.0, 0.0, 0.0);
}

double SymmetricTensor::vonMises() const {
    if (m_pimpl->m_vonMisesOutOfDate) {
        m_pimpl->updateVonMises();
    }
    return m_pimpl->m_vonMises;
}

// Values and vectors share one flag, so a single updatePrincipal() serves all six getters until
// the tensor changes.
#define QEN_TENSOR_PRINCIPAL(valueName, vectorName, index)                                                             \
    double SymmetricTensor::valueName() const {                                                                        \
        if (m_pimpl->m_principalOutOfDate) {                                                                           \
            m_pimpl->updatePrincipal();                                                                                \
        }                                                                                                              \
        return m_pimpl->m_principalValues[index];                                                                      \
    }                                                                                                                  \
    Vec3d SymmetricTensor::vectorName() const {                                                                        \
        if (m_pimpl->m_principalOutOfDate) {                                                                           \
            m_pimpl->updatePrincipal();                                                                                \
        }                                                                                                              \
        return m_pimpl->m_principalVectors[index];                                                                     \
    }

QEN_TENSOR_PRINCIPAL(firstPrincipalValue, firstPrincipalVector, 0)
QEN_TENSOR_PRINCIPAL(secondPrincipalValue, secondPrincipalVector, 1)
QEN_TENSOR_PRINCIPAL(thirdPrincipalValue, thirdPrincipalVector, 2)

#undef QEN_TENSOR_PRINCIPAL

SharedMemorySymmetricTensor::SharedMemorySymmetricTensor(double* data) : SymmetricTensor(data) {}

void SharedMemorySymmetricTensor::setSharedData(double* data) {
    WVK_ASSERT_TEXT(m_pimpl->m_shared, "m_shared");
    // A copy of a shared tensor owns its values: switching it to the
    // caller's array would leak them and later free the caller's.
    if (!m_pimpl->m_shared) {
        return;
    }
    // A null array is refused where it is given, never read later.
    if (!data) {
        WVK_ASSERT_TEXT(data, "data");
        return;
    }
    if (data != m_pimpl->m_data) {
        // The former array is only let go, not deleted, because it belongs to the caller.
        m_pimpl->m_data = data;
        m_pimpl->invalidate();
    }
}

} // namespace qen
