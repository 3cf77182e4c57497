#pragma once

// Error messages of the archive access object: built only when its logger
// admits errors, with the code location of the calling member.

#include "wvk/CodeLocation.h"
#include "wvk/String.h"

#define KWFX_LOG_ERROR(message)                                                                \
    do {                                                                                       \
        if (m_logger->level() >= 1) m_logger->log(::wvk::String(message), 1, WVK_CODE_LOCATION); \
    } while (0)
