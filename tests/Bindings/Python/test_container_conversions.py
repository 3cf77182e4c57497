"""Python sequences given for a vector (a constructor, a slice assignment,
__setslice__, a map's value, a flat function such as NodeBlock.setNodes)
whose reads change or fail: each conversion ends as a list's does on a twin
of the source (the same values, or the source's own exception with the
target unchanged), reads the length once and each item once, and frees what
a failed conversion built. A step-1 slice assignment works in place."""

import os
import signal
import subprocess
import sys

import kwfx
import pytest
import qencore
from conftest import rows_in_children


class Boom(Exception):
    pass


class Source:
    """A Python sequence over items, counting its reads."""

    def __init__(self, items):
        self.items = list(items)
        self.reads = [0] * len(self.items)
        self.lengths = 0

    def __len__(self):
        self.lengths += 1
        return len(self.items)

    def __getitem__(self, i):
        if not isinstance(i, int) or not 0 <= i < len(self.items):
            raise IndexError(i)
        self.reads[i] += 1
        return self.items[i]


class SecondRead(Source):
    """Each item raises on its second read."""

    def __getitem__(self, i):
        item = Source.__getitem__(self, i)
        if self.reads[i] > 1:
            raise Boom("item %d read again" % i)
        return item


class LenRaises(Source):
    def __len__(self):
        raise Boom("len")


class Growing(Source):
    """Its length grows at every call of __len__ (items repeat). A
    conversion that reads it again and again as it goes would never end:
    the thousandth call raises instead."""

    def __init__(self, items):
        Source.__init__(self, items)
        self.n = len(self.items)

    def __len__(self):
        self.n += 1
        if self.n > 1000:
            raise Boom("length read without end")
        return self.n

    def __getitem__(self, i):
        if not isinstance(i, int) or not 0 <= i < self.n:
            raise IndexError(i)
        return self.items[i % len(self.items)]


class ItemRaises(Source):
    """Its second item raises at every read."""

    def __getitem__(self, i):
        if i == 1:
            raise Boom("item 1")
        return Source.__getitem__(self, i)


class Interrupted(Source):
    """Ctrl-C (SIGINT, Python's own handler) arrives while the second item is
    read: KeyboardInterrupt from the signal handler."""

    def __getitem__(self, i):
        if i == 1:
            signal.raise_signal(signal.SIGINT)
        return Source.__getitem__(self, i)


SOURCES = {"item raising on its second read": SecondRead, "__len__ raising": LenRaises,
           "growing length": Growing, "item raising": ItemRaises, "Ctrl-C while reading": Interrupted}


def image(width):
    im = qencore.Image()
    im.fill(width, 1, 10, 20, 30)
    return im


# Per class: the vector's model values and a source's, the element made of a
# model value and the model value an element reads as.
class Kind:
    def __init__(self, cls, values, items, make, read):
        self.cls, self.values, self.items, self.make, self.read = cls, values, items, make, read

    def contents(self, vector):
        return [self.read(e) for e in vector]


KINDS = {
    "IntArr": Kind(kwfx.IntArr, [1, 2, 3, 4, 5], [7, 8, 9], int, int),
    "StrArr": Kind(kwfx.StrArr, ["a", "b", "c", "d", "e"], ["x", "y", "z"], qencore.Str, str),
    "ImageArr": Kind(kwfx.ImageArr, [1, 2, 3, 4, 5], [7, 8, 9], image, lambda e: e.width()),
}


# A route takes a source and returns what the target then holds, as model
# values; the model does the same on a list of model values. A vector left
# changed by a route that raises is a difference of its own.
def _on_vector(kind, change):
    target = kind.cls([kind.make(v) for v in kind.values])
    try:
        change(target)
    except BaseException:
        if kind.contents(target) != kind.values:
            raise AssertionError("changed to %r" % kind.contents(target))
        raise
    return kind.contents(target)


def _construct(kind, src, model):
    return list(src) if model else kind.contents(kind.cls(src))


def _slice(key):
    def route(kind, src, model):
        if model:
            target = list(kind.values)
            target[key] = src
            return target
        return _on_vector(kind, lambda target: target.__setitem__(key, src))
    return route


def _setslice(kind, src, model):
    if model:
        target = list(kind.values)
        target[1:2] = src
        return target
    return _on_vector(kind, lambda target: target.__setslice__(1, 2, src))


ROUTES = {"constructor": _construct, "a[1:2] = src": _slice(slice(1, 2)), "a[::2] = src": _slice(slice(None, None, 2)),
          "__setslice__(1, 2, src)": _setslice}


