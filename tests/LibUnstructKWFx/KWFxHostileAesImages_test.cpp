// Encrypted archives the library writes, tampered with as a hostile user
// would, and JPEG snapshots whose headers promise more than their bytes hold:
// each read gives its logged errors and a false result, never wrong data or
// an allocation of what a header merely announces.

#include "KWFxTestSupport.h"
#include "KWFxZipArchive.h"
#include "KWOImage.h"
#include "KWOKWFxAccess.h"
#include "KWOKWFxImageJpeg.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using kwfxtest::appendDirectory;
using kwfxtest::LogCapture;
using kwfxtest::put16;
using kwfxtest::put32;
using Lines = std::vector<std::string>;

namespace {

KWString K(const std::string& s) {
    return KWString(s.c_str());
}

uint32_t get16(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
uint32_t get32(const std::string& b, size_t at) {
    return get16(b, at) | get16(b, at + 2) << 16;
}
void set16(std::string* b, size_t at, uint32_t v) {
    (*b)[at] = static_cast<char>(v & 0xff);
    (*b)[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
void set32(std::string* b, size_t at, uint32_t v) {
    set16(b, at, v & 0xffff);
    set16(b, at + 2, v >> 16);
}

uint32_t crcOf(const std::string& data) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// ------------------------------------------------------- archive records

// Where an extra field's data lie in the image (0: absent).
size_t findExtra(const std::string& image, size_t extraStart, size_t extraLength, uint32_t id, uint32_t* length) {
    for (size_t at = extraStart; at + 4 <= extraStart + extraLength;) {
        const uint32_t fieldId = get16(image, at), fieldLength = get16(image, at + 2);
        if (fieldId == id) {
            *length = fieldLength;
            return at + 4;
        }
        at += 4 + fieldLength;
    }
    return 0;
}

// One entry of an archive without Zip64 records or comment: its central
// record and its local header, and where its fields lie.
struct Record {
    std::string name;
    size_t central = 0, local = 0, body = 0;
    uint32_t compressedSize = 0, size = 0, crc = 0;
    size_t centralAes = 0, localAes = 0; // the AES field's data (0: none)
    size_t pieces = 0; // the pieces field's data (0: none)
    uint32_t piecesLength = 0;
};

std::vector<Record> records(const std::string& image) {
    std::vector<Record> list;
    if (image.size() < 22) return list;
    const size_t end = image.size() - 22;
    const uint32_t count = get16(image, end + 10);
    size_t at = get32(image, end + 16);
    for (uint32_t i = 0; i < count && at + 46 <= image.size(); ++i) {
        Record r;
        r.central = at;
        r.crc = get32(image, at + 16);
        r.compressedSize = get32(image, at + 20);
        r.size = get32(image, at + 24);
        const uint32_t nameLength = get16(image, at + 28), extraLength = get16(image, at + 30),
                       commentLength = get16(image, at + 32);
        r.name = image.substr(at + 46, nameLength);
        uint32_t length = 0;
        r.centralAes = findExtra(image, at + 46 + nameLength, extraLength, 0x9901, &length);
        r.pieces = findExtra(image, at + 46 + nameLength, extraLength, 0x6B51, &r.piecesLength);
        r.local = get32(image, at + 42);
        const uint32_t localName = get16(image, r.local + 26), localExtra = get16(image, r.local + 28);
        r.localAes = findExtra(image, r.local + 30 + localName, localExtra, 0x9901, &length);
        r.body = r.local + 30 + localName + localExtra;
        list.push_back(r);
        at += 46 + nameLength + extraLength + commentLength;
    }
    return list;
}

const Record* recordNamed(const std::vector<Record>& list, const std::string& name) {
    for (const Record& r : list)
        if (r.name == name) return &r;
    return nullptr;
}

// The encrypted bodies of two entries of equal stored length trade places,
// their pieces fields with them: each body keeps its salt and MAC, so only
// what ties it to its record can tell.
std::string swapBodies(std::string image, const std::string& first, const std::string& second) {
    const std::vector<Record> list = records(image);
    const Record* a = recordNamed(list, first);
    const Record* b = recordNamed(list, second);
    if (!a || !b || a->compressedSize != b->compressedSize || a->piecesLength != b->piecesLength)
        return std::string();
    const std::string bodyA = image.substr(a->body, a->compressedSize);
    image.replace(a->body, a->compressedSize, image.substr(b->body, b->compressedSize));
    image.replace(b->body, b->compressedSize, bodyA);
    if (a->pieces && b->pieces) {
        const std::string piecesA = image.substr(a->pieces, a->piecesLength);
        image.replace(a->pieces, a->piecesLength, image.substr(b->pieces, b->piecesLength));
        image.replace(b->pieces, b->piecesLength, piecesA);
    }
    return image;
}

// Every AES entry as an older writer left it: AE-2, the CRC kept (crc true)
// or 0 as WinZip writes AE-2.
std::string asAe2(std::string image, bool crc) {
    for (const Record& r : records(image)) {
        if (!r.centralAes) continue;
        set16(&image, r.centralAes, 2);
        set16(&image, r.localAes, 2);
        if (!crc) {
            set32(&image, r.central + 16, 0);
            set32(&image, r.local + 14, 0);
        }
    }
    return image;
}

// ------------------------------------------------------------ the archives

// Texts of equal length whose deflated forms are of equal length too.
std::string text(char letter, size_t length) {
    std::string s(length, letter);
    for (size_t i = 0; i < length; i += 7) s[i] = '.';
    return s;
}

std::string bytesText(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// An archive the library creates with the password "secret": the entries
// at the given deflate level (1 above a piece's size cuts them into pieces).
std::string encryptedArchive(const std::vector<std::pair<std::string, std::string>>& entries, int level) {
    TempDir dir;
    const std::string path = dir / "encrypted.kwfx";
    KWFxAccess access;
    if (!access.Open(K(path), KW_ZIP_CREATE) || !access.SetPassword(K("secret"))) return std::string();
    access.SetCompressionSettings(level, 7, 65536, 65536);
    for (const auto& e : entries)
        if (!access.WriteDataRaw(K(e.first), e.second.data(), static_cast<KWuint>(e.second.size()), false))
            return std::string();
    if (!access.Close()) return std::string();
    return TempDir::read(path);
}

const std::string kTextA = text('a', 300), kTextB = text('b', 300);
// Incompressible, so that both pieced entries deflate to the same lengths.
const std::string kPiecedA = bytesText(kwfxtest::randomBytes(3u << 20, 1));
const std::string kPiecedB = bytesText(kwfxtest::randomBytes(3u << 20, 2));

std::string wholeArchive(int level) {
    return encryptedArchive({{"a.txt", kTextA}, {"b.txt", kTextB}}, level);
}
std::string piecedArchive() {
    return encryptedArchive({{"a.dat", kPiecedA}, {"b.dat", kPiecedB}}, 1);
}

// A baseline JPEG of width x height pixels in three components sampled
// 2 x 2, 1 x 1, 1 x 1, with one Huffman code of one bit in each table (every
// block then codes in two bits), whose scan holds dataBytes zero bytes
// before the end marker. 64032 x 4100 with two data bytes is 184 bytes.
std::string blockJpeg(uint32_t width, uint32_t height, size_t dataBytes) {
    std::string b = "\xff\xd8";
    b += std::string("\xff\xdb\x00\x43\x00", 5) + std::string(64, '\x01');
    b += std::string("\xff\xc0\x00\x11\x08", 5);
    b.push_back(static_cast<char>(height >> 8));
    b.push_back(static_cast<char>(height & 0xff));
    b.push_back(static_cast<char>(width >> 8));
    b.push_back(static_cast<char>(width & 0xff));
    b += std::string("\x03\x01\x22\x00\x02\x11\x00\x03\x11\x00", 10);
    b += std::string("\xff\xc4\x00\x4a", 4);
    for (const char table : {'\x00', '\x10', '\x01', '\x11'}) {
        b.push_back(table);
        b += std::string("\x01", 1) + std::string(15, '\0'); // one code of one bit
        b += std::string(1, '\0'); // symbol 0: DC difference 0, AC end of block
    }
    b += std::string("\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00", 14);
    b += std::string(dataBytes, '\0');
    b += "\xff\xd9";
    return b;
}

// A picture the codec writes, cut short inside its scan: keep bytes of it.
std::string cutJpeg(size_t keep) {
    KWRGBImage image;
    image.SetSize(64, 64, true);
    for (int i = 0; i < image.GetDataSize(); ++i) image.GetData()[i] = static_cast<KWubyte>(i * 7);
    std::vector<unsigned char> bytes;
    if (!KWFxImageJpeg::WriteToMemory(image, &bytes)) return std::string();
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(keep, bytes.size())));
}

// A stored plain entry in a ZIP image of its own.
std::string singleEntry(const std::string& name, const std::string& data) {
    std::string image, directory;
    auto common = [&](std::string* out) {
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crcOf(data));
        put32(out, static_cast<uint32_t>(data.size()));
        put32(out, static_cast<uint32_t>(data.size()));
        put16(out, static_cast<uint32_t>(name.size()));
        put16(out, 0);
    };
    put32(&image, 0x04034b50);
    put16(&image, 20);
    common(&image);
    image += name + data;
    put32(&directory, 0x02014b50);
    put16(&directory, 20);
    put16(&directory, 20);
    common(&directory);
    put16(&directory, 0);
    put16(&directory, 0);
    put16(&directory, 0);
    put32(&directory, 0);
    put32(&directory, 0);
    directory += name;
    appendDirectory(&image, directory, 1);
    return image;
}

// ------------------------------------------------------------- the readers

// Both entries read back with exactly the given contents.
std::function<bool(KWFxAccess&)> readsAs(const std::string& first, const std::string& firstData,
                                         const std::string& second, const std::string& secondData) {
    return [=](KWFxAccess& access) {
        KWFxZipRawData a, b;
        return access.ReadDataRaw(K(first), &a) && access.ReadDataRaw(K(second), &b) &&
               std::string(static_cast<const char*>(a.data()), a.size()) == firstData &&
               std::string(static_cast<const char*>(b.data()), b.size()) == secondData;
    };
}

bool readSnapshot(KWFxAccess& access) {
    KWRGBImage image;
    return access.ReadImage(K("Case001\\Snapshot.jpeg"), &image) && image.GetDataSize() > 0;
}

const std::string kCrcError = "Error returned from file access library : CRC error";
const std::string kDecodeError = "Error decoding JPEG image 'Case001\\Snapshot.jpeg'";

struct Case {
    const char* name;
    std::function<std::string()> bytes;
    const char* password; // null: none set
    std::function<bool(KWFxAccess&)> read;
    bool result;
    Lines errors;
    // The read runs in a child process whose peak resident memory may grow
    // by at most this much (0: read here).
    size_t maxGrowth = 0;
};

size_t peakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return static_cast<size_t>(std::stoull(line.substr(6))) * 1024;
    return 0;
}

// The read in a child process with its peak resident memory reset; the
// result, the logged errors and the peak's growth come back through a pipe.
bool readInChild(const std::function<bool()>& read, LogCapture& log, Lines* errors, size_t* growth) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::ofstream("/proc/self/clear_refs") << "5";
        const size_t before = peakResident();
        const bool result = read();
        const size_t after = peakResident();
        std::string report = std::to_string(result) + "\n" + std::to_string(after - std::min(after, before)) + "\n";
        for (const std::string& line : log.take()) report += line + "\n";
        const bool sent = write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof(buffer))) > 0) report.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::istringstream lines(report);
    std::string result, grown, line;
    std::getline(lines, result);
    std::getline(lines, grown);
    *growth = grown.empty() ? SIZE_MAX : static_cast<size_t>(std::stoull(grown));
    while (std::getline(lines, line)) errors->push_back(line);
    return result == "1";
}

