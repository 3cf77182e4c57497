#pragma once

#include "qen/PtrRef.h"
#include "qen/RefCountedObject.h"

#include <cstddef>

class KWFxBlock;

namespace qen {
namespace kwfx {

class BlockPrivate {
public:
    explicit BlockPrivate(int blockId) : m_blockId(blockId) {}
    virtual ~BlockPrivate() = default;
    BlockPrivate(const BlockPrivate&) = delete;
    BlockPrivate& operator=(const BlockPrivate&) = delete;

    int m_blockId;
    // Released after the derived class has released its kernel block.
    PtrRef<RefCountedObject> m_owner;
};

// A public object's hold on its kernel block: one reference and one use of
// its bulk data. Lookups hand out a new object over the same registered
// kernel block each time, so the data are freed only when the last of them
// lets go (freeData false for a block without bulk data); null is ignored.
void holdKernelBlock(KWFxBlock* block);
void releaseKernelBlock(KWFxBlock* block, bool freeData = true);

// Logs the refusal of a geometry index on a block ("geometry block") whose
// geometry count per state was refused when it was made.
void logIndexOfRefusedGeometryCount(const char* block, size_t geometryIndex, size_t refusedCount);

} // namespace kwfx
} // namespace qen