# A map's value and a flat function taking a vector, with int and double items.
class Target:
    def __init__(self):
        self.map = kwfx.IntDoubleArrMap({4: [0.5]})
        self.block = kwfx.NodeBlock(1, True)
        assert self.block.setNodes(kwfx.FloatArr([0.0] * 6), [21, 22])

    def state(self):
        return dict(self.map.asdict()), list(self.block.nodeIds())


def _map_value(make, items, model):
    if model:
        return [float(v) for v in list(make(items))]
    target = Target()
    before = target.state()
    try:
        target.map[4] = make(items)
    except BaseException:
        assert target.state() == before
        raise
    return list(target.map[4])


def _set_nodes(make, items, model):
    if model:
        return [True] + list(make(items))
    # Three coordinates for each id the source gives.
    try:
        count = len(list(make(items)))
    except BaseException:
        count = len(items)
    target = Target()
    before = target.state()
    try:
        taken = target.block.setNodes(kwfx.FloatArr([0.0] * 3 * count), make(items))
    except BaseException:
        assert target.state() == before
        raise
    return [taken] + list(target.block.nodeIds())


FLAT = {"IntDoubleArrMap m[k] = src": (_map_value, [1.5, 2.5, 3.5]), "NodeBlock.setNodes(nodes, ids)": (
    _set_nodes, [31, 32, 33])}


def _outcome(run):
    try:
        return ("holds", run())
    except BaseException as e:  # KeyboardInterrupt too; the type is what is compared
        return ("raises", type(e).__name__)


def _rows():
    rows = []
    for source in SOURCES:
        for name in KINDS:
            rows += [(source, name, route) for route in ROUTES]
        rows += [(source, flat, None) for flat in FLAT]
    return rows


ROWS = _rows()


def _difference(row):
    """How the conversion differs from a list's on a twin source, or None."""
    source, name, route = row
    make = SOURCES[source]
    if route is None:
        run, items = FLAT[name]
        expected = _outcome(lambda: run(make, items, True))
        got = _outcome(lambda: run(make, items, False))
    else:
        kind = KINDS[name]
        expected = _outcome(lambda: ROUTES[route](kind, make(kind.items), True))
        got = _outcome(lambda: ROUTES[route](kind, make([kind.make(v) for v in kind.items]), False))
    return None if got == expected else "list %r, vector %r" % (expected, got)


def _run_rows(start, out):
    for index in range(start, len(ROWS)):
        try:
            difference = _difference(ROWS[index])
        except BaseException as e:  # the target changed, or could not be read
            difference = "%r" % e
        line = str(index) if difference is None else "%d %s" % (index, difference)
        os.write(out, (line.replace("\n", " ") + "\n").encode())


@pytest.fixture(scope="module")
def outcomes():
    """Each row's difference (None for none), and what the children wrote to
    stderr; a row that ends its child is a difference of its own."""
    return rows_in_children(len(ROWS), _run_rows)


@pytest.mark.parametrize("source", list(SOURCES))
def test_hostile_sources_convert_as_a_list_takes_them(outcomes, source):
    found, _ = outcomes
    differ = ["%s, %s: %s" % (ROWS[i][1], ROWS[i][2] or "", found[i]) for i in range(len(ROWS))
              if ROWS[i][0] == source and found[i] is not None]
    assert not differ, "\n".join(differ)


def test_no_sanitizer_report(outcomes):
    _, errors = outcomes
    assert not errors, "\n".join(errors)


@pytest.mark.parametrize("route", ["IntArr(src)", "a[1:2] = src", "a.__setslice__(1, 2, src)", "a == src",
                                   "StrArr(src)", "ImageArr(src)", "setNodes", "m[k] = src",
                                   "ArrUIntArr([src])"])
def test_each_item_and_the_length_are_read_once(route):
    strs, images = [qencore.Str(t) for t in "xyz"], [image(w) for w in (1, 2, 3)]
    items = {"StrArr(src)": strs, "ImageArr(src)": images}.get(route, [7, 8, 9])
    src = Source(items)
    run = {
        "IntArr(src)": lambda: kwfx.IntArr(src),
        "a[1:2] = src": lambda: kwfx.IntArr([1, 2]).__setitem__(slice(1, 2), src),
        "a.__setslice__(1, 2, src)": lambda: kwfx.IntArr([1, 2]).__setslice__(1, 2, src),
        "a == src": lambda: kwfx.IntArr([7, 8, 9]) == src,
        "StrArr(src)": lambda: kwfx.StrArr(src),
        "ImageArr(src)": lambda: kwfx.ImageArr(src),
        "setNodes": lambda: kwfx.NodeBlock(1, True).setNodes(kwfx.FloatArr([0.0] * 9), src),
        "m[k] = src": lambda: kwfx.IntDoubleArrMap().__setitem__(1, src),
        "ArrUIntArr([src])": lambda: kwfx.ArrUIntArr([src]),
    }[route]
    run()
    assert (src.lengths, src.reads) == (1, [1, 1, 1])


