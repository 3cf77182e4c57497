// End records other than the archive's own lying in its bytes (here in its
// last central record's comment), each a directory the open weighs. A few
// hundred stating one record at offset 0 (a local header, no central
// record) and a directory of nearly the whole file cost the open, an
// append and its close what the same archive without them costs: from a
// file the reads are counted; from memory the bytes of the entry in front,
// which no record of theirs holds, are never touched. Behind a Zip64
// locator, another end record's disk fields are weighed as a classic one's.
// The archives are built byte by byte, independently of the writer.

#include "KWFxReadWatch.h"
#include "KWFxTestSupport.h"
#include "KWFxZipArchive.h"
#include "KWFxZipImage.h"
#include "PeakResident.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kw_fx_zip_other_end_records_test {
namespace {

using kwfxtest::CommandResult;
using kwfxtest::g_bytesRead;
using kwfxtest::g_readCalls;
using kwfxtest::g_watchReads;
using kwfxtest::Item;
using kwfxtest::put16;
using kwfxtest::put32;
using kwfxtest::put64;
using kwfxtest::run;
using kwfxtest::Zip;

const size_t kZeros = size_t(4) << 20;
const std::string kText = "a text deflated behind the zeros, a text deflated behind the zeros";
const std::string kAdded = "added by the append";

// A central record with the comment.
std::string withComment(std::string record, const std::string& comment) {
    record[32] = static_cast<char>(comment.size() & 0xff);
    record[33] = static_cast<char>(comment.size() >> 8);
    return record + comment;
}

enum Form { CLASSIC, ZIP64 };

// ends end records from the file offset at on, each stating one record at
// offset 0 (or, stride given, the i-th at first + i * stride) running up to
// the offset directory: a classic one, or a Zip64 end record, its locator
// and a classic one saturated.
std::string endRecords(Form form, size_t ends, uint64_t at, uint64_t directory, uint64_t first = 0,
                       uint64_t stride = 0) {
    std::string b;
    for (size_t i = 0; i < ends; ++i) {
        const uint64_t offset = stride ? first + i * stride : 0, size = directory - offset;
        if (form == ZIP64) {
            const uint64_t end64 = at + b.size();
            put32(&b, 0x06064b50);
            put64(&b, 44);
            put16(&b, 45);
            put16(&b, 45);
            put32(&b, 0);
            put32(&b, 0);
            put64(&b, 1);
            put64(&b, 1);
            put64(&b, size);
            put64(&b, offset);
            put32(&b, 0x07064b50);
            put32(&b, 0);
            put64(&b, end64);
            put32(&b, 1);
        }
        const bool saturated = form == ZIP64;
        put32(&b, 0x06054b50);
        put32(&b, 0);
        put16(&b, saturated ? 0xffff : 1);
        put16(&b, saturated ? 0xffff : 1);
        put32(&b, saturated ? 0xffffffff : static_cast<uint32_t>(size));
        put32(&b, saturated ? 0xffffffff : static_cast<uint32_t>(offset));
        put16(&b, 0);
    }
    return b;
}

// zeros.bin (stored) in front, then a.txt, whose record's comment holds
// the end records, each stating a directory up to the archive's (the i-th,
// stride given, at i * stride into the zeros).
struct Archive {
    std::string image;
    uint64_t zerosAt = 0; // zeros.bin's stored bytes
};
Archive archive(Form form, size_t ends, uint64_t stride = 0) {
    Zip zip;
    const std::string zeros = zip.add(Item("zeros.bin", std::string(kZeros, '\0'), 0));
    const std::string text = zip.add(Item("a.txt", kText));
    const uint64_t directory = zip.bytes.size();
    const uint64_t commentAt = directory + zeros.size() + text.size();
    const std::string comment = endRecords(form, ends, commentAt, directory, 30 + 9, stride);
    zip.directory({zeros, withComment(text, comment)});
    zip.end(directory, 2);
    return {zip.bytes, 30 + 9};
}

std::string textOf(KWFxZipArchive& zip, const std::string& name) {
    const size_t index = zip.FindFile(name);
    if (index == KWFxZipArchive::NOT_FOUND) return "(" + name + " not found)";
    const std::vector<unsigned char> bytes = kwfxtest::extractEntry(zip, index);
    return std::string(bytes.begin(), bytes.end());
}

struct Reads {
    uint64_t bytes = 0, calls = 0;
};
Reads counted(const std::function<void()>& work) {
    g_bytesRead = 0;
    g_readCalls = 0;
    g_watchReads = true;
    work();
    g_watchReads = false;
    return {g_bytesRead.load(), g_readCalls.load()};
}

// An append of one text, to the file at path or (memFile) in memory.
void append(const std::string& path, KWFxZipMemFile* memFile) {
    KWFxZipArchive zip;
    if (memFile)
        zip.Open(memFile, KWFxZipArchive::OPEN);
    else
        zip.Open(path.c_str(), KWFxZipArchive::OPEN);
    EXPECT_TRUE(zip.AddFile(kAdded.data(), kAdded.size(), "b.txt", 6, 7, false));
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
}

// The appended archive: its three entries, as the ZIP layer and Python's
// zipfile read them.
void expectAppended(const std::string& image) {
    TempDir dir;
    const std::string path = dir.write("appended.zip", image);
    KWFxZipArchive zip;
    zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
    EXPECT_EQ(zip.GetCount(), 3u);
    EXPECT_EQ(textOf(zip, "a.txt"), kText);
    EXPECT_EQ(textOf(zip, "b.txt"), kAdded);
    const CommandResult result =
        run("python3 -c \"import zipfile,sys\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
            "print(' '.join(z.namelist()))\" " +
            path);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "zeros.bin a.txt b.txt\n");
}

