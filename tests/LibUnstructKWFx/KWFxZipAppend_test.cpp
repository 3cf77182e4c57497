// Appending to archives that other ZIP writers made: the kept entries are
// copied as they lie (local header, bytes, data descriptor), their central
// records keep their comments and extra fields, the archive keeps its
// comment, and every reader at hand reads the result. Archives whose records
// do not hold, or whose file changes under the session, fail the open or
// the close and stay as they were.

#include "KWFxZipArchive.h"

#include "KWFxTestSupport.h"
#include "TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace kw_fx_zip_append_test {
namespace {

using kwfxtest::femLikeBytes;
using kwfxtest::run;

typedef std::vector<unsigned char> Bytes;

// The entries every foreign archive starts with; the session replaces
// "replace.txt", removes "remove.txt" and adds "new/one.bin" and
// "new/stored".
const char* const kPrelude = R"(import sys, zipfile, struct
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
)";

struct Writer {
    const char* name;
    const char* script; // after the prelude
};

const Writer kWriters[] = {
    {"seekable", "with zipfile.ZipFile(path, 'w') as z: fill(z)\ncp437()\n"},
    // A stream that cannot seek: every entry is followed by a data
    // descriptor, the sizes in the local header left 0.
    {"descriptors",
     "class Stream:\n"
     "    def __init__(self, f): self.f = f\n"
     "    def write(self, b): return self.f.write(b)\n"
     "    def flush(self): self.f.flush()\n"
     "with open(path, 'wb') as f:\n"
     "    with zipfile.ZipFile(Stream(f), 'w') as z: fill(z)\n"
     "cp437()\n"},
    {"zip64", "with zipfile.ZipFile(path, 'w') as z: fill(z, zip64=True)\ncp437()\n"},
    // Both: a Zip64 field in each local header, and so sizes of eight
    // bytes in each data descriptor (also after an empty entry, whose first
    // twelve bytes read as a descriptor with sizes of four).
    {"descriptors-zip64",
     "class Stream:\n"
     "    def __init__(self, f): self.f = f\n"
     "    def write(self, b): return self.f.write(b)\n"
     "    def flush(self): self.f.flush()\n"
     "with open(path, 'wb') as f:\n"
     "    with zipfile.ZipFile(Stream(f), 'w') as z: fill(z, zip64=True)\n"
     "cp437()\n"},
};

// Reads the old and the new archive with Python's zipfile: the directory
// order, the archive comment, and each kept entry's local header and bytes
// (and data descriptor), comment, extra fields (but Zip64's) and contents
// as they were.
const char* const kCheck = R"(import sys, zipfile, struct
def check(oldPath, newPath, mode):
  old, new = zipfile.ZipFile(oldPath), zipfile.ZipFile(newPath)
  ob, nb = open(oldPath, 'rb').read(), open(newPath, 'rb').read()
  names = [i.filename for i in old.infolist() if i.filename != 'remove.txt'] + ['new/one.bin', 'new/stored']
  assert [i.filename for i in new.infolist()] == names, [i.filename for i in new.infolist()]
  assert new.comment == old.comment
  def span(b, i):
      o = i.header_offset
      n, e = struct.unpack('<HH', b[o + 26:o + 30])
      end = o + 30 + n + e + i.compress_size
      if i.flag_bits & 8:
          end += 4 if b[end:end + 4] == b'PK\x07\x08' else 0
          end += 20 if (i.compress_size >= 0xffffffff or b'\x01\x00' in b[o + 30 + n:o + 30 + n + 2]) else 12
      return b[o:end]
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
      assert span(nb, i) == span(ob, o), (newPath, i.filename)
      assert (i.comment, extra(i), i.flag_bits, i.date_time) == (o.comment, extra(o), o.flag_bits, o.date_time), i.filename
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
void append(const std::string& path, const char* password, KWFxZipMemFile* mem = nullptr) {
    KWFxZipArchive zip;
    zip.SetFixedTime(1700000000);
    if (mem)
        zip.Open(mem, KWFxZipArchive::OPEN);
    else
        zip.Open(path.c_str(), KWFxZipArchive::OPEN);
    zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
    zip.SetPassword(password);
    const Bytes one = femLikeBytes(5000, 4);
    ASSERT_TRUE(zip.AddFile(kNewContents.data(), kNewContents.size(), "replace.txt", -1, 7, true));
    ASSERT_TRUE(zip.RemoveFile(zip.FindFile("remove.txt")));
    ASSERT_TRUE(zip.AddFile(one.data(), one.size(), "new/one.bin", -1, 7, false));
    ASSERT_TRUE(zip.AddFile(one.data(), 1000, "new/stored", 0, 7, false));
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
}

TEST(KWFxZipAppend, KeepsWhatOtherWritersWroteAndEveryReaderReadsIt) {
    TempDir dir;
    // One Python run makes every writer's archive, one checks every append.
    std::string make = kPrelude, paths, checks;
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
                append(path, password);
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
                    append(path, password, mem);
                } catch (const KWFxZipException& e) {
                    ADD_FAILURE() << e.GetErrorDescription();
                }
                const std::string appended = TempDir::read(path);
                EXPECT_TRUE(mem->GetData() == Bytes(appended.begin(), appended.end()));
                mem->Release();
            }
            checks += " " + original + " " + path + (plain ? " plain" : " aes");
            if (plain) {
                EXPECT_EQ(run("unzip -tq " + path).status, 0) << run("unzip -t " + path).output;
            }
            EXPECT_EQ(run("7zz t -ppw " + path).status, 0) << run("7zz t -ppw " + path).output;

            // libzip and the direct reader: every entry, the new ones with
            // the password.
            KWFxZipArchive old, now;
            try {
                old.Open(original.c_str(), KWFxZipArchive::OPEN_READONLY);
                now.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
            } catch (const KWFxZipException& e) {
                FAIL() << e.GetErrorDescription();
            }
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
            }
        }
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
        {"local header offset near the end", [&](std::string& b) { put32(b, central(b) + 42, b.size() - 10); },
         false},
        {"local header offset past the end", [&](std::string& b) { put32(b, central(b) + 42, b.size() + 100); },
         false},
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
    auto session = [](const std::string& path) {
        KWFxZipArchive zip;
        zip.SetFixedTime(1700000000);
        zip.Open(path.c_str(), KWFxZipArchive::OPEN);
        const Bytes one = femLikeBytes(100, 2);
        ASSERT_TRUE(zip.AddFile(one.data(), one.size(), "new/one.bin", -1, 7, false));
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    };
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

} // namespace
} // namespace kw_fx_zip_append_test
