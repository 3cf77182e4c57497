// What opening and reading archives costs, whatever their names hold.
//
// Names: three archives of 2^K empty stored entries (--blocks K, 17 by
// default: 131,072 entries), every name 2K bytes long, written byte by byte
// as another writer would (a ZIP64 end record, as for more than 65,535
// entries):
// - ordinary: "ordinary/" and a number;
// - one hash: every name made of K two-byte blocks "ab" and "bA", which
//   the djb2 hash (h = h * 33 + c from 5381, 32 bits) cannot tell apart, so
//   that every name has the same hash;
// - one slot: names whose djb2 hashes share their low 20 bits (one slot of
//   any power-of-two table up to 2^20) but not all their bits.
// Each is opened read-only by the ZIP layer from its path, and from memory
// (the reading of the file into memory included), and closed. Ratios: each
// open over the ordinary names' open of the same kind.
//
// Many entries: the many-results archive of the add-state benchmark (1,000
// states x 50 results by default, --shape SxR), opened and closed through
// the public API (File::open reads every table of contents and every
// block's metadata), and every entry read by the ZIP layer (open, extract
// each entry, close). The peer: libzip opening the same file and reading
// every entry. Ratios: each over the peer.
//
// Repeated listings: the model of tests/common/RepeatedListings.h (nodes, a
// triangle, geometry, a result, a set and a transformation results block),
// a document padded with 200,000 empty elements and random text to just
// within the block density of bzip2, opened and closed through the public
// API: the table of contents naming the padded result block 20, 100 and
// 1,000 times, or the padded set block 20 times (the table deflated); and
// the three documents padded, without a table (the folder scanned). Each
// row's open should cost about what one read of its documents costs.
//
// Each row runs --rounds times (3), the rows of a round in a shuffled
// order; a figure is a row's fastest run. A row whose run took more than
// --long seconds (60) is not run again. Figures only, no targets: the exit
// status is 2 when something failed.

#include "KWFxZipArchive.h"
#include "qen/PtrRef.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"

#include "../append/ArchiveFiles.h"
#include "../common/BenchSupport.h"
#include "HostileTails.h"
#include "RepeatedListings.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using qen::PtrRef;
using namespace bench;

const char bench::kProgram[] = "qen_bench_open";

