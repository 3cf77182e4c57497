#pragma once

#include "wvk/Object.h"

namespace wvk {

class OpenGLContext;

// One group of OpenGL pipeline state, set when applied to a current context.
class RenderState : public Object {
public:
    enum Type {
        BLENDING = 0,
        COLOR_MASK,
        CULL_FACE,
        DEPTH,
        FRONT_FACE,
        LINE, // 5
        POINT,
        POLYGON_MODE,
        POLYGON_OFFSET,
        STENCIL,
        TEXTURE_BINDINGS,
        SAMPLE_COVERAGE,
        CLIP_PLANES_FF,
        LIGHTING_FF,
        MATERIAL_FF,
        NORMALIZE_FF,
        TEXTURE_MAPPING_FF,
        ALPHA_FUNC_FF,
        DEPTH_RANGE,
        COUNT // 19
    };

    explicit RenderState(Type type);

    Type type() const { return m_type; }

    virtual void applyOpenGL(OpenGLContext* oglContext) const = 0;
    // Whether the state belongs to the fixed-function pipeline only.
    virtual bool isFixedFunction() const { return false; }

private:
    Type m_type;
};

// Line width and line smoothing.
class RenderStateLine : public RenderState {
public:
    explicit RenderStateLine(float width);

    void setWidth(float width) { m_width = width; }
    float width() const { return m_width; }
    void enableSmooth(bool enable) { m_smooth = enable; }
    bool isSmoothEnabled() const { return m_smooth; }

    void applyOpenGL(OpenGLContext* oglContext) const override;

private:
    float m_width;
    bool m_smooth;
};

} // namespace wvk
