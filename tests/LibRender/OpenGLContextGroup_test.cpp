/*
 * Exercises the life of a context group: contexts join it on construction, initialisation runs the
 * function table and stores what it probed, and a shutdown takes one context out. The group owns
 * the table and shares it, with the resource manager and the probed records, among its contexts.
 * Asking a context for its functions can itself run the table again, once, after the context that
 * initialised it has gone. Shutting down the last context deletes the OpenGL resources of an
 * initialised group and makes it uninitialised, after which a new context can start it again.
 * Misuse is observed as the texts of failed assertions.
 */
#include "RenderTestSupport.h"

#include "AssertRecorder.h"

#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLFunctions.h"
#include "wvk/OpenGLResourceManager.h"

#include <gtest/gtest.h>

namespace open_gl_context_group_test {
namespace {

// Reading the events does not remove them from the capture, so a test can call this repeatedly and
// sees the whole history each time.
std::vector<std::string> messages(LogCapture& log) {
    std::vector<std::string> result;
    for (const wvk::LogEvent& e : log.events()) result.push_back(e.message().toStdString());
    return result;
}

TEST(OpenGLContextGroup, WithoutTableInstallsTheEmptyOneAndInitialisesOnce) {
    // The capture is opened at level 4 because the messages of a successful initialisation are
    // logged at that level.
    LogCapture log("qen.wvk.OpenGL", 4);
    wvk::ref<wvk::OpenGLContextGroup> group = new wvk::OpenGLContextGroup;
    // Until a table is set or an initialisation installs the empty one, the group has none to
    // return, and it accepts a null context here.
    EXPECT_EQ(group->functions(nullptr), nullptr);
    EXPECT_EQ(group->logger(), wvk::LogManager::instance()->logger("qen.wvk.OpenGL"));
    wvk::ref<TestContext> context = new TestContext(group.p());
    EXPECT_EQ(context->refCount(), 2) << "the group holds one reference";
    EXPECT_EQ(group->contextCount(), 1u);
    EXPECT_EQ(group->context(0), context.p());
    EXPECT_TRUE(group->containsContext(context.p()));
    EXPECT_FALSE(context->isContextGroupInitialized());

    // No table was set, so this call installs the empty one and runs it. The version 2.0 and the
    // NA strings below are what that table reports.
    ASSERT_TRUE(group->initializeContextGroup(context.p()));
    EXPECT_TRUE(group->isContextGroupInitialized());
    EXPECT_TRUE(context->isContextGroupInitialized());
    EXPECT_NE(dynamic_cast<wvk::OpenGLFunctions_null*>(group->functions(context.p())), nullptr);
    const wvk::OpenGLCapabilities& capabilities = context->capabilities();
    EXPECT_EQ(capabilities.majorVersion(), 2u);
    EXPECT_EQ(capabilities.minorVersion(), 0u);
    EXPECT_TRUE(capabilities.isDesktopOpenGL());
    EXPECT_FALSE(capabilities.supportsFixedFunction());
    const wvk::OpenGLInfo info = group->info();
    EXPECT_EQ(info.version(), "2.0");
    EXPECT_EQ(info.vendor(), "NA");
    EXPECT_EQ(info.renderer(), "NA");
    EXPECT_EQ(info.backendDetails(), "NullFunctions");
    EXPECT_EQ(messages(log),
              (std::vector<std::string>{"OpenGL functions initialized in context group", "  version:  2.0",
                                        "  vendor:   NA", "  renderer: NA", "  backend:  NullFunctions"}));
    for (const wvk::LogEvent& e : log.events()) EXPECT_EQ(e.level(), 4);

    // The shutdown clears the context's pointer to the group and drops the group's reference, so
    // the count goes from 2 to 1 and the local reference keeps the object readable.
    group->contextAboutToBeShutdown(context.p());
    EXPECT_EQ(context->group(), nullptr);
    EXPECT_EQ(context->refCount(), 1);
    EXPECT_FALSE(group->isContextGroupInitialized());
}

TEST(OpenGLContextGroup, SecondInitialisationReturnsAtOnce) {
    RecordingGroup fake;
    // RecordingGroup has already initialised its group when its constructor returns, so the
    // explicit call below is the second one. It succeeds without running the table, and the count
    // stays at 1.
    EXPECT_EQ(fake.gl->initializeCount, 1);
    EXPECT_TRUE(fake.group->initializeContextGroup(fake.context.p()));
    EXPECT_EQ(fake.gl->initializeCount, 1);
    EXPECT_EQ(fake.context->functions(), fake.gl);
    EXPECT_EQ(fake.context->capabilities(), fake.gl->reportedCapabilities);
    EXPECT_EQ(fake.group->info().renderer(), "Recording renderer");
}

TEST(OpenGLContextGroup, FailedTableInitialisationLeavesGroupUninitialised) {
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::ref<wvk::OpenGLContextGroup> group = new wvk::OpenGLContextGroup;
    RecordingFunctions* gl = new RecordingFunctions;
    // The table refuses its first run. The group then logs one level 1 message and stays
    // uninitialised, but it keeps the table, so a retry needs no new call to setOpenGLFunctions.
    gl->initializeResult = false;
    group->setOpenGLFunctions(gl);
    wvk::ref<TestContext> context = new TestContext(group.p());

    EXPECT_FALSE(group->initializeContextGroup(context.p()));
    EXPECT_FALSE(group->isContextGroupInitialized());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"1:qen.wvk.OpenGL:Failed to intitialize OpenGL functions in context group"});
    EXPECT_EQ(log.events()[0].location().lineNumber() > 0, true);

