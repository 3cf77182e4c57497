/*
 * Gives the recording table its own answers for initialization and for the calls that hand out
 * object names. The glGen calls log through the base class and then fill the caller's array, while
 * the glCreate calls log directly and prefer a scripted result. Both draw on the counter nextName,
 * so buffers, textures and shaders share one number sequence.
 */
#include "RecordingFunctions.h"

// Only the address of log is taken here, since the base is built before that member. Core and
// fixed-function calls share it and so keep their relative order.
RecordingFunctions::RecordingFunctions() : RecordingFunctionsBase(&log), m_ff(&log) {
    reportedCapabilities.configureOpenGLSupport(3, 3, false);
    reportedInfo.setOpenGLStrings("3.3 recording", "Recorder", "Recording renderer");
    reportedInfo.setBackendDetails("RecordingFunctions");
}

bool RecordingFunctions::initialize(wvk::OpenGLContext*, wvk::OpenGLCapabilities* capabilities, wvk::OpenGLInfo* info) {
    ++initializeCount;
    log.calls.push_back("initialize");
    // A scripted failure is still counted and logged, but leaves both output records untouched.
    if (!initializeResult) return false;
    *capabilities = reportedCapabilities;
    *info = reportedInfo;
    return true;
}

void RecordingFunctions::generate(GLsizei n, GLuint* names) {
    if (!generateNames) return;
    for (GLsizei i = 0; i < n; ++i) names[i] = nextName++;
}

// A scripted result wins, even a 0 that plays a failed creation, and does not advance the counter.
GLuint RecordingFunctions::created(const char* name) {
    long long scripted = 0;
    if (log.nextResult(name, &scripted)) return static_cast<GLuint>(scripted);
    return generateNames ? nextName++ : 0;
}

void RecordingFunctions::glGenBuffers(GLsizei n, GLuint* buffers) {
    RecordingFunctionsBase::glGenBuffers(n, buffers);
    generate(n, buffers);
}

void RecordingFunctions::glGenTextures(GLsizei n, GLuint* textures) {
    RecordingFunctionsBase::glGenTextures(n, textures);
    generate(n, textures);
}

void RecordingFunctions::glGenRenderbuffers(GLsizei n, GLuint* renderbuffers) {
    RecordingFunctionsBase::glGenRenderbuffers(n, renderbuffers);
    generate(n, renderbuffers);
}

void RecordingFunctions::glGenFramebuffers(GLsizei n, GLuint* framebuffers) {
    RecordingFunctionsBase::glGenFramebuffers(n, framebuffers);
    generate(n, framebuffers);
}

GLuint RecordingFunctions::glCreateShader(GLenum type) {
    // Logged here because the base handler would itself consume the scripted result that created()
    // looks for.
    log.calls.push_back(Call("glCreateShader", type));
    return created("glCreateShader");
}

GLuint RecordingFunctions::glCreateProgram() {
    log.calls.push_back(Call("glCreateProgram"));
    return created("glCreateProgram");
}

#include "wvk/LogManager.h"

#include <gtest/gtest.h>

namespace {

// The OpenGL logger exists from the start with the defaults, so that it does
// not take over a destination a test installed on "qen.wvk" for a while.
class OpenGLLoggerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { wvk::LogManager::instance()->logger("qen.wvk.OpenGL"); }
};

// Registered during static initialization, before RUN_ALL_TESTS; googletest owns the object.
[[maybe_unused]] ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new OpenGLLoggerEnvironment);

} // namespace
