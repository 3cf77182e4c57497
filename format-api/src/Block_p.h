#pragma once

#include "qen/PtrRef.h"
#include "qen/RefCountedObject.h"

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

} // namespace kwfx
} // namespace qen
