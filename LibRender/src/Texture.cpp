/*
 * Manages one OpenGL texture along with the images and size it is made from. The setters only
 * change the description and drop the handle; setupTexture creates the GL texture from it, and
 * afterwards bind and setupTextureParamsFromSampler can be used. deleteTexture frees the GL
 * texture but keeps images and size, so setupTexture can build it again. Deletion needs a context,
 * which the setters and the destructor do not have, so it has to happen before them. m_versionTick
 * rises whenever the texture is set up, released or deleted, so a remembered value shows whether
 * it has changed since.
 */
#include "wvk/Texture.h"

#include "OpenGLConstants.h"
#include "wvk/Assert.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLError.h"
#include "wvk/OpenGLFunctions.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/Sampler.h"

namespace wvk {

namespace {

const size_t CUBE_MAP_FACE_COUNT = 6;

bool isValidFace(Texture::CubeMapFace face) {
    return face >= Texture::POSITIVE_X && face <= Texture::NEGATIVE_Z;
}

// Requires a non-null image; the callers test for null first.
bool hasSize(const TextureImage* image, unsigned int width, unsigned int height) {
    return image->width() == width && image->height() == height;
}

GLint wrapModeOpenGL(Sampler::WrapMode wrapMode) {
    switch (wrapMode) {
    case Sampler::REPEAT:
        return GL_REPEAT;
    case Sampler::CLAMP_TO_EDGE:
        return GL_CLAMP_TO_EDGE;
    case Sampler::CLAMP_TO_BORDER:
        return GL_CLAMP_TO_BORDER;
    case Sampler::MIRRORED_REPEAT:
        return GL_MIRRORED_REPEAT;
    }
    // Reached only by a value outside the enum.
    return GL_CLAMP_TO_EDGE;
}

GLint minFilterOpenGL(Sampler::Filter filter) {
    switch (filter) {
    case Sampler::LINEAR:
        return GL_LINEAR;
    case Sampler::NEAREST_MIPMAP_NEAREST:
        return GL_NEAREST_MIPMAP_NEAREST;
    case Sampler::LINEAR_MIPMAP_NEAREST:
        return GL_LINEAR_MIPMAP_NEAREST;
    case Sampler::NEAREST_MIPMAP_LINEAR:
        return GL_NEAREST_MIPMAP_LINEAR;
    case Sampler::LINEAR_MIPMAP_LINEAR:
        return GL_LINEAR_MIPMAP_LINEAR;
    // Shares the final return with values outside the enum.
    case Sampler::NEAREST:
        break;
    }
    return GL_NEAREST;
}

GLint magFilterOpenGL(Sampler::Filter filter) {
    switch (filter) {
    case Sampler::LINEAR:
        return GL_LINEAR;
    // Magnification has no smaller levels to choose from, so OpenGL accepts only NEAREST and
    // LINEAR here. The mipmap filters are reported and then treated as NEAREST.
    case Sampler::NEAREST_MIPMAP_NEAREST:
    case Sampler::LINEAR_MIPMAP_NEAREST:
    case Sampler::NEAREST_MIPMAP_LINEAR:
    case Sampler::LINEAR_MIPMAP_LINEAR:
        WVK_FAIL_MSG("Illegal mag format");
        break;
    case Sampler::NEAREST:
        break;
    }
    return GL_NEAREST;
}

} // namespace

// The texture has no storage and size 0 x 0 until setSize or one of the image setters describes it
// and setupTexture runs.
Texture::Texture(TextureType textureType, InternalFormat internalFormat)
    : m_textureType(textureType), m_internalFormat(internalFormat), m_enableMipmapGeneration(false),
      m_hasMipmaps(false), m_width(0), m_height(0), m_sampleCount(1), m_versionTick(1) {}

// Makes a 2-D RGBA texture; the GL texture itself is not created until setupTexture.
Texture::Texture(TextureImage* image)
    : m_textureType(TEXTURE_2D), m_internalFormat(RGBA), m_image(image), m_enableMipmapGeneration(false),
      m_hasMipmaps(false), m_width(0), m_height(0), m_sampleCount(1), m_versionTick(1) {
    WVK_ASSERT(image);
    // Without an image the texture keeps the size 0 x 0.
    if (image) {
        m_width = image->width();
        m_height = image->height();
    }
}

Texture::~Texture() {
    // There is no context here to delete with, so deleteTexture must have been called beforehand
    // if setupTexture ever succeeded.
    WVK_ASSERT(OglRc::isSafeToRelease(m_oglRcTexture.p()));
}

// Forgets the handle without any GL call. The setters use it because a GL texture made from the
// old description no longer matches the new one.
void Texture::releaseOglTexture() {
    WVK_ASSERT(OglRc::isSafeToRelease(m_oglRcTexture.p()));
    m_oglRcTexture = nullptr;
    ++m_versionTick;
    m_hasMipmaps = false;
}

void Texture::clearImages() {
    m_image = nullptr;
    m_cubeMapImages.clear();
}

void Texture::setFromImage(TextureImage* image) {
    WVK_ASSERT(textureType() == TEXTURE_2D || textureType() == TEXTURE_RECTANGLE);
    WVK_ASSERT(m_cubeMapImages.size() == 0);
    WVK_ASSERT(image);
    // Returns before the release, so a null image leaves the present image and size in place.
    if (!image) return;

    releaseOglTexture();
    m_image = image;
    m_width = image->width();
    m_height = image->height();
}

void Texture::setCubeMapImage(CubeMapFace face, TextureImage* cubeMapImage) {
    WVK_ASSERT(textureType() == TEXTURE_CUBE_MAP);
    WVK_ASSERT(m_image.isNull());
    WVK_ASSERT(cubeMapImage);
    WVK_ASSERT_TEXT(isValidFace(face), "face >= POSITIVE_X && face <= NEGATIVE_Z");
    if (!cubeMapImage || !isValidFace(face)) return;
    // A face of another size would be read beyond its pixels at the upload.
    if (!m_cubeMapImages.empty()) {
        // The first face set fixes the size for all six. After a 256 x 256 face, one of 128 x 128
        // is turned away and the texture stays as it was, even if it was meant to replace that
        // first face.
        WVK_ASSERT(m_width == cubeMapImage->width() && m_height == cubeMapImage->height());
        if (!hasSize(cubeMapImage, m_width, m_height)) return;
    }

    releaseOglTexture();
    m_image = nullptr;
    if (m_cubeMapImages.empty()) {
        // All six slots are made at once and stay null until their face is set;
        // uploadCubeMapImages refuses a cube with a null slot.
        m_cubeMapImages.resize(CUBE_MAP_FACE_COUNT);
        m_width = cubeMapImage->width();
        m_height = cubeMapImage->height();
    }
    m_cubeMapImages[static_cast<size_t>(face)] = cubeMapImage;
}

// Describes a texture without images, such as a render target; setupTexture then allocates storage
// with undefined contents.
void Texture::setSize(unsigned int width, unsigned int height) {
    WVK_ASSERT(m_image.isNull());
    WVK_ASSERT(m_cubeMapImages.size() == 0);
    releaseOglTexture();
    clearImages();
    m_width = width;
    m_height = height;
}

// The count is used only for TEXTURE_2D_MULTISAMPLE; width and height are kept.
void Texture::setSampleCount(unsigned int sampleCount) {
    WVK_ASSERT(m_image.isNull());
    WVK_ASSERT(m_cubeMapImages.size() == 0);
    releaseOglTexture();
    clearImages();
    m_sampleCount = sampleCount;
}

void Texture::enableMipmapGeneration(bool enableMipmapGeneration) {
    WVK_ASSERT(m_textureType == TEXTURE_2D || m_textureType == TEXTURE_CUBE_MAP);
    // An unchanged setting must not cost the existing GL texture.
    if (enableMipmapGeneration == m_enableMipmapGeneration) return;
    releaseOglTexture();
    m_enableMipmapGeneration = enableMipmapGeneration;
}

TextureImage* Texture::cubeMapImage(CubeMapFace face) {
    // The cast is sound because the slots hold non-const images; only the const overload adds the
    // const.
    return const_cast<TextureImage*>(static_cast<const Texture*>(this)->cubeMapImage(face));
}

const TextureImage* Texture::cubeMapImage(CubeMapFace face) const {
    WVK_ASSERT(m_cubeMapImages.size() == 6);
    WVK_ASSERT_TEXT(isValidFace(face), "face >= POSITIVE_X && face <= NEGATIVE_Z");
    // Null is also the answer for a face that has not been set yet.
    if (m_cubeMapImages.size() != CUBE_MAP_FACE_COUNT || !isValidFace(face)) return nullptr;
    return m_cubeMapImages[static_cast<size_t>(face)].p();
}

GLenum Texture::textureTypeOpenGL() const {
    switch (m_textureType) {
    case TEXTURE_2D:
        return GL_TEXTURE_2D;
    case TEXTURE_RECTANGLE:
        return GL_TEXTURE_RECTANGLE;
    case TEXTURE_2D_MULTISAMPLE:
        return GL_TEXTURE_2D_MULTISAMPLE;
    case TEXTURE_CUBE_MAP:
        return GL_TEXTURE_CUBE_MAP;
    }
    WVK_FAIL_MSG("Illegal texture type");
    return GL_TEXTURE_2D;
}

GLenum Texture::internalFormatOpenGL() const {
    switch (m_internalFormat) {
    case RGBA:
        return GL_RGBA;
    case RGBA32F:
        return GL_RGBA32F;
    case R32F:
        return GL_R32F;
    case DEPTH_COMPONENT16:
        return GL_DEPTH_COMPONENT16;
    case DEPTH_COMPONENT24:
        return GL_DEPTH_COMPONENT24;
    case DEPTH_COMPONENT32:
        return GL_DEPTH_COMPONENT32;
    case DEPTH_COMPONENT32F:
        return GL_DEPTH_COMPONENT32F;
    case DEPTH24_STENCIL8:
        return GL_DEPTH24_STENCIL8;
    }
    WVK_FAIL_MSG("Illegal texture internal format");
    return GL_RGBA;
}

// Relies on the DEPTH_COMPONENT values standing side by side in the enum. DEPTH24_STENCIL8 does
// not count as a depth format here, so callers handle it separately.
bool Texture::isDepthFormat() const {
    return m_internalFormat >= DEPTH_COMPONENT16 && m_internalFormat <= DEPTH_COMPONENT32F;
}

bool Texture::supportedOpenGL(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    return oglContext && oglContext->capabilities().supportsShaderBasedPipeline();
}

// Creates the GL texture and fills or allocates its storage. It expects that none exists yet, so
// call deleteTexture before setting up again. Once a handle has been made, a failure goes through
// deleteTexture, so false never leaves a half-built texture behind. On success the texture stays
// bound.
bool Texture::setupTexture(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return false;
    WVK_ASSERT(OglRc::safeOglId(m_oglRcTexture.p()) == 0);
    const OpenGLCapabilities& caps = oglContext->capabilities();
    WVK_ASSERT_TEXT(caps.supportsShaderBasedPipeline(), "oglCaps->supportsShaderBasedPipeline()");

    // Errors left over from earlier GL calls would otherwise be taken for a failed upload at the
    // end and cost the new texture.
    clearOpenGLErrors(oglContext);
    const bool framebufferCapable = caps.hasCapability(OpenGLCapabilities::FRAMEBUFFER_OBJECT);
    // There are two ways to get mipmaps. With framebuffer objects, glGenerateMipmap builds them
    // after the upload. Older desktop contexts have the GL_GENERATE_MIPMAP parameter, which works
    // during the upload and so must be set before it.
    const bool setGenerateMipmapParameter = !framebufferCapable && caps.isDesktopOpenGL();
    m_hasMipmaps = false;

    // Without a name (a table that generates none) there is nothing to
    // upload into: binding 0 would fill the default texture.
    OpenGLResourceManager* resourceManager = oglContext->resourceManager();
    if (!resourceManager) return false;
    m_oglRcTexture = resourceManager->newOglRcTexture(oglContext);
    if (m_oglRcTexture.isNull()) return false;
    // The parameter and upload calls below act on whatever is bound to the target, so this has to
    // come first.
    bind(oglContext);

    if (m_image.notNull()) {
        WVK_ASSERT_TEXT(hasSize(m_image.p(), m_width, m_height),
                        "m_image->width() == m_width && m_image->height() == m_height");
        // The image may have been resized since it was set. The upload reads 4 bytes per pixel for
        // the stored size, 262144 for 256 x 256, and would run past the end of a smaller image.
        if (!hasSize(m_image.p(), m_width, m_height)) {
            deleteTexture(oglContext);
            return false;
        }
    }

    OpenGLFunctions* gl = oglContext->functions();
    const GLint format = static_cast<GLint>(internalFormatOpenGL());
    const GLsizei width = static_cast<GLsizei>(m_width);
    const GLsizei height = static_cast<GLsizei>(m_height);
    // With a null pointer glTexImage2D allocates the storage and leaves its contents undefined.
    const void* imageBytes = m_image.notNull() ? m_image->rawPointer() : nullptr;

    switch (m_textureType) {
    case TEXTURE_RECTANGLE:
        WVK_ASSERT(!m_enableMipmapGeneration);
        if (isDepthFormat()) {
            WVK_ASSERT(m_image.isNull());
            gl->glTexImage2D(GL_TEXTURE_RECTANGLE, 0, format, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        } else if (m_internalFormat == DEPTH24_STENCIL8 && m_image.isNull()) {
            // As for 2-D: OpenGL refuses a depth-stencil texture given as RGBA.
            gl->glTexImage2D(GL_TEXTURE_RECTANGLE, 0, format, width, height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                             nullptr);
        } else {
            gl->glTexImage2D(GL_TEXTURE_RECTANGLE, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, imageBytes);
        }
        break;

    case TEXTURE_2D:
        if (isDepthFormat()) {
            WVK_ASSERT(m_image.isNull());
            WVK_ASSERT(!m_enableMipmapGeneration);
            gl->glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        } else if (m_internalFormat == DEPTH24_STENCIL8) {
            WVK_ASSERT(m_image.isNull());
            WVK_ASSERT(!m_enableMipmapGeneration);
            gl->glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                             nullptr);
        } else {
            if (setGenerateMipmapParameter) {
                if (m_enableMipmapGeneration && m_image.notNull()) {
                    gl->glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
                    m_hasMipmaps = true;
                } else {
                    gl->glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
                }
            }
            // No pixels are read in this case, but OpenGL still checks that format and type form a
            // legal pair.
            if (m_image.isNull()) {
                const bool floatFormat = m_internalFormat == RGBA32F || m_internalFormat == R32F;
                gl->glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA,
                                 floatFormat ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
            } else {
                gl->glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, imageBytes);
                if (framebufferCapable && m_enableMipmapGeneration) {
                    gl->glGenerateMipmap(GL_TEXTURE_2D);
                    m_hasMipmaps = true;
                }
            }
        }
        break;

    case TEXTURE_2D_MULTISAMPLE:
        // Multisample storage cannot be filled from client memory, so no pixel format or data is
        // passed. GL_TRUE asks for the same sample positions in every texel.
        gl->glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, static_cast<GLsizei>(m_sampleCount),
                                    static_cast<GLenum>(format), width, height, GL_TRUE);
        break;

