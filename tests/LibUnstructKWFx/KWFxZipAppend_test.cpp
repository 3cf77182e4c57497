// Appending to archives that other ZIP writers made (Python's zipfile,
// Info-ZIP's zip): the kept entries are copied as they lie (local header and
// bytes; where the local header says a data descriptor follows, whatever it
// holds, a signed one with the record's values instead, without the bytes of
// no entry behind it), their central records keep their comments and extra
// fields, the archive keeps its comment, and every reader at hand reads the
// result, after a second append too; libzip with its consistency check
// among them, for which a kept local header that leaves its CRC or sizes 0
// behind bit 3 (streamed) gets the record's values in the copy. Archives
// whose records do not
// hold, or whose file changes under the session, fail the open or the close
// and stay as they were; so does a copy the kernel cuts short only where the
// file really ends.

#include "KWFxZipArchive.h"
#include "KWFxZipReader.h"

#include "KWFxTestSupport.h"
#include "TempDir.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace kw_fx_zip_append_test {
namespace {

// While g_shortCopies is set, copy_file_range copies g_copyBudget bytes in
// all and then returns 0 before the end, as some file systems do; with
// g_cutPath set, that file is first cut where the copy stopped, so that the
// end really comes there. The calls and the early 0s are counted.
std::atomic<bool> g_shortCopies{false};
std::atomic<uint64_t> g_copyBudget{0};
std::atomic<int> g_copyCalls{0};
std::atomic<int> g_earlyZeroes{0};
std::string g_cutPath;

} // namespace
} // namespace kw_fx_zip_append_test

// Exported, as tests/README.md has stand-ins of the C library. The bytes it
// copies go in reads and writes, so that "some copied" holds on any file
// system; outside a short copy, the C library's copy_file_range.
extern "C" __attribute__((visibility("default"))) ssize_t copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt,
                                                                          size_t length, unsigned int flags) {
    namespace t = kw_fx_zip_append_test;
    typedef ssize_t (*Copy)(int, loff_t*, int, loff_t*, size_t, unsigned int);
    static const Copy real = reinterpret_cast<Copy>(dlsym(RTLD_NEXT, "copy_file_range"));
    if (!t::g_shortCopies || !inAt || !outAt) return real(in, inAt, out, outAt, length, flags);
    ++t::g_copyCalls;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, t::g_copyBudget));
    if (n == 0) {
        ++t::g_earlyZeroes;
        if (!t::g_cutPath.empty() && truncate(t::g_cutPath.c_str(), static_cast<off_t>(*inAt)) != 0) return -1;
        return 0;
    }
    std::vector<char> bytes(n);
    const ssize_t got = pread(in, bytes.data(), n, static_cast<off_t>(*inAt));
    if (got <= 0) return got;
    const ssize_t put = pwrite(out, bytes.data(), static_cast<size_t>(got), static_cast<off_t>(*outAt));
    if (put <= 0) return put;
    *inAt += put;
    *outAt += put;
    t::g_copyBudget -= static_cast<uint64_t>(put);
    return put;
}

