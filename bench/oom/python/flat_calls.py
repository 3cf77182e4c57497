"""Every callable flat function of _kwfx and _qencore as a call of the
allocation-failure sweep (alloc_failures.py runs them).

The functions are enumerated from the modules themselves; the table below
gives each one or more calls: the interface classes' from their signatures
(the documentation strings, one call per overload of a dispatcher), the
containers' and the iterator's by the rule their method set follows, the
destructors as the drop of the last owning handle. A function the table
does not reach must be on LEFT_OUT with its reason, or the sweep fails.

Every run is a child forked from a warm parent (modules imported, the
fixture archive made and opened once), so that a run costs a fork:
    a reference child runs the call without failure and counts its
    allocations (C's, or Python's), then one child per k runs it with the
    k-th failing (alone or from the k-th on) and judges what it left.
(What both files use, the modes, the k, the reading of a crashed child's
stack, is sweep_common.py's: this file does not import alloc_failures.py.)
"""

import ctypes
import os
import re
import shutil
import signal
import sys

from sweep_common import MODE_NAMES, ks, short, slice_k, slice_ks, status_text, stderr_size, where

TEXT = "Front view, nodal displacement \u00e9\u20ac " * 20  # ~700 characters

# Registration functions are run once by the proxy modules as they are
# imported; a second call would replace a class's registration data.
LEFT_OUT_REASON_REGISTER = "registration: run once by the proxy module on import"

# No call gives Python an owning handle of these classes: their destructor
# runs only for a handle that owns, and given a borrowed one it would release
# what the caller does not own.
_NO_OWNING_HANDLE = ("no call returns an owning handle of this class; given a borrowed handle it would release "
                     "what it does not own")
LEFT_OUT = {
    "_qencore.delete_RefCountedObject": _NO_OWNING_HANDLE,
    "_qencore.delete_LogManager": _NO_OWNING_HANDLE,
    "_qencore.delete_LogDestination": _NO_OWNING_HANDLE,
    "_qencore.delete_LogDestinationConsole": _NO_OWNING_HANDLE,
    "_qencore.delete_LogDestinationFile": _NO_OWNING_HANDLE,
    "_qencore.delete_ImageResources": _NO_OWNING_HANDLE,
    "_qencore.delete_SharedMemorySymmetricTensor": _NO_OWNING_HANDLE,
    "_kwfx.delete_KWFxComponent": "the class has static functions only: no call makes an instance",
}


def enumerate_functions(modules):
    """Every callable flat function: (qualified name, module, name)."""
    out = []
    for m in modules:
        for n in dir(m):
            f = getattr(m, n)
            if type(f).__name__ == "builtin_function_or_method":
                out.append(("%s.%s" % (m.__name__, n), m, n))
    return out


# ---------------------------------------------------------------------------
# Plain values: what a run compares, without addresses.

VECTORS = ("IntArr", "UIntArr", "SizeTArr", "UCharArr", "ArrUIntArr", "DoubleArr", "FloatArr", "ArrDoubleArr",
           "BoolArr", "StrArr", "Vec2dArr", "Vec3dArr", "Vec2fArr", "Vec3fArr", "SymmetricTensorArr", "Mat4dArr",
           "Color3fArr", "Color4fArr", "VariantArr", "ImageArr", "ElementTypeArr")
MAPS = ("StrStrMap", "IntDoubleArrMap", "StrImageMap")
# The classes whose append takes a whole container too.
WHOLE_APPEND = ("Vec3dArr", "Vec2fArr", "Vec3fArr", "SymmetricTensorArr", "Mat4dArr", "Color3fArr", "Color4fArr",
                "VariantArr")
# ... and those with an __eq__ of their own.
WITH_EQ = ("IntArr", "UIntArr", "UCharArr", "ArrUIntArr", "DoubleArr", "FloatArr", "BoolArr", "StrArr", "Vec3dArr",
           "Vec2fArr", "Vec3fArr", "SymmetricTensorArr", "Mat4dArr", "Color3fArr", "Color4fArr", "VariantArr")

# Zero-argument methods that change their object or cost a session: never
# read as state.
NOT_STATE = {"close", "release", "addRef", "internal_kwfxSetBlockItems", "checkValidity", "properties", "settings",
             "initialize"}


def _num(x):
    return repr(x) if isinstance(x, float) else x


def plain(x, depth=0):
    import qencore
    if depth > 4:
        return "..."
    if x is None or isinstance(x, (bool, int, str, bytes)):
        return x
    if isinstance(x, float):
        return repr(x)
    if isinstance(x, (list, tuple)):
        return [plain(i, depth + 1) for i in x]
    name = type(x).__name__
    if name in VECTORS:
        return (name, [plain(e, depth + 1) for e in x])
    if name in MAPS:
        return (name, sorted(((plain(k, depth + 1), plain(v, depth + 1)) for k, v in x.items()), key=repr))
    if name == "Str":
        return str(x)
    if name == "Variant":
        t = x.type()
        get = {qencore.Variant.INT: x.getInt, qencore.Variant.UINT: x.getUInt, qencore.Variant.DOUBLE: x.getDouble,
               qencore.Variant.FLOAT: x.getFloat, qencore.Variant.BOOL: x.getBool,
               qencore.Variant.STRING: x.getString, qencore.Variant.ARRAY: x.getArray,
               qencore.Variant.VEC3D: x.getVec3d, qencore.Variant.COLOR3F: x.getColor3f}.get(t)
        return ("Variant", t, plain(get(), depth + 1) if get else None)
    if name == "Image":
        return ("Image", x.width(), x.height())
    if name in ("Vec2d", "Vec2f"):
        return (name, _num(x.x()), _num(x.y()))
    if name in ("Vec3d", "Vec3f"):
        return (name, _num(x.x()), _num(x.y()), _num(x.z()))
    if name == "Color3f":
        return (name, _num(x.r()), _num(x.g()), _num(x.b()))
    if name == "Color4f":
        return (name, _num(x.r()), _num(x.g()), _num(x.b()), _num(x.a()))
    if name == "Mat4d":
        return (name, [_num(x.rowCol(r, c)) for r in range(4) for c in range(4)])
    if name in ("SymmetricTensor", "SharedMemorySymmetricTensor"):
        return (name, [_num(getattr(x, a)()) for a in ("xx", "yy", "zz", "xy", "yz", "zx")])
    getters = GETTERS.get(name)
    if getters is not None:
        return (name, [(g, plain(fn(x), depth + 1)) for g, fn in getters])
    if name == "SwigPyIterator":
        # Where it points: erase's and insert's results are judged so.
        try:
            return (name, plain(x.value(), depth + 1))
        except StopIteration:
            return (name, "end")
    return name  # an opaque handle: its type alone


# Per interface class: its state as (name, function) pairs, filled from the
# signatures (zero-argument getters) plus what a class reads by index.
GETTERS = {}


def _archive_reads(f):
    """What an open archive gives: every read kind, so that a read that ran
    out of memory and closed the archive shows in the next state."""
    out = [f.userTextFileCount()]
    out += [str(f.userTextFileContent(i)) for i in range(f.userTextFileCount())]
    for d in range(f.databaseCount()):
        db = f.database(d)
        for t in range(10):
            for i in range(db.blockCount(t)):
                b = db.blockByIndex(t, i)
                out.append(None if b is None else (t, b.blockId()))
    for i in range(f.fileCaseCount()):
        case = f.fileCase(i)
        s = case.snapshot()
        out.append(None if s is None else (s.width(), s.height()))
        for j in range(case.imageCount()):
            im = case.image(j)
            out.append(None if im is None else (im.width(), im.height()))
    return out


def _fill_getters(sigs):
    for cls, methods in sigs.items():
        rows = []
        for meth in sorted(methods):
            if meth in NOT_STATE:
                continue
            rows.append((meth, methods[meth]))
        GETTERS[cls] = rows
    GETTERS.setdefault("File", []).append(("reads", _archive_reads))
    GETTERS.setdefault("Database", []).append(
        ("blockCounts", lambda db: [db.blockCount(t) for t in range(10)]))


# ---------------------------------------------------------------------------
# Signatures.

SIG = re.compile(r"^\s*(\w+)\((.*)\)(?:\s*->\s*(.*?))?\s*$")


def signatures(fn):
    """The parameter lists of a documented flat function: [(name, [(type, param)], result)]."""
    out = []
    for line in (fn.__doc__ or "").strip().splitlines():
        m = SIG.match(line)
        if not m:
            continue
        params = []
        for p in filter(None, (s.strip() for s in m.group(2).split(","))):
            p = p.split("=")[0].strip()
            t, _, pname = p.rpartition(" ")
            params.append((t.strip(), pname))
        out.append((m.group(1), params, m.group(3)))
    return out


