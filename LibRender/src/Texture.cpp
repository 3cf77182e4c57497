#include "wvk/Texture.h"

#include "wvk/Assert.h"

namespace wvk {

Texture::Texture(TextureImage* image)
    : m_textureType(TEXTURE_2D), m_internalFormat(RGBA), m_image(image), m_width(0), m_height(0) {
    WVK_ASSERT(image);
    // Without an image the texture keeps the size 0 x 0.
    if (image) {
        m_width = image->width();
        m_height = image->height();
    }
}

} // namespace wvk
