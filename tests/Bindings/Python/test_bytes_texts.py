import itertools

import _kwfx
import kwfx
import pytest
import qencore

from conftest import run_child

S = qencore.Str

# Bytes that are no UTF-8: cut short, an encoded surrogate, a byte UTF-8
# never holds, an overlong NUL, a value above U+10FFFF.
BAD = [b"caf\xe9", b"\xed\xa0\x80", b"\xff", b"\xc0\x80", b"\xf4\x90\x80\x80"]
# UTF-8 bytes, taken as before: each reads back as its decoded text.
GOOD = ["é".encode(), b"", b"plain", "数据 Ωmega 🚀".encode(), b"a\x00b"]


def refusal(data):
    """The ValueError text for data, placed where Python's decoder starts
    its error."""
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as e:
        return "bytes are not UTF-8 (byte 0x%02X at position %d)" % (data[e.start], e.start)
    return None


def image():
    picture = qencore.Image()
    picture.fill(1, 1, 1, 2, 3)
    return picture


def read(container):
    if isinstance(container, kwfx.StrArr):
        return [str(e) for e in container]
    if isinstance(container, kwfx.StrImageMap):
        return sorted(str(k) for k in container.keys())
    return {str(k): str(v) for k, v in container.items()}


# Every operation that stores a text in a Str container: the container it
# starts from, the operation, and what the container then reads as for the
# text t.
STORES = [
    ("StrArr.append", "StrArr", lambda c, v: c.append(v), lambda t: ["a", "b", t]),
    ("StrArr.push_back", "StrArr", lambda c, v: c.push_back(v), lambda t: ["a", "b", t]),
    ("StrArr.insert(it, x)", "StrArr", lambda c, v: c.insert(c.begin(), v), lambda t: [t, "a", "b"]),
    ("StrArr.insert(it, n, x)", "StrArr", lambda c, v: c.insert(c.end(), 2, v), lambda t: ["a", "b", t, t]),
    ("StrArr.resize(n, x)", "StrArr", lambda c, v: c.resize(4, v), lambda t: ["a", "b", t, t]),
    ("StrArr.assign(n, x)", "StrArr", lambda c, v: c.assign(3, v), lambda t: [t, t, t]),
    ("StrArr[i] = x", "StrArr", lambda c, v: c.__setitem__(1, v), lambda t: ["a", t]),
    ("StrArr[-2] = x", "StrArr", lambda c, v: c.__setitem__(-2, v), lambda t: [t, "b"]),
    ("StrStrMap[x] = value", "StrStrMap", lambda c, v: c.__setitem__(v, "w"),
     lambda t: {"a": "b", t: "w"} if t != "a" else {"a": "w"}),
    ("StrStrMap[key] = x", "StrStrMap", lambda c, v: c.__setitem__("a", v), lambda t: {"a": t}),
    ("StrStrMap[new key] = x", "StrStrMap", lambda c, v: c.__setitem__("c", v), lambda t: {"a": "b", "c": t}),
    ("StrStrMap[x] = x", "StrStrMap", lambda c, v: c.__setitem__(v, v),
     lambda t: {"a": "b", t: t} if t != "a" else {"a": "a"}),
    ("StrImageMap[x] = image", "StrImageMap", lambda c, v: c.__setitem__(v, image()), lambda t: sorted({"a", t})),
]


def start(kind):
    if kind == "StrArr":
        return kwfx.StrArr([S("a"), S("b")])
    if kind == "StrStrMap":
        return kwfx.StrStrMap({S("a"): S("b")})
    m = kwfx.StrImageMap()
    m["a"] = image()
    return m


# Refused with the message, before anything changes; where Python reads it
# back (str(), iteration, keys()) every element stays readable.
@pytest.mark.parametrize("name,kind,store,after", STORES, ids=[row[0] for row in STORES])
def test_bytes_that_are_no_utf8_are_refused_and_change_nothing(name, kind, store, after):
    for data in BAD:
        container = start(kind)
        before = read(container)
        with pytest.raises(ValueError) as raised:
            store(container, data)
        assert type(raised.value) is ValueError and str(raised.value) == refusal(data), (name, data)
        assert read(container) == before, (name, data)
        str(list(container))


@pytest.mark.parametrize("name,kind,store,after", STORES, ids=[row[0] for row in STORES])
def test_utf8_bytes_are_taken_and_read_back(name, kind, store, after):
    for data in GOOD:
        container = start(kind)
        store(container, data)
        assert read(container) == after(data.decode()), (name, data)


# A new Str and a new StrArr of n copies: refused, nothing made; UTF-8 taken.
def test_new_str_and_str_arr_take_utf8_bytes_only():
    assert refusal(b"caf\xe9") == "bytes are not UTF-8 (byte 0xE9 at position 3)"
    for data in BAD:
        for make in (S, lambda v: kwfx.StrArr(2, v)):
            with pytest.raises(ValueError) as raised:
                make(data)
            assert type(raised.value) is ValueError and str(raised.value) == refusal(data)
    for data in GOOD:
        assert str(S(data)) == data.decode()
        assert read(kwfx.StrArr(2, data)) == [data.decode()] * 2


