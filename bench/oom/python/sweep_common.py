"""What both halves of the Python allocation-failure sweep use
(alloc_failures.py, the kinds of call, and flat_calls.py, every flat
function): the modes, the k a call is failed at, and the reading of what a
run left (its standard error, a crashed child's native stack)."""

import bisect
import os
import re
import subprocess
import threading

MODES = {"malloc/one": 1, "malloc/exhausted": 2, "python/one": 3, "python/exhausted": 4}
MODE_NAMES = {n: name for name, n in MODES.items()}

DENSE = 400  # every k up to here
SPREAD = 200  # beyond it, this many spread over the rest
# The CI slice's k for a kind in a mode and for a cold call: this many,
# spread over those it reaches (its first and its last among them).
SLICE_KS = 3


def ks(count, dense=DENSE, spread=SPREAD):
    """The k a call making `count` allocations is failed at: every one up to
    `dense`, `spread` spread over the rest, and one past the last (the run
    where nothing fails)."""
    if count <= dense:
        return list(range(1, count + 2))
    step = (count - dense) / spread
    return sorted(set(list(range(1, dense + 1)) + [dense + 1 + int(i * step) for i in range(spread)] +
                      [count, count + 1]))


def slice_ks(count, n=SLICE_KS):
    """The CI slice's k: `n` spread over 1 ... count, the first and the last
    among them (1 alone for a call that allocates nothing: memory gone from
    the first on still meets it). Fixed by the count alone."""
    if count <= n:
        return list(range(1, count + 1)) or [1]
    return sorted({1 + (count - 1) * i // (n - 1) for i in range(n)})


def slice_k(count, turn):
    """The CI slice's one k for a flat call: its first allocation, its
    middle one or its last, by turn (0, 1, 2, and so on around)."""
    if count <= 1:
        return 1
    return (1, (count + 1) // 2, count)[turn % 3]


def stderr_size():
    """What the process has written to its standard error (a file): the
    libraries log their errors there."""
    try:
        return os.fstat(2).st_size
    except OSError:
        return 0


def short(value, limit=160):
    text = repr(value)
    return text if len(text) <= limit else text[:limit] + "...(%d characters)" % len(text)


def status_text(status):
    """A child's wait status, as words."""
    if os.WIFSIGNALED(status):
        return "signal %d" % os.WTERMSIG(status)
    return "exit %d" % os.WEXITSTATUS(status)


class Symbols:
    """Names the functions of the binding modules in a child's native stack."""

    def __init__(self):
        self.tables = {}
        self.lock = threading.Lock()

    def name(self, path, offset):
        with self.lock:
            if path not in self.tables:
                rows = []
                try:
                    # Not preloaded: the sweep's allocator needs an interpreter.
                    plain = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
                    out = subprocess.run(["nm", "-C", "--defined-only", path], capture_output=True, text=True,
                                         env=plain).stdout
                    for line in out.splitlines():
                        parts = line.split(" ", 2)
                        if len(parts) == 3 and parts[1] in "tTwW":
                            rows.append((int(parts[0], 16), parts[2]))
                except OSError:
                    pass
                rows.sort()
                self.tables[path] = ([a for a, _ in rows], [n for _, n in rows])
            addresses, names = self.tables[path]
        i = bisect.bisect_right(addresses, offset) - 1
        return names[i] if i >= 0 else "?"


SYMBOLS = Symbols()
FRAME = re.compile(r"^(\S+?)\((\S*?)\+0x([0-9a-f]+)\)")


def where(stderr):
    """The native frames of a crash worth naming: the binding's, else the
    libraries', with what ended the process ("" when the stack names none)."""
    frames = []
    for line in stderr.splitlines():
        m = FRAME.match(line.strip())
        if not m:
            continue
        path, symbol, offset = m.group(1), m.group(2), int(m.group(3), 16)
        base = os.path.basename(path)
        if base.startswith(("_kwfx", "_qencore")):
            frames.append("%s:%s" % (base.split(".")[0], symbol or SYMBOLS.name(path, offset)))
        elif base.startswith("libQen") and symbol:
            frames.append("%s:%s" % (base.split(".")[0], symbol))
    note = []
    m = re.search(r"terminate called after throwing an instance of '([^']+)'", stderr)
    if m:
        note.append("std::terminate (%s)" % m.group(1))
    if "cannot allocate memory for thread-local data" in stderr:
        note.append("the C library's abort: cannot allocate memory for thread-local data")
    m = re.search(r"Fatal Python error: ([^\n]+)", stderr)
    if m:
        note.append("Fatal Python error: " + m.group(1))
    binding = [f for f in frames if f.startswith(("_kwfx", "_qencore"))]
    shown = binding[:3] or frames[:3]
    if frames and not binding:
        note.append("no frame of the binding modules")
    return "; ".join(note + (["at " + " < ".join(shown)] if shown else []))
