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
