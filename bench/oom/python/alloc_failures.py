#!/usr/bin/env python3
"""Makes allocations fail in the calls of the Python modules (kwfx, qencore),
one kind of call at a time, each run in a child interpreter, and judges what
every run leaves.

    alloc_failures.py <build folder> [--slice] [--only KIND,...] [--modes MODE,...]
                      [--parts kinds,calls,leaks,cold] [--calls 'CALL;...']
                      [--list] [--sweep-module PATH --no-preload]

Four parts, all by default: the kinds of call below (kinds); every
callable flat function of both modules, enumerated from them, each run a
child forked from a warm parent (calls, flat_calls.py: a function neither
reached nor left out with its reason is a fault); memory over rounds of the
calls that kept memory (leaks); a JPEG call that is the importing thread's
first (cold, in the malloc modes). A part chosen that would run nothing (an
empty choice, cold without a malloc mode, --only or --calls choosing
nothing of it) is an error: exit status 2 and a message.

--slice runs the fixed slice CI runs (the same every time: chosen by the
table's order and the calls' counts alone): every kind in every mode at 3 k
spread over those it reaches (the first and the last among them), a kind's
modes in one child; every flat call once, in one mode (the modes in turn
along the table; where the call allocates nothing in that mode the next,
and where it allocates nothing in any, with memory gone from the first
allocation on) at one k (its first allocation, its middle one or its last,
in turn), so that every flat function meets a failing allocation; the
memory checks whole, the cold calls at 3 k. Without it, the whole sweep
below.

For every kind of call (below) and every mode, a child interpreter with the
sweep's allocator preloaded (<build>/bench/_qen_sweep.so) runs the call once
to count its allocations, then again with the k-th failing, for k = 1 ...
until the call makes fewer than k (every k up to 400, past that a spread of
200). Modes:
    malloc/one        the k-th C allocation (malloc, and so operator new)
    malloc/exhausted  every C allocation from the k-th on, until the call
                      returns
    python/one        the k-th allocation of Python's own allocators
                      (_testcapi.set_nomemory), where the interpreter has it
    python/exhausted  every one of them from the k-th on
Runs of a kind share a child (each run starts from the objects the kind
prepares anew); a kind that sweeps a first use (a class's first call in a
process) forks a child per run. A run is a fault when
  - its process ends by a signal (a crash, an abort: std::terminate), by the
    C library's own abort, or hangs (nothing reported within
    QEN_SWEEP_STALL seconds, 120 by default); after 8 such runs a kind's
    other runs in that mode are left out (a fault of its own);
  - the call raises anything but MemoryError;
  - it raises MemoryError and the objects it was given differ from what
    they were before the call;
  - it returns, and its result or its objects differ from those of the run
    without failure, unless the library reported the failure: an error
    logged while the call ran, or, with memory gone for good (no error can
    be logged then), an empty result (None, False, "", an invalid Variant,
    an empty image) with the objects as they were or as the call makes them.
Then every k that reached its failure (24 of them at most, spread) is run
again, 3 + 2 x 20 rounds: memory grows (a fault) when the C allocations or
Python's blocks still live grow by 10 or more in each of the two spans of
20 rounds (counts, so the verdict needs no clock). TinyXML's parse is not
exception-safe: memory running out inside it loses the nodes it was
building, beyond anyone's reach. That loss alone is not counted (the
allocator stands in for TiXmlDocument::Parse: what a parse that an
exception left still holds leaves the C count, _qen_sweep.lost() has it),
as the C++ allocation-failure tests suppress it under LeakSanitizer.
Prints one line per fault (QEN_SWEEP_PRINT of them per kind and mode, 8 by
default), a line per kind and a summary; exits with 1 when there is a fault.
QEN_SWEEP_JOBS children run side by side (default: the cores of the
affinity mask). --no-preload imports the sweep's module (built without its
allocator) without preloading it, for a sanitized build: the python modes
alone, and memory counted in Python's blocks only.
"""

import argparse
import functools
import gc
import operator
import os
import select
import subprocess
import sys
import tempfile
import threading
import time

from sweep_common import MODES, SLICE_KS, ks, short, slice_ks, stderr_size, where

PYTHON = sys.executable
LEAK_KS = 24  # ks of a kind's leak check, spread over those that fail
LEAK_WARMUP, LEAK_SPAN = 3, 20
MAX_ENDED = 8  # runs that end their child before a kind's other runs are left out
# The CI slice (--slice, set in the children by the parent): each kind in
# every mode at a few k (sweep_common's slice_ks), every flat call once.
SLICED = os.environ.get("QEN_SWEEP_SLICE") == "1"

# ---------------------------------------------------------------------------
# The kinds of call. Each kind gets a namespace `c` (with `c.env`) and has
#   prepare(c)  makes the objects of a run (outside the failing call);
#   call(c)     the call to make fail: a function of no arguments;
#   state(c)    the objects as plain values, compared before and after;
#   value(r)    the call's result as a plain value.

KINDS = []


class Kind:
    def __init__(self, name, group, prepare, call, state=None, value=None, fresh=False, reports=False,
                 refused=None):
        self.name, self.group = name, group
        self.prepare, self.call = prepare, call
        self.state = state or (lambda c: None)
        self.value = value or (lambda r: None)
        self.fresh = fresh  # a first use: a process per run
        self.reports = reports  # may return False or None when memory fails
        self.refused = refused  # objects a call left when memory failed (else as before)


def kind(name, group, **kw):
    def add(prepare):
        KINDS.append(Kind(name, group, prepare, **kw))
        return prepare
    return add


TEXT = "Front view, nodal displacement \u00e9\u20ac " * 80  # ~3,000 characters


def text_of(handle):
    import qencore
    return str(qencore.Str(handle)) if handle is not None else None


def strs(seq):
    return [str(x) for x in seq]


def variant_value(v):
    import qencore
    if v is None:
        return None
    t = v.type()
    if t == qencore.Variant.STRING:
        return ("s", v.getString())
    if t == qencore.Variant.INT:
        return ("i", v.getInt())
    if t == qencore.Variant.DOUBLE:
        return ("d", v.getDouble())
    if t == qencore.Variant.ARRAY:
        return ("a", [variant_value(x) for x in v.getArray()])
    return ("t", t)


def image_value(img):
    return None if img is None else (img.width(), img.height())


def refcount(obj):
    import qencore
    return qencore.RefCountedObject.refCount(obj)


