/*
 * Gives tests a real OpenGL context without a window, through EGL on Mesa's surfaceless platform.
 * One display and context are made on first use and shared for the rest of the process, while each
 * test builds its own context group, function table and framebuffer on top. As there is no
 * surface, drawing goes to renderbuffers, from which the pixels are read back. When no context can
 * be made, a test is skipped, or fails if the environment demands OpenGL.
 */
#include "EglOpenGL.h"

#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLInfo.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// On failure only the error text is filled, because the two handles are stored as the last step of
// creation; a set context therefore means that everything worked.
struct EglState {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::string error;
};

// Must be called straight after the failing call, since eglGetError reports on the most recent EGL
// call in the thread and then resets. Text beyond the buffer is cut off.
std::string eglFailure(const char* what) {
    char text[128];
    std::snprintf(text, sizeof(text), "%s failed (EGL error 0x%04x)", what, static_cast<unsigned int>(eglGetError()));
    return text;
}

EglState createEglState() {
    EglState s;
    // Mesa's on-disk shader cache makes LeakSanitizer's exit scan crash on a
    // later run (a thread's dynamic TLS it cannot walk), and tests should not
    // write into the user's cache anyway.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    // This is an extension function, so it is looked up at run time instead of being linked.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        s.error = "eglGetPlatformDisplayEXT is not available";
        return s;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        s.error = eglFailure("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)");
        return s;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        s.error = eglFailure("eglInitialize");
        return s;
    }
    // From here on the display stays initialised for the whole program.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        s.error = eglFailure("eglBindAPI(EGL_OPENGL_API)");
        return s;
    }
    // The compatibility profile keeps the fixed-function calls available next to the shader
    // functions of 4.5, so one context serves both.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    // A config describes surfaces to draw on; none is ever made here, so the context is created
    // without one.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        s.error = eglFailure("eglCreateContext (OpenGL 4.5 compatibility, no config)");
        return s;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        s.error = eglFailure("eglMakeCurrent (no surface)");
        return s;
    }
    s.display = display;
    s.context = context;
    return s;
}

const EglState& eglState() {
    // Initialised once, on the first call. A failed attempt is kept as well, so later tests get
    // the same error text without trying again.
    static const EglState s = createEglState();
    return s;
}

template <typename F>
void load(F*& pointer, const char* name, std::string* missing) {
    // Only the first name that cannot be found is kept, and loading goes on after it.
    pointer = reinterpret_cast<F*>(eglGetProcAddress(name));
    if (!pointer && missing->empty()) *missing = name;
}

} // namespace

class EglFunctions::FixedFunction : public wvk::OpenGLFunctions_FF {
public:
    explicit FixedFunction(std::string* missing) {
// The function list is expanded three times in this class, for the loads, the forwarding methods
// and the pointers, so a function added to the list gets all three.
#define EGLGL_LOAD(result, name, params, args) load(m_##name, #name, missing);
        WVK_OPENGL_FF_FUNCTIONS(EGLGL_LOAD)
#undef EGLGL_LOAD
        // Not an OpenGL function: eglGetProcAddress would give a stub.
        m_gluBuild2DMipmaps = &::gluBuild2DMipmaps;
    }

    WVK_OPENGL_FF_FUNCTIONS(EGLGL_FORWARD)

private:
    WVK_OPENGL_FF_FUNCTIONS(EGLGL_POINTER)
};

// Both tables write to the same m_missing, so it names the first gap in either. The fixed-function
// table is built in any case; whether it is handed out is decided in initialize.
EglFunctions::EglFunctions() : m_ff(nullptr), m_hasFixedFunction(false) {
#define EGLGL_LOAD(result, name, params, args) load(m_##name, #name, &m_missing);
    WVK_OPENGL_FUNCTIONS(EGLGL_LOAD)
#undef EGLGL_LOAD
    m_ff = new FixedFunction(&m_missing);
}

EglFunctions::~EglFunctions() {
    delete m_ff;
}

bool EglFunctions::loaded(std::string* missing) const {
    *missing = m_missing;
    return m_missing.empty();
}

bool EglFunctions::initialize(wvk::OpenGLContext*, wvk::OpenGLCapabilities* capabilities, wvk::OpenGLInfo* info) {
    const char* version = reinterpret_cast<const char*>(m_glGetString(GL_VERSION));
    const char* vendor = reinterpret_cast<const char*>(m_glGetString(GL_VENDOR));
    const char* renderer = reinterpret_cast<const char*>(m_glGetString(GL_RENDERER));
    // glGetString returns null when no context is current, so this stops before anything is
    // configured.
    if (!version || !vendor || !renderer) return false;

    GLint major = 0;
    GLint minor = 0;
    m_glGetIntegerv(GL_MAJOR_VERSION, &major);
    m_glGetIntegerv(GL_MINOR_VERSION, &minor);
    // The version queries exist from OpenGL 3.0 on. An older context raises an error and leaves
    // the 0, which is refused here.
    if (major <= 0) return false;
    GLint profile = 0;
    // Profiles came with 3.2, so the mask is only asked for from there on. A 3.1 context counts as
    // having fixed function without the query, a 4.5 one only if the compatibility bit is set.
    if (major > 3 || (major == 3 && minor >= 2)) m_glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    m_hasFixedFunction = major < 3 || (major == 3 && minor < 2) || (profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);

    capabilities->configureOpenGLSupport(static_cast<unsigned int>(major), static_cast<unsigned int>(minor),
                                         m_hasFixedFunction);
    // Framebuffer objects are part of core OpenGL since 3.0.
    if (major >= 3) capabilities->addCapability(wvk::OpenGLCapabilities::FRAMEBUFFER_OBJECT);
    info->setOpenGLStrings(version, vendor, renderer);
    info->setBackendDetails("EGL surfaceless");
    return true;
}