    case TEXTURE_CUBE_MAP:
        if (m_cubeMapImages.empty()) {
            // Depth cube maps (shadow maps) take the depth pixel formats,
            // which OpenGL requires for depth internal formats.
            GLenum pixelFormat = GL_RGBA;
            GLenum pixelType = GL_UNSIGNED_BYTE;
            if (isDepthFormat()) {
                pixelFormat = GL_DEPTH_COMPONENT;
                pixelType = GL_FLOAT;
            } else if (m_internalFormat == DEPTH24_STENCIL8) {
                pixelFormat = GL_DEPTH_STENCIL;
                pixelType = GL_UNSIGNED_INT_24_8;
            }
            // The six face targets have consecutive values from POSITIVE_X to NEGATIVE_Z, so
            // adding 0 to 5 reaches each of them. A cube map is complete only when all six have
            // the same size and format.
            for (GLenum face = 0; face < CUBE_MAP_FACE_COUNT; ++face) {
                gl->glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, format, width, height, 0, pixelFormat,
                                 pixelType, nullptr);
            }
        } else {
            if (setGenerateMipmapParameter) {
                gl->glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP, m_enableMipmapGeneration ? 1 : 0);
                // Set ahead of the upload; if that fails, deleteTexture resets the flag.
                if (m_enableMipmapGeneration) m_hasMipmaps = true;
            }
            if (!uploadCubeMapImages(oglContext)) {
                deleteTexture(oglContext);
                return false;
            }
            if (framebufferCapable && m_enableMipmapGeneration) {
                gl->glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
                m_hasMipmaps = true;
            }
        }
        break;

    default:
        // Reported by textureTypeOpenGL when bound: nothing to upload.
        deleteTexture(oglContext);
        return false;
    }

    if (checkAndReportOpenGLErrors(oglContext, "Setup texture", WVK_CODE_LOCATION)) {
        deleteTexture(oglContext);
        return false;
    }
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    // Comes after the error check, so the tick rises once for a successful setup; the failure path
    // has its own increment in deleteTexture.
    ++m_versionTick;
    return true;
}

