"""The iterators the containers hand out (iter(), begin, end, rbegin, rend,
find, lower_bound, upper_bound, the results of erase and insert) keep their
container alive and judge their position against it as it is at each use:
no read or write outside its live elements, nor of freed memory, in any
order of calls. Iterators passed back (erase, insert) must be the
container's own and in range, else the call raises and changes nothing.

Each container kind runs its rows in one child process, which prints each
row's outcome as it finishes; a row that ends the child (a crash, a
sanitizer's report, a hang stopped by an alarm) fails that row alone, and
the rows after it run in a new child."""

import os
import re
import subprocess
import sys

import pytest

from conftest import ALLOCATED

PRELUDE = r"""
import gc, signal, sys
import kwfx, qencore

def image(width, height):
    im = qencore.Image()
    im.fill(width, height, 1, 2, 3)
    return im

def size(im):
    return "%dx%d" % (im.width(), im.height())

def fill(m, entries):
    for key, value in entries.items():
        m[key] = value
    return m

KINDS = {
    "DoubleArr": dict(make=lambda values: kwfx.DoubleArr([1.5 + v for v in values]),
                      element=lambda v: 1.5 + v, show=repr),
    "StrArr": dict(make=lambda values: kwfx.StrArr([qencore.Str("s%d" % v) for v in values]),
                   element=lambda v: qencore.Str("s%d" % v), show=str),
    "ImageArr": dict(make=lambda values: kwfx.ImageArr([image(v + 1, 1) for v in values]),
                     element=lambda v: image(v + 1, 1), show=size),
    "StrStrMap": dict(make=lambda values: fill(kwfx.StrStrMap(), {"k%04d" % v: "v%d" % v for v in values}),
                      show=lambda item: "%s=%s" % (item[0], item[1]), show_value=str),
    "StrImageMap": dict(make=lambda values: fill(kwfx.StrImageMap(), {"k%04d" % v: image(v + 1, 1) for v in values}),
                        show=lambda item: "%s=%s" % (item[0], size(item[1])), show_value=size),
}
kind = KINDS[sys.argv[1]]
is_map = sys.argv[1].endswith("Map")
make, show = kind["make"], kind["show"]

def element(v):
    return kind["element"](v)

def grow(c, first=100, count=1000):
    # Enough new elements to move a vector's storage.
    for v in range(first, first + count):
        if is_map:
            c["k%04d" % v] = "v%d" % v if sys.argv[1] == "StrStrMap" else image(v + 1, 1)
        else:
            c.append(element(v))

def dump(c):
    return "[" + " ".join(show(x) for x in (c.items() if is_map else c)) + "]"

def outcome(f):
    try:
        result = f()
    except Exception as e:
        return type(e).__name__
    return "ok" if result is None or isinstance(result, kwfx.SwigPyIterator) else str(result)

ROWS = []
def row(f):
    ROWS.append(f)
    return f
"""

