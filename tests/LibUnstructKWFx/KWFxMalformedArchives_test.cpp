// Crafted archives, each opened from a file as a user would and read: every
// one gives its logged errors and a false result, never a crash, a hang or
// an allocation of what a header merely announces. Meanwhile a second archive
// is open for writing in the same process; it must close and read back whole.

#include "KWFxTestSupport.h"
#include "KWFxZipArchive.h"
#include "KWOImage.h"
#include "KWOKWFxAccess.h"
#include "KWOKWFxBlocks.h"
#include "KWOKWFxDatabase.h"
#include "KWStringArray.h"
#include "PackedStreams.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kw_fx_malformed_archives_test {
namespace {

using kwfxtest::appendDirectory;
using kwfxtest::LogCapture;
using kwfxtest::put16;
using kwfxtest::put32;
using kwfxtest::readLogged;
using qentest::rawDeflate;
using Lines = std::vector<std::string>;

KWString K(const std::string& s) {
    return KWString(s.c_str());
}

// ------------------------------------------------------------- ZIP writing

// One entry as the crafted archive declares it; unset fields take the
// values that describe the data truly.
struct ZipEntry {
    std::string name;
    std::string data; // uncompressed
    int method = 0; // 0 stored, 8 deflated, anything else as declared
    int flags = 0; // general purpose bits (bit 0: encrypted)
    int64_t crc = -1;
    int64_t compressedSize = -1;
    int64_t size = -1;
    int64_t localOffset = -1; // central directory's offset of the local header
    int64_t storedBytes = -1; // how many of the stored bytes are written
    int localHeaderBytes = 30; // how much of the local header is written
    std::string deflated{}; // when set: the stored bytes of a deflated entry
};

std::string zipImage(const std::vector<ZipEntry>& entries) {
    std::string image, directory;
    for (const ZipEntry& e : entries) {
        const std::string stored = !e.deflated.empty() ? e.deflated : e.method == 8 ? rawDeflate(e.data) : e.data;
        const uint32_t crc = e.crc >= 0 ? static_cast<uint32_t>(e.crc)
                                        : static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                                      static_cast<uInt>(e.data.size())));
        const uint32_t csize =
            e.compressedSize >= 0 ? static_cast<uint32_t>(e.compressedSize) : static_cast<uint32_t>(stored.size());
        const uint32_t usize = e.size >= 0 ? static_cast<uint32_t>(e.size) : static_cast<uint32_t>(e.data.size());
        const uint32_t offset = static_cast<uint32_t>(image.size());
        auto common = [&](std::string* out) {
            put16(out, static_cast<uint32_t>(e.flags));
            put16(out, static_cast<uint32_t>(e.method));
            put16(out, 0); // time
            put16(out, 0x21); // date
            put32(out, crc);
            put32(out, csize);
            put32(out, usize);
            put16(out, static_cast<uint32_t>(e.name.size()));
            put16(out, 0); // extra
        };
        std::string local;
        put32(&local, 0x04034b50);
        put16(&local, 20);
        common(&local);
        image += local.substr(0, static_cast<size_t>(e.localHeaderBytes));
        if (e.localHeaderBytes >= 30) {
            image += e.name;
            image += e.storedBytes >= 0 ? stored.substr(0, static_cast<size_t>(e.storedBytes)) : stored;
        }
        put32(&directory, 0x02014b50);
        put16(&directory, 20);
        put16(&directory, 20);
        common(&directory);
        put16(&directory, 0); // comment
        put16(&directory, 0); // disk
        put16(&directory, 0); // internal attributes
        put32(&directory, 0); // external attributes
        put32(&directory, e.localOffset >= 0 ? static_cast<uint32_t>(e.localOffset) : offset);
        directory += e.name;
    }
    appendDirectory(&image, directory, entries.size());
    return image;
}

