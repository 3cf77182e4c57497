import ctypes
import math
import struct
import xml.etree.ElementTree as ET
import zipfile

import _kwfx
import _qencore
import qencore

# Doubles and the floats a caller gives (the float rows hold values a float
# holds exactly). Every row lost a value when numbers were written with six
# or 15 digits, or "inf" and "nan" were refused on reading.
INF, NAN = float("inf"), float("nan")
ROWS = [
    (1.7976931348623157e308, 3.4028232635611926e38),
    (INF, INF),
    (-INF, -INF),
    (NAN, NAN),
    (-NAN, -NAN),
    (1 / 3, struct.unpack("<f", struct.pack("<f", 1 / 3))[0]),
    (0.1 + 0.2, struct.unpack("<f", struct.pack("<f", 1.2345678))[0]),
    (16777216.5, 16777216.0),
    (1234.5678, struct.unpack("<f", struct.pack("<f", 1234.5678))[0]),
    (123456792.25, 123456792.0),
    (1.000001, struct.unpack("<f", struct.pack("<f", 1.000001))[0]),
    (1.000002, struct.unpack("<f", struct.pack("<f", 1.000002))[0]),
    (2.3456789, struct.unpack("<f", struct.pack("<f", 2.3456789))[0]),
]
MATRIX = [0.1, 123456.789012345, 1e308, -2.5e-7]


def same(expected, actual, fmt):
    """Bit for bit; a NaN by its sign alone."""
    if math.isnan(expected) or math.isnan(actual):
        return math.isnan(expected) and math.isnan(actual) and \
            math.copysign(1, expected) == math.copysign(1, actual)
    return struct.pack(fmt, expected) == struct.pack(fmt, actual)


def test_numbers_read_back_bit_for_bit(instance, tmp_path):
    path = str(tmp_path / "numbers.kwfx")
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, path, _kwfx.new_FileSettings())
    db = _kwfx.new_Database(f, "numbers", 0)
    states = _kwfx.new_StateInfoBlock()
    for i, (_, single) in enumerate(ROWS):
        assert _kwfx.StateInfoBlock_addStateInfo(states, i + 1, "", single, _kwfx.StateInfoBlock_TIME)
    assert _kwfx.Database_writeBlock(db, states)
    for i, (_, single) in enumerate(ROWS):
        result = _kwfx.new_ResultBlock(i + 1, _kwfx.ResultBlock_DISPLACEMENT, _kwfx.ResultBlock_NODE_MAPPING)
        _kwfx.ResultBlock_setResultId(result, i + 1)
        _kwfx.ResultBlock_setDefaultDisplacementScaleFactor(result, single)
        assert _kwfx.ResultBlock_addResultValuesBlock(result, i + 1, 1)
        assert _kwfx.Database_writeBlock(db, result)
    values = _kwfx.new_TransformationResultValuesBlock(1)
    assert _kwfx.TransformationResultValuesBlock_setMapToBlockId(values, 1, _kwfx.Block_ELEMENTS)
    matrix = qencore.Mat4d()
    for k in range(16):
        _qencore.Mat4d_setRowCol(matrix, k // 4, k % 4, MATRIX[k % 4])
    _kwfx.TransformationResultValuesBlock_setMatrix(values, matrix)
    assert _kwfx.Database_writeBlock(db, values)
    geometry = _kwfx.new_GeometryBlock(1)
    assert _kwfx.GeometryBlock_addElementBlock(geometry, 0, 2, 7)
    assert _kwfx.Database_writeBlock(db, geometry)
    collection = qencore.PropertySetCollection()
    for double, _ in ROWS:
        mapper = qencore.PropertySet(qencore.Str("color_mapper_filled_contours_uniform"))
        mapper.setValue(qencore.Str("range_max"), qencore.Variant(double))
        collection.addPropertySet(mapper)
    case = _kwfx.new_Case(f, "view", 0, 0)
    assert _kwfx.Case_setProperties(case, collection)
    assert _kwfx.File_close(f)
    # The properties as the library reads them, written again by an append.
    assert _kwfx.File_openForAppend(f, path)
    case = _kwfx.File_fileCase(f, 0)
    read = _kwfx.Case_properties(case)
    assert read.count() == len(ROWS)
    assert _kwfx.Case_setProperties(case, read)
    assert _kwfx.File_close(f)

    # Blocks read back come typed as Block only, and the bindings hand out no
    # property values: the texts are read here as the C library reads them,
    # each at its own precision.
    libc = ctypes.CDLL(None)
    libc.strtof.restype, libc.strtof.argtypes = ctypes.c_float, [ctypes.c_char_p, ctypes.c_void_p]
    libc.strtod.restype, libc.strtod.argtypes = ctypes.c_double, [ctypes.c_char_p, ctypes.c_void_p]
    with zipfile.ZipFile(path) as archive:
        def attributes(entry, tag, name):
            root = ET.fromstring(archive.read(entry))
            return [e.get(name) if name else e.text for e in root.iter() if e.tag.split("}")[-1] == tag]

        refs = attributes("Database000/StateInfo/StateInfo0001.xml", "State", "RefValue")
        scales = [attributes("Database000/Results/Results%04d.xml" % (i + 1), "Results", "DefaultScaleFactor")[0]
                  for i in range(len(ROWS))]
        ranges = attributes("Case0/KWFxProperties.xml", "Double", None)
        assert len(ranges) == len(ROWS)
        matrix_rows = [e.text for e in ET.fromstring(archive.read(
            "Database000/TransformationResultValues/TransformationResultValues0001.xml"))]
    for i, (_, single) in enumerate(ROWS):
        assert same(single, libc.strtof(refs[i].encode(), None), "<f"), ("state", i, refs[i])
        assert same(single, libc.strtof(scales[i].encode(), None), "<f"), ("scale", i, scales[i])

    for i, (double, _) in enumerate(ROWS):
        assert same(double, libc.strtod(ranges[i].encode(), None), "<d"), ("Double", i, ranges[i])