namespace {

using hostiletails::put;

uint32_t djb2(const std::string& name) {
    uint32_t h = 5381;
    for (const unsigned char c : name) h = h * 33 + c;
    return h;
}

const uint32_t kSlotBits = 20;
const uint32_t kSlotMask = (1u << kSlotBits) - 1;

// "ab" and "bA" by the bits of i, blocks of them.
std::string blocks(uint64_t i, int count) {
    std::string name;
    for (int b = count - 1; b >= 0; --b) name += (i >> b) & 1 ? "bA" : "ab";
    return name;
}

// Five characters from '0' to 'P' that, after prefix, bring the hash's low
// bits to target: with digits of 33 values at each power of 33 every
// remainder up to 33^5 can be reached.
std::string slotSuffix(const std::string& prefix, uint32_t target) {
    const uint32_t powers[5] = {33u * 33 * 33 * 33, 33u * 33 * 33, 33u * 33, 33u, 1u};
    uint32_t h = djb2(prefix), base = 0;
    for (const uint32_t p : powers) {
        h *= 33;
        base += '0' * p;
    }
    uint32_t rest = (target - h - base) & kSlotMask;
    std::string suffix;
    for (const uint32_t p : powers) {
        suffix += static_cast<char>('0' + rest / p);
        rest %= p;
    }
    return suffix;
}

enum Kind { ORDINARY, ONE_HASH, ONE_SLOT };
const char* const kKindNames[] = {"ordinary names", "names of one hash", "names of one slot"};

std::vector<std::string> names(Kind kind, int k) {
    const uint64_t count = uint64_t(1) << k;
    const size_t length = 2 * static_cast<size_t>(k);
    std::vector<std::string> all;
    all.reserve(count);
    if (kind == ORDINARY) {
        for (uint64_t i = 0; i < count; ++i) {
            const std::string number = std::to_string(i);
            all.push_back("ordinary/" + std::string(length - 9 - number.size(), '0') + number);
        }
    } else if (kind == ONE_HASH) {
        for (uint64_t i = 0; i < count; ++i) all.push_back(blocks(i, k));
    } else {
        // 2^(k-7) prefixes, each with its suffix and every combination of 7
        // blocks: as many hashes as prefixes, barring chance, one slot.
        const int tail = 7;
        uint32_t target = 0;
        for (uint64_t p = 0; p < count >> tail; ++p) {
            char hex[16];
            std::snprintf(hex, sizeof(hex), "%04llx", static_cast<unsigned long long>(p));
            std::string prefix = std::string(hex) + std::string(length - 4 - 5 - 2 * tail, '-');
            if (p == 0) target = djb2(prefix + "00000") & kSlotMask;
            prefix += slotSuffix(prefix, target);
            for (uint64_t i = 0; i < (uint64_t(1) << tail); ++i) all.push_back(prefix + blocks(i, tail));
        }
    }
    return all;
}

// A ZIP archive of empty stored entries with the names, as Python's zipfile
// writes more than 65,535 of them: ZIP64 end record and locator, and the
// classic end record with the count at its maximum.
std::string emptyEntries(const std::vector<std::string>& all) {
    std::string bytes, directory;
    for (const std::string& name : all) {
        directory += hostiletails::centralRecord(name, "", bytes.size());
        bytes += hostiletails::localHeader(name, "");
    }
    const uint64_t at = bytes.size();
    bytes += directory;
    const uint64_t zip64 = bytes.size();
    put(&bytes, 0x06064b50, 4);
    put(&bytes, 44, 8);
    put(&bytes, 45, 2);
    put(&bytes, 45, 2);
    put(&bytes, 0, 8); // disks
    put(&bytes, all.size(), 8);
    put(&bytes, all.size(), 8);
    put(&bytes, directory.size(), 8);
    put(&bytes, at, 8);
    put(&bytes, 0x07064b50, 4);
    put(&bytes, 0, 4);
    put(&bytes, zip64, 8);
    put(&bytes, 1, 4);
    return bytes + hostiletails::endRecord(std::min<uint64_t>(all.size(), 0xFFFF), directory.size(), at);
}

void writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        fail("cannot write " + path);
}

// The ZIP layer's read-only open and its close; false unless it opened with
// count entries.
bool zipOpen(const std::string& path, bool fromMemory, size_t count) {
    KWFxZipMemFile* mem = nullptr;
    if (fromMemory) {
        mem = new KWFxZipMemFile;
        mem->AddRef();
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f) {
            std::fseek(f, 0, SEEK_END);
            const long size = std::ftell(f);
            std::fseek(f, 0, SEEK_SET);
            mem->GetData().resize(size > 0 ? static_cast<size_t>(size) : 0);
            const size_t read = std::fread(mem->GetData().data(), 1, mem->GetData().size(), f);
            std::fclose(f);
            if (read != mem->GetData().size()) mem->GetData().clear();
        }
    }
    bool ok = false;
    try {
        KWFxZipArchive zip;
        if (mem)
            zip.Open(mem, KWFxZipArchive::OPEN_READONLY);
        else
            zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        ok = zip.GetCount() == count;
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    } catch (const KWFxZipException& e) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), e.GetErrorDescription().c_str());
    }
    if (mem) mem->Release();
    return ok;
}

// Every entry's bytes through the ZIP layer; their total in *bytes.
bool zipReadAll(const std::string& path, uint64_t* bytes) {
    *bytes = 0;
    try {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        for (size_t i = 0; i < zip.GetCount(); ++i) {
            void* data = nullptr;
            size_t size = 0;
            zip.Extract(i, &data, &size);
            std::free(data);
            *bytes += size;
        }
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    } catch (const KWFxZipException& e) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), e.GetErrorDescription().c_str());
        return false;
    }
    return true;
}