// mib MiB of zeros as one raw deflate stream, and their CRC: one MiB
// compressed and flushed on its own compresses to the same bytes every
// time, so the stream is those bytes repeated and an empty final block.
std::string deflatedZeros(uint32_t mib, uint32_t* crc) {
    const std::string chunk(1u << 20, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    auto step = [&](const std::string& in, int flush) {
        std::string out(deflateBound(&z, in.size()) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(&out[0]);
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    const std::string first = step(chunk, Z_FULL_FLUSH);
    const std::string again = step(chunk, Z_FULL_FLUSH);
    std::string stream = first;
    for (uint32_t i = 1; i < mib; ++i) stream += again;
    stream += step(std::string(), Z_FINISH);
    deflateEnd(&z);
    const uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    uLong total = chunkCrc;
    for (uint32_t i = 1; i < mib; ++i) total = crc32_combine(total, chunkCrc, static_cast<z_off_t>(chunk.size()));
    *crc = static_cast<uint32_t>(total);
    return stream;
}

// ------------------------------------------------------------ the archives

const char* const kMain = "<KWF><FileInfo/><Cases><Case ID=\"1\" Name=\"View\" DatabaseID=\"1\" Folder=\"Case001\" "
                          "FullDatabase=\"False\"/></Cases><Databases><Database ID=\"1\" Name=\"Model\" "
                          "Folder=\"Database001\"/></Databases></KWF>";
const char* const kDatabase = "<Database ID=\"1\" Name=\"Model\" Folder=\"Database001\"/>";

std::string nodesXml(const std::string& numItems) {
    return "<Nodes ID=\"7\" WithID=\"false\"><File Filename=\"Nodes\\Nodes0007.txt\" NumItems=\"" + numItems +
           "\"/></Nodes>";
}

// A database with one node block (three points) whose document announces
// the given number of items.
std::string databaseArchive(const std::string& numItems) {
    return zipImage({{"KWF.xml", kMain},
                     {"Database001/Database.xml", kDatabase},
                     {"Database001/Database-TOC.xml",
                      "<DatabaseTOC DatabaseID=\"1\"><Nodes ID=\"7\" File=\"Nodes\\Nodes0007.xml\"/></DatabaseTOC>"},
                     {"Database001/Nodes/Nodes0007.xml", nodesXml(numItems)},
                     {"Database001/Nodes/Nodes0007.txt", "1 2 3\n4 5 6\n7 8 9\n"}});
}

// A node block of three points whose data file truthfully holds 1 GiB of
// zeros (about 1 MB deflated).
std::string nodeBombArchive(const std::string& extension) {
    ZipEntry bomb{"Database001/Nodes/Nodes0007" + extension, std::string(), 8};
    uint32_t crc = 0;
    bomb.deflated = deflatedZeros(1024, &crc);
    bomb.crc = crc;
    bomb.size = int64_t(1) << 30;
    const std::string nodes = "<Nodes ID=\"7\" WithID=\"false\"><File Filename=\"Nodes\\Nodes0007" + extension +
                              "\" NumItems=\"3\"/></Nodes>";
    return zipImage({{"KWF.xml", kMain},
                     {"Database001/Database.xml", kDatabase},
                     {"Database001/Database-TOC.xml",
                      "<DatabaseTOC DatabaseID=\"1\"><Nodes ID=\"7\" File=\"Nodes\\Nodes0007.xml\"/></DatabaseTOC>"},
                     {"Database001/Nodes/Nodes0007.xml", nodes},
                     bomb});
}

// Entry b's local header and data lie inside the stored data of entry a,
// each consistent with its directory entry.
std::string overlappingArchive() {
    const std::string data(200, 'x');
    const std::string inner = zipImage({{"b.txt", data}}).substr(0, 30 + 5 + data.size());
    ZipEntry b{"b.txt", data};
    b.localOffset = 30 + 5;
    return zipImage({{"a.txt", inner}, b});
}

// An archive the library writes itself, with every entry encrypted.
std::string encryptedArchive() {
    TempDir dir;
    KWFxAccess access;
    const std::string path = dir / "encrypted.kwfx";
    if (!access.Open(K(path), KW_ZIP_CREATE) || !access.SetPassword(K("secret"))) return std::string();
    const std::string main = kMain;
    access.WriteDataRaw(K("KWF.xml"), main.data(), static_cast<KWuint>(main.size()), false);
    if (!access.Close()) return std::string();
    return TempDir::read(path);
}

// The first byte of the encrypted data of the first entry, flipped.
std::string flipFirstDataByte(std::string image) {
    const uint32_t nameLength = static_cast<unsigned char>(image[26]) | static_cast<unsigned char>(image[27]) << 8;
    const uint32_t extraLength = static_cast<unsigned char>(image[28]) | static_cast<unsigned char>(image[29]) << 8;
    // Past the salt and the password check value.
    const size_t at = 30 + nameLength + extraLength + 16 + 2;
    if (at < image.size()) image[at] = static_cast<char>(image[at] ^ 0x01);
    return image;
}

std::string rawImageEntry(uint32_t width, uint32_t height, size_t pixelBytes) {
    std::string bytes;
    put32(&bytes, width);
    put32(&bytes, height);
    bytes += std::string(pixelBytes, '\x7f');
    return bytes;
}

// The smallest JPEG header announcing 65535 x 65535 pixels.
std::string hugeJpegHeader() {
    std::string b = "\xff\xd8";
    b += std::string("\xff\xc0\x00\x11\x08\xff\xff\xff\xff\x03\x01\x11\x00\x02\x11\x01\x03\x11\x01", 19);
    b += "\xff\xd9";
    return b;
}

std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
}

// ------------------------------------------------------------- the readers

bool readEntry(KWFxAccess& access, const char* name) {
    KWFxZipRawData raw;
    return access.ReadDataRaw(K(name), &raw);
}

bool readMain(KWFxAccess& access) {
    int count = 0;
    return access.GetNumDatabases(&count);
}

// Parses the database and reads every block.
bool readDatabase(KWFxAccess& access) {
    KWFxDatabase db(&access);
    if (!db.Parse(K("Database001\\Database.xml"), nullptr)) return false;
    for (int type = 0; type < KWFX_NUM_BLOCK_TYPES; ++type)
        for (int i = 0; i < db.GetNumBlocks(type); ++i)
            if (!db.GetBlock(type, i)->ReadBlock()) return false;
    return true;
}

bool readImage(KWFxAccess& access, const char* name) {
    KWRGBImage image;
    const bool ok = access.ReadImage(K(name), &image);
    return ok && image.GetDataSize() > 0;
}

// Entry names are keys only: nothing maps them onto the file system, so
// "..", absolute paths and "\\" are harmless. Every listed entry is read
// under the name it is listed with; a stored "\\" cannot be asked for, as
// "\\" is the library's own folder separator. True when exactly the other
// three read back.
bool listAndReadAll(KWFxAccess& access) {
    KWStringArray names;
    if (!access.FindFiles(K(""), true, &names) || names.GetNum() != 4) return false;
    int read = 0;
    for (int i = 0; i < names.GetNum(); ++i) {
        KWFxZipRawData raw;
        if (access.ReadDataRaw(names[i], &raw) && raw.size() == 1) ++read;
    }
    return read == 3;
}

const std::string kOpenError = "Error opening file. Error returned from file access library : ";
const std::string kReadError = "Error returned from file access library : ";

struct Case {
    const char* name;
    std::function<std::string()> bytes;
    const char* password; // null: none set
    std::function<bool(KWFxAccess&)> read;
    bool opens;
    bool result;
    Lines errors;
    // The read runs in a child process whose peak resident memory may grow
    // by at most this much (0: read here).
    size_t maxGrowth = 0;
};

std::vector<Case> cases() {
    const std::string data(200, 'x');
    const std::string entry = zipImage({{"KWF.xml", kMain}});
    std::vector<Case> list;
    auto add = [&](Case c) { list.push_back(std::move(c)); };
    add({"empty file",
         [] { return std::string(); },
         nullptr,
         readMain,
         false,
         false,
         {"Error opening file. Error returned from file access library : Not a zip archive"}});
    add({"end record cut",
         [=] { return entry.substr(0, entry.size() - 10); },
         nullptr,
         readMain,
         false,
         false,
         {"Error opening file. Error returned from file access library : Not a zip archive"}});
    add({"central directory cut",
         [=] {
             // The end record names a directory that is cut short.
             std::string cut = entry;
             const size_t directory = cut.find("PK\x01\x02");
             return cut.erase(directory + 20, 20);
         },
         nullptr,
         readMain,
         false,
         false,
         {"Error opening file. Error returned from file access library : Zip archive inconsistent"}});
    add({"local header cut",
         [] {
             ZipEntry e{"KWF.xml", kMain};
             e.localHeaderBytes = 20;
             return zipImage({e});
         },
         nullptr,
         readMain,
         false,
         false,
         {"Error opening file. Error returned from file access library : Not a zip archive"}});
    add({"directory entry pointing past the file",
         [] {
             ZipEntry e{"KWF.xml", kMain};
             e.localOffset = 0x7fff0000;
             return zipImage({e});
         },
         nullptr,
         readMain,
         false,
         false,
         {"Error opening file. Error returned from file access library : Not a zip archive"}});
    // Records naming one local header are refused before it is read (its
    // name, a.txt, is not b.txt's).
    add({"two entries claiming the same bytes",
         [=] {
             ZipEntry first{"a.txt", data};
             ZipEntry second{"b.txt", data};
             second.localOffset = 0;
             return zipImage({first, second});
         },
         nullptr,
         [](KWFxAccess& a) { return readEntry(a, "a.txt") && readEntry(a, "b.txt"); },
         false,
         false,
         {kOpenError + "Entries overlap: 'b.txt' lies inside the bytes of 'a.txt'"}});
    for (int method : {0, 8}) {
        // 2^32-1 is the mark of a ZIP64 size: without its extra field the
        // directory is refused at the open.
        for (int64_t size : {int64_t(0xffffffff), int64_t(0xfffffff0)}) {
            const bool marker = size == 0xffffffff;
            add({method ? "deflated entry announcing a huge size" : "stored entry announcing a huge size",
                 [=] {
                     ZipEntry e{"a.txt", "tiny", method};
                     e.size = size;
                     return zipImage({e});
                 },
                 nullptr,
                 [](KWFxAccess& a) { return readEntry(a, "a.txt"); },
                 !marker,
                 false,
                 {marker ? kOpenError + "No such file"
                         : kReadError + "Entry is longer than its compressed data can hold"}});
        }
    }
    add({"stored entry ending before its declared size",
         [=] {
             ZipEntry e{"a.txt", data};
             e.storedBytes = 100;
             e.compressedSize = 100;
             return zipImage({e});
         },
         nullptr,
         [](KWFxAccess& a) { return readEntry(a, "a.txt"); },
         true,
         false,
         {"Error returned from file access library : Entry is longer than its compressed data can hold"}});
    add({"deflated entry ending before its declared size",
         [=] {
             ZipEntry e{"a.txt", data, 8};
             e.size = 300;
             return zipImage({e});
         },
         nullptr,
         [](KWFxAccess& a) { return readEntry(a, "a.txt"); },
         true,
         false,
         {"Error returned from file access library : Premature end of file"}});
    add({"bad CRC",
         [=] {
             ZipEntry e{"a.txt", data, 8};
             e.crc = 0x12345678;
             return zipImage({e});
         },
         nullptr,
         [](KWFxAccess& a) { return readEntry(a, "a.txt"); },
         true,
         false,
         {"Error returned from file access library : CRC error"}});
    add({"AES entry with a flipped byte",
         [] { return flipFirstDataByte(encryptedArchive()); },
         "secret",
         readMain,
         true,
         false,
         {"Error returned from file access library : CRC error", "Error reading main document (KWF.xml) file."}});
    add({"wrong password",
         encryptedArchive,
         "guess",
         readMain,
         true,
         false,
         {"Error returned from file access library : Wrong password provided",
          "Error reading main document (KWF.xml) file."}});
    add({"missing password",
         encryptedArchive,
         nullptr,
         readMain,
         true,
         false,
         {"Error returned from file access library : No password provided",
          "Error reading main document (KWF.xml) file."}});
    add({"entry of the traditional PKWARE cipher",
         [=] {
             ZipEntry e{"a.txt", data};
             e.flags = 1;
             return zipImage({e});
         },
         "secret",
         [](KWFxAccess& a) { return readEntry(a, "a.txt"); },
         true,
         false,
         {kReadError + "Encryption method not supported"}});
    add({"unknown compression method",
         [=] {
             ZipEntry e{"a.txt", data, 77};
             return zipImage({e});
         },
         nullptr,
         [](KWFxAccess& a) { return readEntry(a, "a.txt"); },
         true,
         false,
         {"Error returned from file access library : Compression method not supported"}});
    add({"KWF.xml missing",
         [] {
             return zipImage({{"Other.xml", kMain}});
         },
         nullptr,
         readMain,
         true,
         false,
         {"Unable to read raw data from 'KWF.xml', file not found.", "Error reading main document (KWF.xml) file."}});
    add({"KWF.xml not XML",
         [] {
             return zipImage({{"KWF.xml", "<KWF><Databases>"}});
         },
         nullptr,
         readMain,
         true,
         false,
         {"Error parsing Xml contents", "Error reading main document (KWF.xml) file."}});
    // Denser in markup than any main document (some 280 nodes a byte of
    // deflate, where 3,000 cases build 1): refused before it is parsed.
    add({"KWF.xml nested 100 000 levels",
         [] {
             return zipImage({{"KWF.xml", nested(100000), 8}});
         },
         nullptr,
         readMain,
         true,
         false,
         {"Error returned from file access library : Entry is longer than its compressed data can hold",
          "Error reading main document (KWF.xml) file."}});
    add({"TOC naming missing files",
         [] {
             return zipImage({{"KWF.xml", kMain},
                              {"Database001/Database.xml", kDatabase},
                              {"Database001/Database-TOC.xml", "<DatabaseTOC DatabaseID=\"1\"><Nodes ID=\"7\" "
                                                               "File=\"Nodes\\Nodes0007.xml\"/></DatabaseTOC>"}});
         },
         nullptr,
         readDatabase,
         true,
         false,
         {"Unable to read raw data from 'Database001\\Nodes\\Nodes0007.xml', file not found.", "Invalid XML"}});
    add({"NumItems -1",
         [] { return databaseArchive("-1"); },
         nullptr,
         readDatabase,
         true,
         false,
         {"Number of specified items (-1) does not match number of items (3) in 'Database001\\Nodes\\Nodes0007.txt'",
          "Error reading node data"}});
    add({"NumItems 2^31-1",
         [] { return databaseArchive("2147483647"); },
         nullptr,
         readDatabase,
         true,
         false,
         {"Number of specified items (2147483647) does not match number of items (3) in "
          "'Database001\\Nodes\\Nodes0007.txt'",
          "Error reading node data"}});
    // The data file of a small block announces, truthfully, far more than
    // the block's document needs: refused before anything is inflated.
    add({"1 GiB binary node data behind three nodes",
         [] { return nodeBombArchive(".dat"); },
         nullptr,
         readDatabase,
         true,
         false,
         {"Number of specified items (3) does not match number of items (89478485) in "
          "'Database001\\Nodes\\Nodes0007.dat'",
          "Error reading node data"},
         64u << 20});
    add({"1 GiB ASCII node data behind three nodes",
         [] { return nodeBombArchive(".txt"); },
         nullptr,
         readDatabase,
         true,
         false,
         {"Data file 'Database001\\Nodes\\Nodes0007.txt' holds 1073741824 bytes, more than 3 items can take",
          "Could not read ASCII vector data", "Error reading node data"},
         64u << 20});
    add({"entries sharing bytes, each consistent with its local header",
         overlappingArchive,
         nullptr,
         [](KWFxAccess& a) { return readEntry(a, "a.txt") && readEntry(a, "b.txt"); },
         false,
         false,
         {kOpenError + "Entries overlap: 'b.txt' lies inside the bytes of 'a.txt'"}});
    // Under a password only empty entries may be plain.
    add({"plain entry in an archive read with a password",
         [] {
             return zipImage({{"Empty.txt", ""}, {"KWF.xml", kMain}});
         },
         "secret",
         [](KWFxAccess& a) { return readEntry(a, "Empty.txt") && readMain(a); },
         true,
         false,
         {kReadError + "Entry is not encrypted, although the archive is read with a password",
          "Error reading main document (KWF.xml) file."}});
    add({"65535 x 65535 raw snapshot",
         [] {
             return zipImage({{"Case001/Snapshot.raw", rawImageEntry(65535, 65535, 12)}});
         },
         nullptr,
         [](KWFxAccess& a) { return readImage(a, "Case001\\Snapshot.raw"); },
         true,
         false,
         {"Error reading JPEG image from archive"}});
    add({"65535 x 65535 JPEG snapshot",
         [] {
             return zipImage({{"Case001/Snapshot.jpeg", hugeJpegHeader()}});
         },
         nullptr,
         [](KWFxAccess& a) { return readImage(a, "Case001\\Snapshot.jpeg"); },
         true,
         false,
         {"Error decoding JPEG image 'Case001\\Snapshot.jpeg'"}});
    add({"names with .., absolute paths and backslashes",
         [] {
             return zipImage({{"../../etc/passwd", "1"}, {"/abs/path", "2"}, {"back\\slash", "3"}, {"a/../b", "4"}});
         },
         nullptr,
         listAndReadAll,
         true,
         true,
         {"Unable to read raw data from 'back\\slash', file not found."}});
    return list;
}

TEST(KWFxMalformedArchives, FailWithTheirErrorsAndLeaveAnArchiveBeingWrittenIntact) {
    TempDir dir;
    LogCapture log;
    // The archive written meanwhile, an entry added after each bad read.
    const std::string writtenPath = dir / "written.kwfx";
    KWFxAccess written;
    ASSERT_TRUE(written.Open(K(writtenPath), KW_ZIP_CREATE));
    ASSERT_TRUE(written.SetPassword(K("kept")));
    ASSERT_TRUE(written.GetZipArchive() != nullptr);
    // Reads that measure their memory run in a forked child: no worker of
    // this archive may hold a lock (the allocator's) at the fork.
    written.GetZipArchive()->SetWorkerCount(0);

    const std::vector<Case> table = cases();
    for (size_t i = 0; i < table.size(); ++i) {
        const Case& c = table[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = c.bytes();
        const std::string path = dir.write("bad" + std::to_string(i) + ".kwfx", bytes);
        KWFxAccess access;
        const bool opened = access.Open(K(path), KW_ZIP_OPEN_READONLY);
        EXPECT_EQ(opened, c.opens);
        bool result = false;
        Lines errors;
        if (opened) {
            if (c.password) {
                EXPECT_TRUE(access.SetPassword(K(c.password)));
            }
            result = readLogged([&] { return c.read(access); }, log, c.maxGrowth, &errors);
        } else {
            errors = log.take();
        }
        EXPECT_EQ(result, c.result);
        if (!opened)
            errors.erase(std::remove(errors.begin(), errors.end(), "File still closed after opening it."),
                         errors.end());
        EXPECT_EQ(errors, c.errors);
        access.Close();
        log.take();

        const std::string text = "entry " + std::to_string(i) + " " + std::string(i * 100, 'x');
        EXPECT_TRUE(written.WriteDataRaw(K("Written\\" + std::to_string(i) + ".txt"), text.data(),
                                         static_cast<KWuint>(text.size()), false));
    }
    ASSERT_TRUE(written.Close());
    EXPECT_EQ(log.take(), Lines());

    KWFxAccess back;
    ASSERT_TRUE(back.Open(K(writtenPath), KW_ZIP_OPEN_READONLY));
    ASSERT_TRUE(back.SetPassword(K("kept")));
    KWStringArray names;
    ASSERT_TRUE(back.FindFiles(K("Written"), false, &names));
    EXPECT_EQ(names.GetNum(), static_cast<int>(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
        KWFxZipRawData raw;
        ASSERT_TRUE(back.ReadDataRaw(K("Written\\" + std::to_string(i) + ".txt"), &raw)) << i;
        EXPECT_EQ(std::string(static_cast<const char*>(raw.data()), raw.size()),
                  "entry " + std::to_string(i) + " " + std::string(i * 100, 'x'));
    }
    EXPECT_EQ(log.take(), Lines());
    // A third party agrees that the archive is whole.
    EXPECT_EQ(kwfxtest::run("7zz t -pkept '" + writtenPath + "'").status, 0);
}

} // namespace
} // namespace kw_fx_malformed_archives_test
