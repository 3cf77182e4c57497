#pragma once

// Texture tests over the recording table: the table remembers which name is
// bound to each texture target, so that the binding queries answer as OpenGL
// would, and the group runs with the capabilities the test chooses.

#include "RenderTestSupport.h"

#include "wvk/OpenGLCapabilities.h"
#include "wvk/TextureImage.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class BindingRecordingFunctions : public RecordingFunctions {
public:
    void glBindTexture(GLenum target, GLuint texture) override {
        RecordingFunctions::glBindTexture(target, texture);
        bound[target] = texture;
    }
    void glGetIntegerv(GLenum pname, GLint* data) override {
        RecordingFunctions::glGetIntegerv(pname, data);
        static const std::map<GLenum, GLenum> s_targets = {
            {0x8069, 0x0DE1}, {0x84F6, 0x84F5}, {0x9104, 0x9100}, {0x8514, 0x8513}};
        auto it = s_targets.find(pname);
        if (it != s_targets.end()) *data = static_cast<GLint>(bound[it->second]);
    }

    std::map<GLenum, GLuint> bound;
};

inline wvk::OpenGLCapabilities DesktopCaps(unsigned int major, unsigned int minor, bool framebufferObject,
                                           bool fixedFunction = true) {
    wvk::OpenGLCapabilities caps;
    caps.configureOpenGLSupport(major, minor, fixedFunction);
    if (framebufferObject) caps.addCapability(wvk::OpenGLCapabilities::FRAMEBUFFER_OBJECT);
    return caps;
}

inline wvk::OpenGLCapabilities EsCaps(unsigned int major, unsigned int minor, bool framebufferObject) {
    wvk::OpenGLCapabilities caps;
    caps.configureOpenGLESSupport(major, minor);
    if (framebufferObject) caps.addCapability(wvk::OpenGLCapabilities::FRAMEBUFFER_OBJECT);
    return caps;
}

// A group over the binding-aware recording table with one current context
// and forced capabilities; shut down (deleting its resources) at the end.
struct TextureGroup {
    explicit TextureGroup(const wvk::OpenGLCapabilities& caps)
        : group(new wvk::OpenGLContextGroup), gl(new BindingRecordingFunctions) {
        group->setOpenGLFunctions(gl);
        context = new TestContext(group.p());
        group->initializeContextGroup(context.p());
        group->forceCapabilities(caps);
        gl->log.take();
    }
    ~TextureGroup() {
        if (context->group()) {
            context->current = true;
            group->contextAboutToBeShutdown(context.p());
        }
    }
    TextureGroup(const TextureGroup&) = delete;
    TextureGroup& operator=(const TextureGroup&) = delete;

    std::vector<std::string> calls() { return gl->log.take(); }
    // The calls without the error queries.
    std::vector<std::string> callsWithoutErrorChecks() {
        std::vector<std::string> result = calls();
        result.erase(std::remove(result.begin(), result.end(), std::string("glGetError()")), result.end());
        return result;
    }

    wvk::ref<wvk::OpenGLContextGroup> group;
    BindingRecordingFunctions* gl; // owned by the group
    wvk::ref<TestContext> context;
};

// An image whose bytes count up from a start value.
inline wvk::ref<wvk::TextureImage> MakeCountingImage(unsigned int width, unsigned int height, unsigned char start = 0) {
    wvk::ref<wvk::TextureImage> image = new wvk::TextureImage();
    image->allocate(width, height);
    unsigned char* bytes = image->rawPointer();
    for (size_t i = 0; i < image->byteCount(); ++i) bytes[i] = static_cast<unsigned char>(start + i);
    return image;
}

// The pixel pointer an upload passes, typed as the table logs it.
inline const void* Bytes(const wvk::TextureImage* image) {
    return image->rawPointer();
}
