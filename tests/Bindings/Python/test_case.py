import zipfile

import _kwfx
import _qencore
import pytest
import qencore

from conftest import run_python, text


def _image(width, height):
    image = qencore.Image()
    image.fill(width, height, 200, 40, 10)
    return image


def _properties():
    cutting_plane = qencore.PropertySet(qencore.Str("cutting_plane"))
    cutting_plane.setValue(qencore.Str("id"), qencore.Variant(3))
    collection = qencore.PropertySetCollection()
    collection.addPropertySet(cutting_plane)
    return collection


def test_cases_and_user_text_files_round_trip(instance, tmp_path):
    path = str(tmp_path / "cases.kwfx")
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, path, _kwfx.new_FileSettings())
    case = _kwfx.new_Case(f, "first", 0, 1)
    _kwfx.Case_setName(case, b"Front view")
    _kwfx.Case_setDescription(case, "<p>Front</p>")
    _kwfx.Case_setDerivedResultsDisabled(case, True)
    assert _kwfx.Case_derivedResultsDisabled(case) is True
    # The case takes references of its own: the handles may go.
    _kwfx.Case_setSnapshot(case, _image(4, 3))
    assert _kwfx.Case_addImage(case, "steel", _image(2, 2))
    assert _kwfx.Case_setProperties(case, _properties())
    assert _kwfx.Case_imageCount(case) == 1 and text(_kwfx.Case_imageName(case, 0)) == "steel"
    assert _kwfx.File_fileCaseCount(f) == 1 and _kwfx.File_unusedFileCaseId(f) == 1
    assert _kwfx.File_addUserTextFile(f, "notes", "line one\nline two")
    assert _kwfx.File_userTextFileCount(f) == 1
    # The file keeps the case until it is closed.
    del case
    assert _kwfx.File_close(f)

    with zipfile.ZipFile(path) as archive:
        assert archive.testzip() is None
        names = archive.namelist()
        # Stored as 8-bit text with a closing zero byte.
        assert archive.read("UserData/notes.txt") == b"line one\nline two\0"
    assert {"Case0/Case.xml", "Case0/Snapshot.jpeg", "Case0/KWFxProperties.xml",
            "Case0/Textures/PartTexture_steel.raw"} <= set(names)

    assert _kwfx.File_open(f, path)
    assert _kwfx.File_userTextFileCount(f) == 1
    assert text(_kwfx.File_userTextFileName(f, 0)) == "notes"
    assert text(_kwfx.File_userTextFileContent(f, 0)) == "line one\nline two"
    assert text(_kwfx.File_userTextFileName(f, 1)) == ""
    assert _kwfx.File_fileCaseCount(f) == 1 and _kwfx.File_fileCase(f, 1) is None
    read, again = _kwfx.File_fileCase(f, 0), _kwfx.File_fileCase(f, 0)
    assert read is not again
    assert (_kwfx.Case_id(read), _kwfx.Case_databaseId(read)) == (0, 1)
    assert text(_kwfx.Case_name(read)) == "Front view"
    assert text(_kwfx.Case_description(again)) == "<p>Front</p>"
    snapshot = _kwfx.Case_snapshot(read)
    assert (snapshot.width(), snapshot.height()) == (4, 3)
    # A new image for the caller, held by its handle alone.
    assert _qencore.RefCountedObject_refCount(snapshot) == 1
    assert _kwfx.Case_snapshot(read) is not snapshot
    texture = _kwfx.Case_image(read, 0)
    assert (texture.width(), _qencore.RefCountedObject_refCount(texture)) == (2, 1)
    assert _kwfx.Case_image(read, 1) is None
    assert _kwfx.Case_properties(read).count() == 1
    # Deleting a borrowed case handle leaves the case alone.
    _kwfx.delete_Case(again)
    assert text(_kwfx.Case_name(read)) == "Front view"
    assert _kwfx.File_close(f)


def test_a_read_case_changed_in_an_append_reads_back(instance, tmp_path):
    path = str(tmp_path / "renamed.kwfx")
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, path, _kwfx.new_FileSettings())
    _kwfx.new_Case(f, "first", 0, 1)
    # Made all the same, named after its id.
    _kwfx.new_Case(f, "", 1, 1)
    assert _kwfx.File_close(f)

    assert _kwfx.File_openForAppend(f, path)
    read = _kwfx.File_fileCase(f, 0)
    _kwfx.Case_setName(read, "Neu Vue \u00e9t\u00e9")
    _kwfx.Case_setDerivedResultsDisabled(read, True)
    assert _kwfx.File_close(f)

    assert _kwfx.File_open(f, path)
    read = _kwfx.File_fileCase(f, 0)
    assert text(_kwfx.Case_name(read)) == "Neu Vue \u00e9t\u00e9"
    assert _kwfx.Case_derivedResultsDisabled(read) is True
    assert text(_kwfx.Case_name(_kwfx.File_fileCase(f, 1))) == "Case 1"
    assert _kwfx.File_close(f)