# ---------------------------------------------------------------------------
# The fixtures of the warm parent, and what a child prepares.


class Fixtures:
    def __init__(self, folder):
        import kwfx
        import qencore
        self.kwfx, self.qencore = kwfx, qencore
        self.folder = folder
        self.core = qencore.initializeCore()
        assert kwfx.KWFxComponent.initialize(self.core)
        self.path = os.path.join(folder, "fixture.kwfx")
        self.make_fixture()
        self.file = kwfx.File()
        assert self.file.open(self.path)
        self.kept = []

    def make_fixture(self):
        make_fixture(self.path)

    def keep(self, obj):
        """Holds what a map of pointers refers to (StrImageMap's images)."""
        self.kept.append(obj)
        return obj

    # A child's own path (write sessions are made in the child: a session
    # forked from the parent would share its temporary file with the next).
    def own_path(self, name):
        return os.path.join(self.folder, "%d-%s" % (os.getpid(), name))

    def image(self, n=8):
        img = self.qencore.Image()
        img.fill(n, n, 10, 20, 30)
        return img

    def write_session(self, blocks=True):
        kwfx, qencore = self.kwfx, self.qencore
        f = kwfx.File()
        assert f.create(self.own_path("w.kwfx"), kwfx.FileSettings())
        db = kwfx.Database(f, "model", 1)
        case = kwfx.Case(f, "front", 1, 1)
        if blocks:
            write_model(kwfx, db)
            case.setSnapshot(self.image())
            case.addImage("texture", self.image())
            collection = qencore.PropertySetCollection()
            props = qencore.PropertySet("cutting_plane")
            props.setValue("id", qencore.Variant(3))
            collection.addPropertySet(props)
            case.setProperties(collection)
            f.addUserTextFile("notes.txt", TEXT)
        return f, db, case


def write_model(kwfx, db):
    for block in model_blocks(kwfx).values():
        assert db.writeBlock(block), block


def model_blocks(kwfx):
    """One filled block of every class, by class name."""
    nodes = kwfx.NodeBlock(1, False)
    assert nodes.setNodes(kwfx.FloatArr([0, 0, 0, 1, 0, 0, 0, 1, 0]))
    beams = kwfx.ElementBlock(3, False, False)
    beams.setNodeBlockId(1)
    assert beams.addElement(kwfx.ElementBlock.BEAMS, kwfx.IntArr([0, 1]))
    geometry = kwfx.GeometryBlock(1)
    assert geometry.setElementBlocks(0, [3], [1])
    states = kwfx.StateInfoBlock()
    assert states.addStateInfo(1, "Load 1", 0.0, kwfx.StateInfoBlock.LOADCASE)
    values = kwfx.ResultValuesBlock(5, kwfx.ResultValuesBlock.SCALAR1D, False)
    assert values.setResultValues(kwfx.FloatArr([1.0, 2.0, 3.0]))
    values.setMapToBlockId(1, kwfx.Block.NODES)
    result = kwfx.ResultBlock(4, kwfx.ResultBlock.SCALAR, kwfx.ResultBlock.NODE_MAPPING)
    result.setName("temperature")
    result.setResultId(1)
    result.addAttribute("unit", "K")
    assert result.addResultValuesBlock(5, 1)
    sets = kwfx.SetBlock(6, False)
    group = kwfx.SetItemGroup()
    group.setBlockId(3)
    group.setBlockType(kwfx.Block.ELEMENTS)
    group.setItems([0])
    sets.addItemGroup(group)
    sets.setSetName("set")
    tvalues = kwfx.TransformationResultValuesBlock(8)
    tvalues.setMapToBlockId(3, kwfx.Block.ELEMENTS)
    tresult = kwfx.TransformationResultBlock(7)
    tresult.setName("move")
    tresult.setResultId(2)
    tresult.addTransformationResultValuesBlock(8, 1)
    info = kwfx.GeometryInfoBlock(1)
    info.addPartInfo(0, 1, "part")
    return {"NodeBlock": nodes, "ElementBlock": beams, "GeometryBlock": geometry, "StateInfoBlock": states,
            "ResultValuesBlock": values, "ResultBlock": result, "SetBlock": sets,
            "TransformationResultValuesBlock": tvalues, "TransformationResultBlock": tresult,
            "GeometryInfoBlock": info}


def make_fixture(path):
    """An archive with one database holding every kind of block, a case with
    properties, a snapshot and an image, and a user text."""
    import kwfx
    import qencore
    f = kwfx.File()
    assert f.create(path, kwfx.FileSettings())
    db = kwfx.Database(f, "model", 1)
    write_model(kwfx, db)
    case = kwfx.Case(f, "front", 1, 1)
    collection = qencore.PropertySetCollection()
    props = qencore.PropertySet("cutting_plane")
    props.setValue("id", qencore.Variant(3))
    collection.addPropertySet(props)
    assert case.setProperties(collection)
    image = qencore.Image()
    image.fill(16, 16, 10, 20, 30)
    case.setSnapshot(image)
    assert case.addImage("texture", image)
    assert f.addUserTextFile("notes.txt", TEXT)
    assert f.close()


# ---------------------------------------------------------------------------
# The calls.


class Call:
    """One call: `prepare(fx)` (in the child) gives (fn, objects): fn() is the
    call to make fail, objects what it must leave as they were when it raises
    MemoryError. `covers` names the flat functions it reaches."""

    def __init__(self, name, covers, prepare, raises=()):
        self.name, self.covers, self.prepare, self.raises = name, tuple(covers), prepare, tuple(raises)


# Sample elements and contents of the containers.
def samples(fx):
    kwfx, q = fx.kwfx, fx.qencore
    img = fx.image
    return {
        "IntArr": (lambda: 7, lambda: [1, 2, 3, 4]),
        "UIntArr": (lambda: 7, lambda: [1, 2, 3, 4]),
        "SizeTArr": (lambda: 7, lambda: [1, 2, 3, 4]),
        "UCharArr": (lambda: 7, lambda: [1, 2, 3, 4]),
        "ArrUIntArr": (lambda: [5, 6], lambda: [[1, 2], [3], [4, 5, 6]]),
        "DoubleArr": (lambda: 0.5, lambda: [1.5, 2.5, 3.5]),
        "FloatArr": (lambda: 0.5, lambda: [1.5, 2.5, 3.5]),
        "ArrDoubleArr": (lambda: [0.5, 1.5], lambda: [[1.0], [2.0, 3.0], []]),
        "BoolArr": (lambda: True, lambda: [True, False, True]),
        "StrArr": (lambda: q.Str(TEXT), lambda: [q.Str("a"), q.Str(TEXT), q.Str("c")]),
        "Vec2dArr": (lambda: q.Vec2d(1, 2), lambda: [q.Vec2d(i, i) for i in range(3)]),
        "Vec3dArr": (lambda: q.Vec3d(1, 2, 3), lambda: [q.Vec3d(i, i, i) for i in range(3)]),
        "Vec2fArr": (lambda: q.Vec2f(1, 2), lambda: [q.Vec2f(i, i) for i in range(3)]),
        "Vec3fArr": (lambda: q.Vec3f(1, 2, 3), lambda: [q.Vec3f(i, i, i) for i in range(3)]),
        "SymmetricTensorArr": (lambda: q.SymmetricTensor(1, 2, 3, 4, 5, 6),
                               lambda: [q.SymmetricTensor(i, i, i, 0, 0, 0) for i in range(3)]),
        "Mat4dArr": (lambda: q.Mat4d(), lambda: [q.Mat4d() for _ in range(3)]),
        "Color3fArr": (lambda: q.Color3f(0.1, 0.2, 0.3), lambda: [q.Color3f(i / 4, i / 4, i / 4) for i in range(3)]),
        "Color4fArr": (lambda: q.Color4f(0.1, 0.2, 0.3, 1), lambda: [q.Color4f(i / 4, i / 4, i / 4, 1) for i in range(3)]),
        "VariantArr": (lambda: q.Variant(TEXT), lambda: [q.Variant(1), q.Variant(TEXT), q.Variant([TEXT, 2])]),
        "ImageArr": (lambda: img(), lambda: [img(), img(4), img(2)]),
        "ElementTypeArr": (lambda: kwfx.ElementBlock.TRIANGLES,
                           lambda: [kwfx.ElementBlock.BEAMS, kwfx.ElementBlock.QUADS, kwfx.ElementBlock.POINTS]),
        # maps: (key, value, contents)
        "StrStrMap": (lambda: "k", lambda: TEXT, lambda: {q.Str("a"): q.Str("b"), q.Str("k"): q.Str(TEXT),
                                                          q.Str("z"): q.Str("y")}),
        "IntDoubleArrMap": (lambda: 2, lambda: [0.5] * 20, lambda: {1: [1.0], 2: [2.0, 3.0], 9: []}),
        "StrImageMap": (lambda: "k", lambda: fx.keep(img()),
                        lambda: {q.Str("a"): fx.keep(img()), q.Str("k"): fx.keep(img(2))}),
    }


