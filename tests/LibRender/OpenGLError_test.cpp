/*
 * Covers the helpers that read pending OpenGL errors, either to discard them or to log them. Tests
 * queue codes in the recording table, whose glGetError hands them out one at a time and then
 * returns 0, and the helpers read until that 0. Only reportOpenGLErrors depends on the global
 * switch, and it also stops after a fixed number of errors, so a context that keeps failing cannot
 * hold it in an endless loop. A missing context is reported as a failed assertion.
 */
#include "RenderTestSupport.h"

#include "AssertRecorder.h"

#include "wvk/OpenGLError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace open_gl_error_test {
namespace {

const unsigned int INVALID_ENUM = 0x0500;
const unsigned int INVALID_VALUE = 0x0501;
const unsigned int INVALID_OPERATION = 0x0502;

// Draining n errors costs n + 1 reads, because the last read has to return 0. The count therefore
// shows how far a helper went.
int getErrorCalls(const std::vector<std::string>& calls) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), "glGetError()"));
}

// Leaves the switch as it found it.
struct ErrorCheckingSwitch {
    // The initialiser reads the old state before the body overwrites it; the destructor depends on
    // that order.
    explicit ErrorCheckingSwitch(bool enable) : m_previous(wvk::isOpenGLErrorCheckingEnabled()) {
        wvk::setOpenGLErrorChecking(enable);
    }
    ~ErrorCheckingSwitch() { wvk::setOpenGLErrorChecking(m_previous); }
    bool m_previous;
};

TEST(OpenGLError, ErrorStringsNameTheStandardCodesAndFormatOthers) {
    // Codes without a name are written in lower-case hexadecimal, padded with zeros to at least
    // four digits: 0x1 becomes 0x0001, while 0x10000 keeps its five digits.
    const std::pair<unsigned int, const char*> cases[] = {
        {0, "GL_NO_ERROR"},
        {0x0500, "GL_INVALID_ENUM"},
        {0x0501, "GL_INVALID_VALUE"},
        {0x0502, "GL_INVALID_OPERATION"},
        {0x0503, "GL_STACK_OVERFLOW"},
        {0x0504, "GL_STACK_UNDERFLOW"},
        {0x0505, "GL_OUT_OF_MEMORY"},
        {0x0506, "0x0506"},
        {0x10000, "0x10000"},
        {0x8cd5, "0x8cd5"},
        {0x1, "0x0001"},
        {0xFFFFFFFFu, "0xffffffff"},
    };
    for (const auto& c : cases) EXPECT_EQ(wvk::openGLErrorString(c.first).toStdString(), c.second) << c.first;
}

TEST(OpenGLError, ClearAndTestDrainEveryPendingError) {
    RecordingGroup fake;
    fake.gl->log.pushErrors({INVALID_ENUM, INVALID_VALUE});
    wvk::clearOpenGLErrors(fake.context.p());
    EXPECT_EQ(getErrorCalls(fake.calls()), 3);

    // Nothing is pending after the clear, so one read settles the answer.
    EXPECT_FALSE(wvk::testAndClearOpenGLErrors(fake.context.p()));
    EXPECT_EQ(fake.calls(), std::vector<std::string>{"glGetError()"});
    fake.gl->log.pushErrors({INVALID_ENUM, INVALID_VALUE, INVALID_OPERATION});
    EXPECT_TRUE(wvk::testAndClearOpenGLErrors(fake.context.p()));
    EXPECT_EQ(getErrorCalls(fake.calls()), 4);
}

TEST(OpenGLError, CheckAndReportLogsEachErrorWithTheOperation) {
    LogCapture log("qen.wvk.OpenGL", 1);
    RecordingGroup fake;
    const wvk::CodeLocation here("render.cpp", "void draw()", "draw", 42);

    EXPECT_FALSE(wvk::checkAndReportOpenGLErrors(fake.context.p(), "Upload", here));
    EXPECT_TRUE(log.lines().empty());

    fake.gl->log.pushErrors({INVALID_OPERATION, 0x0506});
    EXPECT_TRUE(wvk::checkAndReportOpenGLErrors(fake.context.p(), "Upload", here));
    // Each error becomes its own log line with the operation repeated, and a code without a name
    // appears in its hexadecimal form.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"1:qen.wvk.OpenGL:Operation: Upload\nOGL(GL_INVALID_OPERATION): ",
                                                     "1:qen.wvk.OpenGL:Operation: Upload\nOGL(0x0506): "}));
    for (const wvk::LogEvent& e : log.events()) {
        EXPECT_EQ(e.location().lineNumber(), 42);
        EXPECT_STREQ(e.location().shortFunctionName(), "draw");
    }
    // The calls were not read in between, so this total covers both checks: one read for the clean
    // one and three for the two errors.
    EXPECT_EQ(getErrorCalls(fake.calls()), 4);
}

