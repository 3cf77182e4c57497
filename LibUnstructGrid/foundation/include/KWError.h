#pragma once

// Error record that kernel operations fill through an optional trailing
// KWError* (null when the caller does not care): either a code, or the
// user-defined-message code with a free text.

#include "KWString.h"
#include "KWTypes.h"

inline constexpr KWint KW_ERR_NOT_SET = 0;
inline constexpr KWint KW_ERR_USER_DEFINED_MESSAGE = 2;

class KWError {
public:
    KWError() : m_code(KW_ERR_NOT_SET) {}

    // Codes 0 and 2 are refused by an assertion (use SetUserDefinedMessage
    // for a text); when the assertion lets execution go on the code is stored
    // anyway. The message is left as it was.
    static void SetError(KWError* error, KWint errorCode);
    static void SetUserDefinedMessage(KWError* error, const KWString& message);

    KWint GetCode() const { return m_code; }
    const KWString& GetMessage() const { return m_message; }

private:
    KWint m_code;
    KWString m_message;
};
