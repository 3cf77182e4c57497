"""SWIG's runtime where memory runs out in its own steps: a type lookup whose
cache cannot be made still finds the type, a handle dropped while Python
cannot allocate frees its object, and an accessor's keeper record survives
a finalizer that deletes the new proxy's `this` while the record is made.
Each case runs in a child process, so that a crash shows as a failure."""
import pytest

from conftest import ALLOCATED, run_child

_testcapi = pytest.importorskip("_testcapi")
if not hasattr(_testcapi, "set_nomemory"):
    pytest.skip("the interpreter cannot fail its allocations", allow_module_level=True)


# Runs a case in a forked child of its own (a fresh state), which prints one
# line; for a child that a signal ends, the line says so. True where the
# case's line begins with "ok".
FORKED = '''
import os, sys

def forked(case, run):
    pid = os.fork()
    if pid == 0:
        try:
            line = run(*case)
        except BaseException as e:
            line = "raised %r" % (e,)
        print("%r %s" % (case, line), flush=True)
        os._exit(0 if line.startswith("ok") else 1)
    _, status = os.waitpid(pid, 0)
    if os.WIFSIGNALED(status):
        print("%r ended by signal %d" % (case, os.WTERMSIG(status)), flush=True)
    return status == 0
'''

# The first use of a container class in a process looks its types up. Each
# allocation of the interpreter is made to fail in turn (from the k-th on, or
# the k-th alone) while the first use runs: MemoryError or success, never a
# signal or an error left pending (SystemError), and the class works after.
FIRST_USES = [
    ("StrStrMap", "m = kwfx.StrStrMap(); m['a'] = 'b'", "[(str(k), str(v)) for k, v in m.items()]",
     [("a", "b")]),
    ("StrArr", "a = kwfx.StrArr(); a.append('x'); r = a[0]", "[str(x) for x in a] + [str(r)]", ["x", "x"]),
    ("Vec3dArr", "a = kwfx.Vec3dArr([qencore.Vec3d(1, 2, 3)]); r = a[0]", "(r.x(), r.z(), len(a))", (1.0, 3.0, 1)),
    ("an IntArr iterator", "a = kwfx.IntArr([1, 2]); it = iter(a); r = next(it)", "(r, list(a))", (1, [1, 2])),
]

TYPE_LOOKUP = FORKED + '''
import _testcapi, kwfx, qencore
use = compile(sys.argv[1], "use", "exec")
check = compile(sys.argv[2], "check", "eval")

def run(mode, k):
    scope = {"kwfx": kwfx, "qencore": qencore}
    try:
        _testcapi.set_nomemory(k, 0 if mode == "from" else k + 1)
        try:
            exec(use, scope)
        finally:
            _testcapi.remove_mem_hooks()
        outcome = "ok"
    except MemoryError:
        outcome = "MemoryError"
    exec(use, scope)
    return "%s %r" % (outcome, eval(check, scope))

# From the k-th on until the use succeeds, then the k-th alone over as many.
k = 1
while not forked(("from", k), run) and k < 1000:
    k += 1
for i in range(1, k + 1):
    forked(("only", i), run)
'''


@pytest.mark.parametrize("name, use, check, expected", FIRST_USES, ids=[row[0] for row in FIRST_USES])
def test_the_first_use_of_a_container_class_while_memory_fails(name, use, check, expected):
    lines = run_child(TYPE_LOOKUP, use, check).splitlines()
    assert lines
    bad = [line for line in lines
           if not line.endswith((") ok %r" % (expected,), ") MemoryError %r" % (expected,)))]
    assert not bad, "\n".join(bad[:20])


