#pragma once

#include "wvk/CodeLocation.h"
#include "wvk/String.h"

namespace wvk {

class OpenGLContext;

// The name of an OpenGL error code ("GL_INVALID_ENUM"), or "0x%04x" for others.
String openGLErrorString(unsigned int errorCode);

// Drains the pending errors.
void clearOpenGLErrors(OpenGLContext* oglContext);
// Drains the pending errors; true when there was any.
bool testAndClearOpenGLErrors(OpenGLContext* oglContext);
// Logs every pending error with the operation text; true when there was any.
bool checkAndReportOpenGLErrors(OpenGLContext* oglContext, const String& operation, const CodeLocation& codeLocation);
// Logs pending errors with the caller's code location, at most eleven of them;
// does nothing while error checking is switched off.
void reportOpenGLErrors(OpenGLContext* oglContext, const CodeLocation& codeLocation);

void setOpenGLErrorChecking(bool enable);
bool isOpenGLErrorCheckingEnabled();

} // namespace wvk
