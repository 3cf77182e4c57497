/*
 * Connects a context to its group and forwards capability, resource and function requests there.
 * The group sets and clears the back pointer, so a context outlives its membership once it has
 * been shut down. Without a group, requests assert and then return shared fallbacks, or null for
 * the resource manager.
 */
#include "wvk/OpenGLContext.h"

#include "wvk/Assert.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLFunctions.h"

namespace wvk {

namespace {

// Stands in for a missing group or table: every call does nothing.
OpenGLFunctions* fallbackFunctions() {
    static OpenGLFunctions_null s_functions;
    return &s_functions;
}

const OpenGLCapabilities& fallbackCapabilities() {
    static const OpenGLCapabilities s_capabilities;
    return s_capabilities;
}

} // namespace

// The pointer starts null and addContext sets it, while also storing a counted reference to this
// context in the group.
OpenGLContext::OpenGLContext(OpenGLContextGroup* contextGroup) : m_contextGroup(nullptr) {
    WVK_ASSERT(contextGroup);
    if (contextGroup) contextGroup->addContext(this);
}

// The group must have let go first, through contextAboutToBeShutdown or its own destructor.
OpenGLContext::~OpenGLContext() {
    WVK_ASSERT_TEXT(m_contextGroup == nullptr, "m_contextGroup == NULL");
}

unsigned int OpenGLContext::currentFramebufferObject() const {
    WVK_FAIL_MSG("Deprecated, will be removed.");
    return 0;
}

void OpenGLContext::setCurrentFramebufferObject(unsigned int) {
    WVK_FAIL_MSG("Deprecated, will be removed.");
}

bool OpenGLContext::isContextGroupInitialized() const {
    return m_contextGroup && m_contextGroup->isContextGroupInitialized();
}

const OpenGLCapabilities& OpenGLContext::capabilities() const {
    WVK_ASSERT(m_contextGroup);
    if (!m_contextGroup) return fallbackCapabilities();
    return m_contextGroup->capabilities();
}

OpenGLResourceManager* OpenGLContext::resourceManager() {
    WVK_ASSERT(m_contextGroup);
    if (!m_contextGroup) return nullptr;
    return m_contextGroup->resourceManager();
}

// Never returns null, so callers can chain a call directly. The group may re-initialise its table
// during this call.
OpenGLFunctions* OpenGLContext::functions() {
    WVK_ASSERT(m_contextGroup);
    if (!m_contextGroup) return fallbackFunctions();
    OpenGLFunctions* functions = m_contextGroup->functions(this);
    return functions ? functions : fallbackFunctions();
}

} // namespace wvk
