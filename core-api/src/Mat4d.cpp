/*
 * Implements the public 4x4 matrix on top of a wvk::Mat4d held in a private object. Operations
 * work on that inner matrix, and functions that return a matrix build a fresh Mat4d and overwrite
 * its inner value. Public vectors are first turned into framework vectors by toFramework(). Each
 * object has a private part of its own, so changing a copy leaves the source alone.
 */
#include "qen/Mat4d.h"

#include "Mat4dPrivate.h"
#include "qen/Vec3d.h"

namespace qen {

namespace {

wvk::Vec3d toFramework(const Vec3d& v) {
    return wvk::Vec3d(v.x(), v.y(), v.z());
}

} // namespace

Mat4d::Mat4d() : m_pimpl(new Mat4dPrivate) {}

Mat4d::Mat4d(double m00, double m01, double m02, double m03, double m10, double m11, double m12, double m13, double m20,
             double m21, double m22, double m23, double m30, double m31, double m32, double m33)
    : m_pimpl(new Mat4dPrivate) {
    m_pimpl->m = wvk::Mat4d(m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
}

Mat4d::Mat4d(const Mat4d& other) : m_pimpl(new Mat4dPrivate) {
    m_pimpl->m = other.m_pimpl->m;
}

Mat4d& Mat4d::operator=(const Mat4d& other) {
    m_pimpl->m = other.m_pimpl->m;
    return *this;
}

Mat4d::~Mat4d() = default;

bool Mat4d::operator==(const Mat4d& other) const {
    return m_pimpl->m == other.m_pimpl->m;
}

bool Mat4d::operator!=(const Mat4d& other) const {
    return !(*this == other);
}

// This matrix is the left factor; the order matters, as matrix products do not commute.
const Mat4d Mat4d::operator*(const Mat4d& other) const {
    Mat4d result;
    result.m_pimpl->m = m_pimpl->m * other.m_pimpl->m;
    return result;
}

void Mat4d::setIdentity() {
    m_pimpl->m.setIdentity();
}

bool Mat4d::isIdentity() const {
    return m_pimpl->m.isIdentity();
}

void Mat4d::setZero() {
    m_pimpl->m.setZero();
}

bool Mat4d::isZero() const {
    return m_pimpl->m.isZero();
}

double& Mat4d::operator()(int row, int column) {
    return m_pimpl->m(row, column);
}

double Mat4d::operator()(int row, int column) const {
    return m_pimpl->m(row, column);
}

double Mat4d::rowCol(int row, int column) const {
    return m_pimpl->m(row, column);
}

void Mat4d::setRowCol(int row, int column, double value) {
    m_pimpl->m(row, column) = value;
}

// Points to the values in column-major order: row 1, column 2 is element 2 * 4 + 1 = 9. The memory
// belongs to this matrix, so the pointer must not outlive it.
const double* Mat4d::rawPointer() const {
    return m_pimpl->m.ptr();
}

const Mat4d Mat4d::fromTranslation(const Vec3d& translation) {
    Mat4d result;
    result.m_pimpl->m = wvk::Mat4d::fromTranslation(toFramework(translation));
    return result;
}

const Mat4d Mat4d::fromScaling(const Vec3d& factors) {
    Mat4d result;
    result.m_pimpl->m = wvk::Mat4d::fromScaling(toFramework(factors));
    return result;
}

const Mat4d Mat4d::fromRotation(const Vec3d& axis, double angle) {
    Mat4d result;
    result.m_pimpl->m = wvk::Mat4d::fromRotation(toFramework(axis), angle);
    return result;
}

// Works in place, so keep a copy if the old matrix is still needed, and check the result before
// using the values.
bool Mat4d::invert() {
    return m_pimpl->m.invert();
}

} // namespace qen