class Env:
    """What every kind may use: the started libraries and an archive holding a
    database with a node block and a set block, a case with properties, a
    snapshot and an image, and a user text."""

    def __init__(self, folder):
        import kwfx
        import qencore
        self.kwfx, self.qencore = kwfx, qencore
        self.core = qencore.initializeCore()
        assert kwfx.KWFxComponent.initialize(self.core)
        self.folder = folder
        self.path = os.path.join(folder, "fixture.kwfx")
        f = kwfx.File()
        assert f.create(self.path, kwfx.FileSettings())
        db = kwfx.Database(f, "model", 1)
        nodes = kwfx.NodeBlock(1, False)
        assert nodes.setNodes(kwfx.FloatArr([0, 0, 0, 1, 0, 0, 0, 1, 0]))
        beams = kwfx.ElementBlock(3, False, False)
        beams.setNodeBlockId(1)
        assert beams.addElement(kwfx.ElementBlock.BEAMS, kwfx.IntArr([0, 1]))
        geometry = kwfx.GeometryBlock(1)
        assert geometry.setElementBlocks(0, [3], [1])
        for block in (nodes, beams, geometry):
            assert db.writeBlock(block)
        states = kwfx.StateInfoBlock()
        assert states.addStateInfo(1, "Load 1", 0.0, kwfx.StateInfoBlock.LOADCASE)
        assert db.writeBlock(states)
        case = kwfx.Case(f, "front", 1, 1)
        collection = qencore.PropertySetCollection()
        props = qencore.PropertySet("cutting_plane")
        props.setValue("id", qencore.Variant(3))
        collection.addPropertySet(props)
        assert case.setProperties(collection)
        self.image = qencore.Image()
        self.image.fill(16, 16, 10, 20, 30)
        case.setSnapshot(self.image)
        assert case.addImage("texture", self.image)
        assert f.addUserTextFile("notes.txt", TEXT)
        assert f.close()
        del case, db
        self.file = kwfx.File()
        assert self.file.open(self.path)

    def new_file(self, name="new.kwfx"):
        f = self.kwfx.File()
        assert f.create(os.path.join(self.folder, name), self.kwfx.FileSettings())
        return f


def setter(obj, name):
    return functools.partial(setattr, obj, name)


