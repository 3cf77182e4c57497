/*
 * Writes an error code, and for user text a message too, into a caller's record, which may be
 * null.
 */
#include "KWError.h"

#include "wvk/Assert.h"

namespace {

// The source name the assertion reports for misuse of the error record.
const char* const kAssertSource = "LibUnstructGrid/KWOError";

} // namespace

void KWError::SetError(KWError* error, KWint errorCode)
{
    if (errorCode == KW_ERR_NOT_SET) {
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "errorCode != KW_ERR_NOT_SET", nullptr);
    } else if (errorCode == KW_ERR_USER_DEFINED_MESSAGE) {
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "errorCode != KW_ERR_USER_DEFINED_MESSAGE", nullptr);
    }
    // If the report above returns, a rejected code is still stored here, and m_message keeps
    // whatever text it had.
    if (error) {
        error->m_code = errorCode;
    }
}

void KWError::SetUserDefinedMessage(KWError* error, const KWString& message)
{
    if (error) {
        error->m_code = KW_ERR_USER_DEFINED_MESSAGE;
        error->m_message = message;
    }
}