namespace kw_fx_zip_append_test {
namespace {

using kwfxtest::femLikeBytes;
using kwfxtest::run;

typedef std::vector<unsigned char> Bytes;

// The entries every foreign archive starts with; the session replaces
// "replace.txt", removes "remove.txt" and adds "new/one.bin" and
// "new/stored".
const char* const kPrelude = R"(import sys, zipfile, struct, random
path = sys.argv[1]
def fill(z, descriptors=False, zip64=False):
    z.comment = b'made by another writer'
    i = zipfile.ZipInfo('keep/deflated.txt', (2020, 5, 17, 12, 30, 0))
    i.compress_type = zipfile.ZIP_DEFLATED
    i.comment = b'an entry comment'
    i.extra = struct.pack('<HH4s', 0xCAFE, 4, b'abcd')
    items = [(i, b'deflated line\n' * 2000)]
    i = zipfile.ZipInfo('keep/stored.bin', (2021, 1, 2, 3, 4, 6))
    i.compress_type = zipfile.ZIP_STORED
    items.append((i, bytes(range(256)) * 40))
    for name, data in (('replace.txt', b'old contents ' * 300), ('remove.txt', b'to be removed'),
                       ('keep/XtX.txt', b'a name in CP437'), ('keep/empty', b'')):
        i = zipfile.ZipInfo(name, (2022, 7, 8, 9, 10, 12))
        i.compress_type = zipfile.ZIP_DEFLATED
        items.append((i, data))
    for i, data in items:
        with z.open(i, 'w', force_zip64=zip64) as f:
            f.write(data)
# The CP437 name (0x82 is e acute), without the UTF-8 flag, in both records.
def cp437():
    b = open(path, 'rb').read()
    assert b.count(b'keep/XtX.txt') == 2
    open(path, 'wb').write(b.replace(b'keep/XtX.txt', b'keep/\x82t\x82.txt'))
# Written to a stream that cannot seek: every entry is followed by a data
# descriptor, the sizes in the local header left 0. Unsigned, the stream
# drops each descriptor's signature (zipfile writes a descriptor in one
# piece, and counts the bytes the stream took).
class Stream:
    def __init__(self, f, signed): self.f, self.signed = f, signed
    def write(self, b):
        if not self.signed and len(b) in (16, 24) and bytes(b[:4]) == b'PK\x07\x08': b = b[4:]
        return self.f.write(b)
    def flush(self): self.f.flush()
def streamed(zip64=False, signed=True):
    with open(path, 'wb') as f:
        with zipfile.ZipFile(Stream(f, signed), 'w') as z: fill(z, zip64=zip64)
# The data descriptor behind an entry made to disagree with its record, which
# readers go by: its CRC changed, or its signature.
def damage(name, what):
    b = bytearray(open(path, 'rb').read())
    i = zipfile.ZipFile(path).getinfo(name)
    n, e = struct.unpack('<HH', b[i.header_offset + 26:i.header_offset + 30])
    end = i.header_offset + 30 + n + e + i.compress_size
    signed = b[end:end + 4] == b'PK\x07\x08'
    assert signed or what == 'crc'
    b[end + (2 if what == 'signature' else 4 if signed else 0)] ^= 0x55
    open(path, 'wb').write(b)
# A streamed entry's data descriptor in another form that other writers
# use: unsigned, holding zeros (readers go by the record), or with sizes of
# four bytes behind a Zip64 field; or none ('bare'), the local header
# without flag bit 3 holding the record's CRC and sizes, its record keeping
# the bit.
def described(b, i, form):
    o = i.header_offset
    n, e = struct.unpack('<HH', b[o + 26:o + 30])
    x, zip64 = b[o + 30 + n:o + 30 + n + e], False
    while len(x) >= 4:
        id, m = struct.unpack('<HH', x[:4])
        zip64, x = zip64 or id == 1, x[4 + m:]
    wide = '<QQ' if zip64 else '<II'
    if form == 'bare':
        h = bytearray(b[o:o + 30 + n + e])
        h[6] &= 0xf7
        h[14:26] = struct.pack('<III', i.CRC, i.compress_size, i.file_size)
        return bytes(h) + b[o + 30 + n + e:o + 30 + n + e + i.compress_size]
    d = {'unsigned': struct.pack('<I', i.CRC) + struct.pack(wide, i.compress_size, i.file_size),
         'zeros': b'PK\x07\x08' + bytes(20 if zip64 else 12),
         'short': struct.pack('<IIII', 0x08074b50, i.CRC, i.compress_size, i.file_size)}[form]
    return b[o:o + 30 + n + e + i.compress_size] + d
# The archive laid out anew, each entry (local header to descriptor, in the
# given form) in the given order with the bytes gap(k, count) behind the
# k-th, the offsets in the records and the end record made to match.
def regap(gap, reverse=False, form=None):
    b = open(path, 'rb').read()
    z = zipfile.ZipFile(path)
    infos = sorted(z.infolist(), key=lambda i: i.header_offset)
    starts = [i.header_offset for i in infos] + [z.start_dir]
    spans = [described(b, infos[k], form) if form else b[starts[k]:starts[k + 1]] for k in range(len(infos))]
    order = list(range(len(infos)))[::-1 if reverse else 1]
    out, moved = b'', {}
    for k, j in enumerate(order):
        moved[starts[j]] = len(out)
        out += spans[j] + gap(k, len(order))
    cd = bytearray(b[z.start_dir:])
    p = 0
    while cd[p:p + 4] == b'PK\x01\x02':
        n, e, c = struct.unpack('<HHH', cd[p + 28:p + 34])
        cd[p + 42:p + 46] = struct.pack('<I', moved[struct.unpack('<I', cd[p + 42:p + 46])[0]])
        p += 46 + n + e + c
    assert cd[p:p + 4] == b'PK\x05\x06'
    cd[p + 16:p + 20] = struct.pack('<I', len(out))
    open(path, 'wb').write(out + bytes(cd))
def noise(seed, n): return random.Random(seed).randbytes(n)
# Info-ZIP's zip, streaming fill's files (but the CP437 name): with data
# descriptors forced (-fd) into the file, or writing to a pipe. Each local
# header has flag bit 3, a CRC and a compressed size of 0 and the size, a
# signed descriptor behind the packed bytes.
def infozip(pipe):
    import os, subprocess, tempfile
    files = [('keep/deflated.txt', b'deflated line\n' * 2000), ('keep/stored.bin', bytes(range(256)) * 40),
             ('replace.txt', b'old contents ' * 300), ('remove.txt', b'to be removed'), ('keep/empty', b'')]
    with tempfile.TemporaryDirectory() as d:
        for name, data in files:
            os.makedirs(os.path.join(d, os.path.dirname(name)), exist_ok=True)
            open(os.path.join(d, name), 'wb').write(data)
        names = [name for name, _ in files]
        if pipe:
            out = subprocess.run(['zip', '-q', '-'] + names, cwd=d, stdout=subprocess.PIPE, check=True).stdout
        else:
            subprocess.run(['zip', '-q', '-fd', 'out.zip'] + names, cwd=d, check=True)
            out = open(os.path.join(d, 'out.zip'), 'rb').read()
    open(path, 'wb').write(out)
    z = zipfile.ZipFile(path)
    for (name, data), i in zip(files, z.infolist()):
        o = i.header_offset
        flags, crc, packed, size, n, e = struct.unpack('<H6xIIIHH', out[o + 6:o + 30])
        end = o + 30 + n + e + i.compress_size
        assert (i.filename, z.read(i)) == (name, data)
        assert flags & 8 and crc == packed == 0 and size == len(data), name
        assert out[end:end + 16] == struct.pack('<IIII', 0x08074b50, i.CRC, i.compress_size, i.file_size), name
# Info-ZIP's zip -r over a tree of fill's files (but the CP437 name) and of
# files in folders: a folder entry ("UserData/", "Case0/Textures/") for each
# folder, before its files. With -fz (forced Zip64) every local header
# (version 4.5) saturates both sizes and gives both in its Zip64 field, every
# record saturates the original size alone, a folder's record needing
# version 1.0.
def infoziprecursive(zip64=False):
    import os, subprocess, tempfile
    files = [('keep/deflated.txt', b'deflated line\n' * 2000), ('keep/stored.bin', bytes(range(256)) * 40),
             ('replace.txt', b'old contents ' * 300), ('remove.txt', b'to be removed'), ('keep/empty', b''),
             ('UserData/notes.txt', b'notes\n' * 50), ('Case0/Textures/PartTexture_a.raw', bytes(8))]
    with tempfile.TemporaryDirectory() as d:
        tree = os.path.join(d, 'tree')
        for name, data in files:
            os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
            open(os.path.join(tree, name), 'wb').write(data)
        subprocess.run(['zip', '-q', '-r'] + ['-fz'] * zip64 + [os.path.join(d, 'out.zip'), 'keep', 'replace.txt',
                        'remove.txt', 'UserData', 'Case0'], cwd=tree, check=True)
        out = open(os.path.join(d, 'out.zip'), 'rb').read()
    open(path, 'wb').write(out)
    z = zipfile.ZipFile(path)
    names = z.namelist()
    assert 'UserData/' in names and 'Case0/Textures/' in names and len(names) == len(files) + 4, names
    for i in z.infolist() if zip64 else []:
        o = i.header_offset
        version, packed, size, n, e = struct.unpack('<H12xIIHH', out[o + 4:o + 30])
        field = out[o + 30 + n:o + 30 + n + e].find(struct.pack('<HH', 1, 16))
        assert version == 45 and packed == size == 0xffffffff and field >= 0, i.filename
        assert i.extract_version == (10 if i.filename.endswith('/') else 45), i.filename
        assert i.extra.find(struct.pack('<HHQ', 1, 8, i.file_size)) >= 0, i.filename
# fill's entries, then a stored Zip64 archive of Info-ZIP's (zip -fz) as the
# last: its end record and Zip64 locator lie in the tail the readers search
# for the directory, the Zip64 end record the locator names does not.
def nested():
    import os, subprocess, tempfile
    with tempfile.TemporaryDirectory() as d:
        for name in ('a.txt', 'b.txt', 'empty.txt'):
            open(os.path.join(d, name), 'wb').write(name.encode() * 40 * (name != 'empty.txt'))
        subprocess.run(['zip', '-q', '-fz', 'inner.zip', 'a.txt', 'b.txt', 'empty.txt'], cwd=d, check=True)
        inner = open(os.path.join(d, 'inner.zip'), 'rb').read()
    assert inner[-42:-38] == b'PK\x06\x07'
    with zipfile.ZipFile(path, 'w') as z:
        fill(z)
        z.writestr('backup.zip', inner)
# Bytes shaped like a local header, an end record and data descriptors.
def shaped(k, n):
    return [struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 8, 0, 0, 0, 0, 0, 0, 4, 0) + b'fake',
            struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, 46, 0, 0),
            struct.pack('<IIII', 0x08074b50, 0, 0, 0), struct.pack('<IIIQQ', 0x08074b50, 0x08074b50, 0, 0, 0)][k % 4]
)";

