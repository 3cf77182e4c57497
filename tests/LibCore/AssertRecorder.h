#pragma once

#include "wvk/Assert.h"

#include <string>
#include <vector>

// Sets a report mode and records the texts the report routine logs; restores
// mode 1 and the previous log sink when it goes out of scope.
class AssertRecorder {
public:
    explicit AssertRecorder(int mode = 0) {
        texts().clear();
        wvk::Assert::setReportMode(mode);
        m_previous = wvk::internal::setAssertLogSink(&record);
    }
    ~AssertRecorder() {
        wvk::internal::setAssertLogSink(m_previous);
        wvk::Assert::setReportMode(1);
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
    static void record(const char* text, const char*, int) { texts().push_back(text); }
    wvk::internal::AssertLogSink m_previous = nullptr;
};
