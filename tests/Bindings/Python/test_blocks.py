import array

import _kwfx
import _qencore
import kwfx
import numpy
import pytest
import qencore

from conftest import text

UNDEFINED_SIZE_T = 18446744073709551615
INT_VEC = "std::vector< int,std::allocator< int > >"
FLOAT_VEC = "std::vector< float,std::allocator< float > >"
VEC3F_VEC = "std::vector< qen::Vec3f,std::allocator< qen::Vec3f > >"
TYPE_VEC = ("std::vector< qen::kwfx::ElementBlock::ElementType,"
            "std::allocator< qen::kwfx::ElementBlock::ElementType > >")
ET = "qen::kwfx::ElementBlock::ElementType"


@pytest.fixture(autouse=True)
def component(instance):
    """Failed checks of the library are logged and the call goes on."""


def overload_error(name, *prototypes):
    return ("Wrong number or type of arguments for overloaded function '%s'.\n"
            "  Possible C/C++ prototypes are:\n" % name
            + "".join("    %s\n" % p for p in prototypes))


DISPATCHER_DOCS = {
    "NodeBlock_setNodes": [
        "setNodes(FloatArr coordinates, IntArr nodeIds) -> bool",
        "setNodes(FloatArr coordinates) -> bool",
        "setNodes(Vec3fArr coordinates, IntArr nodeIds) -> bool",
        "NodeBlock_setNodes(NodeBlock self, Vec3fArr coordinates) -> bool"],
    "NodeBlock_addNode": [
        "addNode(float x, float y, float z, int nodeId=-1) -> bool",
        "addNode(float x, float y, float z) -> bool",
        "addNode(Vec3f node, int nodeId=-1) -> bool",
        "NodeBlock_addNode(NodeBlock self, Vec3f node) -> bool"],
    "ElementBlock_setElements": [
        "setElements(ElementTypeArr elementTypes, IntArr elementNodes, IntArr elementIds)",
        "ElementBlock_setElements(ElementBlock self, ElementTypeArr elementTypes, IntArr elementNodes)"],
    "ElementBlock_addElements": [
        "addElements(%s elementType, IntArr elementNodes, IntArr elementIds) -> bool" % ET,
        "addElements(%s elementType, IntArr elementNodes) -> bool" % ET,
        "addElements(%s elementType, size_t elementNodeCount) -> bool" % ET,
        "ElementBlock_addElements(ElementBlock self, %s elementType, size_t elementNodeCount) -> bool" % ET],
    "ElementBlock_addElement": [
        "addElement(%s elementType, IntArr elementNodes, int elementId=-1) -> bool" % ET,
        "addElement(%s elementType, IntArr elementNodes) -> bool" % ET,
        "addElement(%s elementType, size_t count, int elementId=-1) -> bool" % ET,
        "ElementBlock_addElement(ElementBlock self, %s elementType, size_t count) -> bool" % ET],
    "ResultBlock_setResultValuesBlocks": [
        "setResultValuesBlocks(IntArr resultValuesBlockIds, int stateId=1) -> bool",
        "ResultBlock_setResultValuesBlocks(ResultBlock self, IntArr resultValuesBlockIds) -> bool"],
    "ResultBlock_addResultValuesBlock": [
        "addResultValuesBlock(int resultValuesBlockId, int stateId=1) -> bool",
        "ResultBlock_addResultValuesBlock(ResultBlock self, int resultValuesBlockId) -> bool"],
    "ResultValuesBlock_setResultValues": [
        "setResultValues(FloatArr resultValues, IntArr mapToItemIds) -> bool",
        "ResultValuesBlock_setResultValues(ResultValuesBlock self, FloatArr resultValues) -> bool"],
    "ResultValuesBlock_addResultValue1d": [
        "addResultValue1d(float scalarResultValue, int mapToItemId=-1) -> bool",
        "ResultValuesBlock_addResultValue1d(ResultValuesBlock self, float scalarResultValue) -> bool"],
    "ResultValuesBlock_addResultValue3d": [
        "addResultValue3d(float vectorResultValueX, float vectorResultValueY, float vectorResultValueZ, "
        "int mapToItemId=-1) -> bool",
        "ResultValuesBlock_addResultValue3d(ResultValuesBlock self, float vectorResultValueX, "
        "float vectorResultValueY, float vectorResultValueZ) -> bool"],
    "TransformationResultBlock_addTransformationResultValuesBlock": [
        "addTransformationResultValuesBlock(int transformationResultValuesBlockId, int stateId=1) -> bool",
        "TransformationResultBlock_addTransformationResultValuesBlock(TransformationResultBlock self, "
        "int transformationResultValuesBlockId) -> bool"],
    "TransformationResultBlock_setTransformationResultValuesBlocks": [
        "setTransformationResultValuesBlocks(IntArr transformationResultValuesBlockIds, int stateId=1) -> bool",
        "TransformationResultBlock_setTransformationResultValuesBlocks(TransformationResultBlock self, "
        "IntArr transformationResultValuesBlockIds) -> bool"],
    "SetBlock_itemGroup": [
        "itemGroup(size_t index) -> SetItemGroup",
        "SetBlock_itemGroup(SetBlock self, size_t index) -> SetItemGroup"],
}

