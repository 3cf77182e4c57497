// Python container classes for the vectors and maps the interface passes.
// SWIG's standard wrappers give the sequence and mapping protocols; the
// binding adds element-wise equality and, for the vectors of core value
// types, appending a whole vector.

%include "iterators.i"
%include "slices.i"
%include "conversions.i"
%include <std_vector.i>
%include <std_map.i>

%{
#include <map>
#include <vector>
%}

// get_allocator's result: no class of the binding frees an allocator, so
// its owning handle frees it itself when dropped (QenPy_FreeUnregistered).
%fragment("QenOwnedAllocator", "header") {
namespace qen_py {
template <class T>
void deleteAs(void* object) {
    delete static_cast<T*>(object);
}

template <class T>
PyObject* ownedAllocator(T* allocator, swig_type_info* type) {
    QenPy_RegisterFree(type, &deleteAs<T>);
    return QenPy_NewOwned(allocator, type, SWIG_POINTER_OWN);
}
}
}
%typemap(out, noblock=1, fragment="QenOwnedAllocator") SWIGTYPE get_allocator {
    $result = qen_py::ownedAllocator(new $1_ltype($1), $&1_descriptor);
    if (!$result) SWIG_fail;
}

%define QEN_CONTAINER_EQ(T)
%extend std::vector< T > {
    bool __eq__(const std::vector< T >& other) const { return *$self == other; }
}
%enddef

// append(x) adds one element, append(vector) all of the vector's elements.
%define QEN_CONTAINER_EQ_APPEND(T)
QEN_CONTAINER_EQ(T)
%extend std::vector< T > {
    void append(const std::vector< T >& other) {
        if (&other == $self) {
            // A vector appended to itself: insert() may not read from the
            // vector it grows.
            const std::vector< T > copy(other);
            $self->insert($self->end(), copy.begin(), copy.end());
        } else {
            $self->insert($self->end(), other.begin(), other.end());
        }
    }
}
%enddef

// An element read from a container of class values (by index, front, back,
// a map's value) comes back as a copy its handle owns, as pop and iteration
// give it: a handle on the element inside the container would read freed or
// other storage once the container is cleared, grown or freed, and a change
// made through it would reach the container behind the caller's back.
%fragment("QenElementCopy", "header") {
template <typename T>
PyObject* qenElementCopy(const T& element, swig_type_info* type) {
    T* copy = 0;
    try {
        copy = new T(element);
    } catch (...) {
        QenPy_SetCppError();
        return 0;
    }
    return QenPy_NewOwned(copy, type, SWIG_POINTER_OWN);
}
}

