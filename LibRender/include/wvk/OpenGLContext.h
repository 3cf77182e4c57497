#pragma once

#include "wvk/Object.h"

namespace wvk {

class OpenGLCapabilities;
class OpenGLContextGroup;
class OpenGLFunctions;
class OpenGLResourceManager;

// One OpenGL rendering context of the host's windowing system. The host
// subclasses it; constructing it adds it to its group, and the host removes
// it with OpenGLContextGroup::contextAboutToBeShutdown before destroying it.
class OpenGLContext : public Object {
public:
    explicit OpenGLContext(OpenGLContextGroup* contextGroup);
    ~OpenGLContext() override;

    // Makes this context current on the calling thread (host side).
    virtual void makeCurrent() = 0;
    virtual bool isCurrent() const = 0;
    // The framebuffer object that stands for the context's window; 0 by default.
    virtual unsigned int defaultFramebufferObject() const { return 0; }
    // Deprecated: report and return 0 or do nothing.
    virtual unsigned int currentFramebufferObject() const;
    virtual void setCurrentFramebufferObject(unsigned int framebufferObject);

    // Null once the context has been shut down.
    OpenGLContextGroup* group() { return m_contextGroup; }
    const OpenGLContextGroup* group() const { return m_contextGroup; }
    bool isContextGroupInitialized() const;

    const OpenGLCapabilities& capabilities() const;
    OpenGLResourceManager* resourceManager();
    // Never null: without a group or an installed table the calls go to an
    // empty table, so a rendering call out of order does nothing.
    OpenGLFunctions* functions();

private:
    friend class OpenGLContextGroup;
    OpenGLContextGroup* m_contextGroup; // the group holds the reference to the context
};

} // namespace wvk