bool Texture::uploadCubeMapImages(OpenGLContext* oglContext) {
    WVK_ASSERT(m_cubeMapImages.size() == 6);
    if (m_cubeMapImages.size() != CUBE_MAP_FACE_COUNT) return false;
    // All six images are checked before the first upload, so a missing or resized face never
    // leaves the cube partly filled.
    for (const ref<TextureImage>& img : m_cubeMapImages) {
        WVK_ASSERT(img.notNull());
        if (img.isNull()) return false;
        // The images may have been resized since they were set.
        WVK_ASSERT_TEXT(hasSize(img.p(), m_width, m_height),
                        "m_width == cubeMapImage->width() && m_height == cubeMapImage->height()");
        if (!hasSize(img.p(), m_width, m_height)) return false;
    }

    OpenGLFunctions* gl = oglContext->functions();
    const GLint format = static_cast<GLint>(internalFormatOpenGL());
    for (GLenum face = 0; face < CUBE_MAP_FACE_COUNT; ++face) {
        // The slot number doubles as the offset from POSITIVE_X, so CubeMapFace must follow
        // OpenGL's order: +X, -X, +Y, -Y, +Z, -Z.
        gl->glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, format, static_cast<GLsizei>(m_width),
                         static_cast<GLsizei>(m_height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         m_cubeMapImages[face]->rawPointer());
    }
    return true;
}

