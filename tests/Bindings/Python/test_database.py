import _kwfx
import _qencore
import pytest

from conftest import run_python, text

NEW_DATABASE_PROTOTYPES = (
    "Wrong number or type of arguments for overloaded function 'new_Database'.\n"
    "  Possible C/C++ prototypes are:\n"
    "    qen::kwfx::Database::Database(qen::kwfx::File *,qen::Str const &,int,"
    "qen::kwfx::Database::SimulationType,qen::kwfx::Database::SolutionType,qen::Str const &)\n"
    "    qen::kwfx::Database::Database(qen::kwfx::File *,qen::Str const &,int,"
    "qen::kwfx::Database::SimulationType,qen::kwfx::Database::SolutionType)\n"
    "    qen::kwfx::Database::Database(qen::kwfx::File *,qen::Str const &,int,"
    "qen::kwfx::Database::SimulationType)\n"
    "    qen::kwfx::Database::Database(qen::kwfx::File *,qen::Str const &,int)\n")


@pytest.fixture
def new_file(instance, tmp_path):
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, str(tmp_path / "db.kwfx"), _kwfx.new_FileSettings())
    yield f
    _kwfx.File_close(f)


@pytest.mark.parametrize("extra", [(), (_kwfx.Database_SIMULATION_TYPE_THERMAL,),
                                   (0, _kwfx.Database_SOLUTION_TYPE_TRANSIENT),
                                   (0, 4, "A database")])
def test_new_database_overloads(new_file, extra):
    db = _kwfx.new_Database(new_file, "model", 3, *extra)
    assert _kwfx.Database_id(db) == 3
    assert text(_kwfx.Database_name(db)) == "model"
    assert _kwfx.File_databaseCount(new_file) == 1
    assert _kwfx.File_unusedDatabaseId(new_file) == 4


@pytest.mark.parametrize("args", [
    lambda f: (f, "db"),
    lambda f: (f, "db", 1, 0, 0, "description", 7),
    lambda f: (f, "db", "1"),
    lambda f: (f, 7, 1),
])
def test_new_database_overload_error(new_file, args):
    with pytest.raises(NotImplementedError) as caught:
        _kwfx.new_Database(*args(new_file))
    assert str(caught.value) == NEW_DATABASE_PROTOTYPES


@pytest.mark.parametrize("args", [
    lambda f: (f, b"DB", 0),
    lambda f: (f, b"DB", 0, 0),
    lambda f: (f, b"DB", 0, 0, 0),
    lambda f: (f, b"DB", 0, 0, 0, "<p>described</p>"),
    lambda f: (f, "DB", 0, 0, 0, b"<p>described</p>"),
])
def test_new_database_takes_no_bytes_in_any_form(new_file, args):
    # Its dispatcher alone; new_Case and the other string arguments take bytes.
    with pytest.raises(NotImplementedError) as caught:
        _kwfx.new_Database(*args(new_file))
    assert str(caught.value) == NEW_DATABASE_PROTOTYPES
    assert _kwfx.File_databaseCount(new_file) == 0
    case = _kwfx.new_Case(new_file, b"view", 0, 0)
    _kwfx.Case_setDescription(case, b"<p>described</p>")
    assert (text(_kwfx.Case_name(case)), text(_kwfx.Case_description(case))) == ("view", "<p>described</p>")


def test_file_databases_are_borrowed(new_file):
    db = _kwfx.new_Database(new_file, "first", 1)
    count = _qencore.RefCountedObject_refCount(db)
    first, again = _kwfx.File_database(new_file, 0), _kwfx.File_database(new_file, 0)
    # A new Python object on every call, for one database.
    assert first is not again
    assert _kwfx.Database_id(first) == _kwfx.Database_id(again) == 1
    assert _kwfx.File_database(new_file, 1) is None
    assert _qencore.RefCountedObject_refCount(db) == count
    # Deleting a borrowed handle leaves the database alone.
    _kwfx.delete_Database(first)
    _kwfx.delete_Database(first)
    assert _qencore.RefCountedObject_refCount(db) == count
    assert text(_kwfx.Database_name(again)) == "first"


def test_failures_come_back_as_results(new_file):
    db = _kwfx.new_Database(new_file, "db", 1)
    assert _kwfx.Database_blockCount(db, _kwfx.Block_ILLEGAL) == 0
    assert _kwfx.Database_blockCount(db, _kwfx.Block_NODES) == 0
    assert _kwfx.Database_writeBlock(db, None) is False
    # A database without a file is constructed all the same.
    assert _kwfx.new_Database(None, "orphan", 2) is not None
    assert _kwfx.File_databaseCount(new_file) == 1


@pytest.mark.parametrize("call, error, message", [
    (lambda f, db: _kwfx.Database_id(None),
     TypeError, "in method 'Database_id', argument 1 of type 'qen::kwfx::Database const *'"),
    (lambda f, db: _kwfx.Block_blockType(None),
     TypeError, "in method 'Block_blockType', argument 1 of type 'qen::kwfx::Block const *'"),
    (lambda f, db: _kwfx.delete_Database(None),
     TypeError, "in method 'delete_Database', argument 1 of type 'qen::kwfx::Database *'"),
    (lambda f, db: _kwfx.Database_blockCount(db, "nodes"),
     TypeError, "in method 'Database_blockCount', argument 2 of type 'qen::kwfx::Block::BlockType'"),
    (lambda f, db: _kwfx.Database_blockCount(db, 2147483648),
     OverflowError, "in method 'Database_blockCount', argument 2 of type 'qen::kwfx::Block::BlockType'"),
    (lambda f, db: _kwfx.Database_writeBlock(db, f),
     TypeError, "in method 'Database_writeBlock', argument 2 of type 'qen::kwfx::Block const *'"),
    (lambda f, db: _kwfx.Database_name(f),
     TypeError, "in method 'Database_name', argument 1 of type 'qen::kwfx::Database const *'"),
    (lambda f, db: _kwfx.File_database(f, -1),
     OverflowError, "in method 'File_database', argument 2 of type 'size_t'"),
])
def test_argument_errors(new_file, call, error, message):
    db = _kwfx.new_Database(new_file, "db", 1)
    with pytest.raises(error) as caught:
        call(new_file, db)
    assert str(caught.value) == message


