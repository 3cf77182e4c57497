/*
 * Uploads a TextureImage as a 2D RGBA texture for fixed-function OpenGL and applies its wrap and
 * filter settings. setupTexture creates a name, binds it and uploads, leaving the texture bound so
 * that setupTextureParams can follow; on failure it deletes the name again. The setters take no
 * context and issue no OpenGL calls: they store state, and those that make the upload stale drop
 * the reference, so setupTexture has to run again. deleteTexture does need a context and belongs
 * before such a release or destruction.
 */
#include "wvk/Texture2D_FF.h"

#include "OpenGLConstants.h"
#include "wvk/Assert.h"
#include "wvk/Logger.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLError.h"
#include "wvk/OpenGLFunctions.h"
#include "wvk/OpenGLResourceManager.h"

namespace wvk {

namespace {

// Zero is excluded explicitly because 0 & (0 - 1) is also 0. For 8, 8 & 7 is 0 and the test
// passes; for 6, 6 & 5 is 4 and it fails.
bool isPowerOfTwo(unsigned int value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// The group's logger when it admits errors, else null.
Logger* errorLogger(OpenGLContext* oglContext) {
    OpenGLContextGroup* group = oglContext->group();
    Logger* logger = group ? group->logger() : nullptr;
    return logger && logger->level() > 0 ? logger : nullptr;
}

} // namespace

// The default minification filter is a mipmap one, so under MIPMAP_AUTO mipmaps are uploaded
// unless setMinFilter chooses otherwise before setupTexture.
Texture2D_FF::Texture2D_FF(TextureImage* image, MipmapMode mipmapMode)
    : m_image(image), m_mipmapMode(mipmapMode), m_wrapMode(REPEAT), m_minFilter(NEAREST_MIPMAP_LINEAR),
      m_magFilter(LINEAR) {}

Texture2D_FF::~Texture2D_FF() {
    WVK_ASSERT(OglRc::isSafeToRelease(m_oglRcTexture.p()));
}

void Texture2D_FF::releaseOglTexture() {
    WVK_ASSERT(OglRc::isSafeToRelease(m_oglRcTexture.p()));
    m_oglRcTexture = nullptr;
}

void Texture2D_FF::setImage(TextureImage* image) {
    WVK_ASSERT(image);
    releaseOglTexture();
    m_image = image;
}

// Either argument gives an explicit mode, so MIPMAP_AUTO can't be restored from here, and leaving
// it drops the texture even if the mipmap choice stays the same.
void Texture2D_FF::setMipmapGeneration(bool generateMipmaps) {
    const MipmapMode mode = generateMipmaps ? MIPMAP_ON : MIPMAP_OFF;
    if (mode == m_mipmapMode) return;
    releaseOglTexture();
    m_mipmapMode = mode;
}

void Texture2D_FF::setMinFilter(Filter minFilter) {
    // Only under MIPMAP_AUTO does the filter decide whether mipmaps are uploaded. Going from
    // LINEAR to LINEAR_MIPMAP_LINEAR then needs a new upload, while LINEAR to NEAREST is just a
    // parameter for the next setupTextureParams.
    if (minFilter != m_minFilter && m_mipmapMode == MIPMAP_AUTO && m_oglRcTexture.notNull() &&
        isMipmapFilter(minFilter) != isMipmapFilter(m_minFilter)) {
        releaseOglTexture();
    }
    m_minFilter = minFilter;
}

void Texture2D_FF::setMagFilter(Filter magFilter) {
    WVK_ASSERT(magFilter == NEAREST || magFilter == LINEAR);
    m_magFilter = magFilter;
}

GLint Texture2D_FF::filterOpenGL(Filter filter) {
    switch (filter) {
    case NEAREST:
        return GL_NEAREST;
    case LINEAR:
        return GL_LINEAR;
    case NEAREST_MIPMAP_NEAREST:
        return GL_NEAREST_MIPMAP_NEAREST;
    case NEAREST_MIPMAP_LINEAR:
        return GL_NEAREST_MIPMAP_LINEAR;
    case LINEAR_MIPMAP_NEAREST:
        return GL_LINEAR_MIPMAP_NEAREST;
    case LINEAR_MIPMAP_LINEAR:
        return GL_LINEAR_MIPMAP_LINEAR;
    }
    WVK_FAIL_MSG("Unhandled filter enum");
    return GL_LINEAR;
}

// Relies on the order of the enumerators: mipmap filters run from NEAREST_MIPMAP_NEAREST up to,
// but not including, 6.
bool Texture2D_FF::isMipmapFilter(Filter filter) {
    return filter >= NEAREST_MIPMAP_NEAREST && filter < 6;
}

bool Texture2D_FF::setupTexture(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return false;
    WVK_ASSERT(OglRc::safeOglId(m_oglRcTexture.p()) == 0);

    // Errors left by earlier calls would otherwise be reported as errors of this setup.
    clearOpenGLErrors(oglContext);
    // Without a name (a table that generates none) there is nothing to
    // upload into: binding 0 would fill the default texture.
    OpenGLResourceManager* resourceManager = oglContext->resourceManager();
    if (!resourceManager) return false;
    m_oglRcTexture = resourceManager->newOglRcTexture(oglContext);
    if (m_oglRcTexture.isNull()) return false;
    bind(oglContext);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);

