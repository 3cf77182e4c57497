#pragma once

// Errors of the public format interface: logged to "qen.comp.kwfx", built
// only when that logger admits errors, with the reporting function's code
// location.

#include "wvk/Assert.h"
#include "wvk/LogManager.h"
#include "wvk/String.h"

#define QEN_KWFX_LOG_ERROR(message) WVK_LOG_ERROR("qen.comp.kwfx", ::wvk::String(message))
// Where nothing may be thrown (memory ran out): dropped when it cannot be made.
#define QEN_KWFX_LOG_ERROR_NOTHROW(message) WVK_LOG_ERROR_NOTHROW("qen.comp.kwfx", message)
#define QEN_KWFX_LOG_WARNING_NOTHROW(message) WVK_LOG_WARNING_NOTHROW("qen.comp.kwfx", message)
