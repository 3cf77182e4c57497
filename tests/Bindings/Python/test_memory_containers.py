"""Memory running out in the container classes' calls and drops, and in
the results a call builds by parts: MemoryError "Memory error" with the
objects as they were, nothing kept (live bytes stay flat over many rounds).
Each case runs in a child interpreter, so that a crash fails its test."""
import os

import pytest

from conftest import ALLOCATED, run_child

UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")

_testcapi = pytest.importorskip("_testcapi")
if not hasattr(_testcapi, "set_nomemory"):
    pytest.skip("the interpreter cannot fail its allocations", allow_module_level=True)


# Each vector class by name with a maker of its i-th element, and plain()
# for comparing what the elements hold: shared by the child scripts.
VECTOR_ELEMENTS = r"""
def tensor(i):
    return qencore.SymmetricTensor(i, 2, 3, 4, 5, 6)

def matrix(i):
    m = qencore.Mat4d()
    m.setRowCol(0, 3, i)
    return m

def image(i):
    im = qencore.Image()
    im.fill(i + 1, 1, 1, 2, 3)
    return im

ELEMENTS = {
    "IntArr": int, "UIntArr": int, "SizeTArr": int, "UCharArr": int, "DoubleArr": float, "FloatArr": float,
    "BoolArr": lambda i: i % 2 == 1, "ArrUIntArr": lambda i: [i, 1], "ArrDoubleArr": lambda i: [i + 0.5],
    "StrArr": lambda i: qencore.Str("s%d" % i), "Vec2dArr": lambda i: qencore.Vec2d(i, 1),
    "Vec3dArr": lambda i: qencore.Vec3d(i, 1, 2), "Vec2fArr": lambda i: qencore.Vec2f(i, 1),
    "Vec3fArr": lambda i: qencore.Vec3f(i, 1, 2), "SymmetricTensorArr": tensor, "Mat4dArr": matrix,
    "Color3fArr": lambda i: qencore.Color3f(i / 10, 0, 1), "Color4fArr": lambda i: qencore.Color4f(i / 10, 0, 1, 1),
    "VariantArr": qencore.Variant, "ImageArr": image, "ElementTypeArr": lambda i: i % 3,
}
ACCESSORS = ("x", "y", "z", "r", "g", "b", "a", "xx", "yy", "zz", "xy", "yz", "zx")

def plain(x):
    if isinstance(x, (bool, int, float)):
        return x
    if isinstance(x, (tuple, list)):
        return [plain(item) for item in x]
    if isinstance(x, qencore.Str):
        return str(x)
    if isinstance(x, qencore.Variant):
        return x.getInt()
    if isinstance(x, qencore.Image):
        return x.width()
    if isinstance(x, qencore.Mat4d):
        return x.rowCol(0, 3)
    return [getattr(x, name)() for name in ACCESSORS if hasattr(x, name)]
"""

# erase and insert of every vector class with Python's k-th allocation
# failing (once, and every one from the k-th on), for k = 0, 1 ... until the
# call succeeds: each MemoryError leaves the vector as it was, and the call
# that succeeds gives what it gives without failures.
ERASE_INSERT = r"""
import sys, _testcapi, _kwfx, kwfx, qencore

""" + VECTOR_ELEMENTS + r"""
# The iterators are made before the allocations fail.
CALLS = {
    "erase(it)": lambda a, first, last, x: a.erase(first),
    "erase(first, last)": lambda a, first, last, x: a.erase(first, last),
    "insert(it, x)": lambda a, first, last, x: a.insert(first, x),
    "insert(it, n, x)": lambda a, first, last, x: a.insert(first, 2, x),
}

def run(name, call, mode):
    element = ELEMENTS[name]
    cls = getattr(kwfx, name)
    for k in range(400):
        a = cls([element(i) for i in range(4)])
        before = plain(list(a))
        args = (a, a.begin() + 1, a.begin() + 3, element(9))
        _testcapi.set_nomemory(k, k + 1 if mode == "one" else 0)
        try:
            r = CALLS[call](*args)
        except MemoryError as e:
            _testcapi.remove_mem_hooks()
            if plain(list(a)) != before:
                return "k=%d: %r after MemoryError %r" % (k, plain(list(a)), e)
            continue
        _testcapi.remove_mem_hooks()
        got = (plain(list(a)), None if r is None else plain(r.value()))
        return "ok %r" % (got,)
    return "no success"

failures = []
for name in sys.argv[1].split(","):
    for call in CALLS:
        for mode in ("one", "from"):
            outcome = run(name, call, mode)
            if not outcome.startswith("ok"):
                failures.append("%s %s %s: %s" % (name, call, mode, outcome))
print("\n".join(failures) or "ok")
"""