def test_owning_handle_deleted_twice_releases_once(instance):
    db = _kwfx.new_Database(None, "alone", 1)
    assert _qencore.RefCountedObject_refCount(db) == 1
    _qencore.RefCountedObject_addRef(db)
    _kwfx.delete_Database(db)
    _kwfx.delete_Database(db)
    assert _qencore.RefCountedObject_refCount(db) == 1
    _qencore.RefCountedObject_release(db)


def test_database_handle_dropped_before_close(tmp_path):
    # The file keeps its databases until it is closed: the close reaches
    # the dropped database (which has no blocks, so the file reports it).
    # An enumeration value outside the enumeration reaches the library.
    result = run_python(
        "import _kwfx, kwfx, qencore\n"
        "assert _kwfx.KWFxComponent_initialize(qencore.initializeCore())\n"
        "f = _kwfx.new_File()\n"
        "assert _kwfx.File_create(f, %r, _kwfx.new_FileSettings())\n"
        "db = _kwfx.new_Database(f, 'dropped', 5, 99)\n"
        "del db\n"
        "assert _kwfx.Database_id(_kwfx.File_database(f, 0)) == 5\n"
        "print(_kwfx.File_close(f))\n" % str(tmp_path / "dropped.kwfx"))
    assert result.returncode == 0, result.stderr
    assert result.stdout == "False\n"
    assert "Invalid type id 99 given" in result.stderr
    assert "No state info block had been written to database (database id 5)." in result.stderr
    assert "ERROR: AddressSanitizer" not in result.stderr


def test_databases_of_an_opened_file(instance, model_archive):
    f = _kwfx.new_File()
    assert _kwfx.File_open(f, model_archive)
    assert _kwfx.File_databaseCount(f) == 1 and _kwfx.File_unusedDatabaseId(f) == 2
    db = _kwfx.File_database(f, 0)
    assert (_kwfx.Database_id(db), text(_kwfx.Database_name(db))) == (1, "model")
    counts = [_kwfx.Database_blockCount(db, t) for t in (
        _kwfx.Block_NODES, _kwfx.Block_ELEMENTS, _kwfx.Block_GEOMETRY, _kwfx.Block_STATEINFO)]
    assert counts == [1, 0, 1, 1]
    assert _kwfx.File_close(f)


def test_fetched_blocks_are_handed_over(instance, model_archive):
    import kwfx
    f = _kwfx.new_File()
    assert _kwfx.File_open(f, model_archive)
    db = _kwfx.File_database(f, 0)
    nodes = _kwfx.Database_blockByIndex(db, _kwfx.Block_NODES, 0)
    # Typed as the block base, whatever the block's class, and owned by its
    # handle with the block's one reference.
    assert type(nodes) is kwfx.Block and nodes.thisown
    assert _qencore.RefCountedObject_refCount(nodes) == 1
    assert (_kwfx.Block_blockType(nodes), _kwfx.Block_blockId(nodes)) == (_kwfx.Block_NODES, 1)
    assert _kwfx.Block_checkValidity(nodes) is True
    # Every fetch is a block of its own.
    again = _kwfx.Database_blockById(db, _kwfx.Block_NODES, 1)
    assert again is not nodes and _kwfx.Block_blockId(again) == 1
    del nodes
    assert _kwfx.Block_blockType(again) == _kwfx.Block_NODES
    # A database read from an archive takes no blocks, but the base handle is
    # accepted.
    assert _kwfx.Database_writeBlock(db, again) is False
    assert _kwfx.Database_blockByIndex(db, _kwfx.Block_NODES, 1) is None
    assert _kwfx.Database_blockById(db, _kwfx.Block_NODES, 99) is None
    assert _kwfx.Database_blockByIndex(db, _kwfx.Block_ELEMENTS, 0) is None
    with pytest.raises(OverflowError) as caught:
        _kwfx.Database_blockByIndex(db, _kwfx.Block_NODES, -1)
    assert str(caught.value) == "in method 'Database_blockByIndex', argument 3 of type 'size_t'"

    # Dropping one fetch of a block leaves another fetch of it whole: the
    # state and geometry blocks are valid only while they hold their states.
    for block_type in (_kwfx.Block_STATEINFO, _kwfx.Block_GEOMETRY):
        held = _kwfx.Database_blockByIndex(db, block_type, 0)
        other = _kwfx.Database_blockByIndex(db, block_type, 0)
        del other
        assert _kwfx.Block_checkValidity(held) is True
        other = _kwfx.Database_blockByIndex(db, block_type, 0)
        del held
        assert _kwfx.Block_checkValidity(other) is True
        del other

    # A fetched block outlives its database and file.
    states = _kwfx.Database_blockByIndex(db, _kwfx.Block_STATEINFO, 0)
    geometry = _kwfx.Database_blockByIndex(db, _kwfx.Block_GEOMETRY, 0)
    del db
    assert _kwfx.File_close(f)
    del f
    assert _kwfx.Block_blockType(states) == _kwfx.Block_STATEINFO
    assert _kwfx.Block_checkValidity(states) is True and _kwfx.Block_checkValidity(geometry) is True
    assert _kwfx.Block_checkValidity(again) is True
