#pragma once

#include "qen/CoreExport.h"

namespace qen {

// Entry into the library's failed-check report for application code. What
// happens after the report is logged follows the failed-assert action given
// to CoreComponent::initialize.
class QEN_CORE_EXPORT AssertHelper {
public:
    // Returns false when the action lets execution continue.
    static bool handleFailedAssert(const char* fileName, int lineNumber, const char* expr, const char* msg);
};

} // namespace qen

#define QEN_ASSERT(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) ::qen::AssertHelper::handleFailedAssert(__FILE__, __LINE__, #cond, nullptr);                      \
    } while (0)
#define QEN_ASSERT_MSG(cond, msg)                                                                                      \
    do {                                                                                                               \
        if (!(cond)) ::qen::AssertHelper::handleFailedAssert(__FILE__, __LINE__, #cond, (msg));                        \
    } while (0)
