// The two containers of reference-counted images, ImageArr and StrImageMap.
// An image may only be destroyed by the release of its last reference
// (anything else is reported as a failed check), and a handle that reads an
// image must keep it alive on its own, so both containers hold their images
// through references and hand out owning handles.

%{
#include "qen/Image.h"
#include "qen/PtrRef.h"

#include <map>
#include <new>
#include <stdexcept>
#include <vector>
%}

%fragment("QenImageHandles", "header") {
namespace {

// An owning handle holding one reference to the image, given back when the
// handle is dropped (as for Case_image's images).
PyObject* qenOwnedImageHandle(const qen::Image* image) {
    if (!image) return SWIG_Py_Void();
    image->addRef();
    PyObject* handle = QenPy_NewOwned(image, SWIGTYPE_p_qen__Image, SWIG_POINTER_OWN);
    if (!handle) image->release();
    return handle;
}

// A new image copied from the one given. The library's copy logs and
// gives an image without pixels when their memory runs out: here that
// throws std::bad_alloc, as a copy must not store another image.
qen::PtrRef< qen::Image > qenCopyImage(const qen::Image& image) {
    qen::PtrRef< qen::Image > copy(new qen::Image(image));
    if (image.rawPointer() && !copy->rawPointer()) throw std::bad_alloc();
    return copy;
}

// A new image copied from the one given (an empty image for none), in an
// owning handle holding its only reference. Null, with MemoryError set,
// when the copy cannot be made.
PyObject* qenImageCopyHandle(const qen::Image* image) {
    qen::PtrRef< qen::Image > copy;
    try {
        copy = image ? qenCopyImage(*image) : qen::PtrRef< qen::Image >(new qen::Image());
    } catch (const std::bad_alloc&) {
        PyErr_SetString(PyExc_MemoryError, "Memory error");
        return nullptr;
    }
    return qenOwnedImageHandle(copy.get());
}

} // namespace
}

// ---------------------------------------------------------------------------
// ImageArr: a sequence of image values. A vector of qen::Image itself would
// destroy its elements directly whenever it shrinks, is cleared or freed,
// or moves them to grow (each a failed check), so each element is an image
// of its own held by one reference. Images go in and come out as copies:
// what a handle reads is its own (one reference, freed with the handle),
// and since no element is changed in place, vectors copied from one
// another may share their elements' images.

// Python values of the element type: an Image handle, copied.
%fragment(SWIG_Traits_frag(qen::PtrRef< qen::Image >), "header", fragment="StdTraits",
          fragment="QenImageHandles") {
namespace swig {
template <> struct traits< qen::PtrRef< qen::Image > > {
    typedef pointer_category category;
    static const char* type_name() { return "qen::Image"; }
};
template <> struct traits_asptr< qen::PtrRef< qen::Image > > {
    static int asptr(PyObject* obj, qen::PtrRef< qen::Image >** val) {
        void* image = 0;
        const int res = SWIG_ConvertPtr(obj, &image, SWIGTYPE_p_qen__Image, 0);
        if (!SWIG_IsOK(res) || !image) return SWIG_ERROR;
        if (val) {
            const qen::PtrRef< qen::Image > copy(qenCopyImage(*static_cast<const qen::Image*>(image)));
            *val = new qen::PtrRef< qen::Image >(copy);
            return SWIG_NEWOBJ;
        }
        return SWIG_OK;
    }
};
template <> struct traits_from< qen::PtrRef< qen::Image > > {
    static PyObject* from(const qen::PtrRef< qen::Image >& val) { return qenImageCopyHandle(val.get()); }
};
}
}

// An element argument: an Image handle, copied into a new image before the
// call; None is refused as for any reference.
%typemap(in, noblock=1, fragment="QenImageHandles") qen::PtrRef< qen::Image > const & (void* argp = 0, int res = 0, qen::PtrRef< qen::Image > temp) {
    res = SWIG_ConvertPtr($input, &argp, SWIGTYPE_p_qen__Image, 0);
    if (!SWIG_IsOK(res)) {
        %argument_fail(res, "qen::Image const &", $symname, $argnum);
    }
    if (!argp) {
        %argument_nullref("qen::Image const &", $symname, $argnum);
    }
    try {
        temp = qenCopyImage(*static_cast<const qen::Image*>(argp));
    } catch (const std::bad_alloc&) {
        SWIG_exception_fail(SWIG_MemoryError, "Memory error");
    }
    $1 = &temp;
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER, noblock=1) qen::PtrRef< qen::Image > const & {
    {
        void* vptr = 0;
        $1 = SWIG_CheckState(SWIG_ConvertPtr($input, &vptr, SWIGTYPE_p_qen__Image, SWIG_POINTER_NO_NULL));
    }
}
// An element read (by index, front, back, pop): a copy of its own. An
// element the vector made itself (a sized constructor, resize) reads as an
// empty image.
%typemap(out, noblock=1, fragment="QenImageHandles") qen::PtrRef< qen::Image > const & {
    $result = qenImageCopyHandle($1->get());
    if (!$result) SWIG_fail;
}
%typemap(out, noblock=1, fragment="QenImageHandles") qen::PtrRef< qen::Image > {
    $result = qenImageCopyHandle(static_cast<const qen::PtrRef< qen::Image >&>($1).get());
    if (!$result) SWIG_fail;
}

