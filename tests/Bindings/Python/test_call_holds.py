"""Python code that a call itself runs (an index's __index__, a source's
__getitem__, an element's handle lookup) and that replaces the `this` of
what the call uses: the call goes on with what it took, or raises; the
process never crashes. Also a map's reversed(), a vector's index given as
any index object, and the missing-key error through pickle."""
import operator
import pickle
import subprocess
import sys

import kwfx
import pytest
import qencore

# Each row: code run in a fresh interpreter, its last expression printed as
# repr, and what it prints (what a list or dict gives without the
# replacement: the call reads what it took).
PRELUDE = r'''
import gc, kwfx, qencore

class Hook:
    """An index whose __index__ runs `then` before it answers."""
    def __init__(self, value, then):
        self.value, self.then = value, then
    def __index__(self):
        self.then()
        gc.collect()
        return self.value

class Str:
    """An object whose handle lookup (its `this`) runs `then` first; named
    Str, so that overload dispatch takes it for a text."""
    __slots__ = ("handle", "then")
    def __init__(self, handle, then):
        self.handle, self.then = handle, then
    @property
    def this(self):
        self.then()
        gc.collect()
        return self.handle

class Source:
    """A sequence whose every read runs `then` first."""
    def __init__(self, items, then):
        self.items, self.then = items, then
    def __len__(self):
        return len(self.items)
    def __getitem__(self, i):
        self.then()
        gc.collect()
        return self.items[i]

def replace(proxy, cls, *args):
    """Gives proxy a new object of its own: the old one is freed."""
    def run():
        proxy.this = getattr(kwfx, cls)(*args).this
    return run
'''

FILE = ("import os, tempfile\nassert kwfx.KWFxComponent.initialize(qencore.initializeCore())\n"
        "os.chdir(tempfile.mkdtemp())\nf = kwfx.File()\nassert f.create('owner.kwfx', kwfx.FileSettings())\n")

