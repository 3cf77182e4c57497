#pragma once

class KWFxResultValuesBlock;

namespace qen {
namespace kwfx {

class ResultValuesBlockPrivate {
public:
    // Takes one reference on the kernel block.
    ResultValuesBlockPrivate(KWFxResultValuesBlock* block, bool mapToItemIds);
    // Frees the kernel block's values, then releases it.
    virtual ~ResultValuesBlockPrivate();
    ResultValuesBlockPrivate(const ResultValuesBlockPrivate&) = delete;
    ResultValuesBlockPrivate& operator=(const ResultValuesBlockPrivate&) = delete;

    bool m_mapToItemIds;
    KWFxResultValuesBlock* m_resultValuesBlock;
};

} // namespace kwfx
} // namespace qen