struct Writer {
    const char* name;
    const char* script; // after the prelude
    // The session writes its first entry twice, as an append of a database
    // writes the main document: the file then starts with bytes of no
    // entry, and 7-Zip reads it by walking its local headers, which bytes
    // behind a descriptor would derail. Such an archive is also extracted
    // by 7-Zip.
    bool rewrite;
};

const Writer kWriters[] = {
    {"seekable", "with zipfile.ZipFile(path, 'w') as z: fill(z)\ncp437()\n", false},
    {"descriptors", "streamed()\ncp437()\n", false},
    {"zip64", "with zipfile.ZipFile(path, 'w') as z: fill(z, zip64=True)\ncp437()\n", false},
    // Both: a Zip64 field in each local header, and so sizes of eight
    // bytes in each data descriptor (also after an empty entry, whose first
    // twelve bytes read as a descriptor with sizes of four).
    {"descriptors-zip64", "streamed(zip64=True)\ncp437()\n", false},
    // Descriptors that disagree with their records, behind a kept entry
    // amid others and behind the last one (before the directory): every
    // reader reads such an archive, and so the append's result.
    {"descriptors-crc", "streamed()\ncp437()\ndamage('keep/stored.bin', 'crc')\ndamage('keep/empty', 'crc')\n", false},
    {"descriptors-signature",
     "streamed()\ncp437()\ndamage('keep/stored.bin', 'signature')\ndamage('keep/empty', 'signature')\n", false},
    {"unsigned-descriptors-crc",
     "streamed(signed=False)\ncp437()\ndamage('keep/stored.bin', 'crc')\ndamage('keep/empty', 'crc')\n", false},
    {"unsigned-descriptors-zip64-crc",
     "streamed(zip64=True, signed=False)\ncp437()\ndamage('keep/stored.bin', 'crc')\n"
     "damage('keep/empty', 'crc')\n",
     false},
    // Streamed, then bytes of no entry put behind the entries, and the
    // entries moved apart as the gaps take room.
    {"gap-of-one-byte", "streamed()\nregap(lambda k, n: b'\\0' * (k == n - 1))\n", true},
    {"gap-of-4000-bytes", "streamed()\nregap(lambda k, n: noise(k, 4000 * (k == n - 1)))\n", true},
    {"gaps-random", "streamed()\nregap(lambda k, n: noise(k, 1 + 37 * k % 200))\n", true},
    {"gaps-shaped", "streamed()\nregap(shaped)\n", true},
    {"gaps-reversed", "streamed()\nregap(lambda k, n: noise(k, 1 + 37 * k % 200), reverse=True)\n", true},
    {"gaps-zip64", "streamed(zip64=True)\nregap(lambda k, n: noise(k, 1 + 37 * k % 200))\n", true},
    // The descriptor forms of other writers, which every reader reads; the
    // new archive's kept entries carry signed ones that 7-Zip can walk.
    {"unsigned-descriptors", "streamed(signed=False)\n", true},
    {"unsigned-descriptors-zip64-gaps",
     "streamed(zip64=True, signed=False)\nregap(lambda k, n: noise(k, 1 + 37 * k % 200))\n", true},
    {"zero-descriptors", "streamed()\nregap(lambda k, n: b'', form='zeros')\n", true},
    {"zero-descriptors-zip64-gaps",
     "streamed(zip64=True)\nregap(lambda k, n: noise(k, 1 + 37 * k % 200), form='zeros')\n", true},
    {"short-zip64-descriptors", "streamed(zip64=True)\nregap(lambda k, n: b'', form='short')\n", true},
    {"short-zip64-descriptors-gaps",
     "streamed(zip64=True)\nregap(lambda k, n: noise(k, 1 + 37 * k % 200), form='short')\n", true},
    // Flag bit 3 in the records alone: the entries back to back, no
    // descriptor behind any. The new archive's kept entries get none either.
    {"descriptor-flag-in-records-only", "streamed()\nregap(lambda k, n: b'', form='bare')\n", true},
    // Info-ZIP streaming: the descriptors hold the CRC and the compressed
    // size the local headers leave 0.
    {"info-zip-descriptors-forced", "infozip(pipe=False)\n", true},
    {"info-zip-to-a-pipe", "infozip(pipe=True)\n", true},
    // Info-ZIP's zip -r: folder entries, each kept as any other.
    {"info-zip-recursive", "infoziprecursive()\n", false},
    {"info-zip-recursive-zip64", "infoziprecursive(zip64=True)\n", false},
    // A Zip64 archive stored as the last entry: its end records are no
    // directory of this archive.
    {"zip64-archive-as-last-entry", "nested()\ncp437()\n", false},
};

// Reads the old and the new archive with Python's zipfile: the directory
// order, the archive comment, and each kept entry's local header and bytes
// as they were, then (where its local header says a data descriptor
// follows) a signed descriptor with its record's values, sizes of eight
// bytes behind a Zip64 field, and nothing else up to the next local header
// or the directory; its comment, extra fields (but Zip64's) and contents as
// they were, its flags too but bit 3, which is the local header's.
const char* const kCheck = R"(import sys, zipfile, struct
def check(oldPath, newPath, mode):
  old, new = zipfile.ZipFile(oldPath), zipfile.ZipFile(newPath)
  ob, nb = open(oldPath, 'rb').read(), open(newPath, 'rb').read()
  names = [i.filename for i in old.infolist() if i.filename != 'remove.txt'] + ['new/one.bin', 'new/stored']
  assert [i.filename for i in new.infolist()] == names, [i.filename for i in new.infolist()]
  assert new.comment == old.comment
  def span(b, i):
      o = i.header_offset
      flags, = struct.unpack('<H', b[o + 6:o + 8])
      n, e = struct.unpack('<HH', b[o + 26:o + 30])
      out = b[o:o + 30 + n + e + i.compress_size]
      if flags & 8:
          h, p, field = bytearray(out[:30 + n + e]), 30 + n, None
          while p + 4 <= 30 + n + e:
              id, m = struct.unpack('<HH', h[p:p + 4])
              if id == 1 and field is None: field = (p + 4, m)
              p += 4 + m
          # The record's CRC and sizes where the header leaves them 0: in
          # its fields (but a saturated one) and its Zip64 field's slots.
          crc, packed, size = struct.unpack('<III', h[14:26])
          if field and size == 0xffffffff: size, = struct.unpack('<Q', h[field[0]:field[0] + 8])
          if field and packed == 0xffffffff: packed, = struct.unpack('<Q', h[field[0] + 8:field[0] + 16])
          if (crc, packed, size) != (i.CRC, i.compress_size, i.file_size):
              h[14:18] = struct.pack('<I', i.CRC)
              for at, slot, value in ((22, 0, i.file_size), (18, 1, i.compress_size)):
                  if h[at:at + 4] != bytes([255]) * 4: h[at:at + 4] = struct.pack('<I', value)
                  if field and field[1] >= 8 * slot + 8: h[field[0] + 8 * slot:field[0] + 8 * slot + 8] = struct.pack('<Q', value)
          out = bytes(h) + out[30 + n + e:]
          out += struct.pack('<II', 0x08074b50, i.CRC) + struct.pack('<QQ' if field else '<II', i.compress_size, i.file_size)
      return out
  def upToNext(z, b, i):
      o = i.header_offset
      return b[o:min([j.header_offset for j in z.infolist() if j.header_offset > o] + [z.start_dir])]
  def extra(i):
      out, x = b'', i.extra
      while len(x) >= 4:
          id, n = struct.unpack('<HH', x[:4])
          if id != 1: out += x[:4 + n]
          x = x[4 + n:]
      return out
  for i in new.infolist():
      if i.filename.startswith('new/') or i.filename == 'replace.txt': continue
      o = old.getinfo(i.filename)
      assert upToNext(new, nb, i) == span(ob, o), (newPath, i.filename)
      flags, = struct.unpack('<H', ob[o.header_offset + 6:o.header_offset + 8])
      assert (i.comment, extra(i), i.flag_bits, i.date_time) == (o.comment, extra(o), o.flag_bits & ~8 | flags & 8, o.date_time), i.filename
      assert new.read(i.filename) == old.read(i.filename), i.filename
  if mode == 'plain':
      assert new.testzip() is None
      assert new.read('replace.txt') == b'new contents' * 100