%template(ImageArr) std::vector< qen::PtrRef< qen::Image > >;

// ---------------------------------------------------------------------------
// StrImageMap: a map to image pointers whose entries each hold one reference
// to their image (the same image, not a copy), taken when the entry gets it
// and given back when the entry loses it (overwritten, deleted, erased,
// cleared, or freed with the map). A map made from another map or from a
// Python mapping takes references of its own; swapping moves them along.
// The map's own type knows nothing of this, so a map made here for the
// length of a call (from a Python mapping) holds none.

%fragment("QenStrImageMap", "header", fragment="QenImageHandles") {
namespace {

typedef std::map< qen::Str, const qen::Image* > QenStrImageMap;

void qenReleaseImage(const qen::Image* image) {
    if (image) image->release();
}

// Gives back the references of the entries [first, last) and erases them.
void qenEraseImages(QenStrImageMap* map, QenStrImageMap::iterator first, QenStrImageMap::iterator last) {
    std::vector<const qen::Image*> released;
    for (QenStrImageMap::iterator i = first; i != last; ++i) {
        if (i->second) released.push_back(i->second);
    }
    map->erase(first, last);
    for (const qen::Image* image : released) qenReleaseImage(image);
}

// The end of the map is no entry to erase (erasing it would break the map).
void qenEraseImageAt(QenStrImageMap* map, QenStrImageMap::iterator position) {
    if (position == map->end()) throw std::out_of_range("no entry at the end of the map");
    QenStrImageMap::iterator next = position;
    qenEraseImages(map, position, ++next);
}

size_t qenEraseImage(QenStrImageMap* map, const qen::Str& key) {
    QenStrImageMap::iterator i = map->find(key);
    if (i == map->end()) return 0;
    const qen::Image* image = i->second;
    map->erase(i);
    qenReleaseImage(image);
    return 1;
}

void qenClearImages(QenStrImageMap* map) {
    QenStrImageMap entries;
    entries.swap(*map);
    for (const QenStrImageMap::value_type& entry : entries) qenReleaseImage(entry.second);
}

// The new image gains its reference before the old one loses its own, so
// storing an entry's own image again keeps it.
void qenStoreImage(QenStrImageMap* map, const qen::Str& key, const qen::Image* image) {
    const qen::Image*& entry = (*map)[key];
    if (image) image->addRef();
    const qen::Image* old = entry;
    entry = image;
    qenReleaseImage(old);
}

QenStrImageMap* qenCopyImages(const QenStrImageMap& other) {
    QenStrImageMap* map = new QenStrImageMap(other);
    for (const QenStrImageMap::value_type& entry : *map) {
        if (entry.second) entry.second->addRef();
    }
    return map;
}

} // namespace

// An image read from the map (values, items, asdict, its iterators, find)
// is the entry's image in an owning handle with a reference of its own.
namespace swig {
template <> struct traits_from<const qen::Image*> {
    static PyObject* from(const qen::Image* val) { return qenOwnedImageHandle(val); }
};
}
}
%fragment("QenStrImageMap");
// The image type by name, for the conversion of a Python mapping's values.
%traits_swigtype(qen::Image);
%fragment(SWIG_Traits_frag(qen::Image));

%typemap(out, noblock=1, fragment="QenImageHandles") qen::Image const *const & {
    $result = qenOwnedImageHandle(*$1);
}

// Every member that stores or removes entries keeps the references right.
%define QEN_STR_IMAGE_MAP_ACTION(member, code)
%feature("action") std::map< qen::Str, qen::Image const * >::member %{code%}
%enddef
QEN_STR_IMAGE_MAP_ACTION(map(const map& other), result = qenCopyImages(*arg1);)
QEN_STR_IMAGE_MAP_ACTION(~map, qenClearImages(arg1); delete arg1;)
QEN_STR_IMAGE_MAP_ACTION(clear, qenClearImages(arg1);)
QEN_STR_IMAGE_MAP_ACTION(__setitem__(const key_type& key, const mapped_type& x), qenStoreImage(arg1, *arg2, *arg3);)
QEN_STR_IMAGE_MAP_ACTION(__setitem__(const key_type& key), qenEraseImage(arg1, *arg2);)
QEN_STR_IMAGE_MAP_ACTION(erase(const key_type& x), result = qenEraseImage(arg1, *arg2);)
QEN_STR_IMAGE_MAP_ACTION(erase(iterator position), qenEraseImageAt(arg1, arg2);)
QEN_STR_IMAGE_MAP_ACTION(erase(iterator first, iterator last), qenEraseImages(arg1, arg2, arg3);)

QEN_MAP_MISSING_KEY(qen::Str, qen::Image const *, qenEraseImage(arg1, *arg2))

%template(StrImageMap) std::map< qen::Str, qen::Image const * >;

%typemap(out) qen::Image const *const &;
