// qen::Str const & parameters take a str, a bytes object (one signed char
// per byte) or a qen::Str handle. Texts keep their NUL characters: the
// library refuses a path or name holding one instead of reading it cut.

%{
#include "qen/Str.h"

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

} // namespace qen_py
%}

%typemap(in, noblock=1) const qen::Str & (void *argp = 0, int res = 0, qen::Str temp) {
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
                    qen::Str made(std::string(bytes, static_cast<size_t>(byteCount)));
                    temp.swap(made);
                    converted = 1;
                }
            }
        } catch (const std::bad_alloc&) {
            converted = -1;
        } catch (const std::length_error&) {
            converted = -1;
        }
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
