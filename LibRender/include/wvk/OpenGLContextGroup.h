#pragma once

#include "wvk/Logger.h"
#include "wvk/Object.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLInfo.h"

#include <cstddef>
#include <vector>

namespace wvk {

class OpenGLContext;
class OpenGLFunctions;
class OpenGLResourceManager;

// The contexts that share OpenGL objects, and what they share: the function
// table, the probed capabilities and info, the resource manager and the
// logger "qen.wvk.OpenGL".
class OpenGLContextGroup : public Object {
public:
    OpenGLContextGroup();
    ~OpenGLContextGroup() override;

    bool containsContext(const OpenGLContext* context) const;
    size_t contextCount() const { return m_contexts.size(); }
    OpenGLContext* context(size_t index);

    // Initialises the installed table (the empty one when none is) in the
    // given current context, once for the group.
    bool initializeContextGroup(OpenGLContext* currentContext);
    bool isContextGroupInitialized() const { return m_isInitialized; }
    // Called by the host while the context is still current, before it goes.
    void contextAboutToBeShutdown(OpenGLContext* currentContextToShutdown);

    // The installed table (null before any is installed); re-initialised in the
    // given context when the context it was initialised in has been shut down.
    OpenGLFunctions* functions(OpenGLContext* currentContext);
    // The group takes ownership.
    void setOpenGLFunctions(OpenGLFunctions* functions);

    const OpenGLCapabilities& capabilities() const;
    void forceCapabilities(const OpenGLCapabilities& capabilities);
    OpenGLInfo info() const;

    OpenGLResourceManager* resourceManager();
    Logger* logger() { return m_logger.p(); }

private:
    friend class OpenGLContext;
    void addContext(OpenGLContext* contextToAdd);
    void uninitializeContextGroup();

    bool m_isInitialized;
    std::vector<ref<OpenGLContext>> m_contexts;
    ref<OpenGLResourceManager> m_resourceManager;
    ref<Logger> m_logger;
    OpenGLCapabilities m_capabilities;
    OpenGLInfo m_info;
    OpenGLFunctions* m_functions;
    OpenGLContext* m_initializingContext;
    bool m_needsReinitialization;
    bool m_hasForcedCapabilities;
    OpenGLCapabilities m_forcedCapabilities;
};

} // namespace wvk