for k in range(1, len(sys.argv), 3):
    check(*sys.argv[k:k + 3])
print('ok')
)";

Bytes extract(KWFxZipArchive& zip, size_t index) {
    return kwfxtest::extractEntry(zip, index);
}

std::string python(TempDir& dir, const std::string& script, const std::string& args) {
    const std::string at = dir.write("script.py", script);
    const kwfxtest::CommandResult r = run("python3 " + at + " " + args);
    return std::to_string(r.status) + " " + r.output;
}

const Bytes kNewContents = [] {
    const std::string text = std::string("new contents");
    Bytes b;
    for (int i = 0; i < 100; ++i) b.insert(b.end(), text.begin(), text.end());
    return b;
}();

// The session: one entry replaced, one removed, two added; over the file
// at path, or over a memory file when one is given.
// An append of one new entry at a fixed time; throws where the layer
// refuses the archive or the close.
void session(const std::string& path) {
    KWFxZipArchive zip;
    zip.SetFixedTime(1700000000);
    zip.Open(path.c_str(), KWFxZipArchive::OPEN);
    const Bytes one = femLikeBytes(100, 2);
    ASSERT_TRUE(zip.AddFile(one.data(), one.size(), "new/one.bin", -1, 7, false));
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
}

// unzip (a plain archive) and 7-Zip test every entry of the archive.
void toolsRead(const std::string& path, bool plain) {
    if (plain) {
        EXPECT_EQ(run("unzip -tq " + path).status, 0) << run("unzip -t " + path).output;
    }
    EXPECT_EQ(run("7zz t -ppw " + path).status, 0) << run("7zz t -ppw " + path).output;
}

// The old and the new archive opened read-only; false (the reason added as
// a failure) when one is refused.
bool openBoth(KWFxZipArchive& old, const std::string& oldPath, KWFxZipArchive& now, const std::string& newPath) {
    try {
        old.Open(oldPath.c_str(), KWFxZipArchive::OPEN_READONLY);
        now.Open(newPath.c_str(), KWFxZipArchive::OPEN_READONLY);
    } catch (const KWFxZipException& e) {
        ADD_FAILURE() << e.GetErrorDescription();
        return false;
    }
    return true;
}

// Opens the archive (or its memory image) to append with the password.
void openToAppend(KWFxZipArchive* zip, const std::string& path, const char* password, KWFxZipMemFile* mem) {
    zip->SetFixedTime(1700000000);
    if (mem)
        zip->Open(mem, KWFxZipArchive::OPEN);
    else
        zip->Open(path.c_str(), KWFxZipArchive::OPEN);
    zip->SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
    zip->SetPassword(password);
}

void append(const std::string& path, const char* password, KWFxZipMemFile* mem = nullptr, bool rewrite = false) {
    KWFxZipArchive zip;
    openToAppend(&zip, path, password, mem);
    const Bytes one = femLikeBytes(5000, 4);
    ASSERT_TRUE(zip.AddFile(kNewContents.data(), kNewContents.size(), "replace.txt", -1, 7, true));
    ASSERT_TRUE(zip.RemoveFile(zip.FindFile("remove.txt")));
    ASSERT_TRUE(zip.AddFile(one.data(), one.size(), "new/one.bin", -1, 7, false));
    ASSERT_TRUE(zip.AddFile(one.data(), 1000, "new/stored", 0, 7, false));
    if (rewrite) {
        ASSERT_TRUE(zip.AddFile(kNewContents.data(), kNewContents.size(), "replace.txt", -1, 7, true));
    }
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
}

// A second append over the first one's result, as a second append of a
// database writes the main document anew: "replace.txt" once more, so that
// the new file again starts with bytes of no entry, the first append's new
// entries kept ones now.
void appendAgain(const std::string& path, const char* password, KWFxZipMemFile* mem = nullptr) {
    KWFxZipArchive zip;
    openToAppend(&zip, path, password, mem);
    ASSERT_TRUE(zip.AddFile(kNewContents.data(), kNewContents.size(), "replace.txt", -1, 7, true));
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
}

// Checks what 7-Zip extracted: argv holds pairs of an archive and the folder
// it went into; every entry there, equal to what zipfile reads.
const char* const kExtracted = R"(import sys, os, zipfile
for k in range(1, len(sys.argv), 2):
    z = zipfile.ZipFile(sys.argv[k])
    for i in z.infolist():
        with open(os.path.join(sys.argv[k + 1], i.filename), 'rb') as f:
            assert f.read() == z.read(i), (sys.argv[k], i.filename)
print('ok')
)";

// libzip opened with its consistency check, which compares every local
// header with its record: every entry read whole (its CRC checked); the
// first refusal, empty where there is none.
std::string libzipChecks(const std::string& path, const char* password) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error);
    if (!z) return "open refused, libzip error " + std::to_string(error);
    if (*password) zip_set_default_password(z, password);
    std::string refusal;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0) && refusal.empty(); ++i) {
        zip_stat_t st;
        zip_file_t* f = nullptr;
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0))) {
            refusal = "entry " + std::to_string(i) + ": " + zip_strerror(z);
            break;
        }
        std::vector<char> bytes(static_cast<size_t>(st.size) + 1);
        if (zip_fread(f, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(st.size))
            refusal = std::string(st.name) + ": " + zip_file_strerror(f);
        zip_fclose(f);
    }
    zip_discard(z);
    return refusal;
}

