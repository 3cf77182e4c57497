#pragma once

#include "qen/SymmetricTensor.h"
#include "qen/Vec3d.h"

#include <vector>

namespace qen {

// Values and cached results of a qen::SymmetricTensor. The caches are
// mutable: the read-only getters fill them and the read-only component
// accessors mark them out of date.
class SymmetricTensorPrivate {
public:
    // Owns six values, all 0.
    SymmetricTensorPrivate();
    // Works on the caller's six values.
    explicit SymmetricTensorPrivate(double* shared);
    virtual ~SymmetricTensorPrivate();

    SymmetricTensorPrivate(const SymmetricTensorPrivate&) = delete;
    SymmetricTensorPrivate& operator=(const SymmetricTensorPrivate&) = delete;

    void invalidate() const {
        m_principalOutOfDate = true;
        m_vonMisesOutOfDate = true;
    }
    void updateVonMises() const;
    void updatePrincipal() const;

    double* m_data;
    mutable bool m_principalOutOfDate;
    mutable bool m_vonMisesOutOfDate;
    mutable double m_vonMises;
    mutable double m_principalValues[3];
    mutable std::vector<Vec3d> m_principalVectors;
    bool m_shared;
};

} // namespace qen