def _declare_kinds():
    # -- constructors and destructors ---------------------------------------
    @kind("Str(text)", "constructor, dispatcher", call=lambda c: functools.partial(c.env.qencore.Str, TEXT),
          value=str)
    def _(c):
        pass

    @kind("Str(Str)", "constructor, dispatcher", call=lambda c: functools.partial(c.env.qencore.Str, c.s),
          value=str)
    def _(c):
        c.s = c.env.qencore.Str(TEXT)

    @kind("IntArr(list)", "constructor, vector conversion",
          call=lambda c: functools.partial(c.env.kwfx.IntArr, list(range(300))), value=list)
    def _(c):
        pass

    @kind("IntArr(n, value)", "constructor, dispatcher",
          call=lambda c: functools.partial(c.env.kwfx.IntArr, 500, 7), value=list)
    def _(c):
        pass

    @kind("File()", "constructor", call=lambda c: c.env.kwfx.File, value=lambda f: f.databaseCount())
    def _(c):
        pass

    @kind("FileSettings()", "constructor", call=lambda c: c.env.kwfx.FileSettings,
          value=lambda s: (s.binary, s.compressionLevel))
    def _(c):
        pass

    @kind("Case(file, name, id, db)", "constructor",
          call=lambda c: functools.partial(c.env.kwfx.Case, c.f, TEXT, 5, 1),
          state=lambda c: c.f.fileCaseCount(), value=lambda case: str(case.name()))
    def _(c):
        if not hasattr(c, "f"):
            c.f = c.env.new_file("cases.kwfx")

    @kind("Database(file, name, id)", "constructor, dispatcher",
          call=lambda c: functools.partial(c.env.kwfx.Database, c.f, "db " + TEXT[:50], 3),
          state=lambda c: c.f.databaseCount(), value=lambda d: str(d.name()))
    def _(c):
        if not hasattr(c, "f"):
            c.f = c.env.new_file("databases.kwfx")

    @kind("NodeBlock(id, ids)", "constructor", call=lambda c: functools.partial(c.env.kwfx.NodeBlock, 1, True),
          value=lambda b: b.nodeCount())
    def _(c):
        pass

    @kind("Image()", "constructor", call=lambda c: c.env.qencore.Image, value=image_value)
    def _(c):
        pass

    @kind("PropertySet(text)", "constructor, Str argument",
          call=lambda c: functools.partial(c.env.qencore.PropertySet, TEXT), value=lambda p: str(p.classType()))
    def _(c):
        pass

    def drop(name, make):
        @kind(name, "destructor", call=lambda c: c.held.clear)
        def _(c):
            c.held = [make(c)]

    drop("drop IntArr", lambda c: c.env.kwfx.IntArr(1000, 3))
    drop("drop StrArr", lambda c: c.env.kwfx.StrArr([c.env.qencore.Str(TEXT)] * 3))
    drop("drop Str", lambda c: c.env.qencore.Str(TEXT))
    drop("drop Image", _filled)
    drop("drop Variant", lambda c: c.env.qencore.Variant([TEXT, 1, 2.5]))

    # Dropping a File whose session is open commits the session: the path
    # then holds the complete archive, or nothing where memory failed.
    @kind("drop File with a session", "destructor", call=lambda c: c.held.clear,
          state=lambda c: None if c.held else (c.env.kwfx.File.isKWFxFile(c.dropped) and "complete" or
                                               os.path.exists(c.dropped) and "partial" or "absent"),
          refused="absent")
    def _(c):
        c.runs = getattr(c, "runs", 0) + 1
        c.dropped = os.path.join(c.env.folder, "dropped%d.kwfx" % c.runs)
        f = c.env.new_file(os.path.basename(c.dropped))
        c.env.kwfx.Case(f, "kept", 1, 1)
        c.held = [f]

    # -- Str arguments and results --------------------------------------------
    @kind("Case.name", "Str result", call=lambda c: c.case.name, value=str)
    def _(c):
        if not hasattr(c, "f"):
            c.f = c.env.new_file("names.kwfx")
            c.case = c.env.kwfx.Case(c.f, TEXT, 1, 1)

    @kind("Case.setName", "Str argument", call=lambda c: functools.partial(c.case.setName, TEXT + "!"),
          state=lambda c: str(c.case.name()))
    def _(c):
        if not hasattr(c, "f"):
            c.f = c.env.new_file("setnames.kwfx")
            c.case = c.env.kwfx.Case(c.f, "x", 1, 1)
        c.case.setName(TEXT)

    @kind("Case.setDescription", "Str argument",
          call=lambda c: functools.partial(c.case.setDescription, "<p>" + TEXT + "</p>"),
          state=lambda c: str(c.case.description()))
    def _(c):
        if not hasattr(c, "f"):
            c.f = c.env.new_file("descriptions.kwfx")
            c.case = c.env.kwfx.Case(c.f, "x", 1, 1)
        c.case.setDescription("<p>old</p>")

    @kind("File.userTextFileContent", "Str result", call=lambda c: functools.partial(c.env.file.userTextFileContent, 0),
          value=str)
    def _(c):
        pass

    @kind("File.isKWFxFile", "Str argument, static", call=lambda c: functools.partial(c.env.kwfx.File.isKWFxFile, c.env.path))
    def _(c):
        pass

    @kind("KWFxComponent.versionString", "Str result, static", call=lambda c: c.env.kwfx.KWFxComponent.versionString,
          value=str)
    def _(c):
        pass

    @kind("str(Str)", "Str result", call=lambda c: c.s.__str__, value=str)
    def _(c):
        c.s = c.env.qencore.Str(TEXT)

    @kind("PropertySet.classType", "Str result", call=lambda c: c.ps.classType, value=str)
    def _(c):
        c.ps = c.env.qencore.PropertySet(TEXT)

    # -- Variant ----------------------------------------------------------------
    @kind("Variant(text)", "Variant, dispatcher", call=lambda c: functools.partial(c.env.qencore.Variant, TEXT),
          value=variant_value)
    def _(c):
        pass

    @kind("Variant([text, 1, 2.5])", "Variant, dispatcher",
          call=lambda c: functools.partial(c.env.qencore.Variant, [TEXT, 1, 2.5]), value=variant_value)
    def _(c):
        pass

    @kind("Variant.getString", "Variant", call=lambda c: c.v.getString, value=str)
    def _(c):
        c.v = c.env.qencore.Variant(TEXT)

    @kind("Variant.getArray", "Variant", call=lambda c: c.v.getArray,
          value=lambda r: [variant_value(x) for x in r])
    def _(c):
        c.v = c.env.qencore.Variant([TEXT, 1, 2.5])

    @kind("PropertySet.value", "Variant result", call=lambda c: functools.partial(c.ps.value, "title"),
          value=variant_value)
    def _(c):
        c.ps = c.env.qencore.PropertySet("view")
        c.ps.setValue("title", c.env.qencore.Variant(TEXT))

    @kind("PropertySet.setValue(key, Variant)", "Variant argument, Str argument",
          call=lambda c: functools.partial(c.ps.setValue, "title" + TEXT, c.v),
          state=lambda c: variant_value(c.ps.value("title" + TEXT)))
    def _(c):
        c.ps = c.env.qencore.PropertySet("view")
        c.ps.setValue("title" + TEXT, c.env.qencore.Variant("old"))
        c.v = c.env.qencore.Variant(TEXT + "!")

    # -- images -----------------------------------------------------------------
    @kind("Case.snapshot", "image result", call=lambda c: c.env.file.fileCase(0).snapshot, value=image_value)
    def _(c):
        pass

    @kind("Case.image", "image result", call=lambda c: functools.partial(c.case.image, 0), value=image_value)
    def _(c):
        c.case = c.env.file.fileCase(0)

    @kind("Case.setSnapshot", "image argument", call=lambda c: functools.partial(c.case.setSnapshot, c.img),
          state=lambda c: image_value(c.case.snapshot()))
    def _(c):
        if not hasattr(c, "f"):
            c.f = c.env.new_file("snapshots.kwfx")
            c.case = c.env.kwfx.Case(c.f, "x", 1, 1)
            c.img = _filled(c)
        c.case.setSnapshot(c.env.qencore.Image())

    @kind("ImageArr.pop", "vector pop, image", call=lambda c: c.a.pop, state=lambda c: [image_value(i) for i in c.a],
          value=image_value)
    def _(c):
        c.a = c.env.kwfx.ImageArr()
        for _ in range(3):
            c.a.append(_filled(c))

    @kind("StrImageMap[key] = image", "map conversion, image",
          call=lambda c: functools.partial(c.m.__setitem__, TEXT, c.img),
          state=lambda c: sorted((str(k), image_value(v)) for k, v in c.m.items()))
    def _(c):
        c.img = _filled(c)
        c.m = c.env.kwfx.StrImageMap()
        c.m["a"] = c.img

    # -- vectors, maps, pop -----------------------------------------------------
    @kind("StrArr.pop", "vector pop, Str", call=lambda c: c.a.pop, state=lambda c: strs(c.a), value=str)
    def _(c):
        c.a = c.env.kwfx.StrArr()
        for i in range(4):
            c.a.append(TEXT + str(i))

    @kind("IntArr.pop", "vector pop", call=lambda c: c.a.pop, state=lambda c: list(c.a), value=int)
    def _(c):
        c.a = c.env.kwfx.IntArr(list(range(50)))

    @kind("VariantArr.pop", "vector pop, Variant", call=lambda c: c.a.pop,
          state=lambda c: [variant_value(v) for v in c.a], value=variant_value)
    def _(c):
        V = c.env.qencore.Variant
        c.a = c.env.kwfx.VariantArr([V(TEXT), V(1), V([TEXT, 2])])

    @kind("ArrUIntArr.pop", "vector pop, tuple result", call=lambda c: c.a.pop,
          state=lambda c: [tuple(r) for r in c.a], value=tuple)
    def _(c):
        c.a = c.env.kwfx.ArrUIntArr([list(range(100)), list(range(200))])

    @kind("StrArr.append(text)", "vector, Str argument", call=lambda c: functools.partial(c.a.append, TEXT),
          state=lambda c: strs(c.a))
    def _(c):
        c.a = c.env.kwfx.StrArr()
        c.a.append("first")

    @kind("StrArr[i] = text", "vector, Str argument", call=lambda c: functools.partial(c.a.__setitem__, 1, TEXT),
          state=lambda c: strs(c.a))
    def _(c):
        c.a = c.env.kwfx.StrArr()
        for t in ("a", "b", "c"):
            c.a.append(t)

    @kind("StrArr[i]", "vector element, Str", call=lambda c: functools.partial(c.a.__getitem__, 1), value=str)
    def _(c):
        c.a = c.env.kwfx.StrArr()
        for t in ("a", TEXT, "c"):
            c.a.append(t)

    @kind("IntArr[a:b] = list", "vector slice", call=lambda c: functools.partial(c.a.__setitem__, slice(5, 10), list(range(400))),
          state=lambda c: list(c.a))
    def _(c):
        c.a = c.env.kwfx.IntArr(list(range(50)))

    @kind("IntArr[a:b]", "vector slice result", call=lambda c: functools.partial(c.a.__getitem__, slice(3, 400)),
          value=list)
    def _(c):
        c.a = c.env.kwfx.IntArr(list(range(500)))

    @kind("StrArr[::2]", "vector slice result, Str",
          call=lambda c: functools.partial(c.a.__getitem__, slice(None, None, 2)), value=strs)
    def _(c):
        c.a = c.env.kwfx.StrArr()
        for i in range(6):
            c.a.append(TEXT + str(i))

    @kind("Vec3fArr.append(Vec3fArr)", "vector conversion, dispatcher",
          call=lambda c: functools.partial(c.a.append, c.other),
          state=lambda c: [(v.x(), v.y(), v.z()) for v in c.a])
    def _(c):
        Vec3f = c.env.qencore.Vec3f
        c.a = c.env.kwfx.Vec3fArr([Vec3f(1, 2, 3)])
        c.other = [Vec3f(i, i, i) for i in range(40)]

    @kind("NodeBlock.setNodes(list, list)", "vector conversion, dispatcher",
          call=lambda c: functools.partial(c.b.setNodes, [float(i) for i in range(300)], list(range(1, 101))),
          state=lambda c: (c.b.nodeCount(), tuple(c.b.nodeIds())), reports=True)
    def _(c):
        c.b = c.env.kwfx.NodeBlock(1, True)

    @kind("NodeBlock.nodes", "vector result", call=lambda c: c.b.nodes,
          value=lambda r: [(v.x(), v.y(), v.z()) for v in r])
    def _(c):
        if not hasattr(c, "b"):
            c.b = c.env.kwfx.NodeBlock(1, True)
            c.b.setNodes([float(i) for i in range(300)], list(range(1, 101)))

    @kind("StrStrMap[key] = text", "map conversion, Str", call=lambda c: functools.partial(c.m.__setitem__, "k", TEXT),
          state=lambda c: sorted((str(k), str(v)) for k, v in c.m.items()))
    def _(c):
        c.m = c.env.kwfx.StrStrMap()
        c.m["a"] = "b"

    @kind("StrStrMap[key]", "map element, Str", call=lambda c: functools.partial(c.m.__getitem__, "k"), value=str)
    def _(c):
        c.m = c.env.kwfx.StrStrMap()
        c.m["k"] = TEXT

    @kind("del StrStrMap[key]", "map conversion, Str", call=lambda c: functools.partial(c.m.__delitem__, "k"),
          state=lambda c: sorted((str(k), str(v)) for k, v in c.m.items()))
    def _(c):
        c.m = c.env.kwfx.StrStrMap()
        c.m["k"] = TEXT
        c.m["l"] = "x"

    @kind("StrStrMap.items", "map result", call=lambda c: c.m.items,
          value=lambda r: sorted((str(k), str(v)) for k, v in r))
    def _(c):
        c.m = c.env.kwfx.StrStrMap()
        for i in range(5):
            c.m[str(i)] = TEXT

    @kind("IntDoubleArrMap[key] = list", "map conversion",
          call=lambda c: functools.partial(c.m.__setitem__, 3, [0.5] * 200),
          state=lambda c: sorted((k, tuple(v)) for k, v in c.m.items()))
    def _(c):
        c.m = c.env.kwfx.IntDoubleArrMap()
        c.m[1] = [1.0, 2.0]

    @kind("IntDoubleArrMap[key]", "map element, tuple result", call=lambda c: functools.partial(c.m.__getitem__, 1),
          value=tuple)
    def _(c):
        c.m = c.env.kwfx.IntDoubleArrMap()
        c.m[1] = [0.25] * 300

    @kind("iter(StrArr) to a list", "iterator", call=lambda c: functools.partial(list, c.a), value=strs)
    def _(c):
        c.a = c.env.kwfx.StrArr()
        for i in range(4):
            c.a.append(TEXT + str(i))

    @kind("StrStrMap.find(key).value", "iterator", call=lambda c: lambda: c.m.find("k").value(),
          value=lambda r: (str(r[0]), str(r[1])))
    def _(c):
        c.m = c.env.kwfx.StrStrMap()
        c.m["k"] = TEXT

    def at(it):
        return str(it.value()), it.thisown

    def iterator_state(c):
        return strs(c.a), at(c.it), at(c.other)

    def iterators(c):
        c.a = c.env.kwfx.StrArr()
        for i in range(4):
            c.a.append(TEXT + str(i))
        c.it = c.a.begin() + 1
        c.other = c.a.begin() + 2

    # The iterators' moves, reads and comparisons: the iterator where it was
    # after MemoryError, never an operator's TypeError or identity answer.
    for name, call, value in [
            ("StrArr iterator + 1", lambda c: functools.partial(operator.add, c.it, 1), at),
            ("StrArr iterator - other", lambda c: functools.partial(operator.sub, c.other, c.it), None),
            ("StrArr iterator += 1", lambda c: functools.partial(operator.iadd, c.it, 1), at),
            ("StrArr iterator -= 1", lambda c: functools.partial(operator.isub, c.it, 1), at),
            ("StrArr iterator == copy", lambda c: lambda: c.it == c.other - 1, None),
            ("StrArr iterator.next()", lambda c: c.it.next, str),
            ("next(StrArr iterator)", lambda c: functools.partial(next, c.it), str),
            ("StrArr iterator.previous()", lambda c: c.it.previous, str)]:
        kind(name, "iterator", call=call, state=iterator_state, value=value)(iterators)

    # -- accessors that record what keeps their owner -------------------------------
    @kind("File.settings", "keeper accessor", call=lambda c: c.env.file.settings,
          value=lambda s: s.compressionLevel)
    def _(c):
        pass

    @kind("FileSettings.vendorName", "keeper accessor, Str member",
          call=lambda c: functools.partial(getattr, c.s, "vendorName"), value=str)
    def _(c):
        if not hasattr(c, "s"):
            c.s = c.env.kwfx.FileSettings()
            c.s.vendorName = c.env.qencore.Str(TEXT)

    @kind("File.database", "keeper accessor", call=lambda c: functools.partial(c.env.file.database, 0),
          state=lambda c: refcount(c.db), value=lambda d: str(d.name()))
    def _(c):
        c.db = c.env.file.database(0)

    @kind("File.fileCase", "keeper accessor", call=lambda c: functools.partial(c.env.file.fileCase, 0),
          state=lambda c: refcount(c.case), value=lambda d: str(d.name()))
    def _(c):
        c.case = c.env.file.fileCase(0)

    @kind("Case.properties", "keeper accessor", call=lambda c: c.case.properties,
          state=lambda c: refcount(c.props), value=lambda p: p.count())
    def _(c):
        c.case = c.env.file.fileCase(0)
        c.props = c.case.properties()

    @kind("PropertySetCollection.propertySet", "keeper accessor",
          call=lambda c: functools.partial(c.props.propertySet, 0), value=lambda p: str(p.classType()))
    def _(c):
        c.props = c.env.file.fileCase(0).properties()

    @kind("SetBlock.itemGroup", "keeper accessor", call=lambda c: functools.partial(c.b.itemGroup, 0),
          value=lambda g: g is not None)
    def _(c):
        if not hasattr(c, "b"):
            c.b = c.env.kwfx.SetBlock(2, False)
            group = c.env.kwfx.SetItemGroup()
            group.setItems([0, 2])
            c.b.addItemGroup(group)

    @kind("Database.blockByIndex", "owned result", call=lambda c: functools.partial(c.db.blockByIndex, 0, 0),
          value=lambda b: (b.blockId(), b.blockType()), reports=True)
    def _(c):
        c.db = c.env.file.database(0)

    # -- a container class's first use in a process ------------------------------------
    def first(name, use):
        @kind(name, "first use", call=lambda c: functools.partial(use, c), value=lambda r: r, fresh=True)
        def _(c):
            pass

    def strstr(c):
        m = c.env.kwfx.StrStrMap()
        m["a"] = "b"
        return sorted((str(k), str(v)) for k, v in m.items())

    def intdouble(c):
        m = c.env.kwfx.IntDoubleArrMap()
        m[1] = [1.5, 2.5]
        return [(k, tuple(v)) for k, v in m.items()]

    def strarr(c):
        a = c.env.kwfx.StrArr()
        a.append("x")
        return strs(a)

    def variantarr(c):
        a = c.env.kwfx.VariantArr([c.env.qencore.Variant(1)])
        return len(a)

    def imagemap(c):
        m = c.env.kwfx.StrImageMap()
        m["a"] = c.env.qencore.Image()
        return len(m)

    first("first StrStrMap use", strstr)
    first("first IntDoubleArrMap use", intdouble)
    first("first StrArr use", strarr)
    first("first VariantArr use", variantarr)
    first("first StrImageMap use", imagemap)