PLAIN_DOCS = [
    "new_NodeBlock(int blockId, bool withNodeIds) -> NodeBlock",
    "delete_NodeBlock(NodeBlock self)",
    "NodeBlock_nodes(NodeBlock self) -> Vec3fArr",
    "new_StateInfoBlock() -> StateInfoBlock",
    "StateInfoBlock_addStateInfo(StateInfoBlock self, int stateId, Str stateName, float stateReferenceValue, "
    "qen::kwfx::StateInfoBlock::ReferenceValueType referenceValueType) -> bool",
    "StateInfoBlock_groupStateIds(StateInfoBlock self, size_t groupIndex) -> IntArr",
    "ElementBlock_elementGroup(ElementBlock self, size_t groupIndex, IntArr elementNodes, IntArr elementIds) -> bool",
    "ElementBlock_elementSurface(%s elementType, size_t surfaceIndex) -> UIntArr" % ET,
    "GeometryInfoBlock_addPartInfo(GeometryInfoBlock self, size_t geometryIndex, int id, Str name)",
    "ResultBlock_stateIndex(ResultBlock self, int stateId) -> size_t",
    "ResultBlock_attributeNames(ResultBlock self) -> StrArr",
    "TransformationResultValuesBlock_mapToBlockId(TransformationResultValuesBlock self) -> int",
    "TransformationResultValuesBlock_matrix(TransformationResultValuesBlock self) -> Mat4d",
    "SetItemGroup_internal_kwfxSetBlockItems(SetItemGroup self) -> KWFxSetBlockItems *",
    "SetBlock_addItems(SetBlock self, size_t itemCount, int itemGroupId)",
]


def test_documentation_strings():
    for name, lines in DISPATCHER_DOCS.items():
        assert getattr(_kwfx, name).__doc__ == "\n" + "".join(line + "\n" for line in lines), name
    for doc in PLAIN_DOCS:
        name = doc[:doc.index("(")]
        assert getattr(_kwfx, name).__doc__ == doc


def vec(x, y, z):
    return qencore.Vec3f(x, y, z)


def coords(block):
    return [(_qencore.Vec3f_x(v), _qencore.Vec3f_y(v), _qencore.Vec3f_z(v)) for v in _kwfx.NodeBlock_nodes(block)]


@pytest.mark.parametrize("with_ids, args, nodes, ids", [
    (False, ([0, 1, 2, 3, 4, 5],), [(0, 1, 2), (3, 4, 5)], ()),
    (False, (kwfx.FloatArr([1, 2, 3]),), [(1, 2, 3)], ()),
    (False, ([vec(1, 2, 3)],), [(1, 2, 3)], ()),
    (True, ((vec(1, 2, 3), vec(4, 5, 6)), [10, 20]), [(1, 2, 3), (4, 5, 6)], (10, 20)),
    (True, ([7, 8, 9], kwfx.IntArr([5])), [(7, 8, 9)], (5,)),
])
def test_set_nodes_forms(with_ids, args, nodes, ids):
    block = _kwfx.new_NodeBlock(1, with_ids)
    assert _kwfx.NodeBlock_setNodes(block, *args) is True
    assert coords(block) == nodes
    assert _kwfx.NodeBlock_nodeIds(block) == ids
    assert _kwfx.NodeBlock_nodeCount(block) == len(nodes)


def test_empty_sequences_choose_by_count(capfd):
    # [] takes the float form, [], [] the Vec3f form (an empty sequence
    # passes the Vec3fArr check); the library reports the empty input.
    block = _kwfx.new_NodeBlock(1, False)
    capfd.readouterr()
    assert _kwfx.NodeBlock_setNodes(block, []) is False
    assert "setNodes(const std::vector<float>&" in capfd.readouterr().err
    assert _kwfx.NodeBlock_setNodes(block, [], []) is False
    assert "setNodes(const std::vector<qen::Vec3f>&" in capfd.readouterr().err


def _generator():
    yield 1.5
    yield 2.0


# What a vector parameter takes besides its container: a flat sequence with a
# length and indexing whose items are Python numbers of the element's kind.
@pytest.mark.parametrize("values, stored", [
    ([1.5, 2], (1.5, 2.0)),
    ((1.5, 2), (1.5, 2.0)),
    (range(2), (0.0, 1.0)),
    (array.array("f", [1.5, 2]), (1.5, 2.0)),
    (numpy.array([1.5, 2.0]), (1.5, 2.0)),
    (numpy.array([[1.5, 2.0]], dtype=numpy.float32).ravel().astype(numpy.float64), (1.5, 2.0)),
    (numpy.array([1.5, 2.0], dtype=numpy.float32).tolist(), (1.5, 2.0)),
])
def test_float_vectors_take_flat_sequences_of_numbers(values, stored):
    block = kwfx.ResultValuesBlock(1, kwfx.ResultValuesBlock.SCALAR1D, False)
    assert block.setResultValues(values) is True
    assert block.resultValues() == stored