def test_case_failures(instance, tmp_path):
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, str(tmp_path / "failures.kwfx"), _kwfx.new_FileSettings())
    case = _kwfx.new_Case(f, "view", 0, 1)
    assert _kwfx.Case_snapshot(case) is None
    _kwfx.Case_setSnapshot(case, None)
    assert _kwfx.Case_addImage(case, "none", None) is False
    assert _kwfx.Case_properties(case) is None
    with pytest.raises(TypeError) as caught:
        _kwfx.Case_name(None)
    assert str(caught.value) == "in method 'Case_name', argument 1 of type 'qen::kwfx::Case const *'"
    with pytest.raises(TypeError) as caught:
        _kwfx.Case_setSnapshot(case, _kwfx.new_FileSettings())
    assert str(caught.value) == "in method 'Case_setSnapshot', argument 2 of type 'qen::Image *'"
    assert _kwfx.File_addUserTextFile(f, "empty", "") is False
    # Names the listing would not give back whole, and a text holding a NUL.
    for name in ("sub/inner", "back\\slash", 'say "hi"'):
        assert _kwfx.Case_addImage(case, name, _image(1, 1)) is False
        assert _kwfx.File_addUserTextFile(f, name, "text") is False
    assert _kwfx.File_addUserTextFile(f, "log", "a\0b") is False
    assert _kwfx.Case_imageCount(case) == 0 and _kwfx.File_userTextFileCount(f) == 0
    # Only the leading prefix of an image entry is the format's.
    assert _kwfx.Case_addImage(case, "PartTexture_steel", _image(1, 1))
    assert text(_kwfx.Case_imageName(case, 0)) == "PartTexture_steel"
    assert _kwfx.File_close(f)


def _one_property(class_type, key, value):
    """A collection of one property set holding one value."""
    properties = qencore.PropertySet(class_type)
    properties.setValue(key, qencore.Variant(value))
    collection = qencore.PropertySetCollection()
    collection.addPropertySet(properties)
    return collection


def _legend(title):
    return _one_property("overlay_color_legend", "custom_legend_title", title)


def test_a_property_text_holding_a_nul_is_refused_not_cut(instance, tmp_path, capfd):
    path = str(tmp_path / "nul.kwfx")
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, path, _kwfx.new_FileSettings())
    case = _kwfx.new_Case(f, "view", 0, 1)
    assert _kwfx.Case_setProperties(case, _legend("Stress [MPa]"))
    capfd.readouterr()
    assert _kwfx.Case_setProperties(case, _legend("Stress\x00 [MPa]")) is False
    assert "Property value holds a character that XML cannot carry (U+0000 at position 6)." in capfd.readouterr().err
    assert _kwfx.File_close(f)
    # The collection given before is the one written.
    with zipfile.ZipFile(path) as archive:
        assert b">Stress [MPa]<" in archive.read("Case0/KWFxProperties.xml")


def test_set_properties_none_clears_them(instance, tmp_path):
    path = str(tmp_path / "cleared.kwfx")
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, path, _kwfx.new_FileSettings())
    cleared, kept = _kwfx.new_Case(f, "cleared", 0, 1), _kwfx.new_Case(f, "kept", 1, 1)
    for case in (cleared, kept):
        assert _kwfx.Case_setProperties(case, _legend("Stress"))
    assert _kwfx.Case_setProperties(cleared, None) is True
    assert _kwfx.Case_properties(cleared) is None
    assert _kwfx.File_close(f)
    with zipfile.ZipFile(path) as archive:
        assert "Case0/KWFxProperties.xml" not in archive.namelist()
        assert "Case1/KWFxProperties.xml" in archive.namelist()

    # A read case's properties go in an append.
    assert _kwfx.File_openForAppend(f, path)
    assert _kwfx.Case_setProperties(_kwfx.File_fileCase(f, 1), None) is True
    assert _kwfx.File_close(f)
    with zipfile.ZipFile(path) as archive:
        assert archive.testzip() is None
        assert not [n for n in archive.namelist() if n.endswith("KWFxProperties.xml")]
    assert _kwfx.File_open(f, path)
    assert [_kwfx.Case_properties(_kwfx.File_fileCase(f, i)) for i in (0, 1)] == [None, None]
    assert _kwfx.File_close(f)