ROWS = [
    ("get a slice", "a = kwfx.IntArr(range(1000))\nresult = list(a[Hook(2, replace(a, 'IntArr', [7])):5])",
     [2, 3, 4]),
    ("get an index", "a = kwfx.IntArr(range(1000))\nresult = a[Hook(2, replace(a, 'IntArr', [7]))]", 2),
    ("get a slice, flat", "a = kwfx.IntArr(range(1000))\n"
     "result = list(kwfx._kwfx.IntArr___getslice__(a, Hook(2, replace(a, 'IntArr', [7])), 5))", [2, 3, 4]),
    ("set a slice", "a = kwfx.IntArr(range(1000))\na[Hook(2, replace(a, 'IntArr', [7])):5] = [9, 9]\n"
     "result = list(a)", [7]),
    ("set an index", "a = kwfx.IntArr(range(1000))\na[Hook(2, replace(a, 'IntArr', [7]))] = 9\n"
     "result = list(a)", [7]),
    ("__setslice__", "a = kwfx.IntArr(range(1000))\na.__setslice__(Hook(2, replace(a, 'IntArr', [7])), 5, [1])\n"
     "result = list(a)", [7]),
    ("delete a slice", "a = kwfx.Vec3dArr([qencore.Vec3d(i, 0, 0) for i in range(100)])\n"
     "del a[Hook(2, replace(a, 'Vec3dArr', [qencore.Vec3d()])):]\nresult = len(a)", 1),
    ("delete an index", "a = kwfx.IntArr(range(1000))\ndel a[Hook(2, replace(a, 'IntArr', [7]))]\n"
     "result = list(a)", [7]),
    ("__delslice__", "a = kwfx.StrArr([qencore.Str('t%d' % i) for i in range(50)])\n"
     "a.__delslice__(Hook(2, replace(a, 'StrArr')), 40)\nresult = len(a)", 0),
    ("a freed source", "a = kwfx.IntArr(range(10))\nsrc = kwfx.IntArr(range(100, 1100))\n"
     "a[Hook(2, replace(src, 'IntArr', [7])):5] = src\nresult = (list(a[:4]), len(a), list(src))",
     ([0, 1, 100, 101], 1007, [7])),
    ("a source's __getitem__", "a = kwfx.IntArr(range(1000))\n"
     "a.__setslice__(2, 5, Source([1, 2], replace(a, 'IntArr', [7])))\nresult = list(a)", [7]),
    ("insert", "a = kwfx.StrArr([qencore.Str('x')])\nkeep = qencore.Str('inserted')\n"
     "it = a.insert(a.begin(), Str(keep.this, replace(a, 'StrArr', [qencore.Str('y')] * 9)))\n"
     "gc.collect()\nresult = (str(it.value()), len(a))", ("inserted", 9)),
    ("insert, the vector grown by the element's conversion", "a = kwfx.ArrUIntArr([[1]])\n"
     "def grow():\n    for _ in range(100): a.append([2])\n"
     "it = a.insert(a.end(), Source([5, 6], grow))\nresult = (it.value(), a[1], len(a) > 100)", ((5, 6), (5, 6), True)),
    ("the map in a key's lookup", "m = kwfx.StrStrMap()\nkeep = qencore.Str('key')\n"
     "m[Str(keep.this, replace(m, 'StrStrMap'))] = qencore.Str('v')\nresult = len(m)", 0),
    ("a key replaced while the value converts", "m = kwfx.StrStrMap()\nkey = qencore.Str('key' * 20)\n"
     "value = qencore.Str('value')\n"
     "def swap():\n    key.this = qencore.Str('other').this\n"
     "m[key] = Str(value.this, swap)\nresult = [(str(k), str(v)) for k, v in m.items()]",
     [("key" * 20, "value")]),
    ("the map in a lookup's key", "m = kwfx.StrStrMap()\nm['key'] = qencore.Str('v')\nkeep = qencore.Str('key')\n"
     "result = Str(keep.this, replace(m, 'StrStrMap')) in m", True),
    ("a `this` that leads back to itself", "class Loop:\n    pass\nx = Loop()\nx.this = x\n"
     "try:\n    kwfx._kwfx.IntArr_size(x)\nexcept TypeError as e:\n    result = str(e)",
     "in method 'IntArr_size', argument 1 of type 'std::vector< int > const *'"),
    ("FileSettings.vendorName", "s = kwfx.FileSettings()\nkeep = qencore.Str('Solver')\n"
     "s.vendorName = Str(keep.this, replace(s, 'FileSettings'))\nresult = str(s.vendorName)", ""),
    ("FileSettings.password", "s = kwfx.FileSettings()\nkeep = qencore.Str('secret')\n"
     "kwfx._kwfx.FileSettings_password_set(s, Str(keep.this, replace(s, 'FileSettings')))\n"
     "result = str(s.password)", ""),
    # Borrowed handles: what the owner's proxy gives up stays with them, and
    # what the owner lets go of while the call runs stays until it returns.
    ("a file's settings, the file re-initialised", FILE + "s = f.settings()\nkeep = qencore.Str('vendor' * 9)\n"
     "s.vendorName = Str(keep.this, lambda: f.__init__())\n"
     "s.applicationName = Str(qencore.Str('app' * 9).this, replace(f, 'File'))\n"
     "gc.collect()\nresult = (str(s.vendorName), str(s.applicationName), str(f.settings().vendorName))",
     ("vendor" * 9, "app" * 9, "")),
    ("writeBlock, another open", FILE + "kwfx.Database(f, 'DB', 0)\nd = f.database(0)\n"
     "block = kwfx.NodeBlock(1, False)\nassert block.setNodes([0.0, 0.0, 0.0])\n"
     "result = (d.writeBlock(Str(block.this, lambda: f.open('missing.kwfx'))), f.databaseCount())", (False, 0)),
    ("setName, another open", FILE + "kwfx.Case(f, 'view', 1, 0)\ncase = f.fileCase(0)\n"
     "case.setName(Str(qencore.Str('renamed').this, lambda: f.open('missing.kwfx')))\n"
     "result = f.fileCaseCount()", 0),
    ("addItems, the set block re-initialised", "block = kwfx.SetBlock(7, True)\nblock.addItem(42, 3)\n"
     "group = block.itemGroup(0)\ngroup.addItems(Source([5, 6], lambda: block.__init__(2, True)))\n"
     "result = ([group.itemIdOrIndex(i) for i in range(group.itemCount())], block.itemGroupCount())",
     ([42, 5, 6], 0)),
    ("setValue, the collection re-initialised", "c = qencore.PropertySetCollection()\n"
     "c.addPropertySet(qencore.PropertySet('camera'))\nplane = c.propertySet(0)\n"
     "plane.setValue(Str(qencore.Str('id').this, lambda: c.__init__()), qencore.Variant(3))\n"
     "result = (plane.value('id').getInt(), c.count())", (3, 0)),
    # A conversion a call's check made is that call's: a call the first
    # call's Python code starts reads the source itself.
    ("two calls converting one source", "class Readings:\n"
     "    reads = 0\n    def __len__(self):\n        Readings.reads += 1\n        return 2\n"
     "    def __getitem__(self, i):\n        if i >= 2: raise IndexError(i)\n"
     "        return 10 * Readings.reads + i\n"
     "src = Readings()\na = kwfx.ArrUIntArr([[0, 0]])\nb = kwfx.ArrUIntArr()\n"
     "a[Hook(0, lambda: b.append(src))] = src\nresult = (list(a), list(b))", ([(10, 11)], [(20, 21)])),
]



