#pragma once

// A recording OpenGL function table for exact call sequences: every call is
// logged with its arguments as text, results are scripted per entry point,
// and generated names come from a counter (or stay untouched).

#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLFunctions.h"
#include "wvk/OpenGLInfo.h"

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// The one name a call passes behind a const name pointer, as the log shows it.
struct GLName {
    GLuint value;
};

namespace glrec {

inline std::string formatArg(GLName name) {
    return "[" + std::to_string(name.value) + "]";
}

// Values in decimal, floats as a stream writes them, const pointers by
// address ("null" when null), names behind a const name pointer as "[n]",
// C texts quoted, and out-parameters (non-const pointers) as "out".
template <typename T>
typename std::enable_if<std::is_arithmetic<T>::value, std::string>::type formatArg(T value) {
    if (std::is_floating_point<T>::value) {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    if (std::is_signed<T>::value) return std::to_string(static_cast<long long>(value));
    return std::to_string(static_cast<unsigned long long>(value));
}
inline std::string formatArg(const GLuint* names) {
    return names ? "[" + std::to_string(*names) + "]" : "null";
}
inline std::string formatArg(const char* text) {
    return text ? "\"" + std::string(text) + "\"" : "null";
}
inline std::string formatArg(char*) {
    return "out";
}
inline std::string formatArg(std::nullptr_t) {
    return "null";
}
template <typename T>
std::string formatArg(const T* pointer) {
    if (!pointer) return "null";
    char text[32];
    std::snprintf(text, sizeof(text), "%p", static_cast<const void*>(pointer));
    return text;
}
template <typename T>
std::string formatArg(T*) {
    return "out";
}

template <typename... A>
std::string formatCall(const char* name, const A&... args) {
    std::string text = std::string(name) + "(";
    bool first = true;
    (void)first;
    ((text += (first ? "" : ", ") + formatArg(args), first = false), ...);
    return text + ")";
}

} // namespace glrec

// The text the recording table logs for such a call.
template <typename... A>
std::string Call(const char* name, const A&... args) {
    return glrec::formatCall(name, args...);
}

// A shared log of calls, with scripted results per entry point name.
struct GLCallLog {
    std::vector<std::string> calls;
    std::map<std::string, std::deque<long long>> results;

    // glGetError yields these codes, then 0.
    void pushErrors(std::initializer_list<unsigned int> codes) {
        for (unsigned int c : codes) results["glGetError"].push_back(c);
    }
    bool nextResult(const std::string& name, long long* value) {
        auto it = results.find(name);
        if (it == results.end() || it->second.empty()) return false;
        *value = it->second.front();
        it->second.pop_front();
        return true;
    }
    template <typename R, typename... A>
    R handle(const char* name, const A&... args) {
        calls.push_back(glrec::formatCall(name, args...));
        if constexpr (std::is_void<R>::value) {
            return;
        } else if constexpr (std::is_pointer<R>::value) {
            return nullptr;
        } else {
            long long value = 0;
            nextResult(name, &value);
            return static_cast<R>(value);
        }
    }
    // The calls since the last take.
    std::vector<std::string> take() {
        std::vector<std::string> result;
        result.swap(calls);
        return result;
    }
};

// Generated entry points: log the call, return the scripted result (or 0).
#define GLREC_ENTRY(result, name, params, args)                                                                        \
    result name params override {                                                                                      \
        return callThrough<result>(#name, std::forward_as_tuple args);                                                 \
    }

#define GLREC_CALL_THROUGH                                                                                             \
    template <typename R, typename Tuple>                                                                              \
    R callThrough(const char* name, const Tuple& args) {                                                               \
        return std::apply([this, name](const auto&... a) { return m_log->handle<R>(name, a...); }, args);              \
    }

class RecordingFunctionsFF : public wvk::OpenGLFunctions_FF {
public:
    explicit RecordingFunctionsFF(GLCallLog* log) : m_log(log) {}
    WVK_OPENGL_FF_FUNCTIONS(GLREC_ENTRY)

private:
    GLREC_CALL_THROUGH
    GLCallLog* m_log;
};

class RecordingFunctionsBase : public wvk::OpenGLFunctions {
public:
    explicit RecordingFunctionsBase(GLCallLog* log) : m_log(log) {}
    WVK_OPENGL_FUNCTIONS(GLREC_ENTRY)

protected:
    GLREC_CALL_THROUGH
    GLCallLog* m_log;
};

// The recording table. `initialize` reports the configured records; the
// generating entry points hand out names from a counter unless
// generateNames is off, and no query writes its out-parameter.
class RecordingFunctions : public RecordingFunctionsBase {
public:
    RecordingFunctions();

    bool initialize(wvk::OpenGLContext* currentContext, wvk::OpenGLCapabilities* capabilities,
                    wvk::OpenGLInfo* info) override;
    wvk::OpenGLFunctions_FF* fixedFunction() override { return hasFixedFunction ? &m_ff : nullptr; }
    void* extensionFunctions() override { return nullptr; }

    void glGenBuffers(GLsizei n, GLuint* buffers) override;
    void glGenTextures(GLsizei n, GLuint* textures) override;
    void glGenRenderbuffers(GLsizei n, GLuint* renderbuffers) override;
    void glGenFramebuffers(GLsizei n, GLuint* framebuffers) override;
    GLuint glCreateShader(GLenum type) override;
    GLuint glCreateProgram() override;

    GLCallLog log;
    bool generateNames = true;
    GLuint nextName = 1;
    bool hasFixedFunction = false;

    bool initializeResult = true;
    int initializeCount = 0;
    wvk::OpenGLCapabilities reportedCapabilities;
    wvk::OpenGLInfo reportedInfo;

private:
    void generate(GLsizei n, GLuint* names);
    GLuint created(const char* name);

    RecordingFunctionsFF m_ff;
};

// A context whose "current" flag the test sets.
class TestContext : public wvk::OpenGLContext {
public:
    explicit TestContext(wvk::OpenGLContextGroup* group) : wvk::OpenGLContext(group) {}
    void makeCurrent() override { current = true; }
    bool isCurrent() const override { return current; }

    bool current = true;
};
