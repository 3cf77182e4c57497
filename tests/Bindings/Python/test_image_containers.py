"""The containers of images, ImageArr and StrImageMap: no image is freed while
something still reads it, none is destroyed other than by its last release
(a failed check, which by default ends the process), and none is kept once
nothing holds it. Every row runs in a child process under each failed-assert
set-up, so that a check ends only that child; under the sanitizers a read of
freed memory is ASan's report there."""

import pytest

from conftest import run_python

PRELUDE = """
import kwfx, qencore
instance = {setup}

def image(width, height):
    im = qencore.Image()
    im.fill(width, height, 10, 20, 30)
    return im

def size(im):
    return "%dx%d" % (im.width(), im.height())

def refs(images):
    return " ".join(str(im.refCount()) for im in images)

def same(a, b):
    return int(a.this) == int(b.this)
"""

# (name, body, printed): each body prints one line. The map holds one
# reference to each image stored in it, the same image; what is read from it
# is that image with a reference of the handle's own.
MAP_ROWS = [
    ("stored, the caller's handles dropped", """
m = kwfx.StrImageMap()
im = image(3, 5)
m["a"] = im
m[b"b"] = image(4, 6)
del im
print(size(m["a"]), size(m["b"]), m["a"].refCount())
""", "3x5 4x6 2"),
    ("the same image, not a copy", """
m = kwfx.StrImageMap()
im = image(1, 1)
m["a"] = im
im.fill(7, 8, 0, 0, 0)
print(size(m["a"]), same(m["a"], im), im.refCount())
""", "7x8 True 2"),
    ("overwritten, also with its own image", """
m = kwfx.StrImageMap()
old, new = image(1, 1), image(2, 2)
m["k"] = old
m["k"] = new
m["k"] = m["k"]
m["t"] = image(5, 5)
m["t"] = image(6, 6)
m["n"] = None
print(refs([old, new]), size(m["k"]), size(m["t"]), m["n"])
""", "1 2 2x2 6x6 None"),
    ("deleted, erased, cleared, swapped", """
ims = [image(i + 1, 1) for i in range(9)]
m = kwfx.StrImageMap()
for i, im in enumerate(ims[:6]):
    m[str(i)] = im
del m["0"]
m.erase("1")
m.__setitem__("2")
m.erase(m.find("3"))
m.erase(m.find("4"), m.end())
left = len(m)
m["6"], m["7"] = ims[6], ims[7]
m.clear()
other = kwfx.StrImageMap()
other["8"] = ims[8]
m.swap(other)
del other
swapped = refs(ims)
del m
print(left, swapped, refs(ims))
""", "0 1 1 1 1 1 1 1 1 2 1 1 1 1 1 1 1 1 1"),
    ("read by every way, the reads outliving the map", """
m = kwfx.StrImageMap()
m["a"] = image(3, 5)
reads = [m["a"], m.values()[0], m.items()[0][1], list(m.asdict().values())[0],
         next(m.itervalues()), next(m.iteritems())[1], m.find("a").value()[1],
         m.begin().value()[1]]
del m
print(" ".join(size(r) for r in reads), all(same(r, reads[0]) for r in reads), reads[0].refCount())
""", "3x5 3x5 3x5 3x5 3x5 3x5 3x5 3x5 True 8"),
    ("made from a map and from a mapping", """
im = image(3, 5)
m = kwfx.StrImageMap()
m["a"] = im
copy = kwfx.StrImageMap(m)
mapped = kwfx.StrImageMap({qencore.Str("b"): im})
counts = [im.refCount()]
del m, im
print(counts[0], size(copy["a"]), size(mapped["b"]), copy["a"].refCount())
""", "4 3x5 3x5 3"),
]

