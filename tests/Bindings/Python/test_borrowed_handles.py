import kwfx
import pytest
import qencore

from conftest import run_python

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