VECTOR_CLASSES = ["IntArr,UIntArr,SizeTArr,UCharArr,DoubleArr,FloatArr,BoolArr",
                  "ArrUIntArr,ArrDoubleArr,StrArr,VariantArr,ImageArr,ElementTypeArr",
                  "Vec2dArr,Vec3dArr,Vec2fArr,Vec3fArr,SymmetricTensorArr,Mat4dArr,Color3fArr,Color4fArr"]


@pytest.mark.parametrize("classes", VECTOR_CLASSES)
def test_erase_and_insert_running_out_of_memory_leave_the_vector(classes):
    assert run_child(ERASE_INSERT, classes).strip() == "ok"


# Handles dropped while the interpreter cannot allocate, 300 rounds: an
# iterator holding the last reference to its container frees it with
# itself (the container's drop runs within the iterator's), and so does a
# container dropped within the drop of a proxy holding another one.
NESTED_DROPS = r"""
import gc, sys, _testcapi, kwfx
""" + ALLOCATED + r"""

class Holder:
    pass

def iterator():
    return iter(kwfx.IntArr(100000))

def chain():
    # Each iterator's container holds the next iterator in its proxy.
    head = None
    for _ in range(3):
        a = kwfx.IntArr(30000)
        a.keep = head
        head = a.begin()
    return head

MAKE = {"iterator": iterator, "chain": chain}

def one_round(make):
    obj = make()
    # Tuples of one taken from the interpreter's free list: a new one
    # cannot be made then.
    drained = [tuple([i]) for i in range(2100)]
    _testcapi.set_nomemory(0, 0)
    del obj
    _testcapi.remove_mem_hooks()
    del drained

make = MAKE[sys.argv[1]]
for _ in range(20):
    one_round(make)
gc.collect()
before = allocated()
for _ in range(300):
    one_round(make)
gc.collect()
print(allocated() - before)
"""


@pytest.mark.parametrize("make", ["iterator", "chain"])
def test_nested_drops_while_memory_fails_free_every_object(make):
    grown = int(run_child(NESTED_DROPS, make))
    # A container kept a round would hold 120 MB or more.
    assert grown < 4 << 20, "%d bytes more after 300 rounds" % grown


# get_allocator of every vector and map class: the allocator is owned by its
# handle and freed with it (live bytes flat over 2,000 calls a class), and
# nothing is reported at exit.
ALLOCATORS = r"""
import gc, kwfx
""" + ALLOCATED + r"""

NAMES = ["StrStrMap", "IntArr", "UIntArr", "SizeTArr", "UCharArr", "ArrUIntArr", "DoubleArr", "FloatArr",
         "ArrDoubleArr", "BoolArr", "StrArr", "IntDoubleArrMap", "Vec2dArr", "Vec3dArr", "Vec2fArr", "Vec3fArr",
         "SymmetricTensorArr", "Mat4dArr", "Color3fArr", "Color4fArr", "VariantArr", "ImageArr", "StrImageMap",
         "ElementTypeArr"]
containers = [getattr(kwfx, name)() for name in NAMES]
for c in containers:
    c.get_allocator()
gc.collect()
before = allocated()
for c in containers:
    for _ in range(2000):
        c.get_allocator()
gc.collect()
print("grown", allocated() - before)
kept = [c.get_allocator() for c in containers]
print(type(kept[1]).__name__, kept[1] is not None)
"""


