#pragma once

#include "qen/CoreExport.h"

namespace qen {

// Source position of a log message. The texts are borrowed (normally string
// literals) and never copied.
class QEN_CORE_EXPORT CodeLocation {
public:
    CodeLocation();
    CodeLocation(const char* fileName, const char* functionName, int lineNumber);
    CodeLocation(const CodeLocation& other);
    CodeLocation& operator=(CodeLocation other);
    void swap(CodeLocation& other);

    const char* fileName() const;
    const char* functionName() const;
    // The file name after its last '/'.
    const char* shortFileName() const;
    int lineNumber() const;

private:
    const char* m_fileName;
    const char* m_functionName;
    int m_lineNumber;
};

} // namespace qen

#define QEN_CODE_LOCATION ::qen::CodeLocation(__FILE__, __PRETTY_FUNCTION__, __LINE__)
