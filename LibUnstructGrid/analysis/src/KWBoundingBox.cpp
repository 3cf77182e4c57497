#include "KWBoundingBox.h"

namespace {

// The float 1e30 widened, not the double 1e30: boxes emptied elsewhere and
// compared with these must hold the same bits.
constexpr double kEmptyBound = static_cast<double>(1e30f);

} // namespace

KWBoundingBox::KWBoundingBox()
    : m_dirty(true)
    , m_min(0.0, 0.0, 0.0)
    , m_max(0.0, 0.0, 0.0)
{
}

void KWBoundingBox::Reset()
{
    m_min = KWVector(kEmptyBound, kEmptyBound, kEmptyBound);
    m_max = KWVector(-kEmptyBound, -kEmptyBound, -kEmptyBound);
}

KWbool KWBoundingBox::IsValid() const
{
    return !(m_min.x > m_max.x || m_min.y > m_max.y || m_min.z > m_max.z);
}
