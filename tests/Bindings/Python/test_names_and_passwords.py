import os
import subprocess
import zipfile

import _kwfx
import kwfx
import pytest
import qencore

from conftest import text

NAMES = ["Müller", "Jürgen", "数据", "Ωmega", "🚀"]


def _write_database(f, name):
    """A database under the name with what close requires; the handle must
    live until the file is closed."""
    db = _kwfx.new_Database(f, name, 1)
    states = _kwfx.new_StateInfoBlock()
    assert _kwfx.StateInfoBlock_addStateInfo(states, 1, name, 0.5, _kwfx.StateInfoBlock_TIME)
    assert _kwfx.Database_writeBlock(db, states)
    geometry = _kwfx.new_GeometryBlock(1)
    assert _kwfx.GeometryBlock_addElementBlock(geometry, 0, 2, 7)
    assert _kwfx.Database_writeBlock(db, geometry)
    return db


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("form", ["str", "utf-8 bytes"])
def test_names_and_texts_of_any_script_round_trip(instance, tmp_path, name, form):
    # Python strings arrive as wide text, UTF-8 bytes are decoded as UTF-8.
    def arg(value):
        return value if form == "str" else value.encode()

    path = str(tmp_path / (name + ".kwfx"))
    content = "Notes of %s\n数据 🚀 été" % name
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, arg(path), _kwfx.new_FileSettings())
    db = _write_database(f, name)
    case = _kwfx.new_Case(f, arg(name), 0, 1)
    assert _kwfx.File_addUserTextFile(f, arg(name), arg(content))
    assert _kwfx.File_close(f)
    del db, case

    assert os.listdir(str(tmp_path)) == [name + ".kwfx"]
    entry = "UserData/%s.txt" % name
    with zipfile.ZipFile(path) as archive:
        assert archive.testzip() is None
        assert archive.read(entry) == content.encode() + b"\0"
        assert name.encode() in archive.read("KWF.xml") and name.encode() in archive.read("Case0/Case.xml")
    listed = subprocess.run(["unzip", "-l", path], capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"),
                            timeout=60)
    assert listed.returncode == 0 and entry.encode() in listed.stdout

    assert _kwfx.File_open(f, arg(path))
    assert text(_kwfx.Database_name(_kwfx.File_database(f, 0))) == name
    assert text(_kwfx.Case_name(_kwfx.File_fileCase(f, 0))) == name
    assert text(_kwfx.File_userTextFileName(f, 0)) == name
    assert text(_kwfx.File_userTextFileContent(f, 0)) == content
    assert _kwfx.File_close(f)


