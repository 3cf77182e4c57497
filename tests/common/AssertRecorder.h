#pragma once

#include "wvk/Assert.h"
#include "wvk/LogManager.h"

#include <string>
#include <vector>

// Sets a report mode and records the texts the report routine logs to the
// logger "qen.wvk"; restores mode 1 and that logger's level and destination
// when it goes out of scope.
class AssertRecorder {
public:
    explicit AssertRecorder(int mode = 0) : m_manager(wvk::LogManager::instance()) {
        texts().clear();
        wvk::Logger* logger = m_manager->logger("qen.wvk");
        m_previousLevel = logger->level();
        m_previousDestination = logger->destination();
        logger->setLevel(1);
        logger->setDestination(new Recorder);
        wvk::Assert::setReportMode(mode);
    }
    ~AssertRecorder() {
        wvk::Assert::setReportMode(1);
        wvk::Logger* logger = m_manager->logger("qen.wvk");
        logger->setLevel(m_previousLevel);
        logger->setDestination(m_previousDestination.p());
    }
    AssertRecorder(const AssertRecorder&) = delete;
    AssertRecorder& operator=(const AssertRecorder&) = delete;

    // The checked expressions reported since the last call, in order.
    std::vector<std::string> take() {
        std::vector<std::string> exprs;
        for (const std::string& text : texts()) {
            const std::string prefix = "ASSERT:  (";
            if (text.compare(0, prefix.size(), prefix) == 0 && text.back() == ')') {
                exprs.push_back(text.substr(prefix.size(), text.size() - prefix.size() - 1));
            } else {
                exprs.push_back(text);
            }
        }
        texts().clear();
        return exprs;
    }

    static std::vector<std::string>& texts() {
        static std::vector<std::string> s;
        return s;
    }

private:
    struct Recorder : wvk::LogDestination {
        void log(const wvk::LogEvent& logEvent) override {
            if (logEvent.level() == 1) texts().push_back(logEvent.message().toStdString());
        }
        wvk::String targetName() const override { return "AssertRecorder"; }
    };

    wvk::ref<wvk::LogManager> m_manager;
    int m_previousLevel = 0;
    wvk::ref<wvk::LogDestination> m_previousDestination;
};
