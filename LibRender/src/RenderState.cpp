/*
 * Tags each render state with its type and, for lines, passes width and smoothing to OpenGL.
 */
#include "wvk/RenderState.h"

#include "OpenGLConstants.h"
#include "wvk/Assert.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLFunctions.h"

namespace wvk {

RenderState::RenderState(Type type) : m_type(type) {
    WVK_ASSERT(type < COUNT);
}

RenderStateLine::RenderStateLine(float width) : RenderState(LINE), m_width(width), m_smooth(false) {}

void RenderStateLine::applyOpenGL(OpenGLContext* oglContext) const {
    OpenGLFunctions* gl = oglContext->functions();
    gl->glLineWidth(m_width);
    // OpenGL ES has no line smoothing.
    if (oglContext->capabilities().isDesktopOpenGL()) {
        // The setting persists in the context, so the off case has to disable it explicitly or
        // smoothing from an earlier state would carry over.
        if (m_smooth) {
            gl->glEnable(GL_LINE_SMOOTH);
        } else {
            gl->glDisable(GL_LINE_SMOOTH);
        }
    }
}

} // namespace wvk
