"""Objects lent out by accessors, across the two binding modules: a set lent
by a collection that kwfx lent keeps the file (or the case) alive, and an
accessor whose owner lets go of the object while its handle is made raises
RuntimeError instead of returning a handle to a freed object."""
import gc
import inspect
import os
import subprocess
import sys

import kwfx
import pytest
import qencore

from conftest import rows_in_children

LET_GO = "the object was let go of while its handle was made"


@pytest.fixture
def archive(instance, tmp_path):
    """An archive with case 2 "view" (of database 4), whose properties hold
    one set, of class "camera" with its eye at (1, 2, 3)."""
    path = str(tmp_path / "lent.kwfx")
    f = kwfx.File()
    assert f.create(path, kwfx.FileSettings())
    case = kwfx.Case(f, "view", 2, 4)
    assert case.setProperties(camera_properties())
    assert f.close()
    del case
    return path


def camera_properties():
    camera = qencore.PropertySet("camera")
    camera.setValue("eye", qencore.Variant(qencore.Vec3d(1, 2, 3)))
    properties = qencore.PropertySetCollection()
    properties.addPropertySet(camera)
    return properties


def eye(p):
    v = p.value("eye").getVec3d()
    return (v.x(), v.y(), v.z())


class Key:
    """A key whose handle lookup (its `this`) runs `then` first."""
    def __init__(self, text, then):
        self.handle, self.then = qencore.Str(text).this, then

    @property
    def this(self):
        self.then()
        gc.collect()
        return self.handle


# Chains that end in a set lent by a collection, each with the names it
# binds (dropped by the rows) and the set as `p`.
CHAINS = [
    ("f.fileCase(0).properties().propertySet(0)",
     "f = kwfx.File(); assert f.open(path)\np = f.fileCase(0).properties().propertySet(0)", ["f"]),
    ("case.properties().propertySet(0)",
     "f = kwfx.File(); assert f.open(path)\ncase = f.fileCase(0)\np = case.properties().propertySet(0)",
     ["f", "case"]),
    ("pr.propertySet(0), pr = case.properties()",
     "f = kwfx.File(); assert f.open(path)\ncase = f.fileCase(0)\npr = case.properties()\np = pr.propertySet(0)",
     ["f", "case", "pr"]),
    ("f.fileCase(0).properties().propertySet(0) after a close and an open",
     "f = kwfx.File(); assert f.open(path)\nassert f.close() and f.open(path)\n"
     "p = f.fileCase(0).properties().propertySet(0)", ["f"]),
    ("constructed case.properties().propertySet(0), then a close and an open",
     "f = kwfx.File(); assert f.create(path + '.new', kwfx.FileSettings())\ncase = kwfx.Case(f, 'view', 0, 0)\n"
     "pr = camera_properties()\nassert case.setProperties(pr)\np = case.properties().propertySet(0)\n"
     "assert f.close() and f.open(path + '.new')", ["f", "case", "pr"]),
]
# The program's names dropped outside any call, or by the Python code of a
# call on the set itself (the `this` lookup of its key argument).
ROWS = [(chain, setup, dropped, inside)
        for chain, setup, names in CHAINS
        for dropped in sorted({("f",), tuple(names)})
        for inside in (False, True)]


def _row_id(index):
    chain, _, dropped, inside = ROWS[index]
    return "%s, %s dropped%s: " % (chain, "+".join(dropped), " inside a call" if inside else "")


def test_a_set_lent_through_the_other_modules_collection_keeps_the_file_or_the_case(archive):
    def run_rows(start, fd):
        for index in range(start, len(ROWS)):
            _, setup, dropped, inside = ROWS[index]
            scope = {"kwfx": kwfx, "qencore": qencore, "gc": gc, "path": archive, "Key": Key,
                     "camera_properties": camera_properties}
            exec(setup, scope)
            drop = "\n".join("del %s" % name for name in dropped)
            if inside:
                scope["drop"] = lambda: exec(drop, scope)
                exec("p.setValue(Key('zoom', drop), qencore.Variant(2))", scope)
            else:
                exec(drop, scope)
            exec("gc.collect()\n"
                 "reuse = [qencore.Str('x' * 24) for _ in range(200)] + [qencore.PropertySet('y' * 24)"
                 " for _ in range(50)]\n", scope)
            p = scope["p"]
            got = (str(p.classType()), eye(p), p.value("zoom").getInt() if inside else None)
            expected = ("camera", (1.0, 2.0, 3.0), 2 if inside else None)
            os.write(fd, ("%d%s\n" % (index, "" if got == expected else " %r" % (got,))).encode())
            exec("del p, reuse\ngc.collect()", scope)

    found, errors = rows_in_children(len(ROWS), run_rows)
    differences = [_row_id(i) + d for i, d in sorted(found.items()) if d]
    assert not differences, "\n".join(d[:300].replace("\n", " ") for d in differences)
    assert not [e for e in errors if "AddressSanitizer" in e or "runtime error" in e]


