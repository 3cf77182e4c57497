#include "KWFxZipArchive.h"

#include "KWFxTestSupport.h"
#include "OneCopyCheck.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kw_fx_zip_archive_test {
namespace {

using kwfxtest::femLikeBytes;
using kwfxtest::randomBytes;
using kwfxtest::run;

typedef std::vector<unsigned char> Bytes;

Bytes extract(KWFxZipArchive& zip, const std::string& name) {
    size_t index = zip.FindFile(name);
    if (index == KWFxZipArchive::NOT_FOUND) throw std::runtime_error("missing " + name);
    return kwfxtest::extractEntry(zip, index);
}

bool add(KWFxZipArchive& zip, const std::string& name, const Bytes& bytes, int level = -1, bool replace = false) {
    return zip.AddFile(bytes.data(), bytes.size(), name, level, 7, replace);
}

// The descriptors of this process that point at deleted files: the spill files.
std::vector<std::string> deletedFiles() {
    std::vector<std::string> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return fds;
    while (dirent* e = readdir(dir)) {
        std::string path = std::string("/proc/self/fd/") + e->d_name;
        char target[4096];
        ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
        if (n <= 0) continue;
        std::string t(target, static_cast<size_t>(n));
        if (t.find("(deleted)") != std::string::npos) fds.push_back(path);
    }
    closedir(dir);
    return fds;
}

// An archive without entries at path, to be appended to.
std::string emptyArchive(const std::string& path) {
    KWFxZipArchive zip;
    zip.Open(path.c_str(), KWFxZipArchive::CREATE);
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    return path;
}

std::string pythonCheck(const std::string& path) {
    // Reads every entry (CRC checked) and prints name, method and size.
    const std::string script = "import sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.argv[1])\n"
                               "bad = z.testzip()\n"
                               "assert bad is None, bad\n"
                               "for i in z.infolist(): print(i.filename, i.compress_type, i.file_size)\n";
    TempDir dir;
    std::string scriptPath = dir.write("check.py", script);
    kwfxtest::CommandResult r = run("python3 " + scriptPath + " " + path);
    return std::to_string(r.status) + "\n" + r.output;
}

TEST(KWFxZipArchive, WritesEntriesThatThirdPartiesReadBack) {
    TempDir dir;
    const std::string path = dir / "plain.kwfx";
    const Bytes fem = femLikeBytes(300000, 1);
    const Bytes noise = randomBytes(70000, 2);
    {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::CREATE);
        EXPECT_TRUE(add(zip, "Database001\\Nodes\\Nodes0001.dat", fem));
        EXPECT_TRUE(add(zip, "noise.bin", noise, 9));
        EXPECT_TRUE(add(zip, "tiny", Bytes{'a', 'b', 'c'}));
        EXPECT_TRUE(add(zip, "empty", Bytes()));
        EXPECT_TRUE(add(zip, "stored", fem, 0));
        // Pending entries are read back before anything reaches the file.
        EXPECT_EQ(extract(zip, "Database001/Nodes/Nodes0001.dat"), fem);
        EXPECT_EQ(extract(zip, "tiny"), (Bytes{'a', 'b', 'c'}));
        EXPECT_TRUE(extract(zip, "empty").empty());
        KWFxZipEntryInfo info;
        ASSERT_TRUE(zip.GetEntryInfo(0, &info));
        EXPECT_EQ(info.name, "Database001/Nodes/Nodes0001.dat");
        EXPECT_LT(info.compressedSize, fem.size() / 2);
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        EXPECT_FALSE(zip.IsOpen());
    }
    EXPECT_EQ(pythonCheck(path), "0\n"
                                 "Database001/Nodes/Nodes0001.dat 8 1200000\n"
                                 "noise.bin 8 70000\n"
                                 "tiny 0 3\n"
                                 "empty 0 0\n"
                                 "stored 0 1200000\n");
    EXPECT_EQ(run("7zz t " + path).status, 0);

    KWFxZipArchive zip;
    zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
    ASSERT_EQ(zip.GetCount(), 5u);
    EXPECT_EQ(extract(zip, "Database001/Nodes/Nodes0001.dat"), fem);
    EXPECT_EQ(extract(zip, "noise.bin"), noise);
    EXPECT_EQ(extract(zip, "stored"), fem);
    EXPECT_EQ(zip.FindFile("database001/Nodes/Nodes0001.dat"), KWFxZipArchive::NOT_FOUND);
    EXPECT_EQ(zip.FindFile("Nodes0001.dat"), KWFxZipArchive::NOT_FOUND);
    EXPECT_FALSE(add(zip, "more", fem)) << "read-only";
}

TEST(KWFxZipArchive, EncryptsWithAes256AndChecksThePassword) {
    TempDir dir;
    const std::string path = dir / "secret.kwfx";
    const Bytes fem = femLikeBytes(50000, 3);
    {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::CREATE);
        ASSERT_TRUE(zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256));
        ASSERT_TRUE(zip.SetPassword("s3cret"));
        EXPECT_TRUE(add(zip, "a.dat", fem));
        EXPECT_TRUE(add(zip, "small", Bytes{1, 2}));
        EXPECT_TRUE(add(zip, "empty", Bytes()));
        KWFxZipEntryInfo info;
        ASSERT_TRUE(zip.GetEntryInfo(2, &info));
        EXPECT_EQ(info.encryptionMethod, 255) << "empty entries stay plain";
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    EXPECT_EQ(run("7zz t -ps3cret " + path).status, 0);
    EXPECT_NE(run("7zz t -pwrong " + path).status, 0);
    // Python lists an encrypted archive (it cannot decrypt AES).
    EXPECT_EQ(run("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                  "assert [i.flag_bits & 1 for i in z.infolist()] == [1, 1, 0]\" " +
                  path)
                  .status,
              0);

    struct Case {
        const char* password;
        bool readable;
    } cases[] = {{"s3cret", true}, {"wrong", false}, {nullptr, false}};
    for (const Case& c : cases) {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        if (c.password) {
            zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
            zip.SetPassword(c.password);
        }
        KWFxZipEntryInfo info;
        ASSERT_TRUE(zip.GetEntryInfo(0, &info));
        EXPECT_EQ(info.encryptionMethod, KWFxZipArchive::ENC_AES256);
        if (c.readable) {
            EXPECT_EQ(extract(zip, "a.dat"), fem);
            EXPECT_EQ(extract(zip, "small"), (Bytes{1, 2}));
        } else {
            EXPECT_THROW(extract(zip, "a.dat"), KWFxZipException) << (c.password ? c.password : "none");
        }
    }

    // A flipped byte inside the encrypted data is caught by the MAC.
    std::string bytes = TempDir::read(path);
    size_t at = bytes.find("a.dat") + 5 + 11 + 16 + 2 + 100; // name, AES extra field, salt, verifier, into the data
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    const std::string damaged = dir.write("damaged.kwfx", bytes);
    KWFxZipArchive zip;
    zip.Open(damaged.c_str(), KWFxZipArchive::OPEN_READONLY);
    zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
    zip.SetPassword("s3cret");
    EXPECT_THROW(extract(zip, "a.dat"), KWFxZipException);
}

