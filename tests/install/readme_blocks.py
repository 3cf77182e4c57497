"""The code blocks of a Markdown file, for the tests that run them as printed.

A block is a fenced block (```lang ... ```); a line "<!-- file: NAME -->"
right before it names the file the block is saved as.

    python3 readme_blocks.py README.md OUTDIR   writes the named blocks into OUTDIR
"""
import os
import re
import sys

_FILE = re.compile(r"^<!-- file: (\S+) -->$")
_FENCE = re.compile(r"^```(\w*)\s*$")


def blocks(path):
    """(language, file name or None, code) of every fenced block, in order."""
    result = []
    name = None
    lines = open(path, encoding="utf-8").read().splitlines()
    i = 0
    while i < len(lines):
        marker = _FILE.match(lines[i])
        fence = _FENCE.match(lines[i])
        if marker:
            name = marker.group(1)
        elif fence:
            end = i + 1
            while end < len(lines) and lines[end].rstrip() != "```":
                end += 1
            if end == len(lines):
                raise ValueError("%s:%d: code block without its closing fence" % (path, i + 1))
            result.append((fence.group(1), name, "\n".join(lines[i + 1:end]) + "\n"))
            name = None
            i = end
        elif lines[i].strip():
            name = None
        i += 1
    return result


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: readme_blocks.py README.md OUTDIR")
    for _, name, code in blocks(argv[1]):
        if name:
            with open(os.path.join(argv[2], name), "w", encoding="utf-8") as out:
                out.write(code)


if __name__ == "__main__":
    main(sys.argv)