// Binds to the texture unit that is active at the time; choosing the unit is up to the caller. It
// expects setupTexture to have run, because binding name 0 selects the default texture instead.
void Texture::bind(OpenGLContext* oglContext) const {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    WVK_ASSERT(OglRc::safeOglId(m_oglRcTexture.p()) != 0);
    oglContext->functions()->glBindTexture(textureTypeOpenGL(), textureOglId());
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

// Asks OpenGL rather than a stored flag, so it notices other code binding something else. The
// answer holds for the active texture unit only.
bool Texture::isBound(OpenGLContext* oglContext) const {
    WVK_ASSERT(oglContext);
    if (!oglContext) return false;
    GLenum bindingQuery = 0;
    switch (m_textureType) {
    case TEXTURE_2D:
        bindingQuery = GL_TEXTURE_BINDING_2D;
        break;
    case TEXTURE_RECTANGLE:
        bindingQuery = GL_TEXTURE_BINDING_RECTANGLE;
        break;
    case TEXTURE_2D_MULTISAMPLE:
        bindingQuery = GL_TEXTURE_BINDING_2D_MULTISAMPLE;
        break;
    case TEXTURE_CUBE_MAP:
        bindingQuery = GL_TEXTURE_BINDING_CUBE_MAP;
        break;
    default:
        return false;
    }
    GLint boundName = 0;
    oglContext->functions()->glGetIntegerv(bindingQuery, &boundName);
    // A bound name of 0 means no texture object is bound; without the first test a texture whose
    // own id is 0 would pass as bound.
    return boundName != 0 && static_cast<GLuint>(boundName) == textureOglId();
}

// Writes the sampler's settings into the texture object, where they last until they are
// overwritten. The calls address the target and not this texture by name, so it must be bound, or
// another texture gets the settings.
void Texture::setupTextureParamsFromSampler(OpenGLContext* oglContext, const Sampler& sampler) const {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    WVK_ASSERT(isBound(oglContext));

    OpenGLFunctions* gl = oglContext->functions();
    const bool desktop = oglContext->capabilities().isDesktopOpenGL();
    const GLenum target = textureTypeOpenGL();
    const GLint wrapS = wrapModeOpenGL(sampler.wrapModeS());
    const GLint wrapT = wrapModeOpenGL(sampler.wrapModeT());
    const GLint minFilter = minFilterOpenGL(sampler.minFilter());
    const GLint magFilter = magFilterOpenGL(sampler.magFilter());

    // A multisample texture takes no sampler state.
    if (m_textureType != TEXTURE_2D_MULTISAMPLE) {
        reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
        gl->glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapS);
        gl->glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapT);
        reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
        gl->glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
        gl->glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter);
        reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);

        if (desktop && isDepthFormat()) {
            // Lookups then return the result of a comparison in place of the stored depth, as
            // shadow maps need. With LEQUAL a reference of 0.4 against a stored 0.5 passes, and
            // 0.6 fails.
            gl->glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
            gl->glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        // The border colour shows only with CLAMP_TO_BORDER; core OpenGL ES 2.0 has no such
        // parameter, hence the desktop test.
        if (desktop) gl->glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, sampler.borderColor().ptr());
    }
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