TEST(KWFxZipArchive, BytesDoNotDependOnTheNumberOfWorkers) {
    std::vector<Bytes> inputs;
    for (unsigned i = 0; i < 24; ++i) inputs.push_back(femLikeBytes(1000 + 7919 * i, i));
    auto image = [&](int workers, size_t budget) {
        KWFxZipMemFile* mem = new KWFxZipMemFile;
        mem->AddRef();
        {
            KWFxZipArchive zip;
            zip.SetWorkerCount(workers);
            zip.SetMemoryBudget(budget);
            zip.SetFixedTime(1700000000);
            zip.Open(mem, KWFxZipArchive::CREATE);
            for (size_t i = 0; i < inputs.size(); ++i)
                add(zip, "Data\\entry" + std::to_string(i), inputs[i], static_cast<int>(i % 10));
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        }
        Bytes result = mem->GetData();
        mem->Release();
        return result;
    };
    const Bytes serial = image(0, 4u << 20);
    EXPECT_GT(serial.size(), 1000u);
    EXPECT_EQ(image(4, 4u << 20), serial);
    EXPECT_EQ(image(3, 0), serial) << "spilled entries give the same bytes";
    EXPECT_EQ(image(0, 0), serial) << "spilled by the caller's own compression";

    // The image opens over memory as well.
    KWFxZipMemFile* mem = new KWFxZipMemFile(serial.data(), serial.size());
    mem->AddRef();
    {
        KWFxZipArchive zip;
        zip.Open(mem, KWFxZipArchive::OPEN_READONLY);
        ASSERT_EQ(zip.GetCount(), inputs.size());
        EXPECT_EQ(extract(zip, "Data/entry23"), inputs[23]);
        KWFxZipEntryInfo info;
        ASSERT_TRUE(zip.GetEntryInfo(23, &info));
        EXPECT_EQ(info.name, "Data/entry23");
    }
    mem->Release();
}

const size_t kPiece = 1u << 20;

// Checks an archive with Python: every entry reads back (CRC checked); for
// an entry with the pieces field, the field lies in the central directory
// only, its sizes add up to the deflated bytes (after the encryption
// header when encrypted), and each piece inflates on its own to its slice of
// the entry, only the last one ending the stream. Prints each entry's name
// with its piece count (0: no field) or "sealed" for encrypted ones with the
// field, whose slices are not checked.
std::string piecesCheck(const std::string& path) {
    const std::string script = R"PY(
import sys, zipfile, zlib, struct
def fields(extra):
    found, pos = {}, 0
    while pos + 4 <= len(extra):
        hid, n = struct.unpack_from('<HH', extra, pos)
        found[hid] = extra[pos + 4:pos + 4 + n]
        pos += 4 + n
    return found
z = zipfile.ZipFile(sys.argv[1])
raw = open(sys.argv[1], 'rb').read()
for i in z.infolist():
    off = i.header_offset
    nlen, elen = struct.unpack_from('<HH', raw, off + 26)
    assert 0x6B51 not in fields(raw[off + 30 + nlen:off + 30 + nlen + elen]), i.filename
    field = fields(i.extra).get(0x6B51)
    encrypted = i.flag_bits & 1
    if not encrypted:
        assert z.read(i.filename) is not None
    if field is None:
        print(i.filename, 0)
        continue
    version, size, count = struct.unpack_from('<BII', field, 0)
    assert version == 1 and size == 1048576 and len(field) == 9 + 4 * count, i.filename
    sizes = struct.unpack_from('<%dI' % count, field, 9)
    start = off + 30 + nlen + elen
    if encrypted:
        assert sum(sizes) == i.compress_size - 28, i.filename
        print(i.filename, 'sealed', count)
        continue
    assert sum(sizes) == i.compress_size, i.filename
    packed, plain, at = raw[start:start + i.compress_size], z.read(i.filename), 0
    for k, n in enumerate(sizes):
        d = zlib.decompressobj(-15)
        assert d.decompress(packed[at:at + n]) == plain[k * size:(k + 1) * size], (i.filename, k)
        assert d.eof == (k == count - 1), (i.filename, k)
        at += n
    print(i.filename, count)
)PY";
    TempDir dir;
    kwfxtest::CommandResult r = run("python3 " + dir.write("pieces.py", script) + " " + path);
    return std::to_string(r.status) + "\n" + r.output;
}

struct Planned {
    std::string name;
    Bytes bytes;
    int level;
    bool filled; // through AddFileFilled
};

// Entries above and below the piece size, at levels 1 and 5 and stored,
// from bytes and from a fill function.
std::vector<Planned> plannedEntries() {
    std::vector<Planned> planned;
    auto sized = [](Bytes b, size_t size) {
        b.resize(size, 0x33);
        return b;
    };
    planned.push_back({"fast/three", sized(femLikeBytes(kPiece / 2 + 10, 1), 2 * kPiece + 12), 1, false});
    planned.push_back({"fast/two", sized(femLikeBytes(kPiece / 4 + 1, 2), kPiece + 4), 1, true});
    planned.push_back({"fast/one", femLikeBytes(kPiece / 4, 3), 1, false});
    planned.push_back({"fast/noise", randomBytes(kPiece + 100, 4), 1, true});
    // Small text after large pieces: the engine's tables must not remember them.
    for (int i = 0; i < 6; ++i) {
        std::string text = "<Block id=\"" + std::to_string(i) + "\" type=\"nodes\"><Count>2063484</Count></Block>\n";
        planned.push_back({"fast/text" + std::to_string(i), Bytes(text.begin(), text.end()), 1, false});
    }
    planned.push_back({"fast/small", femLikeBytes(20000, 5), 1, false});
    planned.push_back({"five/big", femLikeBytes(50000, 6), 5, true});
    planned.push_back({"five/small", femLikeBytes(1000, 7), 5, false});
    planned.push_back({"stored/big", femLikeBytes(50000, 8), 0, false});
    return planned;
}

bool addPlanned(KWFxZipArchive& zip, const Planned& e) {
    if (!e.filled) return add(zip, e.name, e.bytes, e.level);
    const Bytes& bytes = e.bytes;
    return zip.AddFileFilled(
        bytes.size(),
        [&bytes](unsigned char* out, size_t offset, size_t n) { std::memcpy(out, bytes.data() + offset, n); }, e.name,
        e.level, 7, false);
}

