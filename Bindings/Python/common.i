// Conventions shared by _kwfx and the core module qencore: exception mapping,
// reference counting and the guards on `self`.

%{
#include <new>
#include <stdexcept>
%}

// Library exceptions reach Python as the mapping's (QenPy_SetCppError); the
// call's own catch lets the wrapper's cleanup of its arguments run, the
// flat function's guard (below) takes those of every other step.
%exception {
    try {
        $action
    } catch (...) {
        QenPy_SetCppError();
        SWIG_fail;
    }
}

// An output argument's value joins the result through QenPy_AppendOutput:
// a value or list that cannot be made fails the call, never leaving a
// result with an error set.
#undef %append_output
#define %append_output(obj) $result = QenPy_AppendOutput($result, obj); if (!$result) SWIG_fail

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
// unguarded. A handle that does not own its object (an accessor's) keeps
// nothing alive by itself: for such a handle of a reference-counted object
// the call holds a reference of its own until it returns, so that Python
// code it runs cannot free the object by making its owner let go of it.
// An accessor likewise holds the object it lends out while it makes the
// object's handle (which allocates, and so may run a collection's
// finalizers), and refuses to return it when nothing else would keep it.
%runtime %{
#include <new>
#include <vector>

#include "qen/RefCountedObject.h"

// The reference-counted object of a handle that does not own it, else null.
SWIGINTERN const qen::RefCountedObject *QenPy_BorrowedShared(PyObject *handle);

namespace qen_py {

class CallFrame {
public:
    explicit CallFrame(PyObject* args)
        : args_(args), count_(0), lent_(0), slot_(&current()), prev_(*slot_) {
        *slot_ = this;
    }
    ~CallFrame() {
        // Dropping a handle may run Python code, and with it other calls.
        *slot_ = prev_;
        releaseKept();
        if (lent_) lent_->release();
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
    // else null), holding a reference on its object too where the handle is
    // borrowed and keep is set; false (the reference still the caller's)
    // when it cannot be kept.
    bool take(PyObject* obj, PyObject* handle, bool keep) {
        for (size_t i = 0; i < count_; ++i) {
            if (held_[i].handle == handle) {
                if (!held_[i].argument) held_[i].argument = obj;
                Py_DECREF(handle);
                return true;
            }
        }
        const Held held = {obj, handle, keep ? QenPy_BorrowedShared(handle) : 0};
        if (count_ < sizeof(held_) / sizeof(held_[0])) {
            held_[count_++] = held;
        } else {
            try {
                more_.push_back(held);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        if (held.kept) held.kept->addRef();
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

    // Releases the reference this call holds on object, if any.
    void letGo(const void* object) {
        for (size_t i = 0; i < count_ + more_.size(); ++i) {
            Held& held = i < count_ ? held_[i] : more_[i - count_];
            if (held.kept && static_cast<const void*>(held.kept) == object) {
                const qen::RefCountedObject* kept = held.kept;
                held.kept = 0;
                kept->release();
            }
        }
    }

    // The frame of the call this frame belongs to: an overload's is its
    // dispatcher's.
    const CallFrame* call() const {
        const CallFrame* frame = this;
        while (frame->prev_ && frame->prev_->args_ == frame->args_) frame = frame->prev_;
        return frame;
    }

    // An accessor's object (its result, lent out by its owner), held from
    // the moment the member returns it until settle: making its handle
    // allocates, and a collection that runs then may have the owner let go
    // of it. An object no reference holds is left alone.
    void lend(const qen::RefCountedObject* object) {
        if (!object || object->refCount() == 0) return;
        object->addRef();
        if (lent_) lent_->release();
        lent_ = object;
    }
    void lend(const void*) {}

    // The accessor's result once its handle is made and its keeper
    // recorded: the call lets go of what it holds (the objects of the
    // borrowed handles it took, then its object), and when nothing else
    // held the object it is gone with that, so the result is dropped and
    // RuntimeError raised (null returned).
    PyObject* settle(PyObject* result, const char* method) {
        if (!lent_) return result;
        for (CallFrame* frame = this;; frame = frame->prev_) {
            frame->releaseKept();
            if (!frame->prev_ || frame->prev_->args_ != args_) break;
        }
        const qen::RefCountedObject* lent = lent_;
        lent_ = 0;
        const bool alone = lent->refCount() == 1;
        lent->release();
        if (!alone) return result;
        Py_DECREF(result);
        PyErr_Format(PyExc_RuntimeError, "in method '%s', the object was let go of while its handle was made", method);
        return 0;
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
    // Gives back the references held on the objects of borrowed handles.
    void releaseKept() {
        for (size_t i = 0; i < count_ + more_.size(); ++i) {
            Held& held = i < count_ ? held_[i] : more_[i - count_];
            if (const qen::RefCountedObject* kept = held.kept) {
                held.kept = 0;
                kept->release();
            }
        }
    }

    // argument: the call's argument the handle was found for (the
    // argument tuple keeps it), else null; kept: the object of a borrowed
    // handle that the call holds a reference on, else null.
    struct Held {
        PyObject* argument;
        PyObject* handle;
        const qen::RefCountedObject* kept;
    };
    PyObject* args_;
    size_t count_;
    Held held_[8];
    std::vector<Held> more_;
    const qen::RefCountedObject* lent_;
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
// A destructor's conversion (flags with SWIG_POINTER_DISOWN) reads no
// object: the handle may have let go of it already.
SWIGRUNTIME SwigPyObject *QenPy_HeldThis(PyObject *obj, int flags) {
    qen_py::CallFrame *frame = qen_py::CallFrame::current();
    const bool argument = frame && frame->isArgument(obj);
    if (argument) {
        if (PyObject *taken = frame->handleFor(obj)) return reinterpret_cast<SwigPyObject *>(taken);
    }
    PyObject *handle = qen_py::thisReference(obj);
    if (!handle) return 0;
    if (frame && (Py_REFCNT(handle) == 1 || argument) && frame->take(argument ? obj : 0, handle, !(flags & SWIG_POINTER_DISOWN))) {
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

%header %{
#include <stdint.h>

SWIGINTERN const qen::RefCountedObject *QenPy_BorrowedShared(PyObject *handle) {
    SwigPyObject *sobj = reinterpret_cast<SwigPyObject *>(handle);
    if (!sobj->ptr || (sobj->own & SWIG_POINTER_OWN)) return 0;
    // Whether a type's objects are reference counted, and its cast to the
    // base, looked up once per type (a few types at a time).
    struct Known {
        swig_type_info *type;
        swig_cast_info *cast;
        bool shared;
    };
    static Known known[32];
    Known &entry = known[(reinterpret_cast<uintptr_t>(sobj->ty) / sizeof(void *)) % 32];
    if (entry.type != sobj->ty) {
        swig_type_info *base = SWIGTYPE_p_qen__RefCountedObject;
        entry.cast = sobj->ty == base ? 0 : SWIG_TypeCheck(sobj->ty->name, base);
        entry.shared = sobj->ty == base || entry.cast;
        entry.type = sobj->ty;
    }
    if (!entry.shared) return 0;
    int newmemory = 0;
    const qen::RefCountedObject *object = static_cast<const qen::RefCountedObject *>(SWIG_TypeCast(entry.cast, sobj->ptr, &newmemory));
    // An object no reference holds is left alone: the release would delete it.
    return object && object->refCount() > 0 ? object : 0;
}

namespace qen_py {

// The attribute a borrowed handle's proxy object records what keeps its
// owner alive under. Both binding modules use this one name, so that an
// object lent by an owner that the other module lent (the set of a case's
// collection) finds what keeps that owner. Null when it cannot be made.
inline PyObject *keeperName() {
    static PyObject *name = 0;
    if (!name) name = PyUnicode_InternFromString("_qen_owner");
    return name;
}

// What keeps the owner alive whose handle the running call took for the
// argument owner, or null without an error where nothing does: that handle
// where it owns its object, else what keeps the object its borrowed handle
// came from (recorded on the argument by the accessor that made it, below,
// in either module). No reference count changes: a borrowed handle adds
// none.
inline PyObject *ownerKeeper(PyObject *owner) {
    CallFrame *frame = CallFrame::current();
    PyObject *handle = frame ? frame->handleFor(owner) : 0;
    if (!handle) return 0;
    if (reinterpret_cast<SwigPyObject *>(handle)->own & SWIG_POINTER_OWN) {
        Py_INCREF(handle);
        return handle;
    }
    PyObject *name = keeperName();
    if (owner == handle || !name) return 0;
    // The instance's own dictionary: no Python code runs.
    PyObject *dict = PyObject_GenericGetDict(owner, 0);
    if (!dict) {
        PyErr_Clear();
        return 0;
    }
    PyObject *record = PyDict_GetItem(dict, name);
    PyObject *keeper = 0;
    if (record && PyTuple_Check(record) && PyTuple_GET_SIZE(record) == 2 && PyTuple_GET_ITEM(record, 0) == handle) {
        keeper = PyTuple_GET_ITEM(record, 1);
        Py_INCREF(keeper);
    }
    Py_DECREF(dict);
    return keeper;
}

} // namespace qen_py

// An accessor's result: the proxy object of a borrowed handle, which keeps
// what keeps its owner (self, the call's first argument) alive, recorded
// with the result's handle under the keeper attribute. A bare handle (its
// class not registered, or a constructor's owning one) is left as it is.
// Null with an error set when keeping fails.
SWIGINTERN PyObject *QenPy_KeptWithOwner(PyObject *result, PyObject *args) {
    if (!result || result == Py_None || SwigPyObject_Check(result) || !PyTuple_Check(args) || PyTuple_GET_SIZE(args) < 1) {
        return result;
    }
    PyObject *keeper = qen_py::ownerKeeper(PyTuple_GET_ITEM(args, 0));
    if (!keeper) {
        if (!PyErr_Occurred()) return result;
        Py_DECREF(result);
        return 0;
    }
    // The record holds the handle by a reference of its own, taken before
    // making the record allocates: a finalizer a collection runs then may
    // delete or replace the result's `this`.
    PyObject *handle = reinterpret_cast<PyObject *>(SWIG_Python_GetSwigThis(result));
    Py_XINCREF(handle);
    PyObject *record = handle ? PyTuple_Pack(2, handle, keeper) : 0;
    Py_XDECREF(handle);
    Py_DECREF(keeper);
    PyObject *name = qen_py::keeperName();
    const int res = record && name ? PyObject_GenericSetAttr(result, name, record) : -1;
    Py_XDECREF(record);
    if (res < 0) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "a borrowed handle could not keep its owner");
        Py_DECREF(result);
        return 0;
    }
    return result;
}
%}

// The results of the accessors that lend out an object inside their owner
// (self): the call holds a reference-counted object from the member's
// return until its handle is made and keeps what keeps the owner
// (QenPy_KeptWithOwner), then lets go and refuses an object nothing else
// keeps (CallFrame::settle). Constructors' owning results are not lent.
%define %qen_kept_with_owner(TYPES...)
%typemap(out, noblock=1) TYPES {
    if (!(($owner) & SWIG_POINTER_OWN)) qen_call_frame.lend($1);
    $result = SWIG_NewPointerObj(%as_voidptr($1), $descriptor, $owner | %newpointer_flags);
}
%typemap(ret, noblock=1) TYPES {
    $result = QenPy_KeptWithOwner($result, args);
    if ($result) $result = qen_call_frame.settle($result, "$symname");
    if (!$result) SWIG_fail;
}
%enddef

// Memory running out, or any other C++ exception, anywhere in a flat
// function (converting an argument, making a temporary, the call, converting
// the result, making its handle) raises the mapping's Python exception
// instead of ending the process: postprocess.cmake moves each flat function's
// body into a function of its own and calls it through QenPy_Guarded. The
// body's locals (its CallFrame, temporaries, converted arguments) are freed
// as the exception leaves it.
%runtime %{
#include <exception>
#include <new>
#include <stdexcept>
#include <type_traits>

// The mapping's Python exception for the C++ exception being handled: the
// library's logic errors RuntimeError with their text, memory running out
// MemoryError, anything else RuntimeError "UNKNOWN".
SWIGINTERN void QenPy_SetCppError() {
    try {
        throw;
    } catch (const std::logic_error& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (const std::bad_alloc&) {
        PyErr_SetString(PyExc_MemoryError, "Memory error");
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "UNKNOWN");
    }
}

// The guard's wording of a MemoryError (below).
SWIGINTERN void QenPy_WordMemoryError();

// The result with an output argument's value obj appended (a list from the
// second value on, as SWIG's own), or null where obj, the list or its room
// cannot be made, with the error of that step as the guard leaves it
// (MemoryError "Memory error" where none was set); what was made is freed.
SWIGINTERN PyObject *QenPy_AppendOutput(PyObject *result, PyObject *obj) {
    if (obj && (!result || result == Py_None)) {
        Py_XDECREF(result);
        return obj;
    }
    if (obj && !PyList_Check(result)) {
        PyObject *list = PyList_New(1);
        if (list) {
            PyList_SET_ITEM(list, 0, result);
            result = list;
        }
    }
    if (obj && PyList_Check(result) && PyList_Append(result, obj) == 0) {
        Py_DECREF(obj);
        return result;
    }
    Py_XDECREF(obj);
    Py_XDECREF(result);
    if (PyErr_Occurred()) {
        QenPy_WordMemoryError();
    } else {
        PyErr_SetString(PyExc_MemoryError, "Memory error");
    }
    return 0;
}

// The end of a failed binary operator (an iterator's +, -, ==, !=, a
// vector's ==): operands it does not take give NotImplemented, so that
// Python tries the other operand's; memory running out is raised, never
// taken for operands that do not match, and reaches the caller as the
// guard leaves it (an operand's Python code may have raised it).
SWIGINTERN SWIGUNUSED PyObject *QenPy_NotImplemented() {
    if (PyErr_ExceptionMatches(PyExc_MemoryError)) {
        QenPy_WordMemoryError();
        return 0;
    }
    PyErr_Clear();
    Py_INCREF(Py_NotImplemented);
    return Py_NotImplemented;
}

// A MemoryError without a text, the interpreter's own (one of its calls,
// or a source's Python code, ran out of memory: mostly while an argument is
// converted), in the words of every call; one with a text, or of a class
// of its own, stays as it was. Only its text changes: the caller's code may
// have raised it, and gets the same object back with its traceback, cause,
// context and notes. Where even the words cannot be had, it stays as it was.
SWIGINTERN void QenPy_WordMemoryError() {
    PyObject *type = 0, *value = 0, *trace = 0;
    PyErr_Fetch(&type, &value, &trace);
    bool bare = type == PyExc_MemoryError;
    const bool instance = value && PyExceptionInstance_Check(value);
    if (bare && value && value != Py_None) {
        // An instance's arguments, or, not yet made into one, a text or
        // the tuple of arguments.
        PyObject *args = instance ? reinterpret_cast<PyBaseExceptionObject *>(value)->args : value;
        bare = args && PyTuple_Check(args) && PyTuple_GET_SIZE(args) == 0;
    }
    if (!bare) {
        PyErr_Restore(type, value, trace);
        return;
    }
    PyObject *text = PyUnicode_FromString("Memory error");
    PyObject *words = text && instance ? PyTuple_Pack(1, text) : 0;
    if (!text || (instance && !words)) {
        Py_XDECREF(text);
        PyErr_Clear();
        PyErr_Restore(type, value, trace);
        return;
    }
    if (instance) {
        Py_SETREF(reinterpret_cast<PyBaseExceptionObject *>(value)->args, words);
        Py_DECREF(text);
    } else {
        // Not made yet: the text becomes its argument when it is.
        Py_XSETREF(value, text);
    }
    PyErr_Restore(type, value, trace);
}

SWIGINTERN PyObject *QenPy_Guarded(PyObject *(*body)(PyObject *, PyObject *), PyObject *self, PyObject *args) {
    try {
        if (PyObject *result = body(self, args)) return result;
    } catch (...) {
        QenPy_SetCppError();
        return 0;
    }
    if (PyErr_Occurred()) QenPy_WordMemoryError();
    return 0;
}

namespace qen_py {

// Frees an object whose owning handle could not be made. A reference-counted
// one is released, when nothing holds it yet, as its handle would have.
template <class T>
void freeUnowned(T *object, std::true_type) {
    if (object->refCount() == 0) {
        object->addRef();
        object->release();
    }
}
template <class T>
void freeUnowned(T *object, std::false_type) {
    delete object;
}

// m[key] = x: the value is copied before the map changes, so a copy that
// runs out of memory leaves no default value under the key.
template <class Map>
void assignInMap(Map& map, const typename Map::key_type& key, const typename Map::mapped_type& x) {
    typename Map::mapped_type value(x);
    typename Map::iterator found = map.find(key);
    if (found != map.end()) {
        found->second = std::move(value);
    } else {
        map.emplace(key, std::move(value));
    }
}

} // namespace qen_py

// An owning handle of a new object (a constructor's, a value or string
// result, a new object handed over), or null with the Python error set and
// the object freed: a result whose handle cannot be made is not kept. The
// handle owns the object only once the handle (and its proxy object) is
// made, so that a handle dropped on the way frees nothing twice.
template <class T>
SWIGINTERN PyObject *QenPy_NewOwned(T *object, swig_type_info *type, int flags) {
    if (!object) return SWIG_Py_Void();
    PyObject *handle = SwigPyObject_New(const_cast<void *>(static_cast<const void *>(object)), type, 0);
    PyObject *result = handle;
    SwigPyClientData *data = type ? static_cast<SwigPyClientData *>(type->clientdata) : 0;
    if (handle && data && !(flags & SWIG_POINTER_NOSHADOW)) {
        result = SWIG_Python_NewShadowInstance(data, handle);
        if (!result) {
            Py_DECREF(handle);
            handle = 0;
        }
    }
    if (!result) {
        if (!PyErr_Occurred() || PyErr_ExceptionMatches(PyExc_MemoryError)) {
            PyErr_Clear();
            PyErr_SetString(PyExc_MemoryError, "Memory error");
        }
        qen_py::freeUnowned(const_cast<typename std::remove_cv<T>::type *>(object),
                            std::is_base_of<qen::RefCountedObject, T>());
        return 0;
    }
    reinterpret_cast<SwigPyObject *>(handle)->own = SWIG_POINTER_OWN;
    // As SwigPyObject_New does for an owning handle.
    Py_XINCREF(Swig_Capsule_global);
    if (result != handle) Py_DECREF(handle);
    return result;
}
%}

// The importing thread's first JPEG call could not take memory running out
// (libjpeg's block for the thread, see JpegThread.h): made at the import.
%{
#include "jpegio/JpegThread.h"
%}
%init %{
    if (!kwjpeg_prepare_thread()) {
        Py_DECREF(m);
        PyErr_SetString(PyExc_MemoryError, "Memory error");
        return NULL;
    }
%}
