/*
 * Checks a viewport's defaults, aspect ratio and debug text, and the OpenGL calls it makes when
 * applied with a clear mode. A fake table records the calls as strings, and reading them empties
 * the log, so each comparison covers one application. Applying sets the viewport, then the write
 * masks and clear values of the chosen buffers, and clears inside a scissor rectangle before
 * putting the earlier scissor state back.
 */
#include "RenderTestSupport.h"

#include "AssertRecorder.h"

#include "wvk/Viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace viewport_test {
namespace {

using Strings = std::vector<std::string>;
using wvk::Viewport;

const GLenum SCISSOR_TEST = 0x0C11;
const GLenum SCISSOR_BOX = 0x0C10;
const GLboolean ON = 1;

// The recorded entry is expected to show a null GLint pointer as the output argument, so no
// address of a local variable enters the comparison.
std::string getScissorBox() {
    GLint* out = nullptr;
    return Call("glGetIntegerv", SCISSOR_BOX, out);
}

TEST(Viewport, DefaultsAndAspectRatio) {
    wvk::ref<Viewport> v = new Viewport;
    EXPECT_EQ(v->x(), 0);
    EXPECT_EQ(v->y(), 0);
    EXPECT_EQ(v->width(), 0u);
    EXPECT_EQ(v->height(), 0u);
    const wvk::Color4f c = v->clearColor();
    EXPECT_EQ(c.r(), 0.69f);
    EXPECT_EQ(c.g(), 0.77f);
    EXPECT_EQ(c.b(), 0.87f);
    EXPECT_EQ(c.a(), 1.0f);
    EXPECT_EQ(v->clearDepth(), 1.0);
    EXPECT_EQ(v->clearStencil(), 0);

    // A height of 0 gives 1.0 whatever the width, which avoids a division by zero, while a width
    // of 0 is an ordinary ratio of 0.0. The width 4000000000 does not fit a signed 32-bit int and
    // would turn negative if it passed through one.
    const struct {
        unsigned int width, height;
        double aspect;
    } cases[] = {{0, 0, 1.0}, {7, 0, 1.0}, {0, 5, 0.0}, {200, 100, 2.0}, {3, 4, 0.75}, {4000000000u, 1, 4000000000.0}};
    for (const auto& c : cases) {
        v->set(-5, 9, c.width, c.height);
        EXPECT_EQ(v->aspectRatio(), c.aspect) << c.width << "x" << c.height;
    }
    EXPECT_EQ(v->x(), -5);
    EXPECT_EQ(v->y(), 9);
}

TEST(Viewport, ClearFlagsPerMode) {
    AssertRecorder rec(0);
    const Viewport v;
    // Indexed by the numeric value of the mode, so the order must match the enum. Combined modes
    // are the OR of the single bits: 0x4000 for colour and 0x100 for depth give 0x4100 at index 4.
    const unsigned int bits[] = {0, 0x4000, 0x100, 0x400, 0x4100, 0x4400, 0x500, 0x4500};
    for (int mode = 0; mode < 8; ++mode) {
        EXPECT_EQ(v.clearFlagsOpenGL(static_cast<Viewport::ClearMode>(mode)), bits[mode]) << mode;
    }
    EXPECT_TRUE(rec.take().empty());
    // The value 8 is one past the last mode. It yields no clear bits besides the assertion, so a
    // caller would clear nothing.
    EXPECT_EQ(v.clearFlagsOpenGL(static_cast<Viewport::ClearMode>(8)), 0u);
    EXPECT_EQ(rec.take(), Strings{"ASSERT:  'Unhandled clear mode'"});
}

TEST(Viewport, ClearIsScissoredToTheRectangleAndRestoresTheScissor) {
    RecordingGroup fake;
    wvk::ref<Viewport> v = new Viewport;
    v->set(3, 4, 20, 10);
    v->setClearColor(wvk::Color4f(0.25f, 0.5f, 0.75f, 0.125f));
    v->setClearDepth(0.5);
    v->setClearStencil(7);

    // The recording table writes no scissor box, so the preset one is restored.
    v->applyOpenGL(fake.context.p(), Viewport::CLEAR_COLOR_DEPTH_STENCIL);
    // glClear obeys the write masks, so they are opened first, or a mask left closed would keep
    // old contents. It ignores the viewport, hence the scissor rectangle of the same size.
    // glIsEnabled has no scripted answer and reports off, so the test is disabled again after the
    // clear; 0, 0, -1, -1 is the box being put back.
    EXPECT_EQ(fake.calls(), (Strings{
                                "glGetError()",
                                Call("glViewport", 3, 4, 20, 10),
                                "glGetError()",
                                Call("glColorMask", ON, ON, ON, ON),
                                Call("glClearColor", 0.25f, 0.5f, 0.75f, 0.125f),
                                Call("glDepthMask", ON),
                                Call("glClearDepth", 0.5),
                                Call("glStencilMask", 0xFFFFFFFFu),
                                Call("glClearStencil", 7),
                                Call("glIsEnabled", SCISSOR_TEST),
                                getScissorBox(),
                                Call("glScissor", 3, 4, 20, 10),
                                Call("glEnable", SCISSOR_TEST),
                                Call("glClear", 0x4500u),
                                Call("glDisable", SCISSOR_TEST),
                                Call("glScissor", 0, 0, -1, -1),
                                "glGetError()",
                            }));

    // A scissor test that was on stays on.
    fake.gl->log.results["glIsEnabled"].push_back(1);
    v->applyOpenGL(fake.context.p(), Viewport::CLEAR_DEPTH);
    // No glDisable this time, but the box is still restored. Only the depth mask and depth value
    // are touched, since the mode clears nothing else.
    EXPECT_EQ(fake.calls(), (Strings{
                                "glGetError()",
                                Call("glViewport", 3, 4, 20, 10),
                                "glGetError()",
                                Call("glDepthMask", ON),
                                Call("glClearDepth", 0.5),
                                Call("glIsEnabled", SCISSOR_TEST),
                                getScissorBox(),
                                Call("glScissor", 3, 4, 20, 10),
                                Call("glEnable", SCISSOR_TEST),
                                Call("glClear", 0x100u),
                                Call("glScissor", 0, 0, -1, -1),
                                "glGetError()",
                            }));
}

TEST(Viewport, EachModeSetsOnlyItsBuffers) {
    RecordingGroup fake;
    Viewport v;
    const Strings colour = {Call("glColorMask", ON, ON, ON, ON), Call("glClearColor", 0.69f, 0.77f, 0.87f, 1.0f)};
    const Strings depth = {Call("glDepthMask", ON), Call("glClearDepth", 1.0)};
    const Strings stencil = {Call("glStencilMask", 0xFFFFFFFFu), Call("glClearStencil", 0)};
    // The groups point at the three lists above and are given in the order the viewport sets them:
    // colour, depth, stencil.
    const struct {
        Viewport::ClearMode mode;
        std::vector<const Strings*> groups;
        unsigned int bits;
    } cases[] = {
        {Viewport::CLEAR_COLOR, {&colour}, 0x4000},
        {Viewport::CLEAR_DEPTH, {&depth}, 0x100},
        {Viewport::CLEAR_STENCIL, {&stencil}, 0x400},
        {Viewport::CLEAR_COLOR_DEPTH, {&colour, &depth}, 0x4100},
        {Viewport::CLEAR_COLOR_STENCIL, {&colour, &stencil}, 0x4400},
        {Viewport::CLEAR_DEPTH_STENCIL, {&depth, &stencil}, 0x500},
    };
    for (const auto& c : cases) {
        v.applyOpenGL(fake.context.p(), c.mode);
        const Strings calls = fake.calls();
        Strings expected = {"glGetError()", Call("glViewport", 0, 0, 0, 0), "glGetError()"};
        for (const Strings* g : c.groups) expected.insert(expected.end(), g->begin(), g->end());
        // One entry more than the expected ones is needed for the index below; the assertion ends
        // the test before it could read past the end.
        ASSERT_GE(calls.size(), expected.size() + 1) << c.mode;
        EXPECT_EQ(Strings(calls.begin(), calls.begin() + expected.size()), expected) << c.mode;
        // The scissor query right after the expected calls proves that no further mask or clear
        // value was set for a buffer outside the mode.
        EXPECT_EQ(Call("glIsEnabled", SCISSOR_TEST), calls[expected.size()]) << c.mode;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), Call("glClear", c.bits)), 1) << c.mode;
    }
}