def test_get_allocator_results_are_freed_with_their_handles():
    out = run_child(ALLOCATORS).splitlines()
    assert out[0].startswith("grown ")
    # A kept allocator costs its block and its handle: 48,000 of them.
    assert int(out[0].split()[1]) < 256 << 10, out[0]
    assert out[1:] == ["SwigPyObject True"]


# A map made from a dict or another map with Python's allocations failing,
# the k-th once and from the k-th on, k = 0, 1 ... until it is made, 200
# rounds: the Python blocks live stay flat.
MAP_COPIES = r"""
import gc, sys, _testcapi, kwfx

series = {1: [1.0] * 5, 2: [2.0]}
source = series if sys.argv[1] == "dict" else kwfx.IntDoubleArrMap(series)

def one_round(mode):
    for k in range(1000):
        _testcapi.set_nomemory(k, k + 1 if mode == "one" else 0)
        try:
            made = kwfx.IntDoubleArrMap(source)
        except MemoryError:
            continue
        finally:
            _testcapi.remove_mem_hooks()
        assert sorted((key, list(values)) for key, values in made.items()) == [(1, [1.0] * 5), (2, [2.0])]
        return
    raise AssertionError("never made")

for mode in ("one", "from"):
    for _ in range(5):
        one_round(mode)
gc.collect()
before = sys.getallocatedblocks()
for _ in range(200):
    for mode in ("one", "from"):
        one_round(mode)
gc.collect()
print(sys.getallocatedblocks() - before)
"""


@pytest.mark.parametrize("source", ["dict", "map"])
def test_a_map_copy_running_out_of_memory_keeps_nothing(source):
    grown = int(run_child(MAP_COPIES, source))
    assert grown < 40, "%d Python blocks more after 200 rounds" % grown