def _dropper(held):
    """held.clear, with the interpreter's free 1-tuples used up while it
    runs (freed with the function): a drop then allocates its argument
    tuple, which may fail."""
    spare = [(i,) for i in range(2500)]

    def drop():
        held.clear()
    drop.spare = spare
    drop.held = held
    return drop


def _container_calls(fx, modname, cls):
    """The calls of a container class, by the rule its method set follows."""
    P = getattr(fx.kwfx, cls)
    flat = "%s.%s_" % (modname, cls)
    smp = samples(fx)[cls]
    calls = []

    def add(name, covers, prepare, raises=()):
        calls.append(Call("%s.%s" % (cls, name), covers, prepare, raises))

    def method(meth, args=lambda a: (), label=None, raises=()):
        f = getattr(fx.kwfx._kwfx, "%s_%s" % (cls, meth))

        def prepare(fx):
            a = P(contents())
            extra = args(a)
            return (lambda: f(a, *extra)), [a] + [x for x in extra if type(x).__name__ in VECTORS + MAPS]
        add(label or meth, [flat + meth], prepare, raises)

    def ctor(label, args):
        # The containers of the same family among the arguments are judged too.
        family = MAPS if cls in MAPS else VECTORS

        def prepare(fx):
            extra = args()
            return (lambda: P(*extra)), [x for x in extra if type(x).__name__ in family]
        add(label, ["%s.new_%s" % (modname, cls)], prepare)

    if cls in MAPS:
        key, value, contents_dict = smp
        contents = contents_dict
        sample_key = "a" if cls != "IntDoubleArrMap" else 1
        for m in ("iterator", "__nonzero__", "__bool__", "__len__", "keys", "values", "items", "key_iterator",
                  "value_iterator", "asdict", "empty", "size", "begin", "end", "rbegin", "rend", "clear",
                  "get_allocator"):
            method(m)
        for m in ("__getitem__", "__delitem__", "has_key", "__contains__", "count", "find", "lower_bound",
                  "upper_bound"):
            method(m, lambda a: (sample_key,), label=m + "(key)")
        method("__getitem__", lambda a: (key(),), label="__getitem__(missing)", raises=(KeyError, IndexError))
        method("__setitem__", lambda a: (key(), value()), label="__setitem__(key, value)")
        method("__setitem__", lambda a: (sample_key,), label="__setitem__(key)")
        method("erase", lambda a: (sample_key,), label="erase(key)")
        method("erase", lambda a: (a.begin(),), label="erase(it)")
        method("erase", lambda a: (a.begin(), a.end()), label="erase(first, last)")
        method("swap", lambda a: (P(contents()),))

        ctor("new()", lambda: ())
        ctor("new(other)", lambda: (P(contents()),))
        ctor("new(dict)", lambda: (contents(),))
    else:
        element, contents = smp
        for m in ("iterator", "__nonzero__", "__bool__", "__len__", "pop", "empty", "size", "begin", "end",
                  "rbegin", "rend", "clear", "get_allocator", "pop_back", "front", "back", "capacity"):
            method(m)
        method("__getslice__", lambda a: (0, 2))
        method("__setslice__", lambda a: (0, 1), label="__setslice__(i, j)")
        method("__setslice__", lambda a: (0, 1, [element(), element()]), label="__setslice__(i, j, list)")
        method("__delslice__", lambda a: (1, 3))
        method("__delitem__", lambda a: (1,), label="__delitem__(i)")
        method("__delitem__", lambda a: (slice(0, 3, 2),), label="__delitem__(slice)")
        method("__getitem__", lambda a: (1,), label="__getitem__(i)")
        method("__getitem__", lambda a: (slice(0, 3),), label="__getitem__(slice)")
        method("__getitem__", lambda a: (9,), label="__getitem__(out of range)", raises=(IndexError,))
        method("__setitem__", lambda a: (1, element()), label="__setitem__(i, x)")
        method("__setitem__", lambda a: (slice(0, 2), [element()] * 3), label="__setitem__(slice, list)")
        method("__setitem__", lambda a: (slice(0, 2),), label="__setitem__(slice)")
        method("append", lambda a: (element(),), label="append(x)")
        if cls in WHOLE_APPEND:
            method("append", lambda a: (P(contents()),), label="append(whole)")
        if cls in WITH_EQ:
            method("__eq__", lambda a: (contents(),), label="__eq__(list)")
            method("__eq__", lambda a: (P(contents()),), label="__eq__(same)")
        method("swap", lambda a: (P([element()]),))
        method("erase", lambda a: (a.begin(),), label="erase(it)")
        method("erase", lambda a: (a.begin(), a.end() - 1), label="erase(first, last)")
        method("push_back", lambda a: (element(),))
        method("assign", lambda a: (5, element()))
        # Fewer than it holds: the native assign copies over the elements in place.
        method("assign", lambda a: (2, element()), label="assign(n, x) in place")
        method("resize", lambda a: (6,), label="resize(n)")
        method("resize", lambda a: (6, element()), label="resize(n, x)")
        method("insert", lambda a: (a.begin() + 1, element()), label="insert(it, x)")
        method("insert", lambda a: (a.begin() + 1, 3, element()), label="insert(it, n, x)")
        method("reserve", lambda a: (100,))

        ctor("new()", lambda: ())
        ctor("new(other)", lambda: (P(contents()),))
        ctor("new(n)", lambda: (5,))
        ctor("new(n, x)", lambda: (5, element()))
        ctor("new(list)", lambda: (contents(),))

    def drop(fx):
        held = [P(contents())]
        return _dropper(held), []
    add("drop", ["%s.delete_%s" % (modname, cls)], drop)
    return calls


def _iterator_calls(fx):
    """The iterator class's functions, over a vector's and a map's iterators."""
    kwfx = fx.kwfx
    it_flat = "_kwfx.SwigPyIterator_"
    calls = []
    sources = {
        "IntArr": lambda: kwfx.IntArr([1, 2, 3, 4]),
        "StrArr": lambda: kwfx.StrArr([fx.qencore.Str(t) for t in ("a", TEXT, "c")]),
        "StrStrMap": lambda: kwfx.StrStrMap({fx.qencore.Str(k): fx.qencore.Str(TEXT) for k in "akz"}),
    }
    ops = [
        ("value", lambda it, a: ()), ("incr", lambda it, a: ()), ("incr", lambda it, a: (1,)),
        ("decr", lambda it, a: ()), ("decr", lambda it, a: (1,)), ("distance", lambda it, a: (a.end(),)),
        ("equal", lambda it, a: (a.end(),)), ("copy", lambda it, a: ()), ("next", lambda it, a: ()),
        ("__next__", lambda it, a: ()), ("previous", lambda it, a: ()), ("advance", lambda it, a: (1,)),
        ("__eq__", lambda it, a: (a.end(),)), ("__ne__", lambda it, a: (a.end(),)),
        ("__iadd__", lambda it, a: (1,)), ("__isub__", lambda it, a: (1,)), ("__add__", lambda it, a: (1,)),
        ("__sub__", lambda it, a: (1,)), ("__sub__", lambda it, a: (a.begin(),)),
    ]
    for src, make in sources.items():
        for n, (op, args) in enumerate(ops):
            f = getattr(kwfx._kwfx, "SwigPyIterator_" + op)

            def prepare(fx, make=make, args=args, f=f, op=op):
                a = make()
                it = a.begin()
                it.incr()
                extra = args(it, a)
                # The iterator's state: where it points.
                return (lambda: f(it, *extra)), [a]
            calls.append(Call("SwigPyIterator.%s #%d over %s" % (op, n, src), [it_flat + op], prepare,
                              raises=(StopIteration,)))

        def drop(fx, make=make):
            # The iterator holds the last reference to its container.
            held = [make().begin()]
            return _dropper(held), []
        calls.append(Call("drop SwigPyIterator over %s" % src, ["_kwfx.delete_SwigPyIterator"], drop))
    return calls


