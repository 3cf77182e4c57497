// Slices of the vector classes, read, deleted and assigned as a Python list
// does it. SWIG's own helpers clamp a start past the end to the whole vector,
// overflow on steps near the Py_ssize_t limits, read a vector assigned to
// itself while they change it, take bounds that are no ints as None, and
// may leave a vector half changed before they raise. Here every slice is
// taken apart as a list's is (PySlice_Unpack, PySlice_AdjustIndices), the
// flat __getslice__, __setslice__ and __delslice__ take their bounds as the
// list's a[i:j] does, and a change is made on a new vector swapped in at the
// end, or in place only for elements whose moves and copies cannot throw, so
// that the vector is left as it was whenever a call raises.
//
// Included after pycontainer.swg and before the standard vector wrappers,
// which expand the macro redefined here in each vector class; the method
// set, its order and the prototypes stay those of SWIG's macro.

%{
#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
%}

%fragment("QenSlices", "header") {
namespace qen_py {

// A Python error has been set: the flat function fails with it.
struct PythonError {};

// A slice of a vector as a list takes it: start, stop and step clamped to
// the vector's size, and the number of elements it spans.
struct Slice {
    Py_ssize_t start;
    Py_ssize_t stop;
    Py_ssize_t step;
    Py_ssize_t length;
};

// The size is read after the bounds' __index__ methods have run, as a
// list does, since they may change the vector.
template <class Seq>
Slice sliceOf(PyObject* slice, const Seq& seq) {
    Slice s = {0, 0, 0, 0};
    if (PySlice_Unpack(slice, &s.start, &s.stop, &s.step) < 0) throw PythonError();
    s.length = PySlice_AdjustIndices(static_cast<Py_ssize_t>(seq.size()), &s.start, &s.stop, s.step);
    return s;
}

// a[start:stop], the bounds as sliceBound took them.
template <class Seq>
Slice plainSlice(Py_ssize_t start, Py_ssize_t stop, const Seq& seq) {
    Slice s = {start, stop, 1, 0};
    s.length = PySlice_AdjustIndices(static_cast<Py_ssize_t>(seq.size()), &s.start, &s.stop, 1);
    return s;
}

// A bound of the flat slice functions, as a list's slice takes it: an int
// or another index, clamped to Py_ssize_t, or None (ifNone). 1 when taken,
// 0 when no index (the argument error), -1 with the index's error set.
inline int sliceBound(PyObject* obj, Py_ssize_t ifNone, Py_ssize_t* bound) {
    if (obj == Py_None) {
        *bound = ifNone;
        return 1;
    }
    if (!PyIndex_Check(obj)) return 0;
    const Py_ssize_t value = PyNumber_AsSsize_t(obj, NULL);
    if (value == -1 && PyErr_Occurred()) return -1;
    *bound = value;
    return 1;
}

// An index of a[i], -1 with the error set when it is none; the most
// negative one is moved up by one, still out of range for any vector,
// where the range check could not negate it.
inline Py_ssize_t vectorIndex(PyObject* obj) {
    const Py_ssize_t value = PyNumber_AsSsize_t(obj, PyExc_IndexError);
    if (value == -1 && PyErr_Occurred()) return -1;
    return value == PY_SSIZE_T_MIN ? PY_SSIZE_T_MIN + 1 : value;
}

// The index of a slice's i-th element, i below its length (so within the
// vector, whatever the step).
inline size_t at(const Slice& s, Py_ssize_t i) { return static_cast<size_t>(s.start + i * s.step); }

template <class Seq>
Seq* getSlice(const Seq& seq, const Slice& s) {
    if (s.length <= 0) return new Seq();
    if (s.step == 1) return new Seq(seq.begin() + s.start, seq.begin() + s.stop);
    std::unique_ptr<Seq> part(new Seq());
    part->reserve(static_cast<size_t>(s.length));
    for (Py_ssize_t i = 0; i < s.length; ++i) part->push_back(seq[at(s, i)]);
    return part.release();
}

template <class Seq>
void eraseSlice(Seq& seq, const Slice& s) {
    if (s.length <= 0) return;
    // The elements to go, from the first in the vector, stride apart.
    const size_t count = static_cast<size_t>(s.length);
    const size_t stride = s.step > 0 ? static_cast<size_t>(s.step) : size_t(0) - static_cast<size_t>(s.step);
    const size_t first = s.step > 0 ? static_cast<size_t>(s.start) : at(s, s.length - 1);
    const size_t size = seq.size();
    if constexpr (std::is_nothrow_move_assignable<typename Seq::value_type>::value) {
        size_t kept = first;
        size_t next = first;
        size_t left = count;
        for (size_t i = first; i < size; ++i) {
            if (left > 0 && i == next) {
                --left;
                next += stride;
                continue;
            }
            if (kept != i) seq[kept] = std::move(seq[i]);
            ++kept;
        }
        seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(kept), seq.end());
    } else {
        Seq rest;
        rest.reserve(size - count);
        size_t next = first;
        size_t left = count;
        for (size_t i = 0; i < size; ++i) {
            if (left > 0 && i == next) {
                --left;
                next += stride;
                continue;
            }
            rest.push_back(seq[i]);
        }
        seq.swap(rest);
    }
}

template <class Seq>
void writeSlice(Seq& seq, const Slice& s, const Seq& items) {
    for (Py_ssize_t i = 0; i < s.length; ++i) seq[at(s, i)] = items[static_cast<size_t>(i)];
}

// The elements from start to stop give way to the items, in place, as a
// list's do: only the elements behind them move, and only making room for
// more items than they replace may fail (allocating), before anything
// changes. For elements whose copies cannot throw.
template <class Seq>
void spliceSlice(Seq& seq, size_t start, size_t stop, const Seq& items) {
    typedef typename Seq::difference_type Offset;
    const size_t replaced = stop - start;
    const size_t count = items.size();
    const typename Seq::const_iterator first = items.begin();
    if (count <= replaced) {
        std::copy(first, first + static_cast<Offset>(count), seq.begin() + static_cast<Offset>(start));
        seq.erase(seq.begin() + static_cast<Offset>(start + count), seq.begin() + static_cast<Offset>(stop));
    } else {
        seq.insert(seq.begin() + static_cast<Offset>(stop), first + static_cast<Offset>(replaced), items.end());
        std::copy(first, first + static_cast<Offset>(replaced), seq.begin() + static_cast<Offset>(start));
    }
}

// The source may be the vector itself: it is read as it was before the call.
template <class Seq>
void assignSlice(Seq& seq, const Slice& s, const Seq& items) {
    if (s.step == 1) {
        // The elements from start to stop (none where stop comes first) give
        // way to the items.
        const size_t start = static_cast<size_t>(s.start);
        const size_t stop = s.stop < s.start ? start : static_cast<size_t>(s.stop);
        typedef typename Seq::value_type Element;
        if constexpr (std::is_nothrow_copy_constructible<Element>::value &&
                      std::is_nothrow_copy_assignable<Element>::value) {
            if (&items == &seq) {
                const Seq copy(items);
                spliceSlice(seq, start, stop, copy);
            } else {
                spliceSlice(seq, start, stop, items);
            }
            return;
        }
        Seq result;
        result.reserve(seq.size() - (stop - start) + items.size());
        result.insert(result.end(), seq.begin(), seq.begin() + static_cast<std::ptrdiff_t>(start));
        result.insert(result.end(), items.begin(), items.end());
        result.insert(result.end(), seq.begin() + static_cast<std::ptrdiff_t>(stop), seq.end());
        seq.swap(result);
        return;
    }
    const size_t count = s.length > 0 ? static_cast<size_t>(s.length) : 0;
    if (items.size() != count) {
        PyErr_Format(PyExc_ValueError, "attempt to assign sequence of size %zd to extended slice of size %zd",
                     static_cast<Py_ssize_t>(items.size()), static_cast<Py_ssize_t>(count));
        throw PythonError();
    }
    if (count == 0) return;
    if constexpr (std::is_nothrow_copy_assignable<typename Seq::value_type>::value) {
        if (&items == &seq) {
            const Seq copy(items);
            writeSlice(seq, s, copy);
        } else {
            writeSlice(seq, s, items);
        }
    } else {
        Seq result(seq);
        writeSlice(result, s, items);
        seq.swap(result);
    }
}

// assign(n, x) all or nothing. The native one copies x over the elements
// it keeps one by one, and vector<bool>'s fills its old words before it
// grows: only a length within the room, for elements whose copies cannot
// throw, is assigned in place; any other content is made aside and swapped
// in (x may be one of the elements: it is read first). A length past
// max_size() raises the native call's own error from an empty vector.
template <class Seq>
void assignCopies(Seq& seq, typename Seq::size_type n, const typename Seq::value_type& x) {
    if (n > seq.max_size()) {
        Seq().assign(n, x);
        return;
    }
    if (std::is_nothrow_copy_assignable<typename Seq::value_type>::value && n <= seq.capacity()) {
        seq.assign(n, x);
        return;
    }
    Seq result(n, x, seq.get_allocator());
    seq.swap(result);
}

} // namespace qen_py
}
%fragment("QenSlices");