# An ImageArr holds image values: what goes in is copied, and every image it
# hands out is a copy of its own that its handle holds with one reference.
ARRAY_ROWS = [
    ("appended, grown, read", """
a = kwfx.ImageArr()
im = image(3, 5)
a.append(im)
a.push_back(image(4, 6))
a.append(image(5, 7))
im.fill(9, 9, 0, 0, 0)
x = a[0]
x.fill(8, 8, 0, 0, 0)
print(len(a), size(a[0]), size(a[-1]), size(a.front()), size(a.back()), a[1].refCount(), im.refCount())
""", "3 3x5 5x7 3x5 5x7 1 1"),
    ("popped, deleted, sliced", """
a = kwfx.ImageArr([image(i + 1, 1) for i in range(8)])
p = a.pop()
a.pop_back()
del a[0]
del a[0:1]
a.__delslice__(0, 1)
s = a[0:2]
t = a.__getslice__(1, 3)
a[0:1] = [image(9, 9), image(9, 8)]
a[2:3] = kwfx.ImageArr([image(7, 7)])
a.__setslice__(4, 5, [image(6, 6)])
a[3] = image(5, 5)
del a[1::2]
print(size(p), p.refCount(), " ".join(size(i) for i in list(s) + list(t) + list(a)))
""", "8x1 1 4x1 5x1 5x1 6x1 9x9 7x7 6x6"),
    ("assigned, resized, inserted, erased, cleared", """
a = kwfx.ImageArr()
a.reserve(1)
a.assign(3, image(2, 2))
a.resize(5)
a.resize(6, image(3, 3))
a.insert(a.begin(), image(4, 4))
a.insert(a.end(), 2, image(5, 5))
a.erase(a.begin() + 1)
line = " ".join(size(i) for i in a)
a.erase(a.begin(), a.begin() + 2)
a.resize(2)
b = kwfx.ImageArr([image(1, 1)])
a.swap(b)
n = len(a) + len(b)
b.clear()
print(line, n, len(b))
""", "4x4 2x2 2x2 0x0 0x0 3x3 5x5 5x5 3 0"),
    ("made with a size, copied, freed", """
sized = kwfx.ImageArr(3)
filled = kwfx.ImageArr(2, image(2, 3))
copied = kwfx.ImageArr(filled)
x = sized[2]
del sized, filled
print(size(x), x.refCount(), size(copied[1]), len(copied))
""", "0x0 1 2x3 2"),
    ("handed out by index, front, back, pop, slice and iteration", """
a = kwfx.ImageArr([image(1, 1), image(2, 2)])
xs = [a[0], a.front(), a.back()] + list(a[0:2]) + list(a) + [i for i in a.iterator()] + [a.pop()]
a.clear()
del a
print(" ".join(size(x) for x in xs), refs(xs))
""", "1x1 1x1 2x2 1x1 2x2 1x1 2x2 1x1 2x2 2x2 1 1 1 1 1 1 1 1 1 1"),
    ("None and other values refused", """
a = kwfx.ImageArr()
errors = []
for bad in (None, 3, kwfx.IntArr()):
    try:
        a.append(bad)
    except (TypeError, ValueError) as e:
        errors.append(type(e).__name__)
print(" ".join(errors), len(a))
""", "ValueError TypeError TypeError 0"),
]

# Left for the interpreter's exit: containers holding images no handle holds.
EXIT = """
kept_images = kwfx.ImageArr()
kept_images.append(image(2, 2))
kept_map = kwfx.StrImageMap()
kept_map["x"] = image(2, 2)
print("exit")
"""

SETUPS = {
    "no initialisation": "None",
    "initializeCore()": "qencore.initializeCore()",
    "initializeCore(1)": "qencore.initializeCore(1)",
    "initializeCore(2)": "qencore.initializeCore(2)",
}


def _script(setup, rows):
    parts = [PRELUDE.format(setup=setup)]
    for index, (name, body, _) in enumerate(rows):
        # Each row in a function of its own: its handles go when it returns.
        parts.append("def row%d():\n%s\nprint(%r, end=': ')\nrow%d()\n" % (
            index, "".join("    " + line + "\n" for line in body.strip().splitlines()), name, index))
    parts.append(EXIT)
    return "".join(parts)


@pytest.mark.parametrize("setup", list(SETUPS))
@pytest.mark.parametrize("rows", [MAP_ROWS, ARRAY_ROWS], ids=["StrImageMap", "ImageArr"])
def test_image_containers_under_every_failed_assert_setup(setup, rows):
    result = run_python(_script(SETUPS[setup], rows))
    expected = ["%s: %s" % (name, printed) for name, _, printed in rows] + ["exit"]
    assert result.stdout.splitlines() == expected, result.stderr[-3000:]
    assert result.returncode == 0, result.stderr[-3000:]
    # No failed check, no report of the sanitizers, no handle SWIG could not free.
    assert result.stderr == ""


# An image of a zero side is an image without pixels, filled from no
# source; it is copied into an ImageArr and stored in a StrImageMap as any
# other image.
FILL_ZERO_SIDE = """
import kwfx, qencore
instance = {setup}
images = []
for width, height in ((0, 5), (5, 0), (0, 0)):
    fresh, filled = qencore.Image(), qencore.Image()
    fresh.fill(width, height, 10, 20, 30)
    filled.fill(3, 2, 10, 20, 30)
    filled.fill(width, height, 1, 2, 3)
    images += [fresh, filled]
print(" ".join("%dx%d" % (im.width(), im.height()) for im in images))
a = kwfx.ImageArr(images)
m = kwfx.StrImageMap()
m["z"] = images[0]
print(" ".join("%dx%d" % (im.width(), im.height()) for im in list(a) + [m["z"]]))
"""


@pytest.mark.parametrize("setup", list(SETUPS))
def test_fill_with_a_zero_side_under_every_failed_assert_setup(setup):
    result = run_python(FILL_ZERO_SIDE.format(setup=SETUPS[setup]))
    assert result.stdout == "0x5 0x5 5x0 5x0 0x0 0x0\n0x5 0x5 5x0 5x0 0x0 0x0 0x5\n", result.stderr[-3000:]
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stderr == ""