@pytest.fixture(scope="module")
def children():
    """One interpreter per row, all started at once."""
    processes = {}
    for name, code, _ in ROWS:
        script = PRELUDE + code + "\nprint(repr(result))\n"
        processes[name] = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, text=True)
    yield processes
    for process in processes.values():
        if process.poll() is None:
            process.kill()
            process.communicate()


@pytest.mark.parametrize("name,code,expected", ROWS, ids=[r[0] for r in ROWS])
def test_a_call_keeps_what_it_took_while_python_code_runs(children, name, code, expected):
    out, err = children[name].communicate(timeout=300)
    assert children[name].returncode == 0, err[-3000:]
    assert out.splitlines()[-1] == repr(expected)
    assert "ERROR: AddressSanitizer" not in err and "runtime error" not in err


# reversed() of a map refuses, as a collections.abc.Mapping's does.
@pytest.mark.parametrize("cls,key,value", [("StrStrMap", "b", qencore.Str("v")), ("IntDoubleArrMap", 1, [0.5]),
                                           ("StrImageMap", "b", qencore.Image())])
def test_reversed_of_a_map_raises_type_error(cls, key, value):
    m = getattr(kwfx, cls)()
    for k in ([key] if cls != "IntDoubleArrMap" else [5, 0, 1]):
        m[k] = value
    with pytest.raises(TypeError):
        reversed(m)
    assert getattr(kwfx, cls).__reversed__ is None
    assert not hasattr(kwfx._kwfx, cls + "___reversed__")
    a = kwfx.IntArr([1, 2, 3])
    assert list(reversed(a)) == [3, 2, 1]


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def _outcome(operation):
    try:
        return ("value", operation())
    except Exception as e:
        return ("raised", type(e))


