import os
import zipfile

import _kwfx
import _qencore
import kwfx
import pytest
import qencore

from conftest import run_python, text


def test_new_settings_defaults_and_members():
    settings = _kwfx.new_FileSettings()
    assert _kwfx.FileSettings_binary_get(settings) is True
    assert _kwfx.FileSettings_compressionLevel_get(settings) == 5
    for getter in (_kwfx.FileSettings_vendorName_get, _kwfx.FileSettings_applicationName_get,
                   _kwfx.FileSettings_password_get):
        assert text(getter(settings)) == ""
    # Stored unchanged: the range is handled when a file is created.
    _kwfx.FileSettings_compressionLevel_set(settings, 42)
    assert _kwfx.FileSettings_compressionLevel_get(settings) == 42
    _kwfx.FileSettings_binary_set(settings, False)
    assert _kwfx.FileSettings_binary_get(settings) is False


def test_string_getter_refers_to_the_member_itself():
    settings = _kwfx.new_FileSettings()
    vendor = _kwfx.FileSettings_vendorName_get(settings)
    _kwfx.FileSettings_vendorName_set(settings, qencore.Str("Qen Solver"))
    assert text(vendor) == "Qen Solver"


def test_create_close_open_append(instance, tmp_path):
    path = str(tmp_path / "model.kwfx")
    settings = _kwfx.new_FileSettings()
    _kwfx.FileSettings_applicationName_set(settings, qencore.Str("pytest"))
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, path, settings)
    # The file keeps its own copy of the settings.
    _kwfx.FileSettings_applicationName_set(settings, qencore.Str("changed"))
    del settings
    assert text(_kwfx.FileSettings_applicationName_get(_kwfx.File_settings(f))) == "pytest"
    assert _kwfx.File_close(f)

    assert _kwfx.File_isKWFxFile(path)
    with zipfile.ZipFile(path) as archive:
        assert archive.testzip() is None

    assert _kwfx.File_open(f, path)
    assert _kwfx.File_close(f)
    assert _kwfx.File_openForAppend(f, path)
    assert _kwfx.File_close(f)
    assert _kwfx.File_isKWFxFile(path)


def test_proxy_classes(instance, tmp_path):
    path = str(tmp_path / "proxy.kwfx")
    f = kwfx.File()
    assert f.create(path, kwfx.FileSettings())
    assert f.close()
    assert kwfx.File.isKWFxFile(path)
    assert f.open(path) and f.close()


@pytest.mark.parametrize("suffix", ["\0.new", b"\0.new"])
def test_a_nul_in_a_path_is_refused_not_cut(instance, tmp_path, capfd, suffix):
    path = tmp_path / "cut.kwfx"
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, str(path), _kwfx.new_FileSettings())
    assert _kwfx.File_close(f)
    old = path.read_bytes()
    name = str(path) + suffix if isinstance(suffix, str) else bytes(path) + suffix
    assert _kwfx.File_isKWFxFile(name) is False
    capfd.readouterr()
    for call in (lambda: _kwfx.File_create(f, name, _kwfx.new_FileSettings()),
                 lambda: _kwfx.File_openForAppend(f, name), lambda: _kwfx.File_open(f, name)):
        assert call() is False
        assert "File name string holds a NUL character (at position %d)" % len(str(path)) in capfd.readouterr().err
    assert path.read_bytes() == old
    assert os.listdir(str(tmp_path)) == ["cut.kwfx"]


def test_failures_come_back_as_false(instance, tmp_path):
    f = _kwfx.new_File()
    assert _kwfx.File_open(f, str(tmp_path / "missing.kwfx")) is False
    assert _kwfx.File_create(f, str(tmp_path / "no" / "dir" / "x.kwfx"), _kwfx.new_FileSettings()) is False
    assert _kwfx.File_isKWFxFile(str(tmp_path / "missing.kwfx")) is False


def test_deleting_a_borrowed_handle_leaves_the_object(instance, tmp_path):
    path = str(tmp_path / "borrowed.kwfx")
    settings = _kwfx.new_FileSettings()
    _kwfx.FileSettings_vendorName_set(settings, qencore.Str("kept"))
    f = _kwfx.new_File()
    assert _kwfx.File_create(f, path, settings)
    borrowed = _kwfx.File_settings(f)
    _kwfx.delete_FileSettings(borrowed)
    assert text(_kwfx.FileSettings_vendorName_get(_kwfx.File_settings(f))) == "kept"
    assert _kwfx.File_close(f)
    # An owning handle deleted twice releases once.
    _kwfx.delete_File(f)
    _kwfx.delete_File(f)


def test_a_constructed_file_holds_one_reference():
    f = _kwfx.new_File()
    # The core module sees the same object through the shared type table.
    assert _qencore.RefCountedObject_refCount(f) == 1
    borrowed = _kwfx.File_settings(f)
    assert _qencore.RefCountedObject_refCount(f) == 1
    del borrowed
