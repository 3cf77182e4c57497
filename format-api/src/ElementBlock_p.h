#pragma once

#include "qen/kwfx/ElementBlock.h"

#include <cstddef>
#include <vector>

class KWFxElementBlock;
struct KWFxElementBlockGroup;

namespace qen {
namespace kwfx {

class ElementBlockPrivate {
public:
    // Takes one reference on the kernel block.
    ElementBlockPrivate(KWFxElementBlock* elementBlock, bool hasElementIds);
    // Frees the kernel block's groups, then releases it.
    virtual ~ElementBlockPrivate();
    ElementBlockPrivate(const ElementBlockPrivate&) = delete;
    ElementBlockPrivate& operator=(const ElementBlockPrivate&) = delete;

    // Appends the whole elements among nodeValueCount node values, extending
    // the last group when it has the same type. ids: null for none, else at
    // least idCount readable ids, one per element needed.
    bool add(ElementBlock::ElementType elementType, const int* nodes, size_t nodeValueCount, const int* ids,
             size_t idCount, int blockId);
    // ElementBlock::setElements for the block of that id.
    void set(const std::vector<ElementBlock::ElementType>& elementTypes, const std::vector<int>& elementNodes,
             const std::vector<int>& elementIds, int blockId);
    // The group at that index, or null.
    const KWFxElementBlockGroup* group(size_t groupIndex) const;

    KWFxElementBlock* m_elementBlock;
    bool m_hasElementIds;
};

} // namespace kwfx
} // namespace qen