// The same through libzip.
bool libzipReadAll(const std::string& path, uint64_t* bytes) {
    *bytes = 0;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) return false;
    bool ok = true;
    std::vector<char> buffer;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        zip_stat_t st;
        zip_file_t* file = zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0
                               ? zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)
                               : nullptr;
        ok = file != nullptr;
        if (!ok) break;
        buffer.resize(std::max<size_t>(buffer.size(), st.size));
        ok = zip_fread(file, buffer.data(), st.size) == static_cast<zip_int64_t>(st.size);
        zip_fclose(file);
        *bytes += st.size;
    }
    zip_discard(archive);
    return ok;
}

bool publicOpen(const std::string& path) {
    PtrRef<qen::kwfx::File> file(new qen::kwfx::File);
    return file->open(path.c_str()) && file->databaseCount() == 1 && file->close();
}

struct Row {
    std::string name;
    std::function<bool()> run;
    std::vector<double> seconds;
    double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
};

} // namespace

int main(int argc, char** argv) {
    int k = 17, rounds = 3, states = 1000, results = 50;
    double longRow = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--blocks") {
            k = static_cast<int>(parseCount(value, "block count", 12, 20));
        } else if (arg == "--rounds") {
            rounds = static_cast<int>(parseCount(value, "round count", 1, 100));
        } else if (arg == "--long") {
            longRow = static_cast<double>(parseCount(value, "seconds", 1, 100000));
        } else if (arg == "--shape") {
            const std::pair<int, int> shape = parseManyResultsShape(value);
            states = shape.first;
            results = shape.second;
        } else {
            std::fprintf(stderr, "usage: %s [--blocks K] [--shape SxR] [--rounds R] [--long S]\n", kProgram);
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
        ++i;
    }
    const PtrRef<qen::Instance> instance = initializeLibraries();
    makeDirectory("qen-bench-open");
    const size_t count = size_t(1) << k;
    std::printf("%s, %s. Archives in %s.\n\n", kProgram, cpuName().c_str(), g_directory.c_str());

    std::vector<Row> rows;
    std::vector<std::string> files;
    for (const Kind kind : {ORDINARY, ONE_HASH, ONE_SLOT}) {
        const std::vector<std::string> all = names(kind, k);
        std::set<uint32_t> hashes, slots;
        for (const std::string& name : all) {
            hashes.insert(djb2(name));
            slots.insert(djb2(name) & kSlotMask);
        }
        if (std::set<std::string>(all.begin(), all.end()).size() != all.size()) fail("names held twice");
        if ((kind == ONE_HASH && hashes.size() != 1) || (kind == ONE_SLOT && (slots.size() != 1 || hashes.size() < 2)))
            fail(std::string("the names do not collide: ") + kKindNames[kind]);
        const std::string path = filePath("names-" + std::to_string(kind) + ".zip");
        writeFile(path, emptyEntries(all));
        files.push_back(path);
        std::printf("%-20s %zu entries of %zu-byte names, %.1f MB, %zu djb2 hashes, %zu slots of 2^%u\n",
                    kKindNames[kind], all.size(), all[0].size(), fileMB(path), hashes.size(), slots.size(), kSlotBits);
        for (const bool memory : {false, true})
            rows.push_back(
                {std::string(kKindNames[kind]) + (memory ? ", ZIP layer from memory" : ", ZIP layer from path"),
                 [path, memory, count] { return zipOpen(path, memory, count); },
                 {}});
    }
    const std::string many = filePath("many-results.kwfx");
    std::fprintf(stderr, "writing the archive of %d states x %d results\n", states, results);
    if (!writeManyResultsArchive(many, states, results)) fail("cannot write the many-results archive");
    files.push_back(many);
    uint64_t sdkBytes = 0, libzipBytes = 0;
    if (!zipReadAll(many, &sdkBytes) || !libzipReadAll(many, &libzipBytes) || sdkBytes != libzipBytes)
        fail("the many-results archive reads back differently");
    size_t entries = 0;
    {
        int error = 0;
        zip_t* archive = zip_open(many.c_str(), ZIP_RDONLY, &error);
        if (!archive) fail("libzip cannot open the many-results archive");
        entries = static_cast<size_t>(zip_get_num_entries(archive, 0));
        zip_discard(archive);
    }
    std::printf("%d states x %d results: %zu entries, %.1f MB, %.1f MB uncompressed\n\n", states, results, entries,
                fileMB(many), static_cast<double>(sdkBytes) / 1e6);
    rows.push_back({"many entries, File::open and close", [many] { return publicOpen(many); }, {}});
    rows.push_back({"many entries, ZIP layer reads every entry",
                    [many] {
                        uint64_t bytes = 0;
                        return zipReadAll(many, &bytes);
                    },
                    {}});
    rows.push_back({"many entries, libzip reads every entry",
                    [many] {
                        uint64_t bytes = 0;
                        return libzipReadAll(many, &bytes);
                    },
                    {}});

    const std::string model = filePath("listed-model.kwfx");
    if (!repeatedlistings::writeModel(model)) fail("cannot write the model of the repeated listings");
    files.push_back(model);
    const uint64_t perByte = KWFxDocumentCall::DenseNodesPerByte(KWFxXmlKind::Block, true);
    const struct {
        const char* row;
        std::vector<std::string> padded;
        const char* type; // the line repeated; none: no table
        size_t lines;
    } listings[] = {
        {"table naming a result block 20 times, File::open", {repeatedlistings::kResults}, "Results", 20},
        {"table naming a result block 100 times, File::open", {repeatedlistings::kResults}, "Results", 100},
        {"table naming a result block 1,000 times, File::open", {repeatedlistings::kResults}, "Results", 1000},
        {"table naming a set block 20 times, File::open", {repeatedlistings::kSet}, "Set", 20},
        {"no table, the folder scanned, File::open",
         {repeatedlistings::kResults, repeatedlistings::kSet, repeatedlistings::kTransformationResults},
         nullptr,
         0},
    };
    for (const auto& listing : listings) {
        std::vector<repeatedlistings::Stored> entries, kept;
        if (!repeatedlistings::paddedEntries(model, listing.padded, 200000, perByte, &entries))
            fail("cannot pad the documents of the repeated listings");
        for (repeatedlistings::Stored& e : entries) {
            if (e.name == repeatedlistings::kToc) {
                if (!listing.type) continue;
                if (!repeatedlistings::repeatLine(&e.bytes, listing.type, listing.lines))
                    fail("no line to repeat in the table of contents");
            }
            kept.push_back(e);
        }
        const std::string path = filePath("listed-" + std::to_string(files.size()) + ".kwfx");
        writeFile(path, repeatedlistings::zipOf(kept));
        files.push_back(path);
        rows.push_back({listing.row, [path] { return publicOpen(path); }, {}});
    }

    std::mt19937 random(74);
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (int r = 1; r <= rounds; ++r) {
        std::shuffle(order.begin(), order.end(), random);
        std::fprintf(stderr, "round %d of %d\n", r, rounds);
        for (const size_t i : order) {
            Row& row = rows[i];
            if (!row.seconds.empty() && row.best() > longRow) continue;
            const auto start = std::chrono::steady_clock::now();
            const bool ok = row.run();
            const auto end = std::chrono::steady_clock::now();
            if (!ok) fail("row failed: " + row.name);
            row.seconds.push_back(std::chrono::duration<double>(end - start).count());
            std::fprintf(stderr, "  %-55s %9.3f s\n", row.name.c_str(), row.seconds.back());
        }
    }

    std::printf("Seconds, the fastest of %d rounds (runs beyond %.0f s not repeated):\n\n", rounds, longRow);
    std::printf("  %-55s %5s %9s %8s\n", "row", "runs", "seconds", "ratio");
    for (size_t i = 0; i < rows.size(); ++i) {
        // Peers: the ordinary names' open of the same kind; libzip's read;
        // for the repeated listings, the folder scanned (each document
        // read once).
        const Row& peer = i < 6 ? rows[i % 2] : i < 9 ? rows[8] : rows.back();
        std::printf("  %-55s %5zu %9.3f %8.2f\n", rows[i].name.c_str(), rows[i].seconds.size(), rows[i].best(),
                    rows[i].best() / peer.best());
    }
    for (const std::string& path : files) unlink(path.c_str());
    rmdir(g_directory.c_str());
    return 0;
}