@pytest.mark.parametrize("values", [
    _generator(),
    {1.5, 2.0},
    [(1.5, 2.0)],
    "12",
    numpy.array([1.5, 2.0], dtype=numpy.float32),
    numpy.array([[1.5, 2.0]]),
    [numpy.float32(1.5)],
    [numpy.int64(1)],
], ids=["generator", "set", "list of tuples", "str", "numpy float32", "numpy 2-D", "numpy float32 items",
        "numpy int64 items"])
def test_float_vectors_refuse_other_forms(values):
    block = kwfx.ResultValuesBlock(1, kwfx.ResultValuesBlock.SCALAR1D, False)
    with pytest.raises(NotImplementedError):
        block.setResultValues(values)
    assert block.resultValues() == ()


def test_int_vectors_take_python_ints_only():
    block = kwfx.GeometryBlock(1)
    for accepted in ([2], (2,), range(2, 3), [True], numpy.array([2], dtype=numpy.int32).tolist()):
        assert block.setElementBlocksForState(0, accepted, 1, []) is True
    for refused in ([2.0], (i for i in [2]), numpy.array([2], dtype=numpy.int32), numpy.array([2])):
        with pytest.raises(TypeError):
            block.setElementBlocksForState(0, refused, 1, [])


def test_add_node_forms():
    block = _kwfx.new_NodeBlock(2, True)
    assert _kwfx.NodeBlock_allocateNodes(block, 4)
    assert _kwfx.NodeBlock_addNode(block, vec(1, 2, 3), 11)
    assert _kwfx.NodeBlock_addNode(block, 4, 5, 6, 12)
    assert coords(block) == [(1, 2, 3), (4, 5, 6)]
    assert _kwfx.NodeBlock_nodeIds(block) == (11, 12)
    assert _kwfx.NodeBlock_nodeIndex(block, 12) == 1
    plain = _kwfx.new_NodeBlock(3, False)
    assert _kwfx.NodeBlock_allocateNodes(plain, 2)
    assert _kwfx.NodeBlock_addNode(plain, 1, 2, 3)
    assert _kwfx.NodeBlock_addNode(plain, vec(0.5, 0.25, 0.125))
    assert coords(plain) == [(1, 2, 3), (0.5, 0.25, 0.125)]


SET_NODES = overload_error(
    "NodeBlock_setNodes",
    "qen::kwfx::NodeBlock::setNodes(%s const &,%s const &)" % (FLOAT_VEC, INT_VEC),
    "qen::kwfx::NodeBlock::setNodes(%s const &)" % FLOAT_VEC,
    "qen::kwfx::NodeBlock::setNodes(%s const &,%s const &)" % (VEC3F_VEC, INT_VEC),
    "qen::kwfx::NodeBlock::setNodes(%s const &)" % VEC3F_VEC)
ADD_NODE = overload_error(
    "NodeBlock_addNode", "qen::kwfx::NodeBlock::addNode(float,float,float,int)",
    "qen::kwfx::NodeBlock::addNode(float,float,float)", "qen::kwfx::NodeBlock::addNode(qen::Vec3f,int)",
    "qen::kwfx::NodeBlock::addNode(qen::Vec3f)")
SET_ELEMENTS = overload_error(
    "ElementBlock_setElements",
    "qen::kwfx::ElementBlock::setElements(%s const &,%s const &,%s const &)" % (TYPE_VEC, INT_VEC, INT_VEC),
    "qen::kwfx::ElementBlock::setElements(%s const &,%s const &)" % (TYPE_VEC, INT_VEC))
ADD_ELEMENTS = overload_error(
    "ElementBlock_addElements",
    "qen::kwfx::ElementBlock::addElements(%s,%s const &,%s const &)" % (ET, INT_VEC, INT_VEC),
    "qen::kwfx::ElementBlock::addElements(%s,%s const &)" % (ET, INT_VEC),
    "qen::kwfx::ElementBlock::addElements(%s,int const *,size_t,int const *)" % ET,
    "qen::kwfx::ElementBlock::addElements(%s,int const *,size_t)" % ET)
ADD_ELEMENT = overload_error(
    "ElementBlock_addElement",
    "qen::kwfx::ElementBlock::addElement(%s,%s const &,int)" % (ET, INT_VEC),
    "qen::kwfx::ElementBlock::addElement(%s,%s const &)" % (ET, INT_VEC),
    "qen::kwfx::ElementBlock::addElement(%s,int const *,size_t,int)" % ET,
    "qen::kwfx::ElementBlock::addElement(%s,int const *,size_t)" % ET)


def _overload(name, first, second):
    # A dispatcher over a member with one trailing default.
    cls, method = name.split("_", 1)
    return overload_error(name, "qen::kwfx::%s::%s(%s,%s)" % (cls, method, first, second),
                          "qen::kwfx::%s::%s(%s)" % (cls, method, first))


@pytest.fixture
def blocks():
    group = _kwfx.new_SetItemGroup()
    return dict(
        node=_kwfx.new_NodeBlock(1, False), element=_kwfx.new_ElementBlock(2, False, False),
        geometry=_kwfx.new_GeometryBlock(1), info=_kwfx.new_GeometryInfoBlock(1),
        state=_kwfx.new_StateInfoBlock(), result=_kwfx.new_ResultBlock(3, 0, 0),
        values=_kwfx.new_ResultValuesBlock(4, 1, False), transformation=_kwfx.new_TransformationResultBlock(5),
        matrix=_kwfx.new_TransformationResultValuesBlock(6), set=_kwfx.new_SetBlock(7, True), group=group)