TEST(KWFxZipAppend, KeepsWhatOtherWritersWroteAndEveryReaderReadsIt) {
    TempDir dir;
    // One Python run makes every writer's archive, one checks every append.
    std::string make = kPrelude, paths, checks, extracted;
    int arg = 0;
    for (const Writer& w : kWriters) {
        make += "path = sys.argv[" + std::to_string(++arg) + "]\n" + w.script;
        paths += " " + dir / (std::string(w.name) + ".zip");
    }
    ASSERT_EQ(python(dir, make, paths), "0 ");
    for (const Writer& w : kWriters) {
        const std::string original = dir / (std::string(w.name) + ".zip");
        for (const char* password : {"", "pw"}) {
            SCOPED_TRACE(std::string(w.name) + ", password '" + password + "'");
            const std::string path = dir / (std::string(w.name) + (*password ? "-aes" : "-plain") + ".zip");
            dir.write(path.substr(path.rfind('/') + 1), TempDir::read(original));
            try {
                append(path, password, nullptr, w.rewrite);
                appendAgain(path, password);
            } catch (const KWFxZipException& e) {
                FAIL() << e.GetErrorDescription();
            }
            const bool plain = *password == '\0';
            if (plain) {
                // A memory file gets the same bytes.
                const std::string file = TempDir::read(original);
                KWFxZipMemFile* mem = new KWFxZipMemFile(file.data(), file.size());
                mem->AddRef();
                try {
                    append(path, password, mem, w.rewrite);
                    appendAgain(path, password, mem);
                } catch (const KWFxZipException& e) {
                    ADD_FAILURE() << e.GetErrorDescription();
                }
                const std::string appended = TempDir::read(path);
                EXPECT_TRUE(mem->GetData() == Bytes(appended.begin(), appended.end()));
                mem->Release();
            }
            checks += " " + original + " " + path + (plain ? " plain" : " aes");
            toolsRead(path, plain);
            EXPECT_EQ(libzipChecks(path, password), "");
            const std::string into = dir / (std::string(w.name) + "-extracted");
            const bool sevenZipExtracts = w.rewrite && plain;
            if (sevenZipExtracts) {
                EXPECT_EQ(run("7zz x -y -o" + into + " " + path).status, 0) << run("7zz t " + path).output;
                extracted += " " + path + " " + into;
            }

            // libzip and the direct reader: every entry, the new ones with
            // the password.
            KWFxZipArchive old, now;
            ASSERT_TRUE(openBoth(old, original, now, path));
            now.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
            now.SetPassword(password);
            ASSERT_EQ(now.GetCount(), old.GetCount() + 1);
            for (size_t i = 0; i < now.GetCount(); ++i) {
                const std::string name = *now.GetEntryName(i);
                SCOPED_TRACE(name);
                const bool encrypted = !plain && (name.compare(0, 4, "new/") == 0 || name == "replace.txt");
                EXPECT_EQ(now.GetEntryEncryptionMethod(i), encrypted ? 3 : 255);
                // Plain entries are read without the password, which
                // refuses them.
                now.SetPassword(encrypted ? password : "");
                if (name == "replace.txt")
                    EXPECT_TRUE(extract(now, i) == kNewContents);
                else if (name == "new/one.bin")
                    EXPECT_TRUE(extract(now, i) == femLikeBytes(5000, 4));
                else if (name == "new/stored")
                    EXPECT_EQ(extract(now, i).size(), 1000u);
                else
                    EXPECT_TRUE(extract(now, i) == extract(old, old.FindFile(name)));
                // What 7-Zip extracted (and zipfile reads, kExtracted).
                if (sevenZipExtracts) {
                    const std::string file = TempDir::read(into + "/" + name);
                    EXPECT_TRUE(extract(now, i) == Bytes(file.begin(), file.end()));
                }
            }
        }
    }
    EXPECT_EQ(python(dir, kCheck, checks), "0 ok\n");
    EXPECT_EQ(python(dir, kExtracted, extracted), "0 ok\n");
}

// A copy_file_range that returns 0 before the end, having copied some bytes
// or none, is not the end of the file: the rest goes in reads and writes,
// the close succeeds, and every reader reads the archive whole. Where the
// file really ends there (cut while the kept entries were copied) the reads
// find it: the close fails with the reason and the file stays as it is.
TEST(KWFxZipAppend, ACopyTheKernelEndsEarlyGoesOnInReadsAndWrites) {
    TempDir dir;
    const std::string original = dir / "seekable.zip";
    ASSERT_EQ(python(dir, std::string(kPrelude) + kWriters[0].script, original), "0 ");
    std::string checks;
    struct Stop {
        const char* name;
        uint64_t budget;
        bool cut;
    } const stops[] = {{"none copied", 0, false}, {"some copied", 1000, false}, {"cut where it stopped", 1000, true}};
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        const std::string name = std::string(stop.cut ? "cut" : "early") + std::to_string(stop.budget) + ".zip";
        const std::string path = dir.write(name, TempDir::read(original));
        g_copyBudget = stop.budget;
        g_copyCalls = 0;
        g_earlyZeroes = 0;
        g_cutPath = stop.cut ? path : std::string();
        g_shortCopies = true;
        std::string error;
        try {
            append(path, "");
        } catch (const KWFxZipException& e) {
            error = e.GetErrorDescription();
        }
        g_shortCopies = false;
        g_cutPath.clear();
        EXPECT_GT(g_copyCalls.load(), 0);
        // One for each kept entry that was left (the cut one fails the close).
        EXPECT_GE(g_earlyZeroes.load(), 1);
        EXPECT_TRUE(!stop.cut || g_earlyZeroes.load() == 1) << g_earlyZeroes.load();
        if (stop.cut) {
            EXPECT_NE(error.find("Input/output error"), std::string::npos) << error;
            // The old file, as the cut left it: nothing was put in its place.
            const std::string before = TempDir::read(original), now = TempDir::read(path);
            EXPECT_LT(now.size(), before.size());
            EXPECT_TRUE(now == before.substr(0, now.size()));
            continue;
        }
        EXPECT_EQ(error, "");
        if (!error.empty()) continue;
        toolsRead(path, true);
        KWFxZipArchive old, now;
        ASSERT_TRUE(openBoth(old, original, now, path));
        ASSERT_EQ(now.GetCount(), old.GetCount() + 1);
        for (size_t i = 0; i < old.GetCount(); ++i) {
            const std::string name = *old.GetEntryName(i);
            if (name == "replace.txt" || name == "remove.txt") continue;
            EXPECT_TRUE(extract(now, now.FindFile(name)) == extract(old, i)) << name;
        }
        checks += " " + original + " " + path + " plain";
    }
    EXPECT_EQ(python(dir, kCheck, checks), "0 ok\n");
}

// The archive's bytes at path, changed in place (the file's own inode, as a
// writer that ignores the lock would).
void patch(const std::string& path, const std::function<void(std::string&)>& change) {
    std::string b = TempDir::read(path);
    change(b);
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(b.size())), 0);
    close(fd);
}