const char* formName(Form form) {
    return form == CLASSIC ? "classic end records" : "Zip64 end records, locators and saturated end records";
}

// The reads of an open and of an append (its open and its close) from a
// file, of the archive without end records in its comment ([0]) and with
// `ends` of them each `stride` bytes apart ([1]); each file read back.
struct FileCosts {
    Reads open[2], appended[2];
};
FileCosts fileCosts(Form form, size_t ends, uint64_t stride) {
    FileCosts costs;
    const Archive with = archive(form, ends, stride), without = archive(form, 0);
    TempDir dir;
    for (int commented = 0; commented < 2; ++commented) {
        const std::string& image = commented ? with.image : without.image;
        const std::string path = dir.write(commented ? "with.zip" : "without.zip", image);
        costs.open[commented] = counted([&] {
            KWFxZipArchive zip;
            zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
            EXPECT_EQ(zip.GetCount(), 2u);
            EXPECT_EQ(textOf(zip, "a.txt"), kText);
        });
        costs.appended[commented] = counted([&] { append(path, nullptr); });
        expectAppended(TempDir::read(path));
    }
    return costs;
}

// From a file: the open and the append (its open and its close, which
// opens what it wrote to check it) read what they read of the archive
// without the end records, give or take the file's last bytes read once
// more, in as many reads give or take a few.
TEST(KWFxZipOtherEndRecords, CostFromAFileWhatTheArchiveWithoutThemCosts) {
    for (const Form form : {CLASSIC, ZIP64}) {
        SCOPED_TRACE(formName(form));
        const FileCosts c = fileCosts(form, 300, 0);
        EXPECT_LE(c.open[1].bytes, c.open[0].bytes + (size_t(128) << 10));
        EXPECT_LE(c.open[1].calls, c.open[0].calls + 4);
        EXPECT_LE(c.appended[1].bytes, c.appended[0].bytes + (size_t(256) << 10));
        EXPECT_LE(c.appended[1].calls, c.appended[0].calls + 8);
    }
}

// End records each naming another offset in the zeros in front: each
// offset, holding no central record, costs one small read however many
// times the open and the close weigh it (the close's check and its open of
// what it wrote pay once more), never a block of the zeros around it.
TEST(KWFxZipOtherEndRecords, EachOffsetNamedCostsOneSmallRead) {
    const size_t ends = 300;
    const uint64_t stride = 12 << 10;
    ASSERT_LT(ends * stride, kZeros);
    for (const Form form : {CLASSIC, ZIP64}) {
        SCOPED_TRACE(formName(form));
        const FileCosts c = fileCosts(form, ends, stride);
        EXPECT_LE(c.open[1].calls, c.open[0].calls + ends + 4);
        EXPECT_LE(c.open[1].bytes, 2 * c.open[0].bytes + ends * 64);
        EXPECT_LE(c.appended[1].calls, c.appended[0].calls + 2 * ends + 8);
        EXPECT_LE(c.appended[1].bytes, 2 * c.appended[0].bytes + 2 * ends * 64);
    }
}

// From memory: the open reads no byte of the zeros in front (their pages
// are made unreadable, in a child process) but for those in the file's last
// bytes; the append's close, which reads what it wrote from a file, reads
// what it reads of the archive without the end records, give or take the
// file's last bytes.
TEST(KWFxZipOtherEndRecords, CostFromMemoryWhatTheArchiveWithoutThemCosts) {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    for (const Form form : {CLASSIC, ZIP64}) {
        SCOPED_TRACE(formName(form));
        const Archive with = archive(form, 300);
        std::string report;
        const bool ran = qentest::runInMeasuredChild(
            [&] {
                KWFxZipMemFile* mem = new KWFxZipMemFile(with.image.data(), with.image.size());
                mem->AddRef();
                // The zeros but those among the file's last bytes, which
                // every open reads to find the end records.
                const uint64_t image = reinterpret_cast<uintptr_t>(mem->GetData().data());
                const uint64_t from = (image + with.zerosAt + page - 1) / page * page;
                const uint64_t to = (image + with.image.size() - (size_t(128) << 10)) / page * page;
                signal(SIGSEGV, [](int) { _exit(3); });
                if (mprotect(reinterpret_cast<void*>(from), to - from, PROT_NONE) != 0) return std::string("mprotect");
                std::string result;
                try {
                    KWFxZipArchive zip;
                    zip.Open(mem, KWFxZipArchive::OPEN_READONLY);
                    result = std::to_string(zip.GetCount()) + " " + textOf(zip, "a.txt");
                } catch (const KWFxZipException& e) {
                    result = e.GetErrorDescription();
                }
                return result;
            },
            &report);
        EXPECT_TRUE(ran) << "the open touched the bytes of the entry in front";
        EXPECT_EQ(report, ran ? "2 " + kText : "");

        Reads closed[2];
        for (int commented = 0; commented < 2; ++commented) {
            const std::string& image = commented ? with.image : archive(form, 0).image;
            KWFxZipMemFile* mem = new KWFxZipMemFile(image.data(), image.size());
            mem->AddRef();
            closed[commented] = counted([&] { append("", mem); });
            expectAppended(std::string(mem->GetData().begin(), mem->GetData().end()));
            mem->Release();
        }
        EXPECT_LE(closed[1].bytes, closed[0].bytes + (size_t(256) << 10));
        EXPECT_LE(closed[1].calls, closed[0].calls + 8);
    }
}

