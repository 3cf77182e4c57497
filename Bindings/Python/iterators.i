// The iterators of the container classes. SWIG's own iterators wrap the
// native iterator: they keep nothing alive (begin, end, find ...), read past
// either end, and go on reading a container's freed storage once it grows,
// shrinks or is cleared. These keep the container alive and hold their
// position as a value judged against the container at each use: a vector
// position as an index, a map position as its key (found again on use), so
// that no call, in any order, reads or writes outside the container's live
// elements.
//
// Included before the standard vector and map wrappers: they take the
// iterator typemaps and the iterator() member from the macro redefined here.

// The runtime's iterator members that move: no overflow, no leak.
%feature("action") swig::SwigPyIterator::advance %{ result = qen_py::moveBy(arg1, arg2, false); %}
%feature("action") swig::SwigPyIterator::operator+= %{ result = qen_py::moveBy(arg1, arg2, false); %}
%feature("action") swig::SwigPyIterator::operator-= %{ result = qen_py::moveBy(arg1, arg2, true); %}
%feature("action") swig::SwigPyIterator::operator+(ptrdiff_t n) const %{ result = qen_py::movedCopy(arg1, arg2, false); %}
%feature("action") swig::SwigPyIterator::operator-(ptrdiff_t n) const %{ result = qen_py::movedCopy(arg1, arg2, true); %}
// Python's iteration: once ended, it stays ended.
%feature("action") swig::SwigPyIterator::__next__ %{ result = qen_py::iterate(arg1); %}
%feature("action") swig::SwigPyIterator::value %{ result = qen_py::made(arg1->value()); %}
%feature("action") swig::SwigPyIterator::next %{ result = qen_py::stepped(arg1, true); %}
%feature("action") swig::SwigPyIterator::previous %{ result = qen_py::stepped(arg1, false); %}

// += and -= (the only members returning a reference) return the iterator
// itself, as incr does, its handle keeping its ownership: the runtime's
// way (a second handle taking the ownership over) left every other name
// of the iterator (j = it; it += 1) on an object freed with the new
// handle, and its handle, made after the move, could fail to be made.
%feature("del", "0") swig::SwigPyIterator::operator+=;
%feature("new", "0") swig::SwigPyIterator::operator+=;
%feature("del", "0") swig::SwigPyIterator::operator-=;
%feature("new", "0") swig::SwigPyIterator::operator-=;
%typemap(out, noblock=1) swig::SwigPyIterator & {
  (void)$1;
  Py_INCREF($self);
  $result = $self;
}

// incr, decr and advance return the iterator itself: the handle they were
// called with, not a second one that would not keep it alive.
%typemap(out, noblock=1) swig::SwigPyIterator *incr, swig::SwigPyIterator *decr, swig::SwigPyIterator *advance {
  (void)$1;
  Py_INCREF($self);
  $result = $self;
}

%include <pycontainer.swg>

%{
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>
%}

