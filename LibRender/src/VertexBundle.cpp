/*
 * Holds the vertex arrays of a piece of geometry and connects them to OpenGL for drawing, either
 * through generic attribute locations or through the fixed-function arrays. Each array has an
 * attribute and a buffer slot beside it: an empty slot means drawing from client memory,
 * createUploadBufferObjectsGPU fills it, and replacing the array empties it again. A draw is
 * framed by useBundle or useBundleFixedFunction before it and finishUseBundle after it, with the
 * same usage object, which carries the chosen mode and the generic locations that were enabled.
 * The bundle must not change in between, because finishUseBundle consults its count and flags to
 * decide what to disable.
 */
#include "wvk/VertexBundle.h"

#include "OpenGLConstants.h"
#include "wvk/Assert.h"
#include "wvk/CodeLocation.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLError.h"
#include "wvk/OpenGLFunctions.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/ShaderProgram.h"
#include "wvk/System.h"

namespace wvk {

namespace {

// A buffer object whose data are not uploaded yet counts as missing, so drawing falls back to
// client memory.
bool uploaded(const ref<BufferObjectManaged>& buffer) {
    return buffer.notNull() && buffer->isUploaded();
}

// Binds the uploaded buffer (the data start at offset 0) or unbinds the
// target so that the pointer refers to client memory.
const void* bindOrClientPointer(OpenGLContext* oglContext, const ref<BufferObjectManaged>& buffer,
                                const void* clientData) {
    if (uploaded(buffer)) {
        buffer->bind(oglContext);
        // Null is byte offset 0 in the buffer just bound, not a missing array.
        return nullptr;
    }
    oglContext->functions()->glBindBuffer(GL_ARRAY_BUFFER, 0);
    return clientData;
}

// Fills only slots without an uploaded buffer, so a repeated call leaves finished uploads alone.
// Values changed in place in an uploaded array go unnoticed here until its slot has been emptied,
// by the setter or by releaseBufferObjectsGPU.
void uploadMissing(OpenGLContext* oglContext, OpenGLResourceManager* resourceManager, const VertexAttribute* attribute,
                   ref<BufferObjectManaged>* buffer) {
    // Nothing to upload for an empty array; it is drawn from client memory.
    if (!attribute || uploaded(*buffer) || attribute->byteCount() == 0 || !attribute->dataPointer()) return;
    *buffer = resourceManager->getOrCreateManagedBufferObject(oglContext, GL_ARRAY_BUFFER, attribute->byteCount(),
                                                              attribute->dataPointer());
}

// Positions and normals go to OpenGL as plain floats, whatever the attribute's strategy.
void setupFloat3(OpenGLContext* oglContext, GLuint location, const ref<BufferObjectManaged>& buffer,
                 const VertexAttribute* attribute) {
    // Must come before glVertexAttribPointer, which ties the location to the buffer bound at that
    // moment.
    const void* pointer = bindOrClientPointer(oglContext, buffer, attribute ? attribute->dataPointer() : nullptr);
    OpenGLFunctions* gl = oglContext->functions();
    gl->glVertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, 0, pointer);
    gl->glEnableVertexAttribArray(location);
}

// False when the attribute's strategy refused it: an array enabled without
// its pointer would make OpenGL read whatever the location pointed at before.
bool setupThroughStrategy(OpenGLContext* oglContext, GLuint location, const ref<BufferObjectManaged>& buffer,
                          const VertexAttribute* attribute) {
    bool setUp = false;
    if (uploaded(buffer)) {
        buffer->bind(oglContext);
        // Both zeros together mean tightly packed data from the start of the buffer.
        setUp = attribute->setupFromBufferObject(oglContext, location, 0, 0);
    } else {
        oglContext->functions()->glBindBuffer(GL_ARRAY_BUFFER, 0);
        setUp = attribute->setupFromClientMemory(oglContext, location);
    }
    if (setUp) oglContext->functions()->glEnableVertexAttribArray(location);
    return setUp;
}

} // namespace

VertexBundle::VertexBundle()
    : m_vertexCount(0), m_hasNormals(false), m_hasTextureCoords(false), m_hasColors(false),
      m_hasGenericAttributes(false) {}

VertexBundle::~VertexBundle() = default;

// The old buffer is dropped with the old attribute, otherwise the next draw would still read the
// previous positions. The count is taken once here and does not follow a later resize of the
// array; null leaves a count of 0.
void VertexBundle::setVertexArray(Array<Vec3f>* vertexArray) {
    m_vertexAttribute = nullptr;
    m_vertexBuffer = nullptr;
    m_vertexCount = 0;
    if (vertexArray) {
        m_vertexAttribute = new Vec3fVertexAttribute("", vertexArray);
        m_vertexCount = vertexArray->size();
    }
}