%feature("action") std::vector::assign(size_type n, const value_type& x) %{
    qen_py::assignCopies(*arg1, arg2, *arg3);
%}
// vector<bool>'s takes x by value.
%feature("action") std::vector::assign(size_type n, value_type x) %{
    qen_py::assignCopies(*arg1, arg2, arg3);
%}

// The flat functions fail with the Python error set.
%typemap(throws, noblock=1) qen_py::PythonError {
    (void)$1;
    SWIG_fail;
}

// A bound of a flat slice function; None stands for ifNone.
%define QEN_SLICE_BOUND(name, ifNone)
    %typemap(in, noblock=1, fragment="QenSlices") difference_type name (Py_ssize_t bound = 0, int taken = 0) {
      taken = qen_py::sliceBound($input, ifNone, &bound);
      if (taken < 0) SWIG_fail;
      if (!taken) {
        %argument_fail(SWIG_TypeError, "$type", $symname, $argnum);
      }
      $1 = static_cast<$1_ltype>(bound);
    }
%enddef

#undef %swig_sequence_methods_common
%define %swig_sequence_methods_common(Sequence...)
  %swig_sequence_iterator(%arg(Sequence))
  %swig_container_methods(%arg(Sequence))

  %fragment("SwigPySequence_Base");

  %newobject __getslice__;
  %newobject __getitem__(PySliceObject *slice);

  %extend {
    %typemap(in) PySliceObject* {
      if (!PySlice_Check($input)) {
        %argument_fail(SWIG_TypeError, "$type", $symname, $argnum);
      }
      $1 = (PySliceObject *) $input;
    }
    %typemap(typecheck,precedence=SWIG_TYPECHECK_POINTER) PySliceObject* {
      $1 = PySlice_Check($input);
    }

    // The bounds of the flat slice functions: whatever a list's slice takes;
    // anything else is the argument error. Cleared after them: an index
    // (a[i]) converts as before.
    QEN_SLICE_BOUND(i, 0)
    QEN_SLICE_BOUND(j, PY_SSIZE_T_MAX)
    %typemap(typecheck, precedence=SWIG_TYPECHECK_INTEGER) difference_type i, difference_type j "$1 = 1;"

    Sequence* __getslice__(difference_type i, difference_type j) throw (std::out_of_range, std::invalid_argument, qen_py::PythonError) {
      return qen_py::getSlice(*self, qen_py::plainSlice(i, j, *self));
    }

    void __setslice__(difference_type i, difference_type j) throw (std::out_of_range, std::invalid_argument, qen_py::PythonError) {
      qen_py::assignSlice(*self, qen_py::plainSlice(i, j, *self), Sequence());
    }

    void __setslice__(difference_type i, difference_type j, const Sequence& v) throw (std::out_of_range, std::invalid_argument, qen_py::PythonError) {
      qen_py::assignSlice(*self, qen_py::plainSlice(i, j, *self), v);
    }

    void __delslice__(difference_type i, difference_type j) throw (std::out_of_range, std::invalid_argument, qen_py::PythonError) {
      qen_py::eraseSlice(*self, qen_py::plainSlice(i, j, *self));
    }
    %clear difference_type i, difference_type j;

    // An index (a[i], a[i] = x, del a[i]): what a list's takes, an int or
    // any object with __index__; one beyond Py_ssize_t is an IndexError, as
    // a list raises it, and one within it is judged against the size when
    // the call is made.
    %typemap(in, noblock=1, fragment="QenSlices") difference_type i {
      if (!PyIndex_Check($input)) {
        %argument_fail(SWIG_TypeError, "$type", $symname, $argnum);
      }
      $1 = static_cast<$1_ltype>(qen_py::vectorIndex($input));
      if (PyErr_Occurred()) SWIG_fail;
    }
    %typemap(typecheck, precedence=SWIG_TYPECHECK_INTEGER) difference_type i "$1 = PyIndex_Check($input);"

    void __delitem__(difference_type i) throw (std::out_of_range, std::invalid_argument) {
      swig::erase(self, swig::getpos(self, i));
    }

    Sequence* __getitem__(PySliceObject *slice) throw (std::out_of_range, std::invalid_argument, qen_py::PythonError) {
      return qen_py::getSlice(*self, qen_py::sliceOf((PyObject *) slice, *self));
    }

    void __setitem__(PySliceObject *slice, const Sequence& v) throw (std::out_of_range, std::invalid_argument, qen_py::PythonError) {
      qen_py::assignSlice(*self, qen_py::sliceOf((PyObject *) slice, *self), v);
    }

    void __setitem__(PySliceObject *slice) throw (std::out_of_range, std::invalid_argument, qen_py::PythonError) {
      qen_py::eraseSlice(*self, qen_py::sliceOf((PyObject *) slice, *self));
    }

    void __delitem__(PySliceObject *slice) throw (std::out_of_range, std::invalid_argument, qen_py::PythonError) {
      qen_py::eraseSlice(*self, qen_py::sliceOf((PyObject *) slice, *self));
    }
  }
%enddef
