// The viewport and the camera on the real headless OpenGL, read back from
// the offscreen framebuffer.

#include "EglOpenGL.h"

#include "wvk/Camera.h"
#include "wvk/Viewport.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace camera_real_open_gl_test {
namespace {

// A pixel rectangle that is open at its far edges: {8, 6, 20, 10} holds x from 8 to 27 and y from
// 6 to 15.
struct Rect {
    int x, y, width, height;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The point whose window position (pixel centre) and window depth are given,
// through the inverse of projection x view and the viewport.
wvk::Vec3d unproject(const wvk::Camera& camera, double windowX, double windowY, double windowZ) {
    const wvk::Viewport* v = camera.viewport();
    // Maps the window position to the range -1 to 1 on each axis. In a viewport at x = 8 with
    // width 48, window x 41.5 becomes 33.5 / 48 * 2 - 1, about 0.396, and window depth 0.5 becomes
    // 0.
    const double ndc[4] = {(windowX - v->x()) / v->width() * 2.0 - 1.0, (windowY - v->y()) / v->height() * 2.0 - 1.0,
                           windowZ * 2.0 - 1.0, 1.0};
    // A copy is inverted in place and the camera keeps its matrix. The check does not stop the
    // function, because the fatal form needs a void return type.
    wvk::Mat4d inverse = camera.projectionMultViewMatrix();
    EXPECT_TRUE(inverse.invert());
    double p[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) p[r] += inverse(r, c) * ndc[c];
    }
    // Under perspective the fourth component is generally not 1, and the division by it brings the
    // point back to world coordinates.
    return wvk::Vec3d(p[0] / p[3], p[1] / p[3], p[2] / p[3]);
}

// Viewport has to limit its clear to its own rectangle and then give back the scissor box and
// enable state it found. Both states are tried, as a fixed enable or disable at the end would pass
// with only one of them.
TEST_F(RealOpenGLTest, ViewportClearsOnlyItsOwnPixelsAndKeepsTheScissorState) {
    GLint initialBox[4];
    m_gl->glGetIntegerv(GL_SCISSOR_BOX, initialBox);

    wvk::ref<wvk::Viewport> viewport = new wvk::Viewport;
    const Rect rect = {8, 6, 20, 10};
    viewport->set(rect.x, rect.y, rect.width, rect.height);
    viewport->setClearColor(wvk::Color4f(1.0f, 0.0f, 0.0f, 1.0f));
    viewport->setClearDepth(0.25);

    for (bool scissorOn : {false, true}) {
        SCOPED_TRACE(scissorOn ? "scissor test on" : "scissor test off");
        // The whole framebuffer is reset with the scissor test off and the masks open, since
        // glClear obeys both and the previous pass may have changed them.
        m_gl->glDisable(GL_SCISSOR_TEST);
        m_gl->glColorMask(1, 1, 1, 1);
        m_gl->glDepthMask(1);
        m_gl->glViewport(0, 0, WIDTH, HEIGHT);
        m_gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        m_gl->glClearDepth(1.0);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        // A caller's scissor box, and write masks closed: the clear opens them.
        m_gl->glScissor(2, 3, 5, 7);
        // The box covers x 2 to 6 and lies wholly beside the viewport, which starts at x = 8. If
        // it stayed in force during the clear, no pixel of the viewport would turn red.
        if (scissorOn) m_gl->glEnable(GL_SCISSOR_TEST);
        m_gl->glColorMask(0, 0, 0, 0);
        m_gl->glDepthMask(0);

        viewport->applyOpenGL(m_context.p(), wvk::Viewport::CLEAR_COLOR_DEPTH);

        EXPECT_EQ(m_gl->glIsEnabled(GL_SCISSOR_TEST), scissorOn ? GL_TRUE : GL_FALSE);
        GLint box[4] = {0, 0, 0, 0};
        m_gl->glGetIntegerv(GL_SCISSOR_BOX, box);
        EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{2, 3, 5, 7}));
        // Unlike the scissor state, the OpenGL viewport is meant to stay changed after the call.
        GLint vp[4] = {0, 0, 0, 0};
        m_gl->glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(std::vector<GLint>(vp, vp + 4), (std::vector<GLint>{8, 6, 20, 10}));

