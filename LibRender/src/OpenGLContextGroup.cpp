/*
 * Manages the contexts that share one function table, one resource manager and one set of
 * capabilities. Contexts join through addContext, then initializeContextGroup fills in the table,
 * capabilities and info using one of them. Contexts leave through contextAboutToBeShutdown, and
 * the last to go takes the remaining OpenGL resources with it. If the initialising context leaves
 * while others stay, the next request for functions initialises the table again with the context
 * passed in.
 */
#include "wvk/OpenGLContextGroup.h"

#include "wvk/Assert.h"
#include "wvk/LogManager.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLFunctions.h"
#include "wvk/OpenGLResourceManager.h"

#include <algorithm>

namespace wvk {

OpenGLContextGroup::OpenGLContextGroup()
    : m_isInitialized(false), m_resourceManager(new OpenGLResourceManager),
      m_logger(LogManager::instance()->logger("qen.wvk.OpenGL")), m_functions(nullptr), m_initializingContext(nullptr),
      m_needsReinitialization(false), m_hasForcedCapabilities(false) {}

// OpenGL resources must already be gone, since no context is at hand here to delete them.
OpenGLContextGroup::~OpenGLContextGroup() {
    WVK_ASSERT(m_resourceManager.notNull());
    if (m_resourceManager.notNull()) WVK_ASSERT(!m_resourceManager->hasAnyOpenGLResources());

    // Detach before clearing: dropping a reference may destroy a context, and its destructor
    // asserts that it has no group.
    for (ref<OpenGLContext>& context : m_contexts) context->m_contextGroup = nullptr;
    m_contexts.clear();

    // Runs after the list is emptied because uninitializeContextGroup asserts that no contexts
    // remain.
    if (m_isInitialized) uninitializeContextGroup();
    delete m_functions;
    m_functions = nullptr;
}

// The list keeps the context alive, while the context's pointer back is plain. Adding the same
// context twice is a caller error that is asserted but not filtered out.
void OpenGLContextGroup::addContext(OpenGLContext* contextToAdd) {
    WVK_ASSERT(contextToAdd);
    if (!contextToAdd) return;
    WVK_ASSERT_TEXT(!containsContext(contextToAdd), "!m_contexts.contains(contextToAdd)");
    WVK_ASSERT(contextToAdd->group() == NULL || contextToAdd->group() == this);
    m_contexts.push_back(contextToAdd);
    contextToAdd->m_contextGroup = this;
}

// Also asserts that the list and the context's own group pointer agree. Null is simply not found.
bool OpenGLContextGroup::containsContext(const OpenGLContext* context) const {
    const bool contained = std::any_of(m_contexts.begin(), m_contexts.end(),
                                       [context](const ref<OpenGLContext>& c) { return c.p() == context; });
    if (context) {
        if (contained) {
            WVK_ASSERT(context->group() == this);
        } else {
            WVK_ASSERT(context->group() != this);
        }
    }
    return contained;
}

OpenGLContext* OpenGLContextGroup::context(size_t index) {
    WVK_ASSERT(index < m_contexts.size());
    return index < m_contexts.size() ? m_contexts[index].p() : nullptr;
}

bool OpenGLContextGroup::initializeContextGroup(OpenGLContext* currentContext) {
    WVK_ASSERT(currentContext);
    if (!currentContext) return false;
    WVK_ASSERT(containsContext(currentContext));

    // Repeated calls succeed without touching the table, so each context may call this at startup.
    if (m_isInitialized) return true;

    // Used only if setOpenGLFunctions has installed nothing; drawing then has no effect.
    if (!m_functions) m_functions = new OpenGLFunctions_null;

    // On failure the group stays uninitialised, so a later call tries again.
    if (!m_functions->initialize(currentContext, &m_capabilities, &m_info)) {
        if (m_logger->level() > 0) {
            m_logger->error("Failed to intitialize OpenGL functions in context group", WVK_CODE_LOCATION);
        }
        return false;
    }

    // Remembered so that the shutdown of this very context can request a new initialisation.
    m_initializingContext = currentContext;
    m_needsReinitialization = false;
    if (m_logger->level() >= 4) {
        m_logger->debug("OpenGL functions initialized in context group", WVK_CODE_LOCATION);
        m_logger->debug("  version:  " + m_info.version(), WVK_CODE_LOCATION);
        m_logger->debug("  vendor:   " + m_info.vendor(), WVK_CODE_LOCATION);
        m_logger->debug("  renderer: " + m_info.renderer(), WVK_CODE_LOCATION);
        m_logger->debug("  backend:  " + m_info.backendDetails(), WVK_CODE_LOCATION);
    }
    m_isInitialized = true;
    return true;
}

void OpenGLContextGroup::contextAboutToBeShutdown(OpenGLContext* currentContextToShutdown) {
    WVK_ASSERT(currentContextToShutdown);
    if (!currentContextToShutdown) return;
    // A context of another group must keep its group.
    const bool contained = containsContext(currentContextToShutdown);
    WVK_ASSERT_TEXT(contained, "containsContext(currentContextToShutdown)");
    if (!contained) return;

    bool uninitialize = false;
    // The last context is the final chance to delete OpenGL objects, so this must happen before it
    // is detached.
    if (m_contexts.size() == 1) {
        WVK_ASSERT(m_resourceManager.notNull());
        // An uninitialised group skips the deletion.
        if (m_resourceManager.notNull() && m_resourceManager->hasAnyOpenGLResources() &&
            currentContextToShutdown->isContextGroupInitialized()) {
            m_resourceManager->deleteAllOpenGLResources(currentContextToShutdown);
        }
        uninitialize = true;
    }

    // The list holds one reference, so the caller is expected to hold another; otherwise the erase
    // below destroys the context.
    WVK_ASSERT(currentContextToShutdown->refCount() > 1);
    // Must precede the erase, because the context's destructor asserts a null group.
    currentContextToShutdown->m_contextGroup = nullptr;
    // Only the address is compared from here on: the release may destroy the context.
    const OpenGLContext* shutdownContext = currentContextToShutdown;
    m_contexts.erase(std::find_if(m_contexts.begin(), m_contexts.end(),
                                  [shutdownContext](const ref<OpenGLContext>& c) { return c.p() == shutdownContext; }));

    // Waits until the erase has emptied the list, which uninitializeContextGroup asserts.
    if (uninitialize) uninitializeContextGroup();

    if (shutdownContext == m_initializingContext) {
        m_initializingContext = nullptr;
        // An uninitialised group is initialised afresh by initializeContextGroup;
        // comparing with its reset records would only report a false mismatch.
        m_needsReinitialization = m_isInitialized;
    }
}

// Resets the detected capabilities but keeps the function table, info and forced capabilities, so
// the group can be initialised again.
void OpenGLContextGroup::uninitializeContextGroup() {
    WVK_ASSERT(m_contexts.size() == 0);
    if (m_resourceManager.notNull()) WVK_ASSERT(!m_resourceManager->hasAnyOpenGLResources());
    m_capabilities = OpenGLCapabilities();
    m_isInitialized = false;
}

// Returns null when no table exists yet. Normally it just hands out the pointer; only a pending
// re-initialisation needs the context, which must then be current.
OpenGLFunctions* OpenGLContextGroup::functions(OpenGLContext* currentContext) {
    if (!m_functions || !m_needsReinitialization) return m_functions;

    WVK_ASSERT(currentContext);
    if (!currentContext) return m_functions;
    WVK_ASSERT(currentContext->isCurrent());

    if (m_logger->level() >= 4) {
        m_logger->debug("Re-initializing OpenGL functions in context group", WVK_CODE_LOCATION);
    }
    // Fresh results go into locals and are compared with the stored ones, because contexts in a
    // group are expected to report the same values. The stored records are not replaced.
    OpenGLCapabilities newCapabilities;
    OpenGLInfo newInfo;
    m_functions->initialize(currentContext, &newCapabilities, &newInfo);
    WVK_ASSERT(newCapabilities == m_capabilities);
    WVK_ASSERT(newInfo.version() == m_info.version());
    WVK_ASSERT(newInfo.vendor() == m_info.vendor());
    WVK_ASSERT(newInfo.renderer() == m_info.renderer());
    WVK_ASSERT(newInfo.backendDetails() == m_info.backendDetails());

    m_initializingContext = currentContext;
    m_needsReinitialization = false;
    return m_functions;
}

// Takes ownership, and passing the present table again is a no-op that avoids deleting it. Install
// a table before initializeContextGroup, which returns early once the group is initialised.
void OpenGLContextGroup::setOpenGLFunctions(OpenGLFunctions* functions) {
    // The group owns the table it replaces.
    if (functions == m_functions) return;
    delete m_functions;
    m_functions = functions;
}

const OpenGLCapabilities& OpenGLContextGroup::capabilities() const {
    return m_hasForcedCapabilities ? m_forcedCapabilities : m_capabilities;
}

// Overrides what capabilities() reports; the detected values stay stored underneath and there is
// no call here to lift the override.
void OpenGLContextGroup::forceCapabilities(const OpenGLCapabilities& capabilities) {
    m_forcedCapabilities = capabilities;
    m_hasForcedCapabilities = true;
}

OpenGLInfo OpenGLContextGroup::info() const {
    // Works on a copy, so the stored version stays the detected one. Forcing 2.0 over 4.6 yields
    // "FORCED ver: 2.0, ff: false [org: 4.6]".
    OpenGLInfo info = m_info;
    if (m_hasForcedCapabilities) {
        const String version = String("FORCED ver: %1.%2, ff: %3 [org: %4]")
                                   .arg(m_forcedCapabilities.majorVersion())
                                   .arg(m_forcedCapabilities.minorVersion())
                                   .arg(String(m_forcedCapabilities.supportsFixedFunction() ? "true" : "false"))
                                   .arg(m_info.version());
        info.setOpenGLStrings(version, m_info.vendor(), m_info.renderer());
    }
    return info;
}

OpenGLResourceManager* OpenGLContextGroup::resourceManager() {
    WVK_ASSERT(m_resourceManager.notNull());
    return m_resourceManager.p();
}

} // namespace wvk