def _filled(c):
    img = c.env.qencore.Image()
    img.fill(32, 32, 1, 2, 3)
    return img


_declare_kinds()

# ---------------------------------------------------------------------------
# The child: runs one kind in one mode and writes a line per run to its
# report descriptor:
#   count N               the call's allocations without failure
#   run K OUTCOME [fault] a run (OUTCOME: ok, memory, raised, reported)
#   leak TEXT             the memory check's fault
#   unraisable N          errors Python could not raise (a drop's, say)


class Worker:
    def __init__(self, kindobj, mode, out):
        import _qen_sweep
        self.sweep = _qen_sweep
        self.kind, self.mode, self.out = kindobj, mode, out
        self.unraisable = 0
        sys.unraisablehook = self._unraisable

    def _unraisable(self, info):
        self.unraisable += 1

    def say(self, line):
        os.write(self.out, (line.replace("\n", " | ") + "\n").encode())

    def run(self, c, k):
        """One run with the k-th allocation failing: (outcome, fault or None, reached)."""
        kd = self.kind
        kd.prepare(c)
        fn = kd.call(c)
        before = kd.state(c)
        result = exc = None
        logged = stderr_size()
        try:
            result = self.sweep.call(fn, self.mode, k)
        except BaseException as e:  # anything the call raises is judged
            exc = e
        reached = self.sweep.seen() >= k
        logged = stderr_size() > logged
        del fn
        try:
            after = kd.state(c)
        except Exception as e:
            return "raised", "reading the objects afterwards raised %s: %s" % (type(e).__name__, e), reached
        if exc is not None:
            fault = None
            if not isinstance(exc, MemoryError):
                fault = "raised %s: %s" % (type(exc).__name__, exc)
            if after != before:
                fault = (fault + "; " if fault else "") + "objects changed: %s -> %s" % (short(before), short(after))
            return ("memory" if isinstance(exc, MemoryError) else "raised"), fault, reached
        if kd.reports and result in (False, None):
            return "reported", None, reached
        try:
            value = kd.value(result)
        except Exception as e:
            return "raised", "reading the result raised %s: %s" % (type(e).__name__, e), reached
        del result
        if (value, after) != (self.ref_value, self.ref_after):
            refused = after == kd.refused if kd.refused is not None else after in (before, self.ref_after)
            if (logged and kd.refused is None) or (_failure_value(value) and refused and
                                                   (logged or self.mode in (2, 4))):
                # The library reported the failure by the value it returns
                # or the object it made, its error logged (with memory gone
                # for good, the log may not be made: an empty value then).
                return "reported", None, reached
            return "ok", "returned %s with objects %s; without failure %s with %s" % (
                short(value), short(after), short(self.ref_value), short(self.ref_after)), reached
        return "ok", None, reached

    def reference(self, c):
        kd = self.kind
        kd.prepare(c)
        fn = kd.call(c)
        count_mode = 0 if self.mode <= 2 else 3
        result = self.sweep.call(fn, count_mode, 1 << 30)
        count = self.sweep.seen()
        self.ref_after = kd.state(c)
        self.ref_value = kd.value(result)
        return count

    def ks(self, count, start):
        return [k for k in (slice_ks(count) if SLICED else ks(count)) if k >= start]

    def main(self, start, skip, env):
        c = Namespace(env=env)
        kd = self.kind
        if kd.fresh:
            return self.main_fresh(c, start)
        count = self.reference(c)
        self.say("count %d" % count)
        leakable = []
        for k in self.ks(count, start):
            if k in skip:
                continue
            self.say("begin %d" % k)
            outcome, fault, reached = self.run(c, k)
            self.say("run %d %s %s" % (k, outcome, fault or ""))
            if reached:
                leakable.append(k)
            if not reached and outcome == "ok":
                break  # the call made fewer than k allocations
        if not leakable:
            self.say("unraisable %d" % self.unraisable)
            return
        if len(leakable) > LEAK_KS:
            step = len(leakable) / LEAK_KS
            leakable = sorted(set(leakable[int(i * step)] for i in range(LEAK_KS)) | {leakable[-1]})

        def rounds(n):
            for _ in range(n):
                for k in leakable:
                    kd.prepare(c)
                    fn = kd.call(c)
                    try:
                        self.sweep.call(fn, self.mode, k)
                    except BaseException:
                        pass
                    del fn

        def mark():
            gc.collect()
            return self.sweep.live(), sys.getallocatedblocks()

        self.say("leakcheck %d" % len(leakable))
        rounds(LEAK_WARMUP)
        marks = [mark()]
        for _ in range(2):
            rounds(LEAK_SPAN)
            marks.append(mark())
        grows = [(marks[1][i] - marks[0][i], marks[2][i] - marks[1][i]) for i in (0, 1)]
        for what, (first, second) in zip(("C allocations", "Python blocks"), grows):
            if first >= LEAK_SPAN // 2 and second >= LEAK_SPAN // 2:
                self.say("leak %s live grew by %d, then by %d over 2 x %d rounds of %d failing runs (k %s)" % (
                    what, first, second, LEAK_SPAN, len(leakable), _ks_text(leakable)))
        self.say("unraisable %d" % self.unraisable)

    def main_fresh(self, c, start):
        """A first use: each run in a child forked before any use."""
        def in_child(action):
            r, w = os.pipe()
            err = tempfile.TemporaryFile()
            pid = os.fork()
            if pid == 0:
                os.close(r)
                os.dup2(err.fileno(), 2)
                code = 0
                try:
                    os.write(w, repr(action()).encode())
                except BaseException as e:
                    os.write(w, repr(("error", "%s: %s" % (type(e).__name__, e))).encode())
                    code = 3
                os._exit(code)
            os.close(w)
            data = b""
            while True:
                chunk = os.read(r, 65536)
                if not chunk:
                    break
                data += chunk
            os.close(r)
            _, status = os.waitpid(pid, 0)
            if os.WIFSIGNALED(status):
                err.seek(0)
                stderr = err.read().decode(errors="replace")
                data = (where(stderr) or stderr[-300:].strip()).encode()
            err.close()
            return status, data.decode()

        def reference():
            self.count = self.reference(c)
            return (self.count, self.ref_value, self.ref_after)

        status, data = in_child(reference)
        if status != 0:
            self.say("run 0 raised the run without failure failed: %s" % data)
            return
        count, self.ref_value, self.ref_after = eval(data)
        self.say("count %d" % count)
        for k in self.ks(count, start):
            self.say("begin %d" % k)
            status, data = in_child(lambda: self.run(c, k))
            if os.WIFSIGNALED(status):
                self.say("run %d signal %d: %s" % (k, os.WTERMSIG(status), data))
                continue
            if status != 0:
                self.say("run %d raised %s" % (k, data))
                continue
            outcome, fault, reached = eval(data)
            self.say("run %d %s %s" % (k, outcome, fault or ""))
            if not reached and outcome == "ok":
                break
        self.say("unraisable 0")