    // A later attempt runs the table again.
    gl->initializeResult = true;
    EXPECT_TRUE(group->initializeContextGroup(context.p()));
    // Two runs in total: the refused one and the successful one.
    EXPECT_EQ(gl->initializeCount, 2);
    group->contextAboutToBeShutdown(context.p());
}

TEST(OpenGLContextGroup, ShuttingDownTheInitialisingContextReinitialisesOnceInTheNextOne) {
    LogCapture log("qen.wvk.OpenGL", 4);
    RecordingGroup fake;
    wvk::ref<TestContext> second = new TestContext(fake.group.p());
    wvk::ref<TestContext> third = new TestContext(fake.group.p());
    log.events();

    // This is the context the table was initialised in. Two others remain, so the group stays
    // initialised, and the shutdown itself does not run the table: the count is still 1
    // afterwards.
    fake.group->contextAboutToBeShutdown(fake.context.p());
    EXPECT_TRUE(fake.group->isContextGroupInitialized());
    EXPECT_EQ(fake.group->contextCount(), 2u);
    EXPECT_EQ(fake.group->context(0), second.p()) << "the other contexts keep their order";
    EXPECT_EQ(fake.group->context(1), third.p());
    EXPECT_EQ(fake.gl->initializeCount, 1);

    const size_t before = log.events().size();
    // The first request for functions after that shutdown runs the table again, now with the
    // second context as the initialising one. The following requests, from either context, find
    // the work done and leave the count at 2.
    EXPECT_EQ(second->functions(), fake.gl);
    EXPECT_EQ(fake.gl->initializeCount, 2);
    EXPECT_EQ(messages(log).back(), "Re-initializing OpenGL functions in context group");
    EXPECT_EQ(second->functions(), fake.gl);
    EXPECT_EQ(third->functions(), fake.gl);
    EXPECT_EQ(fake.gl->initializeCount, 2);
    EXPECT_EQ(log.events().size(), before + 1);

    // Shutting down a context that did not initialise the table changes nothing.
    fake.group->contextAboutToBeShutdown(third.p());
    EXPECT_EQ(second->functions(), fake.gl);
    EXPECT_EQ(fake.gl->initializeCount, 2);
    // With no context left the group becomes uninitialised, although the third context's shutdown
    // just before had no such effect.
    fake.group->contextAboutToBeShutdown(second.p());
    EXPECT_FALSE(fake.group->isContextGroupInitialized());
}

TEST(OpenGLContextGroup, ReinitialisationThatProbesOtherValuesIsReported) {
    AssertRecorder recorder(0);
    RecordingGroup fake;
    wvk::ref<TestContext> second = new TestContext(fake.group.p());
    fake.group->contextAboutToBeShutdown(fake.context.p());
    // The table will now probe 4.1, while the group still stores the values of its first run. The
    // new info strings change only the version; vendor and renderer stay the same, so they add no
    // report below.
    fake.gl->reportedCapabilities.configureOpenGLSupport(4, 1, false);
    fake.gl->reportedInfo.setOpenGLStrings("4.1 other", "Recorder", "Recording renderer");
    second->current = false;

    EXPECT_EQ(second->functions(), fake.gl);
    // Three separate checks fail in this order: the context is not current, the capabilities
    // differ, and the version string differs. They only report, and the caller still gets the
    // table.
    EXPECT_EQ(recorder.take(),
              (std::vector<std::string>{"currentContext->isCurrent()", "newCapabilities == m_capabilities",
                                        "newInfo.version() == m_info.version()"}));
    EXPECT_EQ(second->capabilities().majorVersion(), 3u) << "the group keeps the records it probed first";
    second->current = true;
    fake.group->contextAboutToBeShutdown(second.p());
}

