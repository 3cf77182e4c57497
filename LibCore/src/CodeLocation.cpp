/*
 * Records a source position as three string pointers and a line number. The text is not copied, so
 * the strings passed in must outlive the object and its copies. Null pointers are accepted and
 * read back as empty strings.
 */
#include "wvk/CodeLocation.h"

#include <cstring>
#include <utility>

namespace wvk {

CodeLocation::CodeLocation() : m_fileName(""), m_functionName(""), m_shortFunctionName(""), m_lineNumber(-1) {}

CodeLocation::CodeLocation(const char* fileName, const char* functionName, const char* shortFunctionName,
                           int lineNumber)
    : m_fileName(fileName), m_functionName(functionName), m_shortFunctionName(shortFunctionName),
      m_lineNumber(lineNumber) {}

// The argument is already a copy, so swapping with it also handles self-assignment.
CodeLocation& CodeLocation::operator=(CodeLocation other) {
    swap(other);
    return *this;
}

void CodeLocation::swap(CodeLocation& other) {
    std::swap(m_fileName, other.m_fileName);
    std::swap(m_functionName, other.m_functionName);
    std::swap(m_shortFunctionName, other.m_shortFunctionName);
    std::swap(m_lineNumber, other.m_lineNumber);
}

const char* CodeLocation::fileName() const {
    return m_fileName ? m_fileName : "";
}
const char* CodeLocation::functionName() const {
    return m_functionName ? m_functionName : "";
}
const char* CodeLocation::shortFunctionName() const {
    return m_shortFunctionName ? m_shortFunctionName : "";
}

// Returns a pointer into the stored name, after its last '/': "src/a.cpp" gives "a.cpp", and a
// name without a slash is returned whole.
const char* CodeLocation::shortFileName() const {
    if (!m_fileName) return "";
    const char* slash = std::strrchr(m_fileName, '/');
    return slash ? slash + 1 : m_fileName;
}

} // namespace wvk