wvk::OpenGLFunctions_FF* EglFunctions::fixedFunction() {
    return m_hasFixedFunction ? m_ff : nullptr;
}

bool EglEnvironment::available(std::string* why) {
    const EglState& s = eglState();
    // On success this sets an empty text, so a caller's old message does not linger.
    if (why) *why = s.error;
    return s.context != EGL_NO_CONTEXT;
}

bool EglEnvironment::makeCurrent() {
    const EglState& s = eglState();
    // A current context belongs to a thread, so this has to run on the thread that will make the
    // OpenGL calls.
    return s.context != EGL_NO_CONTEXT && eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context);
}

bool EglEnvironment::isCurrent() {
    const EglState& s = eglState();
    return s.context != EGL_NO_CONTEXT && eglGetCurrentContext() == s.context;
}

bool openGLRequired() {
    const char* value = std::getenv("QEN_REQUIRE_OPENGL");
    // Only the exact text "1" counts; an unset variable or a value such as "true" leaves the tests
    // skippable.
    return value && std::strcmp(value, "1") == 0;
}

void RealOpenGLTest::SetUp() {
    std::string why;
    if (!EglEnvironment::available(&why)) {
        // FAIL and GTEST_SKIP both return from SetUp, so the members below are not set then, and
        // TearDown has to cope with that.
        if (openGLRequired()) {
            FAIL() << "QEN_REQUIRE_OPENGL=1 but no headless OpenGL context could be made: " << why;
        }
        GTEST_SKIP() << "No headless OpenGL context (Mesa over EGL, surfaceless): " << why
                     << ". Install libegl-mesa0 and libgl1-mesa-dri; QEN_REQUIRE_OPENGL=1 makes this a failure.";
    }
    ASSERT_TRUE(EglEnvironment::makeCurrent());

    m_group = new wvk::OpenGLContextGroup;
    m_gl = new EglFunctions;
    // The functions go in before the group is initialised, because its setup has to query the
    // context through them.
    m_group->setOpenGLFunctions(m_gl);
    std::string missing;
    ASSERT_TRUE(m_gl->loaded(&missing)) << "no OpenGL entry point " << missing;
    m_context = new EglTestContext(m_group.p());
    ASSERT_TRUE(m_group->initializeContextGroup(m_context.p()));

    m_gl->glGenFramebuffers(1, &m_framebuffer);
    m_gl->glGenRenderbuffers(2, m_renderbuffers);
    m_gl->glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[0]);
    m_gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, WIDTH, HEIGHT);
    m_gl->glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
    m_gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, WIDTH, HEIGHT);
    m_gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    m_gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    m_gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[0]);
    m_gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[1]);
    // Drawing to or reading from an incomplete framebuffer is an error, so the test stops here
    // instead of failing later on its pixels.
    ASSERT_EQ(m_gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    m_gl->glViewport(0, 0, WIDTH, HEIGHT);
    // Starts the test with a clean error state, so an error seen later comes from the test itself.
    ASSERT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

void RealOpenGLTest::TearDown() {
    // Also runs after a skipped or failed SetUp, when there may be no function table. The context
    // is made current again first, since the deletes act on whichever context is current.
    if (m_gl && EglEnvironment::makeCurrent()) {
        m_gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (m_framebuffer) m_gl->glDeleteFramebuffers(1, &m_framebuffer);
        m_gl->glDeleteRenderbuffers(2, m_renderbuffers);
        // glGetError hands out one pending error at a time. The context is shared, so errors left
        // here would show up in the next test.
        while (m_gl->glGetError() != GL_NO_ERROR) {}
    }
    // The group is told of the shutdown while both it and the context are still alive; only then
    // are the references dropped.
    if (m_context.notNull() && m_context->group()) m_group->contextAboutToBeShutdown(m_context.p());
    m_context = nullptr;
    m_group = nullptr;
    m_gl = nullptr;
}

std::vector<uint8_t> RealOpenGLTest::readPixels() {
    std::vector<uint8_t> pixels(static_cast<size_t>(WIDTH) * HEIGHT * 4, 0);
    // An alignment of 1 leaves no padding between rows. Rows run from the bottom up, so the red
    // value of pixel (x, y) is at (y * WIDTH + x) * 4.
    m_gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_gl->glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
