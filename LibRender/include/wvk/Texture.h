#pragma once

#include "wvk/Object.h"
#include "wvk/OglRc.h"
#include "wvk/OpenGLTypes.h"
#include "wvk/TextureImage.h"

#include <vector>

namespace wvk {

class OpenGLContext;
class Sampler;

// Texture of the shader-based pipeline: 2-D, rectangle, multisample or cube
// map, filled from RGBA images or allocated empty as a render target. The
// OpenGL texture is made on demand by setupTexture; every change that makes
// it stale drops it and moves the version tick on.
class Texture : public Object {
public:
    // The enumerations have a fixed underlying type: values outside them are
    // mapped to fallbacks or reported, never undefined.
    enum TextureType : int { TEXTURE_2D = 0, TEXTURE_RECTANGLE = 1, TEXTURE_2D_MULTISAMPLE = 2, TEXTURE_CUBE_MAP = 3 };

    enum InternalFormat : int {
        RGBA = 0,
        RGBA32F = 1,
        R32F = 2,
        DEPTH_COMPONENT16 = 3,
        DEPTH_COMPONENT24 = 4,
        DEPTH_COMPONENT32 = 5,
        DEPTH_COMPONENT32F = 6,
        DEPTH24_STENCIL8 = 7
    };

    enum CubeMapFace : int {
        POSITIVE_X = 0,
        NEGATIVE_X = 1,
        POSITIVE_Y = 2,
        NEGATIVE_Y = 3,
        POSITIVE_Z = 4,
        NEGATIVE_Z = 5
    };

    // No image, size 0 x 0: set a size or images before setting it up.
    Texture(TextureType textureType, InternalFormat internalFormat);
    // An RGBA 2-D texture holding the image and taking its size.
    explicit Texture(TextureImage* image);
    ~Texture() override;

    // For 2-D and rectangle textures.
    void setFromImage(TextureImage* image);
    // For cube maps; every face must have the size of the first one set.
    void setCubeMapImage(CubeMapFace face, TextureImage* cubeMapImage);
    // For textures without images (render targets).
    void setSize(unsigned int width, unsigned int height);
    void setSampleCount(unsigned int sampleCount);
    // For 2-D textures and cube maps.
    void enableMipmapGeneration(bool enableMipmapGeneration);

    TextureImage* image() { return m_image.p(); }
    const TextureImage* image() const { return m_image.p(); }
    // Null unless all six face slots exist.
    TextureImage* cubeMapImage(CubeMapFace face);
    const TextureImage* cubeMapImage(CubeMapFace face) const;
    unsigned int width() const { return m_width; }
    unsigned int height() const { return m_height; }
    unsigned int sampleCount() const { return m_sampleCount; }
    TextureType textureType() const { return m_textureType; }
    InternalFormat internalFormat() const { return m_internalFormat; }
    GLuint textureOglId() const { return OglRc::safeOglId(m_oglRcTexture.p()); }
    unsigned int versionTick() const { return m_versionTick; }
    bool isMipmapGenerationEnabled() const { return m_enableMipmapGeneration; }
    bool hasMipmaps() const { return m_hasMipmaps; }
    void clearHasMipmaps() { m_hasMipmaps = false; }

    GLenum textureTypeOpenGL() const;
    GLenum internalFormatOpenGL() const;

    static bool supportedOpenGL(OpenGLContext* oglContext);

    // Creates the OpenGL texture and uploads the images (or allocates it
    // empty); false, with no OpenGL texture left, on failure.
    bool setupTexture(OpenGLContext* oglContext);
    void bind(OpenGLContext* oglContext) const;
    bool isBound(OpenGLContext* oglContext) const;
    // Sets the sampler's wrap modes, filters and border colour on the bound texture.
    void setupTextureParamsFromSampler(OpenGLContext* oglContext, const Sampler& sampler) const;
    void generateMipmap(OpenGLContext* oglContext);
    void deleteTexture(OpenGLContext* oglContext);

private:
    bool isDepthFormat() const;
    // Drops the OpenGL texture; the resource manager deletes it later.
    void releaseOglTexture();
    void clearImages();
    bool uploadCubeMapImages(OpenGLContext* oglContext);

    TextureType m_textureType;
    InternalFormat m_internalFormat;
    ref<TextureImage> m_image;
    std::vector<ref<TextureImage>> m_cubeMapImages;
    bool m_enableMipmapGeneration;
    bool m_hasMipmaps;
    unsigned int m_width;
    unsigned int m_height;
    unsigned int m_sampleCount;
    unsigned int m_versionTick;
    ref<OglRcTexture> m_oglRcTexture;
};

} // namespace wvk
