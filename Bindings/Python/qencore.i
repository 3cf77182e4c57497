// The core binding module qencore: the core library's types that a Python
// program needs beside kwfx (text, the started library's instance, images,
// property sets). It shares SWIG's type table with _kwfx, so its Str and
// Instance handles are accepted there and _kwfx's string results become its
// Str.
%module qencore

%feature("autodoc", "1");

%include <std_wstring.i>
%include "common.i"
// Text parameters (qen::Str const &) take a str as in _kwfx.
%include "str.i"
// Variant is made from any Python value below, by one constructor.
%ignore qen::Variant::Variant(int);
%{
#include "qen/Color3f.h"
#include "qen/Variant.h"
#include "qen/Vec3d.h"

#include <climits>
#include <vector>

namespace {

// Holds a new Python reference and a recursion level for the length of a
// conversion, also when it throws (memory running out).
struct QenPyRef {
    PyObject* object;
    explicit QenPyRef(PyObject* o) : object(o) {}
    ~QenPyRef() { Py_XDECREF(object); }
    QenPyRef(const QenPyRef&) = delete;
    QenPyRef& operator=(const QenPyRef&) = delete;
};
struct QenRecursion {
    ~QenRecursion() { Py_LeaveRecursiveCall(); }
};

// The kinds a Variant is made of (an int, True and False among them, a
// float, a str, a Variant, a Vec3d, a Color3f, a list or tuple of these).
bool qenIsVariantValue(PyObject* value) {
    if (PyLong_Check(value) || PyFloat_Check(value) || PyUnicode_Check(value) || PyList_Check(value) ||
        PyTuple_Check(value))
        return true;
    // None converts to a null pointer of any type: no value.
    for (swig_type_info* type : {SWIGTYPE_p_qen__Variant, SWIGTYPE_p_qen__Vec3d, SWIGTYPE_p_qen__Color3f}) {
        void* p = 0;
        if (SWIG_IsOK(SWIG_ConvertPtr(value, &p, type, 0)) && p) return true;
    }
    return false;
}

// An int is an Int when it fits 32 bits signed, else a Double when a double
// holds it exactly; any other int would read back as another number, so it
// is refused (OverflowError). False with the Python error set.
bool qenVariantFromPython(PyObject* value, qen::Variant& out) {
    if (PyLong_Check(value)) {
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (n == -1 && PyErr_Occurred()) return false;
        if (!overflow && n >= INT_MIN && n <= INT_MAX) {
            out = qen::Variant(static_cast<int>(n));
            return true;
        }
        const double d = PyLong_AsDouble(value);  // OverflowError beyond the doubles
        if (d == -1.0 && PyErr_Occurred()) return false;
        QenPyRef back(PyLong_FromDouble(d));
        if (!back.object) return false;
        // int's own comparison: a subclass's __eq__ could change the list
        // being converted under us.
        QenPyRef equal(PyLong_Type.tp_richcompare(back.object, value, Py_EQ));
        if (!equal.object) return false;
        if (equal.object != Py_True) {
            PyErr_Format(PyExc_OverflowError,
                         "int %R fits no Int (32 bits) and no Double holds it exactly", value);
            return false;
        }
        out = qen::Variant(d);
        return true;
    }
    if (PyFloat_Check(value)) {
        out = qen::Variant(PyFloat_AS_DOUBLE(value));
        return true;
    }
    if (PyUnicode_Check(value)) {
        // Whole, NUL characters included: the case refuses such a text.
        Py_ssize_t length = 0;
        wchar_t* wide = PyUnicode_AsWideCharString(value, &length);
        if (!wide) {
            // Memory running out stays MemoryError, in the words of every call.
            const bool memory = PyErr_ExceptionMatches(PyExc_MemoryError);
            PyErr_Clear();
            if (memory) {
                PyErr_SetString(PyExc_MemoryError, "Memory error");
                return false;
            }
            PyErr_SetString(PyExc_ValueError, "Unicode conversion to wide character failed");
            return false;
        }
        struct Free {
            wchar_t* p;
            ~Free() { PyMem_Free(p); }
        } freeWide{wide};
        out = qen::Variant(qen::Str(std::wstring(wide, static_cast<size_t>(length))));
        return true;
    }
    if (PyList_Check(value) || PyTuple_Check(value)) {
        // A list that holds itself ends in RecursionError.
        if (Py_EnterRecursiveCall(" while making a Variant of a list")) return false;
        QenRecursion level;
        // A snapshot holding its own references: code run while converting
        // (an attribute lookup, a comparison) may change the list.
        QenPyRef items(PySequence_Tuple(value));
        if (!items.object) return false;
        const Py_ssize_t count = PyTuple_GET_SIZE(items.object);
        std::vector<qen::Variant> array;
        array.reserve(static_cast<size_t>(count));
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyObject* item = PyTuple_GET_ITEM(items.object, i);
            if (!qenIsVariantValue(item)) {
                PyErr_Format(PyExc_TypeError, "item %zd of the list: a Variant is not made of %s", i,
                             Py_TYPE(item)->tp_name);
                return false;
            }
            qen::Variant converted;
            if (!qenVariantFromPython(item, converted)) return false;
            array.push_back(converted);
        }
        out = qen::Variant(array);
        return true;
    }
    void* p = 0;
    if (SWIG_IsOK(SWIG_ConvertPtr(value, &p, SWIGTYPE_p_qen__Variant, 0)) && p) {
        out = *static_cast<qen::Variant*>(p);
        return true;
    }
    if (SWIG_IsOK(SWIG_ConvertPtr(value, &p, SWIGTYPE_p_qen__Vec3d, 0)) && p) {
        out = qen::Variant(*static_cast<qen::Vec3d*>(p));
        return true;
    }
    if (SWIG_IsOK(SWIG_ConvertPtr(value, &p, SWIGTYPE_p_qen__Color3f, 0)) && p) {
        out = qen::Variant(*static_cast<qen::Color3f*>(p));
        return true;
    }
    PyErr_Format(PyExc_TypeError, "a Variant is not made of %s", Py_TYPE(value)->tp_name);
    return false;
}

} // namespace
%}

