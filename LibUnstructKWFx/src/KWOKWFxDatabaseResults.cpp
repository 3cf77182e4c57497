// Lookups of result blocks by what they describe.

#include "KWFxBlockRegistry.h"
#include "KWOKWFxBlocks.h"
#include "KWOKWFxDatabase.h"
#include "KWOKWFxResultBlock.h"
#include "KWOKWFxTransformationBlocks.h"

// Scans the registry's results list in order and returns the first block whose type and ID both
// match, or null when there is no registry, no list or no match.
KWFxBlock* KWFxDatabase::GetResultBlock(KWint resultType, const KWIntCoord2D& resultID) const {
    const KWFxPointerArray<KWFxBlock>* list = m_registry ? m_registry->GetList(KWFX_BLOCK_RESULTS) : nullptr;
    if (!list) return nullptr;
    for (int i = 0; i < list->GetNum(); ++i) {
        // The list holds base pointers, so the cast passes over entries of another class. Its
        // result is const, which is why the list entry itself is returned.
        const KWFxResultBlock* block = dynamic_cast<const KWFxResultBlock*>((*list)[i]);
        if (block && block->GetResultType() == resultType && block->GetResultID() == resultID) return (*list)[i];
    }
    return nullptr;
}

// Same scan over the transformation results list, with the ID as the only key.
KWFxBlock* KWFxDatabase::GetTransformationResultsBlock(KWint resultID) const {
    const KWFxPointerArray<KWFxBlock>* list =
        m_registry ? m_registry->GetList(KWFX_BLOCK_TRANSFORMATION_RESULTS) : nullptr;
    if (!list) return nullptr;
    for (int i = 0; i < list->GetNum(); ++i) {
        const KWFxTransformationResultsBlock* block = dynamic_cast<const KWFxTransformationResultsBlock*>((*list)[i]);
        if (block && block->GetResultID() == resultID) return (*list)[i];
    }
    return nullptr;
}