# A finalizer that a collection runs while an accessor makes its result (at
# the k-th object the collector counts once the call has taken its `self`)
# and that has the owner let go of the object, or the owner's own owner let
# go of the owner: the accessor raises RuntimeError; a finalizer that only
# drops or replaces the owner's handle leaves a handle that reads the
# object. Each row: set-up, the accessor's `self` (a name), the call on it,
# what its result reads and the stored value it reads, what the finalizer
# does, and whether that lets go of the object.
FILE_CASE = "f = kwfx.File(); assert f.open(path)\ncase = f.fileCase(0)"
PROPERTIES = ("r.count(), str(r.propertySet(0).classType())", (1, "camera"))
CAMERA = ("str(r.classType()), eye(r)", ("camera", (1.0, 2.0, 3.0)))
FINALIZER_ROWS = [
    ("File.database, another open", "f = kwfx.File(); assert f.open(model)", "f", "database(0)",
     "str(r.name()), r.id()", ("model", 1), "f.open(path)", True),
    ("File.database, the file's handle replaced", "f = kwfx.File(); assert f.open(model)", "f", "database(0)",
     "str(r.name()), r.id()", ("model", 1), "f.__init__()", False),
    ("File.fileCase, another open", "f = kwfx.File(); assert f.open(path)", "f", "fileCase(0)",
     "str(r.name()), r.id()", ("view", 2), "f.open(model)", True),
    ("File.fileCase, the file's names dropped", "f = kwfx.File(); assert f.open(path)", "f", "fileCase(0)",
     "str(r.name()), r.id()", ("view", 2), "del f", False),
    ("Case.properties, setProperties", FILE_CASE, "case", "properties()") + PROPERTIES +
    ("case.setProperties(qencore.PropertySetCollection())", True),
    ("Case.properties, the file opened again", FILE_CASE, "case", "properties()") + PROPERTIES +
    ("f.open(model)", True),
    ("Case.properties, the names dropped", FILE_CASE, "case", "properties()") + PROPERTIES + ("del f, case", False),
    ("PropertySetCollection.propertySet, the case's setProperties", FILE_CASE + "\npr = case.properties()", "pr",
     "propertySet(0)") + CAMERA + ("case.setProperties(qencore.PropertySetCollection())", True),
    ("PropertySetCollection.propertySet, the file opened again",
     "f = kwfx.File(); assert f.open(path)\npr = f.fileCase(0).properties()", "pr", "propertySet(0)") + CAMERA +
    ("f.open(model)", True),
    ("PropertySetCollection.propertySet, the collection's handle replaced", "pr = camera_properties()", "pr",
     "propertySet(0)") + CAMERA + ("pr.__init__()", False),
    ("SetBlock.itemGroup, the block's handle replaced", "block = kwfx.SetBlock(7, True); block.addItem(42, 3)",
     "block", "itemGroup(0)", "r.blockId(), r.itemCount(), r.itemIdOrIndex(0)", (3, 1, 42),
     "block.__init__(2, True)", False),
]
KS = range(1, 8)
FINALIZER_CASES = [(row, k) for row in range(len(FINALIZER_ROWS)) for k in KS]

ARMING = '''
class State:
    armed = None
    calling = False
    fired = False

state = State()

class Finalizer:
    def __del__(self):
        if state.calling:
            state.fired = True
            exec(state.action, globals())

def armed(owner):
    """owner's proxy, its `this` a property that, when the call takes its
    `self`, has a collection run at the k-th object counted from there."""
    def this(proxy):
        handle = proxy.__dict__["this"]
        if state.armed is not None:
            k, state.armed = state.armed, None
            gc.collect()
            x = Finalizer(); x.cycle = x; del x
            gc.set_threshold(gc.get_count()[0] + k - 1)
        return handle
    cls = type("Armed", (type(owner),), {"this": property(this)})
    proxy = cls.__new__(cls)
    proxy.__dict__.update(owner.__dict__)
    return proxy
'''


