/*
 * Carries a source file name, function name and line number, for example for a log message. The
 * object stores the text pointers, not copies of the texts, so the strings must outlive it, as
 * literals such as __FILE__ do. The text accessors build a temporary framework location on each
 * call and return its answer, while lineNumber reads the field directly.
 */
#include "qen/CodeLocation.h"

#include "wvk/CodeLocation.h"

#include <utility>

namespace qen {

namespace {

// The framework form, whose reading of the texts the public one shares.
wvk::CodeLocation framework(const char* fileName, const char* functionName, int lineNumber) {
    return wvk::CodeLocation(fileName, functionName, nullptr, lineNumber);
}

} // namespace

CodeLocation::CodeLocation() : m_fileName(""), m_functionName(""), m_lineNumber(-1) {}

CodeLocation::CodeLocation(const char* fileName, const char* functionName, int lineNumber)
    : m_fileName(fileName), m_functionName(functionName), m_lineNumber(lineNumber) {}

CodeLocation::CodeLocation(const CodeLocation& other) = default;

CodeLocation& CodeLocation::operator=(CodeLocation other) {
    // The parameter is already a copy, so swapping with it also handles self-assignment.
    swap(other);
    return *this;
}

void CodeLocation::swap(CodeLocation& other) {
    std::swap(m_fileName, other.m_fileName);
    std::swap(m_functionName, other.m_functionName);
    std::swap(m_lineNumber, other.m_lineNumber);
}

const char* CodeLocation::fileName() const {
    return framework(m_fileName, m_functionName, m_lineNumber).fileName();
}

const char* CodeLocation::functionName() const {
    return framework(m_fileName, m_functionName, m_lineNumber).functionName();
}

const char* CodeLocation::shortFileName() const {
    return framework(m_fileName, m_functionName, m_lineNumber).shortFileName();
}

int CodeLocation::lineNumber() const {
    return m_lineNumber;
}

} // namespace qen