# Enumeration values by parameter type.
def _enum_value(fx, t):
    kwfx = fx.kwfx
    return {
        "qen::kwfx::Block::BlockType": kwfx.Block.NODES,
        "qen::kwfx::Database::SimulationType": kwfx.Database.SIMULATION_TYPE_THERMAL,
        "qen::kwfx::Database::SolutionType": kwfx.Database.SOLUTION_TYPE_TRANSIENT,
        "qen::kwfx::ElementBlock::ElementType": kwfx.ElementBlock.TRIANGLES,
        "qen::kwfx::ResultBlock::ResultType": kwfx.ResultBlock.VECTOR,
        "qen::kwfx::ResultBlock::ResultMapping": kwfx.ResultBlock.ELEMENT_MAPPING,
        "qen::kwfx::ResultBlock::StrainType": kwfx.ResultBlock.STRAINTYPE_ENGINEERING,
        "qen::kwfx::ResultValuesBlock::ResultValueDimension": kwfx.ResultValuesBlock.VECTOR3D,
        "qen::kwfx::SetBlock::ItemType": kwfx.SetBlock.ELEMENT,
        "qen::kwfx::StateInfoBlock::ReferenceValueType": kwfx.StateInfoBlock.TIME,
    }.get(t)


class Objects:
    """The objects a child's call uses, made in the child on demand."""

    def __init__(self, fx):
        self.fx = fx
        self.made = {}

    def of(self, t):
        fx, kwfx, q = self.fx, self.fx.kwfx, self.fx.qencore
        if t in self.made:
            return self.made[t]
        f = fx.file
        makers = {
            "File": lambda: f,
            "Database": lambda: f.database(0),
            "Case": lambda: f.fileCase(0),
            "FileSettings": lambda: _settings(fx),
            "Block": lambda: f.database(0).blockByIndex(kwfx.Block.NODES, 0),
            "SetItemGroup": lambda: self.of("SetBlock").itemGroup(0),
            "Str": lambda: q.Str(TEXT),
            "Variant": lambda: q.Variant([TEXT, 1, 2.5]),
            "Image": lambda: fx.image(16),
            "Instance": lambda: fx.core,
            "PropertySet": lambda: _props(q),
            "PropertySetCollection": lambda: _collection(q),
            "RefCountedObject": lambda: fx.image(4),
            "Vec2d": lambda: q.Vec2d(1, 2), "Vec2f": lambda: q.Vec2f(1, 2),
            "Vec3d": lambda: q.Vec3d(1, 2, 3), "Vec3f": lambda: q.Vec3f(1, 2, 3),
            "Color3f": lambda: q.Color3f(0.1, 0.2, 0.3), "Color4f": lambda: q.Color4f(0.1, 0.2, 0.3, 0.4),
            "Mat4d": lambda: _mat(q), "SymmetricTensor": lambda: q.SymmetricTensor(1, 2, 3, 4, 5, 6),
        }
        if t in makers:
            obj = makers[t]()
        elif t.endswith("Block"):
            if "blocks" not in self.made:
                self.made["blocks"] = model_blocks(kwfx)
            obj = self.made["blocks"][t]
        elif t in VECTORS or t in MAPS:
            cls = getattr(kwfx, t)
            smp = samples(fx)[t]
            obj = cls(smp[-1]())
        else:
            raise KeyError("no object of type %r" % t)
        self.made[t] = obj
        return obj


def _settings(fx):
    s = fx.kwfx.FileSettings()
    s.vendorName = fx.qencore.Str("vendor")
    s.applicationName = fx.qencore.Str(TEXT)
    return s


def _props(q):
    p = q.PropertySet("view")
    p.setValue("title", q.Variant(TEXT))
    return p


def _collection(q):
    c = q.PropertySetCollection()
    c.addPropertySet(_props(q))
    return c


def _mat(q):
    m = q.Mat4d()
    m.setRowCol(0, 3, 2.5)
    return m


def _scalar(t, pname):
    low = pname.lower()
    if t in ("int",):
        if "row" in low or "column" in low:
            return 1
        if low == "failedassertaction":
            return 0
        return 1
    if t in ("size_t", "unsigned int"):
        if "index" in low:
            return 0
        return 2
    if t == "unsigned char":
        return 9
    if t in ("float", "double"):
        return 1.5
    if t == "bool":
        return True
    return None


# Arguments of particular functions (the signature's own are refused or
# reach too little): name -> function of (fx, objects) giving the arguments
# after self, one tuple per overload form where they differ.
def _overrides(fx):
    kwfx, q = fx.kwfx, fx.qencore

    def copy_fixture(fx):
        p = fx.own_path("append.kwfx")
        shutil.copyfile(fx.path, p)
        return p
    return {
        "File_open": [lambda o: (fx.path,), lambda o: (fx.path, "")],
        "File_openForAppend": [lambda o: (copy_fixture(fx),), lambda o: (copy_fixture(fx), "")],
        "File_create": [lambda o: (fx.own_path("c.kwfx"), o.of("FileSettings"))],
        "File_isKWFxFile": [lambda o: (fx.path,)],
        "File_addUserTextFile": [lambda o: ("more.txt", TEXT)],
        "Database_writeBlock": [lambda o: (_new_block(kwfx),)],
        "Database_blockById": [lambda o: (kwfx.Block.NODES, 1)],
        "Case_image": [lambda o: (0,)],
        "Case_addImage": [lambda o: ("more", fx.image(8))],
        "ElementBlock_addElement": [lambda o: (kwfx.ElementBlock.BEAMS, [0, 1], 9),
                                    lambda o: (kwfx.ElementBlock.BEAMS, [0, 1])],
        "ElementBlock_addElements": [lambda o: (kwfx.ElementBlock.BEAMS, [0, 1, 1, 2], [9, 10]),
                                     lambda o: (kwfx.ElementBlock.BEAMS, [0, 1, 1, 2])],
        "ElementBlock_setElements": [lambda o: (kwfx.ElementTypeArr([kwfx.ElementBlock.BEAMS]), [0, 1], [9]),
                                     lambda o: (kwfx.ElementTypeArr([kwfx.ElementBlock.BEAMS]), [0, 1])],
        "ElementBlock_elementGroup": [lambda o: (0, kwfx.IntArr(), kwfx.IntArr())],
        "ElementBlock_elementIndices": [lambda o: (0, kwfx.IntArr())],
        "ElementBlock_polyhedronsElementNodeCounts": [lambda o: (0, kwfx.IntArr())],
        "ElementBlock_polyhedronsFaceCounts": [lambda o: (0, kwfx.IntArr())],
        "ElementBlock_polyhedronsFaceNodeCounts": [lambda o: (0, kwfx.IntArr())],
        "ElementBlock_polyhedronsLocalNodes": [lambda o: (0, kwfx.IntArr())],
        "NodeBlock_setNodes": [lambda o: ([float(i) for i in range(30)],), lambda o: ([0.5] * 30,),
                               lambda o: ([q.Vec3f(i, i, i) for i in range(10)],),
                               lambda o: ([q.Vec3f(i, i, i) for i in range(10)],)],
        "NodeBlock_nodeIndex": [lambda o: (1,)],
        "GeometryBlock_setElementBlocks": [lambda o: (0, [3, 4], [1, 2])],
        "GeometryBlock_setElementBlocksForState": [lambda o: (0, [3, 4], 1, [1, 2])],
        "GeometryBlock_elementBlockIds": [lambda o: (0, 0)],
        "GeometryBlock_partCount": [lambda o: (0, 0)],
        "GeometryInfoBlock_partName": [lambda o: (0, 0)],
        "GeometryInfoBlock_partId": [lambda o: (0, 0)],
        "GeometryInfoBlock_addPartInfo": [lambda o: (0, 2, TEXT)],
        "ResultBlock_attribute": [lambda o: ("unit",)],
        "ResultBlock_addAttribute": [lambda o: ("unit", TEXT)],
        "ResultValuesBlock_setResultValues": [lambda o: ([0.5] * 30, list(range(30))), lambda o: ([0.5] * 30,)],
        "ResultValuesBlock_allocateResultValues": [lambda o: (50,)],
        "StateInfoBlock_addGroupInfo": [lambda o: (2, TEXT, [1])],
        "StateInfoBlock_addStateInfo": [lambda o: (2, TEXT, 1.5, kwfx.StateInfoBlock.TIME)],
        "SetItemGroup_setItems": [lambda o: (list(range(50)),)],
        "SetItemGroup_addItems": [lambda o: (list(range(50)),)],
        "SetBlock_addItemGroup": [lambda o: (_group(kwfx),)],
        "SetBlock_addItem": [lambda o: (3, 0)],
        "SetBlock_addItems": [lambda o: (3, 0)],
        "KWFxComponent_initialize": [lambda o: (fx.core,)],
        "Mat4d_rowCol": [lambda o: (0, 3)],
        "Mat4d_setRowCol": [lambda o: (1, 2, 0.25)],
        "PropertySet_value": [lambda o: ("title",)],
        "PropertySet_setValue": [lambda o: ("title" + TEXT, q.Variant(TEXT))],
        "Image_fill": [lambda o: (64, 64, 1, 2, 3)],
        "FileSettings_vendorName_set": [lambda o: (q.Str(TEXT),)],
        "FileSettings_applicationName_set": [lambda o: (q.Str(TEXT),)],
        "FileSettings_password_set": [lambda o: (q.Str(TEXT),)],
        "initializeCore": [lambda o: (0,)],
    }


