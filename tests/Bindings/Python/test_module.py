import os
import subprocess
import sys

import _kwfx
import kwfx
import pytest
import qencore

from conftest import run_python

EXPECTED_CONSTANTS = (
    [("Block_" + n, v) for v, n in enumerate(
        "NODES ELEMENTS GEOMETRY GEOMETRYINFO RESULT RESULTVALUES TRANSFORMATIONRESULT "
        "TRANSFORMATIONRESULTVALUES STATEINFO SET ILLEGAL".split())]
    + [("Database_SIMULATION_TYPE_" + n, v) for v, n in enumerate(
        "STRUCTURAL THERMAL ELECTRIC MAGNETIC FLUID ACOUSTIC DIFFUSION OTHER".split())]
    + [("Database_SOLUTION_TYPE_" + n, v) for v, n in enumerate(
        "STATIC STEADY_STATE VIBRATION BUCKLING TRANSIENT SUPERELEMENT FREQRESPONSE "
        "COMPLEXEIGEN QUASISTATIC OUTPUT SINGULAR OTHER".split())]
    + [("ElementBlock_" + n, v) for v, n in enumerate(
        "POINTS BEAMS BEAMS_3 TRIANGLES TRIANGLES_6 QUADS QUADS_8 QUADS_9 PYRAMIDS PYRAMIDS_13 "
        "TETRAHEDRONS TETRAHEDRONS_10 HEXAHEDRONS HEXAHEDRONS_20 PENTAHEDRONS PENTAHEDRONS_15 "
        "POLYHEDRONS UNKNOWN_ELEMENT".split())]
    + [("ResultBlock_UNKNOWN_TYPE", -1), ("ResultBlock_SCALAR", 0), ("ResultBlock_VECTOR", 1),
       ("ResultBlock_DISPLACEMENT", 2), ("ResultBlock_TENSOR", 3),
       ("ResultBlock_UNKNOWN_MAPPING", -1), ("ResultBlock_NODE_MAPPING", 0),
       ("ResultBlock_ELEMENT_MAPPING", 1), ("ResultBlock_ELEMENT_NODE_MAPPING", 3),
       ("ResultBlock_ELEMENT_FACE_MAPPING", 4),
       ("ResultBlock_STRAINTYPE_NONE", -1), ("ResultBlock_STRAINTYPE_ENGINEERING", 0),
       ("ResultBlock_STRAINTYPE_STANDARD", 1),
       ("ResultValuesBlock_SCALAR1D", 1), ("ResultValuesBlock_VECTOR3D", 3),
       ("ResultValuesBlock_TENSOR6D", 6),
       ("SetBlock_ELEMENT", 0), ("SetBlock_UNKNOWN_ITEM_TYPE", 1)]
    + [("StateInfoBlock_" + n, v) for v, n in enumerate("TIME FREQUENCY LOADCASE OTHER".split())]
)


def test_the_71_constants_in_order():
    constants = [(name, value) for name, value in vars(_kwfx).items()
                 if isinstance(value, int) and not name.startswith("_")]
    assert constants == EXPECTED_CONSTANTS
    assert len(constants) == 71


def test_component_version():
    assert _kwfx.KWFxComponent_version() == 0x30B00
    assert str(_kwfx.KWFxComponent_versionString()) == "3.11.0"


def test_documentation_strings_show_the_flat_calling_form():
    assert _kwfx.File_create.__doc__ == "File_create(File self, Str filename, FileSettings fileSettings) -> bool"
    assert _kwfx.File_isKWFxFile.__doc__ == "File_isKWFxFile(Str filename) -> bool"
    assert _kwfx.new_Case.__doc__ == "new_Case(File file, Str name, int caseId, int databaseId) -> Case"
    assert _kwfx.File_swigregister.__doc__ is None
    # A dispatcher: the member's name for all overloads but the last.
    assert _kwfx.new_Database.__doc__ == (
        "\nDatabase(File file, Str databaseName, int databaseId, "
        "qen::kwfx::Database::SimulationType simulationType, "
        "qen::kwfx::Database::SolutionType solutionType, Str description)\n"
        "Database(File file, Str databaseName, int databaseId, "
        "qen::kwfx::Database::SimulationType simulationType, "
        "qen::kwfx::Database::SolutionType solutionType)\n"
        "Database(File file, Str databaseName, int databaseId, "
        "qen::kwfx::Database::SimulationType simulationType)\n"
        "new_Database(File file, Str databaseName, int databaseId) -> Database\n")
    # The method table's form with the file name, then the password form.
    assert _kwfx.File_open.__doc__ == (
        "File_open(File self, Str filename) -> bool\nFile_open(File self, Str filename, Str password) -> bool")
    assert _kwfx.File_openForAppend.__doc__ == (
        "File_openForAppend(File self, Str filename) -> bool\n"
        "File_openForAppend(File self, Str filename, Str password) -> bool")
    assert kwfx.File.open.__doc__ == (
        "open(File self, Str filename) -> bool\nopen(File self, Str filename, Str password) -> bool")
    assert kwfx.File.openForAppend.__doc__ == (
        "openForAppend(File self, Str filename) -> bool\nopenForAppend(File self, Str filename, Str password) -> bool")


