"""Memory running out in a call: MemoryError, the objects as they were,
nothing kept. Each case runs in a child interpreter, so that a call that
ends the process (an abort, a signal) fails its test instead of pytest."""
import os

import pytest

from conftest import ALLOCATED, run_child

UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


# A text of COUNT characters made into a Str under an address-space limit
# of what the process holds plus `copies` times the text's wide characters.
STR_UNDER_LIMIT = r"""
import resource, sys
import qencore
count, copies = int(sys.argv[1]), float(sys.argv[2])
text = "x" * count
wide = 4 * count

def mapped():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

resource.setrlimit(resource.RLIMIT_AS, (mapped() + int(copies * wide), resource.RLIM_INFINITY))
try:
    made = qencore.Str(text)
except MemoryError:
    print("MemoryError")
else:
    print(made.size())
"""


@pytest.mark.skipif(UNDER_ASAN, reason="the sanitizer's shadow memory takes the address space")
@pytest.mark.parametrize("copies, expected", [(0.5, "MemoryError"), (1.5, str(8 << 20))])
def test_str_of_a_text_converts_it_once(copies, expected):
    """qencore.Str(text) holds the text's wide characters once: it succeeds
    where one copy fits beside the process and raises MemoryError (the
    process going on) where none does."""
    assert run_child(STR_UNDER_LIMIT, str(8 << 20), str(copies)).split() == [expected]


# Each call failed at its k-th Python allocation, k = 0, 1 ... until it
# succeeds, `rounds` times over: every failure is MemoryError, the object
# reads as it was, and nothing the failed calls made is kept (the native
# bytes held stay flat where each leak would hold a 400 KB text).
FAILING_CALLS = r"""
import ctypes, gc, sys
import _testcapi
import _kwfx, kwfx, qencore

""" + ALLOCATED + r"""

long_text = "n" * 100000
kwfx.KWFxComponent.initialize(qencore.initializeCore())
f = kwfx.File()
assert f.create("memory.kwfx", kwfx.FileSettings())
case = kwfx.Case(f, long_text, 0, 0)
properties = qencore.PropertySet(long_text)
results = kwfx.ResultBlock(1, kwfx.ResultBlock.SCALAR, kwfx.ResultBlock.NODE_MAPPING)
for i in range(3):
    results.addAttribute(long_text + str(i), "value")
transformation = kwfx.TransformationResultValuesBlock(3)
transformation.setMapToBlockId(7, kwfx.Block.ELEMENTS)
strings = kwfx.StrArr()
points = kwfx.Vec3dArr()
numbers = kwfx.IntArr()
rows = kwfx.ArrUIntArr()
names = kwfx.StrStrMap()
series = kwfx.IntDoubleArrMap()
for i in range(3):
    names[long_text + str(i)] = long_text
    series[i] = [0.5] * 10

def fill():
    strings.clear()
    points.clear()
    numbers.clear()
    rows.clear()
    for i in range(3):
        strings.append(long_text)
        points.append(qencore.Vec3d(1, 2, i))
        numbers.append(10**9 + i)
        rows.append([i] * 1000)

def plain(result):
    # What a result holds, as Python values (a hole in a tuple raises).
    if isinstance(result, (tuple, list)):
        return [plain(item) for item in result]
    if isinstance(result, dict):
        return sorted([plain(key), plain(value)] for key, value in result.items())
    if isinstance(result, qencore.Str):
        return str(result)
    if isinstance(result, (int, float)):
        return result
    return type(result).__name__

CALLS = {
    "Case_name": (lambda: _kwfx.Case_name(case), lambda: len(str(case.name()))),
    "classType": (lambda: properties.classType(), lambda: len(str(properties.classType()))),
    "StrArr.pop": (lambda: strings.pop(), lambda: len(strings)),
    "Vec3dArr.pop": (lambda: points.pop(), lambda: len(points)),
    "IntArr.pop": (lambda: numbers.pop(), lambda: list(numbers)),
    "ArrUIntArr.pop": (lambda: rows.pop(), lambda: len(rows)),
    "ArrUIntArr[i]": (lambda: rows[1], lambda: len(rows)),
    "attributeNames": (lambda: results.attributeNames(), lambda: None),
    "StrStrMap.items": (lambda: names.items(), lambda: len(names)),
    "StrStrMap.asdict": (lambda: names.asdict(), lambda: len(names)),
    "IntDoubleArrMap.asdict": (lambda: series.asdict(), lambda: len(series)),
    "Variant(text)": (lambda: qencore.Variant(long_text), lambda: None),
    "Variant([text])": (lambda: qencore.Variant([long_text, 1]), lambda: None),
    "Str(text)": (lambda: qencore.Str(long_text), lambda: None),
    "mapToBlockId": (lambda: transformation.mapToBlockId(), lambda: transformation.blockId()),
}
# Calls whose MemoryErrors say "Memory error", as the library's do, from
# the first of their own allocations on.
SAYS_MEMORY_ERROR = {"Variant(text)", "Variant([text])", "mapToBlockId"}
name = sys.argv[1]
call, state = CALLS[name]
rounds = int(sys.argv[2])

fill()
expected = plain(call())

def sweep():
    failures, k, said = 0, 0, False
    while True:
        fill()
        before = state()
        _testcapi.set_nomemory(k, k + 1)
        try:
            result = call()
        except MemoryError as e:
            _testcapi.remove_mem_hooks()
            failures += 1
            if name in SAYS_MEMORY_ERROR:
                # Only the interpreter's own steps before the call's (the
                # proxy's call, a list argument) fail in its words.
                assert e.args == ("Memory error",) or not said, (k, e.args)
                said = e.args == ("Memory error",)
            after = state()
            assert after == before, (k, before, after)
        else:
            _testcapi.remove_mem_hooks()
            assert plain(result) == expected, k
            del result
            assert said or name not in SAYS_MEMORY_ERROR
            return failures
        k += 1

sweep()
gc.collect()
held = allocated()
failures = sum(sweep() for _ in range(rounds))
gc.collect()
print(failures, allocated() - held)
"""


@pytest.mark.parametrize("call", ["Case_name", "classType", "attributeNames", "StrStrMap.items",
                                  "StrStrMap.asdict", "IntDoubleArrMap.asdict", "StrArr.pop", "Vec3dArr.pop",
                                  "IntArr.pop", "ArrUIntArr.pop", "ArrUIntArr[i]", "Variant(text)",
                                  "Variant([text])", "Str(text)", "mapToBlockId"])
def test_a_call_running_out_of_memory_keeps_nothing(call, tmp_path):
    """A call whose Python allocations fail one by one raises MemoryError
    each time (a text being converted included: never ValueError, and
    "Memory error" as the library's; an output argument's list: never
    SystemError), leaves
    its object as it was (`pop` keeps its element) and keeps nothing it
    made (a Str result whose handle could not be made is freed, and so is
    a tuple, list or dict result made in part); a call that succeeds returns all of its
    result."""
    failures, grown = map(int, run_child(FAILING_CALLS, call, "20", cwd=str(tmp_path)).split())
    assert failures >= 20
    # A kept 100,000-character text per failure would hold 8 MB and more.
    assert grown < 4 << 20, grown