# The self of particular methods: a write session's object where the
# method writes, a made block where it fills one.
def _self_overrides(fx):
    kwfx = fx.kwfx

    def session(i):
        def make(o):
            s = fx.write_session()
            o.made["session"] = s  # held: the database and case belong to the file
            return s[i]
        return make
    blank = {
        "NodeBlock": lambda o: kwfx.NodeBlock(2, True),
        "ElementBlock": lambda o: _element_block(kwfx),
        "GeometryBlock": lambda o: kwfx.GeometryBlock(1),
        "GeometryInfoBlock": lambda o: kwfx.GeometryInfoBlock(1),
        "ResultBlock": lambda o: kwfx.ResultBlock(4, kwfx.ResultBlock.SCALAR, kwfx.ResultBlock.NODE_MAPPING),
        "ResultValuesBlock": lambda o: kwfx.ResultValuesBlock(5, kwfx.ResultValuesBlock.SCALAR1D, True),
        "SetBlock": lambda o: kwfx.SetBlock(6, False),
        "SetItemGroup": lambda o: kwfx.SetItemGroup(),
        "StateInfoBlock": lambda o: kwfx.StateInfoBlock(),
        "TransformationResultBlock": lambda o: kwfx.TransformationResultBlock(7),
        "TransformationResultValuesBlock": lambda o: kwfx.TransformationResultValuesBlock(8),
    }
    out = {
        "File_close": session(0),
        "File_addUserTextFile": session(0),
        "File_create": lambda o: kwfx.File(),
        "File_open": lambda o: kwfx.File(),
        "File_openForAppend": lambda o: kwfx.File(),
        "Database_writeBlock": session(1),
        "RefCountedObject_release": lambda o: _added(fx.image(4)),
    }
    return out, blank


def _added(obj):
    obj.addRef()
    return obj


def _element_block(kwfx):
    b = kwfx.ElementBlock(3, False, False)
    b.setNodeBlockId(1)
    return b


def _group(kwfx):
    g = kwfx.SetItemGroup()
    g.setBlockId(3)
    g.setBlockType(kwfx.Block.ELEMENTS)
    g.setItems([0, 1])
    return g


def _new_block(kwfx):
    b = kwfx.NodeBlock(11, False)
    b.setNodes(kwfx.FloatArr([0.5] * 30))
    return b


# Methods that fill an object (a blank block of their class is their self).
FILLS = re.compile(r"^(set|add|allocate)")


def _documented_calls(fx, mod, modname, sigs):
    """The calls of the interface and core classes, from their signatures."""
    calls = []
    overrides = _overrides(fx)
    self_over, blank = _self_overrides(fx)
    class_names = set(VECTORS + MAPS)
    for name in dir(mod):
        fn = getattr(mod, name)
        if type(fn).__name__ != "builtin_function_or_method" or name.endswith("_swigregister"):
            continue
        cls = name.split("_")[0] if not name.startswith(("new_", "delete_")) else name.split("_")[1]
        if cls in class_names or cls == "SwigPyIterator" or name == "SWIG_PyInstanceMethod_New":
            continue
        if name.startswith("delete_") or name.startswith("Variant_get"):
            continue  # drops, and Variant's getters on variants of their type: below
        forms = signatures(fn)
        if not forms:
            continue
        has_self = len(forms[-1][1]) > 0 and forms[-1][1][0][1] == "self"
        ctor = name.startswith("new_")
        meth = name[len(cls) + 1:] if not ctor else None
        for i, (_, params, result) in enumerate(forms):
            if has_self and not (params and params[0][1] == "self"):
                params = [(cls, "self")] + params
            if has_self and meth and len(params) == 1 and result and meth not in NOT_STATE:
                sigs.setdefault(cls, {}).setdefault(meth, getattr(mod, name))
            over = overrides.get(name)

            def prepare(fx, name=name, fn=fn, params=params, over=over and over[min(i, len(over) - 1)],
                        ctor=ctor, has_self=has_self, cls=cls):
                o = Objects(fx)
                args = []
                rest = params
                if has_self:
                    if name in self_over:
                        me = self_over[name](o)
                    elif cls in blank and FILLS.match(name[len(cls) + 1:]):
                        me = blank[cls](o)
                    else:
                        me = o.of(cls)
                    args.append(me)
                    rest = params[1:]
                if over is not None:
                    args += list(over(o))
                else:
                    for t, pname in rest:
                        v = _scalar(t, pname)
                        if v is None:
                            v = _enum_value(fx, t)
                        if v is None:
                            if t in ("Str", "std::wstring const &", "PyObject *"):
                                v = TEXT
                            else:
                                v = o.of(t)
                        args.append(v)
                if ctor:
                    target = getattr(fx.kwfx if modname == "_kwfx" else fx.qencore, cls)
                else:
                    target = fn
                keep = [a for a in args if not isinstance(a, (bool, int, float, str, bytes))]
                if has_self and cls in ("Database", "Case", "Block") or (has_self and args[0] is not None and
                                                                        args[0] is fx.file):
                    keep.append(fx.file)
                return (lambda: target(*args)), keep
            label = "%s%s" % (name, "" if len(forms) == 1 else " form %d" % (i + 1))
            covers = ["%s.%s" % (modname, name)]
            calls.append(Call(label, covers, prepare, RAISES.get(name, ())))
    return calls


# Calls that raise without failure: by design.
RAISES = {"SetBlock_addItems": (ValueError,)}