# Every operation of the iterators (a vector's, forward and reverse; a map's
# items and keys) with Python's k-th allocation failing, once and from the
# k-th on, k = 0, 1 ... until it gives its ordinary outcome: MemoryError, or
# that outcome (a value, or the error it raises as Python's own operators
# do: `it + "x"` TypeError), never another error nor identity's answer to
# == and != (a vector's too); after a MemoryError the iterator, its
# ownership and its container are as they were, and nothing is kept. The
# values are large enough for Python to allocate them.
ITERATOR_CALLS = r"""
import gc, sys, _testcapi, kwfx

def vector():
    c = kwfx.IntArr([1000, 1001, 1002, 1003])
    return c, c.begin() + 1, c.begin() + 2

def reverse():
    c = kwfx.IntArr([1000, 1001, 1002, 1003])
    return c, c.rbegin() + 1, c.rbegin() + 2

def series():
    return kwfx.IntDoubleArrMap({1000: [0.5], 1001: [1.5], 1002: [2.5], 1003: [3.5]})

def items():
    c = series()
    return c, c.begin().incr(), c.begin().incr(2)

def keys():
    c = series()
    return c, c.key_iterator().incr(), c.key_iterator().incr(2)

def in_place_add(it, other):
    moved = it
    moved += 1
    return moved

def in_place_subtract(it, other):
    moved = it
    moved -= 1
    return moved

OPERATIONS = {
    "it + 1": lambda it, other: it + 1, "it - 1": lambda it, other: it - 1, "it - other": lambda it, other: it - other,
    "it += 1": in_place_add, "it -= 1": in_place_subtract, "it == other": lambda it, other: it == other,
    "it != other": lambda it, other: it != other, "it == 3": lambda it, other: it == 3,
    "it == its copy": lambda it, other: it == (other - 1), "it != its copy": lambda it, other: it != (other - 1),
    "it.next()": lambda it, other: it.next(), "next(it)": lambda it, other: next(it),
    "it.previous()": lambda it, other: it.previous(), "it.copy()": lambda it, other: it.copy(),
    "it.value()": lambda it, other: it.value(), "it.advance(1)": lambda it, other: it.advance(1),
    "it.incr()": lambda it, other: it.incr(), "it.decr()": lambda it, other: it.decr(),
    "it.distance(other)": lambda it, other: it.distance(other), "it.equal(other)": lambda it, other: it.equal(other),
    "it + 'x'": lambda it, other: it + "x", "1 + it": lambda it, other: 1 + it, "it + 9": lambda it, other: it + 9,
    "other.next() at its end": lambda it, other: other.incr().incr().next(),
}# A vector's comparisons end the same way.
VECTOR_OPERATIONS = {
    "c == list": lambda c: c == [1000, 1001, 1002, 1003], "c != list": lambda c: c != [1000, 1001, 1002, 1003],
    "c == 3": lambda c: c == 3,
}

def show(x):
    if isinstance(x, (tuple, list)):
        return [show(item) for item in x]
    if hasattr(x, "value"):
        return ["iterator", show(x.value()), x.thisown]
    return x

def state(c, it):
    try:
        at = show(it.value())
    except StopIteration:
        at = "end"
    return show(list(c)), at, it.thisown

def attempt(call, k, mode):
    try:
        try:
            if k is not None:
                _testcapi.set_nomemory(k, k + 1 if mode == "one" else 0)
            result = call()
        finally:
            _testcapi.remove_mem_hooks()
    except MemoryError:
        return "MemoryError"
    except Exception as e:
        return "%s %s" % (type(e).__name__, e)
    return "= %r" % (show(result),)

def sweep(label, make, call):
    failures = []
    c, it, other = make()
    ordinary = attempt(lambda: call(c, it, other), None, None)
    # From the k-th on first: the first k that gives the ordinary outcome
    # bounds the k worth failing alone.
    last = None
    for mode in ("from", "one"):
        for k in range(200 if last is None else last + 1):
            c, it, other = make()
            before = state(c, it)
            got = attempt(lambda: call(c, it, other), k, mode)
            if got == "MemoryError":
                if state(c, it) != before:
                    failures.append("%s %s k=%d: %r after MemoryError, was %r" % (label, mode, k, state(c, it), before))
                continue
            # An error raised as Python raises its own, whose text, or the
            # error itself, can fail so ("[].pop()" too).
            tolerated = ordinary[0] != "=" and got.split()[0] in (ordinary.split()[0], "SystemError")
            if got != ordinary and not tolerated:
                failures.append("%s %s k=%d: %s, not %s" % (label, mode, k, got, ordinary))
            if got == ordinary and last is None:
                last = k
                break
        if last is None:
            return failures + ["%s: never %s" % (label, ordinary)]
    return failures

MAKE = {"vector": vector, "reverse": reverse, "items": items, "keys": keys}

def sweeps():
    failures = []
    for kind in sys.argv[1].split(","):
        for name, operation in OPERATIONS.items():
            failures += sweep("%s %s" % (kind, name), MAKE[kind],
                              lambda c, it, other, operation=operation: operation(it, other))
        for name, operation in VECTOR_OPERATIONS.items() if kind == "vector" else ():
            failures += sweep(name, vector, lambda c, it, other, operation=operation: operation(c))
    return failures

failures = sweeps()
# Nothing kept: a result whose handle failed is freed with what it holds
# (an iterator keeps its container's handle).
gc.collect()
before = sys.getallocatedblocks()
for _ in range(10):
    sweeps()
gc.collect()
grown = sys.getallocatedblocks() - before
if grown > 100:
    failures.append("%d Python blocks more after 10 sweeps" % grown)
print("\n".join(failures) or "ok")
"""


@pytest.mark.parametrize("kinds", ["vector,reverse", "items,keys"])
def test_iterator_operations_running_out_of_memory_raise_memory_error(kinds):
    assert run_child(ITERATOR_CALLS, kinds).strip() == "ok"