    WVK_ASSERT(m_image.notNull());
    if (m_image.isNull()) {
        deleteTexture(oglContext);
        return false;
    }
    const unsigned int width = m_image->width();
    const unsigned int height = m_image->height();
    WVK_ASSERT(height > 0 && width > 0);

    const OpenGLCapabilities& caps = oglContext->capabilities();
    const bool powerOfTwo = isPowerOfTwo(width) && isPowerOfTwo(height);
    const bool mipmapsWanted =
        m_mipmapMode == MIPMAP_ON || (m_mipmapMode == MIPMAP_AUTO && isMipmapFilter(m_minFilter));

    bool useUtilityLibrary = false;
    // Without shader support, 300 x 200 goes to gluBuild2DMipmaps, which rescales it to powers of
    // two and builds mipmaps even when none are wanted. 256 x 256 goes there only if mipmaps are
    // wanted and OpenGL is below 1.4, which brought GL_GENERATE_MIPMAP. OpenGL ES has no such
    // fallback, so setup fails there.
    if (!powerOfTwo && !caps.supportsShaderBasedPipeline()) {
        if (caps.isOpenGLES()) return failUnsupported(oglContext);
        useUtilityLibrary = true;
    } else if (mipmapsWanted && !caps.supportsOpenGLVer(1, 4)) {
        if (caps.isOpenGLES()) return failUnsupported(oglContext);
        useUtilityLibrary = true;
    }

    if (useUtilityLibrary) {
        OpenGLFunctions_FF* glff = oglContext->functions()->fixedFunction();
        WVK_ASSERT(glff);
        if (!glff) return failUnsupported(oglContext);
        const GLint result =
            glff->gluBuild2DMipmaps(GL_TEXTURE_2D, 4, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                                    GL_RGBA, GL_UNSIGNED_BYTE, m_image->rawPointer());
        // The utility library reports its refusals (a zero size, say) by its
        // result, not through glGetError.
        if (result != 0) {
            Logger* logger = errorLogger(oglContext);
            if (logger) {
                logger->error("Operation: Setup texture\ngluBuild2DMipmaps() failed with GLU error " +
                                  String::number(result),
                              WVK_CODE_LOCATION);
            }
            deleteTexture(oglContext);
            return false;
        }
    } else {
        OpenGLFunctions* gl = oglContext->functions();
        // Set before glTexImage2D, since it is the upload of level 0 that triggers generation of
        // the smaller levels.
        if (mipmapsWanted) gl->glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, m_image->rawPointer());
    }

    if (checkAndReportOpenGLErrors(oglContext, "Setup texture", WVK_CODE_LOCATION)) {
        deleteTexture(oglContext);
        return false;
    }
    return true;
}

// Returns false so that setupTexture can pass it straight on, and deletes the name setupTexture
// has already created.
bool Texture2D_FF::failUnsupported(OpenGLContext* oglContext) {
    Logger* logger = errorLogger(oglContext);
    if (logger) logger->error("gluBuild2DMipmaps() not supported on this platform", WVK_CODE_LOCATION);
    deleteTexture(oglContext);
    return false;
}

void Texture2D_FF::setupTextureParams(OpenGLContext* oglContext) const {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    // glTexParameteri acts on whichever texture is bound, so with another binding that texture
    // would receive these settings.
    WVK_ASSERT(isBound(oglContext));

    OpenGLFunctions* gl = oglContext->functions();
    const GLint wrap = m_wrapMode == CLAMP ? GL_CLAMP : GL_REPEAT;
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filterOpenGL(m_minFilter));
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filterOpenGL(m_magFilter));
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

void Texture2D_FF::bind(OpenGLContext* oglContext) const {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    WVK_ASSERT(OglRc::safeOglId(m_oglRcTexture.p()) != 0);
    oglContext->functions()->glBindTexture(GL_TEXTURE_2D, textureOglId());
}

bool Texture2D_FF::isBound(OpenGLContext* oglContext) const {
    WVK_ASSERT(oglContext);
    if (!oglContext) return false;
    GLint boundName = 0;
    oglContext->functions()->glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundName);
    // Name 0 is the default texture and never counts as this one.
    return boundName != 0 && static_cast<GLuint>(boundName) == textureOglId();
}

void Texture2D_FF::deleteTexture(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    if (m_oglRcTexture.isNull()) return;
    // The OpenGL name goes first, while the reference still leads to it.
    m_oglRcTexture->deleteResource(oglContext);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    WVK_ASSERT(OglRc::isSafeToRelease(m_oglRcTexture.p()));
    m_oglRcTexture = nullptr;
}

} // namespace wvk