// Archives written with any number of workers and any memory budget are the
// same bytes; the pieces of level 1 entries are each a valid stream slice.
TEST(KWFxZipArchive, PiecedEntriesGiveTheSameBytesWithAnyWorkers) {
    const std::vector<Planned> planned = plannedEntries();
    auto image = [&](int workers, size_t budget) {
        KWFxZipMemFile* mem = new KWFxZipMemFile;
        mem->AddRef();
        {
            KWFxZipArchive zip;
            zip.SetWorkerCount(workers);
            zip.SetMemoryBudget(budget);
            zip.SetFixedTime(1700000000);
            zip.Open(mem, KWFxZipArchive::CREATE);
            for (const Planned& e : planned) EXPECT_TRUE(addPlanned(zip, e)) << e.name;
            EXPECT_EQ(extract(zip, "fast/three"), planned[0].bytes) << "pending";
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        }
        Bytes result = mem->GetData();
        mem->Release();
        return result;
    };
    const Bytes serial = image(0, 4u << 20);
    for (int workers : {1, 2, 4, 8}) EXPECT_EQ(image(workers, 4u << 20), serial) << workers << " workers";
    EXPECT_EQ(image(2, 0), serial) << "spilled";
    EXPECT_EQ(image(0, 0), serial) << "spilled by the caller";

    TempDir dir;
    const std::string path = dir.write("pieces.kwfx", std::string(serial.begin(), serial.end()));
    EXPECT_EQ(piecesCheck(path), "0\n"
                                 "fast/three 3\n"
                                 "fast/two 2\n"
                                 "fast/one 0\n"
                                 "fast/noise 2\n"
                                 "fast/text0 0\n"
                                 "fast/text1 0\n"
                                 "fast/text2 0\n"
                                 "fast/text3 0\n"
                                 "fast/text4 0\n"
                                 "fast/text5 0\n"
                                 "fast/small 0\n"
                                 "five/big 0\n"
                                 "five/small 0\n"
                                 "stored/big 0\n");
    EXPECT_EQ(run("unzip -tq " + path).status, 0);
    EXPECT_EQ(run("7zz t " + path).status, 0);

    KWFxZipArchive zip;
    zip.Open(path.c_str(), KWFxZipArchive::OPEN);
    for (const Planned& e : planned) EXPECT_EQ(extract(zip, e.name), e.bytes) << e.name;
    // A replaced entry keeps no list of its old pieces.
    ASSERT_TRUE(add(zip, "fast/three", femLikeBytes(1000, 9), 1, true));
    ASSERT_TRUE(add(zip, "fast/one", planned[0].bytes, 1, true));
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    const std::string check = piecesCheck(path);
    EXPECT_NE(check.find("fast/three 0\n"), std::string::npos) << check;
    EXPECT_NE(check.find("fast/one 3\n"), std::string::npos) << check;
    EXPECT_EQ(check.substr(0, 2), "0\n") << check;
}

uint32_t le32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The central directory and end records (from the directory's offset on).
Bytes directoryOf(const Bytes& image) {
    if (image.size() < 22) return Bytes();
    size_t end = image.size() - 22;
    while (end > 0 && le32(image, end) != 0x06054b50) --end;
    uint64_t start = le32(image, end + 16);
    if (start == 0xFFFFFFFFu) {
        // The Zip64 end record holds it.
        const size_t locator = end - 20;
        const size_t end64 = le32(image, locator + 8);
        start = le32(image, end64 + 48);
    }
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(start), image.end());
}

// A created archive by path is written straight into its file, entry by
// entry as their bytes are ready; the bytes are those libzip writes for the
// same entries (here over memory), with any number of workers, pending
// entries read back before the close, and more entries than the classic end
// record counts. Encrypted, only the random salts differ: every header is
// the same.
TEST(KWFxZipArchive, CreatedFilesHoldTheBytesLibzipWritesForTheSameEntries) {
    std::vector<Planned> planned = plannedEntries();
    planned.push_back({"tiny", Bytes{1, 2, 3}, -1, false});
    planned.push_back({"empty", Bytes(), -1, false});
    planned.push_back({"stored/twelve", Bytes(12, 9), 0, false});
    planned.push_back({"na\xc3\xafve/\xe6\x95\xb0\xe6\x8d\xae.dat", femLikeBytes(3000, 9), 6, false});
    TempDir dir;
    struct Case {
        int workers;
        const char* password;
        int extraEntries;
    } cases[] = {{0, "", 0}, {1, "", 0}, {4, "", 0}, {2, "", 65600}, {0, "pw", 0}, {4, "pw", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, password '" + c.password + "', " +
                     std::to_string(c.extraEntries) + " more entries");
        auto write = [&](KWFxZipArchive& zip) {
            zip.SetWorkerCount(c.workers);
            zip.SetFixedTime(1700000000);
            zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
            zip.SetPassword(c.password);
            for (const Planned& e : planned) ASSERT_TRUE(addPlanned(zip, e)) << e.name;
            for (int i = 0; i < c.extraEntries; ++i) ASSERT_TRUE(add(zip, "many/" + std::to_string(i), Bytes{1}));
            for (const Planned& e : planned) EXPECT_EQ(extract(zip, e.name), e.bytes) << "pending " << e.name;
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        };
        KWFxZipMemFile* mem = new KWFxZipMemFile;
        mem->AddRef();
        {
            KWFxZipArchive zip;
            zip.Open(mem, KWFxZipArchive::CREATE);
            write(zip);
        }
        const Bytes viaLibzip = mem->GetData();
        mem->Release();
        const std::string path = dir / "direct.zip";
        {
            KWFxZipArchive zip;
            zip.Open(path.c_str(), KWFxZipArchive::CREATE);
            write(zip);
        }
        const std::string file = TempDir::read(path);
        const Bytes direct(file.begin(), file.end());
        if (*c.password == '\0') {
            EXPECT_TRUE(direct == viaLibzip);
            if (c.extraEntries == 0) {
                EXPECT_EQ(run("unzip -tq " + path).status, 0);
                EXPECT_EQ(pythonCheck(path).substr(0, 2), "0\n");
            }
        } else {
            ASSERT_EQ(direct.size(), viaLibzip.size());
            EXPECT_TRUE(directoryOf(direct) == directoryOf(viaLibzip));
            EXPECT_EQ(run("7zz t -ppw " + path).status, 0);
        }
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
        zip.SetPassword(c.password);
        ASSERT_EQ(zip.GetCount(), planned.size() + static_cast<size_t>(c.extraEntries));
        for (const Planned& e : planned) EXPECT_EQ(extract(zip, e.name), e.bytes) << e.name;
    }
}

