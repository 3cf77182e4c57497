import subprocess
import sys

import kwfx
import pytest
import qencore

# Vector classes of class values: each element made of the number i, and
# what an element e reads as (a colour's components lie in 0 to 1). The
# nested vectors' rows come back as tuples.
VECTORS = [
    ("StrArr", "qencore.Str('text number %d' % i)", "str(e)"),
    ("Vec2dArr", "qencore.Vec2d(i, i + 0.25)", "(e.x(), e.y())"),
    ("Vec3dArr", "qencore.Vec3d(i, i + 0.25, -i)", "(e.x(), e.y(), e.z())"),
    ("Vec2fArr", "qencore.Vec2f(i, i + 0.25)", "(e.x(), e.y())"),
    ("Vec3fArr", "qencore.Vec3f(i, i + 0.25, -i)", "(e.x(), e.y(), e.z())"),
    ("SymmetricTensorArr", "qencore.SymmetricTensor(i, 1, 2, 3, 4, -i)",
     "(e.xx(), e.yy(), e.zz(), e.xy(), e.yz(), e.zx())"),
    ("Mat4dArr", "matrix(i)", "tuple(e.rowCol(r, c) for r in range(4) for c in range(4))"),
    ("Color3fArr", "qencore.Color3f(i / 2048, 0.5, 0.25)", "(e.r(), e.g(), e.b())"),
    ("Color4fArr", "qencore.Color4f(i / 2048, 0.5, 0.25, 1)", "(e.r(), e.g(), e.b(), e.a())"),
    ("VariantArr", "qencore.Variant('text number %d' % i)", "e.getString()"),
    ("ArrUIntArr", "[i, i + 1]", "tuple(e)"),
    ("ArrDoubleArr", "[i, 0.5]", "tuple(e)"),
]
# Map classes: key and value made of i, and what a value e reads as.
MAPS = [
    ("StrStrMap", "'key %d' % i", "qencore.Str('text number %d' % i)", "str(e)"),
    ("IntDoubleArrMap", "i", "[i, 0.5]", "tuple(e)"),
]
# How an element is read from a vector of the elements made of 1, 2, 3, and
# the number the element read was made of.
VECTOR_READS = [("a[0]", 1), ("a[1]", 2), ("a[-1]", 3), ("a.front()", 1), ("a.back()", 3)]
# What then happens to the vector or map.
VECTOR_CHANGES = [
    ("cleared and refilled", "a.clear()\nfor i in (4, 5, 6): a.append(make(i))"),
    ("cleared and grown", "a.clear()\nfor i in range(100, 1100): a.append(make(i))"),
    ("grown", "for i in range(100, 1100): a.append(make(i))"),
    ("shrunk", "a.resize(1)\ndel a[:]\na.append(make(7))"),
    ("overwritten", "a.assign(3, make(8))"),
    ("freed", "del a\ngc.collect()"),
]
MAP_CHANGES = [
    ("cleared and refilled", "a.clear()\nfor i in range(1, 1000): a[key(i)] = make(i + 1000)"),
    ("overwritten", "a[key(2)] = make(9)"),
    ("erased", "del a[key(2)]"),
    ("freed", "del a\ngc.collect()"),
]

# Runs every row in one interpreter; each row prints its name first, so that
# a crash (or a sanitizer report) names the row it happened in.
CHILD = r'''
import gc, kwfx, qencore
%s
def matrix(i):
    m = qencore.Mat4d()
    m.setRowCol(0, 3, i)
    m.setRowCol(2, 1, -i)
    return m

failed = []

def check(row, cls, setup, reader, read, expected, change):
    print(row, flush=True)
    env = {"kwfx": kwfx, "qencore": qencore, "gc": gc, "matrix": matrix}
    exec(setup, env)
    exec("a = kwfx.%%s()\nfor i in (1, 2, 3): a[key(i)] = make(i)" %% cls if "key" in env
         else "a = kwfx.%%s()\nfor i in (1, 2, 3): a.append(make(i))" %% cls, env)
    exec("e = " + read, env)
    reading = lambda: eval(reader, env)
    wanted = eval(reader, dict(env, e=env["make"](expected)))
    before = reading()
    exec(change, env)
    after = reading()
    if before != wanted or after != wanted:
        print("FAILED", row, "reads", after, "for", wanted, flush=True)
        failed.append(row)

for cls, make, reader in %r:
    for read, expected in %r:
        for name, change in %r:
            check("%%s %%s %%s" %% (cls, read, name), cls, "make = lambda i: " + make, reader, read,
                  expected, change)
for cls, key, make, reader in %r:
    for name, change in %r:
        check("%%s a[key(2)] %%s" %% (cls, name), cls,
              "key = lambda i: %%s\nmake = lambda i: %%s" %% (key, make), reader, "a[key(2)]", 2, change)
print("done" if not failed else "%%d rows failed" %% len(failed))
'''