%fragment("QenContainerIterators", "header", fragment="SwigPyIterator", fragment="StdTraits") {
namespace qen_py {

// Misuse of an iterator (iterators of two containers compared, a map key no
// longer there). It reaches Python as RuntimeError with its text.
class IteratorError : public std::logic_error {
public:
    explicit IteratorError(const char* what) : std::logic_error(what) {}
};

// What an iterator reads at its position.
struct Items {};
struct Keys {};
struct Values {};

// The handle that owns the container: the one the running call took it
// from (the proxy's `this` may have been replaced since), else the proxy's
// `this`, else the object itself.
inline PyObject* containerHandle(PyObject* owner, const void* container) {
    PyObject* held = QenPy_HeldHandle(container);
    if (held) return held;
    SwigPyObject* handle = owner ? SWIG_Python_GetSwigThis(owner) : 0;
    return handle ? reinterpret_cast<PyObject*>(handle) : owner;
}

// An iterator over one container. The runtime's base holds a strong
// reference to the container's handle, which keeps the container alive for
// as long as the iterator. Not to its proxy: a handle holds no Python
// objects, so no cycle runs through this reference, which the cycle
// collector cannot see (an iterator kept in the container's proxy, or by a
// subclass, goes with the proxy).
class ContainerIterator : public swig::SwigPyIterator {
public:
    const void* container() const { return container_; }
    bool isReverse() const { return reverse_; }

    // Python's iteration has ended (__next__ raised StopIteration).
    bool ended() const { return ended_; }
    void end() { ended_ = true; }

protected:
    ContainerIterator(PyObject* owner, const void* container, bool reverse)
        : swig::SwigPyIterator(containerHandle(owner, container)), container_(container), reverse_(reverse), ended_(false) {}

    // The other iterator, which must be of the same container and direction.
    template <class Position>
    const Position& peer(const swig::SwigPyIterator& x) const {
        const Position* other = dynamic_cast<const Position*>(&x);
        if (!other || other->container_ != container_) {
            throw IteratorError("the iterators belong to different containers");
        }
        if (other->reverse_ != reverse_) throw IteratorError("a forward and a reverse iterator do not compare");
        return *other;
    }

    const void* container_;
    bool reverse_;
    bool ended_;
};

// ---------------------------------------------------------------------------
// Vectors: the position is the index of the native iterator's base, 0 to
// size(); a forward iterator reads the element at it, a reverse iterator
// the element before it (as std::reverse_iterator does).

template <class Seq>
class VectorPosition : public ContainerIterator {
public:
    size_t position() const { return pos_; }

    SwigPyIterator* incr(size_t n = 1) override {
        move(n, !reverse_);
        return this;
    }
    SwigPyIterator* decr(size_t n = 1) override {
        move(n, reverse_);
        return this;
    }
    ptrdiff_t distance(const SwigPyIterator& x) const override {
        const VectorPosition& other = peer<VectorPosition>(x);
        // Both positions are at most a vector's size, far below PTRDIFF_MAX.
        const ptrdiff_t d = static_cast<ptrdiff_t>(other.pos_) - static_cast<ptrdiff_t>(pos_);
        return reverse_ ? -d : d;
    }
    bool equal(const SwigPyIterator& x) const override { return peer<VectorPosition>(x).pos_ == pos_; }

protected:
    VectorPosition(PyObject* owner, Seq* seq, bool reverse, size_t pos)
        : ContainerIterator(owner, seq, reverse), seq_(seq), pos_(pos) {}

    // The index of the element read, at or past either end none.
    size_t element() const {
        const size_t size = seq_->size();
        if (reverse_) {
            if (pos_ == 0 || pos_ > size) throw swig::stop_iteration();
            return pos_ - 1;
        }
        if (pos_ >= size) throw swig::stop_iteration();
        return pos_;
    }

    // Moves the position n towards the end (up) or the start; a move beyond
    // either leaves it where it was.
    void move(size_t n, bool up) {
        const size_t size = seq_->size();
        if (up) {
            if (pos_ > size || n > size - pos_) throw swig::stop_iteration();
            pos_ += n;
        } else {
            if (n > pos_ || pos_ - n > size) throw swig::stop_iteration();
            pos_ -= n;
        }
    }

    Seq* seq_;
    size_t pos_;
};

template <class Seq>
class VectorIterator : public VectorPosition<Seq> {
public:
    VectorIterator(PyObject* owner, Seq* seq, bool reverse, size_t pos)
        : VectorPosition<Seq>(owner, seq, reverse, pos) {}

    PyObject* value() const override {
        const Seq& seq = *this->seq_;
        return swig::from<typename Seq::value_type>(seq[this->element()]);
    }
    swig::SwigPyIterator* copy() const override { return new VectorIterator(*this); }
};

// ---------------------------------------------------------------------------
// Maps: the position is the key of the element read, or the end (rend for a
// reverse iterator). A key no longer in the map is an error; moving walks
// the map from the key found again.

template <class Map>
class MapPosition : public ContainerIterator {
public:
    typedef typename Map::key_type key_type;

    SwigPyIterator* incr(size_t n = 1) override {
        move(n, true);
        return this;
    }
    SwigPyIterator* decr(size_t n = 1) override {
        move(n, false);
        return this;
    }
    ptrdiff_t distance(const SwigPyIterator& x) const override {
        const MapPosition& other = peer<MapPosition>(x);
        if (reverse_) return signedDistance(reverseNative(), other.reverseNative(), map_->rend());
        return signedDistance(native(), other.native(), map_->end());
    }
    bool equal(const SwigPyIterator& x) const override {
        const MapPosition& other = peer<MapPosition>(x);
        // A key no longer in the map is an error on either side.
        if (!atEnd_) found();
        if (!other.atEnd_) other.found();
        if (atEnd_ || other.atEnd_) return atEnd_ == other.atEnd_;
        return !map_->key_comp()(key_, other.key_) && !map_->key_comp()(other.key_, key_);
    }

    // The native iterator at the position (end() at the end).
    typename Map::iterator native() const { return atEnd_ ? map_->end() : found(); }

protected:
    MapPosition(PyObject* owner, Map* map, bool reverse, bool atEnd, const key_type& key)
        : ContainerIterator(owner, map, reverse), map_(map), atEnd_(atEnd), key_(key) {}

    // The element read, at the end none.
    typename Map::iterator element() const {
        if (atEnd_) throw swig::stop_iteration();
        return found();
    }

    typename Map::iterator found() const {
        typename Map::iterator i = map_->find(key_);
        if (i == map_->end()) throw IteratorError("the map no longer holds the iterator's key");
        return i;
    }

    typename Map::reverse_iterator reverseNative() const {
        return atEnd_ ? map_->rend() : typename Map::reverse_iterator(std::next(found()));
    }

    void move(size_t n, bool up) {
        if (reverse_) {
            walk(reverseNative(), map_->rbegin(), map_->rend(), n, up);
        } else {
            walk(native(), map_->begin(), map_->end(), n, up);
        }
    }

    // Steps n elements, stopping at either end (the position then unchanged).
    template <class It>
    void walk(It i, It first, It last, size_t n, bool up) {
        for (; n > 0; --n) {
            if (up) {
                if (i == last) throw swig::stop_iteration();
                ++i;
            } else {
                if (i == first) throw swig::stop_iteration();
                --i;
            }
        }
        // The key first: a copy that fails leaves the position as it was.
        if (i != last) key_ = i->first;
        atEnd_ = i == last;
    }

    // The steps from a to b, negative when b comes first.
    template <class It>
    static ptrdiff_t signedDistance(It a, It b, It last) {
        ptrdiff_t steps = 0;
        for (It i = a; i != b; ++i, ++steps) {
            if (i == last) return -signedDistance(b, a, last);
        }
        return steps;
    }

    Map* map_;
    bool atEnd_;
    key_type key_;
};

template <class Map, class Read>
class MapIterator : public MapPosition<Map> {
public:
    MapIterator(PyObject* owner, Map* map, bool reverse, bool atEnd, const typename Map::key_type& key)
        : MapPosition<Map>(owner, map, reverse, atEnd, key) {}

    PyObject* value() const override { return read(*this->element(), Read()); }
    swig::SwigPyIterator* copy() const override { return new MapIterator(*this); }

private:
    static PyObject* read(const typename Map::value_type& item, Items) { return swig::from(item); }
    static PyObject* read(const typename Map::value_type& item, Keys) { return swig::from(item.first); }
    static PyObject* read(const typename Map::value_type& item, Values) { return swig::from(item.second); }
};

// ---------------------------------------------------------------------------
// Making iterators from native ones, for the container and its Python object.

template <class T, class A>
swig::SwigPyIterator* makeIterator(std::vector<T, A>* seq, PyObject* owner, typename std::vector<T, A>::iterator i) {
    return new VectorIterator<std::vector<T, A> >(owner, seq, false, static_cast<size_t>(i - seq->begin()));
}

template <class T, class A>
swig::SwigPyIterator* makeIterator(std::vector<T, A>* seq, PyObject* owner,
                                   typename std::vector<T, A>::reverse_iterator i) {
    return new VectorIterator<std::vector<T, A> >(owner, seq, true, static_cast<size_t>(i.base() - seq->begin()));
}

template <class Read, class K, class V, class C, class A>
swig::SwigPyIterator* makeMapIterator(std::map<K, V, C, A>* map, PyObject* owner, typename std::map<K, V, C, A>::iterator i) {
    const bool atEnd = i == map->end();
    return new MapIterator<std::map<K, V, C, A>, Read>(owner, map, false, atEnd, atEnd ? K() : i->first);
}

template <class K, class V, class C, class A>
swig::SwigPyIterator* makeIterator(std::map<K, V, C, A>* map, PyObject* owner, typename std::map<K, V, C, A>::iterator i) {
    return makeMapIterator<Items>(map, owner, i);
}

template <class K, class V, class C, class A>
swig::SwigPyIterator* makeIterator(std::map<K, V, C, A>* map, PyObject* owner,
                                   typename std::map<K, V, C, A>::reverse_iterator i) {
    const bool atEnd = i == map->rend();
    return new MapIterator<std::map<K, V, C, A>, Items>(owner, map, true, atEnd, atEnd ? K() : i->first);
}

template <class Map>
swig::SwigPyIterator* makeKeyIterator(Map* map, PyObject* owner) {
    return makeMapIterator<Keys>(map, owner, map->begin());
}

template <class Map>
swig::SwigPyIterator* makeValueIterator(Map* map, PyObject* owner) {
    return makeMapIterator<Values>(map, owner, map->begin());
}

inline PyObject* wrapIterator(swig::SwigPyIterator* iterator) {
    return QenPy_NewOwned(iterator, swig::SwigPyIterator::descriptor(), SWIG_POINTER_OWN);
}

// ---------------------------------------------------------------------------
// Iterators passed back to their container (erase, insert): a forward
// iterator of the container itself, at a position it has now.

// How an iterator argument is used, by its parameter's name.
enum class Use { Position, Element, RangeEnd };

inline Use useOf(const char* function, const char* parameter) {
    if (std::strcmp(parameter, "last") == 0) return Use::RangeEnd;
    const size_t length = std::strlen(function);
    const bool erase = length >= 6 && std::strcmp(function + length - 6, "_erase") == 0;
    return erase && std::strcmp(parameter, "first") != 0 ? Use::Element : Use::Position;
}

// A forward iterator of one of the containers (the overload check).
inline bool isForwardIterator(PyObject* object) {
    swig::SwigPyIterator* iterator = 0;
    const int res = SWIG_ConvertPtr(object, reinterpret_cast<void**>(&iterator), swig::SwigPyIterator::descriptor(), 0);
    if (!SWIG_IsOK(res) || !iterator) return false;
    const ContainerIterator* own = dynamic_cast<const ContainerIterator*>(iterator);
    return own && !own->isReverse();
}

inline bool argumentError(PyObject* type, const char* function, int argument, const char* what) {
    PyErr_Format(type, "in method '%s', argument %d: %s", function, argument, what);
    return false;
}

template <class Position>
const Position* ownIterator(const void* container, PyObject* object, const char* function, int argument,
                            const char* typeName) {
    swig::SwigPyIterator* iterator = 0;
    const int res = SWIG_ConvertPtr(object, reinterpret_cast<void**>(&iterator), swig::SwigPyIterator::descriptor(), 0);
    const Position* position = SWIG_IsOK(res) && iterator ? dynamic_cast<const Position*>(iterator) : 0;
    if (!position || position->isReverse()) {
        PyErr_Format(PyExc_TypeError, "in method '%s', argument %d of type '%s'", function, argument, typeName);
        return 0;
    }
    if (position->container() != container) {
        argumentError(PyExc_ValueError, function, argument, "the iterator belongs to another container");
        return 0;
    }
    return position;
}

template <class T, class A>
bool nativeIterator(std::vector<T, A>* seq, PyObject* object, typename std::vector<T, A>::iterator& out,
                    const typename std::vector<T, A>::iterator* first, Use use, const char* function,
                    int argument, const char* typeName) {
    const VectorPosition<std::vector<T, A> >* position =
        ownIterator<VectorPosition<std::vector<T, A> > >(seq, object, function, argument, typeName);
    if (!position) return false;
    const size_t index = position->position();
    if (index > seq->size() || (use == Use::Element && index == seq->size())) {
        return argumentError(PyExc_IndexError, function, argument, "the iterator is out of range");
    }
    out = seq->begin() + static_cast<ptrdiff_t>(index);
    if (use == Use::RangeEnd && first && out < *first) {
        return argumentError(PyExc_IndexError, function, argument, "the range ends before it starts");
    }
    return true;
}

// The argument check alone, made in the order of the arguments; the
// position is taken once all are converted (nativeIterator), since
// converting a later one may run Python code that changes the container.
template <class T, class A>
bool isOwnIterator(std::vector<T, A>* seq, PyObject* object, const char* function, int argument,
                   const char* typeName) {
    return ownIterator<VectorPosition<std::vector<T, A> > >(seq, object, function, argument, typeName) != 0;
}

template <class K, class V, class C, class A>
bool isOwnIterator(std::map<K, V, C, A>* map, PyObject* object, const char* function, int argument,
                   const char* typeName) {
    return ownIterator<MapPosition<std::map<K, V, C, A> > >(map, object, function, argument, typeName) != 0;
}

template <class K, class V, class C, class A>
bool nativeIterator(std::map<K, V, C, A>* map, PyObject* object, typename std::map<K, V, C, A>::iterator& out,
                    const typename std::map<K, V, C, A>::iterator* first, Use use, const char* function,
                    int argument, const char* typeName) {
    const MapPosition<std::map<K, V, C, A> >* position =
        ownIterator<MapPosition<std::map<K, V, C, A> > >(map, object, function, argument, typeName);
    if (!position) return false;
    try {
        out = position->native();
    } catch (const IteratorError&) {
        return argumentError(PyExc_IndexError, function, argument, "the map no longer holds the iterator's key");
    }
    if (use == Use::Element && out == map->end()) {
        return argumentError(PyExc_IndexError, function, argument, "the iterator is at the end");
    }
    if (use == Use::RangeEnd && first && out != map->end() &&
        (*first == map->end() || map->key_comp()(out->first, (*first)->first))) {
        return argumentError(PyExc_IndexError, function, argument, "the range ends before it starts");
    }
    return true;
}

// ---------------------------------------------------------------------------
// erase and insert change a vector all or nothing. Where moving or copying
// an element over another may throw (an allocating copy), the vector is
// built aside and swapped in, so that memory running out half way leaves it
// as it was; the native call keeps a too large count's own error.

template <class Seq>
typename Seq::iterator erased(Seq& seq, typename Seq::iterator first, typename Seq::iterator last) {
    if (std::is_nothrow_move_assignable<typename Seq::value_type>::value) return seq.erase(first, last);
    const ptrdiff_t index = first - seq.begin();
    Seq rebuilt;
    rebuilt.reserve(seq.size() - static_cast<size_t>(last - first));
    rebuilt.insert(rebuilt.end(), seq.cbegin(), typename Seq::const_iterator(first));
    rebuilt.insert(rebuilt.end(), typename Seq::const_iterator(last), seq.cend());
    seq.swap(rebuilt);
    return seq.begin() + index;
}

template <class Seq>
typename Seq::iterator erasedAt(Seq& seq, typename Seq::iterator pos) {
    return erased(seq, pos, pos + 1);
}

template <class Seq>
typename Seq::iterator inserted(Seq& seq, typename Seq::iterator pos, const typename Seq::value_type& x) {
    // The native insert copies x first and then only moves elements over others.
    if (std::is_nothrow_move_assignable<typename Seq::value_type>::value) return seq.insert(pos, x);
    const ptrdiff_t index = pos - seq.begin();
    Seq rebuilt;
    rebuilt.reserve(seq.size() + 1);
    rebuilt.insert(rebuilt.end(), seq.cbegin(), typename Seq::const_iterator(pos));
    rebuilt.push_back(x);
    rebuilt.insert(rebuilt.end(), typename Seq::const_iterator(pos), seq.cend());
    seq.swap(rebuilt);
    return seq.begin() + index;
}

template <class Seq>
void inserted(Seq& seq, typename Seq::iterator pos, size_t n, const typename Seq::value_type& x) {
    typedef typename Seq::value_type T;
    if ((std::is_nothrow_move_assignable<T>::value && std::is_nothrow_copy_assignable<T>::value) ||
        n > seq.max_size() - seq.size()) {
        seq.insert(pos, n, x);
        return;
    }
    Seq rebuilt;
    rebuilt.reserve(seq.size() + n);
    rebuilt.insert(rebuilt.end(), seq.cbegin(), typename Seq::const_iterator(pos));
    rebuilt.insert(rebuilt.end(), n, x);
    rebuilt.insert(rebuilt.end(), typename Seq::const_iterator(pos), seq.cend());
    seq.swap(rebuilt);
}

// ---------------------------------------------------------------------------
// An element read: memory running out while Python makes it is the
// mapping's MemoryError, with its text.
inline PyObject* made(PyObject* obj) {
    if (!obj && PyErr_ExceptionMatches(PyExc_MemoryError)) {
        PyErr_Clear();
        PyErr_SetString(PyExc_MemoryError, "Memory error");
    }
    return obj;
}

// next and previous read the element before the iterator moves (the
// runtime's move first or whatever the read gives): a value that cannot be
// made leaves the iterator where it was.
inline PyObject* stepped(swig::SwigPyIterator* iterator, bool forward) {
    std::unique_ptr<swig::SwigPyIterator> before;
    if (!forward) {
        before.reset(iterator->copy());
        before->decr();
    }
    PyObject* obj = made(forward ? iterator->value() : before->value());
    if (!obj) return 0;
    try {
        if (forward) {
            iterator->incr();
        } else {
            iterator->decr();
        }
    } catch (...) {
        Py_DECREF(obj);
        throw;
    }
    return obj;
}

// ---------------------------------------------------------------------------
// __next__: an iterator that has raised StopIteration keeps raising it
// whatever the container gains, as Python's iterators do.
inline PyObject* iterate(swig::SwigPyIterator* iterator) {
    ContainerIterator* own = dynamic_cast<ContainerIterator*>(iterator);
    if (own && own->ended()) throw swig::stop_iteration();
    try {
        return stepped(iterator, true);
    } catch (const swig::stop_iteration&) {
        if (own) own->end();
        throw;
    }
}

// Moving a copy or the iterator itself (the runtime's versions negate the
// distance, which overflows for the most negative one, and leak the copy
// when the move fails).

inline swig::SwigPyIterator* moveBy(swig::SwigPyIterator* iterator, ptrdiff_t n, bool negated) {
    const size_t magnitude = n < 0 ? size_t(0) - static_cast<size_t>(n) : static_cast<size_t>(n);
    const bool forward = negated ? n < 0 : n > 0;
    return forward ? iterator->incr(magnitude) : iterator->decr(magnitude);
}

inline swig::SwigPyIterator* movedCopy(const swig::SwigPyIterator* iterator, ptrdiff_t n, bool negated) {
    std::unique_ptr<swig::SwigPyIterator> copy(iterator->copy());
    moveBy(copy.get(), n, negated);
    return copy.release();
}

} // namespace qen_py
}