size_t get16(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<size_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

void put32(std::string& b, size_t at, uint64_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Records that do not hold refuse the open; a file changed under the
// session (by a writer that ignores the lock) fails the close; either way
// the file keeps its bytes.
TEST(KWFxZipAppend, RecordsThatDoNotHoldFailAndLeaveTheFile) {
    TempDir dir;
    const std::string made = dir / "made.zip";
    ASSERT_EQ(python(dir, std::string(kPrelude) + kWriters[0].script, made), "0 ");
    const std::string name = "keep/stored.bin";
    // The central record of the entry, and its local header.
    auto central = [&](const std::string& b) { return b.rfind(name) - 46; };
    auto local = [&](const std::string& b) { return b.find(name) - 30; };
    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
        bool atClose; // else before the open
    } cases[] = {
        {"local name differs", [&](std::string& b) { b[local(b) + 30] ^= 1; }, false},
        {"local header offset near the end", [&](std::string& b) { put32(b, central(b) + 42, b.size() - 10); }, false},
        {"local header offset past the end", [&](std::string& b) { put32(b, central(b) + 42, b.size() + 100); }, false},
        {"sizes differ", [&](std::string& b) { put32(b, central(b) + 20, 5); }, false},
        {"local name changed after the open", [&](std::string& b) { b[local(b) + 30] ^= 1; }, true},
        {"local signature changed after the open", [&](std::string& b) { b[local(b)] ^= 1; }, true},
        {"cut after the open", [&](std::string& b) { b.resize(b.size() / 2); }, true},
        // Headers and size as they were: only the file's modification time
        // tells.
        {"kept bytes rewritten after the open, same size",
         [&](std::string& b) {
             const size_t l = local(b);
             const size_t data = l + 30 + get16(b, l + 26) + get16(b, l + 28);
             b[data + 100] ^= 1;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("hostile.zip", TempDir::read(made));
        if (!c.atClose) patch(path, c.change);
        // Far in the past: any write after the open gives the file another
        // time, however close to the open it comes.
        const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
        const std::string before = TempDir::read(path);
        KWFxZipArchive zip;
        try {
            zip.Open(path.c_str(), KWFxZipArchive::OPEN);
        } catch (const KWFxZipException&) {
            EXPECT_FALSE(c.atClose) << "refused at the open";
            EXPECT_TRUE(TempDir::read(path) == before);
            continue;
        }
        EXPECT_TRUE(c.atClose) << "opened";
        const Bytes one = femLikeBytes(500, 1);
        ASSERT_TRUE(zip.AddFile(one.data(), one.size(), "new/one.bin", -1, 7, false));
        if (c.atClose) patch(path, c.change);
        const std::string changed = TempDir::read(path);
        EXPECT_THROW(zip.Close(KWFxZipArchive::CLOSE_NORMAL), KWFxZipException);
        EXPECT_FALSE(zip.IsOpen());
        EXPECT_TRUE(TempDir::read(path) == changed);
    }
}

// A kept entry's bytes end up at another distance from the end of the file
// than in the old archive: bytes there that read as a second end record
// only in the new archive would make the archive one that no open reads
// again; so would a record's comment that reads as a Zip64 locator once
// the record is the directory's last. Such a close fails and the file keeps
// its bytes; the same bytes where they make no end record are kept as any.
TEST(KWFxZipAppend, KeptBytesThatWouldEndTheNewArchiveFailTheClose) {
    TempDir dir;
    const std::string made = dir / "made.zip";
    ASSERT_EQ(python(dir,
                     "import sys, zipfile\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                     "    i = zipfile.ZipInfo('keep/last.bin', (2020, 1, 1, 0, 0, 0))\n"
                     "    z.writestr(i, bytes(300))\n"
                     // A comment whose last 20 bytes read as a Zip64
                     // locator once its record is the directory's last.
                     "with zipfile.ZipFile(sys.argv[2], 'w') as z:\n"
                     "    i = zipfile.ZipInfo('keep/first.txt', (2020, 1, 1, 0, 0, 0))\n"
                     "    i.comment = b'PK\\x06\\x07' + bytes(16)\n"
                     "    z.writestr(i, b'kept')\n"
                     "    z.writestr('remove.txt', b'removed')\n",
                     made + " " + dir / "locator.zip"),
              "0 ");
    {
        const std::string path = dir / "locator.zip";
        const std::string before = TempDir::read(path);
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::OPEN);
        ASSERT_TRUE(zip.RemoveFile(zip.FindFile("remove.txt")));
        EXPECT_THROW(zip.Close(KWFxZipArchive::CLOSE_NORMAL), KWFxZipException);
        EXPECT_TRUE(TempDir::read(path) == before);
    }
    // Where the entry's bytes land in the new archive, and its size.
    const std::string plain = dir.write("plain.zip", TempDir::read(made));
    session(plain);
    const std::string appended = TempDir::read(plain);
    const size_t data = appended.find("keep/last.bin") + 13;
    ASSERT_EQ(appended.substr(data, 300), std::string(300, '\0'));
    // An end record signature 100 bytes into the entry, whose comment length
    // reaches the new file's end (or one byte short of it); the entry's CRC
    // made anew in both records.
    for (const size_t shortBy : {size_t(0), size_t(1)}) {
        SCOPED_TRACE(shortBy);
        std::string bytes(300, '\0');
        const size_t at = 100, reach = appended.size() - (data + at) - 22 - shortBy;
        bytes.replace(at, 4, "PK\x05\x06", 4);
        bytes[at + 20] = static_cast<char>(reach & 0xff);
        bytes[at + 21] = static_cast<char>(reach >> 8);
        std::string crafted = TempDir::read(made);
        const size_t local = crafted.find("keep/last.bin") - 30, central = crafted.rfind("keep/last.bin") - 46;
        crafted.replace(local + 30 + 13 + get16(crafted, local + 28), 300, bytes);
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
        put32(crafted, local + 14, crc);
        put32(crafted, central + 16, crc);
        const std::string path = dir.write("crafted.zip", crafted);
        if (shortBy == 0) {
            EXPECT_THROW(session(path), KWFxZipException);
            EXPECT_TRUE(TempDir::read(path) == crafted);
            continue;
        }
        session(path);
        KWFxZipArchive again;
        try {
            again.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        } catch (const KWFxZipException& e) {
            FAIL() << e.GetErrorDescription();
        }
        EXPECT_TRUE(extract(again, again.FindFile("keep/last.bin")) == Bytes(bytes.begin(), bytes.end()));
    }
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Two entries stored behind data descriptors, laid out by hand; argv holds
// triples: the path, the layout, bytes in hex ("-": none). "gap": the bytes
// of gap between the last entry's descriptor and the directory; "behind":
// the bytes behind the last entry's data (its descriptor, a gap), with
// "-zip64" a Zip64 field in its local header, with "-crc-signature" its
// record's CRC the descriptor signature; "inside": the last entry's local
// header, bytes and descriptor in its own record's comment, within the
// directory; "comment": the same in the archive's comment; "reaching": the
// last entry's bytes said to run on into the directory, no descriptor;
// "reaching-extra": the same behind a local extra field longer than those
// bytes, the record's CRC taken over them; "twice": two records of the first
// entry.
const char* const kHandMade = R"(import sys, struct, zlib
def local(name, data, extra=b''):
    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 8, 0, 0, 0x21, 0, 0, 0, len(name), len(extra)) + name + extra + data
def descriptor(data):
    return struct.pack('<IIII', 0x08074b50, zlib.crc32(data), len(data), len(data))
def central(name, data, offset, comment=b'', size=None, crc=None):
    size = len(data) if size is None else size
    crc = zlib.crc32(data) if crc is None else crc
    return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 8, 0, 0, 0x21, crc, size, size,
                       len(name), 0, len(comment), 0, 0, 0, offset) + name + comment
def end(count, size, offset, comment=b''):
    return struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, size, offset, len(comment)) + comment
