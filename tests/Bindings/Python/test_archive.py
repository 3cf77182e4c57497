"""A whole archive written from Python alone, read back from Python and,
block by block, through the C++ library."""
import os
import subprocess

import _kwfx
import _qencore
import kwfx
import qencore

from conftest import text

B = _kwfx


def write_model(path):
    f = B.new_File()
    assert B.File_create(f, path, B.new_FileSettings())
    db = B.new_Database(f, "bracket", 1, B.Database_SIMULATION_TYPE_STRUCTURAL,
                        B.Database_SOLUTION_TYPE_STATIC, "written from Python")

    states = B.new_StateInfoBlock()
    assert B.StateInfoBlock_addStateInfo(states, 1, "Load 1", 0.0, B.StateInfoBlock_LOADCASE)
    assert B.StateInfoBlock_addStateInfo(states, 2, "Load 2", 1.5, B.StateInfoBlock_LOADCASE)
    assert B.StateInfoBlock_addGroupInfo(states, 10, "all loads", [1, 2])

    # A unit cube and two nodes above it, with ids.
    nodes = B.new_NodeBlock(1, True)
    cube = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1]
    assert B.NodeBlock_setNodes(nodes, kwfx.FloatArr(cube), list(range(101, 109)))

    top = B.new_NodeBlock(2, False)
    assert B.NodeBlock_allocateNodes(top, 2)
    assert B.NodeBlock_addNode(top, qencore.Vec3f(0.5, 0.5, 2))
    assert B.NodeBlock_addNode(top, 0.5, 0.5, 3)

    solid = B.new_ElementBlock(3, False, False)
    B.ElementBlock_setNodeBlockId(solid, 1)
    B.ElementBlock_setElements(solid, kwfx.ElementTypeArr([B.ElementBlock_HEXAHEDRONS]), list(range(8)))

    skin = B.new_ElementBlock(4, True, True)
    B.ElementBlock_setNodeBlockId(skin, 1)
    assert B.ElementBlock_addElements(skin, B.ElementBlock_TRIANGLES, [105, 106, 107, 105, 107, 108], [1, 2])
    assert B.ElementBlock_addElement(skin, B.ElementBlock_QUADS, kwfx.IntArr([101, 102, 103, 104]), 3)

    geometry = B.new_GeometryBlock(1)
    assert B.GeometryBlock_setElementBlocks(geometry, 0, [3, 4], [1, 2])
    info = B.new_GeometryInfoBlock(1)
    B.GeometryInfoBlock_addPartInfo(info, 0, 1, "solid")
    B.GeometryInfoBlock_addPartInfo(info, 0, 2, "skin")

    temperature = B.new_ResultBlock(10, B.ResultBlock_SCALAR, B.ResultBlock_NODE_MAPPING)
    B.ResultBlock_setName(temperature, "Temperature")
    B.ResultBlock_setResultId(temperature, 1)
    assert B.ResultBlock_setResultValuesBlocks(temperature, [11])
    assert B.ResultBlock_addResultValuesBlock(temperature, 12, 2)
    first = B.new_ResultValuesBlock(11, B.ResultValuesBlock_SCALAR1D, False)
    assert B.ResultValuesBlock_setMapToBlockId(first, 1, B.Block_NODES)
    assert B.ResultValuesBlock_setResultValues(first, kwfx.FloatArr([float(i) for i in range(8)]))
    second = B.new_ResultValuesBlock(12, B.ResultValuesBlock_SCALAR1D, True)
    assert B.ResultValuesBlock_setMapToBlockId(second, 1, B.Block_NODES)
    assert B.ResultValuesBlock_allocateResultValues(second, 2)
    assert B.ResultValuesBlock_addResultValue1d(second, 0.5, 101)
    assert B.ResultValuesBlock_addResultValue1d(second, 2, 108)

    displacement = B.new_ResultBlock(20, B.ResultBlock_VECTOR, B.ResultBlock_NODE_MAPPING)
    B.ResultBlock_setResultId(displacement, 2)
    assert B.ResultBlock_setResultValuesBlocks(displacement, (21,), 2)
    moved = B.new_ResultValuesBlock(21, B.ResultValuesBlock_VECTOR3D, False)
    assert B.ResultValuesBlock_setMapToBlockId(moved, 2, B.Block_NODES)
    assert B.ResultValuesBlock_allocateResultValues(moved, 2)
    assert B.ResultValuesBlock_addResultValue3d(moved, 0, 0, 0.25)
    assert B.ResultValuesBlock_addResultValue3d(moved, 0, 0, 0.5)

    transformation = B.new_TransformationResultBlock(30)
    B.TransformationResultBlock_setName(transformation, "Rigid motion")
    B.TransformationResultBlock_setResultId(transformation, 3)
    assert B.TransformationResultBlock_addTransformationResultValuesBlock(transformation, 31, 2)
    matrix = B.new_TransformationResultValuesBlock(31)
    assert B.TransformationResultValuesBlock_setMapToBlockId(matrix, 4, B.Block_ELEMENTS)
    shift = qencore.Mat4d()
    _qencore.Mat4d_setRowCol(shift, 2, 3, 0.75)
    B.TransformationResultValuesBlock_setMatrix(matrix, shift)

    chosen = B.new_SetBlock(40, False)
    B.SetBlock_setSetId(chosen, 1)
    B.SetBlock_setSetName(chosen, "chosen faces")
    group = B.new_SetItemGroup()
    B.SetItemGroup_setBlockId(group, 4)
    B.SetItemGroup_setBlockType(group, B.Block_ELEMENTS)
    B.SetItemGroup_setItems(group, [0, 2])
    B.SetBlock_addItemGroup(chosen, group)

    written = [states, nodes, top, solid, skin, geometry, info, temperature, first, second, displacement, moved,
               transformation, matrix, chosen]
    for block in written:
        assert B.Database_writeBlock(db, block), B.Block_blockType(block)

    view = B.new_Case(f, "View 1", 1, 1)
    B.Case_setDescription(view, "<p>the bracket</p>")
    assert B.File_close(f)
    return [(B.Block_blockType(b), B.Block_blockId(b)) for b in written]


