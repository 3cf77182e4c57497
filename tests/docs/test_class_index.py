"""The class index check fails on any row that differs from what the script
writes, a test count among them (class_index_current checks that the page as
written passes)."""
import os
import re
import subprocess
import sys

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(TOP, "scripts", "class_index.py")


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True, timeout=120)


def test_a_stale_test_count_fails_the_check(tmp_path):
    page = tmp_path / "classes.md"
    assert run("--index", str(page)).returncode == 0

    text = page.read_text(encoding="utf-8")
    count = re.search(r"<br>and (\d+) more \|$", text, re.M)
    assert count, "no row lists more tests than it shows"
    line_start = text.rfind("\n", 0, count.start()) + 1
    row = text[line_start:text.index("\n", count.end())]
    stale = text[:count.start(1)] + str(int(count.group(1)) + 1) + text[count.end(1):]
    page.write_text(stale, encoding="utf-8")

    result = run("--check", "--index", str(page))
    assert result.returncode == 1
    assert "-" + row.replace(count.group(0), "<br>and %d more |" % (int(count.group(1)) + 1)) in result.stdout
    assert "+" + row in result.stdout
