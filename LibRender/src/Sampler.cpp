/*
 * Starts a sampler repeating on both axes, with mipmaps used for minification alone: the
 * magnification setter asserts a plain nearest or linear filter.
 */
#include "wvk/Sampler.h"

#include "wvk/Assert.h"

namespace wvk {

Sampler::Sampler()
    : m_wrapModeS(REPEAT), m_wrapModeT(REPEAT), m_minFilter(NEAREST_MIPMAP_LINEAR), m_magFilter(LINEAR),
      m_borderColor(0.0f, 0.0f, 0.0f, 0.0f) {}

void Sampler::setWrapMode(WrapMode wrapMode) {
    m_wrapModeS = wrapMode;
    m_wrapModeT = wrapMode;
}

void Sampler::setMagFilter(Filter magFilter) {
    WVK_ASSERT(magFilter == NEAREST || magFilter == LINEAR);
    m_magFilter = magFilter;
}

} // namespace wvk