@pytest.mark.parametrize("name", ["IntArr", "StrArr", "ImageArr"])
def test_what_is_no_sequence_is_refused_as_before(name):
    kind = KINDS[name]
    items = [kind.make(v) for v in kind.items]
    other = kwfx.DoubleArr([1.5]) if name != "ImageArr" else kwfx.IntArr([1])
    for src in ((x for x in items), iter(items), reversed(items), other):
        target = kind.cls([kind.make(v) for v in kind.values])
        with pytest.raises(NotImplementedError):
            target[1:2] = src
        with pytest.raises(NotImplementedError):
            kind.cls(src)
        assert kind.contents(target) == kind.values


CHILD_ENV = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0")

FAILED_CONVERSIONS = r"""
import kwfx, qencore, sys

def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096

class Last:
    # The items before the last convert first; the last raises at its
    # second read (again=True) or at every read.
    def __init__(self, items, again):
        self.items, self.again, self.reads = items, again, 0
    def __len__(self):
        return len(self.items)
    def __getitem__(self, i):
        if i == len(self.items) - 1:
            self.reads += 1
            if self.reads > 1 or not self.again:
                raise KeyError(i)
        return self.items[i]

images = []
for w in range(3):
    im = qencore.Image()
    im.fill(200, 200, 1, 2, 3)
    images.append(im)
texts = [qencore.Str("x" * 1000) for _ in range(20)]
calls = [lambda: kwfx.ImageArr(Last(images, True)), lambda: kwfx.ImageArr(Last(images, False)),
         lambda: kwfx.StrArr(Last(texts, True)), lambda: kwfx.StrArr(texts) == Last(texts, False)]
def run():
    for call in calls:
        try:
            call()
        except Exception:
            pass
run()
before = rss()
for _ in range(int(sys.argv[1])):
    run()
print(rss() - before)
"""


def test_failed_conversions_free_what_they_built():
    """Before, each round left two images (160 KB each) and nineteen texts
    (4 KB each) of a failed conversion behind: 400 rounds, over 150 MB."""
    rounds = 400
    child = subprocess.run([sys.executable, "-c", FAILED_CONVERSIONS, str(rounds)],
                           capture_output=True, text=True, env=CHILD_ENV, timeout=300)
    assert child.returncode == 0, child.stderr[-2000:]
    left = rounds * (2 * 200 * 200 * 4 + 2 * 19 * 4000)
    assert int(child.stdout) < left // 8, "RSS grew by %s bytes" % child.stdout


ONE_ELEMENT = r"""
import kwfx, resource, sys
size = int(sys.argv[1])
a = kwfx.IntArr(size)
a[size - 1] = 9
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
exec(sys.argv[2])
grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
print(grown * 1024, len(a), list(a[:8]), list(a[-3:]))
"""

# Replacing, shrinking, growing in the middle (within the vector's room),
# nothing from nothing.
CHANGES = "a[5:6] = [7]; a[size - 3:size - 1] = kwfx.IntArr([4]); a[3:3] = [6]; a[:0] = a[:0]"


def test_one_element_slice_assignment_makes_no_second_copy():
    """a[5:6] = [7] and its like on a vector of 10**7 ints (40 MB) peak at
    the vector itself, as a list's do; before, each built a whole new
    vector."""
    size = 10 ** 7
    child = subprocess.run([sys.executable, "-c", ONE_ELEMENT, str(size), CHANGES], capture_output=True, text=True,
                           env=CHILD_ENV, timeout=300)
    assert child.returncode == 0, child.stderr[-2000:]
    grown, rest = child.stdout.split(" ", 1)
    # The same changes on a short list: the head and the tail they touch.
    a, short = [0] * 20, 20
    a[-1] = 9
    exec(CHANGES.replace("kwfx.IntArr", "list"), {"a": a, "size": short})
    assert rest.strip() == "%d %r %r" % (size + len(a) - short, a[:8], a[-3:])
    assert int(grown) < size, "peak RSS grew by %s bytes" % grown