%define QEN_CONTAINER_ELEMENT_COPY(T)
%typemap(out, fragment="QenElementCopy", noblock=1) const T& __getitem__, const T& front, const T& back {
    $result = qenElementCopy< T >(*$1, $descriptor(T *));
    if (!$result) SWIG_fail;
}
// An element copied out (an item of a vector result, pop, iteration) whose
// handle cannot be made is freed.
%fragment("QenElementFrom" #T, "header", fragment="StdTraits") {
namespace swig {
template <> struct traits_from_ptr< T > {
    static PyObject* from(T* val, int owner = 0) {
        if (owner) return QenPy_NewOwned(val, type_info< T >(), SWIG_POINTER_OWN);
        return SWIG_InternalNewPointerObj(val, type_info< T >(), owner);
    }
};
}
}
%fragment("QenElementFrom" #T);
%enddef

QEN_CONTAINER_ELEMENT_COPY(qen::Str)
QEN_CONTAINER_ELEMENT_COPY(qen::Vec2d)
QEN_CONTAINER_ELEMENT_COPY(qen::Vec3d)
QEN_CONTAINER_ELEMENT_COPY(qen::Vec2f)
QEN_CONTAINER_ELEMENT_COPY(qen::Vec3f)
QEN_CONTAINER_ELEMENT_COPY(qen::SymmetricTensor)
QEN_CONTAINER_ELEMENT_COPY(qen::Mat4d)
QEN_CONTAINER_ELEMENT_COPY(qen::Color3f)
QEN_CONTAINER_ELEMENT_COPY(qen::Color4f)
QEN_CONTAINER_ELEMENT_COPY(qen::Variant)

QEN_CONTAINER_EQ(int)
QEN_CONTAINER_EQ(unsigned int)
QEN_CONTAINER_EQ(unsigned char)
QEN_CONTAINER_EQ(std::vector< unsigned int >)
QEN_CONTAINER_EQ(double)
QEN_CONTAINER_EQ(float)
QEN_CONTAINER_EQ(bool)
QEN_CONTAINER_EQ(qen::Str)
QEN_CONTAINER_EQ_APPEND(qen::Vec3d)
QEN_CONTAINER_EQ_APPEND(qen::Vec2f)
QEN_CONTAINER_EQ_APPEND(qen::Vec3f)
QEN_CONTAINER_EQ_APPEND(qen::SymmetricTensor)
QEN_CONTAINER_EQ_APPEND(qen::Mat4d)
QEN_CONTAINER_EQ_APPEND(qen::Color3f)
QEN_CONTAINER_EQ_APPEND(qen::Color4f)
QEN_CONTAINER_EQ_APPEND(qen::Variant)

// A key a map does not hold: KeyError with the key, as a dict raises it. The
// error is also an IndexError, which earlier versions raised.
//
// Pickle finds a class by its name, and _kwfx holds no name for this one:
// the error pickles as a call of the proxy module's _map_key_error with its
// arguments (and its attributes, if it has any), which makes the same error
// in the process that unpickles it.
%fragment("QenMissingKey", "header") {
namespace qen_py {
inline PyObject* reduceMissingKey(PyObject*, PyObject* error) {
    PyObject* proxy = PyImport_ImportModule("kwfx");
    PyObject* rebuild = proxy ? PyObject_GetAttrString(proxy, "_map_key_error") : 0;
    Py_XDECREF(proxy);
    PyObject* args = rebuild ? PyObject_GetAttrString(error, "args") : 0;
    PyObject* state = args ? PyObject_GenericGetDict(error, 0) : 0;
    PyObject* reduced = 0;
    if (state) {
        reduced = PyDict_Size(state) > 0 ? PyTuple_Pack(3, rebuild, args, state) : PyTuple_Pack(2, rebuild, args);
    }
    Py_XDECREF(state);
    Py_XDECREF(args);
    Py_XDECREF(rebuild);
    return reduced;
}

inline void missingKey(PyObject* key) {
    static PyObject* type = 0;
    if (!type) {
        static PyMethodDef reduce = {"__reduce__", reduceMissingKey, METH_O, "Pickles the error as its key."};
        PyObject* function = PyCFunction_New(&reduce, 0);
        PyObject* method = function ? PyInstanceMethod_New(function) : 0;
        Py_XDECREF(function);
        PyObject* dict = method ? Py_BuildValue("{sO}", "__reduce__", method) : 0;
        Py_XDECREF(method);
        PyObject* bases = dict ? PyTuple_Pack(2, PyExc_KeyError, PyExc_IndexError) : 0;
        if (bases) type = PyErr_NewExceptionWithDoc("_kwfx.KeyError", "A key the map does not hold.", bases, dict);
        Py_XDECREF(bases);
        Py_XDECREF(dict);
        if (!type) return;
    }
    // The key in a tuple of its own, so that a tuple key stays one argument.
    PyObject* args = PyTuple_Pack(1, key);
    if (!args) return;
    PyErr_SetObject(type, args);
    Py_DECREF(args);
}
}
}

%pythoncode %{
def _map_key_error(*args):
    """The maps' missing-key error with these arguments (pickle makes it so)."""
    try:
        IntDoubleArrMap()[0]
    except IndexError as e:
        return type(e)(*args)
%}

// reversed() of a map raises TypeError, as a collections.abc.Mapping's does,
// instead of reading m[len - 1] ... m[0] by key.
%extend std::map {
    %pythoncode %{__reversed__ = None%}
}

%define QEN_MAP_MISSING_KEY(K, V, erase)
%fragment("QenMissingKey");
%feature("action") std::map< K, V >::__getitem__ %{
    {
        std::map< K, V >::iterator found = arg1->find(*arg2);
        if (found == arg1->end()) {
            qen_py::missingKey(obj1);
            SWIG_fail;
        }
        result = &found->second;
    }
%}
%feature("action") std::map< K, V >::__delitem__ %{
    if (!erase) {
        qen_py::missingKey(obj1);
        SWIG_fail;
    }
%}
%enddef

QEN_MAP_MISSING_KEY(qen::Str, qen::Str, arg1->erase(*arg2))
QEN_MAP_MISSING_KEY(int, std::vector< double >, arg1->erase(*arg2))

%template(StrStrMap) std::map< qen::Str, qen::Str >;
%template(IntArr) std::vector< int >;
%template(UIntArr) std::vector< unsigned int >;
%template(SizeTArr) std::vector< size_t >;
%template(UCharArr) std::vector< unsigned char >;
%template(ArrUIntArr) std::vector< std::vector< unsigned int > >;
%template(DoubleArr) std::vector< double >;
%template(FloatArr) std::vector< float >;
%template(ArrDoubleArr) std::vector< std::vector< double > >;
%template(BoolArr) std::vector< bool >;
%template(StrArr) std::vector< qen::Str >;
%template(IntDoubleArrMap) std::map< int, std::vector< double > >;
%template(Vec2dArr) std::vector< qen::Vec2d >;
%template(Vec3dArr) std::vector< qen::Vec3d >;
%template(Vec2fArr) std::vector< qen::Vec2f >;
%template(Vec3fArr) std::vector< qen::Vec3f >;
%template(SymmetricTensorArr) std::vector< qen::SymmetricTensor >;
%template(Mat4dArr) std::vector< qen::Mat4d >;
%template(Color3fArr) std::vector< qen::Color3f >;
%template(Color4fArr) std::vector< qen::Color4f >;
%template(VariantArr) std::vector< qen::Variant >;
%include "image_containers.i"
