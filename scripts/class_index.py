#!/usr/bin/env python3
"""Writes docs/classes.md: every class of the libraries' headers with the
header that declares it, the sources that define its members and the test
programs' files that use it.

    python3 scripts/class_index.py            rewrites docs/classes.md
    python3 scripts/class_index.py --check    fails when docs/classes.md differs
                                              from what this script writes, and
                                              prints the rows that differ

Only the standard library is used. Classes are found by a small scanner over
the headers (comments, strings and preprocessor lines removed): a class or
struct with a body whose enclosing scopes are all namespaces. Classes nested
in others and those declared in a .cpp file are not listed.
"""

import argparse
import difflib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INDEX = os.path.join("docs", "classes.md")

# The folders in layer order, from the bottom.
FOLDERS = [
    ("LibCore", "framework core"),
    ("LibIo", "image readers and writers, JPEG stream glue, XML documents"),
    ("LibGeometry", "framework geometry"),
    ("LibRender", "framework rendering"),
    ("LibUnstructGrid/foundation", "kernel foundation"),
    ("LibUnstructGrid/datamodel", "kernel FEM data model"),
    ("LibUnstructGrid/analysis", "kernel analysis and extraction"),
    ("LibUnstructKWFx", "archive access, blocks and database"),
    ("core-api", "the core library's public interface"),
    ("format-api", "the format library's public interface and the case property schema"),
]
MAX_TESTS = 3
# Classes that no test names, whose tests reach them through another class.
REACHED_THROUGH = {"KWFxZipReader": "KWFxZipArchive"}

TOKEN = re.compile(r"::|[A-Za-z_]\w*|\S")
COMMENTS_AND_STRINGS = re.compile(
    r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\\n])*\"|'(?:\\.|[^'\\\n])*'", re.S)


def strip(text):
    """Removes comments, string and character literals and preprocessor lines."""
    text = re.sub(r"\\\n", " ", text)
    text = COMMENTS_AND_STRINGS.sub(lambda m: "\n" * m.group(0).count("\n") + " ", text)
    return re.sub(r"(?m)^\s*#.*$", "", text)


def tokens(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return TOKEN.findall(strip(f.read()))


def is_macro(name):
    return name.isupper() and len(name) > 1


def scan(toks):
    """Yields ("class", qualified name) for namespace-level classes and
    ("member", qualified class name) for every member defined at namespace
    level (a qualified name outside any function or class body)."""
    frames = []  # one entry per open brace: a namespace name, "" or None
    i = 0
    n = len(toks)

    def namespaces():
        return [f for f in frames if f]

    def at_namespace_level():
        return all(f is not None for f in frames)

    while i < n:
        t = toks[i]
        if t == "namespace":
            j = i + 1
            parts = []
            while j < n and toks[j] not in ("{", ";", "="):
                if toks[j] != "::":
                    parts.append(toks[j])
                j += 1
            if j < n and toks[j] == "{":
                frames.append("::".join(parts) if parts else "")
                i = j + 1
                continue
            i = j + 1
            continue
        if t in ("class", "struct") and at_namespace_level() and (i == 0 or toks[i - 1] not in ("enum", "friend")):
            j = i + 1
            if j < n and is_macro(toks[j]) and j + 1 < n and re.match(r"[A-Za-z_]", toks[j + 1]):
                j += 1
            name = toks[j] if j < n else ""
            k = j + 1
            if k < n and toks[k] == "final":
                k += 1
            if re.match(r"[A-Za-z_]\w*$", name) and k < n and toks[k] in ("{", ":"):
                if toks[k] == ":":
                    while k < n and toks[k] not in ("{", ";"):
                        k += 1
                if k < n and toks[k] == "{":
                    yield ("class", "::".join(namespaces() + [name]))
                    frames.append(None)
                    i = k + 1
                    continue
        if t == "{":
            frames.append(None)
        elif t == "}":
            if frames:
                frames.pop()
        elif t == "::" and at_namespace_level() and i > 0 and re.match(r"[A-Za-z_]", toks[i - 1]):
            # The start of a qualified name A::B::member at namespace level.
            start = i - 1
            if start > 0 and toks[start - 1] == "::":
                i += 1
                continue
            chain = [toks[start]]
            j = i
            while j + 1 < n and toks[j] == "::":
                if re.match(r"[A-Za-z_]", toks[j + 1]):
                    chain.append(toks[j + 1])
                    j += 2
                elif toks[j + 1] == "~" and j + 2 < n:
                    chain.append("~" + toks[j + 2])
                    j += 3
                else:
                    break
            for end in range(1, len(chain)):
                yield ("member", "::".join(namespaces() + chain[:end]))
            i = max(j, i + 1)
            continue
        i += 1


def files_under(folder, suffixes):
    out = []
    for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, folder)):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(suffixes):
                out.append(os.path.relpath(os.path.join(dirpath, name), ROOT))
    return out


