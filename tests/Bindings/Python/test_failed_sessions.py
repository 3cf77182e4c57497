# A session whose close failed is never committed: however the File goes
# (dropped, at interpreter exit, after an uncaught exception), the path keeps
# the old archive byte for byte and a new path gets no file.
import os

import _kwfx
import kwfx  # noqa: F401  (registers the classes, so that dropped handles are freed)
import pytest

from conftest import run_python

# Writes a database with a state info block and no geometry block, so that
# close fails; then ends as `ending` says.
SCRIPT = """
import sys
import _kwfx, kwfx, qencore
core = qencore.initializeCore()
assert _kwfx.KWFxComponent_initialize(core)
path, mode, ending = sys.argv[1:4]
f = _kwfx.new_File()
assert _kwfx.File_openForAppend(f, path) if mode == "append" else _kwfx.File_create(f, path, _kwfx.new_FileSettings())
db = _kwfx.new_Database(f, "half", 7)
states = _kwfx.new_StateInfoBlock()
assert _kwfx.StateInfoBlock_addStateInfo(states, 1, "s", 0.5, _kwfx.StateInfoBlock_TIME)
assert _kwfx.Database_writeBlock(db, states)
if ending.endswith("closed"):
    assert _kwfx.File_close(f) is False
if ending.startswith("raise"):
    raise RuntimeError("the caller fails")
"""


def _write_complete(path):
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, path, _kwfx.new_FileSettings())
    db = _kwfx.new_Database(f, "model", 1)
    states = _kwfx.new_StateInfoBlock()
    assert _kwfx.StateInfoBlock_addStateInfo(states, 1, "s", 0.5, _kwfx.StateInfoBlock_TIME)
    assert _kwfx.Database_writeBlock(db, states)
    geometry = _kwfx.new_GeometryBlock(1)
    assert _kwfx.GeometryBlock_addElementBlock(geometry, 0, 2, 7)
    assert _kwfx.Database_writeBlock(db, geometry)
    assert _kwfx.File_close(f)


def _half_session(f, path, mode):
    assert _kwfx.File_openForAppend(f, path) if mode == "append" else \
        _kwfx.File_create(f, path, _kwfx.new_FileSettings())
    db = _kwfx.new_Database(f, "half", 7)
    states = _kwfx.new_StateInfoBlock()
    assert _kwfx.StateInfoBlock_addStateInfo(states, 1, "s", 0.5, _kwfx.StateInfoBlock_TIME)
    assert _kwfx.Database_writeBlock(db, states)
    return db


@pytest.mark.parametrize("mode", ["create", "append"])
@pytest.mark.parametrize("closed", [True, False])
def test_a_dropped_file_keeps_the_old_archive(instance, tmp_path, capfd, mode, closed):
    path = str(tmp_path / "old.kwfx")
    _write_complete(path)
    old = open(path, "rb").read()
    f = _kwfx.new_File()
    db = _half_session(f, path, mode)
    capfd.readouterr()
    if closed:
        assert _kwfx.File_close(f) is False
    del db
    del f
    err = capfd.readouterr().err
    assert err.count("Could not write database (id 7) to file.") == 1
    assert open(path, "rb").read() == old
    assert os.listdir(str(tmp_path)) == ["old.kwfx"]


@pytest.mark.parametrize("mode", ["create", "append", "new"])
@pytest.mark.parametrize("ending", ["exit", "exit closed", "raise", "raise closed"])
def test_interpreter_exit_and_uncaught_exception_keep_the_old_archive(instance, tmp_path, mode, ending):
    path = str(tmp_path / "old.kwfx")
    if mode != "new":
        _write_complete(path)
    old = open(path, "rb").read() if mode != "new" else None
    result = run_python(SCRIPT.replace("sys.argv[1:4]", repr([path, mode, ending])))
    assert result.returncode == (1 if ending.startswith("raise") else 0), result.stderr
    assert ("RuntimeError: the caller fails" in result.stderr) == ending.startswith("raise")
    # Logged by the close that failed (the explicit one, else the one the
    # release runs), and not again.
    assert result.stderr.count("Could not write database (id 7) to file.") == 1, result.stderr
    if mode == "new":
        assert os.listdir(str(tmp_path)) == []
    else:
        assert open(path, "rb").read() == old
        assert os.listdir(str(tmp_path)) == ["old.kwfx"]


# A converter that gets False from a write gives up and returns, or raises:
# the session is dropped with the File, and the path keeps the old archive
# (a new path gets no file). An exception the program raises after only
# successful writes is no failure of the session: the File dropped commits
# it, as a release without close does.
CONVERTER = """
import sys
import _kwfx, kwfx, qencore
core = qencore.initializeCore()
assert _kwfx.KWFxComponent_initialize(core)
path, mode, write, ending = sys.argv[1:5]

def convert():
    f = _kwfx.new_File()
    assert _kwfx.File_openForAppend(f, path) if mode == "append" else _kwfx.File_create(f, path, _kwfx.new_FileSettings())
    db = _kwfx.new_Database(f, "converted", 7)
    states = _kwfx.new_StateInfoBlock()
    assert _kwfx.StateInfoBlock_addStateInfo(states, 1, "s", 0.5, _kwfx.StateInfoBlock_TIME)
    assert _kwfx.Database_writeBlock(db, states)
    geometry = _kwfx.new_GeometryBlock(1)
    assert _kwfx.GeometryBlock_addElementBlock(geometry, 0, 2, 7)
    assert _kwfx.Database_writeBlock(db, geometry)
    if write == "refused":
        # A block with a negative id is refused.
        if not _kwfx.Database_writeBlock(db, _kwfx.new_NodeBlock(-1, False)):
            if ending == "return":
                return
            raise RuntimeError("the converter fails")
    if ending == "raise":
        raise RuntimeError("the converter fails")

convert()
"""


@pytest.mark.parametrize("mode", ["create", "append", "new"])
@pytest.mark.parametrize("write,ending", [("refused", "return"), ("refused", "raise"), ("ok", "raise")])
def test_a_converter_that_stops_after_a_failed_write_keeps_the_old_archive(instance, tmp_path, mode, write,
                                                                           ending):
    path = str(tmp_path / "old.kwfx")
    if mode != "new":
        _write_complete(path)
    old = open(path, "rb").read() if mode != "new" else None
    result = run_python(CONVERTER.replace("sys.argv[1:5]", repr([path, mode, write, ending])))
    assert result.returncode == (1 if ending == "raise" else 0), result.stderr
    if write == "ok":
        # Committed: the converted database is in the archive.
        f = _kwfx.new_File()
        assert _kwfx.File_open(f, path)
        assert _kwfx.Database_id(_kwfx.File_database(f, _kwfx.File_databaseCount(f) - 1)) == 7
        assert _kwfx.File_close(f)
    elif mode == "new":
        assert os.listdir(str(tmp_path)) == []
    else:
        assert open(path, "rb").read() == old
    assert os.listdir(str(tmp_path)) == ([] if mode == "new" and write != "ok" else ["old.kwfx"])
