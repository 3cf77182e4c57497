#pragma once

#include "qen/CoreExport.h"
#include "qen/PimplPointerHolder.h"
#include "qen/Vec3d.h"

namespace qen {

class SymmetricTensorPrivate;

// Symmetric 3x3 tensor of doubles (stresses, strains). Components are always
// ordered xx, yy, zz, xy, yz, zx; the full tensor is
// [[xx, xy, zx], [xy, yy, yz], [zx, yz, zz]].
//
// The von Mises value and the principal values and vectors are computed on
// first use and cached. Every component accessor, the read-only ones too,
// marks the cache out of date, so even const use of one tensor from two
// threads at once is not safe.
class QEN_CORE_EXPORT SymmetricTensor {
public:
    SymmetricTensor();
    SymmetricTensor(double xx, double yy, double zz, double xy, double yz, double zx);
    // Always an owning copy, also of a shared tensor.
    SymmetricTensor(const SymmetricTensor& other);
    ~SymmetricTensor();

    // Copies the values (into the caller's array for a shared tensor) and the
    // cached results.
    SymmetricTensor& operator=(const SymmetricTensor& other);

    bool operator==(const SymmetricTensor& other) const;
    bool operator!=(const SymmetricTensor& other) const;

    SymmetricTensor operator+(const SymmetricTensor& other) const;
    SymmetricTensor operator-(const SymmetricTensor& other) const;
    SymmetricTensor operator*(double factor) const;
    SymmetricTensor operator/(double divisor) const;
    SymmetricTensor& operator+=(const SymmetricTensor& other);
    SymmetricTensor& operator-=(const SymmetricTensor& other);
    SymmetricTensor& operator*=(double factor);
    SymmetricTensor& operator/=(double divisor);

    // T * v.
    Vec3d operator*(const Vec3d& v) const;

    const double& xx() const;
    const double& yy() const;
    const double& zz() const;
    const double& xy() const;
    const double& yz() const;
    const double& zx() const;
    double& xx();
    double& yy();
    double& zz();
    double& xy();
    double& yz();
    double& zx();

    void set(double xx, double yy, double zz, double xy, double yz, double zx);
    // The six values in component order.
    const double* rawPointer() const;

    double trace() const;
    // The tensor minus its mean normal value on the diagonal.
    SymmetricTensor deviator() const;
    static SymmetricTensor identity();

    double vonMises() const;

    // Largest first. For a plane state (zz = yz = zx = 0) the third value is
    // exactly 0 and the first two are the in-plane values.
    double firstPrincipalValue() const;
    double secondPrincipalValue() const;
    double thirdPrincipalValue() const;
    // Principal directions scaled by their principal values; (0, 0, 0) where
    // the direction is not unique (repeated values).
    Vec3d firstPrincipalVector() const;
    Vec3d secondPrincipalVector() const;
    Vec3d thirdPrincipalVector() const;

protected:
    // Works on the caller's six values, which must outlive the tensor.
    explicit SymmetricTensor(double* data);

    internal::PimplPointerHolder<SymmetricTensorPrivate> m_pimpl;
};

// A tensor over six doubles that the caller owns, so that large result arrays
// can be evaluated in place: move one tensor along the array with
// setSharedData. Writing the array directly does not refresh cached results.
class QEN_CORE_EXPORT SharedMemorySymmetricTensor : public SymmetricTensor {
public:
    // A null array is a failed check; the tensor then holds six zeros of its
    // own, as a copy does, and setSharedData refuses to switch it.
    explicit SharedMemorySymmetricTensor(double* data);
    // Assigning writes into the caller's array.
    using SymmetricTensor::operator=;

    // Switches to another array of six; the same pointer changes nothing, a
    // null one is a failed check and changes nothing.
    void setSharedData(double* data);
};

} // namespace qen
