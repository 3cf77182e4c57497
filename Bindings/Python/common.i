// Conventions shared by _kwfx and the core module qencore: exception mapping,
// reference counting and the guards on `self`.

%{
#include <new>
#include <stdexcept>
%}

// Library exceptions reach Python; argument conversion stays outside.
%exception {
    try {
        $action
    } catch (const std::logic_error& e) {
        SWIG_exception_fail(SWIG_RuntimeError, e.what());
    } catch (const std::bad_alloc&) {
        SWIG_exception_fail(SWIG_MemoryError, "Memory error");
    } catch (...) {
        SWIG_exception_fail(SWIG_RuntimeError, "UNKNOWN");
    }
}

// A handle made by a constructor, or of a new object handed over (which may
// be null), holds one reference; delete_<Class> gives it back.
%feature("ref") qen::RefCountedObject "if ($this) $this->addRef();"
%feature("unref") qen::RefCountedObject "$this->release();"

// `self`: None is refused before the call, and a destructor given a handle
// that does not own its object (a borrowed one) leaves the object alone.
%typemap(in, noblock=1) SWIGTYPE *self (void *argp = 0, int res = 0, int own = 0),
                        SWIGTYPE const *self (void *argp = 0, int res = 0, int own = 0) {
    res = SWIG_ConvertPtrAndOwn($input, &argp, $descriptor, $disown | %convertptr_flags, &own);
    if (!SWIG_IsOK(res)) {
        %argument_fail(res, "$type", $symname, $argnum);
    }
    if (!argp) {
        SWIG_exception_fail(SWIG_TypeError, "in method '" "$symname" "', argument " "$argnum" " of type '" "$type" "'");
    }
    if ((($disown) & SWIG_POINTER_DISOWN) && !(own & SWIG_POINTER_OWN)) {
        Py_RETURN_NONE;
    }
    $1 = %reinterpret_cast(argp, $ltype);
}