Array<Vec3f>* VertexBundle::vertexArray() const {
    return m_vertexAttribute.notNull() ? m_vertexAttribute->dataArray() : nullptr;
}

// The flag and the attribute must change together: useBundle and finishUseBundle test the flag,
// useBundleFixedFunction tests the attribute. An array that is empty but not null still sets the
// flag.
void VertexBundle::setNormalArray(Array<Vec3f>* normalArray) {
    m_hasNormals = false;
    m_normalAttribute = nullptr;
    m_normalBuffer = nullptr;
    if (normalArray) {
        m_hasNormals = true;
        m_normalAttribute = new Vec3fVertexAttribute("", normalArray);
    }
}

Array<Vec3f>* VertexBundle::normalArray() const {
    return m_normalAttribute.notNull() ? m_normalAttribute->dataArray() : nullptr;
}

// Works like setNormalArray; the slot is emptied so that new coordinates are not drawn from the
// old buffer.
void VertexBundle::setTextureCoordArray(Array<Vec2f>* textureCoordArray) {
    m_hasTextureCoords = false;
    m_textureCoordAttribute = nullptr;
    m_textureCoordBuffer = nullptr;
    if (textureCoordArray) {
        m_hasTextureCoords = true;
        m_textureCoordAttribute = new Vec2fVertexAttribute("", textureCoordArray);
    }
}

Array<Vec2f>* VertexBundle::textureCoordArray() const {
    return m_textureCoordAttribute.notNull() ? m_textureCoordAttribute->dataArray() : nullptr;
}

// Also follows setNormalArray. Passing null removes the colors, and neither way of drawing then
// sets up a color array.
void VertexBundle::setColorArray(Array<Color3ub>* colorArray) {
    m_hasColors = false;
    m_colorAttribute = nullptr;
    m_colorBuffer = nullptr;
    if (colorArray) {
        m_hasColors = true;
        m_colorAttribute = new Color3ubVertexAttribute("", colorArray);
    }
}

Array<Color3ub>* VertexBundle::colorArray() const {
    return m_colorAttribute.notNull() ? m_colorAttribute->dataArray() : nullptr;
}

// Names are unique in the list: an attribute whose name is already there replaces the earlier one
// in its place, any other is appended. m_genericAttributes and m_genericBuffers are parallel, so
// index i must mean the same attribute in both.
void VertexBundle::setGenericAttribute(VertexAttribute* vertexAttribute) {
    WVK_ASSERT(vertexAttribute);
    if (!vertexAttribute) return;

    for (size_t i = 0; i < m_genericAttributes.size(); ++i) {
        if (System::strcmp(m_genericAttributes[i]->name(), vertexAttribute->name()) != 0) continue;
        // Setting the same object again keeps its buffer and so avoids a new upload.
        if (m_genericAttributes[i].p() == vertexAttribute) return;
        m_genericAttributes[i] = vertexAttribute;
        // The buffer holds the data of the replaced attribute.
        m_genericBuffers[i] = nullptr;
        return;
    }

    m_hasGenericAttributes = true;
    m_genericAttributes.push_back(ref<VertexAttribute>(vertexAttribute));
    m_genericBuffers.push_back(ref<BufferObjectManaged>());
}

// Looks for the object itself, not for its name; an attribute that is not in the list is ignored.
void VertexBundle::removeGenericAttribute(VertexAttribute* vertexAttribute) {
    for (size_t i = 0; i < m_genericAttributes.size(); ++i) {
        if (m_genericAttributes[i].p() != vertexAttribute) continue;
        m_genericAttributes.erase(m_genericAttributes.begin() + static_cast<std::ptrdiff_t>(i));
        // The same index goes from both lists: of three attributes, removing index 1 moves the
        // third to index 1 in each.
        m_genericBuffers.erase(m_genericBuffers.begin() + static_cast<std::ptrdiff_t>(i));
        if (m_genericAttributes.empty()) m_hasGenericAttributes = false;
        return;
    }
}

