/*
 * Checks which OpenGL calls a line state issues, using a recording context instead of a driver,
 * and that the base class reports a type outside its range. A state object is configured first and
 * reaches the context only through applyOpenGL; the recorded calls are then compared in order.
 */
#include "RenderTestSupport.h"

#include "AssertRecorder.h"

#include "wvk/RenderState.h"

#include <gtest/gtest.h>

namespace render_state_test {
namespace {

const GLenum LINE_SMOOTH = 0x0B20;

TEST(RenderStateLine, AppliesWidthAndSmoothingOnDesktop) {
    RecordingGroup fake;
    wvk::ref<wvk::RenderStateLine> line = new wvk::RenderStateLine(2.5f);
    EXPECT_EQ(line->type(), wvk::RenderState::LINE);
    EXPECT_EQ(static_cast<int>(line->type()), 5);
    EXPECT_EQ(line->width(), 2.5f);
    EXPECT_FALSE(line->isSmoothEnabled());
    EXPECT_FALSE(line->isFixedFunction());

    line->applyOpenGL(fake.context.p());
    // Disabled smoothing is switched off explicitly, so the result does not depend on what an
    // earlier state left enabled.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glLineWidth", 2.5f), Call("glDisable", LINE_SMOOTH)}));

    line->enableSmooth(true);
    line->setWidth(1.0f);
    line->applyOpenGL(fake.context.p());
    // Only the two new calls appear, so reading the record also empties it.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glLineWidth", 1.0f), Call("glEnable", LINE_SMOOTH)}));
}

TEST(RenderStateLine, SetsOnlyTheWidthOnOpenGLES) {
    RecordingGroup fake;
    wvk::OpenGLCapabilities es;
    es.configureOpenGLESSupport(3, 0);
    fake.group->forceCapabilities(es);

    wvk::RenderStateLine line(2.5f);
    line.enableSmooth(true);
    line.applyOpenGL(fake.context.p());
    // Smoothing is requested but yields no call here, neither enable nor disable.
    EXPECT_EQ(fake.calls(), std::vector<std::string>{Call("glLineWidth", 2.5f)});
}

TEST(RenderState, TypeOutOfRangeIsReportedAndKept) {
    struct Unknown : wvk::RenderState {
        explicit Unknown(Type type) : RenderState(type) {}
        void applyOpenGL(wvk::OpenGLContext*) const override {}
    };
    AssertRecorder recorder(0);
    Unknown last(wvk::RenderState::DEPTH_RANGE);
    EXPECT_EQ(static_cast<int>(last.type()), 18);
    EXPECT_TRUE(recorder.take().empty());

    // COUNT is 19, one past the last valid type. The assertion is recorded, construction carries
    // on and the value is kept unchanged.
    Unknown beyond(wvk::RenderState::COUNT);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"type < COUNT"});
    EXPECT_EQ(static_cast<int>(beyond.type()), 19);
}

} // namespace
} // namespace render_state_test