# Each call with the exception and its exact text.
ERRORS = [
    # Dispatchers: no form matches (a range failure included).
    (lambda b: _kwfx.NodeBlock_setNodes(b["node"], [1.0], [1], 2), NotImplementedError, SET_NODES),
    (lambda b: _kwfx.NodeBlock_setNodes(b["node"], ["x"]), NotImplementedError, SET_NODES),
    (lambda b: _kwfx.NodeBlock_setNodes(b["node"], [1e39]), NotImplementedError, SET_NODES),
    (lambda b: _kwfx.NodeBlock_addNode(b["node"], 1.0, 2.0, 1e39), NotImplementedError, ADD_NODE),
    (lambda b: _kwfx.NodeBlock_addNode(b["node"], 1.0, 2.0, 3.0, 2147483648), NotImplementedError, ADD_NODE),
    (lambda b: _kwfx.NodeBlock_addNode(b["element"], vec(1, 2, 3)), NotImplementedError, ADD_NODE),
    (lambda b: _kwfx.ElementBlock_setElements(b["element"], [3], [0, 1, 2]), NotImplementedError, SET_ELEMENTS),
    (lambda b: _kwfx.ElementBlock_setElements(b["element"], (3,), [0, 1, 2], []), NotImplementedError,
     SET_ELEMENTS),
    (lambda b: _kwfx.ElementBlock_addElements(b["element"], 3, -1), NotImplementedError, ADD_ELEMENTS),
    (lambda b: _kwfx.ElementBlock_addElement(b["element"], 3, [0, 1, 2], 2147483648), NotImplementedError,
     ADD_ELEMENT),
    (lambda b: _kwfx.ResultBlock_addResultValuesBlock(b["result"], 3.0), NotImplementedError,
     _overload("ResultBlock_addResultValuesBlock", "int", "int")),
    (lambda b: _kwfx.ResultBlock_setResultValuesBlocks(b["result"], [1], "2"), NotImplementedError,
     _overload("ResultBlock_setResultValuesBlocks", INT_VEC + " const &", "int")),
    (lambda b: _kwfx.ResultValuesBlock_addResultValue1d(b["values"], 1e39), NotImplementedError,
     _overload("ResultValuesBlock_addResultValue1d", "float", "int")),
    (lambda b: _kwfx.ResultValuesBlock_addResultValue3d(b["values"], 1, 2), NotImplementedError,
     _overload("ResultValuesBlock_addResultValue3d", "float,float,float", "int")),
    (lambda b: _kwfx.ResultValuesBlock_setResultValues(b["values"], [1.0], [1.0]), NotImplementedError,
     _overload("ResultValuesBlock_setResultValues", FLOAT_VEC + " const &", INT_VEC + " const &")),
    (lambda b: _kwfx.TransformationResultBlock_addTransformationResultValuesBlock(b["transformation"], None),
     NotImplementedError, _overload("TransformationResultBlock_addTransformationResultValuesBlock", "int", "int")),
    (lambda b: _kwfx.TransformationResultBlock_setTransformationResultValuesBlocks(b["transformation"], 1),
     NotImplementedError,
     _overload("TransformationResultBlock_setTransformationResultValuesBlocks", INT_VEC + " const &", "int")),
    (lambda b: _kwfx.SetBlock_itemGroup(b["set"], -1), NotImplementedError,
     overload_error("SetBlock_itemGroup", "qen::kwfx::SetBlock::itemGroup(size_t)",
                    "qen::kwfx::SetBlock::itemGroup(size_t) const")),
    # None for a reference or vector parameter passes the dispatcher's check.
    (lambda b: _kwfx.NodeBlock_setNodes(b["node"], None), ValueError,
     "invalid null reference in method 'NodeBlock_setNodes', argument 2 of type '%s const &'" % FLOAT_VEC),
    (lambda b: _kwfx.NodeBlock_setNodes(b["node"], None, []), ValueError,
     "invalid null reference in method 'NodeBlock_setNodes', argument 2 of type '%s const &'" % VEC3F_VEC),
    (lambda b: _kwfx.NodeBlock_addNode(b["node"], None), ValueError,
     "invalid null reference in method 'NodeBlock_addNode', argument 2 of type 'qen::Vec3f'"),
    (lambda b: _kwfx.ElementBlock_setElements(b["element"], None, [0]), ValueError,
     "invalid null reference in method 'ElementBlock_setElements', argument 2 of type '%s const &'" % TYPE_VEC),
    (lambda b: _kwfx.ResultValuesBlock_setResultValues(b["values"], None), ValueError,
     "invalid null reference in method 'ResultValuesBlock_setResultValues', argument 2 of type '%s const &'"
     % FLOAT_VEC),
    (lambda b: _kwfx.StateInfoBlock_addGroupInfo(b["state"], 1, "g", None), ValueError,
     "invalid null reference in method 'StateInfoBlock_addGroupInfo', argument 4 of type '%s const &'" % INT_VEC),
    (lambda b: _kwfx.SetItemGroup_setItems(b["group"], None), ValueError,
     "invalid null reference in method 'SetItemGroup_setItems', argument 2 of type '%s const &'" % INT_VEC),
    (lambda b: _kwfx.TransformationResultValuesBlock_setMatrix(b["matrix"], None), ValueError,
     "invalid null reference in method 'TransformationResultValuesBlock_setMatrix', argument 2 of type "
     "'qen::Mat4d const &'"),
    (lambda b: _kwfx.SetBlock_addItemGroup(b["set"], None), ValueError,
     "invalid null reference in method 'SetBlock_addItemGroup', argument 2 of type 'qen::kwfx::SetItemGroup *'"),
    # Output parameters take an IntArr only.
    (lambda b: _kwfx.ElementBlock_elementGroup(b["element"], 0, [], None), TypeError,
     "in method 'ElementBlock_elementGroup', argument 3 of type '%s *'" % INT_VEC),
    (lambda b: _kwfx.ElementBlock_elementIndices(b["element"], 0, (1,)), TypeError,
     "in method 'ElementBlock_elementIndices', argument 3 of type '%s *'" % INT_VEC),
    (lambda b: _kwfx.ElementBlock_polyhedronsLocalNodes(b["element"], 0, kwfx.FloatArr()), TypeError,
     "in method 'ElementBlock_polyhedronsLocalNodes', argument 3 of type '%s *'" % INT_VEC),
    # Plain argument errors.
    (lambda b: _kwfx.new_NodeBlock(1, 1), TypeError, "in method 'new_NodeBlock', argument 2 of type 'bool'"),
    (lambda b: _kwfx.new_SetBlock(1, 1), TypeError, "in method 'new_SetBlock', argument 2 of type 'bool'"),
    (lambda b: _kwfx.GeometryBlock_partCount(b["geometry"], -1, 0), OverflowError,
     "in method 'GeometryBlock_partCount', argument 2 of type 'size_t'"),
    (lambda b: _kwfx.ResultBlock_stateId(b["result"], -1), OverflowError,
     "in method 'ResultBlock_stateId', argument 2 of type 'size_t'"),
    (lambda b: _kwfx.ResultBlock_setDefaultDisplacementScaleFactor(b["result"], 1e39), OverflowError,
     "in method 'ResultBlock_setDefaultDisplacementScaleFactor', argument 2 of type 'float'"),
    (lambda b: _kwfx.ResultBlock_resultId(b["values"]), TypeError,
     "in method 'ResultBlock_resultId', argument 1 of type 'qen::kwfx::ResultBlock const *'"),
    (lambda b: _kwfx.NodeBlock_nodeIndex(b["element"], 1), TypeError,
     "in method 'NodeBlock_nodeIndex', argument 1 of type 'qen::kwfx::NodeBlock *'"),
    (lambda b: _kwfx.StateInfoBlock_addStateInfo(b["state"], 1, 5, 1e39, 99), TypeError,
     "in method 'StateInfoBlock_addStateInfo', argument 3 of type 'qen::Str const &'"),
    (lambda b: _kwfx.SetBlock_addItemGroup(b["set"], b["node"]), TypeError,
     "in method 'SetBlock_addItemGroup', argument 2 of type 'qen::kwfx::SetItemGroup *'"),
    (lambda b: _kwfx.ElementBlock_nodesPerElement("hex"), TypeError,
     "in method 'ElementBlock_nodesPerElement', argument 1 of type '%s'" % ET),
    (lambda b: _kwfx.SetBlock_addItems(b["set"], -1, 1), OverflowError,
     "in method 'SetBlock_addItems', argument 3 of type 'size_t'"),
    # Forms whose arrays Python cannot give are refused before the call.
    (lambda b: _kwfx.SetBlock_addItems(b["set"], 2, 1), ValueError,
     "in method 'SetBlock_addItems', the items of a raw array cannot be given from Python: "
     "add them with SetBlock_addItem or SetItemGroup_addItems"),
    (lambda b: _kwfx.ElementBlock_addElements(b["element"], 3, 3), ValueError,
     "in method 'ElementBlock_addElements', the element nodes of a raw array cannot be given from Python: "
     "pass them as an IntArr, addElements(elementType, elementNodes[, elementIds])"),
    (lambda b: _kwfx.ElementBlock_addElement(b["element"], 3, 3, 7), ValueError,
     "in method 'ElementBlock_addElement', the element nodes of a raw array cannot be given from Python: "
     "pass them as an IntArr, addElement(elementType, elementNodes[, elementId])"),
    (lambda b: _kwfx.ElementBlock_addElement(b["element"], 3, 0), ValueError,
     "in method 'ElementBlock_addElement', the element nodes of a raw array cannot be given from Python: "
     "pass them as an IntArr, addElement(elementType, elementNodes[, elementId])"),
]


