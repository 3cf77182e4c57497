#pragma once

class KWFxResultBlock;

namespace qen {
namespace kwfx {

class ResultBlockPrivate {
public:
    // Takes one reference on the kernel block.
    explicit ResultBlockPrivate(KWFxResultBlock* block);
    // Frees the kernel block's states, then releases it.
    virtual ~ResultBlockPrivate();
    ResultBlockPrivate(const ResultBlockPrivate&) = delete;
    ResultBlockPrivate& operator=(const ResultBlockPrivate&) = delete;

    KWFxResultBlock* m_kwfxResultBlock;
};

} // namespace kwfx
} // namespace qen
