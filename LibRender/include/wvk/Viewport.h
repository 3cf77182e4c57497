#pragma once

#include "wvk/Color.h"
#include "wvk/Object.h"
#include "wvk/String.h"

namespace wvk {

class OpenGLContext;

// The rectangle of the render target a camera draws into (origin at the
// bottom left, y upwards) and the values its buffers are cleared to.
class Viewport : public Object {
public:
    enum ClearMode {
        CLEAR_NONE = 0,
        CLEAR_COLOR,
        CLEAR_DEPTH,
        CLEAR_STENCIL,
        CLEAR_COLOR_DEPTH,
        CLEAR_COLOR_STENCIL,
        CLEAR_DEPTH_STENCIL,
        CLEAR_COLOR_DEPTH_STENCIL
    };

    Viewport();

    void set(int x, int y, unsigned int width, unsigned int height);
    int x() const { return m_x; }
    int y() const { return m_y; }
    unsigned int width() const { return m_width; }
    unsigned int height() const { return m_height; }
    // Width / height; 1 for an empty height.
    double aspectRatio() const;

    void setClearColor(const Color4f& color) { m_clearColor = color; }
    Color4f clearColor() const { return m_clearColor; }
    void setClearDepth(double depth) { m_clearDepth = depth; }
    double clearDepth() const { return m_clearDepth; }
    void setClearStencil(int stencil) { m_clearStencil = stencil; }
    int clearStencil() const { return m_clearStencil; }

    // The OpenGL buffer bits of the mode; an unknown mode is reported and gives 0.
    unsigned int clearFlagsOpenGL(ClearMode clearMode) const;

    // Makes the rectangle the OpenGL viewport and clears the buffers of the
    // mode inside it only; the scissor test and box are left as they were.
    void applyOpenGL(OpenGLContext* oglContext, ClearMode clearMode);

    String debugString() const;

private:
    int m_x;
    int m_y;
    unsigned int m_width;
    unsigned int m_height;
    Color4f m_clearColor;
    double m_clearDepth;
    int m_clearStencil;
};

} // namespace wvk
