import xml.etree.ElementTree as ET
import zipfile

import _kwfx
import kwfx
import pytest
import qencore

from conftest import text

# Texts with a character XML 1.0 cannot carry, and where it stands.
REFUSED = [("ab\x00cd", "U+0000 at position 2"), ("a\x01b", "U+0001 at position 1"),
           ("a\x0bb", "U+000B at position 1"), ("x\ufffey", "U+FFFE at position 1"),
           ("x\uffffy", "U+FFFF at position 1"), ("x\ud800y", "U+D800 at position 1")]
CARRIED = ["tab\there", "line\nfeed\rreturn", "Müller 数据", "🚀 launch"]


def _write(path, name):
    """Every call that takes a text bound for a document, with one text;
    what each call did, the handles that must live until the close."""
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, path, _kwfx.new_FileSettings())
    db = _kwfx.new_Database(f, "Model", 1, _kwfx.Database_SIMULATION_TYPE_OTHER, _kwfx.Database_SOLUTION_TYPE_OTHER,
                            name)
    states = _kwfx.new_StateInfoBlock()
    took = {"addStateInfo": _kwfx.StateInfoBlock_addStateInfo(states, 1, name, 0.5, _kwfx.StateInfoBlock_TIME)}
    if not took["addStateInfo"]:
        assert _kwfx.StateInfoBlock_addStateInfo(states, 1, "first", 0.5, _kwfx.StateInfoBlock_TIME)
    assert _kwfx.Database_writeBlock(db, states)
    geometry = _kwfx.new_GeometryBlock(1)
    assert _kwfx.GeometryBlock_addElementBlock(geometry, 0, 2, 7)
    assert _kwfx.Database_writeBlock(db, geometry)
    result = _kwfx.new_ResultBlock(3, _kwfx.ResultBlock_SCALAR, _kwfx.ResultBlock_NODE_MAPPING)
    _kwfx.ResultBlock_setName(result, "kept")
    _kwfx.ResultBlock_setName(result, name)
    took["ResultBlock_setName"] = text(_kwfx.ResultBlock_name(result)) == name

    case = _kwfx.new_Case(f, "first", 0, 1)
    _kwfx.Case_setName(case, "kept")
    _kwfx.Case_setName(case, name)
    took["Case_setName"] = text(_kwfx.Case_name(case)) == name
    _kwfx.Case_setDescription(case, "<p>kept</p>")
    _kwfx.Case_setDescription(case, name)
    took["Case_setDescription"] = text(_kwfx.Case_description(case)) == name
    named = _kwfx.new_Case(f, name, 1, 1)
    took["new_Case"] = text(_kwfx.Case_name(named)) == name
    assert _kwfx.File_close(f)
    return f, took


@pytest.mark.parametrize("name,where", REFUSED)
def test_texts_xml_cannot_carry_are_refused(instance, tmp_path, capfd, name, where):
    path = str(tmp_path / "refused.kwfx")
    capfd.readouterr()
    f, took = _write(path, name)
    assert took == {"addStateInfo": False, "ResultBlock_setName": False, "Case_setName": False,
                    "Case_setDescription": False, "new_Case": False}
    err = capfd.readouterr().err
    for what in ("Database description", "State name", "Result name", "Case name", "Case description"):
        assert "%s holds a character that XML cannot carry (%s)." % (what, where) in err

    # The documents parse; the earlier values were kept.
    with zipfile.ZipFile(path) as archive:
        for entry in archive.namelist():
            if entry.endswith(".xml"):
                ET.fromstring(archive.read(entry))
        cases = ET.fromstring(archive.read("KWF.xml")).iter("{urn:kwfx:document}Case")
        assert sorted(c.get("Name") for c in cases) == ["Case 1", "kept"]
        assert ET.fromstring(archive.read("Case0/Case.xml")).get("Name") == "kept"
    assert _kwfx.File_open(f, path)
    assert text(_kwfx.Case_name(_kwfx.File_fileCase(f, 0))) == "kept"
    assert text(_kwfx.Case_description(_kwfx.File_fileCase(f, 0))) == "<p>kept</p>"
    assert _kwfx.File_close(f)


