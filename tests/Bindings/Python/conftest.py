import os
import subprocess
import sys

import pytest

import _kwfx
import qencore


@pytest.fixture(scope="session")
def instance():
    """The core and the format component, started once for the test process."""
    core = qencore.initializeCore()
    assert core is not None
    assert _kwfx.KWFxComponent_initialize(core)
    return core


def run_python(code):
    """Runs code in a fresh interpreter (for what must happen before start-up)."""
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=dict(os.environ), timeout=120)


def text(handle):
    """The text of a Str handle."""
    return str(qencore.Str(handle))


@pytest.fixture(scope="session")
def model_archive(tmp_path_factory):
    """An archive written by the C++ library: database 1 "model" with a state
    info block, node block 1 (three nodes) and a geometry block."""
    path = str(tmp_path_factory.mktemp("fixture") / "model.kwfx")
    result = subprocess.run([os.environ["QEN_KWFX_FIXTURE_WRITER"], path], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    return path
