#pragma once

namespace wvk {

namespace internal {

class AssertHandler {
public:
    virtual ~AssertHandler() = default;
    virtual void report(const char* fileName, int lineNumber, const char* expr, const char* msg) = 0;
};

// Prints the failed check to the standard error stream and aborts.
class AssertHandlerConsole : public AssertHandler {
public:
    void report(const char* fileName, int lineNumber, const char* expr, const char* msg) override;
};

} // namespace internal

// Report modes: 0 continue, 1 console handler (print and abort), 3 throw std::logic_error.
class Assert {
public:
    static void setReportMode(int mode);
    static int reportMode();
    static void reportFailedAssert(const char* fileName, int lineNumber, const char* expr, const char* msg);
};

} // namespace wvk

// Checks a condition; on failure reports the expression text (or the given text).
#define WVK_ASSERT(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) ::wvk::Assert::reportFailedAssert(__FILE__, __LINE__, #cond, nullptr);                            \
    } while (0)
#define WVK_ASSERT_MSG(cond, msg)                                                                                      \
    do {                                                                                                               \
        if (!(cond)) ::wvk::Assert::reportFailedAssert(__FILE__, __LINE__, #cond, (msg));                              \
    } while (0)
// For checks whose reported text differs from the code that tests it.
#define WVK_ASSERT_TEXT(cond, text)                                                                                    \
    do {                                                                                                               \
        if (!(cond)) ::wvk::Assert::reportFailedAssert(__FILE__, __LINE__, (text), nullptr);                           \
    } while (0)
#define WVK_FAIL_MSG(msg) ::wvk::Assert::reportFailedAssert(__FILE__, __LINE__, nullptr, (msg))
