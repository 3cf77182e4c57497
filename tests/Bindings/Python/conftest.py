import os
import subprocess
import sys
import tempfile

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


# allocated() for the code a child interpreter runs: the bytes the native
# side holds, the sanitizer's count where it runs, else the C library's.
ALLOCATED = r"""
def allocated():
    import ctypes
    libc = ctypes.CDLL(None)
    if hasattr(libc, "__sanitizer_get_current_allocated_bytes"):
        libc.__sanitizer_get_current_allocated_bytes.restype = ctypes.c_size_t
        return libc.__sanitizer_get_current_allocated_bytes()
    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks",
                                                          "fsmblks", "uordblks", "fordblks", "keepcost")]
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd
"""


def run_python(code):
    """Runs code in a fresh interpreter (for what must happen before start-up)."""
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=dict(os.environ), timeout=120)


def run_child(code, *args, cwd=None):
    """Runs code in a child interpreter with args (a call that ends the
    process fails the test, not pytest); its output, once it exited 0."""
    child = subprocess.run([sys.executable, "-c", code, *args], capture_output=True, text=True,
                           env=dict(os.environ), timeout=300, cwd=cwd)
    assert child.returncode == 0, "exit %d\n%s\n%s" % (child.returncode, child.stdout[-2000:], child.stderr[-3000:])
    return child.stdout


def text(handle):
    """The text of a Str handle."""
    return str(qencore.Str(handle))


def rows_in_children(count, run_rows, label=lambda index: "", max_ended=None):
    """Runs rows 0 .. count - 1 in forked children: run_rows(start, fd)
    writes a line "index[ difference]" to fd per row from start on. A row
    that ends its child (a crash, a sanitizer's report) is a difference of
    its own, and the rows after it run in a new child; after max_ended such
    rows the rest are reported not run. Returns each row's difference (None
    for none) and what the children wrote to stderr."""
    found, errors, start, ended = {}, [], 0, 0
    while start < count:
        if ended == max_ended:
            # Enough to show the fault: the rest would take minutes.
            for index in range(start, count):
                found[index] = "%s not run: %d rows ended their child" % (label(index), ended)
            break
        read_end, write_end = os.pipe()
        with tempfile.TemporaryFile() as err:
            pid = os.fork()
            if pid == 0:
                status = 3
                try:
                    os.close(read_end)
                    os.dup2(err.fileno(), 2)
                    run_rows(start, write_end)
                    status = 0
                finally:
                    os._exit(status)
            os.close(write_end)
            with os.fdopen(read_end, "rb") as lines:
                for line in lines.read().decode().splitlines():
                    index, _, difference = line.partition(" ")
                    found[int(index)] = difference or None
                    start = int(index) + 1
            _, status = os.waitpid(pid, 0)
            err.seek(0)
            stderr = err.read().decode(errors="replace")
        if stderr:
            errors.append(stderr[-2000:])
        if start < count:
            ended += 1
            found[start] = "%sended the child (status %d): %s" % (label(start), status, stderr[-300:])
            start += 1
    return found, errors


@pytest.fixture(scope="session")
def model_archive(tmp_path_factory):
    """An archive written by the C++ library: database 1 "model" with a state
    info block, node block 1 (three nodes) and a geometry block."""
    path = str(tmp_path_factory.mktemp("fixture") / "model.kwfx")
    result = subprocess.run([os.environ["QEN_KWFX_FIXTURE_WRITER"], path], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    return path