// A vector's erase and insert make the iterator they return, and its handle,
// before the vector changes, at the place it will have: a MemoryError then
// leaves the vector as it was (made2 is the in typemap's, below).
%feature("action") std::vector::erase(iterator pos) %{
    made2 = qen_py::wrapIterator(qen_py::makeIterator(arg1, obj0, arg2));
    if (!made2) SWIG_fail;
    result = qen_py::erasedAt(*arg1, arg2);
%}
%feature("action") std::vector::erase(iterator first, iterator last) %{
    made2 = qen_py::wrapIterator(qen_py::makeIterator(arg1, obj0, arg2));
    if (!made2) SWIG_fail;
    result = qen_py::erased(*arg1, arg2, arg3);
%}
%feature("action") std::vector::insert(iterator pos, const value_type& x) %{
    made2 = qen_py::wrapIterator(qen_py::makeIterator(arg1, obj0, arg2));
    if (!made2) SWIG_fail;
    result = qen_py::inserted(*arg1, arg2, *arg3);
%}
%feature("action") std::vector::insert(iterator pos, value_type x) %{
    made2 = qen_py::wrapIterator(qen_py::makeIterator(arg1, obj0, arg2));
    if (!made2) SWIG_fail;
    result = qen_py::inserted(*arg1, arg2, arg3);
%}
%feature("action") std::vector::insert(iterator pos, size_type n, const value_type& x) %{
    qen_py::inserted(*arg1, arg2, arg3, *arg4);
%}
%feature("action") std::vector::insert(iterator pos, size_type n, value_type x) %{
    qen_py::inserted(*arg1, arg2, arg3, arg4);
%}

