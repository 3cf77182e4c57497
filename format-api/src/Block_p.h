#pragma once

#include "qen/PtrRef.h"
#include "qen/RefCountedObject.h"

#include <cstddef>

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

// Logs the refusal of a geometry index on a block ("geometry block") whose
// geometry count per state was refused when it was made.
void logIndexOfRefusedGeometryCount(const char* block, size_t geometryIndex, size_t refusedCount);

} // namespace kwfx
} // namespace qen
