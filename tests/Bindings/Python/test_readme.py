"""The Python blocks of the READMEs run as printed, in order, each in a fresh
interpreter in one folder (a block may read what an earlier one wrote)."""
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(TOP, "tests", "install"))
import readme_blocks  # noqa: E402

READMES = ["README.md", os.path.join("Bindings", "Python", "README.md")]


@pytest.mark.parametrize("readme", READMES)
def test_python_blocks_run_as_printed(readme, tmp_path):
    blocks = [code for language, _, code in readme_blocks.blocks(os.path.join(TOP, readme))
              if language == "python"]
    assert blocks, "no Python block in " + readme
    for number, code in enumerate(blocks, 1):
        result = subprocess.run([sys.executable, "-c", code], cwd=str(tmp_path), capture_output=True, text=True,
                                env=dict(os.environ), timeout=120)
        where = "%s, Python block %d" % (readme, number)
        assert result.returncode == 0, where + ":\n" + result.stdout + result.stderr
        # Handles of unregistered classes are never freed, and SWIG says so.
        assert "memory leak" not in result.stdout + result.stderr, where
