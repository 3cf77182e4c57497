// Central records whose entries' bytes overlap, each local header costing
// 64 KiB of extra fields to read: many records naming one local header, and
// local headers lying a few dozen bytes apart in each other's extra fields.
// The open refuses them naming the first two entries that overlap, reading
// no more of the local headers however many records there are: from a file
// the reads are counted, from memory the shared header's extra fields are
// made unreadable. The archives are built byte by byte.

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
#include <functional>
#include <string>
#include <vector>

namespace kw_fx_zip_shared_local_headers_test {
namespace {

using kwfxtest::g_bytesRead;
using kwfxtest::g_readCalls;
using kwfxtest::g_watchReads;
using kwfxtest::Item;
using kwfxtest::put16;
using kwfxtest::put32;
using kwfxtest::Zip;

// 16,383 empty extra fields: the most a local header holds.
std::string emptyFields() {
    std::string fields;
    for (int i = 0; i < 16383; ++i) {
        put16(&fields, 0xcafe);
        put16(&fields, 0);
    }
    return fields;
}

// a (empty, its local header at 0 holding the empty fields) named by
// `records` central records, then z.bin (128 KiB stored, so that the file's
// last bytes, which every open reads, do not reach a's extra fields).
struct Shared {
    std::string image;
    uint64_t fieldsAt = 0, fieldsEnd = 0;
};
Shared shared(size_t records) {
    Zip zip;
    Item a("a", "", 0);
    a.localExtra = emptyFields();
    const std::string aRecord = zip.add(a);
    const std::string zRecord = zip.add(Item("z.bin", std::string(size_t(128) << 10, 'z'), 0));
    std::vector<std::string> list(records, aRecord);
    list.push_back(zRecord);
    const uint64_t at = zip.directory(list);
    zip.end(at, list.size());
    return {zip.bytes, 30 + 1, 30 + 1 + a.localExtra.size()};
}

// `count` empty entries e000, e001, ... whose local headers lie 48 bytes
// apart, each with 65,532 bytes of extra fields that parse: a first field
// over the headers behind it, then empty fields.
std::string nested(size_t count) {
    const size_t stride = 48, extra = 65532;
    std::string bytes;
    std::vector<std::string> records;
    for (size_t k = 0; k < count; ++k) {
        const std::string name =
            "e" + std::string(1, char('0' + k / 100)) + char('0' + k / 10 % 10) + char('0' + k % 10);
        const uint64_t offset = bytes.size();
        const size_t firstField = count * stride - (offset + 30 + 4 + 4);
        std::string header;
        put32(&header, 0x04034b50);
        put16(&header, 20);
        put16(&header, 0);
        put16(&header, 0);
        put16(&header, 0);
        put16(&header, 0x21);
        put32(&header, 0);
        put32(&header, 0);
        put32(&header, 0);
        put16(&header, 4);
        put16(&header, static_cast<uint32_t>(extra));
        header += name;
        put16(&header, 0xcafe);
        put16(&header, static_cast<uint32_t>(firstField));
        header.resize(stride, '\0');
        bytes += header;
        std::string record;
        put32(&record, 0x02014b50);
        put16(&record, 20);
        put16(&record, 20);
        put16(&record, 0);
        put16(&record, 0);
        put16(&record, 0);
        put16(&record, 0x21);
        put32(&record, 0);
        put32(&record, 0);
        put32(&record, 0);
        put16(&record, 4);
        put16(&record, 0);
        put16(&record, 0);
        put16(&record, 0);
        put16(&record, 0);
        put32(&record, 0);
        put32(&record, static_cast<uint32_t>(offset));
        records.push_back(record + name);
    }
    // Empty fields (zeros) behind the headers, as far as the last one's
    // extra field reaches.
    bytes.resize(bytes.size() - stride + 34 + extra, '\0');
    Zip zip;
    zip.bytes = bytes;
    const uint64_t at = zip.directory(records);
    zip.end(at, records.size());
    return zip.bytes;
}

struct Reads {
    uint64_t bytes = 0, calls = 0;
};

// The open of the file at path, in the mode, refused with the refusal; its
// reads.
Reads refusedOpen(const std::string& path, int mode, const std::string& refusal) {
    g_bytesRead = 0;
    g_readCalls = 0;
    g_watchReads = true;
    KWFxZipArchive zip;
    const std::string got = kwfxtest::openRefusal(zip, path, nullptr, mode);
    g_watchReads = false;
    EXPECT_EQ(got, refusal);
    return {g_bytesRead.load(), g_readCalls.load()};
}

const int kModes[] = {KWFxZipArchive::OPEN_READONLY, KWFxZipArchive::OPEN};

// From a file, the open (for reading, or to append) refuses a few records
// naming one local header, or 400 of them, with the same message, and
// reads for the 400 only the longer directory besides: not the shared
// header's 64 KiB again for each record.
TEST(KWFxZipSharedLocalHeaders, RecordsOfOneLocalHeaderCostTheirDirectoryFromAFile) {
    const std::string refusal = "Entries overlap: 'a' lies inside the bytes of 'a'";
    TempDir dir;
    const size_t few = 4, many = 400;
    const std::string fewPath = dir.write("few.zip", shared(few).image);
    const std::string manyPath = dir.write("many.zip", shared(many).image);
    const uint64_t grown = TempDir::read(manyPath).size() - TempDir::read(fewPath).size();
    for (const int mode : kModes) {
        SCOPED_TRACE(mode);
        const Reads a = refusedOpen(fewPath, mode, refusal), b = refusedOpen(manyPath, mode, refusal);
        EXPECT_LE(b.bytes, a.bytes + 2 * grown);
        EXPECT_LE(b.calls, a.calls + 4);
    }
}

// From memory, the same refusal touches none of the shared header's extra
// fields (their pages made unreadable, in a child process).
TEST(KWFxZipSharedLocalHeaders, RecordsOfOneLocalHeaderLeaveItUnreadFromMemory) {
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const Shared archive = shared(400);
    for (const int mode : kModes) {
        SCOPED_TRACE(mode);
        std::string report;
        const bool ran = qentest::runInMeasuredChild(
            [&] {
                KWFxZipMemFile* mem = new KWFxZipMemFile(archive.image.data(), archive.image.size());
                mem->AddRef();
                const uint64_t image = reinterpret_cast<uintptr_t>(mem->GetData().data());
                const uint64_t from = (image + archive.fieldsAt + page - 1) / page * page;
                const uint64_t to = (image + archive.fieldsEnd) / page * page;
                signal(SIGSEGV, [](int) { _exit(3); });
                if (mprotect(reinterpret_cast<void*>(from), to - from, PROT_NONE) != 0) return std::string("mprotect");
                KWFxZipArchive zip;
                return kwfxtest::openRefusal(zip, "", mem, mode);
            },
            &report);
        EXPECT_TRUE(ran) << "the open read the shared local header's extra fields";
        EXPECT_EQ(report, ran ? "Entries overlap: 'a' lies inside the bytes of 'a'" : "");
    }
}

// Local headers 48 bytes apart, each claiming 64 KiB of extra fields: each
// is known to reach the next from its fixed part; the open refuses the
// first pair, reading for 256 of them little more than for a few.
TEST(KWFxZipSharedLocalHeaders, NestedLocalHeadersCostWhatTheFileHolds) {
    TempDir dir;
    const std::string fewPath = dir.write("few.zip", nested(4));
    const std::string manyPath = dir.write("many.zip", nested(256));
    const uint64_t grown = TempDir::read(manyPath).size() - TempDir::read(fewPath).size();
    const std::string refusal = "Entries overlap: 'e001' lies inside the bytes of 'e000'";
    for (const int mode : kModes) {
        SCOPED_TRACE(mode);
        const Reads a = refusedOpen(fewPath, mode, refusal), b = refusedOpen(manyPath, mode, refusal);
        EXPECT_LE(b.bytes, a.bytes + 2 * grown);
    }
}

} // namespace
} // namespace kw_fx_zip_shared_local_headers_test