std::vector<Case> cases() {
    const auto whole = readsAs("a.txt", kTextA, "b.txt", kTextB);
    const auto pieced = readsAs("a.dat", kPiecedA, "b.dat", kPiecedB);
    const auto snapshot = [](const std::string& jpeg) {
        return [=] { return singleEntry("Case001/Snapshot.jpeg", jpeg); };
    };
    std::vector<Case> list;
    auto add = [&](Case c) { list.push_back(std::move(c)); };
    add({"stored entries as written", [] { return wholeArchive(0); }, "secret", whole, true, {}});
    add({"stored entries with their bodies swapped",
         [] { return swapBodies(wholeArchive(0), "a.txt", "b.txt"); },
         "secret",
         whole,
         false,
         {kCrcError}});
    add({"deflated entries with their bodies swapped",
         [] { return swapBodies(wholeArchive(6), "a.txt", "b.txt"); },
         "secret",
         whole,
         false,
         {kCrcError}});
    add({"pieced entries as written", piecedArchive, "secret", pieced, true, {}});
    add({"pieced entries with their bodies and pieces fields swapped",
         [] { return swapBodies(piecedArchive(), "a.dat", "b.dat"); },
         "secret",
         pieced,
         false,
         {kCrcError}});
    // What older writers left: AE-2 with the CRC (this library before), AE-2
    // with CRC 0 (WinZip's rule, so nothing is checked).
    add({"AE-2 entries keeping their CRC", [] { return asAe2(wholeArchive(6), true); }, "secret", whole, true, {}});
    add({"AE-2 entries keeping their CRC, bodies swapped",
         [] { return swapBodies(asAe2(wholeArchive(6), true), "a.txt", "b.txt"); },
         "secret",
         whole,
         false,
         {kCrcError}});
    add({"AE-2 entries with CRC 0", [] { return asAe2(wholeArchive(6), false); }, "secret", whole, true, {}});
    add({"pieced AE-2 entries keeping their CRC", [] { return asAe2(piecedArchive(), true); }, "secret", pieced, true, {}});
    // 4002 x 513 MCUs of six blocks would need 1.5 MB; 787 MB of pixels.
    add({"184-byte JPEG declaring 64032 x 4100 pixels",
         snapshot(blockJpeg(64032, 4100, 2)),
         nullptr,
         readSnapshot,
         false,
         {kDecodeError},
         size_t(64) << 20});
    // 64 x 64 pixels are 16 MCUs, 96 blocks: 12 bytes from the scan's start
    // to the end marker's end are the least.
    add({"JPEG one byte short of a bit per block", snapshot(blockJpeg(64, 64, 9)), nullptr, readSnapshot, false, {kDecodeError}});
    add({"JPEG of one bit per block, ending early", snapshot(blockJpeg(64, 64, 10)), nullptr, readSnapshot, true, {}});
    add({"JPEG cut inside its scan", snapshot(cutJpeg(1000)), nullptr, readSnapshot, true, {}});
    return list;
}

} // namespace