# Each row returns the text it is judged by; the expected texts follow, per
# kind where the kinds differ ("-" for a row that does not apply).
ROWS = r"""
@row
def normal_use():
    c = make([0, 1, 2])
    forward = [show(x) for x in (c.items() if is_map else c)]
    it = c.begin()
    first = show(it.next())
    it.next()
    back = show(it.previous())
    reverse = [show(c.rbegin().value()), show((c.rend() - 1).value())]
    span = [c.end() - c.begin(), c.begin() == c.begin(), c.begin() != c.end(), (c.begin() + 3) == c.end()]
    if is_map:
        span += [show(c.find("k0001").value()), show(c.lower_bound("k0001").value()),
                 show(c.upper_bound("k0001").value()), [str(k) for k in c], len(list(c.values()))]
        c.erase(c.begin())
        c.erase(c.find("k0001"), c.end())
    else:
        c.insert(c.begin() + 1, element(7))
        it = c.erase(c.begin())
        span.append(show(it.value()))
        c.erase(c.end() - 1, c.end())
    return "%s %s %s %s %s %s" % (forward, first, back, reverse, span, dump(c))

@row
def end_value():
    c = make([0, 1])
    return outcome(lambda: c.end().value())

@row
def rend_value():
    c = make([0, 1])
    return outcome(lambda: c.rend().value())

@row
def missing_key():
    if not is_map:
        return "-"
    c = make([0, 1])
    return " ".join(outcome(f) for f in (lambda: c.find("zz").value(), lambda: c.lower_bound("zz").value(),
                                         lambda: c.upper_bound("k0001").value()))

@row
def container_dropped():
    c = make([0, 1])
    shows = [show] * 4
    its = [c.begin(), c.rbegin(), c.iterator() if is_map else iter(c), c.end() - 1]
    if is_map:
        its += [c.find("k0000"), c.lower_bound("k0001"), iter(c), c.value_iterator()]
        shows += [show, show, str, kind["show_value"]]
    del c
    gc.collect()
    junk = [make([5, 6, 7]) for _ in range(50)]
    return " ".join(s(it.value()) for s, it in zip(shows, its))

@row
def container_grown():
    c = make([0, 1])
    it, r = c.begin(), c.rbegin()
    grow(c)
    return show(it.value()) + " " + show(r.value())

@row
def past_either_end():
    c = make([0, 1])
    ops = [lambda: c.end().incr(), lambda: c.begin().decr(), lambda: c.begin() + 3, lambda: c.end() - 3,
           lambda: c.begin().advance(-1), lambda: c.end().advance(1), lambda: c.rbegin() + 3,
           lambda: c.rend().incr(), lambda: c.rbegin().decr()]
    def add_in_place():
        it = c.end()
        it += 1
    def subtract_in_place():
        it = c.begin()
        it -= 1
    ops += [add_in_place, subtract_in_place, lambda: c.begin().advance(-2**63), lambda: c.end() - (-2**63)]
    return " ".join(outcome(f) for f in ops)

@row
def moved_temporary():
    c = make([0, 1])
    moved = [c.end().decr(), c.begin().advance(1), c.begin().incr(), c.rend().decr(2)]
    gc.collect()
    junk = [make([5, 6, 7]) for _ in range(50)]
    return " ".join(show(it.value()) for it in moved)

@row
def failed_move_in_place():
    c = make([0, 1])
    it = c.end()
    try:
        it += 1
    except StopIteration:
        pass
    it -= 1
    return "%s %s" % (show(it.value()), it.thisown)

# += and -= move the iterator itself: every name of it sees the move and
# keeps a live iterator when another is dropped (a function's argument
# included); an operand refused leaves it owning its iterator.
@row
def moved_in_place_under_another_name():
    c = make([0, 1, 2])
    it = c.begin()
    kept = it
    it += 1
    del it
    gc.collect()
    junk = [make([5, 6, 7]) for _ in range(50)]
    def advanced(x):
        x += 1
        return show(x.value())
    moved = advanced(kept)
    refused = outcome(lambda: kept.__iadd__("x"))
    return "%s %s %s %s" % (moved, show(kept.value()), refused, kept.thisown)

@row
def read_past_the_end():
    c = make([0, 1])
    it = c.end()
    first = outcome(it.incr)
    second = outcome(lambda: show(it.value()))
    b = c.begin()
    third = outcome(b.decr)
    return "%s %s %s %s" % (first, second, third, outcome(lambda: show(b.value())))

@row
def next_and_previous_at_the_ends():
    c = make([0, 1])
    it = c.begin()
    values = [show(it.next()), show(it.next())]
    return "%s %s %s" % (values, outcome(it.next), outcome(c.begin().previous))

@row
def another_containers_iterators():
    a, b = make([0, 1]), make([0, 1])
    return " ".join(outcome(f) for f in (lambda: a.begin().distance(b.begin()), lambda: a.begin() == b.begin(),
                                         lambda: a.begin() != b.end(), lambda: a.end() - b.begin(),
                                         lambda: a.begin().equal(a.rbegin()),
                                         lambda: a.begin().distance(a.rbegin())))

@row
def erase_another_containers_iterator():
    a, b = make([0, 1]), make([0, 1])
    results = [outcome(lambda: a.erase(b.begin())), outcome(lambda: a.erase(a.begin(), b.end())),
               outcome(lambda: a.erase(b.begin(), a.end())), outcome(lambda: a.erase(a.rbegin()))]
    return "%s %s %s" % (" ".join(results), dump(a), dump(b))

@row
def erase_at_the_end():
    c = make([0, 1])
    return "%s %s %s" % (outcome(lambda: c.erase(c.end())), outcome(lambda: c.erase(c.end(), c.end())), dump(c))

@row
def erase_a_stale_iterator():
    c = make([0, 1])
    it, last = c.begin(), c.end() - 1
    c.clear()
    first = outcome(lambda: c.erase(it))
    grow(c, 200, 1)
    return "%s %s %s" % (first, outcome(lambda: c.erase(last)), dump(c))

@row
def erase_a_range_backwards():
    c = make([0, 1, 2])
    return "%s %s %s" % (outcome(lambda: c.erase(c.end(), c.begin())),
                         outcome(lambda: c.erase(c.begin() + 2, c.begin() + 1)), dump(c))

@row
def insert_at_a_stale_or_foreign_position():
    if is_map:
        return "-"
    c, other = make([0, 1]), make([0, 1])
    it = c.end()
    c.pop()
    results = [outcome(lambda: c.insert(it, element(7))), outcome(lambda: c.insert(it, 2, element(7))),
               outcome(lambda: c.insert(other.begin(), element(7))), outcome(lambda: c.insert(c.rbegin(), element(7)))]
    return "%s %s" % (" ".join(results), dump(c))

@row
def iteration_after_the_container_changed():
    c = make([0, 1])
    it = iter(c)
    next(it)
    c.clear()
    grow(c)
    return outcome(lambda: show(next(it)))

@row
def iteration_after_the_container_shrank():
    c = make([0, 1, 2])
    it = iter(c)
    next(it)
    if is_map:
        del c["k0002"]
    else:
        c.pop()
    return "%s %s" % (outcome(lambda: (str if is_map else show)(next(it))), outcome(lambda: next(it)))

@row
def ended_iteration():
    # An ended iterator stays ended whatever the container gains, as a list's.
    def run(c, gain):
        it = iter(c)
        n = len(list(it))
        gain()
        return "%d %d %s" % (n, len(list(it)), outcome(lambda: next(it)))
    c, values = make([0, 1]), [0, 1]
    ours, theirs = run(c, lambda: grow(c, 200, 3)), run(values, lambda: values.extend([7, 8, 9]))
    return ours if ours == theirs else "%s (a list: %s)" % (ours, theirs)

@row
def equal_at_a_removed_key():
    if not is_map:
        return "-"
    c = make([0, 1, 2])
    i, j, b, e, r = c.find("k0001"), c.find("k0001"), c.begin(), c.end(), c.rbegin() + 1
    del c["k0001"]
    absent = [outcome(f) for f in (lambda: i.equal(j), lambda: j.equal(i), lambda: i.equal(b), lambda: b.equal(i),
                                   lambda: e.equal(i), lambda: i.equal(e), lambda: r.equal(c.rbegin()))]
    absent += [i == j, i != j, i == i, i != i, b == i, b != i, e == i, r == c.rbegin() + 1]
    grow(c, 1, 1)
    back = [i.equal(j), i == j, i != j, i.equal(b), i == b, i != b, e.equal(i), r.equal(c.rbegin() + 1),
            r == c.rbegin() + 1]
    return "%s | %s" % (" ".join(map(str, absent)), " ".join(map(str, back)))
"""

