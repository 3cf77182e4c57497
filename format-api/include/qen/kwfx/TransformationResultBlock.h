#pragma once

#include "qen/PimplPointerHolder.h"
#include "qen/Str.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

#include <cstddef>
#include <vector>

class KWFxTransformationResultsBlock;

namespace qen {
namespace kwfx {

class TransformationResultBlockPrivate;

// One transformation result: its name, result id and, per state, the ids of
// the transformation result values blocks holding the matrices of that
// state.
class QEN_KWFX_EXPORT TransformationResultBlock : public Block {
public:
    // Named "Transformation result <block id>".
    explicit TransformationResultBlock(int blockId);
    // Wraps a kernel block read from an archive.
    QEN_KWFX_INTERNAL TransformationResultBlock(KWFxTransformationResultsBlock* block, int blockId);
    ~TransformationResultBlock() override;

    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL KWFxBlock* internal_kwfxBlock() const override;

    void setName(const Str& resultName);
    Str name() const;
    // Leaves the name as it is.
    void setResultId(int resultId);
    // -1 until set.
    int resultId() const;

    // The list replaces the state's block ids; the state is added when new.
    bool setTransformationResultValuesBlocks(const std::vector<int>& transformationResultValuesBlockIds,
                                             int stateId = 1);
    // Adds the id to the state's list unless it is there already.
    bool addTransformationResultValuesBlock(int transformationResultValuesBlockId, int stateId = 1);

    // States in the order first given.
    size_t stateCount() const;
    // -1 for an index out of range.
    int stateId(size_t stateIndex) const;
    // The largest size_t when no state has the id.
    size_t stateIndex(int stateId) const;
    // Empty for an index out of range.
    std::vector<int> transformationResultValuesBlocks(size_t stateIndex) const;
    // -1 for an index out of range.
    int transformationResultValuesBlockCount(size_t stateIndex) const;

    // At least one state, a result id, and the base check.
    bool checkValidity() const override;

private:
    qen::internal::PimplPointerHolder<TransformationResultBlockPrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