def make(path, mode, gap):
    a, b = b'keep/a.txt', b'keep/b.txt'
    da, db = b'kept ' * 60, b'last ' * 60
    out, comment = local(a, da) + descriptor(da), b''
    if mode == 'gap':
        ob = len(out)
        out += local(b, db) + descriptor(db) + gap
        cd = central(a, da, 0) + central(b, db, ob)
    elif mode.startswith('behind'):
        ob = len(out)
        out += local(b, db, struct.pack('<HHQQ', 1, 16, 0, 0) if 'zip64' in mode else b'') + gap
        cd = central(a, da, 0) + central(b, db, ob, crc=0x08074b50 if 'crc-signature' in mode else None)
    elif mode == 'inside':
        ra = central(a, da, 0)
        cd = ra + central(b, db, len(out) + len(ra) + 46 + len(b), comment=local(b, db) + descriptor(db))
    elif mode == 'comment':
        ra = central(a, da, 0)
        cd = ra + central(b, db, len(out) + len(ra) + 46 + len(b) + 22)
        comment = local(b, db) + descriptor(db)
    elif mode == 'reaching':
        ob = len(out)
        out += local(b, db)
        cd = central(a, da, 0) + central(b, db, ob, size=len(db) + 10)
    elif mode == 'reaching-extra':
        ob = len(out)
        out += local(b, db, extra=struct.pack('<HH', 0x9999, 12) + bytes(12))
        ra = central(a, da, 0)
        cd = ra + central(b, db + ra[:10], ob)
    elif mode == 'twice':
        cd = central(a, da, 0) + central(a, da, 0)
    open(path, 'wb').write(out + cd + end(2, len(cd), len(out), comment))
for k in range(1, len(sys.argv), 3):
    make(sys.argv[k], sys.argv[k + 1], bytes.fromhex(sys.argv[k + 2].strip('-')))
)";

// Writes the hand-made archives (path, layout, bytes) in one Python run.
void handMade(TempDir& dir, const std::vector<std::vector<std::string>>& archives) {
    std::string args;
    for (const std::vector<std::string>& a : archives)
        args += " " + a[0] + " " + a[1] + " " + (a[2].empty() ? std::string("-") : hex(a[2]));
    EXPECT_EQ(python(dir, kHandMade, args), "0 ");
}

// The hand-made entries' data (the first's and the last's) and their CRCs,
// and a data descriptor: signed or not, with sizes of four bytes or (wide)
// eight.
std::string sixtyTimes(const char* word) {
    std::string b;
    for (int i = 0; i < 60; ++i) b += word;
    return b;
}
uint32_t crcOf(const std::string& b) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size())));
}
const std::string kLast = sixtyTimes("last ");
const uint32_t kLastCrc = crcOf(kLast);
const uint32_t kFirstCrc = crcOf(sixtyTimes("kept "));
const uint32_t kSignature = 0x08074b50;

std::string descriptor(bool signature, bool wide, uint32_t crc, uint64_t packed = 300, uint64_t size = 300) {
    std::string d;
    auto put = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) d += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    if (signature) put(kSignature, 4);
    put(crc, 4);
    put(packed, wide ? 8 : 4);
    put(size, wide ? 8 : 4);
    return d;
}

// Behind an entry with a data descriptor only the descriptor goes with it:
// bytes of no entry behind it (a gap before the directory) are left out,
// also where they would read as a second end record at their distance from
// the end of the new archive. An entry whose descriptor cannot be bounded
// (no form of it fits before the directory, its local header within the
// directory or after it, its bytes reaching into it, its local header
// another record's too) fails, and the file keeps its bytes; but bytes that
// reach into the directory and still pass the open are the entry's own,
// copied without anything behind them, as before.
TEST(KWFxZipAppend, BytesBehindADescriptorAreLeftOut) {
    TempDir dir;
    const std::string marked(300, 'G'), probe = dir / "probe.zip";
    handMade(dir, {{probe, "gap", marked}});
    const std::string old = TempDir::read(probe);
    session(probe);
    const std::string appended = TempDir::read(probe);
    EXPECT_EQ(appended.find(marked), std::string::npos);
    EXPECT_EQ(run("unzip -tq " + probe).status, 0) << run("unzip -t " + probe).output;
    EXPECT_EQ(run("7zz t " + probe).status, 0) << run("7zz t " + probe).output;
    // The last entry as it lay, up to its descriptor's end (its local
    // header holding the CRC and sizes it left 0), and the directory right
    // behind it.
    const size_t last = old.find("keep/b.txt") - 30, directory = old.find(std::string("PK\x01\x02", 4));
    std::string entry = old.substr(last, directory - marked.size() - last);
    put32(entry, 14, kLastCrc);
    put32(entry, 18, 300);
    put32(entry, 22, 300);
    ASSERT_NE(appended.find(entry), std::string::npos);
    const size_t gapAt = appended.find(entry) + entry.size();
    EXPECT_EQ(appended.substr(gapAt, 4), std::string("PK\x01\x02", 4));
    // An end record signature 100 bytes into the gap, whose comment length
    // would reach the new file's end (or one byte short of it) were the gap
    // copied behind the entry.
    std::vector<std::vector<std::string>> archives;
    std::string gaps[2];
    for (const size_t shortBy : {size_t(0), size_t(1)}) {
        std::string& gap = gaps[shortBy];
        gap.assign(300, '\0');
        const size_t at = 100, reach = appended.size() + gap.size() - (gapAt + at) - 22 - shortBy;
        gap.replace(at, 4, "PK\x05\x06", 4);
        gap[at + 20] = static_cast<char>(reach & 0xff);
        gap[at + 21] = static_cast<char>(reach >> 8);
        archives.push_back({dir / ("crafted" + std::to_string(shortBy) + ".zip"), "gap", gap});
    }
    // Eight bytes before the directory: no form of descriptor fits.
    archives.push_back({dir / "short.zip", "behind", descriptor(true, false, kLastCrc).substr(0, 8)});
    const char* const unbounded[] = {"inside", "comment", "reaching", "twice"};
    for (const char* mode : unbounded) archives.push_back({dir / (std::string(mode) + ".zip"), mode, ""});
    const std::string reachingExtra = dir / "reaching-extra.zip";
    archives.push_back({reachingExtra, "reaching-extra", ""});
    handMade(dir, archives);
    for (const size_t shortBy : {size_t(0), size_t(1)}) {
        SCOPED_TRACE(shortBy);
        const std::string path = archives[shortBy][0];
        try {
            session(path);
        } catch (const KWFxZipException& e) {
            ADD_FAILURE() << e.GetErrorDescription();
            continue;
        }
        EXPECT_EQ(TempDir::read(path).find(gaps[shortBy]), std::string::npos);
        KWFxZipArchive again;
        try {
            again.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        } catch (const KWFxZipException& e) {
            FAIL() << e.GetErrorDescription();
        }
        EXPECT_EQ(again.GetCount(), 3u);
    }
    // The short descriptor fails the close; the others are refused at the
    // open already (the reader's checks, below).
    for (size_t i = 2; i < archives.size() - 1; ++i) {
        SCOPED_TRACE(archives[i][1]);
        const std::string before = TempDir::read(archives[i][0]);
        EXPECT_THROW(session(archives[i][0]), KWFxZipException);
        EXPECT_TRUE(TempDir::read(archives[i][0]) == before);
    }
    // Behind a local extra field, bytes that run on into the directory get
    // past libzip's check: the archive opens, and the append keeps them.
    SCOPED_TRACE("reaching-extra");
    Bytes entryBytes;
    try {
        {
            KWFxZipArchive zip;
            zip.Open(reachingExtra.c_str(), KWFxZipArchive::OPEN_READONLY);
            entryBytes = extract(zip, zip.FindFile("keep/b.txt"));
        }
        session(reachingExtra);
        KWFxZipArchive zip;
        zip.Open(reachingExtra.c_str(), KWFxZipArchive::OPEN_READONLY);
        EXPECT_EQ(zip.GetCount(), 3u);
        EXPECT_TRUE(extract(zip, zip.FindFile("keep/b.txt")) == entryBytes);
    } catch (const KWFxZipException& e) {
        ADD_FAILURE() << e.GetErrorDescription();
    }
    EXPECT_EQ(entryBytes.size(), 310u);
}