RUNNER = r"""
start = int(sys.argv[2])
for i, f in enumerate(ROWS[start:], start):
    signal.alarm(30)
    result = f()
    signal.alarm(0)
    print("ROW %d %s" % (i, result), flush=True)
"""

VECTOR = {
    "normal_use": "['{0}', '{1}', '{2}'] {0} {1} ['{2}', '{0}'] [3, True, True, True, '{7}'] [{7} {1}]",
    "missing_key": "-",
    "container_dropped": "{0} {1} {0} {1}",
    "insert_at_a_stale_or_foreign_position": "IndexError IndexError ValueError NotImplementedError [{0}]",
    "iteration_after_the_container_changed": "{101}",
    "iteration_after_the_container_shrank": "{1} StopIteration",
    "equal_at_a_removed_key": "-",
}
MAP = {
    "normal_use": ("['{0}', '{1}', '{2}'] {0} {1} ['{2}', '{0}'] [3, True, True, True, '{1}', '{1}', '{2}', "
                   "['k0000', 'k0001', 'k0002'], 3] []"),
    "missing_key": "StopIteration StopIteration StopIteration",
    "container_dropped": "{0} {1} {0} {1} {0} {1} k0000 {v0}",
    "insert_at_a_stale_or_foreign_position": "-",
    "iteration_after_the_container_changed": "RuntimeError",
    "iteration_after_the_container_shrank": "k0001 StopIteration",
    # equal raises at a removed key, on either side; == and != then compare
    # identity; once the key is back all compare as before.
    "equal_at_a_removed_key": ("RuntimeError RuntimeError RuntimeError RuntimeError RuntimeError RuntimeError "
                               "RuntimeError False True True False False True False False | "
                               "True True False False False True False True True"),
}
COMMON = {
    "end_value": "StopIteration",
    "rend_value": "StopIteration",
    "container_grown": "{0} {1}",
    # it + n and it - n give Python's NotImplemented (so a TypeError) where
    # the move fails, as the binary operators do for any error.
    "past_either_end": ("StopIteration StopIteration TypeError TypeError StopIteration StopIteration TypeError "
                        "StopIteration StopIteration StopIteration StopIteration StopIteration TypeError"),
    "failed_move_in_place": "{1} True",
    "moved_in_place_under_another_name": "{2} {2} TypeError True",
    "moved_temporary": "{1} {1} {1} {1}",
    "read_past_the_end": "StopIteration StopIteration StopIteration {0}",
    "next_and_previous_at_the_ends": "['{0}', '{1}'] StopIteration StopIteration",
    # == and != fall back to identity, as for any operand they refuse.
    "another_containers_iterators": "RuntimeError False True TypeError RuntimeError RuntimeError",
    "erase_another_containers_iterator": "ValueError ValueError ValueError NotImplementedError [{0} {1}] [{0} {1}]",
    "erase_at_the_end": "IndexError ok [{0} {1}]",
    "erase_a_stale_iterator": "IndexError IndexError [{200}]",
    "erase_a_range_backwards": "IndexError IndexError [{0} {1} {2}]",
    "ended_iteration": "2 0 StopIteration",
}
ROW_NAMES = [line.split("(")[0][4:] for line in ROWS.splitlines() if line.startswith("def ")]


