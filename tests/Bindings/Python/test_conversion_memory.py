"""Memory running out while either module converts a Python argument (a
sequence or a mapping for a vector, a map or a Variant): MemoryError in the
words of every call, "Memory error", whichever allocation failed, Python's
own in the conversion included (a snapshot of a list, an int's double, a
source's Python code). Each case runs in a child interpreter, so that a
crash fails its test."""
import pytest

from conftest import run_child

_testcapi = pytest.importorskip("_testcapi")
if not hasattr(_testcapi, "set_nomemory"):
    pytest.skip("the interpreter cannot fail its allocations", allow_module_level=True)


# The flat function of each row called with its arguments made beforehand
# (f(*args) hands their tuple over as it is, so that every allocation made
# while it runs is the call's), with Python's k-th allocation failing, k =
# 0, 1 ... until the call succeeds 20 times in a row. The interpreter's free tuples are taken
# first, so that the tuples a conversion makes are allocated. Prints each
# k's MemoryError text where it is not "Memory error", and anything else
# raised.
CONVERSIONS = r"""
import sys, _testcapi, _kwfx, _qencore, kwfx, qencore

text = "t" * 1000
S = qencore.Str

class Source:
    # A sequence whose reads run Python code that allocates.
    def __init__(self, items):
        self.items = items
    def __len__(self):
        return len(self.items)
    def __getitem__(self, i):
        return ([self.items[i]] * 40)[0]

ROWS = {
    "Variant([text])": lambda: (_qencore.new_Variant, ([text],)),
    "Variant((text, 2.5))": lambda: (_qencore.new_Variant, ((text, 2.5),)),
    "Variant([[text], (1, [2])])": lambda: (_qencore.new_Variant, ([[text], (1, [2])],)),
    "Variant([2**40])": lambda: (_qencore.new_Variant, ([2**40],)),
    "Variant([text] * 30)": lambda: (_qencore.new_Variant, ([text] * 30,)),
    "DoubleArr(Source)": lambda: (_kwfx.new_DoubleArr, (Source([1.5, 2.5, 3.5]),)),
    "StrArr(Source)": lambda: (_kwfx.new_StrArr, (Source([S("a"), S("b")]),)),
    "ArrUIntArr([Source])": lambda: (_kwfx.new_ArrUIntArr, ([Source([1, 2]), (3,)],)),
    "IntDoubleArrMap({k: Source})": lambda: (_kwfx.new_IntDoubleArrMap, ({1: Source([1.0, 2.0])},)),
    "StrStrMap(dict)": lambda: (_kwfx.new_StrStrMap, ({S("a"): S("b")},)),
    "IntArr[i:j] = Source": lambda: (_kwfx.IntArr___setitem__, (kwfx.IntArr([1, 2]), slice(0, 1), Source([5, 6]))),
    "Vec3dArr.append(Source)": lambda: (_kwfx.Vec3dArr_append,
                                        (kwfx.Vec3dArr(), Source([qencore.Vec3d(1, 2, 3)]))),
    "IntArr == Source": lambda: (_kwfx.IntArr___eq__, (kwfx.IntArr([1, 2]), Source([1, 2]))),
    "IntDoubleArrMap[key] = Source": lambda: (_kwfx.IntDoubleArrMap___setitem__,
                                              (kwfx.IntDoubleArrMap(), 1, Source([1.0, 2.0]))),
}

def call(f, args, k):
    held = [tuple([i]) for i in range(2100)] + [(i, i) for i in range(2100)] + [(i, i, i) for i in range(2100)]
    _testcapi.set_nomemory(k, k + 1)
    try:
        f(*args)
    finally:
        _testcapi.remove_mem_hooks()

for name in sys.argv[1:]:
    wrong = []
    failed = succeeded = 0
    for k in range(1000):
        f, args = ROWS[name]()
        try:
            call(f, args, k)
        except MemoryError as e:
            failed += 1
            succeeded = 0
            if e.args != ("Memory error",):
                wrong.append("k=%d %r" % (k, e.args))
        except Exception as e:
            wrong.append("k=%d %s %r" % (k, type(e).__name__, e.args))
            break
        else:
            # A failed allocation whose failure the call takes for an answer
            # (a source without a wrapped object's `this`) ends no sweep.
            succeeded += 1
            if succeeded == 20:
                break
    else:
        wrong.append("never succeeded")
    print("%s: %d failed, %s" % (name, failed, "; ".join(wrong) or "ok"))
"""

ROWS = ["Variant([text])", "Variant((text, 2.5))", "Variant([[text], (1, [2])])", "Variant([2**40])",
        "Variant([text] * 30)", "DoubleArr(Source)", "StrArr(Source)", "ArrUIntArr([Source])",
        "IntDoubleArrMap({k: Source})", "StrStrMap(dict)", "IntArr[i:j] = Source", "Vec3dArr.append(Source)",
        "IntArr == Source", "IntDoubleArrMap[key] = Source"]


def test_memory_running_out_in_an_argument_conversion_says_memory_error():
    lines = run_child(CONVERSIONS, *ROWS).splitlines()
    assert len(lines) == len(ROWS), lines
    wrong = [line for line in lines if not line.endswith(" ok")]
    assert not wrong, "\n".join(wrong)