TEST(Viewport, NoClearOrAnUnknownModeOnlySetsTheViewport) {
    RecordingGroup fake;
    AssertRecorder rec(0);
    Viewport v;
    v.set(1, 2, 30, 40);
    const Strings viewportOnly = {"glGetError()", Call("glViewport", 1, 2, 30, 40), "glGetError()"};

    v.applyOpenGL(fake.context.p(), Viewport::CLEAR_NONE);
    EXPECT_EQ(fake.calls(), viewportOnly);
    EXPECT_TRUE(rec.take().empty());

    // An unknown mode has clear flags of 0 and so ends like CLEAR_NONE, with the assertion as the
    // only difference.
    v.applyOpenGL(fake.context.p(), static_cast<Viewport::ClearMode>(8));
    EXPECT_EQ(fake.calls(), viewportOnly);
    EXPECT_EQ(rec.take(), Strings{"ASSERT:  'Unhandled clear mode'"});
}

TEST(Viewport, DebugString) {
    Viewport v;
    EXPECT_EQ(v.debugString().toStdString(),
              "Viewport: \n Pos:            x=0, y=0\n Size:           x=0, y=0"
              "\n ClearColor:     0.69, 0.77, 0.87, 1\n m_clearDepth:   1\n m_clearStencil: 0");

    // Floating-point values are printed with six significant digits: 0.123456789 becomes 0.123457
    // and a third becomes 0.333333, while whole values such as 1 have no decimals. The large width
    // must print as unsigned.
    v.set(-12, 5, 4000000000u, 768);
    v.setClearColor(wvk::Color4f(1.0f / 3.0f, 0.0f, 1.0f, 0.5f));
    v.setClearDepth(0.123456789);
    v.setClearStencil(-3);
    EXPECT_EQ(v.debugString().toStdString(),
              "Viewport: \n Pos:            x=-12, y=5\n Size:           x=4000000000, y=768"
              "\n ClearColor:     0.333333, 0, 1, 0.5\n m_clearDepth:   0.123457\n m_clearStencil: -3");
}

} // namespace
} // namespace viewport_test