TEST(KWFxHostileAesImages, FailWithTheirErrors) {
    TempDir dir;
    LogCapture log;
    const std::vector<Case> table = cases();
    for (size_t i = 0; i < table.size(); ++i) {
        const Case& c = table[i];
        SCOPED_TRACE(c.name);
        const std::string bytes = c.bytes();
        ASSERT_FALSE(bytes.empty());
        const std::string path = dir.write("hostile" + std::to_string(i) + ".kwfx", bytes);
        KWFxAccess access;
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
        if (c.password) {
            EXPECT_TRUE(access.SetPassword(K(c.password)));
        }
        bool result = false;
        Lines childErrors;
        if (c.maxGrowth == 0) {
            result = c.read(access);
        } else {
            size_t growth = 0;
            result = readInChild([&] { return c.read(access); }, log, &childErrors, &growth);
            EXPECT_LE(growth, c.maxGrowth);
        }
        EXPECT_EQ(result, c.result);
        Lines errors = log.take();
        errors.insert(errors.end(), childErrors.begin(), childErrors.end());
        EXPECT_EQ(errors, c.errors);
        access.Close();
        log.take();
    }
}

namespace {

// The AES field's vendor version and the CRC of every encrypted entry,
// local header and central record alike: AE-1 with the CRC from 20 bytes
// on, AE-2 with CRC 0 below.
void expectWinZipRule(const std::string& image, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::vector<Record> list = records(image);
    ASSERT_EQ(list.size(), entries.size());
    for (const auto& e : entries) {
        SCOPED_TRACE(e.first);
        const Record* r = recordNamed(list, e.first);
        ASSERT_TRUE(r != nullptr);
        ASSERT_NE(r->centralAes, 0u);
        ASSERT_NE(r->localAes, 0u);
        const bool keepsCrc = e.second.size() >= 20;
        EXPECT_EQ(get16(image, r->centralAes), keepsCrc ? 1u : 2u);
        EXPECT_EQ(get16(image, r->localAes), keepsCrc ? 1u : 2u);
        EXPECT_EQ(r->crc, keepsCrc ? crcOf(e.second) : 0u);
        EXPECT_EQ(get32(image, r->local + 14), keepsCrc ? crcOf(e.second) : 0u);
    }
}

} // namespace

