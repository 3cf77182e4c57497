#pragma once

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

    KWFxGeometryBlock* m_geometryBlock;
};

} // namespace kwfx
} // namespace qen
