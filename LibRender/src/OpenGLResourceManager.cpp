/*
 * Creates, shares and deletes OpenGL objects: buffers keyed by client address and size, a list of
 * reference-counted shader, program, texture, renderbuffer and framebuffer handles, and nine
 * built-in shader programs made on first request. The manager keeps one reference to each entry,
 * so a count of one means that nobody else uses it. deleteOrphanedOpenGLResources removes such
 * buffers and handles but leaves the built-in programs, while deleteAllOpenGLResources removes
 * everything, whoever still refers to it. Both need a current context, and the full cleanup has to
 * come before the destructor, which asserts that nothing is left.
 */
#include "wvk/OpenGLResourceManager.h"
#include "wvk/Trace.h"

#include "wvk/Assert.h"
#include "wvk/LogManager.h"
#include "wvk/OpenGLContext.h"
#include "wvk/ShaderProgramGenerator.h"
#include "wvk/ShaderSourceProvider.h"

#include <cinttypes>
#include <cstdio>

namespace wvk {

namespace {

// The one remaining reference is the manager's own. Pass the stored object without copying its ref
// first, because a copy raises the count to two and hides the orphan.
bool isOrphan(const Object* object) {
    return object->refCount() == 1;
}

typedef ShaderSourceRepository Snippets;

// The built-in programs: snippets by identifier and the uniforms the
// applied-uniform check leaves out.
struct BuiltInProgram {
    const char* name;
    // Each count tells how many leading slots of the array after it are filled. The loops stop
    // there, so the zero values in unfilled slots are not read.
    size_t vertexSnippetCount;
    Snippets::ShaderIdent vertexSnippets[2];
    size_t fragmentSnippetCount;
    Snippets::ShaderIdent fragmentSnippets[2];
    size_t uncheckedUniformCount;
    const char* uncheckedUniforms[2];
};

const BuiltInProgram TEXT = {"TextShaderProgram", 1, {Snippets::vs_MinimalTexture}, 1,
                             {Snippets::fs_Text}, 2, {"u_texture2D", "u_color"}};
const BuiltInProgram TEXT_ALPHA_CLIPPED = {"TextAlphaClippedShaderProgram", 1, {Snippets::vs_MinimalTexture}, 1,
                                           {Snippets::fs_TextAlphaClipped}, 2, {"u_texture2D", "u_color"}};
const BuiltInProgram UNLIT_COLOR = {
    "UnlitColorShaderProgram", 1, {Snippets::vs_Minimal}, 2, {Snippets::src_Color, Snippets::fs_Unlit}, 0, {}};
const BuiltInProgram UNLIT_TEXTURE = {"UnlitTextureShaderProgram",
                                      1,
                                      {Snippets::vs_MinimalTexture},
                                      2,
                                      {Snippets::src_Texture, Snippets::fs_Unlit},
                                      0,
                                      {}};
const BuiltInProgram UNLIT_POINTS_COLOR = {"UnlitPointsColorShaderProgram",
                                           2,
                                           {Snippets::calc_PointSizeDirect, Snippets::vs_Minimal},
                                           2,
                                           {Snippets::src_Color, Snippets::fs_Unlit},
                                           0,
                                           {}};
const BuiltInProgram VECTOR_DRAWER = {"VectorDrawerShaderProgram", 1, {Snippets::vs_VectorDrawer},          1,
                                      {Snippets::fs_VectorDrawer}, 2, {"u_transformationMatrix", "u_color"}};
const BuiltInProgram VECTOR_SIMPLE = {"VectorSimpleShaderProgram", 1, {Snippets::vs_VectorSimple},          1,
                                      {Snippets::fs_VectorSimple}, 2, {"u_transformationMatrix", "u_color"}};
const BuiltInProgram DUMMY = {"DummyShaderProgram", 1, {Snippets::vs_Minimal}, 1, {Snippets::fs_Void}, 0, {}};

// Draws points and lines a little towards the eye, in a faint dark colour.
const char* const NUDGE_VERTEX_CODE = "uniform mat4 wvku_modelViewMatrix;\n"
                                      "uniform mat4 wvku_projectionMatrix;\n"
                                      "attribute vec4 wvka_vertex;\n"
                                      "\n"
                                      "void main()\n"
                                      "{\n"
                                      "    gl_PointSize = 3.0;\n"
                                      "    vec4 v = wvku_modelViewMatrix * wvka_vertex;\n"
                                      "    v.xyz *= 0.9995;\n"
                                      "    gl_Position = wvku_projectionMatrix * v;\n"
                                      "}\n";

const char* const NUDGE_FRAGMENT_CODE = "void main()\n"
                                        "{\n"
                                        "    gl_FragColor = vec4(0.02, 0.02, 0.02, 0.02);\n"
                                        "}\n";

// The member owns the program and the returned pointer is borrowed from it. When generate() yields
// null the member stays null, so the next request tries again.
ShaderProgram* linkedProgram(OpenGLContext* oglContext, ref<ShaderProgram>* member, ShaderProgramGenerator* generator,
                             const char* const* uncheckedUniforms, size_t uncheckedUniformCount) {
    *member = generator->generate();
    ShaderProgram* program = member->p();
    if (!program) return nullptr;
    // A failed link is reported by the program and the program kept.
    program->linkProgram(oglContext);
    for (size_t i = 0; i < uncheckedUniformCount; ++i) program->excludeUniformFromCheck(uncheckedUniforms[i]);
    return program;
}

// Builds the program of a recipe once and keeps it in the given member. Later calls return that
// same object, also when its link failed; it is not generated or linked again here until
// deleteAllShaderPrograms clears the member.
ShaderProgram* builtInProgram(OpenGLContext* oglContext, ref<ShaderProgram>* member, const BuiltInProgram& recipe) {
    WVK_ASSERT(oglContext);
    if (member->notNull()) return member->p();
    if (!oglContext) return nullptr;

    ShaderProgramGenerator generator(recipe.name, ShaderSourceProvider::instance(), oglContext->capabilities());
    for (size_t i = 0; i < recipe.vertexSnippetCount; ++i) generator.addVertexCode(recipe.vertexSnippets[i]);
    for (size_t i = 0; i < recipe.fragmentSnippetCount; ++i) generator.addFragmentCode(recipe.fragmentSnippets[i]);
    return linkedProgram(oglContext, member, &generator, recipe.uncheckedUniforms, recipe.uncheckedUniformCount);
}

} // namespace

OpenGLResourceManager::OpenGLResourceManager() : m_bufferMemoryUsage(0), m_orphanDeletionSuspended(false) {}

// No OpenGL object is deleted here, as a destructor is given no context to do it with. The owner
// has to call deleteAllOpenGLResources with a current context beforehand, and these checks catch
// an owner that did not.
OpenGLResourceManager::~OpenGLResourceManager() {
    WVK_ASSERT(bufferObjectMemoryUsage() == 0);
    WVK_ASSERT(bufferObjectCount() == 0);
    WVK_ASSERT(m_oglResources.size() == 0);
    WVK_ASSERT(m_textShaderProgram.isNull());
    WVK_ASSERT(m_textAlphaClippedShaderProgram.isNull());
    WVK_ASSERT(m_nudgeShaderProgram.isNull());
    WVK_ASSERT(m_unlitColorShaderProgram.isNull());
    WVK_ASSERT(m_unlitTextureShaderProgram.isNull());
    WVK_ASSERT(m_unlitPointsColorShaderProgram.isNull());
    WVK_ASSERT(m_vectorDrawerShaderProgram.isNull());
    WVK_ASSERT(m_vectorSimpleShaderProgram.isNull());
    WVK_ASSERT(m_dummyShaderProgram.isNull());
}

// Returns the buffer made earlier for this address and size if somebody still uses it, and
// otherwise creates one. The lookup compares neither contents nor target. Null data, a zero size
// or a failed creation gives an empty ref.
ref<BufferObjectManaged> OpenGLResourceManager::getOrCreateManagedBufferObject(OpenGLContext* oglContext, GLenum target,
                                                                               size_t sizeInBytes, const void* data) {
    WVK_ASSERT(oglContext);
    WVK_ASSERT(data);
    WVK_ASSERT(sizeInBytes > 0);
    if (!oglContext || !data || sizeInBytes == 0) return ref<BufferObjectManaged>();

    const BufferKey key(data, sizeInBytes);
    BufferMap::iterator found = m_buffers.find(key);
    // An orphan with the same key is not handed out again: its former user is gone, and the
    // address may hold different data by now.
    if (found != m_buffers.end() && !isOrphan(found->second.p())) return found->second;

    // Created before any orphan is removed, so a failure leaves the map and the memory total as
    // they were.
    ref<BufferObjectManaged> buffer = BufferObjectManaged::create(oglContext, target, sizeInBytes, data);
    if (buffer.isNull()) return buffer;

    // Orphans at this address are replaced, whatever size they were made with.
    BufferMap::iterator it = m_buffers.lower_bound(BufferKey(data, 0));
    // Keys sort by address, then size, so a walk from size zero meets the entries of this address
    // in one run. Live buffers of other sizes at the address stay.
    while (it != m_buffers.end() && it->first.first == data) {
        if (isOrphan(it->second.p())) {
            // Subtracted while the entry can still be read. Replacing an orphan of 1200 bytes with
            // a buffer of 800 lowers the total by 1200 here and raises it by 800 below.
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
    // The list takes its own reference, so the count is at least two while the caller keeps the
    // returned one. A null ref is passed on without being listed.
    if (rc.notNull()) m_oglResources.push_back(rc);
    return rc;
}

// As with the other four factories, dropping the last outside ref does not free the OpenGL object
// at once; the handle stays listed until the next orphan pass or full cleanup.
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
    // Suspension only puts the work off: orphans stay registered for a later pass.
    // deleteAllOpenGLResources does not look at this flag.
    if (m_orphanDeletionSuspended) return;
    deleteOrphanedManagedBufferObjects(oglContext);
    deleteOrphanedOglRcObjects(oglContext);
}

// Recounts the memory total from zero over the entries that stay. With an orphan of 100 bytes and
// live buffers of 200 and 300, the total ends at 500.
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
    // Taken by reference, since a copy would add to the count and make each handle look used.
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
    // OpenGL calls act on whichever context is current, so deleting now could hit another
    // context's objects. Everything stays registered, and a later call with the right context
    // current can still clean up.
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
    deleteAllShaderPrograms(oglContext);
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

ShaderProgram* OpenGLResourceManager::textShaderProgram(OpenGLContext* oglContext) {
    return builtInProgram(oglContext, &m_textShaderProgram, TEXT);
}

ShaderProgram* OpenGLResourceManager::textAlphaClippedShaderProgram(OpenGLContext* oglContext) {
    return builtInProgram(oglContext, &m_textAlphaClippedShaderProgram, TEXT_ALPHA_CLIPPED);
}

// Uses its own GLSL text instead of snippets but is cached like the recipes. The vertex code
// scales eye-space x, y and z alike by 0.9995, which under a perspective projection keeps the
// place on screen and changes only the depth: z = -1000 becomes -999.5, a little in front of a
// surface at the same place.
ShaderProgram* OpenGLResourceManager::nudgeShaderProgram(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (m_nudgeShaderProgram.notNull()) return m_nudgeShaderProgram.p();
    if (!oglContext) return nullptr;

    ShaderProgramGenerator generator("Nudge Shader", ShaderSourceProvider::instance(), oglContext->capabilities());
    generator.addVertexCode(String(NUDGE_VERTEX_CODE));
    generator.addFragmentCode(String(NUDGE_FRAGMENT_CODE));
    return linkedProgram(oglContext, &m_nudgeShaderProgram, &generator, nullptr, 0);
}

ShaderProgram* OpenGLResourceManager::unlitColorShaderProgram(OpenGLContext* oglContext) {
    return builtInProgram(oglContext, &m_unlitColorShaderProgram, UNLIT_COLOR);
}

ShaderProgram* OpenGLResourceManager::unlitTextureShaderProgram(OpenGLContext* oglContext) {
    return builtInProgram(oglContext, &m_unlitTextureShaderProgram, UNLIT_TEXTURE);
}

ShaderProgram* OpenGLResourceManager::unlitPointsColorShaderProgram(OpenGLContext* oglContext) {
    return builtInProgram(oglContext, &m_unlitPointsColorShaderProgram, UNLIT_POINTS_COLOR);
}

ShaderProgram* OpenGLResourceManager::vectorDrawerShaderProgram(OpenGLContext* oglContext) {
    return builtInProgram(oglContext, &m_vectorDrawerShaderProgram, VECTOR_DRAWER);
}

ShaderProgram* OpenGLResourceManager::vectorSimpleShaderProgram(OpenGLContext* oglContext) {
    return builtInProgram(oglContext, &m_vectorSimpleShaderProgram, VECTOR_SIMPLE);
}

ShaderProgram* OpenGLResourceManager::dummyShaderProgram(OpenGLContext* oglContext) {
    return builtInProgram(oglContext, &m_dummyShaderProgram, DUMMY);
}

void OpenGLResourceManager::deleteAllShaderPrograms(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    // A new built-in program member has to be added here, in hasAnyOpenGLResources and in the
    // destructor's checks; if it is missing here, its program outlives the cleanup.
    ref<ShaderProgram>* const members[] = {
        &m_textShaderProgram,         &m_textAlphaClippedShaderProgram, &m_nudgeShaderProgram,
        &m_unlitColorShaderProgram,   &m_unlitTextureShaderProgram,     &m_unlitPointsColorShaderProgram,
        &m_vectorDrawerShaderProgram, &m_vectorSimpleShaderProgram,     &m_dummyShaderProgram,
    };
    for (ref<ShaderProgram>* member : members) {
        if (member->isNull()) continue;
        // This extra reference keeps the program alive once the member is cleared, so it can still
        // be queried and deleted below. With the member null, a later request builds the program
        // anew.
        const ref<ShaderProgram> program = *member;
        *member = nullptr;
        // OpenGL only marks a program for deletion while it is in use, so it is unbound first.
        if (program->isProgramUsed(oglContext)) ShaderProgram::useNoProgram(oglContext);
        program->deleteProgram(oglContext);
    }
}

// Orphans waiting for the next pass count too, so true does not mean that anyone still uses a
// resource.
bool OpenGLResourceManager::hasAnyOpenGLResources() const {
    return !m_buffers.empty() || !m_oglResources.empty() || m_textShaderProgram.notNull() ||
           m_textAlphaClippedShaderProgram.notNull() || m_nudgeShaderProgram.notNull() ||
           m_unlitColorShaderProgram.notNull() || m_unlitTextureShaderProgram.notNull() ||
           m_unlitPointsColorShaderProgram.notNull() || m_vectorDrawerShaderProgram.notNull() ||
           m_vectorSimpleShaderProgram.notNull() || m_dummyShaderProgram.notNull();
}

// Only buffers are reported; the handles in m_oglResources and the built-in programs appear in
// neither number.
void OpenGLResourceManager::showResourceUsage() const {
    Trace::show("OpenGL resource tracking:");
    Trace::show("Num. VBOs active: %6zu Memory usage: %8" PRIu64, m_buffers.size(), m_bufferMemoryUsage);
}

} // namespace wvk