def test_a_finalizer_run_while_an_accessor_makes_its_result(archive, model_archive):
    def run_rows(start, fd):
        thresholds = gc.get_threshold()
        for index in range(start, len(FINALIZER_CASES)):
            row, k = FINALIZER_CASES[index]
            _, setup, owner, call, reads, _, action, _ = FINALIZER_ROWS[row]
            scope = {"kwfx": kwfx, "qencore": qencore, "gc": gc, "path": archive, "model": model_archive,
                     "camera_properties": camera_properties, "eye": eye}
            exec(ARMING + setup, scope)
            state = scope["state"]
            state.action = action
            scope["s"] = scope["armed"](scope[owner])
            gc.get_count()  # a tuple of three in the free list: get_count counts nothing then
            try:
                state.armed = k
                exec("state.calling = True\n"
                     "try:\n"
                     "    r = s.%s\n"
                     "finally:\n"
                     "    state.calling = False\n" % call, scope)
                gc.set_threshold(*thresholds)
                outcome = ("value", eval("(%s)" % reads, scope))
            except RuntimeError as e:
                gc.set_threshold(*thresholds)
                outcome = ("raised", str(e))
            fired = state.fired
            scope.clear()
            gc.collect()
            os.write(fd, ("%d %s %r\n" % (index, fired, outcome)).encode())

    found, errors = rows_in_children(len(FINALIZER_CASES), run_rows)
    problems = []
    for index, (row, k) in enumerate(FINALIZER_CASES):
        name, _, _, _, _, stored, _, lets_go = FINALIZER_ROWS[row]
        fired, _, outcome = found[index].partition(" ")
        if fired not in ("True", "False"):
            problems.append("%s, k=%d: %s" % (name, k, found[index][:300]))
            continue
        kind, result = eval(outcome)
        if fired == "True" and lets_go:
            if (kind, result) != ("raised", "in method '%s', %s" % (name.split(",")[0].replace(".", "_"), LET_GO)):
                problems.append("%s, k=%d: %r" % (name, k, (kind, result)))
        elif (kind, result) != ("value", stored):
            problems.append("%s, k=%d: %r" % (name, k, (kind, result)))
        # The collection runs inside the accessor for the first k.
        if k == 1 and fired != "True":
            problems.append("%s, k=1: no collection inside the call" % name)
    assert not problems, "\n".join(problems)
    assert not [e for e in errors if "AddressSanitizer" in e or "runtime error" in e], errors


# The object an accessor refuses is freed with the call: the rows that raise,
# run in an interpreter of their own with leak detection, leave no object of
# the libraries behind (the interpreter's own memory at exit is not looked
# at). Under the sanitizers only.
@pytest.mark.skipif("libasan" not in os.environ.get("LD_PRELOAD", ""), reason="needs the sanitizers")
def test_an_object_let_go_of_while_its_handle_was_made_is_freed(archive, model_archive):
    script = ["import gc, kwfx, qencore", "assert kwfx.KWFxComponent.initialize(qencore.initializeCore())",
              "path, model = %r, %r" % (archive, model_archive), inspect.getsource(camera_properties),
              inspect.getsource(eye), ARMING, "raised = 0", "thresholds = gc.get_threshold()"]
    for _, setup, owner, call, _, _, action, lets_go in FINALIZER_ROWS:
        if lets_go:
            script.append("%s\nstate.action = %r\ns = armed(%s)\ngc.get_count()\nstate.armed = 1\n"
                          "state.calling = True\ntry:\n    s.%s\nexcept RuntimeError:\n    raised += 1\n"
                          "state.calling = False\ngc.set_threshold(*thresholds)\ndel s\ngc.collect()"
                          % (setup, action, owner, call))
    script.append("print(raised)")
    result = subprocess.run([sys.executable, "-c", "\n".join(script)], capture_output=True, text=True, timeout=300,
                            env=dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"))
    assert result.stdout.split() == [str(sum(row[-1] for row in FINALIZER_ROWS))], result.stderr[-3000:]
    leaks = [block for block in result.stderr.split("\n\n") if "leak of" in block and "qen::" in block]
    assert not leaks, "\n\n".join(leaks)[:3000]
