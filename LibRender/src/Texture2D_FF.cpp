#include "wvk/Texture2D_FF.h"

#include "wvk/Assert.h"

namespace wvk {

Texture2D_FF::Texture2D_FF(TextureImage* image, MipmapMode mipmapMode)
    : m_image(image), m_mipmapMode(mipmapMode), m_wrapMode(REPEAT), m_minFilter(NEAREST_MIPMAP_LINEAR),
      m_magFilter(LINEAR) {}

void Texture2D_FF::setMagFilter(Filter magFilter) {
    WVK_ASSERT(magFilter == NEAREST || magFilter == LINEAR);
    m_magFilter = magFilter;
}

} // namespace wvk
