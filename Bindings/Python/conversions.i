// Python values given for a container argument (a vector from a Python
// sequence, a map from a dict): the source's length is read once and each
// item once, every read checked. SWIG's own conversion reads the length at
// every step and, where a flat function dispatches overloads, reads every
// item twice (once to check it, once to copy it); Python code a source runs
// (__len__, __getitem__) may answer otherwise the second time or fail, and
// SWIG then handed a failed read's null on, read on without end under a
// length that grows, and left the half-built container behind. Here:
// - a read that raises ends the call with the source's own exception (a
//   KeyboardInterrupt as one); an item of another type is the argument or
//   overload error, as before; what a failed conversion built is freed;
// - the conversion a dispatcher's check makes is held for the overload it
//   then calls, which takes it instead of reading the source again (another
//   call, one that Python code run meanwhile started, reads its own);
// - a container of the class passes in place, and a value that is no
//   sequence (a generator, an iterator) is refused, as before.
//
// Included after slices.i and before the standard vector and map wrappers,
// whose argument typemaps the redefined macro below extends.

%include <std_common.i>

%{
#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>
%}

%fragment("QenSequenceConversion", "header", fragment="StdSequenceTraits") {
namespace qen_py {

// Room for the items a source states: all of them for a list or a tuple,
// whose items are there already; for any other source at most a few
// thousand, since its length may say anything.
template <class T, class A>
void reserveItems(std::vector<T, A>& seq, PyObject* source, Py_ssize_t size) {
    const Py_ssize_t unchecked = 4096;
    const bool exact = PyList_CheckExact(source) || PyTuple_CheckExact(source);
    seq.reserve(static_cast<size_t>(exact ? size : std::min(size, unchecked)));
}

template <class Seq>
void reserveItems(Seq&, PyObject*, Py_ssize_t) {}

// The items of a Python sequence into seq, or only checked (seq null):
// SWIG_OK, or SWIG_ERROR with the source's error set when a read raised (or
// MemoryError), with none when an item is not of the element type.
template <class Seq, class Item>
int readItems(PyObject* source, Seq* seq) {
    const Py_ssize_t size = PySequence_Size(source);
    if (size < 0) return SWIG_ERROR;
    try {
        if (seq) reserveItems(*seq, source, size);
        for (Py_ssize_t i = 0; i < size; ++i) {
            swig::SwigVar_PyObject item = PySequence_GetItem(source, i);
            if (!item) return SWIG_ERROR;
            if (!seq) {
                if (!SWIG_IsOK(swig::asval<Item>(item, static_cast<Item*>(0)))) return SWIG_ERROR;
                continue;
            }
            Item value = Item();
            if (!SWIG_IsOK(swig::asval<Item>(item, &value))) return SWIG_ERROR;
            seq->insert(seq->end(), std::move(value));
        }
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return SWIG_ERROR;
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return SWIG_ERROR;
    }
    return SWIG_OK;
}

// A container of the class (or None, a null pointer) in place, or a new one
// read from a Python sequence. Only checking (seq null), the source's error
// is cleared, as a check leaves none.
template <class Seq, class Item>
int sequenceAsptr(PyObject* obj, Seq** seq) {
    if (!obj) return SWIG_ERROR;
    if (obj == Py_None || SWIG_Python_GetSwigThis(obj)) {
        Seq* p = 0;
        swig_type_info* descriptor = swig::type_info<Seq>();
        if (!descriptor || !SWIG_IsOK(SWIG_ConvertPtr(obj, reinterpret_cast<void**>(&p), descriptor, 0))) {
            return SWIG_ERROR;
        }
        if (seq) *seq = p;
        return SWIG_OLDOBJ;
    }
    if (!PySequence_Check(obj)) return SWIG_ERROR;
    if (!seq) {
        const int res = readItems<Seq, Item>(obj, static_cast<Seq*>(0));
        if (!SWIG_IsOK(res)) PyErr_Clear();
        return res;
    }
    std::unique_ptr<Seq> result;
    try {
        result.reset(new Seq());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return SWIG_ERROR;
    }
    const int res = readItems<Seq, Item>(obj, result.get());
    if (!SWIG_IsOK(res)) return res;
    *seq = result.release();
    return SWIG_NEWOBJ;
}

// A container argument that a dispatcher's check converted (or whose source
// raised), held by the check's local object until the call the dispatcher
// makes has returned, so that the overload called takes it instead of
// reading the source again. Checks made meanwhile (in Python code that a
// conversion runs) stack theirs above; each is the call's that made it, and
// a call started from that Python code never takes it.
struct Held {
    PyObject* source;
    const void* kind;
    const CallFrame* call;
    Held* below;
    void* value;
    PyObject* error[3];
};

inline Held*& heldTop() {
    static Held* top = 0;
    return top;
}

// The call that the running flat function belongs to (a dispatcher's and
// its overload's are one), else null.
inline const CallFrame* runningCall() {
    const CallFrame* frame = CallFrame::current();
    return frame ? frame->call() : 0;
}

template <class T>
const void* kindOf() {
    static const char kind = 0;
    return &kind;
}

template <class T>
class HeldCheck {
public:
    explicit HeldCheck(PyObject* source) : matches_(false), pushed_(false) {
        held_.source = source;
        held_.kind = kindOf<T>();
        held_.call = runningCall();
        held_.below = 0;
        held_.value = 0;
        held_.error[0] = held_.error[1] = held_.error[2] = 0;
        T* value = 0;
        const int res = swig::asptr(source, &value);
        if (SWIG_IsOK(res)) {
            matches_ = true;
            // A container of the class is used in place: nothing to hold.
            if (!SWIG_IsNewObj(res)) return;
            held_.value = value;
        } else if (PyErr_Occurred()) {
            // The overload called raises the source's error.
            matches_ = true;
            PyErr_Fetch(&held_.error[0], &held_.error[1], &held_.error[2]);
        } else {
            // Refused: the verdict SWIG's own check gives (a StrArr's None
            // item passes it, to fail as the argument error).
            matches_ = SWIG_CheckState(swig::asptr(source, static_cast<T**>(0)));
            return;
        }
        Py_INCREF(source);
        held_.below = heldTop();
        heldTop() = &held_;
        pushed_ = true;
    }

    ~HeldCheck() {
        if (!pushed_) return;
        for (Held** link = &heldTop(); *link; link = &(*link)->below) {
            if (*link == &held_) {
                *link = held_.below;
                break;
            }
        }
        delete static_cast<T*>(held_.value);
        Py_XDECREF(held_.error[0]);
        Py_XDECREF(held_.error[1]);
        Py_XDECREF(held_.error[2]);
        Py_DECREF(held_.source);
    }

    bool matches() const { return matches_; }

private:
    HeldCheck(const HeldCheck&);
    HeldCheck& operator=(const HeldCheck&);

    Held held_;
    bool matches_;
    bool pushed_;
};

// The argument's conversion: the one a check holds for it, else made now.
// SWIG_ERROR with a Python error set: the source's own.
template <class T>
int takeArgument(PyObject* source, T** value) {
    const CallFrame* call = runningCall();
    for (Held* held = heldTop(); held; held = held->below) {
        if (held->source != source || held->kind != kindOf<T>() || held->call != call) continue;
        if (held->value) {
            *value = static_cast<T*>(held->value);
            held->value = 0;
            return SWIG_NEWOBJ;
        }
        if (held->error[0]) {
            PyErr_Restore(held->error[0], held->error[1], held->error[2]);
            held->error[0] = held->error[1] = held->error[2] = 0;
            return SWIG_ERROR;
        }
    }
    return swig::asptr(source, value);
}

} // namespace qen_py

namespace swig {
template <class T, class A>
struct traits_asptr_stdseq<std::vector<T, A>, T> {
    static int asptr(PyObject* obj, std::vector<T, A>** seq) {
        return qen_py::sequenceAsptr<std::vector<T, A>, T>(obj, seq);
    }
};

template <class K, class T, class C, class A>
struct traits_asptr_stdseq<std::map<K, T, C, A>, std::pair<K, T> > {
    static int asptr(PyObject* obj, std::map<K, T, C, A>** seq) {
        return qen_py::sequenceAsptr<std::map<K, T, C, A>, std::pair<K, T> >(obj, seq);
    }
};

// A vector result as a tuple of its elements. A tuple or an element that
// cannot be made is no result: what was made of it is freed (SWIG's own
// returned a tuple with holes, or none into which it stored anyway).
template <class T, class A>
struct traits_from_stdseq<std::vector<T, A>, T> {
    static PyObject* from(const std::vector<T, A>& seq) {
        if (seq.size() > static_cast<size_t>(INT_MAX)) {
            PyErr_SetString(PyExc_OverflowError, "sequence size not valid in python");
            return NULL;
        }
        SwigVar_PyObject tuple = PyTuple_New(static_cast<Py_ssize_t>(seq.size()));
        if (!tuple) return NULL;
        Py_ssize_t i = 0;
        for (typename std::vector<T, A>::const_iterator it = seq.begin(); it != seq.end(); ++it, ++i) {
            PyObject* item = swig::from<T>(*it);
            if (!item) return NULL;
            PyTuple_SET_ITEM(static_cast<PyObject*>(tuple), i, item);
        }
        PyObject* result = tuple;
        Py_INCREF(result);
        return result;
    }
};
}
}
%fragment("QenSequenceConversion");

// The argument typemaps of a container class (and of a pair), SWIG's own
// and then, replacing the check and the conversion, those above.
#undef %typemap_traits_ptr
%define %typemap_traits_ptr(Code, Type...)
  %typemaps_asptrfrom(%arg(Code), %arg(swig::asptr), %arg(swig::from), %arg(SWIG_Traits_frag(Type)),
                      %arg(SWIG_Traits_frag(Type)), Type);
  %typemap(in, fragment=SWIG_Traits_frag(Type)) const Type & (int res = SWIG_OLDOBJ) {
    Type *ptr = (Type *)0;
    res = qen_py::takeArgument< Type >($input, &ptr);
    if (!SWIG_IsOK(res)) {
      if (PyErr_Occurred()) SWIG_fail;
      %argument_fail(res, "$type", $symname, $argnum);
    }
    if (!ptr) {
      %argument_nullref("$type", $symname, $argnum);
    }
    $1 = ptr;
  }
  %typemap(typecheck, noblock=1, precedence=Code, fragment=SWIG_Traits_frag(Type)) Type, const Type & {
    qen_py::HeldCheck< Type > qen_held($input);
    $1 = qen_held.matches();
  }
%enddef