EXPECTED_SUMMARY = """\
database 1: bracket
 type 0: 2
  nodes 1: [0,0,0,1,0,0,1,1,0,0,1,0,0,0,1,1,0,1,1,1,1,0,1,1] ids [101,102,103,104,105,106,107,108]
  nodes 2: [0.5,0.5,2,0.5,0.5,3] ids []
 type 1: 2
  elements 3: node block 1, 1 elements, ids 0, by ids 0
    group 12: [0,1,2,3,4,5,6,7] ids []
  elements 4: node block 1, 3 elements, ids 1, by ids 1
    group 3: [105,106,107,105,107,108] ids [1,2]
    group 5: [101,102,103,104] ids [3]
 type 2: 1
  geometry: 1 per state, 1 states
    state 0 geometry 0: [3,4]
 type 3: 1
  part 0/0: 1 solid
  part 0/1: 2 skin
 type 4: 2
  result 10: Temperature id 1 type 0 mapping 0
    state 1: [11]
    state 2: [12]
  result 20: Vector result 2 id 2 type 1 mapping 0
    state 2: [21]
 type 5: 3
  values 11: on 1, dimension 1: [0,1,2,3,4,5,6,7] ids []
  values 12: on 1, dimension 1: [0.5,2] ids [101,108]
  values 21: on 2, dimension 3: [0,0,0.25,0,0,0.5] ids []
 type 6: 1
  transformation 30: Rigid motion id 3
    state 2: [31]
 type 7: 1
  matrix 31: on 4/1, translation 0 0 0.75
 type 8: 1
  state 1: Load 1 0 2
  state 2: Load 2 1.5 2
  state group 10: all loads [1,2]
 type 9: 1
case 1: View 1 on database 1
"""


def test_whole_archive_from_python(instance, tmp_path):
    path = str(tmp_path / "bracket.kwfx")
    written = write_model(path)

    f = B.new_File()
    assert B.File_open(f, path)
    assert B.File_databaseCount(f) == 1
    db = B.File_database(f, 0)
    assert B.Database_id(db) == 1 and text(B.Database_name(db)) == "bracket"
    read = []
    for block_type in range(B.Block_ILLEGAL):
        for index in range(B.Database_blockCount(db, block_type)):
            block = B.Database_blockByIndex(db, block_type, index)
            if block_type == B.Block_SET:
                assert block is None  # set blocks are counted, not handed out
                read.append((block_type, 40))
                continue
            assert B.Block_checkValidity(block) is True
            read.append((B.Block_blockType(block), B.Block_blockId(block)))
            # Fetched blocks are typed as Block only.
            assert B.Database_blockById(db, block_type, B.Block_blockId(block)) is not None
    assert sorted(read) == sorted(written)
    assert B.File_fileCaseCount(f) == 1
    assert text(B.Case_name(B.File_fileCase(f, 0))) == "View 1"
    assert B.File_close(f)

    # The contents, read through the C++ library.
    result = subprocess.run([os.environ["QEN_KWFX_ARCHIVE_READER"], path], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout == EXPECTED_SUMMARY
