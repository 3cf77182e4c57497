// qen::Str const & parameters take a str, a bytes object (one signed char
// per byte) or a qen::Str handle. Texts keep their NUL characters: the
// library refuses a path or name holding one instead of reading it cut.

%{
#include "qen/Str.h"

#include <string>
%}

%typemap(in, noblock=1) const qen::Str & (void *argp = 0, int res = 0, qen::Str temp) {
    if (PyUnicode_Check($input)) {
        Py_ssize_t wideLength = 0;
        wchar_t *wide = PyUnicode_AsWideCharString($input, &wideLength);
        if (!wide) {
            PyErr_Clear();
            SWIG_exception_fail(SWIG_ValueError, "Unicode conversion to wide character failed");
        }
        temp = qen::Str(std::wstring(wide, static_cast<size_t>(wideLength)));
        PyMem_Free(wide);
        $1 = &temp;
    } else if (PyBytes_Check($input)) {
        char *bytes = 0;
        Py_ssize_t byteCount = 0;
        if (PyBytes_AsStringAndSize($input, &bytes, &byteCount) != 0 || !bytes) {
            PyErr_Clear();
            SWIG_exception_fail(SWIG_ValueError, "str conversion to char* failed");
        }
        temp = qen::Str(std::string(bytes, static_cast<size_t>(byteCount)));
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