TEST(OpenGLContextGroup, LastContextShutdownDeletesResourcesAndAllowsANewStart) {
    RecordingGroup fake;
    const float data[3] = {1, 2, 3};
    // The buffer takes name 1 and the texture name 2, which is how the two deletions below can be
    // told apart.
    fake.context->resourceManager()->getOrCreateManagedBufferObject(fake.context.p(), 0x8892, sizeof(data), data);
    wvk::ref<wvk::OglRcTexture> texture = fake.context->resourceManager()->newOglRcTexture(fake.context.p());
    ASSERT_TRUE(texture.notNull());
    // Throws away the creation calls, so that the next comparison holds only what the shutdown
    // does.
    fake.calls();

    fake.group->contextAboutToBeShutdown(fake.context.p());
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glDeleteBuffers", 1, GLName{1}),
                                                      Call("glDeleteTextures", 1, GLName{2})}));
    EXPECT_FALSE(fake.group->resourceManager()->hasAnyOpenGLResources());
    EXPECT_FALSE(fake.group->isContextGroupInitialized());
    // The test's own reference outlives the shutdown, but the wrapper has lost its name. Code that
    // keeps wrappers past this point must expect 0.
    EXPECT_EQ(texture->oglId(), 0u);
    EXPECT_EQ(fake.group->capabilities(), wvk::OpenGLCapabilities()) << "probed capabilities are reset";
    EXPECT_EQ(fake.group->info().version(), "3.3 recording") << "the info stays";

    wvk::ref<TestContext> next = new TestContext(fake.group.p());
    EXPECT_TRUE(next->functions() == fake.gl);
    EXPECT_TRUE(fake.group->initializeContextGroup(next.p()));
    // The restart runs the same table exactly once more, and the capabilities that the shutdown
    // had reset are filled in again.
    EXPECT_EQ(fake.gl->initializeCount, 2);
    EXPECT_EQ(next->capabilities(), fake.gl->reportedCapabilities);
    fake.group->contextAboutToBeShutdown(next.p());
}

TEST(OpenGLContextGroup, UninitialisedLastContextDeletesNothing) {
    wvk::ref<wvk::OpenGLContextGroup> group = new wvk::OpenGLContextGroup;
    RecordingFunctions* gl = new RecordingFunctions;
    group->setOpenGLFunctions(gl);
    wvk::ref<TestContext> context = new TestContext(group.p());
    // Resources made before initialisation stay with the manager.
    wvk::ref<wvk::OglRcProgram> program = group->resourceManager()->newOglRcProgram(context.p());
    // Only the manager holds the program now, and its name is still live.
    program = nullptr;
    {
        AssertRecorder recorder(0);
        // The group was never initialised, so this shutdown deletes nothing and reports the
        // resource left behind. The log below confirms it: one creation and no deletion.
        group->contextAboutToBeShutdown(context.p());
        EXPECT_EQ(recorder.take(), std::vector<std::string>{"!m_resourceManager->hasAnyOpenGLResources()"});
    }
    EXPECT_EQ(gl->log.take(), std::vector<std::string>{Call("glCreateProgram")});
    // Deleting needs a context, and the old one has left the group. Without this cleanup the
    // program's wrapper would be destroyed with a live name, which is itself a failed assertion.
    wvk::ref<TestContext> cleaner = new TestContext(group.p());
    group->resourceManager()->deleteAllOpenGLResources(cleaner.p());
    group->contextAboutToBeShutdown(cleaner.p());
}

TEST(OpenGLContextGroup, ForcedCapabilitiesReplaceTheProbedOnesInCapabilitiesAndInfo) {
    RecordingGroup fake;
    wvk::OpenGLCapabilities forced;
    forced.configureOpenGLSupport(3, 1, false);
    // The forced record is kept beside the probed one. The group and its contexts answer with the
    // forced values, while the info wraps the probed version string in the forced text and passes
    // the other fields through.
    fake.group->forceCapabilities(forced);
    EXPECT_EQ(fake.group->capabilities(), forced);
    EXPECT_EQ(fake.context->capabilities(), forced);

    wvk::OpenGLInfo info = fake.group->info();
    EXPECT_EQ(info.version(), "FORCED ver: 3.1, ff: false [org: 3.3 recording]");
    EXPECT_EQ(info.vendor(), "Recorder");
    EXPECT_EQ(info.renderer(), "Recording renderer");
    EXPECT_EQ(info.backendDetails(), "RecordingFunctions");

    forced.configureOpenGLSupport(1, 5, true);
    fake.group->forceCapabilities(forced);
    // Forcing again replaces the earlier forced values. The brackets still hold the probed 3.3
    // string and not the text made for 3.1, so the wrapping does not pile up.
    EXPECT_EQ(fake.group->info().version(), "FORCED ver: 1.5, ff: true [org: 3.3 recording]");

    // The probed record is still the one a re-initialisation is compared with.
    wvk::ref<TestContext> second = new TestContext(fake.group.p());
    fake.group->contextAboutToBeShutdown(fake.context.p());
    AssertRecorder recorder(0);
    // This request runs the table again, because the initialising context is gone. Comparing with
    // the forced 1.5 would have failed the capabilities check.
    EXPECT_EQ(second->functions(), fake.gl);
    EXPECT_TRUE(recorder.take().empty());
    fake.group->contextAboutToBeShutdown(second.p());
}