def build():
    classes = []  # (folder, qualified name, header)
    seen = set()
    for folder, _ in FOLDERS:
        for header in files_under(folder, (".h",)):
            for kind, name in scan(tokens(os.path.join(ROOT, header))):
                if kind == "class" and (name, header) not in seen:
                    seen.add((name, header))
                    classes.append((folder, name, header))

    definitions = {}  # qualified class name -> set of sources
    for folder, _ in FOLDERS:
        for source in files_under(folder, (".cpp", ".c")):
            for kind, name in scan(tokens(os.path.join(ROOT, source))):
                if kind == "member":
                    definitions.setdefault(name, set()).add(source)

    uses = {}  # identifier -> {test file: count}
    for test in files_under("tests", ("_test.cpp",)):
        counts = {}
        for t in tokens(os.path.join(ROOT, test)):
            if re.match(r"[A-Za-z_]", t):
                counts[t] = counts.get(t, 0) + 1
        for name, count in counts.items():
            uses.setdefault(name, {})[test] = count

    rows = []
    for folder, name, header in classes:
        simple = name.split("::")[-1]
        sources = set(definitions.get(name, ()))
        if not sources:
            # Members defined after "using namespace": a shorter qualified name.
            parts = name.split("::")
            for cut in range(1, len(parts)):
                sources |= definitions.get("::".join(parts[cut:]), set())
        sources = sorted(sources)
        base = os.path.splitext(os.path.basename(header))[0]
        found = uses.get(simple, {})
        own = "tests/" + folder + "/"

        def rank(test):
            named = os.path.basename(test) in (simple + "_test.cpp", base + "_test.cpp")
            return (not named, not test.startswith(own), -found[test], test)

        tests = sorted(found, key=rank)
        rows.append((folder, name, header, sources, tests))
    return rows


def cell(paths, limit=None, through=None):
    if not paths:
        return "- (reached through the tests of %s)" % through if through else "-"
    shown = paths if limit is None else paths[:limit]
    text = "<br>".join("`%s`" % p for p in shown)
    if limit is not None and len(paths) > limit:
        text += "<br>and %d more" % (len(paths) - limit)
    return text


def render(rows):
    lines = [
        "# Class index",
        "",
        "Every class declared at namespace level in the libraries' headers: the",
        "header that declares it, the sources that define its members and the test",
        "files that use it (those named after it first, then those of its own",
        "folder, then by use). Written by",
        "`python3 scripts/class_index.py`; the test `class_index_current` fails when",
        "this page differs from what the script writes. A class no test names shows",
        "\"-\", or the class whose tests reach it.",
        "",
    ]
    for folder, title in FOLDERS:
        own = sorted((r for r in rows if r[0] == folder), key=lambda r: (r[1].lower(), r[1], r[2]))
        if not own:
            continue
        lines += ["## %s (%s)" % (folder, title), "", "| Class | Header | Source | Tests |", "|---|---|---|---|"]
        for _, name, header, sources, tests in own:
            source = cell(sources) if sources else "header only"
            through = REACHED_THROUGH.get(name.split("::")[-1])
            lines.append("| `%s` | `%s` | %s | %s |" % (name, header, source, cell(tests, MAX_TESTS, through)))
        lines.append("")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="fail when the index is stale")
    parser.add_argument("--index", default=os.path.join(ROOT, INDEX), help="the page to write or check")
    args = parser.parse_args()
    rows = build()
    text = render(rows)
    if not args.check:
        os.makedirs(os.path.dirname(os.path.abspath(args.index)), exist_ok=True)
        with open(args.index, "w", encoding="utf-8") as f:
            f.write(text)
        print("%s: %d classes" % (INDEX, len(rows)))
        return 0
    try:
        with open(args.index, encoding="utf-8") as f:
            current = f.read()
    except OSError:
        current = ""
    problems = stale_lines(text, current)
    for problem in problems:
        print(problem)
    if problems:
        print("%s is stale; run: python3 scripts/class_index.py" % INDEX)
        return 1
    print("%s is current: %d classes" % (INDEX, len(rows)))
    return 0


def stale_lines(text, current):
    """The lines in which the written page differs from what it should be,
    each marked "-" (on the page) or "+" (as written now)."""
    diff = difflib.unified_diff(current.splitlines(), text.splitlines(), lineterm="", n=0)
    return [line for line in diff if line[:1] in "+-" and line[:3] not in ("---", "+++")]


if __name__ == "__main__":
    sys.exit(main())