        m_gl->glDisable(GL_SCISSOR_TEST);
        const std::vector<uint8_t> pixels = readPixels();
        // Filled with -1, a depth that no read can return, so an element that was not written
        // fails the comparison.
        std::vector<float> depth(static_cast<size_t>(WIDTH) * HEIGHT, -1.0f);
        m_gl->glReadPixels(0, 0, WIDTH, HEIGHT, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        int wrong = 0;
        for (int py = 0; py < HEIGHT; ++py) {
            for (int px = 0; px < WIDTH; ++px) {
                const size_t i = static_cast<size_t>(py) * WIDTH + px;
                const bool inside = rect.contains(px, py);
                const uint8_t expectedRed = inside ? 255 : 0;
                const float expectedDepth = inside ? 0.25f : 1.0f;
                if (pixels[4 * i] != expectedRed || pixels[4 * i + 1] != 0 || pixels[4 * i + 2] != 0 ||
                    std::abs(depth[i] - expectedDepth) > 1e-6f) {
                    // Only the first five wrong pixels are named, while the count goes on for the
                    // final check.
                    if (++wrong <= 5) ADD_FAILURE() << "pixel (" << px << ", " << py << ")";
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    m_gl->glScissor(initialBox[0], initialBox[1], initialBox[2], initialBox[3]);
    m_gl->glViewport(0, 0, WIDTH, HEIGHT);
}

// Works backwards from a chosen pixel: unproject() finds a world point that must land there, the
// camera loads its matrices, and the point drawn through them must light that pixel and no other.
TEST_F(RealOpenGLTest, CameraMatricesPlaceAnImmediateModePointOnItsPixel) {
    wvk::OpenGLFunctions_FF* ff = m_gl->fixedFunction();
    ASSERT_NE(ff, nullptr);
    // Immediate mode uses the fixed pipeline only when no program is current. Lighting or
    // texturing could change the white, and a point size of 1 keeps the result to one pixel.
    m_gl->glUseProgram(0);
    m_gl->glDisable(GL_LIGHTING);
    m_gl->glDisable(GL_TEXTURE_2D);
    m_gl->glDisable(GL_DEPTH_TEST);
    m_gl->glPointSize(1.0f);

    const int targetX = 41;
    const int targetY = 13;
    for (bool perspective : {true, false}) {
        SCOPED_TRACE(perspective ? "perspective" : "orthographic");
        wvk::ref<wvk::Camera> camera = new wvk::Camera;
        camera->setViewport(8, 4, 48, 40);
        camera->viewport()->setClearColor(wvk::Color4f(0.0f, 0.0f, 0.0f, 1.0f));
        if (perspective) {
            camera->setProjectionAsPerspective(40.0, 1.0, 100.0);
            camera->setFromLookAt(wvk::Vec3d(1, 2, 10), wvk::Vec3d(0, 0, 0), wvk::Vec3d(0, 1, 0));
        } else {
            camera->setProjectionAsOrtho(6.0, 1.0, 100.0);
            camera->setFromLookAt(wvk::Vec3d(-3, 1, 4), wvk::Vec3d(0, 0.5, 0), wvk::Vec3d(0.2, 1, 0));
        }
        // Adding 0.5 aims at the pixel's centre, which leaves half a pixel for rounding. Depth 0.5
        // lies between the clip planes: 50.5 units from the eye for the orthographic camera with
        // planes at 1 and 100.
        const wvk::Vec3d world = unproject(*camera, targetX + 0.5, targetY + 0.5, 0.5);

        camera->viewport()->applyOpenGL(m_context.p(), wvk::Viewport::CLEAR_COLOR_DEPTH);
        camera->applyOpenGL(m_context.p());

        // The stacks hold the matrices element for element, untransposed.
        GLfloat projection[16], modelView[16];
        m_gl->glGetFloatv(GL_PROJECTION_MATRIX, projection);
        m_gl->glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        for (int i = 0; i < 16; ++i) {
            // The comparison is exact, so the double matrices may only be narrowed to float on
            // their way to OpenGL.
            EXPECT_EQ(projection[i], static_cast<float>(camera->projectionMatrix().ptr()[i])) << i;
            EXPECT_EQ(modelView[i], static_cast<float>(camera->viewMatrix().ptr()[i])) << i;
        }

        const GLfloat white[3] = {1.0f, 1.0f, 1.0f};
        const wvk::Vec3f point(world);
        ff->glColor3fv(white);
        ff->glBegin(GL_POINTS);
        ff->glVertex3fv(point.ptr());
        ff->glEnd();

        const std::vector<uint8_t> pixels = readPixels();
        std::vector<int> lit;
        // Gathers every lit pixel of the framebuffer, so a stray point fails the test as surely as
        // a missing one.
        for (int i = 0; i < WIDTH * HEIGHT; ++i) {
            if (pixels[4 * static_cast<size_t>(i)] != 0) lit.push_back(i);
        }
        EXPECT_EQ(lit, std::vector<int>{targetY * WIDTH + targetX});
        EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Puts both matrix stacks back to the identity and leaves GL_MODELVIEW as the current matrix
    // mode.
    ff->glMatrixMode(GL_PROJECTION);
    ff->glLoadIdentity();
    ff->glMatrixMode(GL_MODELVIEW);
    ff->glLoadIdentity();
    m_gl->glViewport(0, 0, WIDTH, HEIGHT);
}

} // namespace
} // namespace camera_real_open_gl_test