def test_without_the_core_module_strings_are_bare_handles():
    result = run_python(
        "import _kwfx\n"
        "s = _kwfx.KWFxComponent_versionString()\n"
        "print(repr(s).startswith(\"<Swig Object of type 'qen::Str *' at \"))\n"
        "del s\n")
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("True\n")
    assert "swig/python detected a memory leak of type 'qen::Str *', no destructor found." in result.stdout


# Owned handles that a module other than the main one holds go when the
# interpreter ends, after the type table's registrations may have gone;
# whichever binding module was imported first, they are freed, not reported.
@pytest.mark.parametrize("imports", ["import kwfx\nimport qencore\n", "import qencore\nimport kwfx\n"])
def test_handles_a_helper_module_holds_are_freed_at_exit(tmp_path, imports):
    (tmp_path / "helper.py").write_text(
        imports +
        "instance = qencore.initializeCore()\n"
        "assert kwfx.KWFxComponent.initialize(instance)\n"
        "text = qencore.Str('x')\n"
        "value = qencore.Variant([1, 2])\n")
    # Nothing of _kwfx's own is held, which would keep the table alive.
    result = subprocess.run([sys.executable, "-c", "import helper\nprint(helper.text)\n"], cwd=str(tmp_path),
                            capture_output=True, text=True, env=dict(os.environ), timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "x\n"


@pytest.mark.parametrize("action, survives, given", [(0, True, "%d"), (1, True, "%d"), (2, False, "%d"),
                                                    (1, True, "failedAssertAction=%d"),
                                                    (2, False, "failedAssertAction=%d")])
def test_failed_checks_by_the_failed_assert_action(action, survives, given):
    # A bad constructor argument and a bad setter argument: a RuntimeError
    # when the action throws, a refusal when it continues, an abort by default.
    # The action is given by position or by keyword, as README prints it.
    result = run_python(
        "import _kwfx, kwfx, qencore\n"
        "assert _kwfx.KWFxComponent_initialize(qencore.initializeCore(%s))\n"
        "def call(f):\n"
        "    try:\n"
        "        return f()\n"
        "    except RuntimeError as e:\n"
        "        return 'RuntimeError'\n"
        "g = call(lambda: kwfx.GeometryBlock(0))\n"
        "print(g if isinstance(g, str) else g.addElementBlock(0, 1, 1))\n"
        "v = kwfx.ResultValuesBlock(11, kwfx.ResultValuesBlock.VECTOR3D, False)\n"
        "print(call(lambda: v.setResultValues([1, 2, 3, 4])), len(v.resultValues()))\n"
        "print(kwfx.GeometryInfoBlock(0).geometryCountPerState())\n" % (given % action))
    if survives:
        assert result.returncode == 0, result.stderr
        expected = "RuntimeError" if action == 1 else "False"
        assert result.stdout == "%s\n%s 0\n0\n" % (expected, expected)
    else:
        assert result.returncode < 0
        assert "Assertion failed: (geometryCountPerState > 0)" in result.stderr


def test_core_str_handles_are_shared_with_the_format_module():
    # A Str made by the core module passes as a string; a result made here is
    # an instance of the core module's class.
    version = _kwfx.KWFxComponent_versionString()
    assert isinstance(version, qencore.Str)
    assert _kwfx.File_isKWFxFile(qencore.Str("/nonexistent/none.kwfx")) is False


def test_bytes_pass_the_string_check_of_every_dispatcher():
    # Bytes are UTF-8 wherever a Str is taken, with several forms too.
    assert str(qencore.Str("Gr\u00fc\u00dfe".encode())) == "Gr\u00fc\u00dfe"
    names = kwfx.StrStrMap()
    names[b"key"] = b"value"
    assert [(str(k), str(v)) for k, v in names.items()] == [("key", "value")]
    del names[b"key"]
    assert len(names) == 0


@pytest.mark.parametrize("call, error, message", [
    (lambda: _kwfx.FileSettings_compressionLevel_set(_kwfx.new_FileSettings(), 2147483648),
     OverflowError, "in method 'FileSettings_compressionLevel_set', argument 2 of type 'int'"),
    (lambda: _kwfx.FileSettings_compressionLevel_set(_kwfx.new_FileSettings(), "5"),
     TypeError, "in method 'FileSettings_compressionLevel_set', argument 2 of type 'int'"),
    (lambda: _kwfx.FileSettings_binary_set(_kwfx.new_FileSettings(), 1),
     TypeError, "in method 'FileSettings_binary_set', argument 2 of type 'bool'"),
    (lambda: _kwfx.FileSettings_vendorName_set(_kwfx.new_FileSettings(), "vendor"),
     TypeError, "in method 'FileSettings_vendorName_set', argument 2 of type 'qen::Str *'"),
    (lambda: _kwfx.FileSettings_vendorName_set(_kwfx.new_FileSettings(), None),
     ValueError, "invalid null reference in method 'FileSettings_vendorName_set', argument 2 of type 'qen::Str *'"),
    (lambda: _kwfx.File_open(_kwfx.new_File(), None),
     ValueError, "invalid null reference in method 'File_open', argument 2 of type 'qen::Str const &'"),
    (lambda: _kwfx.File_open(_kwfx.new_File(), 7),
     TypeError, "in method 'File_open', argument 2 of type 'qen::Str const &'"),
    # The form is chosen by the number of arguments; each reports its own.
    (lambda: _kwfx.File_open(_kwfx.new_FileSettings(), "x.kwfx"),
     TypeError, "in method 'File_open', argument 1 of type 'qen::kwfx::File *'"),
    (lambda: _kwfx.File_open(_kwfx.new_File(), "x.kwfx", 7),
     TypeError, "in method 'File_open', argument 3 of type 'qen::Str const &'"),
    (lambda: _kwfx.File_openForAppend(_kwfx.new_File(), 7, "pw"),
     TypeError, "in method 'File_openForAppend', argument 2 of type 'qen::Str const &'"),
    (lambda: _kwfx.File_openForAppend(_kwfx.new_File(), "x.kwfx", None),
     ValueError, "invalid null reference in method 'File_openForAppend', argument 3 of type 'qen::Str const &'"),
    (lambda: _kwfx.File_open(_kwfx.new_File(), "x.kwfx", "pw", "more"),
     NotImplementedError, "Wrong number or type of arguments for overloaded function 'File_open'.\n"
     "  Possible C/C++ prototypes are:\n"
     "    qen::kwfx::File::open(qen::Str const &)\n"
     "    qen::kwfx::File::open(qen::Str const &,qen::Str const &)\n"),
    (lambda: _kwfx.File_create(_kwfx.new_File(), "x.kwfx", None),
     ValueError, "invalid null reference in method 'File_create', argument 3 of type 'qen::kwfx::FileSettings const &'"),
    (lambda: _kwfx.File_create(_kwfx.new_File(), "x.kwfx", _kwfx.new_File()),
     TypeError, "in method 'File_create', argument 3 of type 'qen::kwfx::FileSettings const &'"),
    (lambda: _kwfx.KWFxComponent_initialize(_kwfx.new_FileSettings()),
     TypeError, "in method 'KWFxComponent_initialize', argument 1 of type 'qen::Instance *'"),
    # None as self is refused before the call.
    (lambda: _kwfx.File_close(None),
     TypeError, "in method 'File_close', argument 1 of type 'qen::kwfx::File *'"),
    (lambda: _kwfx.FileSettings_binary_get(None),
     TypeError, "in method 'FileSettings_binary_get', argument 1 of type 'qen::kwfx::FileSettings *'"),
    (lambda: _kwfx.FileSettings_compressionLevel_set(None, 3),
     TypeError, "in method 'FileSettings_compressionLevel_set', argument 1 of type 'qen::kwfx::FileSettings *'"),
    (lambda: _kwfx.delete_File(None),
     TypeError, "in method 'delete_File', argument 1 of type 'qen::kwfx::File *'"),
])
def test_argument_errors(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert str(caught.value) == message


def test_argument_counts_and_keywords_are_the_interpreters_errors():
    with pytest.raises(TypeError):
        _kwfx.File_isKWFxFile(_kwfx.new_File(), "x.kwfx")
    with pytest.raises(TypeError):
        _kwfx.File_close()
    with pytest.raises(TypeError):
        _kwfx.File_open(_kwfx.new_File(), filename="x.kwfx")
    # The core module's start takes its keyword, no other.
    with pytest.raises(TypeError):
        qencore.initializeCore(action=1)


def test_true_counts_as_one_for_an_int():
    settings = _kwfx.new_FileSettings()
    _kwfx.FileSettings_compressionLevel_set(settings, True)
    assert _kwfx.FileSettings_compressionLevel_get(settings) == 1


def _group(cls, members, new=True, delete=True):
    names = (["new_" + cls] if new else []) + (["delete_" + cls] if delete else [])
    return names + [cls + "_" + m for m in members.split()] + [cls + "_swigregister"]


ITERATOR = ["delete_SwigPyIterator"] + ["SwigPyIterator_" + m for m in (
    "value incr decr distance equal copy next __next__ previous advance __eq__ __ne__ "
    "__iadd__ __isub__ __add__ __sub__ swigregister").split()]


def _vector(cls, eq):
    names = [cls + "_" + m for m in (
        "iterator __nonzero__ __bool__ __len__ __getslice__ __setslice__ __delslice__ "
        "__delitem__ __getitem__ __setitem__ pop append empty size swap begin end rbegin "
        "rend clear get_allocator pop_back erase").split()]
    names += ["new_" + cls] + [cls + "_" + m for m in
                               "push_back front back assign resize insert reserve capacity".split()]
    return names + ([cls + "___eq__"] if eq else []) + ["delete_" + cls, cls + "_swigregister"]


def _map(cls):
    return ([cls + "_" + m for m in (
        "iterator __nonzero__ __bool__ __len__ __getitem__ __delitem__ has_key keys values "
        "items __contains__ key_iterator value_iterator __setitem__ asdict").split()]
        + ["new_" + cls] + [cls + "_" + m for m in (
            "empty size swap begin end rbegin rend clear get_allocator count erase find "
            "lower_bound upper_bound").split()]
        + ["delete_" + cls, cls + "_swigregister"])


# The module's whole method table, in its group order.
EXPECTED_TABLE = (
    ["SWIG_PyInstanceMethod_New"] + ITERATOR
    + _map("StrStrMap")
    + _vector("IntArr", True) + _vector("UIntArr", True) + _vector("SizeTArr", False)
    + _vector("UCharArr", True) + _vector("ArrUIntArr", True) + _vector("DoubleArr", True)
    + _vector("FloatArr", True) + _vector("ArrDoubleArr", False) + _vector("BoolArr", True)
    + _vector("StrArr", True) + _map("IntDoubleArrMap") + _vector("Vec2dArr", False)
    + [n for cls in ("Vec3dArr", "Vec2fArr", "Vec3fArr", "SymmetricTensorArr", "Mat4dArr",
                     "Color3fArr", "Color4fArr", "VariantArr") for n in _vector(cls, True)]
    + _vector("ImageArr", False) + _map("StrImageMap")
    + ["new_FileSettings"]
    + ["FileSettings_%s_%s" % (m, op) for m in
       ("binary", "compressionLevel", "vendorName", "applicationName", "password") for op in ("set", "get")]
    + ["delete_FileSettings", "FileSettings_swigregister"]
    + _group("Case", "id databaseId name setName description setDescription snapshot setSnapshot "
             "imageCount imageName image addImage properties setProperties derivedResultsDisabled "
             "setDerivedResultsDisabled")
    + _group("File", "open create openForAppend close userTextFileCount userTextFileName "
             "userTextFileContent addUserTextFile databaseCount unusedDatabaseId database "
             "fileCaseCount unusedFileCaseId fileCase settings isKWFxFile")
    + _group("Block", "blockId blockType checkValidity", new=False)
    + _group("Database", "id name writeBlock blockCount blockByIndex blockById")
    + _group("GeometryBlock", "geometryCountPerState stateCount partCount elementBlockIds "
             "setElementBlocks addElementBlock setElementBlocksForState addElementBlockForState "
             "checkValidity")
    + _group("GeometryInfoBlock", "geometryCountPerState partCount partId partName addPartInfo")
    + _group("NodeBlock", "nodeCount nodeIds nodes setNodes allocateNodes addNode nodeIndex")
    + _group("ElementBlock", "elementCount elementNodeCount hasElementIds referNodesByIds "
             "elementGroupCount elementGroupType elementGroupElementCount "
             "elementGroupElementNodeCount elementGroup elementIndices polyhedronsFaceCounts "
             "polyhedronsFaceNodeCounts polyhedronsLocalNodes polyhedronsElementNodeCounts "
             "setElements addElements addElement nodeBlockId setNodeBlockId checkValidity "
             "nodesPerElement isVolumeElement surfacesPerElement elementSurface")
    + _vector("ElementTypeArr", False)
    + _group("ResultBlock", "name setName resultId setResultId resultValuesBlocks "
             "setResultValuesBlocks addResultValuesBlock relativeDisplacementResults "
             "setRelativeDisplacementResults setDefaultDisplacementScaleFactor "
             "defaultDisplacementScaleFactor strainType setStrainType addAttribute attribute "
             "attributeNames resultType resultMapping stateCount stateIndex stateId checkValidity")
    + _group("ResultValuesBlock", "mapToBlockId setMapToBlockId mapToItemIds hasMapToItemIds "
             "dimension resultValues setResultValues allocateResultValues addResultValue1d "
             "addResultValue3d checkValidity")
    + _group("SetItemGroup", "blockId setBlockId blockType setBlockType itemCount itemIdOrIndex "
             "setItems addItems addItem internal_kwfxSetBlockItems")
    + _group("SetBlock", "setId setSetId setName setSetName itemType setItemType totalItemCount "
             "itemGroupCount itemGroup addItemGroup addItem addItems")
    + _group("StateInfoBlock", "addStateInfo stateCount stateIndex stateId stateName "
             "stateReferenceValue stateReferenceValueType addGroupInfo groupCount groupId "
             "groupName groupStateIds checkValidity")
    + _group("TransformationResultBlock", "name setName resultId setResultId "
             "transformationResultValuesBlocks transformationResultValuesBlockCount "
             "addTransformationResultValuesBlock setTransformationResultValuesBlocks stateCount "
             "stateIndex stateId checkValidity")
    + _group("TransformationResultValuesBlock", "mapToBlockId setMapToBlockId matrix setMatrix "
             "checkValidity")
    + ["KWFxComponent_" + m for m in "isInitialized initialize version versionString".split()]
    + ["delete_KWFxComponent", "KWFxComponent_swigregister"]
)

# Entries whose library operations or wrappers are still to come.
EXPECTED_MISSING = set()


def test_expected_table_is_the_whole_module():
    assert len(EXPECTED_TABLE) == 1079 and len(set(EXPECTED_TABLE)) == 1079
    assert EXPECTED_MISSING <= set(EXPECTED_TABLE)


def test_method_table():
    table = [name for name, value in vars(_kwfx).items()
             if callable(value) and not name.startswith("_")]
    assert table == [name for name in EXPECTED_TABLE if name not in EXPECTED_MISSING]
    # Every flat function takes a tuple: a wrong count is reported by the
    # tuple unpacking, naming the function.
    for name in table[1:]:
        if name.endswith(("___eq__", "___ne__", "___add__", "___sub__")):
            # Binary operators give Python's NotImplemented for other operands.
            assert getattr(_kwfx, name)(*[None] * 9) is NotImplemented
            continue
        expected = "swigregister" if name.endswith("_swigregister") else name
        with pytest.raises((TypeError, NotImplementedError)) as caught:
            getattr(_kwfx, name)(*[None] * 9)
        message = str(caught.value)
        assert (message.startswith(expected + " expected")
                or message.startswith("Wrong number or type of arguments for overloaded function '%s'." % name))


def test_container_entry_counts():
    table = [name for name, value in vars(_kwfx).items() if callable(value)]
    for cls, count in [("StrStrMap", 32), ("IntArr", 35), ("SizeTArr", 34), ("ArrDoubleArr", 34),
                       ("BoolArr", 35), ("StrArr", 35), ("IntDoubleArrMap", 32), ("Vec2dArr", 34),
                       ("Vec3fArr", 35), ("VariantArr", 35), ("ImageArr", 34), ("StrImageMap", 32),
                       ("ElementTypeArr", 34)]:
        assert len([n for n in table if n.startswith(cls + "_") or n in ("new_" + cls, "delete_" + cls)]) == count


def test_containers():
    import kwfx
    values = kwfx.IntArr([1, 2, 3])
    assert len(values) == 3 and values[-1] == 3 and list(values[0:2]) == [1, 2]
    assert values == [1, 2, 3] and not values == [1, 2] and not values == [1, 2, 4]
    values.append(4)
    del values[0]
    assert list(values) == [2, 3, 4]
    with pytest.raises(OverflowError):
        values.append(2147483648)
    with pytest.raises(IndexError):
        values[3]
    nested = kwfx.ArrUIntArr([[1, 2], [3]])
    assert nested == [[1, 2], [3]]
    assert kwfx.FloatArr([0.5]) == [0.5]
    with pytest.raises(NotImplementedError, match=r"^Wrong number or type of arguments for overloaded function 'new_IntArr'\.\n  Possible C/C\+\+ prototypes are:\n    std::vector< int >::vector\(\)\n"):
        kwfx.IntArr("not", "numbers", "at", "all")
    types = kwfx.ElementTypeArr([_kwfx.ElementBlock_HEXAHEDRONS, _kwfx.ElementBlock_POINTS])
    assert list(types) == [12, 0]
    mapping = kwfx.IntDoubleArrMap()
    mapping[7] = (1.0, 2.5)
    assert 7 in mapping and mapping[7] == (1.0, 2.5) and len(mapping) == 1


def _xyz(v):
    return (v.x(), v.y(), v.z())


def test_containers_of_core_types():
    import kwfx
    a, b = qencore.Vec3f(1, 2, 3), qencore.Vec3f(4, 5, 6)
    points = kwfx.Vec3fArr([a])
    points.append(b)
    points.append(kwfx.Vec3fArr([a]))
    assert [_xyz(p) for p in points] == [(1, 2, 3), (4, 5, 6), (1, 2, 3)]
    # A vector appended to itself doubles.
    points.append(points)
    assert points == [a, b, a, a, b, a] and not points == [a, b, a]
    with pytest.raises(NotImplementedError) as caught:
        points.append(3)
    assert str(caught.value) == (
        "Wrong number or type of arguments for overloaded function 'Vec3fArr_append'.\n"
        "  Possible C/C++ prototypes are:\n"
        "    std::vector< qen::Vec3f >::append(std::vector< qen::Vec3f >::value_type const &)\n"
        "    std::vector< qen::Vec3f >::append(std::vector< qen::Vec3f,std::allocator< qen::Vec3f > > const &)\n")

    # Str parameters of the map take Python text.
    names = kwfx.StrStrMap()
    names["key"] = "value"
    assert "key" in names and str(names["key"]) == "value" and [str(k) for k in names.keys()] == ["key"]
    assert kwfx.StrArr([qencore.Str("x")]) == [qencore.Str("x")]
    tensors = kwfx.SymmetricTensorArr([qencore.SymmetricTensor(1, 2, 3, 4, 5, 6)])
    assert tensors[0].zx() == 6
    assert kwfx.VariantArr([qencore.Variant(5)]) == [qencore.Variant(5)]
    images = kwfx.ImageArr()
    images.append(qencore.Image())
    assert len(images) == 1 and images[0].width() == 0


def test_documentation_strings_of_containers():
    # Only the destructors of the containers document themselves, except the
    # element type list.
    assert _kwfx.delete_Vec3fArr.__doc__ == "delete_Vec3fArr(Vec3fArr self)"
    assert _kwfx.delete_SwigPyIterator.__doc__ == "delete_SwigPyIterator(SwigPyIterator self)"
    assert _kwfx.SwigPyIterator_next.__doc__ is None and _kwfx.Vec2dArr_swigregister.__doc__ is None
    assert _kwfx.Vec3fArr_append.__doc__ is None and _kwfx.StrStrMap_keys.__doc__ is None
    assert _kwfx.ElementTypeArr_size.__doc__.startswith("ElementTypeArr_size(ElementTypeArr self) -> ")


def _type_records():
    """The records of _kwfx in the shared type table: name -> (readable name, conversions)."""
    import ctypes
    import sys

    class TypeInfo(ctypes.Structure):
        pass

    class CastInfo(ctypes.Structure):
        pass

    class ModuleInfo(ctypes.Structure):
        pass

    TypeInfo._fields_ = [("name", ctypes.c_char_p), ("str", ctypes.c_char_p), ("dcast", ctypes.c_void_p),
                         ("cast", ctypes.POINTER(CastInfo)), ("clientdata", ctypes.c_void_p),
                         ("owndata", ctypes.c_int)]
    CastInfo._fields_ = [("type", ctypes.POINTER(TypeInfo)), ("converter", ctypes.c_void_p),
                         ("next", ctypes.POINTER(CastInfo)), ("prev", ctypes.POINTER(CastInfo))]
    ModuleInfo._fields_ = [("types", ctypes.POINTER(ctypes.POINTER(TypeInfo))), ("size", ctypes.c_size_t),
                           ("next", ctypes.POINTER(ModuleInfo)), ("type_initial", ctypes.c_void_p),
                           ("cast_initial", ctypes.c_void_p), ("clientdata", ctypes.c_void_p)]
    get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
    get_pointer.restype = ctypes.c_void_p
    get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    capsule = sys.modules["swig_runtime_data4"].type_pointer_capsule
    module = ctypes.cast(get_pointer(capsule, b"swig_runtime_data4.type_pointer_capsule"),
                         ctypes.POINTER(ModuleInfo))
    first = ctypes.addressof(module.contents)
    while True:
        types = [module.contents.types[i].contents for i in range(module.contents.size)]
        names = [t.name.decode() for t in types]
        if "_p_qen__kwfx__FileSettings" in names:
            break
        module = module.contents.next
        assert ctypes.addressof(module.contents) != first, "_kwfx is not in the type table"
    records = {}
    for t in types:
        casts, cast = [], t.cast
        while cast:
            casts.append(cast.contents.type.contents.name.decode())
            cast = cast.contents.next
        records[t.name.decode()] = (t.str.decode() if t.str else None, set(casts) - {t.name.decode()})
    return [t.name.decode() for t in types], records


# Records of classes whose wrappers are still to come.
MISSING_RECORDS = set()


def test_type_records():
    names, records = _type_records()
    assert names == sorted(names) and len(names) + len(MISSING_RECORDS) <= 106
    assert not MISSING_RECORDS & set(names)
    assert records["_p_qen__kwfx__File"][0] == "qen::kwfx::File *"
    assert "qen::Str *" in records["_p_qen__Str"][0].split("|")
    # Shared with the core binding module under these names.
    for core in ("Str Instance Image PropertySetCollection Mat4d Vec2d Vec2f Vec3d Vec3f Color3f "
                 "Color4f SymmetricTensor Variant RefCountedObject").split():
        assert "_p_qen__" + core in records
    # Ends of conversions only.
    for core in ("ImageResources LogDestination LogDestinationConsole LogDestinationFile LogManager "
                 "PropertySet SharedMemorySymmetricTensor").split():
        assert records["_p_qen__" + core] == (None, set())
    # Upcasts, each straight to its base.
    blocks = {"_p_qen__kwfx__" + c for c in (
        "NodeBlock ElementBlock GeometryBlock GeometryInfoBlock ResultBlock ResultValuesBlock "
        "TransformationResultBlock TransformationResultValuesBlock StateInfoBlock SetBlock").split()}
    assert records["_p_qen__kwfx__Block"][1] == blocks
    # The set item group is no block.
    assert records["_p_qen__RefCountedObject"][1] == blocks | {"_p_qen__kwfx__" + c for c in (
        "File Case Database Block SetItemGroup").split()} | {
        "_p_qen__" + c for c in ("Image Instance PropertySet PropertySetCollection ImageResources LogManager "
                                 "LogDestination LogDestinationConsole LogDestinationFile").split()}
    assert records["_p_qen__SymmetricTensor"][1] == {"_p_qen__SharedMemorySymmetricTensor"}
    assert sum(len(casts) for _, casts in records.values()) == 10 + 24 + 1
    assert records["_p_KWFxSetBlockItems"] == ("KWFxSetBlockItems *", set())
