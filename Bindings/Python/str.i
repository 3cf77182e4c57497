// qen::Str const & parameters take a str, a bytes object (UTF-8 decoded, any
// other bytes one signed char a byte, where allowed: below) or a qen::Str
// handle. Texts keep their NUL characters: the library refuses a path or
// name holding one instead of reading it cut.

%{
#include "qen/Str.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace qen_py {

// A str's characters (NULs included) converted once into wide. False where
// Python cannot convert it; std::bad_alloc where wide cannot hold them.
inline bool wideFromUnicode(PyObject *text, std::wstring &wide) {
    // The size counts the terminator; the text may hold NULs of its own.
    const Py_ssize_t wideSize = PyUnicode_AsWideChar(text, NULL, 0);
    if (wideSize <= 0) return false;
    wide.resize(static_cast<size_t>(wideSize));
    if (PyUnicode_AsWideChar(text, &wide[0], wideSize) != wideSize - 1) return false;
    wide.resize(static_cast<size_t>(wideSize - 1));
    return true;
}

// Whether bytes are strict UTF-8 (no overlong form, no surrogate, nothing
// above U+10FFFF, no sequence cut short); if not, ValueError naming the
// first byte of the first sequence that is not, where Python's own decoder
// starts its error.
inline bool bytesAreUtf8(const char *text, Py_ssize_t n) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    Py_ssize_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        Py_ssize_t length = 1;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else if (lead >= 0x80) {
            length = 0;
        }
        bool formed = length > 0 && n - i >= length;
        if (formed && length > 1) formed = p[i + 1] >= low && p[i + 1] <= high;
        for (Py_ssize_t k = 2; formed && k < length; ++k) formed = (p[i + k] & 0xC0) == 0x80;
        if (!formed) {
            char message[80];
            std::snprintf(message, sizeof(message), "bytes are not UTF-8 (byte 0x%02X at position %lld)",
                          static_cast<unsigned>(lead), static_cast<long long>(i));
            // The text made first: PyErr_SetString would raise a ValueError
            // without it where memory runs out, not MemoryError.
            if (PyObject *value = PyUnicode_FromString(message)) {
                PyErr_SetObject(PyExc_ValueError, value);
                Py_DECREF(value);
            }
            return false;
        }
        i += length;
    }
    return true;
}

// Whether the map function named stores the key it is given: m[key] = x
// (a key with its value) does.
inline bool storesKey(const char *function, PyObject *args) {
    static const char setItem[] = "___setitem__";
    const size_t size = std::strlen(function), tail = sizeof(setItem) - 1;
    return size >= tail && std::strcmp(function + size - tail, setItem) == 0 && PyTuple_Check(args) &&
           PyTuple_GET_SIZE(args) == 3;
}

} // namespace qen_py
%}

// The conversion of a text argument. Where the Str is stored for Python to
// read back (strict), bytes must be UTF-8: bytes that are not would be taken
// one signed char a byte, characters above U+10FFFF that no read gives back.
%define QEN_STR_ARGUMENT(STRICT, TYPE...)
%typemap(in, noblock=1) TYPE (void *argp = 0, int res = 0, qen::Str temp) {
    if (PyUnicode_Check($input) || PyBytes_Check($input)) {
        // A str is converted once, into the characters the Str takes over:
        // a large text is held as wide characters once besides the Python
        // object. Memory running out raises MemoryError, as in a call.
        int converted = 0;
        try {
            if (PyUnicode_Check($input)) {
                std::wstring wide;
                if (qen_py::wideFromUnicode($input, wide)) {
                    qen::Str made(std::move(wide));
                    temp.swap(made);
                    converted = 1;
                }
            } else {
                char *bytes = 0;
                Py_ssize_t byteCount = 0;
                if (PyBytes_AsStringAndSize($input, &bytes, &byteCount) == 0 && bytes) {
                    if ((STRICT) && !qen_py::bytesAreUtf8(bytes, byteCount)) {
                        converted = -2;
                    } else {
                        qen::Str made(std::string(bytes, static_cast<size_t>(byteCount)));
                        temp.swap(made);
                        converted = 1;
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            converted = -1;
        } catch (const std::length_error&) {
            converted = -1;
        }
        if (converted == -2) SWIG_fail;
        if (converted < 0) {
            SWIG_exception_fail(SWIG_MemoryError, "Memory error");
        }
        if (!converted) {
            PyErr_Clear();
            if (PyUnicode_Check($input)) {
                SWIG_exception_fail(SWIG_ValueError, "Unicode conversion to wide character failed");
            }
            SWIG_exception_fail(SWIG_ValueError, "str conversion to char* failed");
        }
        $1 = &temp;
    } else {
        res = SWIG_ConvertPtr($input, &argp, $descriptor, %convertptr_flags);
        if (!SWIG_IsOK(res)) {
            %argument_fail(res, "$type", $symname, $argnum);
        }
        if (!argp) {
            %argument_nullref("$type", $symname, $argnum);
        }
        $1 = %reinterpret_cast(argp, $ltype);
    }
}
%enddef

// The library's own functions take bytes as they are: they refuse a text
// holding a byte that is not UTF-8 themselves, and log where it lies.
QEN_STR_ARGUMENT(false, const qen::Str &)
// A Str container's element, key or value and a new Str are read back by
// Python: there such bytes are refused. A map's key is stored by m[key] = x
// only; a lookup or deletion stores nothing and finds no such key.
QEN_STR_ARGUMENT(true, std::vector< qen::Str >::value_type const &)
QEN_STR_ARGUMENT(true, std::map< qen::Str, qen::Str >::mapped_type const &)
QEN_STR_ARGUMENT(%arg(qen_py::storesKey("$symname", args)), std::map< qen::Str, qen::Str >::key_type const &)
QEN_STR_ARGUMENT(%arg(qen_py::storesKey("$symname", args)), std::map< qen::Str, qen::Image const * >::key_type const &)
// qencore.Str(b) reaches the copy constructor.
QEN_STR_ARGUMENT(true, qen::Str const & other)

// A Str result is handed over to the new handle, not copied; when its
// handle cannot be made, it is freed (MemoryError).
%typemap(out, noblock=1) qen::Str {
    {
        qen::Str *made = new qen::Str();
        made->swap($1);
        $result = QenPy_NewOwned(made, $descriptor(qen::Str *), SWIG_POINTER_OWN);
        if (!$result) SWIG_fail;
    }
}

// Overload dispatch: what the conversion above takes, bytes included.
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING, noblock=1) const qen::Str & {
    $1 = (PyUnicode_Check($input) || PyBytes_Check($input) || strcmp(Py_TYPE($input)->tp_name, "Str") == 0) ? 1 : 0;
}

// Member setters of type qen::Str take a Str handle only; None is refused
// instead of being dereferenced.
%typemap(in, noblock=1) qen::Str *vendorName (void *argp = 0, int res = 0),
                        qen::Str *applicationName (void *argp = 0, int res = 0),
                        qen::Str *password (void *argp = 0, int res = 0) {
    res = SWIG_ConvertPtr($input, &argp, $descriptor, %convertptr_flags);
    if (!SWIG_IsOK(res)) {
        %argument_fail(res, "$type", $symname, $argnum);
    }
    if (!argp) {
        %argument_nullref("$type", $symname, $argnum);
    }
    $1 = %reinterpret_cast(argp, $ltype);
}