# A call whose C++ side runs out of memory, under an address-space limit of
# what the process holds plus 4 MB (each call's own copy needs far more).
# The row's call raises MemoryError and leaves its objects as they were, or
# succeeds with what it gives without a limit: never a value stored that was
# not given, nor an == that reads False.
UNDER_LIMIT = r"""
import ctypes, resource, sys
# Large blocks mapped and unmapped each time: freed ones are not kept for
# the copies under the limit.
ctypes.CDLL(None).mallopt(-3, 1 << 17)  # M_MMAP_THRESHOLD
import kwfx, qencore

def mapped():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

def image(width, height):
    made = qencore.Image()
    made.fill(width, height, 1, 2, 3)
    return made

def images(a):
    return [(item.width(), item.height()) for item in a]

def variants(a):
    return [(item.type(), len(item.getString()) if item.type() == qencore.Variant.STRING else item.getInt()) for item in a]

big_count = 8 << 20
big_text = "t" * (4 << 20)
big_image = image(2048, 2048)

def setup(row):
    if row == "IntArr == list":
        return kwfx.IntArr(big_count), [0] * big_count
    if row.startswith("ImageArr"):
        return kwfx.ImageArr([image(2, 1), image(1, 3)]), big_image
    return kwfx.VariantArr([qencore.Variant(5), qencore.Variant(big_text), qencore.Variant(6)]), None

CALLS = {
    "IntArr == list": lambda a, x: a == x,
    "ImageArr[i] = x": lambda a, x: a.__setitem__(1, x),
    "ImageArr.append(x)": lambda a, x: a.append(x),
    "ImageArr.insert(it, x)": lambda a, x: a.insert(a.begin(), x),
    "ImageArr[i:j] = [x]": lambda a, x: a.__setitem__(slice(0, 1), [x]),
    "del VariantArr[i]": lambda a, x: a.__delitem__(0),
    "VariantArr.erase(it)": lambda a, x: a.erase(a.begin()),
}

row = sys.argv[1]
a, x = setup(row)
read = images if row.startswith("ImageArr") else (len if row.startswith("IntArr") else variants)
before = read(a)
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (mapped() + (4 << 20), hard))
try:
    result = CALLS[row](a, x)
except MemoryError:
    resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    print("MemoryError", read(a) == before)
else:
    resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    print("returned", result if isinstance(result, bool) else None, read(a))
"""


@pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's shadow memory takes the address space")
@pytest.mark.parametrize("row, expected", [
    ("IntArr == list", "MemoryError True"),
    ("ImageArr[i] = x", "MemoryError True"),
    ("ImageArr.append(x)", "MemoryError True"),
    ("ImageArr.insert(it, x)", "MemoryError True"),
    ("ImageArr[i:j] = [x]", "MemoryError True"),
    # Erasing moves the elements after it: no copy that could fail.
    ("del VariantArr[i]", "returned None [(8, %d), (1, 6)]" % (4 << 20)),
    ("VariantArr.erase(it)", "returned None [(8, %d), (1, 6)]" % (4 << 20)),
])
def test_a_call_out_of_native_memory_stores_nothing_else(row, expected):
    assert run_child(UNDER_LIMIT, row).strip() == expected


# assign(n, x) of every vector class of both modules (enumerated from them),
# from three elements, for a length whose memory cannot be had (under an
# address-space limit: 2**40) and lengths at or past the class's max_size():
# it raises as it did (MemoryError "Memory error" while the length fits
# max_size(), else the native length error), and the vector keeps its
# elements (vector<bool>'s own assign filled them before it grew).
ASSIGN_PAST_MEMORY = r"""
import ctypes, resource, sys
import _kwfx, _qencore, kwfx, qencore

def mapped():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

# The three elements are i = 1, 2, 3; x is made of 0 (False for BoolArr, so
# that filling shows).
""" + VECTOR_ELEMENTS + r"""
# Every class of either module with a vector's assign.
classes = {}
for module in (kwfx, qencore, _kwfx, _qencore):
    for name in dir(module):
        cls = getattr(module, name)
        if isinstance(cls, type) and all(hasattr(cls, m) for m in ("assign", "capacity", "push_back")):
            classes.setdefault(cls.__name__, cls)
print("classes", ",".join(sorted(classes)))

soft, hard = resource.getrlimit(resource.RLIMIT_AS)
for name in sorted(classes):
    if name not in ELEMENTS:
        continue
    cls, element = classes[name], ELEMENTS[name]
    for n in (2**40, 2**62, 2**63):
        a = cls([element(i) for i in (1, 2, 3)])
        x = element(0)
        before = plain(list(a))
        resource.setrlimit(resource.RLIMIT_AS, (mapped() + (4 << 20), hard))
        try:
            a.assign(n, x)
        except Exception as e:
            outcome = "%s %r" % (type(e).__name__, str(e))
        else:
            outcome = "returned"
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        kept = plain(list(a)) == before
        print(name, n, outcome, "kept" if kept else "now %r" % plain(list(a)))
"""


@pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's shadow memory takes the address space")
def test_assign_out_of_native_memory_or_past_max_size_keeps_every_vector():
    lines = run_child(ASSIGN_PAST_MEMORY).splitlines()
    names = lines[0].split()[1].split(",")
    # Every vector class has its elements in the child's table.
    assert len(names) == 21 and "BoolArr" in names, lines[0]
    rows = [line.split(None, 2) for line in lines[1:]]
    assert len(rows) == 3 * len(names), lines
    failures = []
    for name, n, rest in rows:
        # max_size() holds 2**62 elements of a byte or less only; none
        # holds 2**63.
        if int(n) == 2**40 or (int(n) == 2**62 and name in ("BoolArr", "UCharArr")):
            expected = "MemoryError 'Memory error' kept"
        elif name == "BoolArr":
            expected = "RuntimeError 'vector<bool>::_M_fill_insert' kept"
        else:
            expected = "RuntimeError 'cannot create std::vector larger than max_size()' kept"
        if rest != expected:
            failures.append("%s.assign(%s): %s, expected %s" % (name, n, rest, expected))
    assert not failures, "\n".join(failures)


# A sequence or mapping converted for an argument where the native side or
# Python's snapshot of a list cannot have its memory (a source of 2M items
# under an address-space limit of what the process holds plus 4 MB):
# MemoryError "Memory error", as where the call itself runs out
# (test_conversion_memory.py fails Python's allocations one by one).
CONVERSION_UNDER_LIMIT = r"""
import ctypes, resource, sys
# Large blocks mapped and unmapped each time: freed ones are not kept for
# the copies under the limit.
ctypes.CDLL(None).mallopt(-3, 1 << 17)  # M_MMAP_THRESHOLD
import kwfx, qencore

def mapped():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

class Source:
    def __init__(self, items):
        self.items = items
    def __len__(self):
        return len(self.items)
    def __getitem__(self, i):
        return self.items[i]

count = 2 << 20
numbers = [7] * count
floats = [7.5] * count
CALLS = {
    "IntArr(list)": lambda: kwfx.IntArr(numbers),
    "DoubleArr(Source)": lambda: kwfx.DoubleArr(Source(floats)),
    "IntArr[:] = list": lambda: kwfx.IntArr([1, 2]).__setitem__(slice(None), numbers),
    "IntDoubleArrMap({k: list})": lambda: kwfx.IntDoubleArrMap({1: floats}),
    "Variant(list)": lambda: qencore.Variant(numbers),
}
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
for name in sys.argv[1:]:
    resource.setrlimit(resource.RLIMIT_AS, (mapped() + (4 << 20), hard))
    try:
        CALLS[name]()
    except Exception as e:
        outcome = "%s %r" % (type(e).__name__, e.args)
    else:
        outcome = "made"
    resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    print("%s: %s" % (name, outcome))
"""

NATIVE_ROWS = ["IntArr(list)", "DoubleArr(Source)", "IntArr[:] = list", "IntDoubleArrMap({k: list})",
               "Variant(list)"]


@pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's shadow memory takes the address space")
def test_a_conversion_out_of_native_memory_says_memory_error():
    lines = run_child(CONVERSION_UNDER_LIMIT, *NATIVE_ROWS).splitlines()
    assert lines == ["%s: MemoryError ('Memory error',)" % name for name in NATIVE_ROWS], "\n".join(lines)