class Namespace:
    def __init__(self, **kw):
        self.__dict__.update(kw)


def _failure_value(value):
    """A library's value for a call that failed: empty, none, an invalid
    Variant, an empty image."""
    return value in (None, False, "", [], (), 0, ("t", 0), (0, 0))


def _ks_text(ks):
    return "%d..%d" % (ks[0], ks[-1]) if ks else "-"


# ---------------------------------------------------------------------------
# The parent.


class Task:
    def __init__(self, kd, mode_name):
        self.kind, self.mode_name, self.mode = kd, mode_name, MODES[mode_name]
        self.faults, self.runs, self.count, self.max_k = [], 0, None, 0
        self.leak_runs = 0
        self.outcomes = {}
        self.unraisable = 0
        self.current = None  # the run in flight, "leak" in the memory check
        self.ended = False

    def fault(self, k, text):
        self.faults.append((k, text))

    def outcome(self, name):
        self.outcomes[name] = self.outcomes.get(name, 0) + 1


def run_task(tasks, env, stall):
    """Runs one kind's tasks (a mode each) in turn in a child; after a run
    that ended the child, a new one goes on from the run after it."""
    at, start, skip = 0, 1, set()
    while at < len(tasks):
        read_end, write_end = os.pipe()
        for t in tasks[at:]:
            t.current, t.ended = None, False
        task = tasks[at]
        with tempfile.TemporaryFile() as err:
            child = subprocess.Popen(
                [PYTHON, "-X", "faulthandler", os.path.abspath(__file__), "--worker", task.kind.name,
                 ",".join(t.mode_name for t in tasks[at:]), str(start), ",".join(map(str, sorted(skip))),
                 str(write_end)],
                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err, pass_fds=(write_end,))
            os.close(write_end)
            buffer = b""
            hung = False
            with os.fdopen(read_end, "rb", buffering=0) as lines:
                while True:
                    ready, _, _ = select.select([lines], [], [], stall)
                    if not ready:
                        child.kill()
                        hung = True
                        break
                    chunk = lines.read(65536)
                    if not chunk:
                        break
                    buffer += chunk
                    while b"\n" in buffer:
                        line, buffer = buffer.split(b"\n", 1)
                        line = line.decode(errors="replace")
                        if line.startswith("mode "):
                            at = next(i for i, t in enumerate(tasks) if t.mode_name == line[5:])
                            task = tasks[at]
                        else:
                            handle(task, line)
            status = child.wait()
            err.seek(0)
            stderr = err.read().decode(errors="replace")
        if status == 0 and not hung and all(t.ended for t in tasks[at:]):
            return
        how = ("signal %d" % -status) if status < 0 else ("exit %d" % status)
        what = "hung: nothing reported within %d s" % stall if hung else "process ended (%s)" % how
        detail = where(stderr) or stderr[-400:].strip()
        if task.current is None or task.current == "leak":
            task.fault(None, "%s %s: %s" % (what, "outside the runs" if task.current is None else
                                            "in the memory check (the failing runs again)", detail))
            at, start, skip = at + 1, 1, set()
            continue
        # A run ended the child: its fault, then the runs after it in a new one.
        task.fault(task.current, "%s: %s" % (what, detail))
        task.runs += 1
        task.outcome("ended")
        skip.add(task.current)
        start = task.current + 1
        if task.outcomes["ended"] >= MAX_ENDED:
            task.fault(None, "the runs from k=%d on left out: %d runs ended their child" % (start, MAX_ENDED))
            at, start, skip = at + 1, 1, set()


