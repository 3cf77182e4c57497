// qen::Str const & parameters take a str (cut at its first NUL), a bytes
// object (one signed char per byte) or a qen::Str handle.

%{
#include "qen/Str.h"
%}

%typemap(in, noblock=1) const qen::Str & (void *argp = 0, int res = 0, qen::Str temp) {
    if (PyUnicode_Check($input)) {
        Py_ssize_t wideLength = 0;
        wchar_t *wide = PyUnicode_AsWideCharString($input, &wideLength);
        if (!wide) {
            PyErr_Clear();
            SWIG_exception_fail(SWIG_ValueError, "Unicode conversion to wide character failed");
        }
        temp = qen::Str(static_cast<const wchar_t *>(wide));
        PyMem_Free(wide);
        $1 = &temp;
    } else if (PyBytes_Check($input)) {
        char *bytes = PyBytes_AsString($input);
        if (!bytes) {
            PyErr_Clear();
            SWIG_exception_fail(SWIG_ValueError, "str conversion to char* failed");
        }
        temp = qen::Str(static_cast<const char *>(bytes));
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

// Overload dispatch: a str or a Str object, never bytes.
%typemap(typecheck, precedence=SWIG_TYPECHECK_STRING, noblock=1) const qen::Str & {
    $1 = (PyUnicode_Check($input) || strcmp(Py_TYPE($input)->tp_name, "Str") == 0) ? 1 : 0;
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
