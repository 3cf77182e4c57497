"""The Python blocks of the READMEs run as printed, in order, each in a fresh
interpreter: those of the top README in one folder (a block may read what an
earlier one wrote), those of the binding's README each in an empty folder of
its own (each runs on its own)."""
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(TOP, "tests", "install"))
import readme_blocks  # noqa: E402

# Each README with whether its blocks run each on its own.
READMES = [("README.md", False), (os.path.join("Bindings", "Python", "README.md"), True)]


@pytest.mark.parametrize("readme, alone", READMES)
def test_python_blocks_run_as_printed(readme, alone, tmp_path):
    blocks = [code for language, _, code in readme_blocks.blocks(os.path.join(TOP, readme))
              if language == "python"]
    assert blocks, "no Python block in " + readme
    for number, code in enumerate(blocks, 1):
        folder = tmp_path / str(number) if alone else tmp_path
        folder.mkdir(exist_ok=True)
        result = subprocess.run([sys.executable, "-c", code], cwd=str(folder), capture_output=True, text=True,
                                env=dict(os.environ), timeout=120)
        where = "%s, Python block %d" % (readme, number)
        assert result.returncode == 0, where + ":\n" + result.stdout + result.stderr
        # Handles of unregistered classes are never freed, and SWIG says so.
        assert "memory leak" not in result.stdout + result.stderr, where
