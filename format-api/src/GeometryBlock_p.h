#pragma once

#include <cstddef>

class KWFxGeometryBlock;
class KWFxGeometryBlockState;

namespace qen {
namespace kwfx {

class GeometryBlockPrivate {
public:
    // Takes one reference on the kernel block.
    explicit GeometryBlockPrivate(KWFxGeometryBlock* block);
    // Frees the kernel block's records, then releases it.
    virtual ~GeometryBlockPrivate();
    GeometryBlockPrivate(const GeometryBlockPrivate&) = delete;
    GeometryBlockPrivate& operator=(const GeometryBlockPrivate&) = delete;

    // The record of the state, appended when there is none.
    KWFxGeometryBlockState* stateRecord(int stateId);

    // Whether the geometry index has a part list; the index check fails
    // otherwise. A block made with a refused geometry count (beyond the
    // kernel's int) holds none and refuses every index, logged, instead.
    bool usableIndex(size_t geometryIndex) const;

    KWFxGeometryBlock* m_geometryBlock;
    size_t m_refusedCount = 0;
};

} // namespace kwfx
} // namespace qen
