import os

import kwfx
import pytest
import qencore

from conftest import rows_in_children, run_python

START = (
    "import gc, kwfx, qencore\n"
    "assert kwfx.KWFxComponent.initialize(qencore.initializeCore())\n"
    "path = %r\n")


@pytest.fixture
def archive(instance, tmp_path):
    """An archive with case 2 "view" (of database 4), whose properties hold
    one property set."""
    path = str(tmp_path / "owners.kwfx")
    f = kwfx.File()
    assert f.create(path, kwfx.FileSettings())
    case = kwfx.Case(f, "view", 2, 4)
    plane = qencore.PropertySet("cutting_plane")
    plane.setValue("id", qencore.Variant(3))
    properties = qencore.PropertySetCollection()
    properties.addPropertySet(plane)
    assert case.setProperties(properties)
    assert f.close()
    del case
    return path


# Each accessor's handle, its owner's handle dropped and collected, then read
# in a child process: the kept handle reads what it read before, and the
# process ends normally (no crash, no sanitizer report).
@pytest.mark.parametrize("setup, getter", [
    ("f = kwfx.File(); assert f.open(model)\nkept = f.database(0)\nowner = f; del f\n",
     "str(kept.name()), kept.id()"),
    ("f = kwfx.File(); assert f.open(path)\nkept = f.fileCase(0)\nowner = f; del f\n",
     "str(kept.name()), kept.id(), kept.databaseId()"),
    ("f = kwfx.File(); s = kwfx.FileSettings(); s.compressionLevel = 7; s.vendorName = qencore.Str('Solver')\n"
     "assert f.create(path + '.new', s); del s\nkept = f.settings()\nowner = f; del f\n",
     "kept.compressionLevel, str(kept.vendorName)"),
    # A string member refers into the settings, which keep the file.
    ("f = kwfx.File(); s = kwfx.FileSettings(); s.applicationName = qencore.Str('pytest')\n"
     "assert f.create(path + '.new', s); del s\nkept = f.settings().applicationName\nowner = f; del f\n",
     "str(kept),"),
    # The case's collection keeps the case, which keeps the file.
    ("f = kwfx.File(); assert f.open(path)\ncase = f.fileCase(0)\nkept = case.properties()\n"
     "owner = case; del case, f\n",
     "kept.count(),"),
    ("collection = qencore.PropertySetCollection(); collection.addPropertySet(qencore.PropertySet('camera'))\n"
     "kept = collection.propertySet(0)\nowner = collection; del collection\n",
     "str(kept.classType()),"),
    ("block = kwfx.SetBlock(7, True); block.addItem(42, 3)\nkept = block.itemGroup(0)\nowner = block; del block\n",
     "kept.blockId(), kept.itemCount(), kept.itemIdOrIndex(0)"),
], ids=["database", "fileCase", "settings", "settings member", "properties",
                                    "propertySet", "itemGroup"])
def test_a_kept_handle_outlives_its_owners_handle(archive, model_archive, setup, getter):
    result = run_python(
        START % archive + "model = %r\n" % model_archive + setup +
        "before = (%s)\n"
        "del owner\n"
        "gc.collect()\n"
        "after = (%s)\n"
        "assert after == before, (before, after)\n"
        "print(after)\n" % (getter, getter))
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip()


def test_add_ref_keeps_a_database_through_another_open(archive, model_archive):
    # The file lets go of an archive's databases at the next open; a
    # reference the program adds keeps one, as a PtrRef keeps it in C++.
    result = run_python(
        START % archive +
        "f = kwfx.File(); assert f.open(%r)\n"
        "db = f.database(0)\n"
        "assert qencore.RefCountedObject.addRef(db) == 2\n"
        "assert f.open(path) and f.databaseCount() == 0\n"
        "gc.collect()\n"
        "assert (str(db.name()), db.id()) == ('model', 1)\n"
        "assert qencore.RefCountedObject.release(db) == 0\n"
        "print('kept')\n" % model_archive)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "kept"


