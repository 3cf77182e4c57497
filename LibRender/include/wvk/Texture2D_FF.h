#pragma once

#include "wvk/Object.h"
#include "wvk/OglRc.h"
#include "wvk/OpenGLTypes.h"
#include "wvk/TextureImage.h"

namespace wvk {

class OpenGLContext;

// RGBA 2-D texture of the fixed-function pipeline. It works on any OpenGL
// version: where the context cannot take the image as it is (sides not powers
// of two below OpenGL 2.0) or cannot generate mipmaps itself (below 1.4), the
// utility library's gluBuild2DMipmaps of the fixed-function table builds them.
class Texture2D_FF : public Object {
public:
    // The enumerations have a fixed underlying type: values outside them are
    // mapped to fallbacks or reported, never undefined.
    enum MipmapMode : int {
        MIPMAP_AUTO = 0, // mipmaps when the minifying filter uses them
        MIPMAP_ON = 1,
        MIPMAP_OFF = 2
    };

    enum WrapMode : int { REPEAT = 0, CLAMP = 1 };

    // Its own order, not the one of the sampler filters.
    enum Filter : int {
        NEAREST = 0,
        LINEAR = 1,
        NEAREST_MIPMAP_NEAREST = 2,
        NEAREST_MIPMAP_LINEAR = 3,
        LINEAR_MIPMAP_NEAREST = 4,
        LINEAR_MIPMAP_LINEAR = 5
    };

    Texture2D_FF(TextureImage* image, MipmapMode mipmapMode);
    ~Texture2D_FF() override;

    // Drops the OpenGL texture.
    void setImage(TextureImage* image);
    TextureImage* image() { return m_image.p(); }
    const TextureImage* image() const { return m_image.p(); }

    // MIPMAP_ON or MIPMAP_OFF; a change drops the OpenGL texture.
    void setMipmapGeneration(bool generateMipmaps);
    MipmapMode mipmapMode() const { return m_mipmapMode; }

    // Take effect at the next setupTextureParams.
    void setWrapMode(WrapMode wrapMode) { m_wrapMode = wrapMode; }
    // In MIPMAP_AUTO, switching between a mipmap filter and a plain one drops
    // the OpenGL texture: it must be rebuilt with or without mipmaps.
    void setMinFilter(Filter minFilter);
    // Only NEAREST or LINEAR; another value is reported and still stored.
    void setMagFilter(Filter magFilter);

    WrapMode wrapMode() const { return m_wrapMode; }
    Filter minFilter() const { return m_minFilter; }
    Filter magFilter() const { return m_magFilter; }
    GLuint textureOglId() const { return OglRc::safeOglId(m_oglRcTexture.p()); }

    // The OpenGL filter; another value is reported and gives GL_LINEAR.
    static GLint filterOpenGL(Filter filter);
    static bool isMipmapFilter(Filter filter);

    // Creates the OpenGL texture and uploads the image (with mipmaps when
    // wanted); sets no parameters. False, with no OpenGL texture left, when
    // the upload fails or the platform can build no mipmaps.
    bool setupTexture(OpenGLContext* oglContext);
    // Sets wrap mode and filters on the bound texture.
    void setupTextureParams(OpenGLContext* oglContext) const;
    void bind(OpenGLContext* oglContext) const;
    bool isBound(OpenGLContext* oglContext) const;
    void deleteTexture(OpenGLContext* oglContext);

private:
    void releaseOglTexture();
    bool failUnsupported(OpenGLContext* oglContext);

    ref<TextureImage> m_image;
    MipmapMode m_mipmapMode;
    WrapMode m_wrapMode;
    Filter m_minFilter;
    Filter m_magFilter;
    ref<OglRcTexture> m_oglRcTexture;
};

} // namespace wvk