// A map's key and value iterators.
%feature("action") key_iterator %{ result = qen_py::makeKeyIterator(arg1, *arg2); %}
%feature("action") value_iterator %{ result = qen_py::makeValueIterator(arg1, *arg2); %}

// Expanded in each vector and map class: the iterator results, the iterator
// arguments and iterator().
#undef %swig_sequence_iterator_with_making_function
%define %swig_sequence_iterator_with_making_function(Make_output_iterator, Sequence...)
#if defined(SWIG_EXPORT_ITERATOR_METHODS)
  class iterator;
  class reverse_iterator;

  %typemap(out, noblock=1, fragment="QenContainerIterators") iterator, reverse_iterator {
    $result = qen_py::wrapIterator(qen_py::makeIterator(arg1, $self, $1));
  }
  // Made by the erase and insert actions (above).
  %typemap(out, noblock=1) iterator erase, iterator insert {
    (void)$1;
    $result = made2;
    Py_INCREF($result);
  }

  // arg1 is the container; a range's first iterator is argument 2. The
  // argument is checked in its turn and its position taken after all
  // arguments are converted (the check typemaps), since a later one's
  // conversion may run Python code that changes the container.
  %typemap(in, noblock=1, fragment="QenContainerIterators") iterator (PyObject* given = 0, $1_ltype native, swig::SwigVar_PyObject made) {
    if (!qen_py::isOwnIterator(arg1, $input, "$symname", $argnum, "$type")) SWIG_fail;
    given = $input;
  }
  %typemap(check, noblock=1, fragment="QenContainerIterators") iterator {
    if (!qen_py::nativeIterator(arg1, given$argnum, native$argnum, 0, qen_py::useOf("$symname", "$1_name"), "$symname", $argnum, "$type")) SWIG_fail;
    $1 = native$argnum;
  }
  %typemap(check, noblock=1, fragment="QenContainerIterators") iterator last {
    if (!qen_py::nativeIterator(arg1, given$argnum, native$argnum, &native2, qen_py::Use::RangeEnd, "$symname", $argnum, "$type")) SWIG_fail;
    $1 = native$argnum;
  }

  %typecheck(%checkcode(ITERATOR), noblock=1, fragment="QenContainerIterators") iterator {
    $1 = qen_py::isForwardIterator($input);
  }

  %fragment("QenContainerIterators");

  %newobject iterator(PyObject **PYTHON_SELF);
  %extend {
    swig::SwigPyIterator* iterator(PyObject **PYTHON_SELF) {
      return qen_py::makeIterator(self, *PYTHON_SELF, self->begin());
    }
    %pythoncode %{def __iter__(self):
    return self.iterator()%}
  }
#endif
%enddef
