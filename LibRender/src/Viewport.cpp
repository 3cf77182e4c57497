/*
 * Keeps a window rectangle with its clear values and applies them to OpenGL. applyOpenGL sets the
 * viewport, translates the clear mode into buffer bits, and clears only the rectangle by means of
 * the scissor test. The scissor state is put back afterwards, whereas the viewport, the opened
 * write masks and the clear values remain set in the context.
 */
#include "wvk/Viewport.h"

#include "OpenGLConstants.h"
#include "wvk/Assert.h"
#include "wvk/CodeLocation.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLError.h"
#include "wvk/OpenGLFunctions.h"

namespace wvk {

// The size is zero until set is called, and clearing such a viewport touches no pixels.
Viewport::Viewport()
    : m_x(0), m_y(0), m_width(0), m_height(0), m_clearColor(0.69f, 0.77f, 0.87f, 1.0f), m_clearDepth(1.0),
      m_clearStencil(0) {}

void Viewport::set(int x, int y, unsigned int width, unsigned int height) {
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
}

double Viewport::aspectRatio() const {
    // A zero height gives 1.0 instead of a division by zero; otherwise 1920 x 1080 gives about
    // 1.78.
    if (m_height == 0) return 1.0;
    return static_cast<double>(m_width) / static_cast<double>(m_height);
}

unsigned int Viewport::clearFlagsOpenGL(ClearMode clearMode) const {
    switch (clearMode) {
    case CLEAR_NONE:
        return 0;
    case CLEAR_COLOR:
        return GL_COLOR_BUFFER_BIT;
    case CLEAR_DEPTH:
        return GL_DEPTH_BUFFER_BIT;
    case CLEAR_STENCIL:
        return GL_STENCIL_BUFFER_BIT;
    case CLEAR_COLOR_DEPTH:
        return GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    case CLEAR_COLOR_STENCIL:
        return GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    case CLEAR_DEPTH_STENCIL:
        return GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    case CLEAR_COLOR_DEPTH_STENCIL:
        return GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    // Reached only by a value outside the listed modes; the 0 returned then makes applyOpenGL skip
    // the clear.
    WVK_FAIL_MSG("Unhandled clear mode");
    return 0;
}

void Viewport::applyOpenGL(OpenGLContext* oglContext, ClearMode clearMode) {
    // Reports errors left by earlier calls first, so that they are not blamed on the calls below.
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    if (!oglContext) return;
    OpenGLFunctions* gl = oglContext->functions();

    gl->glViewport(m_x, m_y, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height));
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);

    if (clearMode == CLEAR_NONE) return;
    const GLbitfield bits = clearFlagsOpenGL(clearMode);
    if (bits == 0) return;

    // Clearing obeys the write masks, so open the ones of the cleared buffers.
    if (bits & GL_COLOR_BUFFER_BIT) {
        gl->glColorMask(1, 1, 1, 1);
        gl->glClearColor(m_clearColor.r(), m_clearColor.g(), m_clearColor.b(), m_clearColor.a());
    }
    if (bits & GL_DEPTH_BUFFER_BIT) {
        gl->glDepthMask(1);
        gl->glClearDepth(m_clearDepth);
    }
    if (bits & GL_STENCIL_BUFFER_BIT) {
        gl->glStencilMask(0xFFFFFFFFu);
        gl->glClearStencil(m_clearStencil);
    }

    // glClear fills the whole framebuffer unless the scissor test limits it.
    const bool scissorWasEnabled = gl->glIsEnabled(GL_SCISSOR_TEST) != 0;
    GLint scissorBox[4] = {0, 0, -1, -1};
    // The box is saved even when the test is off, because the glScissor call below overwrites it
    // either way.
    gl->glGetIntegerv(GL_SCISSOR_BOX, scissorBox);

    // The viewport itself does not limit glClear, so the scissor box takes over its rectangle: at
    // x=100, y=0 with 400 x 300, only columns 100 to 499 and rows 0 to 299 are cleared.
    gl->glScissor(m_x, m_y, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height));
    gl->glEnable(GL_SCISSOR_TEST);
    gl->glClear(bits);

    // If the test was already on it stays on, and only the box has to be put back.
    if (!scissorWasEnabled) gl->glDisable(GL_SCISSOR_TEST);
    gl->glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);

    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

String Viewport::debugString() const {
    String s = "Viewport: ";
    s += "\n Pos:            x=" + String::number(m_x) + ", y=" + String::number(m_y);
    s += "\n Size:           x=" + String::number(m_width) + ", y=" + String::number(m_height);
    s += "\n ClearColor:     " + String::number(m_clearColor.r()) + ", " + String::number(m_clearColor.g()) + ", " +
         String::number(m_clearColor.b()) + ", " + String::number(m_clearColor.a());
    s += "\n m_clearDepth:   " + String::number(m_clearDepth);
    s += "\n m_clearStencil: " + String::number(m_clearStencil);
    return s;
}

} // namespace wvk
