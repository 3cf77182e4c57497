import math
import struct

import kwfx
import pytest
import qencore

V = qencore.Variant
NAN = float("nan")
NEG_NAN = -float("nan")
FLT_MAX = struct.unpack("<f", struct.pack("<I", 0x7F7FFFFF))[0]


def bits(kind, value):
    """A value as the bytes its kind stores (floats and doubles bit for bit,
    NaN's sign and payload included)."""
    if kind == V.FLOAT:
        return struct.pack("<f", value)
    if kind == V.DOUBLE:
        return struct.pack("<d", value)
    if kind in (V.VEC3D, V.COLOR3F):
        fmt = "<3d" if kind == V.VEC3D else "<3f"
        return struct.pack(fmt, *value)
    return value


def read(kind, variant):
    """What a Variant holds, as bits() gives the expected value."""
    if kind == V.ARRAY:
        return [(item.type(), read(item.type(), item)) for item in variant.getArray()]
    get = {V.INT: lambda v: v.getInt(), V.UINT: lambda v: v.getUInt(), V.BOOL: lambda v: v.getBool(),
           V.FLOAT: lambda v: v.getFloat(), V.DOUBLE: lambda v: v.getDouble(), V.STRING: lambda v: v.getString(),
           V.VEC3D: lambda v: (lambda p: (p.x(), p.y(), p.z()))(v.getVec3d()),
           V.COLOR3F: lambda v: (lambda c: (c.r(), c.g(), c.b()))(v.getColor3f())}[kind]
    return bits(kind, get(variant))


# Every schema kind, from each Python form that makes it: (property set class,
# key, the Variant, its kind, the value it holds).
ROWS = [
    ("color_mapper_filled_contours_uniform", "num_colors", lambda: V(12), V.INT, 12),
    ("color_mapper_filled_contours_uniform", "num_colors", lambda: V(True), V.INT, 1),
    ("color_mapper_filled_contours_uniform", "num_colors", lambda: V(-2 ** 31), V.INT, -2 ** 31),
    ("color_mapper_filled_contours_uniform", "range_min", lambda: V(2 ** 31), V.DOUBLE, 2.0 ** 31),
    ("color_mapper_filled_contours_uniform", "range_min", lambda: V(-2 ** 53), V.DOUBLE, -2.0 ** 53),
    ("color_mapper_filled_contours_uniform", "range_min", lambda: V(0.1), V.DOUBLE, 0.1),
    ("color_mapper_filled_contours_uniform", "range_min", lambda: V(-0.0), V.DOUBLE, -0.0),
    ("color_mapper_filled_contours_uniform", "range_min", lambda: V(5e-324), V.DOUBLE, 5e-324),
    ("color_mapper_filled_contours_uniform", "range_max", lambda: V(NEG_NAN), V.DOUBLE, NEG_NAN),
    ("color_mapper_filled_contours_uniform", "range_max", lambda: V(-math.inf), V.DOUBLE, -math.inf),
    ("color_mapper_filled_contours_uniform", "logarithmic_scale", lambda: V.fromBool(True), V.BOOL, True),
    ("color_mapper_filled_contours_uniform", "logarithmic_scale", lambda: V.fromBool(False), V.BOOL, False),
    ("color_mapper_filled_contours_uniform", "undefined_opacity", lambda: V.fromFloat(0.1), V.FLOAT, 0.1),
    ("color_mapper_filled_contours_uniform", "undefined_opacity", lambda: V.fromFloat(-NAN), V.FLOAT, -NAN),
    ("color_mapper_filled_contours_uniform", "undefined_opacity", lambda: V.fromFloat(math.inf), V.FLOAT, math.inf),
    ("color_mapper_filled_contours_uniform", "undefined_opacity", lambda: V.fromFloat(-FLT_MAX), V.FLOAT, -FLT_MAX),
    ("color_mapper_filled_contours_uniform", "undefined_opacity", lambda: V.fromFloat(1e-45), V.FLOAT, 1e-45),
    ("color_mapper_filled_contours_uniform", "above_range_color",
     lambda: V(qencore.Color3f(1, 0.5, 0.1)), V.COLOR3F, (1, 0.5, 0.1)),
    ("camera", "eye", lambda: V(qencore.Vec3d(0.1, -0.0, 1e300)), V.VEC3D, (0.1, -0.0, 1e300)),
    ("overlay_color_legend", "line_width", lambda: V.fromUInt(2 ** 32 - 1), V.UINT, 2 ** 32 - 1),
    ("overlay_color_legend", "bar_width", lambda: V.fromUInt(0), V.UINT, 0),
    ("overlay_color_legend", "custom_legend_title", lambda: V("Spannung \u00e9 \U0001F680"), V.STRING,
     "Spannung \u00e9 \U0001F680"),
    ("state_selection", "state_ids", lambda: V([1, 2 ** 40, V(3)]), V.ARRAY,
     [(V.INT, 1), (V.DOUBLE, bits(V.DOUBLE, 2.0 ** 40)), (V.INT, 3)]),
    ("color_mapper_filled_contours_uniform", "level_colors",
     lambda: V((qencore.Color3f(0, 0.25, 1), V.fromFloat(0.3), V.fromBool(True), V.fromUInt(7), ["nested", 0.5])),
     V.ARRAY, [(V.COLOR3F, bits(V.COLOR3F, (0, 0.25, 1))), (V.FLOAT, bits(V.FLOAT, 0.3)), (V.BOOL, True),
               (V.UINT, 7), (V.ARRAY, [(V.STRING, "nested"), (V.DOUBLE, bits(V.DOUBLE, 0.5))])]),
]