// Flags and attributes are reset together, since a texture coordinate or color flag left true
// would send a null attribute into setupThroughStrategy, which dereferences it.
void VertexBundle::clear() {
    m_vertexCount = 0;
    m_hasNormals = false;
    m_hasTextureCoords = false;
    m_hasColors = false;
    m_hasGenericAttributes = false;
    m_vertexAttribute = nullptr;
    m_normalAttribute = nullptr;
    m_textureCoordAttribute = nullptr;
    m_colorAttribute = nullptr;
    m_vertexBuffer = nullptr;
    m_normalBuffer = nullptr;
    m_textureCoordBuffer = nullptr;
    m_colorBuffer = nullptr;
    m_genericAttributes.clear();
    m_genericBuffers.clear();
}

// The four standard arrays get new attribute objects made from the same array pointers, while the
// generic attributes are shared: both bundles refer to the same objects.
ref<VertexBundle> VertexBundle::shallowCopy() const {
    ref<VertexBundle> copy = new VertexBundle;
    copy->m_vertexCount = m_vertexCount;
    copy->m_hasNormals = m_hasNormals;
    copy->m_hasTextureCoords = m_hasTextureCoords;
    copy->m_hasColors = m_hasColors;
    copy->m_hasGenericAttributes = m_hasGenericAttributes;
    if (m_vertexAttribute.notNull()) copy->m_vertexAttribute = new Vec3fVertexAttribute("", vertexArray());
    if (m_normalAttribute.notNull()) copy->m_normalAttribute = new Vec3fVertexAttribute("", normalArray());
    if (m_textureCoordAttribute.notNull()) {
        copy->m_textureCoordAttribute = new Vec2fVertexAttribute("", textureCoordArray());
    }
    if (m_colorAttribute.notNull()) copy->m_colorAttribute = new Color3ubVertexAttribute("", colorArray());
    copy->m_genericAttributes = m_genericAttributes;
    // Buffers are not carried over; the copy draws from client memory until it is uploaded itself.
    // The empty slots are still needed, because uploading and drawing index this list by
    // attribute.
    copy->m_genericBuffers.resize(m_genericAttributes.size());
    return copy;
}

// An optional step: without it, or without a resource manager, the slots stay empty and drawing
// uses client memory. After a setter call, calling it again uploads the replaced array.
void VertexBundle::createUploadBufferObjectsGPU(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    ref<OpenGLResourceManager> resourceManager = oglContext->resourceManager();
    if (resourceManager.isNull()) return;

    uploadMissing(oglContext, resourceManager.p(), m_vertexAttribute.p(), &m_vertexBuffer);
    uploadMissing(oglContext, resourceManager.p(), m_normalAttribute.p(), &m_normalBuffer);
    uploadMissing(oglContext, resourceManager.p(), m_textureCoordAttribute.p(), &m_textureCoordBuffer);
    uploadMissing(oglContext, resourceManager.p(), m_colorAttribute.p(), &m_colorBuffer);
    for (size_t i = 0; i < m_genericAttributes.size(); ++i) {
        uploadMissing(oglContext, resourceManager.p(), m_genericAttributes[i].p(), &m_genericBuffers[i]);
    }
}

void VertexBundle::releaseBufferObjectsGPU() {
    m_vertexBuffer = nullptr;
    m_normalBuffer = nullptr;
    m_textureCoordBuffer = nullptr;
    m_colorBuffer = nullptr;
    // The slots are emptied but not removed, which keeps the list as long as m_genericAttributes.
    for (ref<BufferObjectManaged>& buffer : m_genericBuffers) buffer = nullptr;
}