# A vector's index is whatever a list's takes: an int, a bool or an index
# object (numpy's integers too); out of range, ±2**63 and beyond included,
# IndexError for reading, assigning and deleting.
def test_a_vector_index_takes_what_a_lists_takes():
    indices = [0, 2, -1, -3, 3, -4, True, Index(1), Index(-2), Index(5), 2 ** 31, 2 ** 63 - 1, 2 ** 63, -2 ** 63,
               -2 ** 63 - 1, 2 ** 64, -2 ** 100, 10 ** 30, Index(2 ** 63)]
    try:
        import numpy
        indices += [numpy.int64(2), numpy.int32(-1), numpy.uint64(2 ** 63)]
    except ImportError:
        pass
    for cls, values, value in [("IntArr", [1, 2, 3], 9), ("StrArr", ["a", "b", "c"], "z"),
                               ("BoolArr", [True, False, True], False), ("Vec3dArr", None, None)]:
        for i in indices:
            for operation in ("get", "set", "del"):
                theirs = list(values) if values is not None else [1, 2, 3]
                ours = getattr(kwfx, cls)([qencore.Str(v) for v in values] if cls == "StrArr" else
                                          values if values is not None else
                                          [qencore.Vec3d(n, 0, 0) for n in (1, 2, 3)])
                given = value if value is not None else qencore.Vec3d(9, 0, 0)
                run = {"get": lambda c: c[i], "set": lambda c: operator.setitem(c, i, given),
                       "del": lambda c: c.__delitem__(i)}[operation]
                expected, got = _outcome(lambda: run(theirs)), _outcome(lambda: run(ours))
                assert got[0] == expected[0], (cls, i, operation, got)
                if expected[0] == "raised":
                    assert got[1] is expected[1] is IndexError, (cls, i, operation, got)
                elif cls in ("IntArr", "BoolArr"):
                    assert got == expected and list(ours) == theirs, (cls, i, operation)
                assert len(ours) == len(theirs)
    # Anything else is no index: the slice and index forms stay the overloads.
    a = kwfx.IntArr([1, 2, 3])
    for not_an_index in (1.0, "1", None, [1]):
        with pytest.raises(NotImplementedError):
            a[not_an_index]
    assert list(a[Index(1):Index(3)]) == [2, 3] and list(a[::-1]) == [3, 2, 1]


# The missing-key error pickles as itself, its arguments the key, so that a
# worker's failed lookup reaches the caller as that error.
def _look_up(key):
    return kwfx.IntDoubleArrMap()[key]


def test_the_missing_key_error_pickles():
    for m, key in [(kwfx.StrStrMap(), "front"), (kwfx.IntDoubleArrMap(), 3), (kwfx.StrImageMap(), "a")]:
        with pytest.raises(KeyError) as raised:
            m[key]
        error = raised.value
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            back = pickle.loads(pickle.dumps(error, protocol))
            assert type(back) is type(error) and back.args == (key,)
            assert isinstance(back, KeyError) and isinstance(back, IndexError)
    assert "KeyError" not in dir(kwfx._kwfx)
    import multiprocessing
    with multiprocessing.get_context("spawn").Pool(1) as pool:
        with pytest.raises(KeyError) as raised:
            pool.apply(_look_up, (7,))
    assert type(raised.value).__name__ == "KeyError" and isinstance(raised.value, IndexError)
    assert raised.value.args == (7,)


def test_pop_takes_out_the_element_it_returns_while_a_finalizer_appends():
    # A collection run while pop makes its result's handle calls a
    # finalizer that appends: whenever it runs, the element returned is the
    # one taken out and the appended one stays, as with a list.
    code = r'''
import gc, kwfx, qencore
a = None
class Hostile:
    def __init__(self):
        self.me = self
    def __del__(self):
        a.append(qencore.Str("Z"))
for k in range(12):
    a = kwfx.StrArr()
    a.append(qencore.Str("A"))
    a.append(qencore.Str("B"))
    gc.collect()
    Hostile()
    gc.set_threshold(gc.get_count()[0] + k)
    popped = str(a.pop())
    gc.set_threshold(700)
    gc.collect()
    print(popped, ",".join(str(x) for x in a))
'''
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    for line in out.stdout.splitlines():
        popped, rest = line.split(" ")
        assert sorted(rest.split(",") + [popped]) == ["A", "B", "Z"], line
