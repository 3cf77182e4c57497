#include "wvk/OpenGLResourceManager.h"
#include "wvk/Trace.h"

#include "wvk/Assert.h"
#include "wvk/LogManager.h"
#include "wvk/OpenGLContext.h"

#include <cinttypes>
#include <cstdio>

namespace wvk {

namespace {

bool isOrphan(const Object* object) { return object->refCount() == 1; }

} // namespace

OpenGLResourceManager::OpenGLResourceManager() : m_bufferMemoryUsage(0), m_orphanDeletionSuspended(false) {}

OpenGLResourceManager::~OpenGLResourceManager() {
    WVK_ASSERT(bufferObjectMemoryUsage() == 0);
    WVK_ASSERT(bufferObjectCount() == 0);
    WVK_ASSERT(m_oglResources.size() == 0);
}

ref<BufferObjectManaged> OpenGLResourceManager::getOrCreateManagedBufferObject(OpenGLContext* oglContext,
                                                                              GLenum target, size_t sizeInBytes,
                                                                              const void* data) {
    WVK_ASSERT(oglContext);
    WVK_ASSERT(data);
    WVK_ASSERT(sizeInBytes > 0);
    if (!oglContext || !data || sizeInBytes == 0) return ref<BufferObjectManaged>();

    const BufferKey key(data, sizeInBytes);
    BufferMap::iterator found = m_buffers.find(key);
    if (found != m_buffers.end() && !isOrphan(found->second.p())) return found->second;

    ref<BufferObjectManaged> buffer = BufferObjectManaged::create(oglContext, target, sizeInBytes, data);
    if (buffer.isNull()) return buffer;

    // Orphans at this address are replaced, whatever size they were made with.
    BufferMap::iterator it = m_buffers.lower_bound(BufferKey(data, 0));
    while (it != m_buffers.end() && it->first.first == data) {
        if (isOrphan(it->second.p())) {
            m_bufferMemoryUsage -= it->second->byteCount();
            it->second->deleteBuffer(oglContext);
            it = m_buffers.erase(it);
        } else {
            ++it;
        }
    }

    m_buffers[key] = buffer;
    m_bufferMemoryUsage += sizeInBytes;
    return buffer;
}

template <typename T>
ref<T> OpenGLResourceManager::registerResource(ref<T> rc) {
    if (rc.notNull()) m_oglResources.push_back(rc);
    return rc;
}

ref<OglRcShader> OpenGLResourceManager::newOglRcShader(OpenGLContext* oglContext, GLenum shaderType) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return ref<OglRcShader>();
    return registerResource(OglRcShader::create(oglContext, shaderType));
}

ref<OglRcProgram> OpenGLResourceManager::newOglRcProgram(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return ref<OglRcProgram>();
    return registerResource(OglRcProgram::create(oglContext));
}

ref<OglRcTexture> OpenGLResourceManager::newOglRcTexture(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return ref<OglRcTexture>();
    return registerResource(OglRcTexture::create(oglContext));
}

ref<OglRcRenderbuffer> OpenGLResourceManager::newOglRcRenderbuffer(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return ref<OglRcRenderbuffer>();
    return registerResource(OglRcRenderbuffer::create(oglContext));
}

ref<OglRcFramebuffer> OpenGLResourceManager::newOglRcFramebuffer(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return ref<OglRcFramebuffer>();
    return registerResource(OglRcFramebuffer::create(oglContext));
}

void OpenGLResourceManager::deleteOrphanedOpenGLResources(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    WVK_ASSERT(oglContext->isCurrent());
    if (m_orphanDeletionSuspended) return;
    deleteOrphanedManagedBufferObjects(oglContext);
    deleteOrphanedOglRcObjects(oglContext);
}

void OpenGLResourceManager::deleteOrphanedManagedBufferObjects(OpenGLContext* oglContext) {
    m_bufferMemoryUsage = 0;
    BufferMap::iterator it = m_buffers.begin();
    while (it != m_buffers.end()) {
        if (isOrphan(it->second.p())) {
            it->second->deleteBuffer(oglContext);
            it = m_buffers.erase(it);
        } else {
            m_bufferMemoryUsage += it->second->byteCount();
            ++it;
        }
    }
}

void OpenGLResourceManager::deleteOrphanedOglRcObjects(OpenGLContext* oglContext) {
    std::vector<ref<OglRc>> kept;
    kept.reserve(m_oglResources.size());
    for (ref<OglRc>& rc : m_oglResources) {
        if (isOrphan(rc.p())) {
            rc->deleteResource(oglContext);
        } else {
            kept.push_back(rc);
        }
    }
    // Released after the walk, in creation order.
    m_oglResources.swap(kept);
}

void OpenGLResourceManager::deleteAllOpenGLResources(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    if (!oglContext->isCurrent()) {
        Logger* logger = LogManager::instance()->logger("qen.wvk");
        if (logger->level() > 0) {
            logger->error("Cleanup of OpenGL resources failed: Context is not current. This is probably due to an "
                          "invalid timing of the cleanup (e.g. after the physical OpenGL window has been destroyed).",
                          WVK_CODE_LOCATION);
        }
        return;
    }
    deleteAllManagedBufferObjects(oglContext);
    deleteAllOglRcObjects(oglContext);
}

void OpenGLResourceManager::deleteAllManagedBufferObjects(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    for (BufferMap::value_type& entry : m_buffers) entry.second->deleteBuffer(oglContext);
    m_buffers.clear();
    m_bufferMemoryUsage = 0;
}

void OpenGLResourceManager::deleteAllOglRcObjects(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    for (ref<OglRc>& rc : m_oglResources) rc->deleteResource(oglContext);
    m_oglResources.clear();
}

bool OpenGLResourceManager::hasAnyOpenGLResources() const {
    return !m_buffers.empty() || !m_oglResources.empty();
}

void OpenGLResourceManager::showResourceUsage() const {
    Trace::show("OpenGL resource tracking:");
    Trace::show("Num. VBOs active: %6zu Memory usage: %8" PRIu64, m_buffers.size(), m_bufferMemoryUsage);
}

} // namespace wvk