// An entry's bytes that hold a copy of another entry's central record and
// an end record naming that copy where it lies: a directory whose record
// agrees with its local header, which libzip could take for the archive's.
// The open would refuse such an archive, so its close fails and the file
// at the path stays as it was; the same bytes naming no local header are
// an entry like any other.
TEST(KWFxZipArchive, BytesNamingAnotherDirectoryFailTheClose) {
    TempDir dir;
    const std::string path = dir / "decoy.zip";
    const Bytes first = femLikeBytes(500, 3);
    const auto write = [&](const Bytes& decoy) {
        KWFxZipArchive zip;
        zip.SetFixedTime(1700000000);
        zip.Open(path.c_str(), KWFxZipArchive::CREATE);
        EXPECT_TRUE(add(zip, "a.bin", first, 0));
        EXPECT_TRUE(add(zip, "decoy", decoy, 0));
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    };
    // First with zeros, to learn a.bin's record and where the decoy's
    // bytes lie.
    const size_t recordSize = 46 + 5;
    write(Bytes(recordSize + 22, 0));
    const std::string plain = TempDir::read(path);
    const size_t data = plain.find(std::string(recordSize + 22, '\0'), plain.find("decoy"));
    const size_t central = plain.rfind("a.bin") - 46;
    ASSERT_EQ(plain.compare(central, 4, "PK\x01\x02"), 0);
    for (const bool matching : {true, false}) {
        SCOPED_TRACE(matching ? "its record matches" : "its record names no local header");
        Bytes decoy(plain.begin() + central, plain.begin() + central + recordSize);
        if (!matching) decoy[42] = 1;
        const unsigned char end[22] = {'P', 'K', 5, 6, 0, 0, 0, 0, 1, 0, 1, 0, recordSize, 0, 0, 0,
                                       static_cast<unsigned char>(data), static_cast<unsigned char>(data >> 8), 0, 0,
                                       0, 0};
        decoy.insert(decoy.end(), end, end + sizeof(end));
        dir.write("decoy.zip", "old");
        if (matching) {
            EXPECT_THROW(write(decoy), KWFxZipException);
            EXPECT_EQ(TempDir::read(path), "old");
            continue;
        }
        write(decoy);
        ASSERT_EQ(TempDir::read(path).compare(data, recordSize, std::string(decoy.begin(), decoy.begin() + recordSize)),
                  0);
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        EXPECT_EQ(extract(zip, "decoy"), decoy);
        EXPECT_EQ(extract(zip, "a.bin"), first);
    }
}