// a.txt and b.txt, b.txt's record's comment holding an end record of an
// empty directory at the directory's offset (which ZIP readers that weigh
// every end record would take), with the disk fields given; behind it a
// Zip64 end record (its disk fields given) and locator, or none.
std::string emptyDirectoryInComment(bool zip64, uint16_t endDisks, uint32_t zip64Disks) {
    Zip zip;
    const std::string a = zip.add(Item("a.txt", kText));
    const std::string b = zip.add(Item("b.txt", kAdded));
    const uint64_t directory = zip.bytes.size();
    const uint64_t commentAt = directory + a.size() + b.size();
    std::string comment;
    if (zip64) {
        put32(&comment, 0x06064b50);
        put64(&comment, 44);
        put16(&comment, 45);
        put16(&comment, 45);
        put32(&comment, zip64Disks);
        put32(&comment, zip64Disks);
        put64(&comment, 0);
        put64(&comment, 0);
        put64(&comment, 0);
        put64(&comment, directory);
        put32(&comment, 0x07064b50);
        put32(&comment, 0);
        put64(&comment, commentAt);
        put32(&comment, 1);
    }
    put32(&comment, 0x06054b50);
    put16(&comment, endDisks);
    put16(&comment, endDisks);
    put16(&comment, 0);
    put16(&comment, 0);
    put32(&comment, 0);
    put32(&comment, static_cast<uint32_t>(directory));
    put16(&comment, 0);
    zip.directory({a, withComment(b, comment)});
    zip.end(directory, 2);
    return zip.bytes;
}

// Another end record of disk fields other than 0 names no directory a
// reader takes, behind a Zip64 locator as well as without one: the archive
// opens with its entries, as Python's zipfile and Info-ZIP's unzip read
// it. Disk fields 0, or saturated behind a locator, name an empty
// directory that such a reader could take for the archive's: refused.
TEST(KWFxZipOtherEndRecords, DiskFieldsAreWeighedAlikeBehindAZip64Locator) {
    const struct {
        const char* name;
        bool zip64;
        uint16_t endDisks;
        uint32_t zip64Disks;
        bool opens;
    } rows[] = {
        {"Zip64 end record, its locator, an end record of disk fields 1", true, 1, 0, true},
        {"Zip64 end record of disk fields 1, its locator, an end record of disk fields 1", true, 1, 1, true},
        {"end record of disk fields 1", false, 1, 0, true},
        {"Zip64 end record, its locator, an end record of disk fields 0", true, 0, 0, false},
        {"Zip64 end record, its locator, an end record of disk fields saturated", true, 0xffff, 0, false},
        {"end record of disk fields 0", false, 0, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string image = emptyDirectoryInComment(row.zip64, row.endDisks, row.zip64Disks);
        TempDir dir;
        const std::string path = dir.write("comment.zip", image);
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(fromFile ? "from a file" : "from memory");
            KWFxZipMemFile* mem = new KWFxZipMemFile(image.data(), image.size());
            mem->AddRef();
            {
                KWFxZipArchive zip;
                const std::string refusal = kwfxtest::openRefusal(zip, path, fromFile ? nullptr : mem);
                if (row.opens) {
                    EXPECT_EQ(refusal, "");
                    if (refusal.empty()) {
                        EXPECT_EQ(zip.GetCount(), 2u);
                        EXPECT_EQ(textOf(zip, "a.txt"), kText);
                        EXPECT_EQ(textOf(zip, "b.txt"), kAdded);
                    }
                } else {
                    EXPECT_EQ(refusal, "Zip archive inconsistent");
                }
            }
            mem->Release();
        }
        if (row.opens) {
            const CommandResult listed =
                run("python3 -c \"import zipfile,sys\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
                    "print(' '.join(z.namelist()))\" " +
                    path);
            EXPECT_EQ(listed.output, "a.txt b.txt\n");
            const CommandResult tested = run("unzip -tq " + path);
            EXPECT_EQ(tested.status, 0) << tested.output;
        }
    }
}

} // namespace
} // namespace kw_fx_zip_other_end_records_test
