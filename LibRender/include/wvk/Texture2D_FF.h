#pragma once

#include "wvk/Object.h"
#include "wvk/TextureImage.h"

namespace wvk {

// RGBA 2-D texture of the fixed-function pipeline. So far the image and the
// sampling settings; the OpenGL side is not part of this class yet.
class Texture2D_FF : public Object {
public:
    enum MipmapMode {
        MIPMAP_AUTO = 0,  // mipmaps when the minifying filter uses them
        MIPMAP_ON = 1,
        MIPMAP_OFF = 2
    };

    enum WrapMode {
        REPEAT = 0,
        CLAMP = 1
    };

    // Its own order, not the one of the sampler filters.
    enum Filter {
        NEAREST = 0,
        LINEAR = 1,
        NEAREST_MIPMAP_NEAREST = 2,
        NEAREST_MIPMAP_LINEAR = 3,
        LINEAR_MIPMAP_NEAREST = 4,
        LINEAR_MIPMAP_LINEAR = 5
    };

    Texture2D_FF(TextureImage* image, MipmapMode mipmapMode);

    TextureImage* image() { return m_image.p(); }
    const TextureImage* image() const { return m_image.p(); }

    // Only NEAREST or LINEAR.
    void setMagFilter(Filter magFilter);

    WrapMode wrapMode() const { return m_wrapMode; }
    Filter minFilter() const { return m_minFilter; }
    Filter magFilter() const { return m_magFilter; }

private:
    ref<TextureImage> m_image;
    MipmapMode m_mipmapMode;
    WrapMode m_wrapMode;
    Filter m_minFilter;
    Filter m_magFilter;
};

} // namespace wvk