@pytest.mark.parametrize("call, error, message", ERRORS)
def test_argument_errors(blocks, call, error, message):
    with pytest.raises(error) as caught:
        call(blocks)
    assert str(caught.value) == message


def test_argument_counts(blocks):
    for call in (lambda: _kwfx.new_StateInfoBlock(1), lambda: _kwfx.new_SetItemGroup(1),
                 lambda: _kwfx.NodeBlock_nodeCount(), lambda: _kwfx.SetBlock_addItems(blocks["set"], 0)):
        with pytest.raises(TypeError, match=r" expected "):
            call()


def test_failed_calls_leave_the_block_unchanged(blocks):
    element = blocks["element"]
    with pytest.raises(ValueError):
        _kwfx.ElementBlock_addElements(element, _kwfx.ElementBlock_TRIANGLES, 3)
    with pytest.raises(ValueError):
        _kwfx.SetBlock_addItems(blocks["set"], 1, 9)
    assert _kwfx.ElementBlock_elementCount(element) == 0
    assert _kwfx.SetBlock_itemGroupCount(blocks["set"]) == 0


def test_element_type_facts():
    assert _kwfx.ElementBlock_nodesPerElement(_kwfx.ElementBlock_HEXAHEDRONS) == 8
    assert _kwfx.ElementBlock_nodesPerElement(_kwfx.ElementBlock_POLYHEDRONS) == UNDEFINED_SIZE_T
    assert _kwfx.ElementBlock_nodesPerElement(99) == 0
    assert _kwfx.ElementBlock_isVolumeElement(_kwfx.ElementBlock_TETRAHEDRONS) is True
    assert _kwfx.ElementBlock_surfacesPerElement(_kwfx.ElementBlock_HEXAHEDRONS) == 6
    assert _kwfx.ElementBlock_elementSurface(_kwfx.ElementBlock_QUADS_9, 0) == (0, 4, 1, 5, 2, 6, 3, 7)


