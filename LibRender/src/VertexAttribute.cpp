/*
 * Passes a vertex array to OpenGL for one attribute location in one of three ways: as floats with
 * integer components normalized, as floats with their plain values, or as integers. Each strategy
 * has one entry for data in a buffer object, where the pointer argument carries a byte offset, and
 * one for tightly packed client memory, where it is a real address. Nothing is bound here: the
 * caller must first bind the buffer, or unbind GL_ARRAY_BUFFER for client memory, because OpenGL
 * records the current binding together with the pointer. The result tells whether the pointer was
 * set, and enabling the array is left to the caller.
 */
#include "wvk/VertexAttribute.h"

#include "OpenGLConstants.h"
#include "wvk/CodeLocation.h"
#include "wvk/Logger.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLFunctions.h"

#include <cstdint>

namespace wvk {

namespace {

// With a buffer bound, OpenGL takes the pointer argument as a byte offset, so offset 24 travels as
// address 24 and is not dereferenced.
const void* offsetPointer(size_t offset) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
}

// The two float strategies differ only in normalized: an unsigned byte of 255 reaches the shader
// as 1.0 with GL_TRUE and as 255.0 with GL_FALSE.
bool setupFloat(OpenGLContext* oglContext, unsigned int location, unsigned int numComponents,
                VertexAttribute::ComponentType type, GLboolean normalized, size_t stride, const void* pointer) {
    oglContext->functions()->glVertexAttribPointer(location, static_cast<GLint>(numComponents), type, normalized,
                                                   static_cast<GLsizei>(stride), pointer);
    return true;
}

// glVertexAttribIPointer came with desktop OpenGL 3.0.
bool integerAttributesSupported(OpenGLContext* oglContext, const CodeLocation& codeLocation) {
    if (oglContext->capabilities().supportsOpenGLVer(3, 0)) return true;
    OpenGLContextGroup* group = oglContext->group();
    // Without a group or a logger the refusal goes unlogged, and only the false result tells the
    // caller.
    Logger* logger = group ? group->logger() : nullptr;
    if (logger && logger->level() > 0) logger->error("glVertexAttribIPointer not supported", codeLocation);
    return false;
}

} // namespace

bool AttribSetupStrategyNormFloat::setupFromBufferObject(OpenGLContext* oglContext, unsigned int location,
                                                         unsigned int numComponents,
                                                         VertexAttribute::ComponentType type, size_t stride,
                                                         size_t offset) {
    return setupFloat(oglContext, location, numComponents, type, GL_TRUE, stride, offsetPointer(offset));
}

bool AttribSetupStrategyNormFloat::setupFromClientMemory(OpenGLContext* oglContext, unsigned int location,
                                                         unsigned int numComponents,
                                                         VertexAttribute::ComponentType type, const void* pointer) {
    return setupFloat(oglContext, location, numComponents, type, GL_TRUE, 0, pointer);
}

bool AttribSetupStrategyFloat::setupFromBufferObject(OpenGLContext* oglContext, unsigned int location,
                                                     unsigned int numComponents, VertexAttribute::ComponentType type,
                                                     size_t stride, size_t offset) {
    return setupFloat(oglContext, location, numComponents, type, GL_FALSE, stride, offsetPointer(offset));
}

bool AttribSetupStrategyFloat::setupFromClientMemory(OpenGLContext* oglContext, unsigned int location,
                                                     unsigned int numComponents, VertexAttribute::ComponentType type,
                                                     const void* pointer) {
    return setupFloat(oglContext, location, numComponents, type, GL_FALSE, 0, pointer);
}

bool AttribSetupStrategyInt::setupFromBufferObject(OpenGLContext* oglContext, unsigned int location,
                                                   unsigned int numComponents, VertexAttribute::ComponentType type,
                                                   size_t stride, size_t offset) {
    // Tested before the call, so that a refused attribute leaves the location's pointer untouched.
    if (!integerAttributesSupported(oglContext, WVK_CODE_LOCATION)) return false;
    // There is no normalized argument, as the values stay integers; the shader input at this
    // location must therefore have an integer type.
    oglContext->functions()->glVertexAttribIPointer(location, static_cast<GLint>(numComponents), type,
                                                    static_cast<GLsizei>(stride), offsetPointer(offset));
    return true;
}

bool AttribSetupStrategyInt::setupFromClientMemory(OpenGLContext* oglContext, unsigned int location,
                                                   unsigned int numComponents, VertexAttribute::ComponentType type,
                                                   const void* pointer) {
    if (!integerAttributesSupported(oglContext, WVK_CODE_LOCATION)) return false;
    oglContext->functions()->glVertexAttribIPointer(location, static_cast<GLint>(numComponents), type, 0, pointer);
    return true;
}

} // namespace wvk