def handle(task, line):
    word, _, rest = line.partition(" ")
    if word == "count":
        task.count = int(rest)
    elif word == "begin":
        task.current = int(rest)
    elif word == "run":
        k, _, rest = rest.partition(" ")
        outcome, _, fault = rest.partition(" ")
        k = int(k)
        task.current = None
        task.runs += 1
        task.max_k = max(task.max_k, k)
        task.outcome(outcome)
        if outcome == "signal":
            task.fault(k, "process ended (signal %s) in the run's own child" % fault)
        elif fault.strip():
            task.fault(k, fault.strip())
    elif word == "leakcheck":
        task.current = "leak"
        task.leak_runs = int(rest) * (LEAK_WARMUP + 2 * LEAK_SPAN)
    elif word == "leak":
        task.fault(None, "memory grows: " + rest)
    elif word == "unraisable":
        task.unraisable += int(rest)
        task.current, task.ended = None, True


# ---------------------------------------------------------------------------
# Every flat function (flat_calls.py): warm parents, one per job, each
# forking a child per run; and one that makes no JPEG call before its runs.

def warm_worker(which, argv):
    import flat_calls
    share, jobs, modes, fd, only = argv
    modes = [MODES[m] for m in modes.split(",") if m]
    only = set(only.split(";")) if only else None
    stall = int(os.environ.get("QEN_SWEEP_STALL", "120"))
    out = int(fd)
    if which == "--cold":
        flat_calls.cold_main(modes, out, stall, sliced=SLICED)
    else:
        parts = set(os.environ.get("QEN_SWEEP_PARTS", "calls,leaks").split(","))
        flat_calls.warm_main(int(share), int(jobs), modes, out, stall, only, calls="calls" in parts,
                             leaks="leaks" in parts, sliced=SLICED)
    os.close(out)


