#pragma once

#include "wvk/BoundingBox.h"
#include "wvk/Object.h"
#include "wvk/Ray.h"
#include "wvk/Vector3.h"

#include <cstddef>

namespace wvk {

class HitDetail;
class MatrixState;
class OpenGLContext;
class RenderHints;
class ShaderProgram;

// What a renderer can do with any drawable object: draw it with a current
// shader program or the fixed-function pipeline, manage its buffer objects,
// count it, bound it and pick it with a ray.
class Drawable : public Object {
public:
    Drawable() = default;

    virtual void render(OpenGLContext* oglContext, ShaderProgram* shaderProgram, const MatrixState& matrixState,
                        const RenderHints* renderHints) = 0;
    virtual void renderNonShader(OpenGLContext* oglContext, const MatrixState& matrixState,
                                 const RenderHints* renderHints) = 0;
    virtual void createUploadBufferObjectsGPU(OpenGLContext* oglContext) = 0;
    // Needs no context: only drops references.
    virtual void releaseBufferObjectsGPU() = 0;
    virtual size_t vertexCount() const = 0;
    virtual size_t triangleCount() const = 0;
    // Points, line segments and triangles all count.
    virtual size_t faceCount() const = 0;
    virtual BoundingBox boundingBox() const = 0;
    // True on a hit; writes the nearest hit point and, when asked, a new hit detail.
    virtual bool rayIntersectWithDetail(const Ray& ray, Vec3d* intersectionPoint, ref<HitDetail>* hitDetail) const = 0;
};

} // namespace wvk