def test_element_groups_and_output_parameters():
    block = _kwfx.new_ElementBlock(2, True, False)
    _kwfx.ElementBlock_setNodeBlockId(block, 1)
    types = kwfx.ElementTypeArr([_kwfx.ElementBlock_TRIANGLES, _kwfx.ElementBlock_QUADS])
    assert _kwfx.ElementBlock_setElements(block, types, [0, 1, 2, 0, 1, 2, 3], (10, 11)) is None
    assert _kwfx.ElementBlock_addElements(block, _kwfx.ElementBlock_QUADS, kwfx.IntArr([4, 5, 6, 7]), [12])
    assert _kwfx.ElementBlock_addElement(block, _kwfx.ElementBlock_BEAMS, (1, 2), 13)
    assert _kwfx.ElementBlock_elementCount(block) == 4
    assert _kwfx.ElementBlock_elementGroupCount(block) == 3
    assert _kwfx.ElementBlock_elementGroupType(block, 1) == _kwfx.ElementBlock_QUADS
    assert _kwfx.ElementBlock_elementGroupElementCount(block, 1) == 2
    nodes, ids = kwfx.IntArr([99]), kwfx.IntArr()
    assert _kwfx.ElementBlock_elementGroup(block, 1, nodes, ids) is True
    assert list(nodes) == [0, 1, 2, 3, 4, 5, 6, 7] and list(ids) == [11, 12]
    # Connectivity only; a group that does not exist leaves the container as it was.
    assert _kwfx.ElementBlock_elementGroup(block, 0, nodes, None) is True
    assert list(nodes) == [0, 1, 2]
    assert _kwfx.ElementBlock_elementGroup(block, 5, nodes, None) is False
    assert list(nodes) == [0, 1, 2]
    assert _kwfx.ElementBlock_elementGroup(block, 0, None, ids) is False
    indices = kwfx.IntArr()
    assert _kwfx.ElementBlock_elementIndices(block, 1, indices) is True
    assert list(indices)[0] == 1
    assert _kwfx.ElementBlock_elementIndices(block, 1, None) is False
    assert _kwfx.ElementBlock_checkValidity(block) is True

    plain = _kwfx.new_ElementBlock(3, False, False)
    assert _kwfx.ElementBlock_addElement(plain, _kwfx.ElementBlock_TRIANGLES, (4, 5, 6)) is True
    assert _kwfx.ElementBlock_hasElementIds(plain) is False
    assert _kwfx.ElementBlock_referNodesByIds(plain) is False
    assert _kwfx.ElementBlock_elementNodeCount(plain) == 3