@pytest.mark.parametrize("name", CARRIED)
def test_tab_line_ends_and_any_script_go_in(instance, tmp_path, capfd, name):
    path = str(tmp_path / "carried.kwfx")
    capfd.readouterr()
    f, took = _write(path, name)
    assert all(took.values()), took
    assert "XML cannot carry" not in capfd.readouterr().err
    with zipfile.ZipFile(path) as archive:
        assert ET.fromstring(archive.read("Case0/Case.xml")).get("Name") == name
        cases = ET.fromstring(archive.read("KWF.xml")).iter("{urn:kwfx:document}Case")
        assert sorted(c.get("Name") for c in cases) == sorted([name, name])
    assert _kwfx.File_open(f, path)
    assert text(_kwfx.Case_name(_kwfx.File_fileCase(f, 0))) == name
    assert text(_kwfx.Case_description(_kwfx.File_fileCase(f, 0))) == name
    assert _kwfx.File_close(f)


# Property texts of blanks and U+FEFF alone (an XML reader that takes U+FEFF
# for a byte-order mark steps over it as over blanks, as earlier versions'
# did: U+FEFF is written as a reference there), with neighbours that keep
# their raw bytes; each as the bytes the element holds in the file.
FEFF_TEXTS = [("\ufeff", b"&#xFEFF;"), (" \ufeff", b" &#xFEFF;"),
              ("\ufeff\ufeff", b"&#xFEFF;&#xFEFF;"), ("\ufeff ", b"&#xFEFF; "),
              (" \ufeff \ufeff ", b" &#xFEFF; &#xFEFF; "), ("\t\ufeff \n", b"&#x09;&#xFEFF; &#x0A;"),
              ("\t\ufeff\t", b"&#x09;&#xFEFF;&#x09;"), ("\ufeffabc", b"\xef\xbb\xbfabc"),
              ("\ufeff\u00a0", b"\xef\xbb\xbf\xc2\xa0"), ("  ", b"  ")]


def test_property_texts_of_blanks_and_feff_read_back(instance, tmp_path):
    collection = qencore.PropertySetCollection()
    for value, _ in FEFF_TEXTS:
        legend = qencore.PropertySet("overlay_color_legend")
        legend.setValue("custom_legend_title", qencore.Variant(value))
        collection.addPropertySet(legend)
        levels = qencore.PropertySet("color_mapper_filled_contours_uniform")
        levels.setValue("level_colors", qencore.Variant([value, 1]))
        collection.addPropertySet(levels)
    path = str(tmp_path / "feff.kwfx")
    f = kwfx.File()
    assert f.create(path, kwfx.FileSettings())
    assert kwfx.Case(f, "view", 0, 1).setProperties(collection)
    assert f.close()

    with zipfile.ZipFile(path) as archive:
        written = archive.read("Case0/KWFxProperties.xml")
    sets = list(ET.fromstring(written).iter("{urn:kwfx:document}PropertySet"))
    for i, (value, stored) in enumerate(FEFF_TEXTS):
        assert b'<String key="custom_legend_title">' + stored + b"</String>" in written
        assert b"<String>" + stored + b"</String>" in written
        # An XML parser reads the texts from those bytes.
        assert sets[2 * i].find("{urn:kwfx:document}String").text == value
        assert sets[2 * i + 1].find("{urn:kwfx:document}Array/{urn:kwfx:document}String").text == value

    assert f.open(path)
    read = f.fileCase(0).properties()
    got = [(read.propertySet(2 * i).value("custom_legend_title").getString(),
            [item.getString() for item in read.propertySet(2 * i + 1).value("level_colors").getArray()[:1]])
           for i in range(len(FEFF_TEXTS))]
    assert got == [(value, [value]) for value, _ in FEFF_TEXTS]
    assert f.close()