# Handles dropped while the interpreter cannot allocate anything, 500 times:
# each drop frees its object (the bytes the process holds stay flat) and an
# error pending at the drop is kept. Live bytes are the sanitizer's count
# where it runs, else the C library's.
DROPS = '''
import ctypes, gc, sys, _testcapi, kwfx, qencore

''' + ALLOCATED + '''

kwfx.KWFxComponent.initialize(qencore.initializeCore())
path = sys.argv[2]

def image():
    i = qencore.Image()
    i.fill(256, 256, 1, 2, 3)
    return i

def file():
    f = kwfx.File()
    assert f.create(path, kwfx.FileSettings())
    assert f.addUserTextFile("notes.txt", "kept")
    return f

def with_error_pending():
    def item(i):
        if i == 2:
            raise KeyError("pending")
        return kwfx.IntArr(100000)
    try:
        list(map(item, range(3)))  # the two vectors dropped while KeyError is pending
    except KeyError as e:
        assert e.args == ("pending",), e.args
    else:
        raise AssertionError("no KeyError")

MAKE = {
    "IntArr": lambda: kwfx.IntArr(100000),
    "Str": lambda: qencore.Str("x" * 100000),
    "Image": image,
    "File": file,
}

def drop_while_memory_fails(name):
    obj = MAKE[name]()
    _testcapi.set_nomemory(0, 0)
    del obj
    _testcapi.remove_mem_hooks()

one_round = with_error_pending if sys.argv[1] == "pending" else lambda: drop_while_memory_fails(sys.argv[1])
for _ in range(20):
    one_round()
gc.collect()
before = allocated()
for _ in range(500):
    one_round()
gc.collect()
print(allocated() - before)
if sys.argv[1] == "File":
    f = kwfx.File()
    assert f.open(path)
    print(f.userTextFileCount(), f.userTextFileName(0), f.userTextFileContent(0))
'''

# A leak would keep 500 of these objects (the vector, the text and the image
# 400, 400 and 256 KiB each; a file's session a few KiB).
DROP_ROWS = ["IntArr", "Str", "Image", "File", "pending"]


@pytest.mark.parametrize("name", DROP_ROWS)
def test_a_handle_dropped_while_memory_fails_frees_its_object(name, tmp_path):
    lines = run_child(DROPS, name, str(tmp_path / "dropped.kwfx")).splitlines()
    grown = int(lines[0])
    assert grown < 4 * 1024 * 1024, "%d bytes more after 500 drops" % grown
    if name == "File":
        # Each dropped file committed its session, as a drop does.
        assert lines[1:] == ["1 notes.txt kept"]


# A finalizer that a collection runs at the k-th object allocated from the
# accessor's call on, and that deletes the `this` of every new proxy of the
# result's class: where that happens while the accessor records what keeps
# the result's owner (the result then has the record and no `this`), the
# record still holds its handle, and dropping the result later is sound.
KEEPER = FORKED + '''
import gc, kwfx, qencore
kwfx.KWFxComponent.initialize(qencore.initializeCore())

def settings():
    f = kwfx.File()
    assert f.create(sys.argv[1], kwfx.FileSettings())
    return f, "settings()", kwfx.FileSettings

def property_set():
    collection = qencore.PropertySetCollection()
    collection.addPropertySet(qencore.PropertySet("camera"))
    return collection, "propertySet(0)", qencore.PropertySet

class Finalizer:
    def __del__(self):
        for o in gc.get_objects():
            if type(o) is result_type and id(o) not in known and "this" in o.__dict__:
                del o.this

def run(setup, k):
    global result_type, known
    owner, call, result_type = globals()[setup]()
    known = {id(o) for o in gc.get_objects() if type(o) is result_type}
    call = compile("owner." + call, "call", "eval")
    gc.collect()
    x = Finalizer()
    x.cycle = x
    del x
    thresholds = gc.get_threshold()
    gc.set_threshold(gc.get_count()[0] + k)
    try:
        r = eval(call)
    finally:
        gc.set_threshold(*thresholds)
    during = "_qen_owner" in r.__dict__ and "this" not in r.__dict__
    # Memory the freed handle had is used again, then the record goes.
    junk = [kwfx.IntArr() for _ in range(2000)] + [qencore.Str("x") for _ in range(2000)]
    del r
    junk = None
    gc.collect()
    return "recording" if during else "ok"

for setup in ("settings", "property_set"):
    for k in range(12):
        forked((setup, k), run)
'''


def test_a_finalizer_deleting_the_new_proxys_this_while_its_keeper_is_recorded(tmp_path):
    lines = run_child(KEEPER, str(tmp_path / "kept.kwfx")).splitlines()
    bad = [line for line in lines if not line.endswith((" ok", " recording"))]
    assert not bad, "\n".join(bad)
    # The collection ran while the record was made, for each accessor.
    for setup in ("settings", "property_set"):
        assert [line for line in lines if line.startswith("('%s'," % setup) and line.endswith(" recording")], lines