// Created and appended archives write the same AES fields, which third
// parties accept with the password.
TEST(KWFxHostileAesImages, EncryptedEntriesCarryTheirCrcFromTwentyBytes) {
    TempDir dir;
    const std::string path = dir / "rule.kwfx";
    std::vector<std::pair<std::string, std::string>> entries = {
        {"19.txt", text('c', 19)}, {"20.txt", text('d', 20)}, {"big.txt", text('e', 5000)}, {"pieced.dat", kPiecedA}};
    {
        KWFxAccess access;
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
        ASSERT_TRUE(access.SetPassword(K("secret")));
        access.SetCompressionSettings(1, 7, 65536, 65536);
        for (const auto& e : entries)
            ASSERT_TRUE(access.WriteDataRaw(K(e.first), e.second.data(), static_cast<KWuint>(e.second.size()), false));
        ASSERT_TRUE(access.Close());
    }
    expectWinZipRule(TempDir::read(path), entries);
    EXPECT_EQ(kwfxtest::run("7zz t -psecret '" + path + "'").status, 0);

    // Appended through libzip, which encrypts stored entries itself.
    const std::vector<std::pair<std::string, std::string>> added = {
        {"added19.txt", text('f', 19)}, {"added.txt", text('g', 300)}, {"stored.txt", text('h', 300)}};
    {
        KWFxAccess access;
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN));
        ASSERT_TRUE(access.SetPassword(K("secret")));
        for (const auto& e : added) {
            access.SetCompressionSettings(e.first == "stored.txt" ? 0 : 6, 7, 65536, 65536);
            ASSERT_TRUE(access.WriteDataRaw(K(e.first), e.second.data(), static_cast<KWuint>(e.second.size()), false));
        }
        ASSERT_TRUE(access.Close());
    }
    entries.insert(entries.end(), added.begin(), added.end());
    expectWinZipRule(TempDir::read(path), entries);
    EXPECT_EQ(kwfxtest::run("7zz t -psecret '" + path + "'").status, 0);

    KWFxAccess back;
    ASSERT_TRUE(back.Open(K(path), KW_ZIP_OPEN_READONLY));
    ASSERT_TRUE(back.SetPassword(K("secret")));
    for (const auto& e : entries) {
        KWFxZipRawData raw;
        ASSERT_TRUE(back.ReadDataRaw(K(e.first), &raw)) << e.first;
        EXPECT_EQ(std::string(static_cast<const char*>(raw.data()), raw.size()), e.second) << e.first;
    }
}

TEST(KWFxHostileAesImages, ArchivesInMemoryFollowTheSameRule) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"19.txt", text('c', 19)}, {"big.txt", text('e', 5000)}, {"stored.txt", text('h', 300)}};
    KWFxZipMemFile* memory = new KWFxZipMemFile;
    memory->AddRef();
    {
        KWFxAccess access;
        ASSERT_TRUE(access.Open(memory, KW_ZIP_CREATE));
        ASSERT_TRUE(access.SetPassword(K("secret")));
        for (const auto& e : entries) {
            access.SetCompressionSettings(e.first == "stored.txt" ? 0 : 6, 7, 65536, 65536);
            ASSERT_TRUE(access.WriteDataRaw(K(e.first), e.second.data(), static_cast<KWuint>(e.second.size()), false));
        }
        ASSERT_TRUE(access.Close());
    }
    const std::string image(memory->GetData().begin(), memory->GetData().end());
    memory->Release();
    expectWinZipRule(image, entries);
    TempDir dir;
    EXPECT_EQ(kwfxtest::run("7zz t -psecret '" + dir.write("memory.kwfx", image) + "'").status, 0);
}