# The library started in each way a program may start it (or not at all).
STARTS = {
    "no initialisation": "",
    "initializeCore()": "core = qencore.initializeCore()",
    "initializeCore(1)": "core = qencore.initializeCore(1)",
    "initializeCore(2)": "core = qencore.initializeCore(2)",
}


@pytest.fixture(scope="module")
def children():
    """One interpreter per start, all started at once (each runs the whole table)."""
    processes = {}
    for start, line in STARTS.items():
        code = CHILD % (line, VECTORS, VECTOR_READS, VECTOR_CHANGES, MAPS, MAP_CHANGES)
        processes[start] = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, text=True)
    yield processes
    for process in processes.values():
        if process.poll() is None:
            process.kill()
            process.communicate()


# An element read from a container, then the container cleared, grown,
# shrunk, overwritten or freed: the element reads as it was, and the process
# ends normally, with no sanitizer report and nothing reported at exit.
@pytest.mark.parametrize("start", list(STARTS))
def test_an_element_outlives_what_happens_to_its_container(children, start):
    out, err = children[start].communicate(timeout=300)
    rows = out.splitlines()
    assert [r for r in rows if r.startswith("FAILED")] == []
    assert children[start].returncode == 0, (rows[-1:], err[-3000:])
    assert rows[-1] == "done"
    assert len(rows) == 1 + len(VECTORS) * len(VECTOR_READS) * len(VECTOR_CHANGES) + len(MAPS) * len(MAP_CHANGES)
    assert "memory leak" not in out + err


# A change made through an element read from a container stays with that
# element; assigned back, it reaches the container.
@pytest.mark.parametrize("read", ["a[0]", "a[-2]", "a.front()", "a.back()"])
def test_a_change_through_an_element_does_not_reach_the_container(read):
    a = kwfx.Mat4dArr([qencore.Mat4d(), qencore.Mat4d()])
    m = eval(read)
    m.setRowCol(1, 2, 9.5)
    assert (a[0].rowCol(1, 2), a[1].rowCol(1, 2), m.rowCol(1, 2)) == (0, 0, 9.5)
    index = 1 if read == "a.back()" else 0
    a[index] = m
    assert a[index].rowCol(1, 2) == 9.5 and a[1 - index].rowCol(1, 2) == 0


def _missing_key_maps():
    image = qencore.Image()
    image.fill(2, 1, 1, 2, 3)
    return [("StrStrMap", "a", qencore.Str("b"), ["zz", b"zz", qencore.Str("zz"), "a\x00"]),
            ("IntDoubleArrMap", 1, [0.5], [2, -1, False]),
            ("StrImageMap", "a", image, ["zz", qencore.Str("zz")])]


def _error(operation):
    try:
        operation()
    except Exception as e:
        return e
    return None


# A missing key: a dict's KeyError, with the key itself as its one argument,
# for reading and for deleting; still an IndexError (what the maps raised
# before), and the map is left as it was. A vector's index out of range stays
# a list's IndexError.
@pytest.mark.parametrize("cls,key,value,missing", _missing_key_maps(),
                         ids=["StrStrMap", "IntDoubleArrMap", "StrImageMap"])
def test_a_missing_map_key_raises_a_dicts_key_error(cls, key, value, missing):
    m, d = getattr(kwfx, cls)(), {}
    m[key] = d[key] = value
    for k in missing:
        for operation in ("get", "del"):
            ours = _error(lambda: m[k] if operation == "get" else m.__delitem__(k))
            theirs = _error(lambda: d[k] if operation == "get" else d.__delitem__(k))
            assert isinstance(ours, KeyError) and isinstance(theirs, KeyError), (k, operation, ours)
            assert ours.args == theirs.args == (k,) and ours.args[0] is k
            assert isinstance(ours, IndexError) and str(ours) == str(theirs)
    assert len(m) == 1 and key in m
    a, values = kwfx.IntArr([1, 2]), [1, 2]
    for operation in (lambda c: c[2], lambda c: c[-3], lambda c: c.__delitem__(2)):
        ours, theirs = _error(lambda: operation(a)), _error(lambda: operation(values))
        assert type(ours) is type(theirs) is IndexError
    assert list(a) == values
