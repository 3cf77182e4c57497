"""Slices of the vector classes read, delete and assign as a Python list's
slices do on the same values: every start, stop and step a list takes
(clamped as a list clamps them, also at and beyond the Py_ssize_t limits),
the same exception type where a list raises, the vector itself as the
source, and the flat __getslice__, __setslice__ and __delslice__ as the
list's a[i:j]. After each operation the vector holds what the list holds,
so a vector is left unchanged wherever the list's operation raises."""

import itertools
import os
import sys

import kwfx
import pytest
import qencore
from conftest import rows_in_children

BIG = 2 ** 63


class Index:
    """Not an int, but an index (__index__), which a list's slice takes."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value

    def __repr__(self):
        return "Index(%d)" % self.value


def image(width):
    im = qencore.Image()
    im.fill(width, 1, 10, 20, 30)
    return im


# Per class: the model values of a vector's five elements and of the items a
# source holds, the element made of a model value, and the model value an
# element read reads as.
class Kind:
    def __init__(self, cls, values, items, make, read):
        self.cls, self.values, self.items, self.make, self.read = cls, values, items, make, read

    def vector(self):
        return self.cls([self.make(v) for v in self.values])

    def contents(self, vector):
        return [self.read(e) for e in vector]


KINDS = {
    "IntArr": Kind(kwfx.IntArr, [1, 2, 3, 4, 5], list(range(90, 97)), int, int),
    "StrArr": Kind(kwfx.StrArr, ["aa", "bb", "cc", "dd", "ee"], ["n%d" % i for i in range(7)],
                   qencore.Str, str),
    "ImageArr": Kind(kwfx.ImageArr, [1, 2, 3, 4, 5], list(range(90, 97)), image, lambda e: e.width()),
    # A vector of bool keeps its elements as bits, apart from the others.
    "BoolArr": Kind(kwfx.BoolArr, [True, False, False, True, True], [i % 3 == 0 for i in range(7)], bool, bool),
    "ArrUIntArr": Kind(kwfx.ArrUIntArr, [(1,), (2, 2), (), (4, 4, 4), (5,)],
                       [(90 + i,) * (i % 3) for i in range(7)], list, tuple),
}

SELF = "the vector itself"
VECTOR = "a vector of the class"


def _source(kind, spec, vector):
    """The source for the vector: its own items made from the model values,
    a vector of its class holding them, or the vector itself."""
    if spec == SELF:
        return vector
    if isinstance(spec, tuple) and spec and spec[0] == VECTOR:
        return kind.cls([kind.make(v) for v in spec[1]])
    return [kind.make(v) for v in spec]


def _model_source(spec, model):
    if spec == SELF:
        return model
    if isinstance(spec, tuple) and spec and spec[0] == VECTOR:
        return list(spec[1])
    return list(spec)


# The operations, each on a list (the model) and on a vector. A row is
# (operation, arguments); a slice key is a slice object, the flat functions
# take the bounds themselves.
def _on_list(op, args, model):
    if op == "get":
        return model[args[0]]
    if op == "del":
        del model[args[0]]
    elif op == "set":
        model[args[0]] = _model_source(args[1], model)
    elif op == "__getslice__":
        return model[args[0]:args[1]]
    elif op == "__setslice__":
        model[args[0]:args[1]] = _model_source(args[2], model) if len(args) > 2 else []
    elif op == "__delslice__":
        del model[args[0]:args[1]]
    return None


def _on_vector(kind, op, args, vector):
    if op == "get":
        return kind.contents(vector[args[0]])
    if op == "del":
        del vector[args[0]]
    elif op == "set":
        vector[args[0]] = _source(kind, args[1], vector)
    elif op == "__getslice__":
        return kind.contents(vector.__getslice__(args[0], args[1]))
    elif op == "__setslice__":
        if len(args) > 2:
            vector.__setslice__(args[0], args[1], _source(kind, args[2], vector))
        else:
            vector.__setslice__(args[0], args[1])
    elif op == "__delslice__":
        vector.__delslice__(args[0], args[1])
    return None


def _outcome(run):
    try:
        return ("result", run())
    except Exception as e:  # the type is what is compared
        return ("raises", type(e))


def _difference(kind, op, args):
    """How the operation on a vector differs from the list's on the same
    values (result, exception type, contents afterwards), or None."""
    model = list(kind.values)
    vector = kind.vector()
    expected = (_outcome(lambda: _on_list(op, args, model)), model)
    got = (_outcome(lambda: _on_vector(kind, op, args, vector)), kind.contents(vector))
    if got == expected:
        return None
    return "%s%r: list %r, vector %r" % (op, args, expected, got)


def _sources(kind, key):
    """For a slice assignment: as many items as the slice has (all an
    extended slice takes) and two (a plain slice's grow or shrink)."""
    try:
        length = len(range(5)[key])
    except (ValueError, TypeError):
        length = 1
    return [kind.items[:length], kind.items[:2]] if length != 2 else [kind.items[:2]]


def _slice_rows(kind, bounds, steps):
    rows = []
    for start, stop, step in itertools.product(bounds, bounds, steps):
        rows += _key_rows(kind, slice(start, stop, step))
    return rows


def _key_rows(kind, key):
    return [("get", (key,)), ("del", (key,))] + [("set", (key, items)) for items in _sources(kind, key)]


def _flat_rows(kind, bounds):
    rows = []
    for i, j in itertools.product(bounds, bounds):
        rows += [("__getslice__", (i, j)), ("__delslice__", (i, j)), ("__setslice__", (i, j)),
                 ("__setslice__", (i, j, kind.items[:2]))]
    return rows


# Starts and stops at, past and before either end; the heavier classes take
# a sample of them.
BOUNDS = [None] + list(range(-8, 9))
STEPS = [None, 1, -1, 2, -2, 3]
SAMPLE_BOUNDS = [None, -8, -5, -1, 0, 2, 4, 5, 8]
SAMPLE_STEPS = [None, -1, 2, -2, 3]

# Bounds and steps at and beyond the Py_ssize_t limits (sys.maxsize is
# 2**63 - 1 here), and a step of 0.
LIMIT_BOUNDS = [None, 2, -2, 6, -6, sys.maxsize, BIG, 2 * BIG, -sys.maxsize, -sys.maxsize - 1, -BIG - 1,
                -2 * BIG, 2 ** 100]
LIMIT_STEPS = [None, 1, -1, 2, 0, sys.maxsize, -sys.maxsize, -sys.maxsize - 1, BIG, -BIG - 1, 2 * BIG,
               -2 * BIG]
SAMPLE_LIMIT_BOUNDS = [None, 2, -2, sys.maxsize, BIG, -sys.maxsize - 1, -BIG - 1]
SAMPLE_LIMIT_STEPS = [None, -1, 0, sys.maxsize, -sys.maxsize - 1, BIG, -2 * BIG]

# Bounds and steps a list refuses (TypeError; a step of 0 is checked first),
# and indices that are no ints, which it takes.
ODD_KEYS = [slice(1.5, 2), slice("x", None), slice(None, 2.0), slice(None, None, 1.5),
            slice(None, None, "x"), slice(1, [], 2), slice("x", None, 0), slice(Index(1), Index(-1)),
            slice(True, None), slice(None, None, Index(-2)), slice(Index(BIG), Index(-BIG - 1), Index(-1))]
FLAT_BOUNDS = [None, -8, -6, -5, -1, 0, 1, 3, 5, 6, 8, sys.maxsize, BIG, 2 * BIG, -sys.maxsize - 1,
               -BIG - 1, -2 ** 100, 1.5, "x", Index(2), True]
SAMPLE_FLAT_BOUNDS = [None, -6, -1, 0, 3, 5, 8, BIG, -BIG - 1, 1.5, Index(2)]


def _self_rows(kind):
    """The vector itself as the source, and a vector of its class."""
    return ([("set", (key, SELF)) for key in (
        slice(1, 3), slice(None, None, -1), slice(1, 1), slice(0, 0), slice(None), slice(5, None),
        slice(3, 1), slice(None, None, 2), slice(-1, None, -1), slice(None, None, sys.maxsize))]
        + [("__setslice__", (i, j, SELF)) for i, j in ((1, 3), (0, 0), (5, 5), (-2, BIG), (4, 1))]
        + [("set", (key, (VECTOR, kind.items[:n]))) for key, n in (
            (slice(1, 3), 0), (slice(1, 3), 3), (slice(None, None, 2), 3), (slice(None, None, -2), 2))])


GROUPS = ["from end to end", "at and beyond the index limits", "bounds that are no ints",
          "flat functions", "the vector itself as the source"]


def _rows():
    """Every row: (group, class, operation, arguments). IntArr takes every
    bound and step of a group, the heavier classes a sample."""
    rows = []
    for name, kind in KINDS.items():
        full = name == "IntArr"
        groups = [
            _slice_rows(kind, BOUNDS if full else SAMPLE_BOUNDS, STEPS if full else SAMPLE_STEPS),
            _slice_rows(kind, LIMIT_BOUNDS if full else SAMPLE_LIMIT_BOUNDS,
                        LIMIT_STEPS if full else SAMPLE_LIMIT_STEPS),
            [row for key in ODD_KEYS for row in _key_rows(kind, key)],
            _flat_rows(kind, FLAT_BOUNDS if full else SAMPLE_FLAT_BOUNDS),
            _self_rows(kind),
        ]
        for group, group_rows in zip(GROUPS, groups):
            rows += [(group, name, op, args) for op, args in group_rows]
    return rows


ROWS = _rows()


def _run_rows(start, out):
    """In a forked child: runs the rows from start on, writing one line for
    each as it ends (its index, then how it differs, if it does)."""
    for index in range(start, len(ROWS)):
        _, name, op, args = ROWS[index]
        try:
            difference = _difference(KINDS[name], op, args)
        except Exception as e:  # the vector could not even be read
            difference = "%s%r: %r" % (op, args, e)
        line = str(index) if difference is None else "%d %s" % (index, difference)
        os.write(out, (line.replace("\n", " ") + "\n").encode())


MAX_ENDED = 100


@pytest.fixture(scope="module")
def outcomes():
    """Each row's difference from the list (None for none), and what the
    children wrote to stderr; a row that ends its child is a difference of
    its own (up to MAX_ENDED of them)."""
    return rows_in_children(len(ROWS), _run_rows, lambda i: "%s%r " % (ROWS[i][2], ROWS[i][3]), MAX_ENDED)


@pytest.mark.parametrize("group", GROUPS)
@pytest.mark.parametrize("name", list(KINDS))
def test_slices_as_a_list_has_them(outcomes, name, group):
    found, _ = outcomes
    indices = [i for i, row in enumerate(ROWS) if row[:2] == (group, name)]
    differ = [found[i] for i in indices if found[i] is not None]
    ended = sum(" ended the child " in d for d in differ)
    assert not differ, "%d of %d operations differ from a list (%d of them ended the child):\n%s" % (
        len(differ), len(indices), ended, "\n".join(differ[:20]))


def test_no_failed_check_nor_sanitizer_report(outcomes):
    _, errors = outcomes
    assert not errors, "\n".join(errors)


# Items the class cannot hold: refused before anything changes, with the
# error they had before (mostly that no form of the overloaded function takes
# such a source; a StrArr's None passes the check and fails to convert).
REFUSED = {
    "IntArr": [(["x"], NotImplementedError), ([2 ** 40], NotImplementedError), ([None], NotImplementedError),
               (5, NotImplementedError)],
    "StrArr": [([1], NotImplementedError), ([None], TypeError)],
    "ImageArr": [([None], NotImplementedError), ([3], NotImplementedError), ([kwfx.IntArr()], NotImplementedError)],
    "BoolArr": [([1], NotImplementedError), ([None], NotImplementedError)],
    "ArrUIntArr": [([[-1]], NotImplementedError), ([["x"]], NotImplementedError), ([1], NotImplementedError)],
}


@pytest.mark.parametrize("name", list(KINDS))
def test_a_source_the_class_cannot_hold_changes_nothing(name):
    kind = KINDS[name]
    for bad, error in REFUSED[name]:
        for assign in (lambda v: v.__setitem__(slice(1, 3), bad), lambda v: v.__setitem__(slice(None, None, 2), bad),
                       lambda v: v.__setitem__(slice(None, None, 0), bad), lambda v: v.__setslice__(0, 1, bad)):
            vector = kind.vector()
            with pytest.raises(error):
                assign(vector)
            assert kind.contents(vector) == kind.values


def test_images_read_from_slices_are_copies_of_their_own(capfd):
    kind = KINDS["ImageArr"]
    a, model = kind.vector(), list(kind.values)
    for c in (a, model):
        c[1:1] = c
        c[::-1] = c
        del c[-2:BIG]
    part = a[::-2]
    assert kind.contents(part) == model[::-2] == [2, 4, 2, 4]
    assert [im.refCount() for im in part] == [1] * 4
    del a
    assert kind.contents(part) == [2, 4, 2, 4]
    # No failed check on the way.
    assert capfd.readouterr().err == ""