TEST(OpenGLError, ReportStopsAfterElevenErrorsAndLeavesTheRestPending) {
    LogCapture log("qen.wvk.OpenGL", 1);
    ErrorCheckingSwitch on(true);
    RecordingGroup fake;
    const wvk::CodeLocation here("render.cpp", "void draw()", "draw", 7);
    // One more than the limit of eleven.
    for (int i = 0; i < 12; ++i) fake.gl->log.pushErrors({INVALID_VALUE});

    wvk::reportOpenGLErrors(fake.context.p(), here);
    const std::vector<wvk::LogEvent> events = log.events();
    // Eleven error lines and the closing message make 12 events.
    ASSERT_EQ(events.size(), 12u);
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(events[i].message().toStdString(), "OGL(GL_INVALID_VALUE): ");
        EXPECT_EQ(events[i].location().lineNumber(), 7);
    }
    EXPECT_EQ(events[11].message().toStdString(), "Too many OpenGL errors, aborting error detection!");
    EXPECT_EQ(events[11].level(), 1);
    EXPECT_NE(events[11].location().lineNumber(), 7) << "logged without the caller's location";
    EXPECT_EQ(getErrorCalls(fake.calls()), 11);
    EXPECT_EQ(fake.gl->log.results["glGetError"].size(), 1u) << "the twelfth error stays pending";

    // A single error, and then none: one line, no more reads.
    fake.gl->log.results.clear();
    fake.gl->log.pushErrors({INVALID_ENUM});
    wvk::reportOpenGLErrors(fake.context.p(), here);
    // Events accumulate in the capture: the earlier 12 and one new line.
    EXPECT_EQ(log.events().size(), 13u);
    EXPECT_EQ(getErrorCalls(fake.calls()), 2);
}

TEST(OpenGLError, SwitchedOffReportingMakesNoOpenGLCall) {
    LogCapture log("qen.wvk.OpenGL", 1);
    RecordingGroup fake;
    {
        ErrorCheckingSwitch off(false);
        EXPECT_FALSE(wvk::isOpenGLErrorCheckingEnabled());
        fake.gl->log.pushErrors({INVALID_ENUM});
        wvk::reportOpenGLErrors(fake.context.p(), wvk::CodeLocation("a.cpp", "f", "f", 1));
        EXPECT_TRUE(fake.calls().empty());
        // The queued error has not been consumed, so switching reporting off hides errors without
        // clearing them.
        EXPECT_EQ(fake.gl->log.results["glGetError"].size(), 1u);
    }
    EXPECT_TRUE(wvk::isOpenGLErrorCheckingEnabled());
    EXPECT_TRUE(log.lines().empty());
}

TEST(OpenGLError, ErrorsAreNotLoggedWhenTheLoggerIsOff) {
    // At level 0 nothing is logged, yet the return value still tells the caller that an error was
    // found and the queue is drained as usual.
    LogCapture log("qen.wvk.OpenGL", 0);
    RecordingGroup fake;
    fake.gl->log.pushErrors({INVALID_ENUM});
    EXPECT_TRUE(wvk::checkAndReportOpenGLErrors(fake.context.p(), "x", wvk::CodeLocation("a.cpp", "f", "f", 1)));
    EXPECT_TRUE(log.lines().empty());
}

TEST(OpenGLError, MissingOrNonCurrentContextIsReported) {
    AssertRecorder recorder(0);
    RecordingGroup fake;
    EXPECT_FALSE(wvk::testAndClearOpenGLErrors(nullptr));
    wvk::clearOpenGLErrors(nullptr);
    EXPECT_FALSE(wvk::checkAndReportOpenGLErrors(nullptr, "x", wvk::CodeLocation()));
    wvk::reportOpenGLErrors(nullptr, wvk::CodeLocation());
    // One report for each of the four helpers; the two that return a value answer false.
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"oglContext", "oglContext", "oglContext", "oglContext"}));

    fake.context->current = false;
    wvk::clearOpenGLErrors(fake.context.p());
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"oglContext->isCurrent()"});
    wvk::reportOpenGLErrors(fake.context.p(), wvk::CodeLocation());
    EXPECT_TRUE(recorder.take().empty()) << "checked only when there is an error to report";
}

} // namespace
} // namespace open_gl_error_test