def _element(kind, v):
    if kind == "DoubleArr":
        return repr(1.5 + v)
    if kind == "StrArr":
        return "s%d" % v
    if kind == "ImageArr":
        return "%dx1" % (v + 1)
    if kind == "StrStrMap":
        return "k%04d=v%d" % (v, v)
    return "k%04d=%dx1" % (v, v + 1)


def _expected(kind, name):
    table = dict(COMMON, **(MAP if kind.endswith("Map") else VECTOR))
    value0 = "v0" if kind == "StrStrMap" else "1x1"
    return re.sub(r"\{(\d+|v0)\}", lambda m: value0 if m.group(1) == "v0" else _element(kind, int(m.group(1))),
                  table[name])


_results = {}


def _run_kind(kind):
    """Each row's outcome for one kind: its text, or how the child ended."""
    if kind in _results:
        return _results[kind]
    script = PRELUDE + ROWS + RUNNER
    results, start = {}, 0
    while start < len(ROW_NAMES):
        try:
            child = subprocess.run([sys.executable, "-c", script, kind, str(start)], capture_output=True,
                                   text=True, env=dict(os.environ), timeout=300)
            stdout, stderr, code = child.stdout, child.stderr, child.returncode
        except subprocess.TimeoutExpired as e:
            stdout, stderr, code = e.stdout or "", e.stderr or "", "timeout"
            stdout = stdout.decode() if isinstance(stdout, bytes) else stdout
            stderr = stderr.decode() if isinstance(stderr, bytes) else stderr
        for line in stdout.splitlines():
            if line.startswith("ROW "):
                index, _, text = line[4:].partition(" ")
                results[int(index)] = text
        done = [i for i in results if i >= start]
        start = max(done) + 1 if done else start
        if start < len(ROW_NAMES):
            results[start] = "child ended (%s): %s" % (code, stderr[-2500:])
            start += 1
    _results[kind] = results
    return results


KINDS = ["DoubleArr", "StrArr", "ImageArr", "StrStrMap", "StrImageMap"]


@pytest.mark.parametrize("kind,name", [(kind, name) for kind in KINDS for name in ROW_NAMES
                                       if _expected(kind, name) != "-"])
def test_iterator_rows(kind, name):
    assert _run_kind(kind)[ROW_NAMES.index(name)] == _expected(kind, name)