def _special_calls(fx):
    """Drops of the interface and core classes, properties through their
    classes, and the module's own functions."""
    kwfx, q = fx.kwfx, fx.qencore
    calls = []
    drops = {
        "_kwfx.delete_File": lambda: kwfx.File(),
        "_kwfx.delete_FileSettings": lambda: _settings(fx),
        "_kwfx.delete_Database": lambda: fx.write_session(False)[1],
        "_kwfx.delete_Case": lambda: fx.write_session(False)[2],
        "_kwfx.delete_NodeBlock": lambda: _new_block(kwfx),
        "_kwfx.delete_ElementBlock": lambda: model_blocks(kwfx)["ElementBlock"],
        "_kwfx.delete_GeometryBlock": lambda: kwfx.GeometryBlock(2),
        "_kwfx.delete_GeometryInfoBlock": lambda: model_blocks(kwfx)["GeometryInfoBlock"],
        "_kwfx.delete_ResultBlock": lambda: model_blocks(kwfx)["ResultBlock"],
        "_kwfx.delete_ResultValuesBlock": lambda: model_blocks(kwfx)["ResultValuesBlock"],
        "_kwfx.delete_SetBlock": lambda: model_blocks(kwfx)["SetBlock"],
        "_kwfx.delete_SetItemGroup": lambda: _group(kwfx),
        # A fetched block's handle is typed as the base class.
        "_kwfx.delete_Block": lambda: fx.file.database(0).blockByIndex(kwfx.Block.ELEMENTS, 0),
        "_kwfx.delete_StateInfoBlock": lambda: model_blocks(kwfx)["StateInfoBlock"],
        "_kwfx.delete_TransformationResultBlock": lambda: kwfx.TransformationResultBlock(7),
        "_kwfx.delete_TransformationResultValuesBlock": lambda: kwfx.TransformationResultValuesBlock(8),
        "_qencore.delete_Str": lambda: q.Str(TEXT),
        "_qencore.delete_Variant": lambda: q.Variant([TEXT, 1, 2.5]),
        "_qencore.delete_Image": lambda: fx.image(32),
        "_qencore.delete_PropertySet": lambda: _props(q),
        "_qencore.delete_PropertySetCollection": lambda: _collection(q),
        "_qencore.delete_Mat4d": lambda: q.Mat4d(),
        "_qencore.delete_SymmetricTensor": lambda: q.SymmetricTensor(),
        "_qencore.delete_Vec2d": lambda: q.Vec2d(), "_qencore.delete_Vec2f": lambda: q.Vec2f(),
        "_qencore.delete_Vec3d": lambda: q.Vec3d(), "_qencore.delete_Vec3f": lambda: q.Vec3f(),
        "_qencore.delete_Color3f": lambda: q.Color3f(), "_qencore.delete_Color4f": lambda: q.Color4f(),
    }
    for covered, make in drops.items():
        def prepare(fx, make=make):
            held = [make()]
            return _dropper(held), []
        calls.append(Call("drop " + covered.split("delete_")[1], [covered], prepare))
    # The process's one Instance (a child's copy of it: the run is the
    # child's last).
    def drop_instance(fx):
        held = [fx.core]
        fx.core = None
        return _dropper(held), []
    calls.append(Call("drop Instance", ["_qencore.delete_Instance"], drop_instance))

    # A write session dropped open: its drop commits it.
    def drop_session(fx):
        held = [fx.write_session()]
        return _dropper(held), []
    calls.append(Call("drop File with a session", ["_kwfx.delete_File", "_kwfx.delete_Database", "_kwfx.delete_Case"],
                      drop_session))

    def instance_method(fx):
        return (lambda: fx.kwfx._kwfx.SWIG_PyInstanceMethod_New(len)), []
    calls.append(Call("SWIG_PyInstanceMethod_New (_kwfx)", ["_kwfx.SWIG_PyInstanceMethod_New"], instance_method))

    def instance_method_core(fx):
        return (lambda: fx.qencore._qencore.SWIG_PyInstanceMethod_New(len)), []
    calls.append(Call("SWIG_PyInstanceMethod_New (_qencore)", ["_qencore.SWIG_PyInstanceMethod_New"],
                      instance_method_core))

    # Str and Variant through their dispatchers' other forms.
    for label, make in (("Str()", lambda: ()), ("Str(Str)", lambda: (q.Str(TEXT),)),
                        ("Variant()", lambda: ()), ("Variant(int)", lambda: (3,)),
                        ("Variant(float)", lambda: (2.5,)), ("Variant([text, 1, 2.5])", lambda: ([TEXT, 1, 2.5],)),
                        ("Vec3f()", lambda: ()), ("Color4f()", lambda: ()), ("SymmetricTensor()", lambda: ())):
        cls = label.split("(")[0]

        def prepare(fx, make=make, cls=cls):
            args = make()
            return (lambda: getattr(fx.qencore, cls)(*args)), [a for a in args if not isinstance(a, (int, float))]
        calls.append(Call(label, ["_qencore.new_" + cls], prepare))
    # Variant's getters on variants of their own type.
    for getter, make in (("getInt", lambda: q.Variant(3)), ("getUInt", lambda: q.Variant.fromUInt(3)),
                         ("getDouble", lambda: q.Variant(2.5)), ("getFloat", lambda: q.Variant.fromFloat(2.5)),
                         ("getBool", lambda: q.Variant.fromBool(True)), ("getString", lambda: q.Variant(TEXT)),
                         ("getArray", lambda: q.Variant([TEXT, 1, [TEXT, 2.5]])),
                         ("getVec3d", lambda: q.Variant(q.Vec3d(1, 2, 3))),
                         ("getColor3f", lambda: q.Variant(q.Color3f(0.1, 0.2, 0.3)))):
        def prepare(fx, getter=getter, make=make):
            v = make()
            f = getattr(fx.qencore._qencore, "Variant_" + getter)
            return (lambda: f(v)), [v]
        calls.append(Call("Variant.%s on its type" % getter, ["_qencore.Variant_" + getter], prepare))
    return calls


def build_calls(fx):
    """Every call of the table, and the names it covers."""
    import _kwfx
    import _qencore
    sigs = {}
    calls = []
    for cls in VECTORS + MAPS:
        calls += _container_calls(fx, "_kwfx", cls)
    calls += _iterator_calls(fx)
    calls += _documented_calls(fx, _kwfx, "_kwfx", sigs)
    calls += _documented_calls(fx, _qencore, "_qencore", sigs)
    calls += _special_calls(fx)
    _fill_getters(sigs)
    return calls




def left_out(qualified):
    name = qualified.split(".", 1)[1]
    if name.endswith("_swigregister"):
        return LEFT_OUT_REASON_REGISTER
    return LEFT_OUT.get(qualified)


# ---------------------------------------------------------------------------
# The runs.


def _failure_value(value):
    """A library's value for a call that failed: empty, none, a sentinel, an
    invalid Variant, an empty image."""
    if isinstance(value, tuple) and len(value) == 2 and isinstance(value[1], list) and ("id", -1) in value[1]:
        return True  # an object the library refused to make: a case, a database
    return value in (None, False, "", [], (), 0, -1, (1 << 64) - 1, ("Variant", 0, None)) or (
        isinstance(value, tuple) and value[:1] == ("Image",) and value[1:] == (0, 0))


def _qualified(fn):
    owner = getattr(fn, "__self__", None)
    return "%s.%s" % (getattr(owner, "__name__", "?"), getattr(fn, "__name__", "?"))


def _flat_functions_called(call, fx):  # in a child
    """The flat functions a call reaches: those it calls from Python (seen
    by a profile hook), and the destructors of the handles it drops."""
    fn, _ = call.prepare(fx)
    seen = set()

    def dropped(x):
        if isinstance(x, (list, tuple)):
            for y in x:
                dropped(y)
            return
        destroy = getattr(type(x), "__swig_destroy__", None)
        if destroy is not None:
            seen.add(_qualified(destroy))
    dropped(getattr(fn, "held", []))

    def hook(frame, event, arg):
        if event == "c_call" and getattr(getattr(arg, "__self__", None), "__name__", None) in ("_kwfx", "_qencore"):
            seen.add(_qualified(arg))
    sys.setprofile(hook)
    try:
        fn()
    except BaseException:
        pass
    finally:
        sys.setprofile(None)
    return sorted(seen)


def reference(sweep, call, fx, mode, reach_after=False):
    """In a child: the call without failure: (count, value, after, raised,
    the flat functions it reaches). Which functions it reaches is seen from
    the same state, in a child of this child; reach_after (the slice), in
    this child once the counted call is made, at the cost of no fork: from a
    state the call changed, so what it does not reach there is seen again
    from the same state (the caller's part)."""
    if not reach_after:
        status, data, _ = in_child(lambda: _flat_functions_called(call, fx), 60)
        reached = eval(data)[1] if status == 0 and data.startswith("('ok'") else []
    fn, objs = call.prepare(fx)
    # Read as a failing run reads them before its call (an archive's reads
    # load what the call would load): the count is then the failing run's.
    [plain(o) for o in objs]
    count_mode = 0 if mode <= 2 else 3
    raised = None
    result = None
    try:
        result = sweep.call(fn, count_mode, 1 << 30)
    except BaseException as e:
        raised = type(e).__name__
    count = sweep.seen()
    value, after = plain(result), [plain(o) for o in objs]
    if reach_after:
        del fn, result
        try:
            reached = _flat_functions_called(call, fx)
        except BaseException:
            reached = []
    return count, value, after, raised, reached


def _flushed_stdout_size():
    """What the process has written to its standard output, C's buffer
    flushed (SWIG prints there)."""
    _LIBC.fflush(None)
    try:
        return os.fstat(1).st_size
    except OSError:
        return 0


def _stdout_since(offset):
    _flushed_stdout_size()
    try:
        with open("/proc/self/fd/1", "rb") as f:
            f.seek(offset)
            return f.read(1 << 20).decode(errors="replace")
    except OSError:
        return ""


_LIBC = ctypes.CDLL(None)
NO_DESTRUCTOR = "no destructor found"  # SWIG's word, on stdout, for a handle it cannot free


def one_run(sweep, call, fx, mode, k, ref):
    """In a child: the call with the k-th allocation failing: (reached, fault or None, outcome)."""
    start = _flushed_stdout_size()
    reached, fault, outcome = _one_run(sweep, call, fx, mode, k, ref)
    printed = _stdout_since(start)
    if not fault and NO_DESTRUCTOR in printed:
        fault = "a handle dropped without its destructor: %s" % printed.strip().splitlines()[-1]
    return reached, fault, outcome