def run_calls(parts, modes, env, jobs, stall, shown, only):
    """Runs the warm parents and judges what they report: the faults, and
    every enumerated function covered or left out with its reason. Returns
    the faults and what each part ran ({part: runs or memory checks})."""
    import flat_calls
    lines = []
    lock = threading.Lock()
    ended = []

    def parent(which, share):
        read_end, write_end = os.pipe()
        penv = dict(env, QEN_SWEEP_PARTS=",".join(sorted(parts)))
        # Both to files: a run reads what it logged (stderr) and what SWIG
        # printed (stdout).
        with tempfile.TemporaryFile() as err, tempfile.TemporaryFile() as printed:
            child = subprocess.Popen(
                [PYTHON, "-X", "faulthandler", os.path.abspath(__file__), which, str(share), str(jobs),
                 ",".join(modes), str(write_end), ";".join(sorted(only)) if only else ""],
                env=penv, stdin=subprocess.DEVNULL, stdout=printed, stderr=err, pass_fds=(write_end,))
            os.close(write_end)
            buffer = b""
            with os.fdopen(read_end, "rb", buffering=0) as pipe:
                while True:
                    chunk = pipe.read(65536)
                    if not chunk:
                        break
                    buffer += chunk
                    *done, buffer = buffer.split(b"\n")
                    with lock:
                        lines.extend((which, l.decode(errors="replace")) for l in done)
            status = child.wait()
            if status != 0:
                err.seek(0)
                tail = err.read().decode(errors="replace")[-600:].strip()
                with lock:
                    ended.append("%s parent %d ended (%s): %s" % (which[2:], share, status, tail))

    threads = []
    if parts & {"calls", "leaks"}:
        threads += [threading.Thread(target=parent, args=("--warm", i)) for i in range(jobs)]
    if "cold" in parts and any(m.startswith("malloc/") for m in modes):
        threads.append(threading.Thread(target=parent, args=("--cold", 0)))
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    enumerated, covered, badref, tasks, faults, leaks, nothing = [], set(), [], [], [], [], []
    ran = {"calls": 0, "leaks": 0, "cold": 0}
    for which, line in lines:
        word, _, rest = line.partition(" ")
        if word == "enum":
            enumerated.append(rest)
        elif word == "cover":
            covered.add(rest)
        elif word == "badref":
            badref.append(rest)
        elif word == "task":
            tasks.append(rest.split("|", 5))
            ran["calls" if which == "--warm" else "cold"] += int(tasks[-1][3])
        elif word == "fault":
            faults.append(rest.split("|", 3))
        elif word == "leak":
            leaks.append(rest.split("|", 3))
            ran["leaks"] += 1
        elif word == "allocates-nothing":
            nothing.append(rest)
    problems = list(ended)
    for b in badref:
        problems.append("call %s: not covered: %s" % tuple(b.split("|", 1)))
    left_out = {}
    if "calls" in parts and not only:
        for q in enumerated:
            if q in covered:
                continue
            reason = flat_calls.left_out(q)
            if reason:
                left_out[q] = reason
            else:
                problems.append("function %s: neither covered by a call%s nor left out with a reason" % (
                    q, " failing an allocation" if SLICED else ""))
        for q in sorted(covered - set(enumerated)):
            problems.append("call covers %s, which the modules do not have" % q)
    per = {}
    for name, mode, k, text in faults:
        per.setdefault((name, mode), []).append((k, text))
    for (name, mode), rows in sorted(per.items()):
        for k, text in rows[:shown]:
            print("FAULT call %s %s k=%s: %s" % (name, mode, k, text), flush=True)
        if len(rows) > shown:
            print("FAULT call %s %s: %d faults more (QEN_SWEEP_PRINT)" % (name, mode, len(rows) - shown))
    leak_faults = 0
    for name, mode, _, text in leaks:
        if text != "None":
            leak_faults += 1
            print("FAULT memory %s %s: %s" % (name, mode, text), flush=True)
    for p in problems:
        print("FAULT " + p, flush=True)
    runs = sum(int(t[3]) for t in tasks)
    maxk = max((int(t[4]) for t in tasks), default=0)
    by_kind = {}
    for _, _, _, text in faults:
        key = ("process ended" if text.startswith("process ended") else
               "MemoryError, objects changed" if text.startswith("MemoryError, objects changed") else
               "a handle dropped without its destructor" if text.startswith("a handle dropped") else
               text.split(":")[0].split(",")[0] if text.startswith("raised") else
               "returned other than without failure" if text.startswith("returned") else text[:40])
        by_kind[key] = by_kind.get(key, 0) + 1
    calls = {t[0] for t in tasks}
    if "calls" in parts:
        reasons = {}
        for q, r in left_out.items():
            reasons.setdefault(r, []).append(q)
        print("flat functions: %d enumerated, %d covered, %d left out%s" % (
            len(enumerated), len(covered & set(enumerated)), len(left_out),
            "" if only else ", %d neither" % (len(enumerated) - len(covered & set(enumerated)) - len(left_out))))
        for r, qs in sorted(reasons.items(), key=lambda kv: -len(kv[1])):
            print("  left out (%d): %s: %s" % (len(qs), r, ", ".join(sorted(qs)) if len(qs) < 20 else
                                                 "%s ... (%d)" % (", ".join(sorted(qs)[:3]), len(qs))))
        if nothing:
            print("  %d calls allocate nothing in any mode: run with memory gone from the first allocation on "
                  "(%s%s)" % (len(nothing), ", ".join(sorted(nothing)[:5]), " ..." if len(nothing) > 5 else ""))
    if SLICED and tasks:
        per_mode = {}
        for t in tasks:
            per_mode[t[1]] = per_mode.get(t[1], 0) + 1
        print("  sliced: calls by the mode they ran in: %s" % ", ".join(
            "%s %d" % (m, per_mode.get(m, 0)) for m in modes))
    print("flat calls: %d calls, %d modes (%s), k 1..%d, %d runs, %d faults%s; %d memory checks, %d faults; "
          "%d other problems" % (
              len(calls), len(modes), ", ".join(modes), maxk, runs, len(faults),
              " (%s)" % ", ".join("%s: %d" % kv for kv in sorted(by_kind.items())) if by_kind else "",
              len(leaks), leak_faults, len(problems)), flush=True)
    return len(faults) + leak_faults + len(problems), ran


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build folder (Release, with the Python modules and the benchmarks)")
    parser.add_argument("--only", help="kinds to run, by name, comma-separated")
    parser.add_argument("--modes", default=",".join(MODES), help="modes to run, comma-separated")
    parser.add_argument("--list", action="store_true", help="list the kinds and stop")
    parser.add_argument("--sweep-module", help="the sweep's module (default: <build>/bench/_qen_sweep.so)")
    parser.add_argument("--no-preload", action="store_true",
                        help="import the sweep's module only, without preloading it (the python modes alone: for "
                             "a build whose sanitizer runtime is preloaded)")
    parser.add_argument("--parts",
                        help="what to run, comma-separated: kinds (the kinds of call above, with their memory "
                             "checks), calls (every flat function), leaks (memory over rounds of the calls that "
                             "kept memory), cold (a JPEG call that is the importing thread's first; malloc modes "
                             "only). Default: all four (cold where a malloc mode runs). A part chosen that runs "
                             "nothing is an error")
    parser.add_argument("--calls", help="the flat calls to run, by call or function name, separated by ';' "
                                        "(default: all; coverage is judged only over all)")
    parser.add_argument("--slice", action="store_true",
                        help="the fixed slice CI runs: every kind in every mode at %d k spread over those it "
                             "reaches, every flat call once, in one mode (the modes in turn along the table) at "
                             "one k, the memory checks whole, the cold calls at %d k" % (SLICE_KS, SLICE_KS))
    parser.add_argument("--worker", nargs=5, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.list:
        for kd in KINDS:
            print("%-36s %s" % (kd.name, kd.group))
        return 0
    build = os.path.abspath(args.build)
    preload = os.path.abspath(args.sweep_module or os.path.join(build, "bench", "_qen_sweep.so"))
    python_dir = os.path.join(build, "python")
    for needed in (preload, os.path.join(python_dir, "kwfx.py"), os.path.join(python_dir, "qencore.py")):
        if not os.path.exists(needed):
            print("alloc_failures: %s is missing (build the sweep's module, _kwfx and _qencore)" % needed)
            return 2
    all_parts = ("kinds", "calls", "leaks", "cold")
    chosen = args.parts is not None
    parts = {p.strip() for p in (args.parts if chosen else ",".join(all_parts)).split(",")} - {""}
    unknown_parts = parts - set(all_parts)
    if unknown_parts:
        print("alloc_failures: no part %s (%s)" % (", ".join(sorted(unknown_parts)), ", ".join(all_parts)))
        return 2
    if not parts:
        print("alloc_failures: --parts chooses nothing to run (%s)" % ", ".join(all_parts))
        return 2
    if args.only and "kinds" not in parts:
        print("alloc_failures: --only chooses kinds, and --parts leaves the kinds out")
        return 2
    if args.calls and not parts & {"calls", "leaks"}:
        print("alloc_failures: --calls chooses flat calls and memory checks, and --parts leaves both out")
        return 2
    kinds = KINDS
    if args.only:
        wanted = [n.strip() for n in args.only.split(",")]
        kinds = [kd for kd in KINDS if kd.name in wanted]
        unknown = set(wanted) - {kd.name for kd in kinds}
        if unknown:
            print("alloc_failures: no kind %s (--list)" % ", ".join(sorted(unknown)))
            return 2
    modes = [m.strip() for m in args.modes.split(",")]
    for m in modes:
        if m not in MODES:
            print("alloc_failures: no mode %s" % m)
            return 2
    # The children run the interpreter the modules were built for.
    python = sys.executable
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("Python3_EXECUTABLE:"):
                    python = line.split("=", 1)[1].strip()
    except OSError:
        pass
    global PYTHON
    PYTHON = python
    if args.no_preload and any(m.startswith("malloc/") for m in modes):
        print("alloc_failures: without the preloaded allocator the malloc modes are left out")
        modes = [m for m in modes if not m.startswith("malloc/")]
    has_nomemory = subprocess.run([python, "-c", "import _testcapi; _testcapi.set_nomemory"],
                                  capture_output=True).returncode == 0
    if not has_nomemory and any(m.startswith("python/") for m in modes):
        print("alloc_failures: this interpreter has no _testcapi.set_nomemory: the python modes are left out")
        modes = [m for m in modes if not m.startswith("python/")]
    if not modes:
        print("alloc_failures: no mode left to run")
        return 2
    if "cold" in parts and not any(m.startswith("malloc/") for m in modes):
        if chosen:
            print("alloc_failures: the part cold runs in the malloc modes only, and none of them runs")
            return 2
        parts.discard("cold")
    global SLICED
    SLICED = args.slice
    folder = tempfile.mkdtemp(prefix="qen-py-alloc-failures-")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([python_dir, os.path.dirname(preload)]),
               PYTHONDONTWRITEBYTECODE="1", TMPDIR=folder, PYTHONMALLOC="pymalloc",
               QEN_SWEEP_SLICE="1" if SLICED else "0")
    if not args.no_preload:
        env["LD_PRELOAD"] = preload
    env.pop("PYTHONTRACEMALLOC", None)
    stall = int(os.environ.get("QEN_SWEEP_STALL", "120"))
    jobs = int(os.environ.get("QEN_SWEEP_JOBS", "0")) or len(os.sched_getaffinity(0))
    shown = int(os.environ.get("QEN_SWEEP_PRINT", "8"))
    tasks = [Task(kd, m) for kd in kinds for m in modes]
    # A child per kind and mode; the slice runs a kind's modes in one (an
    # interpreter's start costs more than the slice's runs of a mode).
    if SLICED:
        pending = [[t for t in tasks if t.kind is kd] for kd in kinds]
    else:
        pending = [[t] for t in tasks]
    pending.reverse()
    lock = threading.Lock()
    started = time.process_time()

    def loop():
        while True:
            with lock:
                if not pending:
                    return
                mine = pending.pop()
            run_task(mine, env, stall)
            with lock:
                for task in mine:
                    for k, text in task.faults[:shown]:
                        print("FAULT %s [%s] %s k=%s: %s" % (task.kind.name, task.kind.group, task.mode_name,
                                                             "-" if k is None else k, text), flush=True)
                    if len(task.faults) > shown:
                        print("FAULT %s [%s] %s: %d faults more (QEN_SWEEP_PRINT)" % (
                            task.kind.name, task.kind.group, task.mode_name, len(task.faults) - shown), flush=True)

    if "kinds" not in parts:
        tasks, pending[:] = [], []
        kinds = []
    threads = [threading.Thread(target=loop) for _ in range(jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    calls_faults = 0
    ran = {"kinds": sum(t.runs for t in tasks)}
    if parts & {"calls", "leaks", "cold"}:
        only = {n.strip() for n in args.calls.split(";")} if args.calls else None
        calls_faults, ran_calls = run_calls(parts, modes, env, jobs, stall, shown, only)
        ran.update(ran_calls)
    subprocess.run(["rm", "-rf", folder])
    children = os.times()
    faults = sum(len(t.faults) for t in tasks) + calls_faults
    runs = sum(t.runs for t in tasks)
    repeated = sum(t.leak_runs for t in tasks)
    for kd in kinds:
        mine = [t for t in tasks if t.kind is kd]
        print("  %-36s %s" % (kd.name, "; ".join(
            "%s: %s allocations, %d runs%s%s%s" % (
                t.mode_name, "?" if t.count is None else t.count, t.runs,
                ", %d repeated" % t.leak_runs if t.leak_runs else "",
                ", unraisable %d" % t.unraisable if t.unraisable else "",
                ", %d FAULTS" % len(t.faults) if t.faults else "") for t in mine)))
    print("python alloc failures: %d kinds, %d modes (%s), k 1..%d, %d runs (and %d repeated for memory), "
          "%d faults in all (%.0f s CPU)" % (
        len(kinds), len(modes), ", ".join(modes), max((t.max_k for t in tasks), default=0), runs, repeated, faults,
        children.children_user + children.children_system + time.process_time() - started))
    idle = sorted(p for p in parts if not ran.get(p))
    for p in idle:
        print("alloc_failures: the part %s ran nothing (%s)" % (p, "no memory check" if p == "leaks" else "no run"))
    return 1 if faults else 2 if idle else 0


def worker_main(argv):
    """One kind in the modes given, in turn (start and skip: the first's)."""
    name, mode_names, start, skip, fd = argv
    kd = next(k for k in KINDS if k.name == name)
    out = int(fd)
    skip = {int(s) for s in skip.split(",") if s}
    env = None  # the libraries start once a process: the modes share it
    for i, mode_name in enumerate(mode_names.split(",")):
        os.write(out, ("mode %s\n" % mode_name).encode())
        worker = Worker(kd, MODES[mode_name], out)
        env = env or Env(tempfile.mkdtemp(prefix="sweep-", dir=os.environ.get("TMPDIR", "/tmp")))
        worker.main(int(start) if i == 0 else 1, skip if i == 0 else set(), env)
    os.close(out)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--worker":
        worker_main(sys.argv[2:])
        sys.exit(0)
    if len(sys.argv) > 1 and sys.argv[1] in ("--warm", "--cold"):
        warm_worker(sys.argv[1], sys.argv[2:])
        sys.exit(0)
    sys.exit(main())
