"""Memory running out while an archive is read: the read fails alone (the
archive stays open, an append session's close commits its work), and the
importing thread's first JPEG decode and encode fail or succeed without
ending the process. Each case runs in a child interpreter."""
import os
import subprocess
import sys

import pytest

import kwfx
import qencore


def run_child(code, *args, env=None):
    """Runs code in a child interpreter with args and env; its output, once
    it exited 0 (a call that ends the process fails the test)."""
    child = subprocess.run([sys.executable, "-c", code, *args], capture_output=True, text=True,
                           env=env or dict(os.environ), timeout=300)
    assert child.returncode == 0, "exit %d\n%s\n%s" % (child.returncode, child.stdout[-2000:], child.stderr[-3000:])
    return child.stdout


UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")
LARGE = 24 << 20

# Reads a large user text while its buffer cannot be had (the sanitizer's
# limit on one allocation, else an address-space limit), then the small one
# and the count; an append session then adds a text, reads the large one so,
# and closes.
READ_UNDER_LIMIT = r"""
import resource, sys
import qencore, kwfx
path, limited_by_sanitizer = sys.argv[1], sys.argv[2] == "1"
kwfx.KWFxComponent.initialize(qencore.initializeCore())

def mapped():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

def limited(read):
    if limited_by_sanitizer:
        return read()
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (mapped() + (8 << 20), hard))
    try:
        return read()
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))

def text(handle):
    return str(qencore.Str(handle))

def index(f, name):
    return [text(f.userTextFileName(i)) for i in range(f.userTextFileCount())].index(name)

f = kwfx.File()
assert f.open(path)
large = index(f, "large")
print("read", len(limited(lambda: text(f.userTextFileContent(large)))))
print("small", text(f.userTextFileContent(index(f, "small"))), f.userTextFileCount())
if not limited_by_sanitizer:
    print("again", len(text(f.userTextFileContent(large))))
assert f.close()

f = kwfx.File()
assert f.openForAppend(path)
assert f.addUserTextFile("added", "added text")
large = index(f, "large")
print("append read", len(limited(lambda: text(f.userTextFileContent(large)))))
print("closed", f.close())
f = kwfx.File()
assert f.open(path)
print("then", f.userTextFileCount(), text(f.userTextFileContent(index(f, "added"))))
assert f.close()
"""


def test_a_read_that_runs_out_of_memory_keeps_the_archive_open(instance, tmp_path):
    path = str(tmp_path / "texts.kwfx")
    f = kwfx.File()
    assert f.create(path, kwfx.FileSettings())
    assert f.addUserTextFile("small", "small text")
    assert f.addUserTextFile("large", "x" * LARGE)
    assert f.close()
    env = None
    if UNDER_ASAN:
        env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") +
                   ":allocator_may_return_null=1:max_allocation_size_mb=16")
    lines = run_child(READ_UNDER_LIMIT, path, "1" if UNDER_ASAN else "0", env=env).splitlines()
    expected = ["read 0", "small small text 2"]
    if not UNDER_ASAN:
        expected.append("again %d" % LARGE)
    expected += ["append read 0", "closed True", "then 3 added text"]
    assert lines == expected


def sweep_module():
    """The sweep's allocator (bench/oom/python/qen_sweep.c, built with it):
    QEN_SWEEP_MODULE, or the release build's beside this checkout."""
    found = os.environ.get("QEN_SWEEP_MODULE")
    return found if found and os.path.isfile(found) else None


# The importing thread's first JPEG decode (a snapshot) or encode (a close
# writing one), every C allocation failing from the k-th on, for k = 1, 2
# ... until the call succeeds: MemoryError or the failure value, and the
# process goes on (libjpeg's block for the thread was made at the import).
FIRST_JPEG = r"""
import sys
import _qen_sweep
import qencore, kwfx
kwfx.KWFxComponent.initialize(qencore.initializeCore())
decode, path = sys.argv[1] == "decode", sys.argv[2]

def snapshot():
    f = kwfx.File()
    assert f.open(path)
    return lambda: f.fileCase(0).snapshot() is not None

def close(k):
    f = kwfx.File()
    assert f.create("%s.%d" % (path, k), kwfx.FileSettings())
    case = kwfx.Case(f, "view", 0, 0)
    image = qencore.Image()
    image.fill(4, 4, 10, 200, 30)
    case.setSnapshot(image)
    return f.close

failed = 0
for k in range(1, 5000):
    call = snapshot() if decode else close(k)
    try:
        done = _qen_sweep.call(call, 2, k)
    except MemoryError:
        done = False
    if done:
        print("succeeded", k > 1)
        break
    failed += 1
print("failed", failed > 0)
"""


@pytest.mark.skipif(UNDER_ASAN or not sweep_module(),
                    reason="needs the sweep's allocator preloaded (QEN_SWEEP_MODULE), which the sanitizer's "
                           "runtime does not let in; qen_check_thread_locals checks the same from C")
@pytest.mark.parametrize("kind", ["decode", "encode"])
def test_the_importing_threads_first_jpeg_call_survives_memory_running_out(instance, tmp_path, kind):
    path = str(tmp_path / "snapshot.kwfx")
    if kind == "decode":
        # Written here: the child's thread makes no JPEG call before the one
        # checked.
        f = kwfx.File()
        assert f.create(path, kwfx.FileSettings())
        case = kwfx.Case(f, "view", 0, 0)
        image = qencore.Image()
        image.fill(4, 4, 10, 200, 30)
        case.setSnapshot(image)
        assert f.close()
    module = sweep_module()
    env = dict(os.environ, LD_PRELOAD=module,
               PYTHONPATH=os.pathsep.join([os.environ.get("PYTHONPATH", ""), os.path.dirname(module)]))
    assert run_child(FIRST_JPEG, kind, path, env=env).split() == ["succeeded", "True", "failed", "True"]