# Each accessor's handle while its owner's handle changes under the owner's
# proxy (its __init__ run again, its `this` replaced or deleted): the old
# object goes from the proxy, yet the borrowed handle keeps it and reads what
# it read before, also after the memory freed since has been reused.
OWNER_ROWS = [
    # (accessor, set-up giving `owner` and `kept`, what kept reads, a new owner's arguments)
    ("settings", "owner = kwfx.File(); s = kwfx.FileSettings(); s.compressionLevel = 3\n"
     "s.vendorName = qencore.Str('vendor'); assert owner.create(path + '.new', s); del s\n"
     "kept = owner.settings()", "kept.compressionLevel, str(kept.vendorName)", "()"),
    ("settings member", "owner = kwfx.File(); s = kwfx.FileSettings(); s.applicationName = qencore.Str('app' * 9)\n"
     "assert owner.create(path + '.new', s); del s\nkept = owner.settings().applicationName", "str(kept),", "()"),
    ("settings' own member", "owner = kwfx.FileSettings(); owner.password = qencore.Str('secret' * 5)\n"
     "kept = owner.password", "str(kept),", "()"),
    ("database", "owner = kwfx.File(); assert owner.create(path + '.new', kwfx.FileSettings())\n"
     "kwfx.Database(owner, 'DB', 0)\nkept = owner.database(0)", "str(kept.name()), kept.id()", "()"),
    ("fileCase", "owner = kwfx.File(); assert owner.open(path)\nkept = owner.fileCase(0)",
     "str(kept.name()), kept.id(), kept.databaseId()", "()"),
    ("properties", "owner = kwfx.File(); assert owner.open(path)\nkept = owner.fileCase(0).properties()",
     "kept.count(), kept.propertySet(0).value('id').getInt()", "()"),
    ("itemGroup", "owner = kwfx.SetBlock(7, True)\nowner.addItem(42, 3); owner.addItem(43, 3); owner.addItem(44, 3)\n"
     "kept = owner.itemGroup(0)", "kept.blockId(), kept.itemCount(), kept.itemIdOrIndex(2)", "(2, True)"),
    ("propertySet", "owner = qencore.PropertySetCollection(); plane = qencore.PropertySet('cutting_plane')\n"
     "plane.setValue('id', qencore.Variant(3)); owner.addPropertySet(plane); del plane\n"
     "kept = owner.propertySet(0)", "str(kept.classType()), kept.value('id').getInt()", "()"),
]
CHANGES = [("__init__", "owner.__init__(*%s)"), ("this =", "owner.this = type(owner)(*%s).this"),
           ("del this", "del owner.this")]
CHANGE_ROWS = [(row, change) for row in OWNER_ROWS for change in CHANGES]


def test_a_borrowed_handle_keeps_its_owners_object_when_the_owners_handle_changes(archive):
    def run_rows(start, fd):
        for index in range(start, len(CHANGE_ROWS)):
            (_, setup, reads, arguments), (_, change) = CHANGE_ROWS[index]
            scope = {"kwfx": kwfx, "qencore": qencore, "path": archive}
            exec(setup + "\nbefore = (%s)\n" % reads + change.replace("%s", arguments) +
                 "\nimport gc; gc.collect()\n"
                 "reuse = [qencore.Str('x' * n) for n in range(200)] + [kwfx.File() for _ in range(20)]\n"
                 "after = (%s)\n" % reads, scope)
            ok = scope["before"] == scope["after"] and scope["after"][0] not in ("", -1)
            os.write(fd, ("%d%s\n" % (index, "" if ok else " %r" % ((scope["before"], scope["after"]),))).encode())
            exec("del kept, owner, reuse\nimport gc; gc.collect()", scope)

    found, errors = rows_in_children(len(CHANGE_ROWS), run_rows,
                                     lambda i: "%s, %s: " % (CHANGE_ROWS[i][0][0], CHANGE_ROWS[i][1][0]))
    differences = {"%s, %s" % (CHANGE_ROWS[i][0][0], CHANGE_ROWS[i][1][0]): d for i, d in found.items() if d}
    assert not differences, "\n".join("%s: %s" % (k, v[:160].replace("\n", " ")) for k, v in differences.items())
    assert not [e for e in errors if "AddressSanitizer" in e or "runtime error" in e]