def test_geometry_and_state_blocks():
    geometry = _kwfx.new_GeometryBlock(2)
    assert _kwfx.GeometryBlock_setElementBlocks(geometry, 0, [2, 3], [1, 2])
    assert _kwfx.GeometryBlock_addElementBlock(geometry, 1, 4, 3)
    assert _kwfx.GeometryBlock_elementBlockIds(geometry, 0, 0) == (2, 3)
    assert _kwfx.GeometryBlock_partCount(geometry, 1, 0) == 1
    assert _kwfx.GeometryBlock_geometryCountPerState(geometry) == 2
    assert _kwfx.Block_blockId(geometry) == 1
    assert _kwfx.Block_blockType(geometry) == _kwfx.Block_GEOMETRY

    info = _kwfx.new_GeometryInfoBlock(1)
    _kwfx.GeometryInfoBlock_addPartInfo(info, 0, 7, "wing")
    _kwfx.GeometryInfoBlock_addPartInfo(info, 0, 8, b"tail")
    assert [_kwfx.GeometryInfoBlock_partId(info, 0, i) for i in range(2)] == [7, 8]
    assert text(_kwfx.GeometryInfoBlock_partName(info, 0, 1)) == "tail"

    state = _kwfx.new_StateInfoBlock()
    # A NUL is refused, as every character XML cannot carry, not cut there.
    assert _kwfx.StateInfoBlock_addStateInfo(state, 1, "load\0ignored", 0.5, _kwfx.StateInfoBlock_LOADCASE) is False
    assert _kwfx.StateInfoBlock_addStateInfo(state, 1, "load", 0.5, _kwfx.StateInfoBlock_LOADCASE)
    assert _kwfx.StateInfoBlock_addStateInfo(state, 2, b"t=1", 1, _kwfx.StateInfoBlock_TIME)
    assert _kwfx.StateInfoBlock_addGroupInfo(state, 5, "all", kwfx.IntArr([1, 2]))
    assert text(_kwfx.StateInfoBlock_stateName(state, 0)) == "load"
    assert text(_kwfx.StateInfoBlock_stateName(state, 1)) == "t=1"
    assert _kwfx.StateInfoBlock_stateReferenceValue(state, 0) == 0.5
    assert _kwfx.StateInfoBlock_stateReferenceValueType(state, 0) == _kwfx.StateInfoBlock_LOADCASE
    assert _kwfx.StateInfoBlock_stateIndex(state, 2) == 1
    assert _kwfx.StateInfoBlock_stateIndex(state, 99) == UNDEFINED_SIZE_T
    assert _kwfx.StateInfoBlock_groupStateIds(state, 0) == (1, 2)
    assert text(_kwfx.StateInfoBlock_groupName(state, 0)) == "all"
    assert _kwfx.StateInfoBlock_checkValidity(state) is True


def test_result_defaults_and_values():
    result = _kwfx.new_ResultBlock(3, _kwfx.ResultBlock_VECTOR, _kwfx.ResultBlock_NODE_MAPPING)
    assert _kwfx.ResultBlock_setResultValuesBlocks(result, [3, 4]) is True
    assert _kwfx.ResultBlock_setResultValuesBlocks(result, kwfx.IntArr([5]), 2) is True
    assert _kwfx.ResultBlock_addResultValuesBlock(result, 6) is True
    assert [_kwfx.ResultBlock_stateId(result, i) for i in range(_kwfx.ResultBlock_stateCount(result))] == [1, 2]
    assert _kwfx.ResultBlock_resultValuesBlocks(result, 0) == (3, 4, 6)
    assert _kwfx.ResultBlock_resultValuesBlocks(result, 1) == (5,)
    assert _kwfx.ResultBlock_attributeNames(result) == ()
    _kwfx.ResultBlock_addAttribute(result, "unit", "mm")
    assert [text(n) for n in _kwfx.ResultBlock_attributeNames(result)] == ["unit"]
    assert text(_kwfx.ResultBlock_attribute(result, "unit")) == "mm"
    _kwfx.ResultBlock_setDefaultDisplacementScaleFactor(result, float("inf"))
    assert _kwfx.ResultBlock_defaultDisplacementScaleFactor(result) == float("inf")

    values = _kwfx.new_ResultValuesBlock(4, _kwfx.ResultValuesBlock_SCALAR1D, False)
    assert _kwfx.ResultValuesBlock_setMapToBlockId(values, 1, _kwfx.Block_NODES)
    assert _kwfx.ResultValuesBlock_setResultValues(values, [1.0, 2.0]) is True
    assert _kwfx.ResultValuesBlock_resultValues(values) == (1.0, 2.0)
    assert _kwfx.ResultValuesBlock_mapToItemIds(values) == ()
    single = _kwfx.new_ResultValuesBlock(5, _kwfx.ResultValuesBlock_VECTOR3D, True)
    assert _kwfx.ResultValuesBlock_allocateResultValues(single, 2)
    assert _kwfx.ResultValuesBlock_addResultValue3d(single, 1, 2, 3, 10)
    assert _kwfx.ResultValuesBlock_mapToItemIds(single) == (10,)
    assert _kwfx.ResultValuesBlock_hasMapToItemIds(single) is True


def test_floats_take_every_double_that_rounds_to_a_finite_float():
    flt_max = float.fromhex("0x1.fffffep+127")
    # The format's "undefined" value rounds to FLT_MAX; so does all below the halfway point.
    below_overflow = float.fromhex("0x1.fffffefffffffp+127")
    values = _kwfx.new_ResultValuesBlock(4, _kwfx.ResultValuesBlock_SCALAR1D, False)
    assert _kwfx.ResultValuesBlock_setResultValues(values, [3.4028235e38, -below_overflow, 1.5]) is True
    assert _kwfx.ResultValuesBlock_resultValues(values) == (flt_max, -flt_max, 1.5)
    result = _kwfx.new_ResultBlock(3, _kwfx.ResultBlock_VECTOR, _kwfx.ResultBlock_NODE_MAPPING)
    _kwfx.ResultBlock_setDefaultDisplacementScaleFactor(result, 3.4028235e38)
    assert _kwfx.ResultBlock_defaultDisplacementScaleFactor(result) == flt_max
    assert qencore.Vec3f(3.4028235e38, 0, 0).x() == flt_max
    # From the halfway point on the value would overflow.
    for too_large in (float.fromhex("0x1.ffffffp+127"), -float.fromhex("0x1.ffffffp+127"), 1e39):
        with pytest.raises(OverflowError):
            _kwfx.ResultBlock_setDefaultDisplacementScaleFactor(result, too_large)
        with pytest.raises(NotImplementedError):
            _kwfx.ResultValuesBlock_setResultValues(values, [too_large])
    assert _kwfx.ResultValuesBlock_resultValues(values) == (flt_max, -flt_max, 1.5)


