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

// Python code that a call runs itself (an index's __index__, a source's
// __getitem__, a handle lookup's `this` property) may replace or drop the
// handles of the objects the call took its arguments from. Every flat
// function therefore keeps those handles (and a handle only its lookup
// made) until it returns: postprocess.cmake opens a CallFrame at its start
// and has SWIG's pointer conversion look handles up through
// QenPy_HeldThis. An explicit delete_<Class> of such an object stays
// unguarded.
%runtime %{
#include <new>
#include <vector>

namespace qen_py {

class CallFrame {
public:
    explicit CallFrame(PyObject* args) : args_(args), count_(0), slot_(&current()), prev_(*slot_) { *slot_ = this; }
    ~CallFrame() {
        // Dropping a handle may run Python code, and with it other calls.
        *slot_ = prev_;
        for (size_t i = 0; i < count_; ++i) Py_DECREF(held_[i].handle);
        for (const Held& held : more_) Py_DECREF(held.handle);
    }
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;

    // The innermost call of this thread (Python code a call runs may let
    // another thread run calls of its own).
    static CallFrame*& current() {
        static thread_local CallFrame* frame = 0;
        return frame;
    }

    bool isArgument(PyObject* object) const {
        if (!args_ || !PyTuple_Check(args_)) return false;
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args_); ++i) {
            if (PyTuple_GET_ITEM(args_, i) == object) return true;
        }
        return false;
    }

    // Takes over the reference to the handle, found for obj (an argument,
    // else null); false (the reference still the caller's) when it cannot
    // be kept.
    bool take(PyObject* obj, PyObject* handle) {
        for (size_t i = 0; i < count_; ++i) {
            if (held_[i].handle == handle) {
                if (!held_[i].argument) held_[i].argument = obj;
                Py_DECREF(handle);
                return true;
            }
        }
        const Held held = {obj, handle};
        if (count_ < sizeof(held_) / sizeof(held_[0])) {
            held_[count_++] = held;
            return true;
        }
        try {
            more_.push_back(held);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // The handle first found for the argument obj in this call, else null:
    // a dispatcher's check and the overload it calls then use one object
    // even where Python code run in between replaced the argument's `this`.
    PyObject* handleFor(PyObject* obj) const {
        for (size_t i = 0; i < count_; ++i) {
            if (held_[i].argument == obj) return held_[i].handle;
        }
        for (const Held& held : more_) {
            if (held.argument == obj) return held.handle;
        }
        // An overload runs in a frame of its own over its dispatcher's
        // arguments.
        return prev_ && prev_->args_ == args_ ? prev_->handleFor(obj) : 0;
    }

    // The held handle of the object at ptr, else null.
    PyObject* handleOf(const void* ptr) const {
        for (size_t i = 0; i < count_; ++i) {
            if (reinterpret_cast<SwigPyObject*>(held_[i].handle)->ptr == ptr) return held_[i].handle;
        }
        for (const Held& held : more_) {
            if (reinterpret_cast<SwigPyObject*>(held.handle)->ptr == ptr) return held.handle;
        }
        return prev_ && prev_->args_ == args_ ? prev_->handleOf(ptr) : 0;
    }

private:
    // argument: the call's argument the handle was found for (the
    // argument tuple keeps it), else null.
    struct Held {
        PyObject* argument;
        PyObject* handle;
    };
    PyObject* args_;
    size_t count_;
    Held held_[8];
    std::vector<Held> more_;
    CallFrame** slot_;
    CallFrame* prev_;
};

// A new reference to the handle of obj (itself, or found through its
// `this`), or null. A chain of `this` that loops ends in null, not in a
// stack overflow.
inline PyObject* thisReference(PyObject* obj) {
    if (SwigPyObject_Check(obj)) {
        Py_INCREF(obj);
        return obj;
    }
    PyObject* found = PyObject_GetAttr(obj, SWIG_This());
    if (!found) {
        if (PyErr_Occurred()) PyErr_Clear();
        return 0;
    }
    if (SwigPyObject_Check(found)) return found;
    PyObject* inner = 0;
    if (Py_EnterRecursiveCall(" looking up a handle")) {
        PyErr_Clear();
    } else {
        inner = thisReference(found);
        Py_LeaveRecursiveCall();
    }
    Py_DECREF(found);
    return inner;
}

} // namespace qen_py

// The handle SWIG's pointer conversion uses for obj. An argument's handle,
// and a handle that only this lookup holds (a `this` property's new
// object), stay held by the call; a handle nothing would keep is refused.
SWIGRUNTIME SwigPyObject *QenPy_HeldThis(PyObject *obj) {
    qen_py::CallFrame *frame = qen_py::CallFrame::current();
    const bool argument = frame && frame->isArgument(obj);
    if (argument) {
        if (PyObject *taken = frame->handleFor(obj)) return reinterpret_cast<SwigPyObject *>(taken);
    }
    PyObject *handle = qen_py::thisReference(obj);
    if (!handle) return 0;
    if (frame && (Py_REFCNT(handle) == 1 || argument) && frame->take(argument ? obj : 0, handle)) {
        return reinterpret_cast<SwigPyObject *>(handle);
    }
    const bool kept = Py_REFCNT(handle) > 1;
    Py_DECREF(handle);
    return kept ? reinterpret_cast<SwigPyObject *>(handle) : 0;
}

// The handle of the object at ptr that the running call holds, else null.
SWIGRUNTIME SWIGUNUSED PyObject *QenPy_HeldHandle(const void *ptr) {
    qen_py::CallFrame *frame = qen_py::CallFrame::current();
    return frame ? frame->handleOf(ptr) : 0;
}
%}