// Builds the smaller levels from the present contents of level 0, whatever
// m_enableMipmapGeneration says. Later changes to level 0, for example by rendering into it, do
// not reach them until this is called again. The texture is left bound.
void Texture::generateMipmap(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    WVK_ASSERT_TEXT(oglContext->capabilities().hasCapability(OpenGLCapabilities::FRAMEBUFFER_OBJECT),
                    "oglContext->capabilities()->hasCapability(OpenGLCapabilities::FRAMEBUFFER_OBJECT)");
    bind(oglContext);
    OpenGLFunctions* gl = oglContext->functions();
    if (m_textureType == TEXTURE_2D) {
        gl->glGenerateMipmap(GL_TEXTURE_2D);
        m_hasMipmaps = true;
    } else if (m_textureType == TEXTURE_CUBE_MAP) {
        gl->glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
        m_hasMipmaps = true;
    } else {
        WVK_FAIL_MSG("Mipmap generation not supported for this texture type");
    }
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

// Has to run while the context is still available. Without a context it changes nothing; without a
// handle it still raises the tick and clears the mipmap flag.
void Texture::deleteTexture(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    if (m_oglRcTexture.notNull()) {
        // The GL texture must be deleted before the reference is dropped, since the handle is what
        // knows its name.
        m_oglRcTexture->deleteResource(oglContext);
        WVK_ASSERT(OglRc::isSafeToRelease(m_oglRcTexture.p()));
        m_oglRcTexture = nullptr;
    }
    ++m_versionTick;
    m_hasMipmaps = false;
}

} // namespace wvk
