#pragma once

#include "wvk/Object.h"

#include <cstddef>
#include <cstdint>

namespace wvk {

// Extra information of a successful pick; the kinds differ by dynamic type.
class HitDetail : public Object {
public:
    HitDetail() = default;
};

// The face hit in a drawable geometry, counted over all its primitive sets.
class HitDetailDrawableGeo : public HitDetail {
public:
    explicit HitDetailDrawableGeo(uint32_t faceIndex);
    uint32_t faceIndex() const { return m_faceIndex; }

private:
    uint32_t m_faceIndex;
};

// The vector (glyph instance) hit in a vector drawable.
class HitDetailDrawableVectors : public HitDetail {
public:
    explicit HitDetailDrawableVectors(size_t vectorIndex) : m_vectorIndex(vectorIndex) {}
    size_t vectorIndex() const { return m_vectorIndex; }

private:
    size_t m_vectorIndex;
};

} // namespace wvk