def test_transformation_blocks():
    trb = _kwfx.new_TransformationResultBlock(8)
    assert _kwfx.TransformationResultBlock_setTransformationResultValuesBlocks(trb, (9,))
    assert _kwfx.TransformationResultBlock_addTransformationResultValuesBlock(trb, 10, 2)
    assert _kwfx.TransformationResultBlock_transformationResultValuesBlocks(trb, 0) == (9,)
    assert _kwfx.TransformationResultBlock_transformationResultValuesBlockCount(trb, 1) == 1
    assert _kwfx.TransformationResultBlock_stateIndex(trb, 2) == 1

    values = _kwfx.new_TransformationResultValuesBlock(9)
    assert _kwfx.TransformationResultValuesBlock_mapToBlockId(values)[0] == -1
    assert _kwfx.TransformationResultValuesBlock_setMapToBlockId(values, 7, _kwfx.Block_ELEMENTS) is True
    assert _kwfx.TransformationResultValuesBlock_mapToBlockId(values) == [7, 1]
    matrix = qencore.Mat4d()
    _qencore.Mat4d_setRowCol(matrix, 0, 3, 2.5)
    _kwfx.TransformationResultValuesBlock_setMatrix(values, matrix)
    copy = _kwfx.TransformationResultValuesBlock_matrix(values)
    assert _qencore.Mat4d_rowCol(copy, 0, 3) == 2.5
    _qencore.Mat4d_setRowCol(copy, 0, 3, 7.0)
    assert _qencore.Mat4d_rowCol(_kwfx.TransformationResultValuesBlock_matrix(values), 0, 3) == 2.5


def test_item_groups_are_borrowed_from_their_set():
    block = _kwfx.new_SetBlock(7, True)
    group = _kwfx.new_SetItemGroup()
    _kwfx.SetItemGroup_setBlockId(group, 2)
    _kwfx.SetItemGroup_setBlockType(group, _kwfx.Block_ELEMENTS)
    _kwfx.SetItemGroup_setItems(group, (1, 2, 3))
    _kwfx.SetBlock_addItemGroup(block, group)
    assert _qencore.RefCountedObject_refCount(group) == 2
    _kwfx.delete_SetItemGroup(group)
    # The set keeps the group alive.
    first, second = _kwfx.SetBlock_itemGroup(block, 0), _kwfx.SetBlock_itemGroup(block, 0)
    assert first is not second
    assert _kwfx.SetItemGroup_itemCount(first) == 3
    assert _qencore.RefCountedObject_refCount(first) == 1
    # Deleting a borrowed handle releases nothing.
    _kwfx.delete_SetItemGroup(first)
    del first, second
    assert _kwfx.SetBlock_itemGroupCount(block) == 1
    group = _kwfx.SetBlock_itemGroup(block, 0)
    assert _qencore.RefCountedObject_refCount(group) == 1
    assert [_kwfx.SetItemGroup_itemIdOrIndex(group, i) for i in range(3)] == [1, 2, 3]
    assert _kwfx.SetBlock_itemGroup(block, 1) is None
    _kwfx.SetBlock_addItem(block, 4, 2)
    assert _kwfx.SetBlock_addItems(block, 0, 2) is None
    assert _kwfx.SetBlock_totalItemCount(block) == 4
    assert _kwfx.SetItemGroup_internal_kwfxSetBlockItems(group) is not None
    same = kwfx.IntArr([1, 2, 3])
    other = _kwfx.new_SetItemGroup()
    _kwfx.SetItemGroup_setItems(other, same)
    _kwfx.SetItemGroup_addItems(other, [4])
    _kwfx.SetItemGroup_addItem(other, 5)
    assert [_kwfx.SetItemGroup_itemIdOrIndex(other, i) for i in range(5)] == [1, 2, 3, 4, 5]


def test_dropping_an_owning_handle_releases_its_reference():
    block = _kwfx.new_SetBlock(8, False)
    group = _kwfx.new_SetItemGroup()
    _kwfx.SetBlock_addItemGroup(block, group)
    assert _qencore.RefCountedObject_refCount(group) == 2
    del group
    assert _qencore.RefCountedObject_refCount(_kwfx.SetBlock_itemGroup(block, 0)) == 1
    # A dropped borrowed handle releases nothing.
    _kwfx.SetBlock_itemGroup(block, 0)
    assert _qencore.RefCountedObject_refCount(_kwfx.SetBlock_itemGroup(block, 0)) == 1
