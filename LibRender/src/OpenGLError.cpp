/*
 * Reads, clears and logs OpenGL errors through a context's function table. glGetError hands out
 * one recorded error per call and clears it, so the functions loop until it returns 0. Messages go
 * to the logger of the context's group, and errors are consumed even when nothing can be logged.
 * The global switch affects reportOpenGLErrors alone; the other checks run regardless of it.
 */
#include "wvk/OpenGLError.h"

#include "wvk/Assert.h"
#include "wvk/Logger.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLFunctions.h"
#include "wvk/System.h"

namespace wvk {

namespace {

bool s_errorCheckingEnabled = true;

// Bounds the loop in reportOpenGLErrors in case glGetError keeps returning errors.
const int MAX_REPORTED_ERRORS = 11;

// The group's logger when it admits errors, else null.
Logger* errorLogger(OpenGLContext* oglContext) {
    OpenGLContextGroup* group = oglContext->group();
    Logger* logger = group ? group->logger() : nullptr;
    return logger && logger->level() > 0 ? logger : nullptr;
}

// A null context makes the callers give up, while one that is not current only triggers the
// assertion.
bool checkContext(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return false;
    WVK_ASSERT(oglContext->isCurrent());
    return true;
}

} // namespace

String openGLErrorString(unsigned int errorCode) {
    switch (errorCode) {
    case 0:
        return "GL_NO_ERROR";
    case 0x0500:
        return "GL_INVALID_ENUM";
    case 0x0501:
        return "GL_INVALID_VALUE";
    case 0x0502:
        return "GL_INVALID_OPERATION";
    case 0x0503:
        return "GL_STACK_OVERFLOW";
    case 0x0504:
        return "GL_STACK_UNDERFLOW";
    case 0x0505:
        return "GL_OUT_OF_MEMORY";
    default:
        break;
    }
    char text[16];
    // Unlisted codes appear in hex: 0x0506 becomes "0x0506", which fits the buffer with room to
    // spare.
    System::sprintf(text, sizeof(text), "0x%04x", errorCode);
    return text;
}

void clearOpenGLErrors(OpenGLContext* oglContext) {
    if (!checkContext(oglContext)) return;
    OpenGLFunctions* gl = oglContext->functions();
    while (gl->glGetError() != 0) {}
}

bool testAndClearOpenGLErrors(OpenGLContext* oglContext) {
    if (!checkContext(oglContext)) return false;
    OpenGLFunctions* gl = oglContext->functions();
    // The first read decides the result and already removes one error; the loop discards the rest.
    if (gl->glGetError() == 0) return false;
    while (gl->glGetError() != 0) {}
    return true;
}

bool checkAndReportOpenGLErrors(OpenGLContext* oglContext, const String& operation, const CodeLocation& codeLocation) {
    if (!checkContext(oglContext)) return false;
    OpenGLFunctions* gl = oglContext->functions();
    GLenum error = gl->glGetError();
    if (error == 0) return false;
    // Looked up only after an error is seen, so the common path costs a single glGetError call.
    Logger* logger = errorLogger(oglContext);
    for (; error != 0; error = gl->glGetError()) {
        if (logger) {
            logger->error("Operation: " + operation + "\nOGL(" + openGLErrorString(error) + "): ", codeLocation);
        }
    }
    return true;
}

// Returns before touching the context when checking is off, so even a null context is then
// accepted without an assertion.
void reportOpenGLErrors(OpenGLContext* oglContext, const CodeLocation& codeLocation) {
    if (!s_errorCheckingEnabled) return;
    WVK_ASSERT(oglContext);
    if (!oglContext) return;

    OpenGLFunctions* gl = oglContext->functions();
    GLenum error = gl->glGetError();
    int reported = 0;
    while (error != 0) {
        WVK_ASSERT(oglContext->isCurrent());
        Logger* logger = errorLogger(oglContext);
        if (logger) logger->error("OGL(" + openGLErrorString(error) + "): ", codeLocation);
        // The eleventh error is still logged, followed by the notice. Errors recorded beyond it
        // stay pending for the next reader.
        if (++reported >= MAX_REPORTED_ERRORS) {
            if (logger) logger->error("Too many OpenGL errors, aborting error detection!");
            return;
        }
        error = gl->glGetError();
    }
}

// Applies to the whole process, not to one context.
void setOpenGLErrorChecking(bool enable) {
    s_errorCheckingEnabled = enable;
}

bool isOpenGLErrorCheckingEnabled() {
    return s_errorCheckingEnabled;
}

} // namespace wvk