def _one_run(sweep, call, fx, mode, k, ref):
    _, ref_value, ref_after, ref_raised, _ = ref
    fn, objs = call.prepare(fx)
    before = [plain(o) for o in objs]
    logged = stderr_size()
    exc = result = None
    try:
        result = sweep.call(fn, mode, k)
    except BaseException as e:
        exc = e
    reached = sweep.seen() >= k
    logged = stderr_size() > logged
    del fn
    try:
        after = [plain(o) for o in objs]
    except BaseException as e:
        return reached, "reading the objects afterwards raised %s: %s" % (type(e).__name__, e), "raised"
    if exc is not None:
        if isinstance(exc, MemoryError):
            if after != before:
                return reached, "MemoryError, objects changed: %s -> %s" % (short(before), short(after)), "memory"
            return reached, None, "memory"
        if type(exc).__name__ == ref_raised or isinstance(exc, call.raises):
            if after != before and after != ref_after:
                return reached, "raised %s, objects changed: %s -> %s" % (
                    type(exc).__name__, short(before), short(after)), "raised"
            return reached, None, "raised"
        if ref_raised is not None and isinstance(exc, SystemError) and (
                "without setting an exception" in str(exc) or not str(exc)):
            # The interpreter's own (3.11): memory failing while an exception
            # is being raised loses it, and `{}[5]` alone meets it too; with
            # memory gone for good its SystemError has no text.
            return reached, None, "raised"
        return reached, "raised %s: %s" % (type(exc).__name__, exc), "raised"
    try:
        value = plain(result)
    except BaseException as e:
        return reached, "reading the result raised %s: %s" % (type(e).__name__, e), "raised"
    del result
    if ref_raised is not None and not call.raises:
        return reached, "returned %s where the run without failure raised %s" % (short(value), ref_raised), "ok"
    if (value, after) == (ref_value, ref_after):
        return reached, None, "ok"
    # The library reported the failure: its value says so, and the objects
    # are as they were or as the call makes them (the archive still open).
    settled = after in (before, ref_after) or name_closes(call)
    if (logged or mode in (2, 4)) and (_failure_value(value) or value == ref_value) and settled:
        # With memory gone for good the log may not be made.
        return reached, None, "reported"
    return reached, "returned %s with objects %s; without failure %s with %s%s" % (
        short(value), short(after), short(ref_value), short(ref_after), "" if logged else " (nothing logged)"), "ok"


def name_closes(call):
    """A close that failed leaves its file as the failure left it (the
    archive on disk is the old one): only its report is judged."""
    return call.name == "File_close"


def in_child(action, stall):
    """Runs action() in a forked child: (status, its repr'd result, stderr it wrote)."""
    r, w = os.pipe()
    err_at = stderr_size()
    sys.stdout.flush()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        signal.alarm(stall)
        code = 0
        try:
            data = repr(("ok", action()))
        except BaseException as e:
            data = repr(("error", "%s: %s" % (type(e).__name__, e)))
        try:
            os.write(w, data.encode())
        except BaseException:
            code = 3
        os._exit(code)
    os.close(w)
    chunks = []
    while True:
        chunk = os.read(r, 65536)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(r)
    _, status = os.waitpid(pid, 0)
    err = ""
    if status != 0:
        try:
            with open("/proc/self/fd/2", "rb") as f:
                f.seek(err_at)
                err = f.read(20000).decode(errors="replace")
        except OSError:
            pass
    return status, b"".join(chunks).decode(errors="replace"), err


# ---------------------------------------------------------------------------
# Memory over many rounds, by counts of what is still allocated (no clock):
# the kinds that kept memory. Each: (name, mode, make(fx) -> fn); mode 0
# runs the call without failure, else its failing runs over a spread of k.

def _leak_kinds(fx):
    kwfx, q = fx.kwfx, fx.qencore
    out = []
    for cls in VECTORS + MAPS:
        def alloc(fx, cls=cls):
            a = getattr(kwfx, cls)()
            return lambda: a.get_allocator()
        out.append(("%s.get_allocator()" % cls, 0, alloc))
    T = lambda: q.SymmetricTensor(1, 2, 3, 4, 5, 6)

    def tensors():
        return kwfx.SymmetricTensorArr([T() for _ in range(4)])
    for label, op in (("a[0:2]", lambda a: lambda: a[0:2]),
                      ("__getslice__", lambda a: lambda: a.__getslice__(0, 2)),
                      ("__setslice__", lambda a: lambda: a.__setslice__(0, 1, [T(), T()])),
                      ("del a[0:2]", lambda a: lambda: a.__delitem__(slice(0, 2))),
                      ("pop", lambda a: a.pop),
                      ("insert(it, n, x)", lambda a: (lambda it, t: lambda: a.insert(it, 2, t))(a.begin(), T())),
                      ("reserve", lambda a: lambda: a.reserve(64)),
                      ("copy", lambda a: lambda: kwfx.SymmetricTensorArr(a))):
        out.append(("SymmetricTensorArr %s" % label, 1, lambda fx, op=op: op(tensors())))
        out.append(("SymmetricTensorArr %s" % label, 2, lambda fx, op=op: op(tensors())))

    def map_copy(fx):
        m = kwfx.IntDoubleArrMap({1: [1.0] * 5, 2: [2.0], 3: []})
        return lambda: kwfx.IntDoubleArrMap(m)
    out.append(("IntDoubleArrMap(other)", 3, map_copy))
    out.append(("IntDoubleArrMap(other)", 4, map_copy))
    for cls, make in (("IntArr", lambda: kwfx.IntArr(3000)), ("StrArr", lambda: kwfx.StrArr([q.Str(TEXT)] * 50)),
                      ("StrStrMap", lambda: kwfx.StrStrMap({q.Str(str(i)): q.Str(TEXT) for i in range(50)}))):
        for how in ("begin()", "iterator()"):
            def drop(fx, make=make, how=how):
                a = make()
                held = [a.begin() if how == "begin()" else a.iterator()]
                del a
                return _dropper(held)
            out.append(("drop %s.%s holding its container" % (cls, how), 3, drop))
            out.append(("drop %s.%s holding its container" % (cls, how), 4, drop))
    return out


LEAK_WARMUP, LEAK_SPAN, LEAK_KS = 3, 20, 12


