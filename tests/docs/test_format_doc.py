"""Reads an archive written by the example program with zipfile, struct and
an XML parser, following docs/format.md alone: the node coordinates and ids,
the hexahedra's connectivity (counted from 1 on disk, in the local node order
the document gives) and the result values."""
import os
import re
import struct
import subprocess
import xml.etree.ElementTree as ET
import zipfile

import pytest

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
NS = "{urn:kwfx:document}"
NX, NY, NZ = 4, 3, 2  # the example program's block of hexahedra


@pytest.fixture(scope="module")
def archive(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("format") / "example.kwfx")
    result = subprocess.run([os.environ["QEN_EXAMPLE"], path], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    with zipfile.ZipFile(path) as z:
        yield z


def document(z, name):
    root = ET.fromstring(z.read(name))
    assert root.tag.startswith(NS), name
    return root


def entry(folder, reference):
    """An entry named in a document: backslashes, relative to the database folder."""
    return folder + "/" + reference.replace("\\", "/")


def data_file(z, folder, descriptor, item_format):
    """The items of a binary data file, as the descriptor counts them."""
    count = int(descriptor.get("NumItems"))
    data = z.read(entry(folder, descriptor.get("Filename")))
    assert len(data) == count * struct.calcsize("<" + item_format)
    return list(struct.iter_unpack("<" + item_format, data))


def blocks(z):
    main = document(z, "KWF.xml")
    (database,) = main.find(NS + "Databases")
    folder = database.get("Folder")
    toc = document(z, folder + "/Database-TOC.xml")
    return folder, {(child.tag[len(NS):], int(child.get("ID"))): document(z, entry(folder, child.get("File")))
                    for child in toc}


def hexahedron_faces():
    """The hexahedron's faces as docs/format.md lists them."""
    text = open(os.path.join(TOP, "docs", "format.md"), encoding="utf-8").read()
    row = re.search(r"^\| Hexahedron \| `HEXAHEDRONS` \| 8 \| 8 \| (.*) \|$", text, re.M)
    assert row, "no hexahedron row in docs/format.md"
    return [tuple(int(n) for n in face.split(",")) for face in re.findall(r"\(([^)]*)\)", row.group(1))]


def test_nodes_elements_and_results_decode_as_documented(archive):
    folder, found = blocks(archive)
    nodes = found[("Nodes", 1)]
    assert nodes.get("WithID") == "true"
    descriptor = nodes.find(NS + "File")
    points = data_file(archive, folder, descriptor, "3f")
    ids = [i for (i,) in struct.iter_unpack("<i", archive.read(entry(folder, descriptor.get("IDs"))))]
    expected = [(struct.unpack("<f", struct.pack("<f", 0.25 * i))[0], struct.unpack("<f", struct.pack("<f", 0.1 * j))[0],
                 struct.unpack("<f", struct.pack("<f", 0.1 * k))[0])
                for k in range(NZ + 1) for j in range(NY + 1) for i in range(NX + 1)]
    assert points == expected
    assert ids == [101 + n for n in range(len(points))]

    elements = found[("Elements", 2)]
    assert elements.get("NodeBlock") == "1" and elements.get("MapToNodeIDs") == "false"
    (group,) = elements.findall(NS + "ElementGroup")
    assert group.get("Type") == "Hexahedron"
    descriptor = group.find(NS + "File")
    count = int(descriptor.get("NumItems"))
    assert count == NX * NY * NZ and int(group.get("NumElementNodes")) == 8 * count
    flat = [n for (n,) in struct.iter_unpack("<i", archive.read(entry(folder, descriptor.get("Filename"))))]
    assert len(flat) == 8 * count and min(flat) == 1 and max(flat) == len(points)  # counted from 1

    # Every face the document lists faces out of its element.
    faces = hexahedron_faces()
    assert len(faces) == 6
    for e in range(count):
        corners = [points[n - 1] for n in flat[8 * e:8 * e + 8]]
        centre = [sum(c[a] for c in corners) / 8 for a in range(3)]
        for face in faces:
            p = [corners[n] for n in face]
            u = [p[1][a] - p[0][a] for a in range(3)]
            v = [p[2][a] - p[0][a] for a in range(3)]
            normal = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
            middle = [sum(q[a] for q in p) / len(p) for a in range(3)]
            assert sum(normal[a] * (middle[a] - centre[a]) for a in range(3)) > 0, (e, face)
    # The first hexahedron sits at the origin: bottom face first, node 4 above node 0.
    first = [points[n - 1] for n in flat[:8]]
    assert first[0] == (0.0, 0.0, 0.0) and first[4][:2] == first[0][:2] and first[4][2] > 0

    # A vector result: three floats per node of the block it maps to.
    displacement = found[("Results", 20)]
    assert displacement.get("ResultType") == "Displacement"
    for state in displacement.findall(NS + "State"):
        values_id = int(state.find(NS + "ResultValues").find(NS + "Value0").text)
        values = found[("ResultValues", values_id)]
        assert values.get("MapToBlockID") == "1" and values.get("NumDimensions") == "3"
        vectors = data_file(archive, folder, values.find(NS + "File"), "3f")
        assert len(vectors) == len(points)
        assert all(x == 0 and y == 0 and z <= 0 for x, y, z in vectors)


def test_case_and_user_text_entries_are_where_the_document_puts_them(archive):
    main = document(archive, "KWF.xml")
    (case,) = main.find(NS + "Cases")
    folder = case.get("Folder")
    assert folder == "Case" + case.get("ID")
    case_document = document(archive, folder + "/Case.xml")
    assert archive.read(folder + "/" + case_document.find(NS + "Snapshot").text)[:2] == b"\xff\xd8"  # JPEG
    properties = document(archive, folder + "/" + case_document.get("KWFxProperties"))
    (property_set,) = properties.find(NS + "PropertySetCollection")
    assert property_set.get("classType") == "camera"
    assert [(v.tag[len(NS):], v.get("key"), v.text) for v in property_set] == [("String", "projection_type", "ortho")]
    assert archive.read("UserData/solver.log.txt").decode("utf-8").startswith("Converged")


def main_document_samples():
    """The section's two samples: a new archive's, then the rewritten one."""
    text = open(os.path.join(TOP, "docs", "format.md"), encoding="utf-8").read()
    section = text.split("## Main document: KWF.xml\n", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"^((?:    .*\n)+)", section, re.M)
    return ["".join(line[4:] + "\n" for line in block.splitlines()) for block in blocks[:2]]


def test_the_main_document_sample_is_what_the_example_writes(archive):
    """Byte for byte, but for the export date and time."""
    rewritten = main_document_samples()[1]
    written = archive.read("KWF.xml").decode("utf-8")
    written = re.sub(r"<ExportDate>[^<]*<", "<ExportDate>2026-12-14<", written)
    written = re.sub(r"<ExportTime>[^<]*<", "<ExportTime>03:00:00<", written)
    assert written == rewritten


def test_the_new_archive_sample_is_the_rewritten_one_before_its_rewrites():
    """The declaration, no reference lines, nothing registered; both parse."""
    new, rewritten = main_document_samples()
    declaration = '<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>\n'
    assert new.startswith(declaration)
    layout = re.compile(r"^\t+(&#x0[9A];)+\n", re.M)
    unregistered = re.sub(r"<(Cases|Databases)>\n.*?</\1>", r"<\1 />", layout.sub("", rewritten), flags=re.S)
    assert new == declaration + unregistered
    for sample in (new, rewritten):
        ET.fromstring(sample.encode("utf-8"))


def test_every_element_and_attribute_written_is_documented(archive):
    """Names in backticks or in the document's XML samples; Value0, Value1 ... count as one."""
    text = open(os.path.join(TOP, "docs", "format.md"), encoding="utf-8").read()
    documented = set(re.findall(r"`([A-Za-z]\w*)`", text)) | set(re.findall(r"<(\w+)", text)) | set(
        re.findall(r"(\w+)=\"", text))
    missing = set()
    for name in archive.namelist():
        if not name.endswith(".xml"):
            continue
        for element in document(archive, name).iter():
            tag = re.sub(r"^Value\d+$", "Value0", element.tag[len(NS):])
            if tag not in documented:
                missing.add("%s: %s" % (name, tag))
            missing |= {"%s: %s@%s" % (name, tag, a) for a in element.attrib if a not in documented}
    assert not missing, sorted(missing)