def test_every_container_class():
    """Every container class of the module: its iterators outlive the
    container and stop at either end."""
    script = r"""
import gc, kwfx, qencore
samples = {
    "StrStrMap": {"a": "b", "c": "d"}, "IntArr": [1, 2], "UIntArr": [1, 2], "SizeTArr": [1, 2],
    "UCharArr": [1, 2], "ArrUIntArr": [[1], [2, 3]], "DoubleArr": [0.5, 1.5], "FloatArr": [0.5, 1.5],
    "ArrDoubleArr": [[0.5], [1.5]], "BoolArr": [True, False], "StrArr": [qencore.Str("a"), qencore.Str("b")],
    "IntDoubleArrMap": {1: [0.5], 2: [1.5, 2.5]}, "Vec2dArr": [qencore.Vec2d(1, 2), qencore.Vec2d(3, 4)],
    "Vec3dArr": [qencore.Vec3d(1, 2, 3)] * 2, "Vec2fArr": [qencore.Vec2f(1, 2)] * 2,
    "Vec3fArr": [qencore.Vec3f(1, 2, 3)] * 2, "SymmetricTensorArr": [qencore.SymmetricTensor(1, 2, 3, 4, 5, 6)] * 2,
    "Mat4dArr": [qencore.Mat4d()] * 2, "Color3fArr": [qencore.Color3f(0.5, 0.5, 0.5)] * 2,
    "Color4fArr": [qencore.Color4f(0.5, 0.5, 0.5, 1)] * 2, "VariantArr": [qencore.Variant(5)] * 2,
    "ImageArr": [qencore.Image()] * 2, "StrImageMap": {"a": qencore.Image(), "b": qencore.Image()},
    "ElementTypeArr": [0, 12],
}
for name, sample in sorted(samples.items()):
    if isinstance(sample, dict):
        c = getattr(kwfx, name)()
        for key, value in sample.items():
            c[key] = value
    else:
        c = getattr(kwfx, name)(sample)
    its = [c.begin(), c.rbegin(), iter(c), c.end() - 1]
    n = len(c)
    del c
    gc.collect()
    junk = [getattr(kwfx, name)() for _ in range(20)]
    values = [it.value() for it in its]
    for it in its[:2]:
        it.next(), it.next()
        try:
            it.next()
            raise AssertionError(name + ": read past the end")
        except StopIteration:
            pass
    assert n == 2, name
    print(name)
"""
    child = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                           env=dict(os.environ), timeout=300)
    assert child.returncode == 0, child.stderr[-3000:]
    assert len(child.stdout.split()) == 24


KEPT = r"""
import ctypes, gc, sys, weakref
import _kwfx, kwfx, qencore

cls = getattr(kwfx, sys.argv[1])
is_map = sys.argv[1].endswith("Map")
texture = qencore.Image()
texture.fill(4, 4, 1, 2, 3)

# Made by copying, so that a round is quick: vectors of 2,000 elements, maps
# of 500 entries.
template = cls()
for v in range(500 if is_map else 2000):
    if sys.argv[1] == "DoubleArr":
        template.append(v + 0.5)
    elif sys.argv[1] == "StrStrMap":
        template["k%04d" % v] = "v%d" % v
    elif sys.argv[1] == "StrImageMap":
        template["k%04d" % v] = texture
    else:
        template.append(texture)

def make(kind):
    return kind(template)

class Keeping(cls):
    # A subclass that keeps an iterator of its own.
    def __init__(self, other):
        cls.__init__(self, other)
        self.own = [self.begin(), self.rbegin()]

KEEP = [lambda c: c.begin(), lambda c: iter(c), lambda c: [c.end() - 1, c.rbegin(), c.begin().copy()]]
if is_map:
    KEEP += [lambda c: c.find("k0001"), lambda c: c.value_iterator()]

""" + ALLOCATED + r"""

def rounds(count):
    alive = []
    for n in range(count):
        c = make(Keeping) if n % (len(KEEP) + 1) == 0 else make(cls)
        c.keep = KEEP[n % len(KEEP)](c)
        alive.append(weakref.ref(c))
        del c
    gc.collect()
    return sum(1 for ref in alive if ref() is not None)

rounds(20)
before = allocated()
left = rounds(500)
grown = allocated() - before
references = qencore.RefCountedObject.refCount(texture)
# A kept iterator still keeps its container alive.
c = make(cls)
handle = c.begin().this
del c
gc.collect()
value = _kwfx.SwigPyIterator_value(handle)
print(left, grown, references, "value" if value is not None else "none")
"""


@pytest.mark.parametrize("kind", ["DoubleArr", "StrStrMap", "StrImageMap", "ImageArr"])
def test_an_iterator_the_container_keeps_goes_with_it(kind):
    """An iterator kept in its container's proxy (`c.keep = c.begin()`,
    `iter(c)`, a subclass keeping its own) goes with the container: 500
    containers so kept leave none alive and no memory held (a leak would
    hold 8 MB or more), and the images a map held are released; a kept
    iterator's handle still keeps its container."""
    child = subprocess.run([sys.executable, "-c", KEPT, kind], capture_output=True, text=True,
                           env=dict(os.environ), timeout=300)
    assert child.returncode == 0, child.stderr[-3000:]
    left, grown, references, value = child.stdout.split()
    # The texture's references: its own, and the template map's 500.
    assert (int(left), int(references), value) == (0, 501 if kind == "StrImageMap" else 1, "value")
    assert int(grown) < 1000000
