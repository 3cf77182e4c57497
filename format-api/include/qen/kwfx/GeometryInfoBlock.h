#pragma once

#include "qen/PimplPointerHolder.h"
#include "qen/Str.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

#include <cstddef>

class KWFxGeometryInfoBlock;

namespace qen {
namespace kwfx {

class GeometryInfoBlockPrivate;

// Names the parts of the model: per geometry index (as in the geometry
// block) an ordered list of parts, each with an id and a name. Block id 1.
class QEN_KWFX_EXPORT GeometryInfoBlock : public Block {
public:
    // A count above INT_MAX is refused, logged: the block holds 0
    // geometries and refuses, logged, every call taking a geometry index.
    explicit GeometryInfoBlock(size_t geometryCountPerState);
    // Wraps a kernel block read from an archive.
    QEN_KWFX_INTERNAL GeometryInfoBlock(KWFxGeometryInfoBlock* block, int blockId);
    ~GeometryInfoBlock() override;

    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL KWFxBlock* internal_kwfxBlock() const override;

    size_t geometryCountPerState() const;
    // UNDEFINED_SIZE_T for a geometry index out of range.
    size_t partCount(size_t geometryIndex) const;
    // -1, resp. an empty name, for an index out of range.
    int partId(size_t geometryIndex, size_t partIndex) const;
    Str partName(size_t geometryIndex, size_t partIndex) const;
    // Appends a part; ids are stored as given, repeated or negative.
    void addPartInfo(size_t geometryIndex, int id, const Str& name);

private:
    qen::internal::PimplPointerHolder<GeometryInfoBlockPrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
