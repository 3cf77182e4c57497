"""The peak memory of one large user text from Python, in this process:
    user_text_memory.py add <archive> <kind> <MiB>   creates the archive with the text
    user_text_memory.py read <archive> <kind> <MiB>  opens it and takes the text as a str
    user_text_memory.py str <archive> <kind> <MiB>   makes a qencore.Str of the text
prints the growth of the peak resident set over what was resident before the
calls, in bytes, and the text's UTF-8 bytes. The text is made before the
measurement starts (a caller's own str). Run by qen_bench's
BM_UserTextMemory with the built modules on PYTHONPATH; kinds as there."""

import sys

import kwfx
import qencore


def text_of(kind, mib):
    """About mib MiB of UTF-8: a block of numbered lines repeated, so that
    making it leaves no freed memory behind for the calls to reuse."""
    line = {
        "ascii": "GRID    %8d       0.5     1.25    -3.0\n",
        "non-ascii": "Spannung \u03c3 %8d = 12.5 N/mm\u00b2 \u2013 Knoten \u6570\u636e \U0001F680\n",
        "bzip2": " ",
    }[kind]
    block = "".join(line % i if "%" in line else line for i in range(4096))
    block_bytes = len(block.encode())
    return block * (((mib << 20) + block_bytes - 1) // block_bytes)


def resident(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return 0


def main():
    mode, archive, kind, mib = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    instance = qencore.initializeCore()
    assert kwfx.KWFxComponent.initialize(instance)
    f = kwfx.File()
    text = text_of(kind, mib) if mode in ("add", "str") else None
    # The peak starts again from what is resident now.
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    before = resident("VmRSS")
    if mode == "str":
        kept = qencore.Str(text)
    elif mode == "add":
        assert f.create(archive, kwfx.FileSettings())
        assert f.addUserTextFile("deck", text)
        assert f.close()
    else:
        assert f.open(archive)
        text = str(f.userTextFileContent(0))
    peak = resident("VmHWM")
    if mode == "str":
        assert kept.size() == len(text)
    f.close()
    print(peak - before, len(text.encode()))


if __name__ == "__main__":
    main()