// What the reader gives of a kept entry with a data descriptor: its local
// header and bytes, the old descriptor's length from its form whatever
// values it holds (signed where it starts with the signature, sizes of eight
// bytes behind a Zip64 field; the record's values pick between forms that
// fit before the next local header or the directory, else the likeliest
// that fits; none where its bytes run on into the directory), and the
// descriptor to write instead: signed, the record's values, sizes of eight
// bytes behind a Zip64 field. Nothing where no form fits or reaches past
// the next local header. An entry whose local header lies in the
// directory, or whose local header (without its extra field) and bytes run
// on into it, refuses the whole directory, as libzip's consistency check
// did, and so do two records of one local header.
TEST(KWFxZipAppend, TheReaderBoundsWhatFollowsADescriptor) {
    TempDir dir;
    const std::string gap(300, 'G');
    struct Layout {
        const char* name;
        const char* mode;
        std::string bytes;
        bool first, last; // a span for each
        uint64_t behind; // the last span's bytes behind the 300 written
        const char* refusal; // of the directory, null where it loads
    } const layouts[] = {
        {"signed, a gap behind", "gap", gap, true, true, 16, nullptr},
        {"signed, its CRC another", "behind", descriptor(true, false, kLastCrc ^ 1) + gap, true, true, 16, nullptr},
        {"unsigned", "behind", descriptor(false, false, kLastCrc) + gap, true, true, 12, nullptr},
        {"unsigned, its CRC another", "behind", descriptor(false, false, kLastCrc ^ 1) + gap, true, true, 12, nullptr},
        // The record's CRC is the signature too: the values pick the form,
        // where both fit; else the signature does.
        {"unsigned, its CRC the signature", "behind-crc-signature", descriptor(false, false, kSignature) + gap, true,
         true, 12, nullptr},
        {"unsigned, its CRC the signature, the directory behind it", "behind-crc-signature",
         descriptor(false, false, kSignature), true, true, 12, nullptr},
        {"unsigned, its CRC the signature, its sizes others", "behind-crc-signature",
         descriptor(false, false, kSignature, 301) + gap, true, true, 16, nullptr},
        {"Zip64 field, sizes of eight", "behind-zip64", descriptor(true, true, kLastCrc) + gap, true, true, 24,
         nullptr},
        {"Zip64 field, sizes of four", "behind-zip64", descriptor(true, false, kLastCrc) + gap, true, true, 16,
         nullptr},
        {"Zip64 field, sizes of four, its CRC another, the directory behind it", "behind-zip64",
         descriptor(true, false, kLastCrc ^ 1), true, true, 16, nullptr},
        {"no Zip64 field, sizes of eight", "behind", descriptor(true, true, kLastCrc) + gap, true, true, 24, nullptr},
        {"eight bytes", "behind", descriptor(true, false, kLastCrc).substr(0, 8), true, false, 0, nullptr},
        {"nothing", "behind", "", true, true, 0, nullptr},
        {"inside", "inside", "", false, false, 0, "Not a zip archive"},
        {"comment", "comment", "", false, false, 0, "Not a zip archive"},
        {"reaching", "reaching", "", false, false, 0, "Not a zip archive"},
        {"twice", "twice", "", false, false, 0, "Entries overlap: 'keep/a.txt' lies inside the bytes of 'keep/a.txt'"}};
    std::vector<std::vector<std::string>> archives;
    for (size_t i = 0; i < sizeof(layouts) / sizeof(layouts[0]); ++i)
        archives.push_back({dir / ("layout" + std::to_string(i) + ".zip"), layouts[i].mode, layouts[i].bytes});
    handMade(dir, archives);
    for (size_t i = 0; i < archives.size(); ++i) {
        const Layout& layout = layouts[i];
        SCOPED_TRACE(layout.name);
        const std::string image = TempDir::read(archives[i][0]);
        const uint64_t second = image.find("keep/b.txt") - 30, directory = image.find(std::string("PK\x01\x02", 4));
        KWFxZipReader reader(reinterpret_cast<const unsigned char*>(image.data()), image.size());
        const char* refusal = nullptr;
        const bool loads = reader.LoadDirectory(&refusal);
        if (layout.refusal) {
            EXPECT_FALSE(loads);
            EXPECT_STREQ(refusal, layout.refusal);
            continue;
        }
        ASSERT_TRUE(loads);
        ASSERT_EQ(reader.GetCount(), 2u);
        KWFxZipReader::Kept kept;
        EXPECT_EQ(reader.KeptEntry(0, &kept), layout.first);
        if (layout.first) {
            EXPECT_EQ(kept.start, 0u);
            // Its signed descriptor ends where the second entry's local
            // header starts, where that lies before the directory (in
            // "inside" and "comment" the name found is in the directory).
            EXPECT_EQ(kept.length + kept.oldDescriptor, std::min(second, directory));
            EXPECT_EQ(kept.oldDescriptor, 16u);
            EXPECT_EQ(hex(std::string(reinterpret_cast<const char*>(kept.descriptor), kept.descriptorSize)),
                      hex(descriptor(true, false, kFirstCrc)));
        }
        EXPECT_EQ(reader.KeptEntry(1, &kept), layout.last);
        if (layout.last) {
            const std::string mode = layout.mode;
            EXPECT_EQ(kept.start, second);
            const uint64_t header = 30 + 10 + (mode == "behind-zip64" ? 20 : 0);
            const uint64_t packed = kLast.size();
            EXPECT_EQ(kept.length, header + packed);
            EXPECT_EQ(kept.oldDescriptor, layout.behind);
            // Made anew from the record, whatever the old one held.
            const uint32_t crc = mode == "behind-crc-signature" ? kSignature : kLastCrc;
            EXPECT_EQ(hex(std::string(reinterpret_cast<const char*>(kept.descriptor), kept.descriptorSize)),
                      hex(descriptor(true, mode == "behind-zip64", crc, packed, packed)));
        }
    }
}

} // namespace
} // namespace kw_fx_zip_append_test
