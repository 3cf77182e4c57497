#pragma once

namespace wvk {

// Source position carried by log messages and assertion reports.
// The texts are borrowed (normally string literals) and never copied.
class CodeLocation {
public:
    CodeLocation();
    CodeLocation(const char* fileName, const char* functionName, const char* shortFunctionName, int lineNumber);
    CodeLocation(const CodeLocation& other) = default;
    CodeLocation& operator=(CodeLocation other);
    void swap(CodeLocation& other);

    const char* fileName() const;
    const char* functionName() const;
    const char* shortFunctionName() const;
    const char* shortFileName() const;
    int lineNumber() const { return m_lineNumber; }

private:
    const char* m_fileName;
    const char* m_functionName;
    const char* m_shortFunctionName;
    int m_lineNumber;
};

} // namespace wvk

#define WVK_CODE_LOCATION ::wvk::CodeLocation(__FILE__, __PRETTY_FUNCTION__, __func__, __LINE__)