// A getter of a kind the Variant does not hold raises TypeError: the
// library's own check would stop the interpreter.
%define QEN_VARIANT_GETTER(getter, KIND)
%exception qen::Variant::getter {
    if (arg1->type() != qen::Variant::KIND) {
        SWIG_exception_fail(SWIG_TypeError, "in method 'Variant_" #getter "': the Variant holds another kind (see type())");
    }
    try {
        $action
    } catch (const std::bad_alloc&) {
        SWIG_exception_fail(SWIG_MemoryError, "Memory error");
    } catch (...) {
        SWIG_exception_fail(SWIG_RuntimeError, "UNKNOWN");
    }
}
%enddef
QEN_VARIANT_GETTER(getInt, INT)
QEN_VARIANT_GETTER(getUInt, UINT)
QEN_VARIANT_GETTER(getDouble, DOUBLE)
QEN_VARIANT_GETTER(getFloat, FLOAT)
QEN_VARIANT_GETTER(getBool, BOOL)
QEN_VARIANT_GETTER(getVec3d, VEC3D)
QEN_VARIANT_GETTER(getColor3f, COLOR3F)
QEN_VARIANT_GETTER(getString, STRING)
QEN_VARIANT_GETTER(getArray, ARRAY)

// Only the kinds above pass the constructor's dispatcher; any other value
// is its overload error.
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER, noblock=1) PyObject *variantValue {
    $1 = qenIsVariantValue($input) ? 1 : 0;
}
// A refused value leaves its Python error (OverflowError, TypeError ...).
%exception qen::Variant::Variant {
    try {
        $action
    } catch (const std::bad_alloc&) {
        SWIG_exception_fail(SWIG_MemoryError, "Memory error");
    } catch (...) {
        SWIG_exception_fail(SWIG_RuntimeError, "UNKNOWN");
    }
    if (!result) SWIG_fail;
}
%newobject qen::Variant::getArray;

%extend qen::Variant {
    // Int, Double, String, Vec3d, Color3f, Array (of a list or tuple) or a
    // copy of a Variant, by the Python value (the rules above). True and
    // False are Ints, as they were: a Bool comes from fromBool.
    Variant(PyObject* variantValue) {
        qen::Variant converted;
        if (!qenVariantFromPython(variantValue, converted)) return nullptr;
        return new qen::Variant(converted);
    }
    // The kinds no Python value names. Their arguments convert as every
    // unsigned int, bool and float argument does (OverflowError outside
    // the type's range; a float's infinities and NaN pass).
    static qen::Variant fromUInt(unsigned int value) { return qen::Variant(value); }
    static qen::Variant fromBool(bool value) { return qen::Variant(value); }
    static qen::Variant fromFloat(float value) { return qen::Variant(value); }

    // What a Variant holds, read back (also of the properties read from an
    // archive): its kind, one of the constants below, and its value.
    int type() const { return static_cast<int>($self->type()); }
    unsigned int getUInt() const { return $self->getUInt(); }
    double getDouble() const { return $self->getDouble(); }
    float getFloat() const { return $self->getFloat(); }
    bool getBool() const { return $self->getBool(); }
    qen::Vec3d getVec3d() const { return $self->getVec3d(); }
    qen::Color3f getColor3f() const { return $self->getColor3f(); }
    std::wstring getString() const { return $self->getString().toStdWString(); }
    // A new list of new Variants.
    PyObject* getArray() const {
        const std::vector<qen::Variant> items = $self->getArray();
        QenPyRef list(PyList_New(static_cast<Py_ssize_t>(items.size())));
        if (!list.object) return nullptr;
        for (size_t i = 0; i < items.size(); ++i) {
            PyObject* item = QenPy_NewOwned(new qen::Variant(items[i]), SWIGTYPE_p_qen__Variant, SWIG_POINTER_OWN);
            if (!item) return nullptr;
            PyList_SET_ITEM(list.object, static_cast<Py_ssize_t>(i), item);
        }
        PyObject* result = list.object;
        list.object = nullptr;
        return result;
    }
    %pythoncode %{
    INVALID, INT, UINT, DOUBLE, FLOAT, BOOL, VEC3D, COLOR3F, STRING, ARRAY = range(10)
    %}
}

