/*
 * Gathers log events in one vector behind a mutex, which log() fills and events() copies out;
 * lines() formats such a copy.
 */
#pragma once

#include "wvk/LogDestination.h"
#include "wvk/Mutex.h"

#include <string>
#include <vector>

// Keeps every event it receives.
class RecordingDestination : public wvk::LogDestination {
public:
    void log(const wvk::LogEvent& logEvent) override {
        wvk::Mutex::ScopedLock lock(m_mutex);
        m_events.push_back(logEvent);
    }
    wvk::String targetName() const override { return "Recording"; }

    std::vector<wvk::LogEvent> events() {
        wvk::Mutex::ScopedLock lock(m_mutex);
        // The copy is made before the lock is released, so later log() calls don't change what the
        // caller holds.
        return m_events;
    }
    // "level:source:message" of each event, in order.
    std::vector<std::string> lines() {
        std::vector<std::string> result;
        // Takes no lock here: the loop walks the snapshot events() returned, so logging isn't
        // blocked while the text is built.
        for (const wvk::LogEvent& e : events()) {
            result.push_back(std::to_string(e.level()) + ":" + e.source().toStdString() + ":" +
                             e.message().toStdString());
        }
        return result;
    }

private:
    wvk::Mutex m_mutex;
    std::vector<wvk::LogEvent> m_events;
};
