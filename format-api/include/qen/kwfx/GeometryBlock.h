#pragma once

#include "qen/PimplPointerHolder.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

#include <cstddef>
#include <vector>

class KWFxGeometryBlock;

namespace qen {
namespace kwfx {

class GeometryBlockPrivate;

// Which element blocks make up the model's geometries, state by state: per
// state and geometry index an ordered list of parts, each naming an element
// block and carrying a part id (-1 for none). States are addressed by id
// when parts are added or set, by index (order of first use) when queried.
// Block id 1.
class QEN_KWFX_EXPORT GeometryBlock : public Block {
public:
    // A count above INT_MAX is refused, logged: the block holds 0
    // geometries and refuses, logged, every call taking a geometry index.
    explicit GeometryBlock(size_t geometryCountPerState);
    // Wraps a kernel block read from an archive.
    QEN_KWFX_INTERNAL GeometryBlock(KWFxGeometryBlock* block, int blockId);
    ~GeometryBlock() override;

    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL KWFxBlock* internal_kwfxBlock() const override;

    size_t geometryCountPerState() const;
    size_t stateCount() const;

    // Appends one part; a negative part id is stored as -1.
    bool addElementBlockForState(size_t geometryIndex, int elementBlockId, int stateId, int partId);
    // For state 1.
    bool addElementBlock(size_t geometryIndex, int elementBlockId, int partId);
    // Replaces the parts of the geometry in the state. partIds is empty (no
    // part ids) or holds one id per element block.
    bool setElementBlocksForState(size_t geometryIndex, const std::vector<int>& elementBlockIds, int stateId,
                                  const std::vector<int>& partIds);
    // For state 1.
    bool setElementBlocks(size_t geometryIndex, const std::vector<int>& elementBlockIds,
                          const std::vector<int>& partIds);

    // UNDEFINED_SIZE_T, resp. an empty list, for a state index out of range.
    size_t partCount(size_t geometryIndex, size_t stateIndex) const;
    std::vector<int> elementBlockIds(size_t geometryIndex, size_t stateIndex) const;

    // At least one state, the same parts (count and part ids) in every
    // state, and the base check.
    bool checkValidity() const override;

private:
    qen::internal::PimplPointerHolder<GeometryBlockPrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
