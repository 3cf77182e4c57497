#pragma once

#include <cstddef>

#include "KWOKWFxGeometryInfoBlock.h"

namespace qen {
namespace kwfx {

class GeometryInfoBlockPrivate {
public:
    // Takes one reference on the kernel block.
    explicit GeometryInfoBlockPrivate(KWFxGeometryInfoBlock* block);
    // Frees the kernel block's part lists, then releases it.
    virtual ~GeometryInfoBlockPrivate();
    GeometryInfoBlockPrivate(const GeometryInfoBlockPrivate&) = delete;
    GeometryInfoBlockPrivate& operator=(const GeometryInfoBlockPrivate&) = delete;

    // The part list of the geometry index; null, after the failed
    // assertion, when there is none.
    const KWFxGeometryInfoPartList* parts(size_t geometryIndex) const;
    // The record at the part index; null, after the logged error, when
    // there is none.
    const KWFxGeometryInfoPart* part(size_t geometryIndex, size_t partIndex) const;

    KWFxGeometryInfoBlock* m_geoInfoBlock;
    // A refused geometry count (beyond the kernel's int) was given: the
    // block holds no part list, and every call taking a geometry index is
    // refused, logged, instead of failing the index check.
    size_t m_refusedCount = 0;
};

} // namespace kwfx
} // namespace qen