@pytest.mark.parametrize("level", [1, 5])
def test_large_texts_round_trip_byte_for_byte(instance, tmp_path, level):
    # A few MiB of deck lines and of characters of every UTF-8 length (at
    # level 1 compressed in 1 MiB pieces, some cut inside a character), added
    # as str in a create and in an append: the archive holds their UTF-8 and
    # a zero byte, and each reads back equal.
    deck = "".join("GRID    %8d       0.5     1.25    -3.0\n" % i for i in range(60000))
    mixed = "".join("a\u00fc\u20ac\U0001F680\n\u6570"[(i * 7 + i // 5) % 6] for i in range(1000000))
    path = str(tmp_path / "large.kwfx")
    settings = _kwfx.new_FileSettings()
    _kwfx.FileSettings_compressionLevel_set(settings, level)
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, path, settings)
    assert _kwfx.File_addUserTextFile(f, "deck", deck)
    assert _kwfx.File_close(f)
    assert _kwfx.File_openForAppend(f, path)
    assert _kwfx.File_addUserTextFile(f, "mixed", mixed)
    assert _kwfx.File_close(f)
    with zipfile.ZipFile(path) as archive:
        assert archive.testzip() is None
        assert archive.read("UserData/deck.txt") == deck.encode() + b"\0"
        assert archive.read("UserData/mixed.txt") == mixed.encode() + b"\0"
    assert _kwfx.File_open(f, path)
    assert [text(_kwfx.File_userTextFileContent(f, i)) for i in range(2)] == [deck, mixed]
    assert str(_kwfx.File_userTextFileContent(f, 1)) == mixed
    assert _kwfx.File_close(f)


def test_text_utf8_cannot_hold_is_refused(instance, tmp_path, capfd):
    f = _kwfx.new_File()
    # Latin-1 bytes are no UTF-8: refused, and no file made under another name.
    latin1 = str(tmp_path).encode() + b"/M\xfcller.kwfx"
    capfd.readouterr()
    assert _kwfx.File_create(f, latin1, _kwfx.new_FileSettings()) is False
    assert "File name string holds a byte that is not UTF-8 (byte 0xFC at position" in capfd.readouterr().err
    assert os.listdir(str(tmp_path)) == []
    # How os.fsdecode hands such a byte on: a lone surrogate, refused too.
    assert _kwfx.File_create(f, os.fsdecode(latin1), _kwfx.new_FileSettings()) is False
    assert "File name string holds a character that cannot be written as UTF-8" in capfd.readouterr().err
    assert os.listdir(str(tmp_path)) == []

    assert _kwfx.File_create(f, str(tmp_path / "texts.kwfx"), _kwfx.new_FileSettings())
    capfd.readouterr()
    assert _kwfx.File_addUserTextFile(f, b"J\xfcrgen", "text") is False
    assert ("Given file name string holds a byte that is not UTF-8 (byte 0xFC at position 1): 'J?rgen'."
            in capfd.readouterr().err)
    assert _kwfx.File_close(f)
    with zipfile.ZipFile(str(tmp_path / "texts.kwfx")) as archive:
        assert not [n for n in archive.namelist() if n.startswith("UserData")]


def test_encrypted_archive_is_read_back_with_its_password(instance, tmp_path, capfd):
    path = str(tmp_path / "geheim.kwfx")
    settings = _kwfx.new_FileSettings()
    _kwfx.FileSettings_password_set(settings, qencore.Str("s3cret pw"))
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, path, settings)
    db = _write_database(f, "model")
    assert _kwfx.File_addUserTextFile(f, "notes", "encrypted text")
    assert _kwfx.File_close(f)
    del db
    with zipfile.ZipFile(path) as archive:
        assert all(info.flag_bits & 1 for info in archive.infolist())

    # Without the password, or with another one, it does not open.
    capfd.readouterr()
    assert _kwfx.File_open(f, path) is False
    err = capfd.readouterr().err
    assert "No password provided" in err and "Error opening file." in err
    assert _kwfx.File_open(f, path, "wrong") is False
    err = capfd.readouterr().err
    assert "Wrong password provided" in err and "Error opening file." in err
    assert _kwfx.File_openForAppend(f, path) is False
    assert "The file is password protected. A password is needed to append to it." in capfd.readouterr().err

    # With it: read, appended to, and read again; both forms of both calls
    # take bytes, as every string argument does.
    assert _kwfx.File_openForAppend(f, path.encode(), b"s3cret pw")
    assert _kwfx.File_addUserTextFile(f, "more", "added later")
    assert _kwfx.File_close(f)
    assert _kwfx.File_open(f, path.encode(), b"s3cret pw") and _kwfx.File_close(f)
    assert _kwfx.File_open(f, path, qencore.Str("s3cret pw"))
    assert text(_kwfx.Database_name(_kwfx.File_database(f, 0))) == "model"
    assert [text(_kwfx.File_userTextFileName(f, i)) for i in range(_kwfx.File_userTextFileCount(f))] == \
        ["notes", "more"]
    assert text(_kwfx.File_userTextFileContent(f, 1)) == "added later"
    assert _kwfx.File_close(f)
    with zipfile.ZipFile(path) as archive:
        assert all(info.flag_bits & 1 for info in archive.infolist())

    # The proxy class passes the password on too.
    proxy = kwfx.File()
    assert proxy.open(path, "s3cret pw") and proxy.userTextFileCount() == 2 and proxy.close()


def test_a_nul_in_a_password_or_name_is_refused_not_cut(instance, tmp_path, capfd):
    path = str(tmp_path / "nul.kwfx")
    settings = _kwfx.new_FileSettings()
    _kwfx.FileSettings_password_set(settings, qencore.Str("a\0long secret phrase"))
    f = _kwfx.new_File()
    capfd.readouterr()
    assert _kwfx.File_create(f, path, settings) is False
    assert "Password string holds a NUL character." in capfd.readouterr().err
    assert os.listdir(str(tmp_path)) == []

    assert _kwfx.File_create(f, path, _kwfx.new_FileSettings())
    assert _kwfx.File_addUserTextFile(f, "notes\0../evil", "text") is False
    assert "Given file name string holds a NUL character (at position 5): 'notes?../evil'." in capfd.readouterr().err
    case = _kwfx.new_Case(f, "View", 0, 0)
    image = qencore.Image()
    image.fill(1, 1, 200, 40, 10)
    assert _kwfx.Case_addImage(case, "tex\0ture", image) is False
    assert "Given file name string holds a NUL character (at position 3): 'tex?ture'." in capfd.readouterr().err
    assert _kwfx.File_close(f)
    del case
    for password in ("a\0long secret phrase", qencore.Str("a\0long secret phrase")):
        assert _kwfx.File_open(f, path, password) is False
        assert _kwfx.File_openForAppend(f, path, password) is False
        err = capfd.readouterr().err
        assert err.count("Password string holds a NUL character.") == 2
    with zipfile.ZipFile(path) as archive:
        assert not [n for n in archive.namelist() if n.startswith("UserData") or "Textures" in n]