# Where bytes stop being UTF-8, side by side with Python's own decoder: every
# byte pair, and three- and four-byte forms over the bounds of each lead
# byte's range, alone and between other text.
def test_refusal_places_the_byte_where_pythons_decoder_does():
    edges = [0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF]
    forms = [bytes([b]) for b in range(256)]
    forms += [bytes(p) for p in itertools.product(range(256), repeat=2)]
    forms += [bytes(p) for p in itertools.product(range(0xE0, 0xF0), edges, edges)]
    forms += [bytes(p) for p in itertools.product(range(0xF0, 0xF8), edges, [0x41, 0x80, 0xBF], [0x80, 0xC0])]
    forms += [bytes([0xF4, 0x8F, 0xBF]), bytes([0xF0, 0x90, 0x80]), bytes([0xE0, 0xA0])]
    for form in forms:
        for data in (form, b"ab" + form + "é".encode()):
            expected = refusal(data)
            try:
                made = str(S(data))
            except ValueError as e:
                assert expected == str(e), data
            else:
                assert expected is None and made == data.decode(), data


# Looking such bytes up stores nothing: the maps answer as a dict that does
# not hold the key.
def test_map_lookups_of_such_bytes_find_nothing():
    for cls in (kwfx.StrStrMap, kwfx.StrImageMap):
        m = start("StrStrMap" if cls is kwfx.StrStrMap else "StrImageMap")
        for key in BAD:
            for lookup in (lambda: m[key], lambda: m.__delitem__(key)):
                with pytest.raises(KeyError):
                    lookup()
            m.__setitem__(key)
            assert key not in m and not m.has_key(key) and m.count(key) == 0 and m.erase(key) == 0
            assert m.find(key) == m.end()
        assert read(m) == (["a"] if cls is kwfx.StrImageMap else {"a": "b"})


# Sources holding such bytes (a list, a dict, a slice's items) take no bytes
# items, as before: refused, nothing changed.
def test_sources_holding_such_bytes_change_nothing():
    a = kwfx.StrArr([S("a"), S("b")])
    for change in (lambda: a.__setitem__(slice(0, 1), [S("x"), b"\xff"]), lambda: kwfx.StrArr([S("x"), b"\xff"]),
                   lambda: kwfx.StrStrMap({S("k"): b"\xff"}), lambda: kwfx.StrStrMap({b"\xff": S("v")})):
        with pytest.raises(NotImplementedError):
            change()
    assert read(a) == ["a", "b"]


# The library's own functions refuse such bytes themselves, as before: the
# result says so and the log names the byte.
def test_a_library_function_still_refuses_such_bytes_itself(instance, tmp_path, capfd):
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, str(tmp_path / "texts.kwfx"), _kwfx.new_FileSettings())
    capfd.readouterr()
    assert _kwfx.File_addUserTextFile(f, "notes", b"caf\xe9") is False
    assert ("Given file content string holds a byte that is not UTF-8 (byte 0xE9 at position 3)."
            in capfd.readouterr().err)
    assert _kwfx.File_userTextFileCount(f) == 0
    assert _kwfx.File_close(f)


# The refusal's own Python allocations failing, one at a time and every one
# from the k-th on: MemoryError or the refusal, never a ValueError of another
# text, and nothing changed.
REFUSED_WITHOUT_MEMORY = r"""
import _testcapi, _kwfx, _qencore, kwfx, qencore
S = qencore.Str
fail, restore = _testcapi.set_nomemory, _testcapi.remove_mem_hooks
a = kwfx.StrArr([S("a")])
m = kwfx.StrStrMap({S("a"): S("b")})
# Flat functions called straight: a Python frame of the test's own would be
# what fails first.
CALLS = [(_kwfx.StrArr_append, a, b"caf\xe9"), (_kwfx.StrStrMap___setitem__, m, b"\xff", "x"),
         (_kwfx.StrStrMap___setitem__, m, "a", b"\xc0\x80"), (_qencore.new_Str, b"\xed\xa0\x80", None),
         (_kwfx.new_StrArr, 2, b"\xf4\x90\x80\x80")]
seen = set()
for call in CALLS:
    function, first, second = call[0], call[1], call[2]
    third = call[3] if len(call) > 3 else None
    for exhausted in (False, True):
        k = 0
        while True:
            fail(k, 0 if exhausted else k + 1)
            try:
                if third is not None:
                    function(first, second, third)
                elif second is not None:
                    function(first, second)
                else:
                    function(first)
            except Exception as e:
                restore()
                error = e
            else:
                restore()
                error = None
            assert isinstance(error, (MemoryError, ValueError)), (k, exhausted, error)
            if isinstance(error, MemoryError):
                seen.add("MemoryError")
            else:
                assert str(error).startswith("bytes are not UTF-8 (byte 0x"), (k, exhausted, str(error))
                break
            assert [str(e) for e in a] == ["a"] and {str(x): str(y) for x, y in m.items()} == {"a": "b"}
            k += 1
        assert [str(e) for e in a] == ["a"] and {str(x): str(y) for x, y in m.items()} == {"a": "b"}
print(sorted(seen))
"""


def test_refusing_such_bytes_while_memory_runs_out_raises_memory_error():
    assert run_child(REFUSED_WITHOUT_MEMORY).split() == ["['MemoryError']"]
