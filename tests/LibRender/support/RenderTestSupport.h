#pragma once

#include "RecordingDestination.h"
#include "RecordingFunctions.h"

#include "wvk/LogManager.h"
#include "wvk/OpenGLContextGroup.h"

#include <string>
#include <vector>

// Records what one logger passes at a chosen level; restores the logger.
class LogCapture {
public:
    LogCapture(const char* name, int level)
        : m_logger(wvk::LogManager::instance()->logger(name)), m_previousLevel(m_logger->level()),
          m_previousDestination(m_logger->destination()), m_recorder(new RecordingDestination) {
        m_logger->setLevel(level);
        m_logger->setDestination(m_recorder.p());
    }
    ~LogCapture() {
        m_logger->setLevel(m_previousLevel);
        m_logger->setDestination(m_previousDestination.p());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // "level:source:message" of each event.
    std::vector<std::string> lines() { return m_recorder->lines(); }
    std::vector<wvk::LogEvent> events() { return m_recorder->events(); }

private:
    wvk::Logger* m_logger;
    int m_previousLevel;
    wvk::ref<wvk::LogDestination> m_previousDestination;
    wvk::ref<RecordingDestination> m_recorder;
};

// A group with the recording table installed and one initialised, current
// context; the context is shut down (and the group's resources deleted) at
// the end unless the test did so.
struct RecordingGroup {
    RecordingGroup() : group(new wvk::OpenGLContextGroup), gl(new RecordingFunctions) {
        group->setOpenGLFunctions(gl);
        context = new TestContext(group.p());
        group->initializeContextGroup(context.p());
        gl->log.take();
    }
    ~RecordingGroup() {
        if (context->group()) {
            context->current = true;
            group->contextAboutToBeShutdown(context.p());
        }
    }
    RecordingGroup(const RecordingGroup&) = delete;
    RecordingGroup& operator=(const RecordingGroup&) = delete;

    std::vector<std::string> calls() { return gl->log.take(); }

    wvk::ref<wvk::OpenGLContextGroup> group;
    RecordingFunctions* gl; // owned by the group
    wvk::ref<TestContext> context;
};