def test_case_images_are_owned_by_their_handles(tmp_path):
    # Without the proxy classes an owning handle reports that nothing frees
    # it when dropped; a borrowed one says nothing.
    result = run_python(
        "import _kwfx, _qencore\n"
        "assert _kwfx.KWFxComponent_initialize(_qencore.initializeCore())\n"
        "path = %r\n"
        "f = _kwfx.new_File()\n"
        "assert _kwfx.File_create(f, path, _kwfx.new_FileSettings())\n"
        "case = _kwfx.new_Case(f, 'view', 0, 1)\n"
        "image = _qencore.new_Image()\n"
        "_qencore.Image_fill(image, 2, 2, 1, 2, 3)\n"
        "_kwfx.Case_setSnapshot(case, image)\n"
        "assert _kwfx.File_close(f) and _kwfx.File_open(f, path)\n"
        "snapshot = _kwfx.Case_snapshot(_kwfx.File_fileCase(f, 0))\n"
        "print(_qencore.RefCountedObject_refCount(snapshot))\n"
        "print('dropping')\n"
        "del snapshot\n" % str(tmp_path / "owned.kwfx"))
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[lines.index("dropping") - 1] == "1"
    assert lines[lines.index("dropping") + 1] == (
        "swig/python detected a memory leak of type 'qen::Image *', no destructor found.")


def test_an_unreadable_case_document_refuses_add_image_under_the_default_action(tmp_path):
    # A fresh interpreter with the default failed-assert action, which
    # aborts on a failed check: the call is refused, logged, instead.
    path = str(tmp_path / "unreadable.kwfx")
    result = run_python(
        "import zipfile, _kwfx, _qencore\n"
        "assert _kwfx.KWFxComponent_initialize(_qencore.initializeCore())\n"
        "path = %r\n"
        "f = _kwfx.new_File()\n"
        "assert _kwfx.File_create(f, path, _kwfx.new_FileSettings())\n"
        "_kwfx.new_Case(f, 'view', 0, 1)\n"
        "assert _kwfx.File_close(f)\n"
        "entries = [(i.filename, zipfile.ZipFile(path).read(i)) for i in zipfile.ZipFile(path).infolist()]\n"
        "with zipfile.ZipFile(path, 'w') as z:\n"
        "    for name, data in entries:\n"
        "        z.writestr(name, b'not XML' if name == 'Case0/Case.xml' else data)\n"
        "assert _kwfx.File_openForAppend(f, path)\n"
        "image = _qencore.new_Image()\n"
        "_qencore.Image_fill(image, 1, 1, 1, 2, 3)\n"
        "print(_kwfx.Case_addImage(_kwfx.File_fileCase(f, 0), 'steel', image))\n"
        "print(_kwfx.File_close(f))\n" % path)
    assert result.returncode == 0, result.stderr
    # The raw module's handles report their drop: only the results count.
    assert [line for line in result.stdout.splitlines() if line in ("True", "False")] == ["False", "True"]
    assert "Case document is invalid (case id 0): it could not be read from the archive." in result.stderr


def _nested(arrays, empty=False):
    """An int inside `arrays` nested lists; with `empty` the innermost list
    holds nothing instead."""
    value = [] if empty else 7
    for _ in range(arrays - 1 if empty else arrays):
        value = [value]
    return value


def _as_list(variant):
    """The lists and ints of a Variant, walked without recursion."""
    if variant.type() != qencore.Variant.ARRAY:
        return variant.getInt()
    top = []
    pending = [(variant, top)]
    while pending:
        array, items = pending.pop()
        for item in array.getArray():
            if item.type() == qencore.Variant.ARRAY:
                items.append([])
                pending.append((item, items[-1]))
            else:
                items.append(item.getInt())
    return top


def _selection(state_ids):
    return _one_property("state_selection", "state_ids", state_ids)


# The reader reads 256 levels of elements; the properties document takes
# three, the value and each list around it one.
@pytest.mark.parametrize("arrays, empty, levels", [
    (252, False, None), (253, False, 254), (253, True, None), (254, True, 254), (900, False, 901)])
def test_property_lists_nest_as_deep_as_the_archive_reads_back(instance, tmp_path, capfd, arrays, empty, levels):
    path = str(tmp_path / "nested.kwfx")
    value = _nested(arrays, empty)
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, path, _kwfx.new_FileSettings())
    case = _kwfx.new_Case(f, "view", 0, 1)
    assert _kwfx.Case_setProperties(case, _selection([1]))
    capfd.readouterr()
    assert _kwfx.Case_setProperties(case, _selection(value)) is (levels is None)
    err = capfd.readouterr().err
    if levels:
        assert ("Property state_selection::state_ids is nested %d levels deep; "
                "the archive reads back at most 253." % levels) in err
    else:
        assert err == ""
    assert _kwfx.File_close(f)

    assert _kwfx.File_open(f, path)
    read = _kwfx.Case_properties(_kwfx.File_fileCase(f, 0))
    assert read is not None and capfd.readouterr().err == ""
    # The collection refused leaves the one set before.
    assert _as_list(read.propertySet(0).value("state_ids")) == ([1] if levels else value)
    assert _kwfx.File_close(f)
