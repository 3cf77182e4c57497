#pragma once

#include "wvk/Object.h"
#include "wvk/TextureImage.h"

namespace wvk {

// Texture of the shader-based pipeline. So far only the image-backed 2-D
// form; the OpenGL side is set up separately and is not part of this class yet.
class Texture : public Object {
public:
    enum TextureType {
        TEXTURE_2D = 0,
        TEXTURE_RECTANGLE = 1,
        TEXTURE_2D_MULTISAMPLE = 2,
        TEXTURE_CUBE_MAP = 3
    };

    enum InternalFormat {
        RGBA = 0,
        RGBA32F = 1,
        R32F = 2,
        DEPTH_COMPONENT16 = 3,
        DEPTH_COMPONENT24 = 4,
        DEPTH_COMPONENT32 = 5,
        DEPTH_COMPONENT32F = 6,
        DEPTH24_STENCIL8 = 7
    };

    // An RGBA 2-D texture holding the image and taking its size.
    explicit Texture(TextureImage* image);

    TextureType textureType() const { return m_textureType; }
    InternalFormat internalFormat() const { return m_internalFormat; }
    TextureImage* image() { return m_image.p(); }
    const TextureImage* image() const { return m_image.p(); }
    unsigned int width() const { return m_width; }
    unsigned int height() const { return m_height; }

private:
    TextureType m_textureType;
    InternalFormat m_internalFormat;
    ref<TextureImage> m_image;
    unsigned int m_width;
    unsigned int m_height;
};

} // namespace wvk