// Replaced or removed in a created archive, an entry leaves no bytes in the
// file (a pieced one already written with others behind it included): the
// archive reads as one with the new entry only, and 7-Zip, which also walks
// the local headers, lists and extracts it so.
TEST(KWFxZipArchive, EntriesReplacedInACreatedFileLeaveAValidArchive) {
    TempDir dir;
    const std::string path = dir / "replaced.zip";
    const Bytes first = femLikeBytes(3 * kPiece, 1), second = femLikeBytes(5000, 2);
    {
        KWFxZipArchive zip;
        zip.SetWorkerCount(2);
        zip.Open(path.c_str(), KWFxZipArchive::CREATE);
        ASSERT_TRUE(add(zip, "a", first, 1));
        ASSERT_TRUE(add(zip, "b", second));
        ASSERT_TRUE(add(zip, "a", second, 1, true));
        ASSERT_TRUE(zip.RemoveFile(zip.FindFile("b")));
        ASSERT_TRUE(add(zip, "c", first, 5));
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    EXPECT_EQ(run("unzip -tq " + path).status, 0);
    EXPECT_EQ(pythonCheck(path),
              "0\na 8 " + std::to_string(second.size()) + "\nc 8 " + std::to_string(first.size()) + "\n");
    EXPECT_EQ(qentest::oneCopyProblems(path, "", dir / "extracted"), "");
    {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::OPEN);
        ASSERT_EQ(zip.GetCount(), 2u);
        EXPECT_EQ(extract(zip, "a"), second);
        EXPECT_EQ(extract(zip, "c"), first);
    }
    // Every entry removed again: the empty archive.
    {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::CREATE);
        ASSERT_TRUE(add(zip, "a", first, 1));
        ASSERT_TRUE(zip.RemoveFile(0));
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    const std::string empty = TempDir::read(path);
    EXPECT_EQ(empty, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

// Removals leave the other entries' slots alone: after each removal, add
// and replacement, in a created archive, in an appended one and in another
// writer's that holds names two and three times, positions, names, slots
// and the sorted names answer as a model of the entry list does (a name
// held twice is found at its first copy, a removal takes the first, a
// replacement keeps the first's place and takes out the others), and the
// closed archive lists the entries in that order.
TEST(KWFxZipArchive, IndexesFollowRemovalsWithoutRenumbering) {
    TempDir dir;
    const std::string path = dir / "slots.zip";
    std::vector<std::string> model;
    auto check = [&](KWFxZipArchive& zip, const std::string& step) {
        SCOPED_TRACE(step);
        std::string difference;
        EXPECT_TRUE(zip.CheckIndexes(&difference)) << difference;
        std::vector<std::string> names;
        for (size_t i = 0; i < zip.GetCount(); ++i) names.push_back(*zip.GetEntryName(i));
        EXPECT_EQ(names, model);
        for (size_t i = 0; i < model.size(); ++i)
            EXPECT_EQ(zip.FindFile(model[i]), size_t(std::find(model.begin(), model.end(), model[i]) - model.begin()));
        std::vector<size_t> slots;
        zip.FindNameRange("d/", "d0", &slots);
        std::vector<std::string> inD;
        for (size_t slot : slots) inD.push_back(*zip.GetSlotName(slot));
        std::vector<std::string> expected;
        for (const std::string& name : model)
            if (name.compare(0, 2, "d/") == 0) expected.push_back(name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(inD, expected);
    };
    auto remove = [&](KWFxZipArchive& zip, const std::string& name) {
        ASSERT_TRUE(zip.RemoveFile(zip.FindFile(name)));
        model.erase(std::find(model.begin(), model.end(), name));
        check(zip, "removed " + name);
    };
    auto put = [&](KWFxZipArchive& zip, const std::string& name, bool replace) {
        ASSERT_TRUE(add(zip, name, Bytes(5, static_cast<unsigned char>(name.size())), -1, replace));
        const auto first = std::find(model.begin(), model.end(), name);
        if (first == model.end())
            model.push_back(name);
        else
            model.erase(std::remove(first + 1, model.end(), name), model.end());
        check(zip, "added " + name);
    };
    for (const bool append : {false, true}) {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), append ? KWFxZipArchive::OPEN : KWFxZipArchive::CREATE);
        check(zip, "opened");
        if (!append)
            for (int i = 0; i < 40; ++i) put(zip, (i % 2 ? "d/" : "e/") + std::to_string(i), false);
        // The first, the last, one in the middle, the sorted index made in
        // between, a replacement, new names behind the others.
        remove(zip, model.front());
        remove(zip, model.back());
        remove(zip, model[model.size() / 2]);
        put(zip, "d/x", false);
        remove(zip, model[3]);
        put(zip, model[5], true);
        put(zip, append ? "d/y2" : "d/y1", false);
        remove(zip, "d/x");
        for (size_t i = model.size(); i-- > 10;)
            if (i % 3 == 0) remove(zip, model[i]);
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        KWFxZipArchive read;
        read.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        check(read, append ? "appended, read back" : "created, read back");
    }

    // Another writer's names held twice: the entries' names made equal in
    // their records (names of one length, bytes that hold none of them).
    const std::string twice = dir / "twice.zip";
    {
        KWFxZipArchive zip;
        zip.Open(twice.c_str(), KWFxZipArchive::CREATE);
        for (const char* name : {"d/q0", "d/q1", "d/r0", "e/q0", "d/q2", "e/r0", "e/q1", "d/r1", "e/q3"})
            ASSERT_TRUE(add(zip, name, Bytes(5, 4)));
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    std::string bytes = TempDir::read(twice);
    for (const auto& same : {std::make_pair("d/q1", "d/q0"), std::make_pair("d/q2", "d/q0"),
                             std::make_pair("e/q1", "e/q0"), std::make_pair("d/r1", "d/r0")})
        for (size_t at = bytes.find(same.first); at != std::string::npos; at = bytes.find(same.first, at))
            bytes.replace(at, 4, same.second);
    dir.write("twice.zip", bytes);
    model = {"d/q0", "d/q0", "d/r0", "e/q0", "d/q0", "e/r0", "e/q0", "d/r0", "e/q3"};
    {
        KWFxZipArchive zip;
        zip.Open(twice.c_str(), KWFxZipArchive::OPEN);
        check(zip, "held twice, opened");
        EXPECT_EQ(extract(zip, "d/q0"), Bytes(5, 4));
        remove(zip, "d/q0");
        remove(zip, "e/q3");
        put(zip, "d/q0", true);
        remove(zip, "e/q0");
        remove(zip, "e/q0");
        put(zip, "d/r0", true);
        put(zip, "e/q0", false);
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        KWFxZipArchive read;
        read.Open(twice.c_str(), KWFxZipArchive::OPEN_READONLY);
        check(read, "held twice, read back");
        EXPECT_EQ(model, (std::vector<std::string>{"d/q0", "d/r0", "e/r0", "e/q0"}));
    }
}

// The one-copy check refuses an archive whose directory skips bytes: a gap
// between two entries, and a tail (a local header's first bytes) left before
// the directory, its offsets mended so that every tool reads it. Every
// other part of the check passes both. Damaged bytes give a report, never a
// crash.
TEST(KWFxZipArchive, OneCopyCheckRefusesBytesOfNoListedEntry) {
    TempDir dir;
    const std::string path = dir / "good.zip";
    {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::CREATE);
        ASSERT_TRUE(add(zip, "a", femLikeBytes(2000, 1)));
        ASSERT_TRUE(add(zip, "b", femLikeBytes(3000, 2)));
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    const std::string good = TempDir::read(path);
    // No comment; each central record's length from its own fields.
    const auto at32 = [](const std::string& s, size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
        return v;
    };
    const auto set32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    ASSERT_GE(good.size(), 22u + 2 * 46);
    const size_t directory = at32(good, good.size() - 6);
    const size_t secondRecord = directory + 46 + (at32(good, directory + 28) & 0xffff) +
                                (at32(good, directory + 30) & 0xffff) + (at32(good, directory + 32) & 0xffff);
    const size_t second = at32(good, secondRecord + 42);
    const std::string junk = std::string("PK\x03\x04", 4) + std::string(8, '\0');

    std::string gap = good.substr(0, second) + junk + good.substr(second);
    set32(gap, secondRecord + junk.size() + 42, static_cast<uint32_t>(second + junk.size()));
    set32(gap, gap.size() - 6, static_cast<uint32_t>(directory + junk.size()));
    std::string tail = good.substr(0, directory) + junk + good.substr(directory);
    set32(tail, tail.size() - 6, static_cast<uint32_t>(directory + junk.size()));

    const struct {
        const char* name;
        std::string bytes, problems;
    } cases[] = {
        {"as written", good, ""},
        {"gap", gap,
         "bytes " + std::to_string(second) + " to " + std::to_string(second + junk.size()) +
             " before b are no listed entry's\n"},
        {"tail", tail,
         "bytes " + std::to_string(directory) + " to " + std::to_string(directory + junk.size()) +
             " before the directory are no listed entry's\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write(std::string(c.name) + ".zip", c.bytes);
        EXPECT_EQ(qentest::oneCopyProblems(file, "", dir / (std::string(c.name) + "-extracted")), c.problems);
    }
    // Whatever the bytes, a report and no crash: each byte of the archive
    // saturated in turn, and every shorter prefix, which is refused.
    for (size_t n = 0; n < good.size(); ++n) {
        std::string damaged = good;
        damaged[n] = '\xff';
        qentest::tilingProblems(damaged);
        EXPECT_NE(qentest::tilingProblems(good.substr(0, n)), "") << n;
    }
}

// Encrypted pieced entries (their salts are random, so no byte comparison):
// sealed in memory and in the spill file, read back pending and from the
// file, and accepted by 7-Zip.
TEST(KWFxZipArchive, PiecedEntriesEncrypt) {
    const std::vector<Planned> planned = plannedEntries();
    TempDir dir;
    struct Setting {
        int workers;
        size_t budget;
    } settings[] = {{0, size_t(16) << 20}, {4, 0}};
    for (const Setting& setting : settings) {
        SCOPED_TRACE(std::to_string(setting.workers) + " workers, budget " + std::to_string(setting.budget));
        const std::string path = dir / ("sealed" + std::to_string(setting.workers));
        {
            KWFxZipArchive zip;
            zip.SetWorkerCount(setting.workers);
            zip.SetMemoryBudget(setting.budget);
            zip.Open(path.c_str(), KWFxZipArchive::CREATE);
            zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
            zip.SetPassword("pw");
            for (const Planned& e : planned) ASSERT_TRUE(addPlanned(zip, e)) << e.name;
            EXPECT_EQ(extract(zip, "fast/two"), planned[1].bytes);
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        }
        EXPECT_EQ(run("7zz t -ppw " + path).status, 0);
        const std::string check = piecesCheck(path);
        EXPECT_NE(check.find("fast/three sealed 3\n"), std::string::npos) << check;
        EXPECT_EQ(check.substr(0, 2), "0\n") << check;
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
        zip.SetPassword("pw");
        for (const Planned& e : planned) EXPECT_EQ(extract(zip, e.name), e.bytes) << e.name;
    }
}

// Every worker takes pieces of a pieced entry, and the adding thread
// compresses pieces too instead of sleeping until they are done. Each fill
// waits until every worker and the adding thread are inside one, so the
// verdict does not depend on how the threads are scheduled; the clock only
// stops a wait that can never end.
TEST(KWFxZipArchive, AllWorkersAndTheCallerCompressPieces) {
    const size_t pieceSize = 1u << 20, pieces = 24;
    for (int workers : {1, 4}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        std::mutex mutex;
        std::condition_variable allIn;
        std::set<std::thread::id> threads;
        bool gaveUp = false;
        const size_t want = static_cast<size_t>(workers) + 1;
        const KWFxZipArchive::Fill fill = [&](unsigned char* out, size_t offset, size_t n) {
            std::memset(out, static_cast<int>(offset / pieceSize), n);
            std::unique_lock<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
            if (threads.size() >= want) allIn.notify_all();
            if (!allIn.wait_for(lock, std::chrono::seconds(60), [&] { return threads.size() >= want; }))
                gaveUp = true;
        };
        KWFxZipMemFile* mem = new KWFxZipMemFile;
        mem->AddRef();
        {
            KWFxZipArchive zip;
            zip.SetWorkerCount(workers);
            zip.Open(mem, KWFxZipArchive::CREATE);
            // The workers start with a first entry and are asleep when the
            // pieced one comes.
            ASSERT_TRUE(add(zip, "first", femLikeBytes(1000, 1)));
            KWFxZipEntryInfo info;
            ASSERT_TRUE(zip.GetEntryInfo(0, &info));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_TRUE(zip.AddFileFilled(pieces * pieceSize, fill, "pieced", 1, 7, false));
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        }
        mem->Release();
        EXPECT_FALSE(gaveUp) << threads.size() << " of " << want << " threads ever filled a piece";
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u) << "the adding thread took no piece";
        EXPECT_EQ(threads.size(), want);
    }
}

TEST(KWFxZipArchive, WorkersComeFromTheEnvironmentElseTheCores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    const int cores = std::min(8, CPU_COUNT(&set));
    struct Case {
        const char* value;
        int workers;
    } cases[] = {{nullptr, cores}, {"0", 0}, {"3", 3}, {"", cores}, {"two", cores}, {"-1", cores}};
    for (const Case& c : cases) {
        ScopedEnv workers("QEN_KWFX_WORKERS", c.value);
        KWFxZipArchive zip;
        EXPECT_EQ(zip.GetWorkerCount(), c.workers) << (c.value ? c.value : "unset");
    }
}

TEST(KWFxZipArchive, SpillsBeyondTheBudgetPrivatelyAndEncrypted) {
    const size_t before = deletedFiles().size();
    const std::string marker = "PLAINTEXT-MARKER-";
    Bytes plain;
    for (int i = 0; i < 2000; ++i) plain.insert(plain.end(), marker.begin(), marker.end());
    for (const char* password : {"", "pw"}) {
        KWFxZipMemFile* mem = new KWFxZipMemFile;
        mem->AddRef();
        {
            KWFxZipArchive zip;
            zip.SetMemoryBudget(1000);
            zip.Open(mem, KWFxZipArchive::CREATE);
            zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
            zip.SetPassword(password);
            ASSERT_TRUE(add(zip, "first", plain, 0));
            ASSERT_TRUE(add(zip, "second", plain, 0));
            ASSERT_TRUE(add(zip, "packed", plain, 6));
            EXPECT_EQ(extract(zip, "second"), plain);
            EXPECT_EQ(extract(zip, "packed"), plain);
            EXPECT_EQ(extract(zip, "first"), plain);
            EXPECT_GE(zip.GetSpilledBytes(), 2 * plain.size());

            std::vector<std::string> spills = deletedFiles();
            ASSERT_EQ(spills.size(), before + 1) << "one spill file, unlinked";
            struct stat st;
            ASSERT_EQ(stat(spills.back().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            const bool clear = TempDir::read(spills.back()).find(marker) != std::string::npos;
            EXPECT_EQ(clear, *password == '\0') << "password '" << password << "'";
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
            EXPECT_EQ(deletedFiles().size(), before) << "the spill file goes with the close";
        }
        KWFxZipArchive zip;
        zip.Open(mem, KWFxZipArchive::OPEN_READONLY);
        zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
        zip.SetPassword(password);
        EXPECT_EQ(extract(zip, "first"), plain);
        EXPECT_EQ(extract(zip, "packed"), plain);
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        mem->Release();
    }
    // Discarding drops the new file of an archive appended to as well.
    TempDir dir;
    const std::string path = emptyArchive(dir / "x.zip");
    KWFxZipArchive zip;
    zip.SetMemoryBudget(0);
    zip.Open(path.c_str(), KWFxZipArchive::OPEN);
    add(zip, "a", plain);
    extract(zip, "a");
    EXPECT_EQ(deletedFiles().size(), before + 1);
    zip.Close(KWFxZipArchive::CLOSE_AFTER_ERROR);
    EXPECT_EQ(deletedFiles().size(), before);
}

// Entries around the size from which the layer maps its buffers on their
// own, and entries larger than the chunks the file is written in, written to
// disk, appended to and read back; removing every entry leaves an empty
// archive.
TEST(KWFxZipArchive, LargeEntriesRoundTripThroughTheFile) {
    TempDir dir;
    const std::string path = dir / "large.kwfx";
    const size_t mapped = 4u << 20;
    struct Sized {
        std::string name; // as added; stored with "/"
        Bytes bytes;
        int level;
        std::string stored() const { return "Data/" + name.substr(5); }
    };
    std::vector<Sized> entries;
    unsigned seed = 1;
    for (size_t size : {mapped - 1, mapped, mapped + 3, (size_t(2) << 20) + 1, size_t(5)}) {
        entries.push_back({"Data\\deflated" + std::to_string(size), femLikeBytes(size / 4, seed++), 1});
        entries.back().bytes.resize(size, 0x5a);
        entries.push_back({"Data\\stored" + std::to_string(size), randomBytes(size, seed++), 0});
    }
    for (const char* password : {"", "pw"}) {
        SCOPED_TRACE(password);
        {
            KWFxZipArchive zip;
            zip.SetMemoryBudget(mapped);
            zip.Open(path.c_str(), KWFxZipArchive::CREATE);
            zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
            zip.SetPassword(password);
            for (const Sized& e : entries) ASSERT_TRUE(add(zip, e.name, e.bytes, e.level));
            for (const Sized& e : entries) EXPECT_EQ(extract(zip, e.stored()), e.bytes) << e.name << " pending";
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        }
        {
            // Appending copies the entries already there.
            KWFxZipArchive zip;
            zip.Open(path.c_str(), KWFxZipArchive::OPEN);
            zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
            zip.SetPassword(password);
            ASSERT_TRUE(add(zip, "appended", entries[2].bytes, 1));
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        }
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
        zip.SetPassword(password);
        ASSERT_EQ(zip.GetCount(), entries.size() + 1);
        for (const Sized& e : entries) EXPECT_EQ(extract(zip, e.stored()), e.bytes) << e.name;
        EXPECT_EQ(extract(zip, "appended"), entries[2].bytes);
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        // Sealed by the workers or, spilled, by the caller: 7-Zip checks both.
        if (*password) {
            EXPECT_EQ(run("7zz t -p" + std::string(password) + " " + path).status, 0);
        } else {
            EXPECT_EQ(pythonCheck(path).substr(0, 2), "0\n");
        }
    }

    KWFxZipArchive zip;
    zip.Open(path.c_str(), KWFxZipArchive::OPEN);
    while (zip.GetCount() > 0) ASSERT_TRUE(zip.RemoveFile(0));
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    EXPECT_EQ(pythonCheck(path), "0\n");
}

// Without a place for the spill file, the entries that need it fail when read
// and the close fails, whoever compressed them; nothing hangs.
// A memory file's new image is made in a temporary file: where none can be
// made, its open for writing fails with the reason, and the memory file
// keeps its bytes. An archive appended to by path is written into its new
// file alone and needs none.
TEST(KWFxZipArchive, SpillFailuresReachTheCaller) {
    TempDir dir;
    ScopedEnv tmpDir("TMPDIR", (dir / "missing").c_str());
    const Bytes fem = femLikeBytes(20000, 3);
    for (int workers : {0, 2}) {
        SCOPED_TRACE(workers);
        const std::string path = emptyArchive(dir / ("w" + std::to_string(workers) + ".zip"));
        {
            KWFxZipArchive zip;
            zip.SetWorkerCount(workers);
            zip.SetMemoryBudget(1000);
            zip.Open(path.c_str(), KWFxZipArchive::OPEN);
            ASSERT_TRUE(add(zip, "small", Bytes{1, 2, 3}));
            for (int i = 0; i < 4; ++i) ASSERT_TRUE(add(zip, "big" + std::to_string(i), fem, 1));
            EXPECT_EQ(extract(zip, "small"), (Bytes{1, 2, 3}));
            EXPECT_EQ(extract(zip, "big2"), fem);
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        }
        const std::string file = TempDir::read(path);
        KWFxZipMemFile* mem = new KWFxZipMemFile(file.data(), file.size());
        mem->AddRef();
        for (int mode : {KWFxZipArchive::OPEN, KWFxZipArchive::CREATE}) {
            KWFxZipArchive zip;
            zip.SetWorkerCount(workers);
            try {
                zip.Open(mem, mode);
                ADD_FAILURE() << "opened for writing without a temporary file";
            } catch (const KWFxZipException& e) {
                EXPECT_EQ(e.GetErrorDescription().rfind("Cannot create temporary file", 0), 0u) << e.GetErrorDescription();
            }
            EXPECT_FALSE(zip.IsOpen());
            EXPECT_TRUE(mem->GetData() == Bytes(file.begin(), file.end()));
        }
        KWFxZipArchive zip;
        zip.Open(mem, KWFxZipArchive::OPEN_READONLY);
        ASSERT_EQ(zip.GetCount(), 5u);
        EXPECT_EQ(extract(zip, "big3"), fem);
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        mem->Release();
    }
}

TEST(KWFxZipArchive, DuplicatesAreRefusedAndReplaceSwapsInPlace) {
    TempDir dir;
    const std::string path = dir / "r.zip";
    {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::CREATE);
        EXPECT_TRUE(add(zip, "KWF.xml", Bytes{'o', 'n', 'e', '1', '1'}));
        EXPECT_TRUE(add(zip, "Case1\\a.txt", Bytes{'a'}));
        EXPECT_FALSE(add(zip, "KWF.xml", Bytes{'t', 'w', 'o'}));
        EXPECT_FALSE(add(zip, "Case1/a.txt", Bytes{'b'})) << "the stored name counts";
        EXPECT_TRUE(add(zip, "KWF.xml", Bytes{'t', 'w', 'o'}, -1, true));
        EXPECT_EQ(zip.GetCount(), 2u);
        EXPECT_EQ(zip.FindFile("KWF.xml"), 0u);
        EXPECT_EQ(extract(zip, "KWF.xml"), (Bytes{'t', 'w', 'o'}));
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    {
        // Appending: an existing entry is replaced, one is removed, one added.
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::OPEN);
        EXPECT_EQ(extract(zip, "KWF.xml"), (Bytes{'t', 'w', 'o'}));
        EXPECT_TRUE(add(zip, "KWF.xml", Bytes{'t', 'h', 'r', 'e', 'e'}, -1, true));
        EXPECT_EQ(extract(zip, "KWF.xml"), (Bytes{'t', 'h', 'r', 'e', 'e'}));
        EXPECT_TRUE(add(zip, "b.txt", Bytes{'b'}));
        EXPECT_TRUE(zip.RemoveFile(zip.FindFile("Case1/a.txt")));
        EXPECT_EQ(zip.FindFile("Case1/a.txt"), KWFxZipArchive::NOT_FOUND);
        EXPECT_EQ(zip.FindFile("b.txt"), 1u);
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    EXPECT_EQ(pythonCheck(path), "0\nKWF.xml 8 5\nb.txt 0 1\n");
}

TEST(KWFxZipArchive, StreamedEntryBlocksOtherChangesUntilClosed) {
    TempDir dir;
    const std::string path = dir / "s.zip";
    KWFxZipArchive zip;
    EXPECT_FALSE(zip.OpenNewFile("x", -1)) << "closed";
    zip.Open(path.c_str(), KWFxZipArchive::CREATE);
    EXPECT_FALSE(zip.WriteNewFile("abc", 3));
    EXPECT_FALSE(zip.CloseNewFile());
    ASSERT_TRUE(zip.OpenNewFile("Database001\\Nodes.txt", -1));
    EXPECT_FALSE(zip.OpenNewFile("other", -1));
    EXPECT_FALSE(add(zip, "other", Bytes{1}));
    EXPECT_FALSE(zip.SetPassword("pw"));
    EXPECT_FALSE(zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256));
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        std::string line = std::to_string(i) + " 1.5 2.5 3.5\n";
        EXPECT_TRUE(zip.WriteNewFile(line.data(), line.size()));
        text += line;
    }
    EXPECT_TRUE(zip.CloseNewFile());
    EXPECT_TRUE(zip.SetPassword("pw"));
    Bytes back = extract(zip, "Database001/Nodes.txt");
    EXPECT_EQ(std::string(back.begin(), back.end()), text);
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    EXPECT_EQ(pythonCheck(path), "0\nDatabase001/Nodes.txt 8 " + std::to_string(text.size()) + "\n");
}

TEST(KWFxZipArchive, FailuresLeaveTheArchiveClosed) {
    TempDir dir;
    KWFxZipArchive zip;
    const std::string notZip = dir.write("text.kwfx", std::string(100, 'x'));
    EXPECT_THROW(zip.Open(notZip.c_str(), KWFxZipArchive::OPEN_READONLY), KWFxZipException);
    EXPECT_FALSE(zip.IsOpen());
    EXPECT_THROW(zip.Open((dir / "missing/dir/a.zip").c_str(), KWFxZipArchive::CREATE), KWFxZipException);
    EXPECT_FALSE(zip.IsOpen());

    // Closing after an error drops what was pending; the old file stays.
    const std::string path = dir / "keep.zip";
    zip.Open(path.c_str(), KWFxZipArchive::CREATE);
    add(zip, "kept", Bytes{'k', 'e', 'p', 't', '!'});
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    zip.Open(path.c_str(), KWFxZipArchive::OPEN);
    add(zip, "dropped", Bytes{'d'});
    zip.Close(KWFxZipArchive::CLOSE_AFTER_ERROR);
    EXPECT_EQ(pythonCheck(path), "0\nkept 8 5\n");

    // An archive without entries is still written.
    const std::string empty = dir / "empty.zip";
    zip.Open(empty.c_str(), KWFxZipArchive::CREATE);
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    EXPECT_EQ(pythonCheck(empty), "0\n");
}

// Damaged archives (cut short or with a changed byte anywhere) fail with an
// error at the open or at the read; nothing crashes and no read lies.
TEST(KWFxZipArchive, DamagedArchivesFailCleanly) {
    Bytes image;
    const Bytes fem = femLikeBytes(3000, 9);
    {
        KWFxZipMemFile* mem = new KWFxZipMemFile;
        mem->AddRef();
        KWFxZipArchive zip;
        zip.Open(mem, KWFxZipArchive::CREATE);
        add(zip, "KWF.xml", Bytes{'<', 'K', 'W', 'F', '/', '>'});
        add(zip, "Database001\\Nodes.dat", fem);
        add(zip, "small", Bytes{1, 2, 3});
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        image = mem->GetData();
        mem->Release();
    }
    std::vector<Bytes> variants;
    for (size_t cut : {size_t(0), size_t(10), size_t(30), image.size() / 2, image.size() - 23, image.size() - 1})
        variants.emplace_back(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut));
    for (size_t at = 0; at < image.size(); at += 7) {
        Bytes changed = image;
        changed[at] = static_cast<unsigned char>(changed[at] ^ (at % 2 ? 0xff : 0x10));
        variants.push_back(changed);
    }
    int refused = 0;
    for (const Bytes& bytes : variants) {
        KWFxZipMemFile* mem = new KWFxZipMemFile(bytes.data(), bytes.size());
        mem->AddRef();
        KWFxZipArchive zip;
        try {
            zip.Open(mem, KWFxZipArchive::OPEN_READONLY);
            for (size_t i = 0; i < zip.GetCount(); ++i) {
                void* data = nullptr;
                size_t size = 0;
                try {
                    zip.Extract(i, &data, &size);
                    KWFxZipEntryInfo info;
                    zip.GetEntryInfo(i, &info);
                    if (info.name == "Database001/Nodes.dat" && size == fem.size()) {
                        const unsigned char* p = static_cast<unsigned char*>(data);
                        EXPECT_EQ(Bytes(p, p + size), fem);
                    }
                } catch (const KWFxZipException&) {
                    ++refused;
                }
                // Straight into a buffer of the announced size: the same
                // bytes, or a refusal, never more than that size written.
                Bytes into(static_cast<size_t>(std::min<uint64_t>(zip.GetEntrySize(i), 1u << 20)));
                try {
                    if (zip.GetEntrySize(i) == into.size() && zip.ExtractInto(i, into.data(), into.size()) && data &&
                        into.size() == size) {
                        const unsigned char* p = static_cast<unsigned char*>(data);
                        EXPECT_EQ(into, Bytes(p, p + size));
                    }
                } catch (const KWFxZipException&) {}
                std::free(data);
            }
        } catch (const KWFxZipException&) {
            ++refused;
            EXPECT_FALSE(zip.IsOpen());
        }
        mem->Release();
    }
    EXPECT_GT(refused, static_cast<int>(variants.size()) / 2);
}

// Memory running out on a worker (here the fill of a piece, which runs
// there) fails its entry: the close throws "Malloc failure", the path keeps
// what it held, and the archive object is released without a hang.
TEST(KWFxZipArchive, MemoryRunningOutOnAWorkerFailsTheClose) {
    struct Case {
        int workers;
        const char* password;
        bool append;
    };
    const Case cases[] = {{0, "", false}, {3, "", false},  {3, "pw", false},
                          {3, "", true},  {3, "pw", true}, {0, "pw", true}};
    const Bytes bytes = femLikeBytes(kPiece / 2, 9);
    const KWFxZipArchive::Fill fill = [&bytes](unsigned char* out, size_t offset, size_t n) {
        if (offset >= kPiece) throw std::bad_alloc();
        for (size_t i = 0; i < n; ++i) out[i] = bytes[(offset + i) % bytes.size()];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, password '" + c.password + "', " +
                     (c.append ? "append" : "create"));
        TempDir dir;
        const std::string path = dir / "a.zip";
        std::string old;
        if (c.append) {
            KWFxZipArchive zip;
            zip.Open(path.c_str(), KWFxZipArchive::CREATE);
            ASSERT_TRUE(add(zip, "old", bytes));
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
            old = TempDir::read(path);
        }
        for (int round = 0; round < 2; ++round) {
            KWFxZipArchive zip;
            zip.SetWorkerCount(c.workers);
            zip.SetPassword(c.password);
            zip.SetEncryptionMethod(*c.password ? KWFxZipArchive::ENC_AES256 : KWFxZipArchive::ENC_NONE);
            zip.Open(path.c_str(), c.append ? KWFxZipArchive::OPEN : KWFxZipArchive::CREATE);
            ASSERT_TRUE(add(zip, "small", bytes));
            ASSERT_TRUE(zip.AddFileFilled(3 * kPiece + 5, fill, "pieced", 1, 7, false));
            ASSERT_TRUE(add(zip, "after", bytes, 5));
            if (round == 0) {
                try {
                    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
                    ADD_FAILURE() << "the close succeeded";
                } catch (const KWFxZipException& e) {
                    EXPECT_EQ(e.GetErrorDescription(), "Malloc failure");
                }
                EXPECT_FALSE(zip.IsOpen());
            }
            // Round 1: released open, the failed entry still pending.
        }
        if (c.append)
            EXPECT_EQ(TempDir::read(path), old);
        else
            EXPECT_FALSE(TempDir::exists(path));
    }
}

} // namespace
} // namespace kw_fx_zip_archive_test