# A source's own MemoryError with a text, or of a class of its own, ends the
# call as it was raised.
OWN_ERRORS = r"""
import kwfx

class Mine(MemoryError):
    pass

class Source:
    def __init__(self, error):
        self.error = error
    def __len__(self):
        return 2
    def __getitem__(self, i):
        raise self.error

for error in (MemoryError("mine"), Mine()):
    try:
        kwfx.DoubleArr(Source(error))
    except BaseException as e:
        print(type(e).__name__, e.args, e is error)
"""


def test_a_sources_own_memory_error_is_raised_as_it_was():
    assert run_child(OWN_ERRORS).splitlines() == ["MemoryError ('mine',) True", "Mine () True"]


# A bare MemoryError raised by the caller's own code while an argument is
# converted (an index's __index__, a source's __iter__ or items) is reworded
# in place: the same object, "Memory error", its cause, context, notes and
# the frames of the code that raised it kept.
BARE_ERRORS = r"""
import traceback
import kwfx, qencore

def raise_it(error):
    try:
        raise KeyError("context")
    except KeyError:
        raise error

class Index:
    def __init__(self, error):
        self.error = error
    def __index__(self):
        raise_it(self.error)

class Iterated(list):
    def __init__(self, error):
        super().__init__([1, 2])
        self.error = error
    def __iter__(self):
        raise_it(self.error)

class Items(dict):
    def __init__(self, error):
        super().__init__()
        self.error = error
    def items(self):
        raise_it(self.error)

ROWS = {
    "IntArr[index]": lambda error: kwfx.IntArr([1, 2])[Index(error)],
    "Variant(iterated)": lambda error: qencore.Variant(Iterated(error)),
    "StrStrMap(items)": lambda error: kwfx.StrStrMap(Items(error)),
}
for name, call in ROWS.items():
    error = MemoryError()
    error.__cause__ = cause = ValueError("cause")
    if hasattr(error, "add_note"):
        error.add_note("note")
    try:
        call(error)
    except BaseException as e:
        frames = [frame.name for frame in traceback.extract_tb(e.__traceback__)]
        # Notes from 3.11 on; before, none to keep.
        notes = getattr(e, "__notes__", None) if hasattr(error, "add_note") else ["note"]
        print(name, e is error, repr(str(e)), e.__cause__ is cause, repr(e.__context__), notes,
              "raise_it" in frames)
    else:
        print(name, "returned")
"""


def test_a_sources_bare_memory_error_is_reworded_in_place():
    lines = run_child(BARE_ERRORS).splitlines()
    expected = ["%s True 'Memory error' True KeyError('context') ['note'] True" % name
                for name in ("IntArr[index]", "Variant(iterated)", "StrStrMap(items)")]
    assert lines == expected


# A binary operator whose operand's Python code raises MemoryError: the
# caller's error reaches it as the calls' guard leaves it (a bare one
# reworded in place, one with a text or of its own class as raised), not a
# new MemoryError taken for operands that do not match. Any other error
# still makes the operator give NotImplemented (== then falls back to
# identity).
OPERATOR_ERRORS = r"""
import traceback
import kwfx

class Mine(MemoryError):
    pass

def raise_it(error):
    try:
        raise KeyError("context")
    except KeyError:
        raise error

class Items:
    def __init__(self, error):
        self.error = error
    def __len__(self):
        return 1
    def __getitem__(self, i):
        raise_it(self.error)

class Sized(Items):
    def __len__(self):
        raise_it(self.error)

ROWS = {
    "IntArr == items": lambda error: kwfx.IntArr([1]) == Items(error),
    "IntArr != len": lambda error: kwfx.IntArr([1]) != Sized(error),
    "ArrUIntArr == [items]": lambda error: kwfx.ArrUIntArr([[1]]) == [Items(error)],
    "StrArr == items": lambda error: kwfx.StrArr() == Items(error),
}
for name, call in ROWS.items():
    for error in (MemoryError(), MemoryError("mine"), Mine()):
        error.__cause__ = cause = ValueError("cause")
        if hasattr(error, "add_note"):
            error.add_note("note")
        try:
            call(error)
        except BaseException as e:
            frames = [frame.name for frame in traceback.extract_tb(e.__traceback__)]
            # Notes from 3.11 on; before, none to keep.
            notes = getattr(e, "__notes__", None) if hasattr(error, "add_note") else ["note"]
            print(name, type(e).__name__, e is error, repr(str(e)), e.__cause__ is cause, repr(e.__context__),
                  notes, "raise_it" in frames)
        else:
            print(name, "returned")
    print(name, "TypeError:", call(TypeError("not mine")))
"""


def test_a_binary_operators_memory_error_is_the_callers():
    lines = run_child(OPERATOR_ERRORS).splitlines()
    expected = []
    for name, answer in (("IntArr == items", False), ("IntArr != len", True), ("ArrUIntArr == [items]", False),
                         ("StrArr == items", False)):
        expected += ["%s %s True %r True KeyError('context') ['note'] True" % (name, kind, text)
                     for kind, text in (("MemoryError", "Memory error"), ("MemoryError", "mine"), ("Mine", ""))]
        expected.append("%s TypeError: %s" % (name, answer))
    assert lines == expected
