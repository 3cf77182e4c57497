#pragma once

class KWFxTransformationResultsBlock;
class KWFxTransformationResultValuesBlock;

namespace qen {
namespace kwfx {

class TransformationResultBlockPrivate {
public:
    // Takes one reference on the kernel block.
    explicit TransformationResultBlockPrivate(KWFxTransformationResultsBlock* block);
    // Frees the kernel block's states, then releases it.
    virtual ~TransformationResultBlockPrivate();
    TransformationResultBlockPrivate(const TransformationResultBlockPrivate&) = delete;
    TransformationResultBlockPrivate& operator=(const TransformationResultBlockPrivate&) = delete;

    KWFxTransformationResultsBlock* m_kwfxTransformationResultBlock;
};

class TransformationResultValuesBlockPrivate {
public:
    // Takes one reference on the kernel block.
    explicit TransformationResultValuesBlockPrivate(KWFxTransformationResultValuesBlock* block);
    // Releases the kernel block; it holds no bulk data to free.
    virtual ~TransformationResultValuesBlockPrivate();
    TransformationResultValuesBlockPrivate(const TransformationResultValuesBlockPrivate&) = delete;
    TransformationResultValuesBlockPrivate& operator=(const TransformationResultValuesBlockPrivate&) = delete;

    KWFxTransformationResultValuesBlock* m_kwfxTransformationResultValuesBlock;
};

} // namespace kwfx
} // namespace qen
