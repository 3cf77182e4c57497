#pragma once

#include "qen/PimplPointerHolder.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

#include <vector>

class KWFxResultValuesBlock;

namespace qen {
namespace kwfx {

class ResultValuesBlockPrivate;

// The values of one result in one state: one scalar, vector or tensor per
// item of a node or element block, matched to the items by position or, for
// a block built with map-to item ids, by one item id per value. Filled at
// once (setResultValues) or value by value into reserved room
// (allocateResultValues, then addResultValue1d or addResultValue3d).
class QEN_KWFX_EXPORT ResultValuesBlock : public Block {
public:
    // The number of floats per value.
    enum ResultValueDimension : int { SCALAR1D = 1, VECTOR3D = 3, TENSOR6D = 6 };

    // Another dimension is logged and taken as SCALAR1D.
    ResultValuesBlock(int blockId, ResultValueDimension dimension, bool mapToItemIds);
    // Wraps a kernel block read from an archive.
    QEN_KWFX_INTERNAL ResultValuesBlock(KWFxResultValuesBlock* block, int blockId);
    ~ResultValuesBlock() override;

    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL KWFxBlock* internal_kwfxBlock() const override;

    // The node or element block the values belong to.
    bool setMapToBlockId(int blockId, Block::BlockType blockType);
    // -1 until set.
    int mapToBlockId() const;
    ResultValueDimension dimension() const;
    // Whether item ids are held (false until values with ids are reserved or
    // set).
    bool hasMapToItemIds() const;

    // dimension() floats per item, written from index 0: values held beyond
    // them stay. Ids are given exactly when the block maps to item ids, one
    // per item.
    bool setResultValues(const std::vector<float>& resultValues,
                         const std::vector<int>& mapToItemIds = std::vector<int>());
    // Room for numResultValues items; the block is emptied.
    bool allocateResultValues(int numResultValues);
    // Append into the reserved room; an item id >= 0 exactly when the block
    // maps to item ids. Tensors are set with setResultValues only.
    bool addResultValue1d(float scalarResultValue, int mapToItemId = -1);
    bool addResultValue3d(float vectorResultValueX, float vectorResultValueY, float vectorResultValueZ,
                          int mapToItemId = -1);

    // dimension() floats per item, in item order.
    std::vector<float> resultValues() const;
    // Empty for a block without map-to item ids.
    std::vector<int> mapToItemIds() const;

    // A missing target is logged; the base check decides.
    bool checkValidity() const override;

private:
    qen::internal::PimplPointerHolder<ResultValuesBlockPrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