// The standard arrays have fixed locations that the shader's inputs must match: 0 positions, 2
// normals, 3 colors, 8 texture coordinates. Generic attributes are matched by name and need a
// shader program; without one they are skipped.
void VertexBundle::useBundle(OpenGLContext* oglContext, VertexBundleUsage* usage, ShaderProgram* shaderProgram) const {
    WVK_ASSERT(oglContext);
    WVK_ASSERT(usage);
    if (!oglContext || !usage) return;
    // Recorded first, because finishUseBundle chooses its branch by it.
    usage->setFixedFunction(false);

    // Tests the count, not the attribute, so an empty position array leaves location 0 disabled.
    if (m_vertexCount != 0) setupFloat3(oglContext, 0, m_vertexBuffer, m_vertexAttribute.p());
    if (m_hasNormals) setupFloat3(oglContext, 2, m_normalBuffer, m_normalAttribute.p());
    // The result can be ignored here and for the colors: finishUseBundle disables these locations
    // by flag, and OpenGL allows disabling an array that is not enabled.
    if (m_hasTextureCoords) setupThroughStrategy(oglContext, 8, m_textureCoordBuffer, m_textureCoordAttribute.p());
    if (m_hasColors) setupThroughStrategy(oglContext, 3, m_colorBuffer, m_colorAttribute.p());

    if (m_hasGenericAttributes && shaderProgram) {
        for (size_t i = 0; i < m_genericAttributes.size(); ++i) {
            const VertexAttribute* attribute = m_genericAttributes[i].p();
            const int location = shaderProgram->attributeLocation(oglContext, attribute->name());
            // A negative location must not reach the cast below, where -1 would become 4294967295.
            if (location < 0) continue;
            if (setupThroughStrategy(oglContext, static_cast<GLuint>(location), m_genericBuffers[i], attribute)) {
                // Only locations really enabled are noted; they depend on the program, which
                // finishUseBundle does not receive.
                usage->registerEnabledVertexAttribute(location);
            }
        }
    }

    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

// Sets up the four standard arrays with fixed formats, bypassing the attributes' strategies;
// generic attributes take no part.
void VertexBundle::useBundleFixedFunction(OpenGLContext* oglContext, VertexBundleUsage* usage) const {
    WVK_ASSERT(oglContext);
    WVK_ASSERT(usage);
    if (!oglContext || !usage) return;
    // Set before the function table is checked, so that finishUseBundle takes the matching branch
    // even after the early return.
    usage->setFixedFunction(true);
    OpenGLFunctions_FF* glff = oglContext->functions()->fixedFunction();
    WVK_ASSERT(glff);
    if (!glff) return;

    if (m_vertexAttribute.notNull()) {
        const void* p = bindOrClientPointer(oglContext, m_vertexBuffer, m_vertexAttribute->dataPointer());
        glff->glVertexPointer(3, GL_FLOAT, 0, p);
        glff->glEnableClientState(GL_VERTEX_ARRAY);
    }
    if (m_normalAttribute.notNull()) {
        const void* p = bindOrClientPointer(oglContext, m_normalBuffer, m_normalAttribute->dataPointer());
        glff->glNormalPointer(GL_FLOAT, 0, p);
        glff->glEnableClientState(GL_NORMAL_ARRAY);
    }
    if (m_textureCoordAttribute.notNull()) {
        const void* p = bindOrClientPointer(oglContext, m_textureCoordBuffer, m_textureCoordAttribute->dataPointer());
        // This and the enable below act on the client texture unit active at the time, so the same
        // unit must be active in finishUseBundle.
        glff->glTexCoordPointer(2, GL_FLOAT, 0, p);
        glff->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (m_colorAttribute.notNull()) {
        const void* p = bindOrClientPointer(oglContext, m_colorBuffer, m_colorAttribute->dataPointer());
        // Three bytes per color without alpha; the fixed pipeline maps 255 to 1.0.
        glff->glColorPointer(3, GL_UNSIGNED_BYTE, 0, p);
        glff->glEnableClientState(GL_COLOR_ARRAY);
    }

    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

// Only disables arrays; the pointers and the last GL_ARRAY_BUFFER binding stay as the use left
// them.
void VertexBundle::finishUseBundle(OpenGLContext* oglContext, VertexBundleUsage* usage) const {
    WVK_ASSERT(oglContext);
    WVK_ASSERT(usage);
    if (!oglContext || !usage) return;
    OpenGLFunctions* gl = oglContext->functions();

    if (usage->isFixedFunction()) {
        OpenGLFunctions_FF* glff = gl->fixedFunction();
        if (!glff) return; // the use reported it and enabled nothing
        if (m_vertexCount != 0) glff->glDisableClientState(GL_VERTEX_ARRAY);
        if (m_hasNormals) glff->glDisableClientState(GL_NORMAL_ARRAY);
        if (m_hasTextureCoords) glff->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if (m_hasColors) glff->glDisableClientState(GL_COLOR_ARRAY);
        return;
    }

    // These conditions and locations mirror useBundle, so a change to one must be made in the
    // other.
    if (m_vertexCount != 0) gl->glDisableVertexAttribArray(0);
    if (m_hasNormals) gl->glDisableVertexAttribArray(2);
    if (m_hasTextureCoords) gl->glDisableVertexAttribArray(8);
    if (m_hasColors) gl->glDisableVertexAttribArray(3);
    if (m_hasGenericAttributes) {
        for (size_t i = 0; i < usage->enabledVertexAttributeCount(); ++i) {
            gl->glDisableVertexAttribArray(static_cast<GLuint>(usage->enabledVertexAttribute(i)));
        }
    }
}

} // namespace wvk