TEST(OpenGLContextGroup, ReplacingTheTableDeletesThePreviousOne) {
    struct CountedTable : RecordingFunctions {
        explicit CountedTable(int* deleted) : m_deleted(deleted) {}
        // Counts destructions through a pointer, so the counter has to outlive the table. It is
        // declared outside the scope that holds the group for that reason.
        ~CountedTable() override { ++*m_deleted; }
        int* m_deleted;
    };
    int deleted = 0;
    {
        wvk::ref<wvk::OpenGLContextGroup> group = new wvk::OpenGLContextGroup;
        CountedTable* first = new CountedTable(&deleted);
        group->setOpenGLFunctions(first);
        // Setting the table that is already installed must not delete it, or the group would be
        // left with a dangling pointer.
        group->setOpenGLFunctions(first);
        EXPECT_EQ(deleted, 0);
        // A different table replaces the first, which is deleted at once: the count goes from 0 to
        // 1. The end of the scope destroys the group and its second table, which makes 2.
        group->setOpenGLFunctions(new CountedTable(&deleted));
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 2) << "the group deletes its table";
}

TEST(OpenGLContextGroup, MisuseIsReportedWithoutCrashing) {
    AssertRecorder recorder(0);
    wvk::ref<wvk::OpenGLContextGroup> group = new wvk::OpenGLContextGroup;
    wvk::ref<wvk::OpenGLContextGroup> other = new wvk::OpenGLContextGroup;
    wvk::ref<TestContext> foreign = new TestContext(other.p());

    EXPECT_FALSE(group->initializeContextGroup(nullptr));
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"currentContext"});
    // A context that belongs elsewhere is reported and otherwise left alone: it stays in its own
    // group.
    group->contextAboutToBeShutdown(foreign.p());
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"containsContext(currentContextToShutdown)"});
    EXPECT_EQ(foreign->group(), other.p()) << "a context of another group keeps its group";
    EXPECT_EQ(group->context(3), nullptr);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"index < m_contexts.size()"});

    // A context the caller holds no reference of its own to is reported, then removed.
    TestContext* unheld = new TestContext(group.p());
    group->contextAboutToBeShutdown(unheld);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"currentContextToShutdown->refCount() > 1"});
    EXPECT_EQ(group->contextCount(), 0u);

    // Without a group a context still answers, through the empty table.
    wvk::ref<TestContext> detached = new TestContext(nullptr);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"contextGroup"});
    EXPECT_NE(detached->functions(), nullptr);
    EXPECT_EQ(detached->functions()->glGetError(), 0u);
    EXPECT_EQ(detached->capabilities(), wvk::OpenGLCapabilities());
    EXPECT_EQ(detached->resourceManager(), nullptr);
    // One report for each of the four queries above: functions twice, then capabilities, then
    // resourceManager.
    EXPECT_EQ(recorder.take(),
              (std::vector<std::string>{"m_contextGroup", "m_contextGroup", "m_contextGroup", "m_contextGroup"}));

    // Before any table is installed a context's calls go nowhere.
    wvk::ref<TestContext> early = new TestContext(group.p());
    EXPECT_EQ(early->functions()->glCreateProgram(), 0u);

    EXPECT_EQ(early->currentFramebufferObject(), 0u);
    early->setCurrentFramebufferObject(3);
    EXPECT_EQ(early->defaultFramebufferObject(), 0u);
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"ASSERT:  'Deprecated, will be removed.'",
                                                         "ASSERT:  'Deprecated, will be removed.'"}));
    group->contextAboutToBeShutdown(early.p());
    other->contextAboutToBeShutdown(foreign.p());
    // Both groups are emptied in the regular way, by contexts that the test holds references to,
    // so the final shutdowns add no report.
    EXPECT_TRUE(recorder.take().empty());
}

TEST(OpenGLContextGroup, DestroyingTheGroupReleasesItsContexts) {
    // Declared outside the scope so that the context outlives its group. The group's destruction
    // has to clear the context's pointer to it, which would otherwise dangle, and drop its
    // reference.
    wvk::ref<TestContext> context;
    {
        wvk::ref<wvk::OpenGLContextGroup> group = new wvk::OpenGLContextGroup;
        context = new TestContext(group.p());
        EXPECT_TRUE(group->initializeContextGroup(context.p()));
    }
    EXPECT_EQ(context->group(), nullptr);
    EXPECT_EQ(context->refCount(), 1);
}

} // namespace
} // namespace open_gl_context_group_test
