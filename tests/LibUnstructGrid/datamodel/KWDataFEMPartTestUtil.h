/*
 * Builds small node sets and element stores from literal lists, keeps them alive by reference
 * count, and captures a logger's output for comparison. The Make functions return raw objects that
 * carry no counted reference yet, so a test passes them to Held or to an owner at once. LogCapture
 * swaps a logger's level and destination while it lives, and Lines turns the recorded events into
 * strings.
 */
#pragma once

// Small fixtures for the FEM part and geometry tests.

#include "KWODataFEMGeometry.h"

#include "KWNodes.h"
#include "RecordingDestination.h"

#include "wvk/LogManager.h"

#include <string>
#include <vector>

namespace femparttest {

// Holds one reference for the test's lifetime.
template <class T>
class Held {
public:
    explicit Held(T* object) : m_object(object) { m_object->AddRef(); }
    ~Held() { m_object->Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return m_object; }
    T* get() const { return m_object; }

private:
    T* m_object;
};

inline KWNodes* MakeNodes(const std::vector<KWVector>& points, const std::vector<int>& ids = {})
{
    // The flag decides whether the set keeps ids; without it, a later request for node ids yields
    // -1. A non-empty ids list needs an entry for each point, since ids[i] is read unchecked.
    KWNodes* nodes = new KWNodes(!ids.empty());
    for (size_t i = 0; i < points.size(); ++i)
        nodes->AddNode(points[i], ids.empty() ? -1 : ids[i]);
    return nodes;
}

inline std::vector<KWVector> UnitCubePoints(const KWVector& offset = KWVector())
{
    std::vector<KWVector> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                    {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (KWVector& p : points)
        p += offset;
    return points;
}

struct TestElement {
    int type;
    std::vector<int> nodes;
    int id;
};

inline KWDataFEMElements* MakeElements(const std::vector<TestElement>& elements)
{
    KWDataFEMElements* store = new KWDataFEMElements();
    for (const TestElement& e : elements)
        store->AddElement(e.type, e.nodes.data(), static_cast<int>(e.nodes.size()), e.id, -1);
    return store;
}

// Records what one logger passes at a chosen level; restores the logger.
class LogCapture {
public:
    // The previous level and destination are read before the body changes them. m_logger has to
    // stay declared first, because the other initialisers use it.
    LogCapture(const char* name, int level)
        : m_logger(wvk::LogManager::instance()->logger(name)), m_previousLevel(m_logger->level()),
          m_previousDestination(m_logger->destination()), m_recorder(new RecordingDestination)
    {
        m_logger->setLevel(level);
        m_logger->setDestination(m_recorder.p());
    }
    // Nested captures of one logger must end innermost first, or the logger is left with another
    // capture's settings.
    ~LogCapture()
    {
        m_logger->setLevel(m_previousLevel);
        m_logger->setDestination(m_previousDestination.p());
    }
    std::vector<wvk::LogEvent> events() { return m_recorder->events(); }

private:
    wvk::Logger* m_logger;
    int m_previousLevel;
    wvk::ref<wvk::LogDestination> m_previousDestination;
    wvk::ref<RecordingDestination> m_recorder;
};

// "level:message" of each event.
inline std::vector<std::string> Lines(LogCapture& log)
{
    std::vector<std::string> lines;
    for (const wvk::LogEvent& e : log.events())
        lines.push_back(std::to_string(e.level()) + ":" + e.message().toStdString());
    return lines;
}

} // namespace femparttest
