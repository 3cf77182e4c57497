#pragma once

// A real OpenGL for the rendering tests: Mesa's headless 4.5 compatibility
// context over EGL (surfaceless platform, no config, no surface; llvmpipe
// renders). The display and context are made once per test program and
// never terminated: eglTerminate unloads the driver, whose allocations
// LeakSanitizer would then report.

#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLFunctions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The table over the real context; entry points come from eglGetProcAddress,
// gluBuild2DMipmaps from libGLU.
class EglFunctions : public wvk::OpenGLFunctions {
public:
    EglFunctions();
    ~EglFunctions() override;

    // False (with the missing name) when an entry point could not be found.
    bool loaded(std::string* missing) const;

    bool initialize(wvk::OpenGLContext* currentContext, wvk::OpenGLCapabilities* capabilities,
                    wvk::OpenGLInfo* info) override;
    wvk::OpenGLFunctions_FF* fixedFunction() override;
    void* extensionFunctions() override { return nullptr; }

#define EGLGL_FORWARD(result, name, params, args)                                                                      \
    result name params override {                                                                                      \
        return m_##name args;                                                                                          \
    }
    WVK_OPENGL_FUNCTIONS(EGLGL_FORWARD)

private:
#define EGLGL_POINTER(result, name, params, args) result(*m_##name) params = nullptr;
    WVK_OPENGL_FUNCTIONS(EGLGL_POINTER)

    class FixedFunction;
    FixedFunction* m_ff;
    bool m_hasFixedFunction;
    std::string m_missing;
};

// The process-wide EGL display and context.
class EglEnvironment {
public:
    // Creates them on first use; false with the reason when that failed.
    static bool available(std::string* why);
    static bool makeCurrent();
    static bool isCurrent();
};

// A test context over the shared EGL context.
class EglTestContext : public wvk::OpenGLContext {
public:
    explicit EglTestContext(wvk::OpenGLContextGroup* group) : wvk::OpenGLContext(group) {}
    void makeCurrent() override { EglEnvironment::makeCurrent(); }
    bool isCurrent() const override { return EglEnvironment::isCurrent(); }
};

// Whether a missing OpenGL must fail the tests (QEN_REQUIRE_OPENGL=1).
bool openGLRequired();

// A context group over the real OpenGL with one current context and an
// offscreen framebuffer (RGBA colour and depth) bound for drawing. Tests skip
// when no EGL context can be made, or fail under QEN_REQUIRE_OPENGL=1.
class RealOpenGLTest : public ::testing::Test {
protected:
    static const int WIDTH = 64;
    static const int HEIGHT = 48;

    void SetUp() override;
    void TearDown() override;

    // The framebuffer's pixels, RGBA bytes from the bottom row up.
    std::vector<uint8_t> readPixels();

    wvk::ref<wvk::OpenGLContextGroup> m_group;
    wvk::ref<EglTestContext> m_context;
    EglFunctions* m_gl = nullptr; // owned by the group

private:
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffers[2] = {0, 0};
};