// addRef, release and refCount answer with the object's own count: the
// call holds no reference of its own on the object of a borrowed handle
// (nothing of theirs runs Python code once `self` is converted).
%typemap(check, noblock=1) qen::RefCountedObject const *self {
    if (qen_py::CallFrame *qen_frame = qen_py::CallFrame::current()) qen_frame->letGo($1);
}
// A set lent out by a collection (propertySet, below) keeps what keeps the
// collection alive: its handle, or for a collection kwfx lent (a case's
// properties) what that keeps, the record being one for both modules
// (common.i).
%qen_kept_with_owner(qen::PropertySet *)
// Str(text): the text is converted once, into the characters the new Str
// takes over (as a text argument is, str.i), not through SWIG's wide string
// conversion and its copies.
%typemap(in, noblock=1) const std::wstring &text (std::wstring qenWide) {
    if (!PyUnicode_Check($input)) {
        SWIG_exception_fail(SWIG_TypeError, "in method '" "$symname" "', argument " "$argnum" " of type '" "$type" "'");
    }
    if (!qen_py::wideFromUnicode($input, qenWide)) {
        // Memory running out stays MemoryError.
        if (!PyErr_Occurred() || !PyErr_ExceptionMatches(PyExc_MemoryError)) {
            PyErr_Clear();
            PyErr_SetString(PyExc_ValueError, "Unicode conversion to wide character failed");
        }
        SWIG_fail;
    }
    $1 = &qenWide;
}
%typemap(freearg) const std::wstring &text ""
// The dispatcher's check converts nothing (SWIG's own made a copy of the
// text to throw away).
%typemap(typecheck, precedence=SWIG_TYPECHECK_STDUNISTRING, noblock=1) const std::wstring &text {
    $1 = PyUnicode_Check($input) ? 1 : 0;
}
%include "core_types.i"


%extend qen::Str {
    // A Str made from Python text, NUL characters included: the library
    // refuses a path, name or password holding one instead of cutting it.
    // The text is the conversion's own (above), so the Str takes it over.
    Str(const std::wstring& text) { return new qen::Str(std::move(const_cast<std::wstring&>(text))); }
    // Straight from the characters, not through a copy of them.
    PyObject* __str__() const {
        return PyUnicode_FromWideChar($self->c_str(), static_cast<Py_ssize_t>($self->size()));
    }
}

%extend qen::PropertySetCollection {
    // Borrowed from the collection; None past the end.
    qen::PropertySet* propertySet(size_t index) { return index < $self->count() ? $self->propertySet(index) : nullptr; }
}
%extend qen::PropertySet {
    qen::Str classType() const { return $self->classType(); }
    // An invalid Variant for a key the set does not hold.
    qen::Variant value(const qen::Str& key) const { return $self->value(key); }
}

%newobject initializeCore;
// Called by keyword too, as README shows it: one form, not one per default.
%feature("compactdefaultargs") initializeCore;
%feature("kwargs") initializeCore;
%inline %{
// Starts the core component once per process and hands its instance over:
// the returned handle holds the instance's reference.
qen::Instance* initializeCore(int failedAssertAction = 0) {
    qen::InitializationOptions options;
    options.setFailedAssertAction(static_cast<qen::InitializationOptions::FailedAssertAction>(failedAssertAction));
    qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options);
    qen::Instance* raw = instance.detach();
    if (raw) raw->setRefCountZero();
    return raw;
}
bool isCoreInitialized() { return qen::CoreComponent::isInitialized(); }
%}

%extend qen::Image {
    // An image of one colour.
    void fill(unsigned int width, unsigned int height, unsigned char red, unsigned char green, unsigned char blue) {
        std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = red;
            rgb[i + 1] = green;
            rgb[i + 2] = blue;
        }
        // An image of a zero side has no pixels, yet setFromRgb takes no
        // null source: it is given one that it does not read.
        static const unsigned char none[3] = {0, 0, 0};
        $self->setFromRgb(rgb.empty() ? none : rgb.data(), width, height);
    }
}