def test_every_kind_reads_back_from_the_archive_bit_for_bit(instance, tmp_path):
    collection = qencore.PropertySetCollection()
    for cls, key, make, kind, value in ROWS:
        variant = make()
        assert (variant.type(), read(kind, variant)) == (kind, value if kind == V.ARRAY else bits(kind, value)), \
            (cls, key)
        properties = qencore.PropertySet(cls)
        properties.setValue(key, variant)
        collection.addPropertySet(properties)
    path = str(tmp_path / "variants.kwfx")
    f = kwfx.File()
    assert f.create(path, kwfx.FileSettings())
    case = kwfx.Case(f, "view", 0, 0)
    assert case.setProperties(collection)
    assert f.close()

    assert f.open(path)
    properties = f.fileCase(0).properties()
    assert properties.count() == len(ROWS) and properties.propertySet(len(ROWS)) is None
    for i, (cls, key, _, kind, value) in enumerate(ROWS):
        kept = properties.propertySet(i)
        assert str(kept.classType()) == cls
        got = kept.value(key)
        assert (got.type(), read(kind, got)) == (kind, value if kind == V.ARRAY else bits(kind, value)), (cls, key)
    assert f.close()


@pytest.mark.parametrize("make, error", [
    # An int no Int or Double holds exactly would read back as another number.
    (lambda: V(2 ** 53 + 1), OverflowError),
    (lambda: V(-2 ** 64 - 1), OverflowError),
    (lambda: V(2 ** 1024), OverflowError),
    (lambda: V([1, 2 ** 53 + 1]), OverflowError),
    (lambda: V.fromUInt(-1), OverflowError),
    (lambda: V.fromUInt(2 ** 32), OverflowError),
    (lambda: V.fromFloat(1e39), OverflowError),
    (lambda: V.fromFloat(-1e39), OverflowError),
    (lambda: V.fromBool(1), TypeError),
    (lambda: V([None]), TypeError),
    (lambda: V(None), NotImplementedError),
    (lambda: V(b"bytes"), NotImplementedError),
])
def test_values_no_variant_holds_are_refused(make, error):
    with pytest.raises(error):
        make()


def test_a_list_holding_itself_is_refused():
    looped = []
    looped.append(looped)
    with pytest.raises(RecursionError):
        V(looped)


@pytest.mark.parametrize("value, getter", [
    (V(1), "getUInt"), (V(1.5), "getInt"), (V.fromUInt(1), "getInt"), (V("x"), "getArray"),
    (V([1]), "getString"), (V.fromBool(True), "getFloat"), (V(qencore.Vec3d(1, 2, 3)), "getColor3f"),
    (V.fromFloat(1.0), "getDouble"), (V(qencore.Color3f(1, 0, 0)), "getVec3d"), (V(2.0), "getBool"),
])
def test_a_getter_of_another_kind_raises_instead_of_stopping(value, getter):
    # The library's own check would abort the interpreter under the default action.
    with pytest.raises(TypeError):
        getattr(value, getter)()


class _Clearing(int):
    # Empties the list being converted when compared.
    def __eq__(self, other):
        _changed.clear()
        return True

    __hash__ = int.__hash__


class _Shrinking:
    # Empties the list being converted when asked for an attribute.
    def __getattr__(self, name):
        _changed.clear()
        raise AttributeError(name)


_changed = []


@pytest.mark.parametrize("items", [
    [_Clearing(2 ** 40), 1, 2, 3],
    [_Shrinking(), 1, 2, 3],
])
def test_a_list_changed_while_it_is_converted_is_converted_as_given(items):
    _changed[:] = items
    if isinstance(items[0], int):
        value = V(_changed)
        assert value.type() == V.ARRAY and len(value.getArray()) == 4
        assert value.getArray()[0].getDouble() == 2.0 ** 40
    else:
        with pytest.raises(TypeError):
            V(_changed)
