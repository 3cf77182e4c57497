/*
 * Hands a failed assertion to the framework's reporter, then returns false to the caller.
 */
#include "qen/AssertHelper.h"

#include "wvk/Assert.h"

namespace qen {

bool AssertHelper::handleFailedAssert(const char* fileName, int lineNumber, const char* expr, const char* msg) {
    wvk::Assert::reportFailedAssert(fileName, lineNumber, expr, msg);
    return false;
}

} // namespace qen