def leak_check(sweep, fx, name, mode, make):
    """In a child: the rounds and their counts; a fault's text or None."""
    import gc
    if mode:
        fn = make(fx)
        sweep.call(fn, 0 if mode <= 2 else 3, 1 << 30)
        count = sweep.seen()
        del fn
        # A call that allocates nothing without failure (a drop that finds
        # what it needs made) still meets memory gone from its first on.
        all_ks = list(range(1, count + 1)) or [1]
        step = max(1, len(all_ks) // LEAK_KS)
        chosen = all_ks[::step][:LEAK_KS]
    else:
        chosen = [0]

    def rounds(n):
        for _ in range(n):
            for k in chosen:
                fn = make(fx)
                try:
                    sweep.call(fn, mode, k)
                except BaseException:
                    pass
                del fn

    def mark():
        gc.collect()
        return sweep.live(), sys.getallocatedblocks()

    start = _flushed_stdout_size()
    rounds(LEAK_WARMUP)
    marks = [mark()]
    for _ in range(2):
        rounds(LEAK_SPAN)
        marks.append(mark())
    faults = []
    for i, what in enumerate(("C allocations", "Python blocks")):
        first, second = marks[1][i] - marks[0][i], marks[2][i] - marks[1][i]
        if first >= LEAK_SPAN // 2 and second >= LEAK_SPAN // 2:
            faults.append("%s live grew by %d, then by %d over 2 x %d rounds of %d runs (k %s)" % (
                what, first, second, LEAK_SPAN, len(chosen), ",".join(map(str, chosen))))
    printed = _stdout_since(start)
    if NO_DESTRUCTOR in printed:
        faults.append("handles dropped without their destructor: %s" % printed.strip().splitlines()[-1])
    return "; ".join(faults) or None


# ---------------------------------------------------------------------------
# The warm parent: a share of the calls (and of the memory checks), every run
# a fork. Reports lines to `out`:
#   enum NAME             a flat function of the modules (share 0)
#   cover NAME            reached by a call whose run without failure passed
#   badref CALL|TEXT      a call whose run without failure did not pass
#   task CALL|MODE|COUNT|RUNS|MAXK|OUTCOMES
#   fault CALL|MODE|K|TEXT
#   leak NAME|MODE|RUNS|TEXT

def warm_main(share, jobs, modes, out, stall, only=None, calls=True, leaks=True, sliced=False):
    """Runs this parent's share of the calls (every mode, every k of
    sweep_common.ks) and of the memory checks. Sliced (the CI slice), each
    call runs in one mode, the modes taken in turn along the table, at one k
    (sweep_common.slice_k); where the call makes no allocation in that mode
    the next mode is taken, and where it makes none in any, it runs with
    memory gone from the first allocation on. A call covers its functions
    only where a run met its failing allocation (or it has none to fail)."""
    import tempfile
    import _qen_sweep as sweep
    sys.unraisablehook = lambda info: None
    folder = tempfile.mkdtemp(prefix="calls-", dir=os.environ.get("TMPDIR", "/tmp"))
    fx = Fixtures(folder)
    table = build_calls(fx)

    def say(line):
        os.write(out, (line.replace("\n", " | ") + "\n").encode())

    if share == 0 and calls:
        import _kwfx
        import _qencore
        for q, _, _ in enumerate_functions((_kwfx, _qencore)):
            say("enum " + q)
    names = [c.name for c in table]
    dupes = {n for n in names if names.count(n) > 1}
    if dupes and share == 0 and calls:
        say("badref %s|two calls of this name" % sorted(dupes)[0])
    # Their place in the whole table: a sliced call's mode does not depend
    # on the number of parents.
    mine = list(enumerate(table))[share::jobs] if calls else []
    # The children's collections then leave the parent's objects alone: their
    # pages stay shared instead of being copied into every child.
    import gc
    gc.freeze()
    if only:
        mine = [(i, c) for i, c in mine
                if c.name in only or any(cv.split(".", 1)[1] in only for cv in c.covers)]
    for index, call in mine:
        refs = {}
        passed = True
        failed = False  # a run met its failing allocation, or the call has none to fail

        def ref_of(mode):
            """The run without failure in the mode's group (C's or Python's
            allocations), made once; None where it did not pass."""
            nonlocal passed
            group = 1 if mode <= 2 else 3
            if group in refs:
                return refs[group]
            refs[group] = None
            status, data, err = 1, "", ""
            if sliced:
                status, data, err = in_child(lambda: reference(sweep, call, fx, mode, reach_after=True), stall)
                if status == 0 and (not data.startswith("('ok'") or
                                    any(cv not in eval(data)[1][4] for cv in call.covers)):
                    status = 1
            if status != 0:
                # Not sliced, or the slice's reference missed a function or
                # ended: made again as the whole sweep makes it.
                status, data, err = in_child(lambda: reference(sweep, call, fx, mode), stall)
            if status != 0:
                say("fault %s|%s|0|the run without failure ended its process (%s): %s" % (
                    call.name, MODE_NAMES[mode], status_text(status), _where(err)))
                passed = False
                return None
            kind, ref = eval(data)
            if kind != "ok":
                say("badref %s|%s" % (call.name, ref))
                passed = False
                return None
            if ref[3] is not None and not (call.raises and ref[3] in [e.__name__ for e in call.raises]):
                say("badref %s|the run without failure raised %s" % (call.name, ref[3]))
                passed = False
                return None
            missed = [cv for cv in call.covers if cv not in ref[4]]
            if missed:
                say("badref %s|it does not reach %s" % (call.name, ", ".join(missed)))
                passed = False
            refs[group] = ref
            return ref

        def runs_of(mode, ref, chosen):
            nonlocal failed
            runs, maxk, outcomes = 0, 0, {}
            for k in chosen:
                status, data, err = in_child(lambda: one_run(sweep, call, fx, mode, k, ref), stall)
                runs += 1
                maxk = max(maxk, k)
                if status != 0:
                    outcomes["ended"] = outcomes.get("ended", 0) + 1
                    say("fault %s|%s|%d|process ended (%s): %s" % (call.name, MODE_NAMES[mode], k,
                                                                   status_text(status), _where(err)))
                    continue
                kind, res = eval(data)
                if kind != "ok":
                    outcomes["raised"] = outcomes.get("raised", 0) + 1
                    say("fault %s|%s|%d|the run's own steps raised %s" % (call.name, MODE_NAMES[mode], k, res))
                    continue
                reached, fault, outcome = res
                failed = failed or reached
                outcomes[outcome] = outcomes.get(outcome, 0) + 1
                if fault:
                    say("fault %s|%s|%d|%s" % (call.name, MODE_NAMES[mode], k, fault))
            say("task %s|%s|%d|%d|%d|%s" % (call.name, MODE_NAMES[mode], ref[0], runs, maxk,
                                              ",".join("%s:%d" % kv for kv in sorted(outcomes.items()))))

        if not sliced:
            for mode in modes:
                ref = ref_of(mode)
                if ref is not None:
                    runs_of(mode, ref, ks(ref[0]))
            failed = True  # every k of every mode, the ks past its count among them
        else:
            turn = modes[index % len(modes):] + modes[:index % len(modes)]
            for mode in turn:
                ref = ref_of(mode)
                if ref is not None and ref[0] > 0:
                    runs_of(mode, ref, [slice_k(ref[0], index // len(modes))])
                    break
            else:
                # No allocation to fail in any mode: memory gone from the
                # first on, all the same.
                exhausted = [m for m in turn if m in (2, 4)] or turn
                ref = ref_of(exhausted[0])
                if ref is not None:
                    runs_of(exhausted[0], ref, [1])
                    say("allocates-nothing %s" % call.name)
                    failed = True
        if passed and failed:
            for cv in call.covers:
                say("cover " + cv)
    if leaks:
        for i, (name, mode, make) in enumerate(_leak_kinds(fx)):
            if i % jobs != share or (mode and mode not in modes) or (only and name not in only):
                continue
            status, data, err = in_child(lambda: leak_check(sweep, fx, name, mode, make), stall * 4)
            mode_name = MODE_NAMES.get(mode, "none")
            if status != 0:
                say("leak %s|%s|1|process ended (%s): %s" % (name, mode_name, status_text(status), _where(err)))
                continue
            kind, res = eval(data)
            say("leak %s|%s|1|%s" % (name, mode_name, res if kind == "ok" else "the check raised " + res))
    shutil.rmtree(folder, ignore_errors=True)


def _where(err):
    return where(err) or err[-300:].strip()


# ---------------------------------------------------------------------------
# A JPEG call that is the importing thread's first: a parent that imported
# the modules and opened an archive, and made no JPEG call; every run forks
# from it.

def _cold_calls(fx):
    kwfx = fx.kwfx
    calls = []

    def decode_snapshot(fx):
        case = fx.file.fileCase(0)
        return case.snapshot, [fx.file]
    calls.append(Call("first JPEG decode: Case.snapshot", ["_kwfx.Case_snapshot"], decode_snapshot))

    def decode_image(fx):
        case = fx.file.fileCase(0)
        return (lambda: case.image(0)), [fx.file]
    calls.append(Call("first JPEG decode: Case.image", ["_kwfx.Case_image"], decode_image))

    def encode(fx):
        f = kwfx.File()
        assert f.create(fx.own_path("cold.kwfx"), kwfx.FileSettings())
        db = kwfx.Database(f, "model", 1)
        write_model(kwfx, db)
        case = kwfx.Case(f, "front", 1, 1)
        img = fx.image(16)

        def fn():
            case.setSnapshot(img)
            return f.close()
        fx.hold = (f, db, case)
        return fn, []
    calls.append(Call("first JPEG encode: a snapshot written by File.close", ["_kwfx.File_close"], encode))
    return calls


class ColdFixtures(Fixtures):
    def make_fixture(self):
        # Made in a child: this process makes no JPEG call before the runs.
        pid = os.fork()
        if pid == 0:
            code = 0
            try:
                make_fixture(self.path)
            except BaseException:
                code = 1
            os._exit(code)
        _, status = os.waitpid(pid, 0)
        assert status == 0, "the fixture archive"


def cold_main(modes, out, stall, sliced=False):
    import tempfile
    import _qen_sweep as sweep
    folder = tempfile.mkdtemp(prefix="cold-", dir=os.environ.get("TMPDIR", "/tmp"))
    fx = ColdFixtures(folder)

    def say(line):
        os.write(out, (line.replace("\n", " | ") + "\n").encode())
    for call in _cold_calls(fx):
        for mode in [m for m in modes if m <= 2]:
            status, data, err = in_child(lambda: reference(sweep, call, fx, mode), stall)
            if status != 0 or eval(data)[0] != "ok":
                say("badref %s|the run without failure failed: %s %s" % (call.name, status_text(status), data or err))
                continue
            ref = eval(data)[1]
            runs, maxk, outcomes = 0, 0, {}
            for k in slice_ks(ref[0]) if sliced else ks(ref[0]):
                status, data, err = in_child(lambda: one_run(sweep, call, fx, mode, k, ref), stall)
                runs += 1
                maxk = k
                if status != 0:
                    outcomes["ended"] = outcomes.get("ended", 0) + 1
                    say("fault %s|%s|%d|process ended (%s): %s" % (call.name, MODE_NAMES[mode], k, status_text(status),
                                                                   _where(err)))
                    continue
                kind, res = eval(data)
                reached, fault, outcome = res if kind == "ok" else (True, "raised " + res, "raised")
                outcomes[outcome] = outcomes.get(outcome, 0) + 1
                if fault:
                    say("fault %s|%s|%d|%s" % (call.name, MODE_NAMES[mode], k, fault))
            say("task %s|%s|%d|%d|%d|%s" % (call.name, MODE_NAMES[mode], ref[0], runs, maxk,
                                              ",".join("%s:%d" % kv for kv in sorted(outcomes.items()))))
    shutil.rmtree(folder, ignore_errors=True)
