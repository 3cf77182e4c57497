"""alloc_failures.py --parts: each part chosen alone runs something, and a
choice that would run nothing is an error, not a pass.

    QEN_SWEEP_BUILD=<release build> python3 -m pytest bench/oom/python/test_parts.py

(the build with the Python modules and the sweep's module, as for the sweep).
Each run is kept small: the CI slice, one kind, one call."""

import os
import re
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("QEN_SWEEP_BUILD")

pytestmark = pytest.mark.skipif(not BUILD, reason="QEN_SWEEP_BUILD names no release build")


def sweep(*args):
    env = dict(os.environ, QEN_SWEEP_JOBS="2")
    done = subprocess.run([sys.executable, os.path.join(HERE, "alloc_failures.py"), BUILD] + list(args),
                          capture_output=True, text=True, env=env, timeout=600)
    return done.returncode, done.stdout + done.stderr


def number(pattern, out):
    m = re.search(pattern, out)
    assert m, "no %r in:\n%s" % (pattern, out)
    return int(m.group(1))


# Each part alone, and how its summary counts what it ran.
PARTS = [
    ("kinds", ["--only=Str(text)", "--modes=malloc/one,python/exhausted"],
     r"python alloc failures: \d+ kinds, .*?, (\d+) runs"),
    ("calls", ["--calls=IntArr.size;Str()"], r"flat calls: \d+ calls, .*?, (\d+) runs"),
    # Without "calls" the memory checks once ran none (0 memory checks, exit 0).
    ("leaks", [], r"(\d+) memory checks"),
    ("cold", [], r"flat calls: \d+ calls, .*?, (\d+) runs"),
]


@pytest.mark.parametrize("part,args,ran", PARTS, ids=[p[0] for p in PARTS])
def test_each_part_alone_runs(part, args, ran):
    code, out = sweep("--slice", "--parts=" + part, *args)
    assert code == 0, out
    assert number(ran, out) > 0, out
    assert "ran nothing" not in out, out


@pytest.mark.parametrize("args", [
    ["--parts="],
    ["--parts=,"],
    # Every memory check left out by the calls chosen.
    ["--parts=leaks", "--calls=no such call"],
    # A part given a choice for another.
    ["--parts=calls", "--only=Str(text)"],
    # The cold part runs in the malloc modes only.
    ["--parts=cold", "--modes=python/one"],
], ids=["empty", "comma", "leaks matching no call", "kinds chosen without kinds", "cold without malloc"])
def test_choice_that_runs_nothing_fails(args):
    code, out = sweep("--slice", *args)
    assert code != 0, out
    assert "alloc_failures:" in out, out
