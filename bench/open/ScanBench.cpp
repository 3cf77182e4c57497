// What opening an archive without a table of contents costs: its database
// folder is scanned, every document there read. Each row is opened in a
// forked child through the public API (File::open, every block fetched by
// index and again by id, the close), which reports the verdict, its CPU
// (user and system, of the child as the parent's wait sees it), its peak
// memory growth over its resident size before the open, and the blocks
// fetched. The peer: the SDK's own model (tests/common/RepeatedListings.h
// writeModel, with a part and a case added by an append) without its table.
// Rows:
// - a node block document padded with "<a/>x" to some 16.5 MB and random
//   letters in a comment to some 2.5 KB of bzip2 -9, or 31.8 KB of deflate
//   -9: just under the densities every scanned document was read at before
//   (2,850 and 210 nodes a byte);
// - eight documents of a root naming no block type beside the real blocks,
//   padded so and deflated; then eight padded less, to some 6.5 KB of bzip2;
// - real lists at their densest, written by the public API (a geometry
//   information block of 200,000 equal parts; a result naming the same 40
//   values blocks in each of 4,000 states; a geometry of the same 40
//   element blocks in each of 4,000 states), extracted by unzip and re-packed
//   entry by entry by Info-ZIP (-9, -9 -Z bzip2) and 7-Zip (BZip2 -mx=9),
//   with and without the table: both must open and fetch the same blocks.
// Each row runs --rounds times (3), a round's rows in a shuffled order; a
// row's figures are those of its fastest run; a row whose run took more
// than --long seconds (30) is not run again, and a child is killed after
// --limit seconds (600). --only TEXT: the rows whose name holds it (a
// re-pack's with its table with it) and the peer. Ratio: a row's CPU over
// the peer's. Figures only, no targets: the exit status is 2 when the peer
// or a real list did not open or read whole, a list read differently
// without its table, or a child crashed.

#include "ArchiveEntries.h"
#include "PackedStreams.h"
#include "PeakResident.h"
#include "RepeatedListings.h"
#include "StoredZip.h"
#include "qen/PtrRef.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/GeometryInfoBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "qen/kwfx/TransformationResultBlock.h"
#include "wvk/XmlDocument.h"

#include "../common/BenchSupport.h"
#include "../common/Packing.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using qen::PtrRef;
using namespace qen::kwfx;
using namespace bench;

const char bench::kProgram[] = "qen_bench_scan";

namespace {

const char kNodes[] = "Database000/Nodes/Nodes0001.xml";

// ---------------------------------------------------------------- archives

struct Entry {
    std::string name;
    std::string bytes; // uncompressed
    int method = 8;
    std::string packed; // empty: deflated -9 here
};

std::string zipOf(const std::vector<Entry>& entries) {
    std::vector<storedzip::Stored> stored;
    for (const Entry& e : entries) {
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.bytes.data()), static_cast<uInt>(e.bytes.size())));
        stored.push_back({e.name, e.method, e.packed.empty() ? deflate9(e.bytes) : e.packed, crc,
                          static_cast<uint32_t>(e.bytes.size())});
    }
    return storedzip::zipOf(stored);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) fail("cannot write " + path);
}

// The document with count units before its root's end tag, then a comment
// of letters random letters when letters > 0.
std::string padded(const std::string& document, const std::string& unit, size_t count, size_t letters) {
    const size_t end = document.rfind("</");
    if (end == std::string::npos) fail("no end tag to pad before");
    std::string out = document.substr(0, end);
    out.reserve(document.size() + unit.size() * count + letters + 8);
    for (size_t i = 0; i < count; ++i) out += unit;
    if (letters > 0) {
        std::mt19937 random(7);
        out += "<!--";
        for (size_t i = 0; i < letters; ++i) out += static_cast<char>('a' + random() % 26);
        out += "-->";
    }
    return out + document.substr(end);
}

uint64_t weight(const std::string& document) {
    return wvk::XmlDocument::parseWeight(reinterpret_cast<const unsigned char*>(document.data()), document.size());
}

// The padded document whose stream (bzip2 -9 or deflate -9) is about target
// bytes: random letters in the comment pack to some 0.6 of theirs, a guess
// corrected a few times.
std::string paddedToSize(const std::string& document, const std::string& unit, size_t count, bool bz, size_t target) {
    double letters = 0;
    std::string doc = padded(document, unit, count, 0);
    for (int round = 0; round < 8; ++round) {
        const double short_ =
            static_cast<double>(target) - static_cast<double>((bz ? bzip2(doc) : deflate9(doc)).size());
        if (std::abs(short_) < static_cast<double>(target) / 400) break;
        letters = std::max(0.0, letters + short_ / 0.6);
        doc = padded(document, unit, count, static_cast<size_t>(letters));
    }
    return doc;
}

// The model of the repeated listings with a geometry information block of
// one part and a case, added by an append.
void writePeerModel(const std::string& path) {
    if (!repeatedlistings::writeModel(path)) fail("cannot write the model");
    PtrRef<File> file(new File);
    if (!file->openForAppend(path.c_str()) || file->databaseCount() != 1) fail("cannot append to the model");
    PtrRef<GeometryInfoBlock> parts(new GeometryInfoBlock(7));
    parts->addPartInfo(0, 1, "Part");
    PtrRef<Case> view(new Case(file.get(), "View", 1, 0));
    if (!file->database(0)->writeBlock(parts.get()) || !file->close()) fail("cannot add a part and a case");
}

// A database of a state, nodes, a triangle and a geometry of it, then what
// add writes into it.
bool writeList(const std::string& path, const std::function<bool(Database*)>& add) {
    unlink(path.c_str());
    PtrRef<File> file(new File);
    if (!file->create(path.c_str(), FileSettings())) return false;
    PtrRef<Database> database(new Database(file.get(), "Model", 0));
    PtrRef<NodeBlock> nodes(new NodeBlock(1, false));
    PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
    elements->setNodeBlockId(1);
    const bool ok = nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}) &&
                    database->writeBlock(nodes.get()) && elements->addElements(ElementBlock::TRIANGLES, {0, 1, 2}) &&
                    database->writeBlock(elements.get()) && add(database.get());
    return file->close() && ok;
}

bool writeStates(Database* database, int states) {
    PtrRef<StateInfoBlock> info(new StateInfoBlock);
    for (int s = 1; s <= states; ++s)
        if (!info->addStateInfo(s, "", 0.0f, StateInfoBlock::TIME)) return false;
    return database->writeBlock(info.get());
}

bool writeOneGeometry(Database* database) {
    PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
    return geometry->addElementBlock(0, 2, -1) && database->writeBlock(geometry.get());
}

bool equalParts(Database* database) {
    PtrRef<GeometryInfoBlock> parts(new GeometryInfoBlock(7));
    for (int i = 0; i < 200000; ++i) parts->addPartInfo(0, 1, "Part");
    return writeStates(database, 1) && writeOneGeometry(database) && database->writeBlock(parts.get());
}

bool resultPerState(Database* database) {
    const std::vector<int> ids(40, 2);
    PtrRef<ResultBlock> result(new ResultBlock(4, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    result->setName("Stress");
    result->setResultId(1);
    for (int s = 1; s <= 4000; ++s)
        if (!result->setResultValuesBlocks(ids, s)) return false;
    return writeStates(database, 4000) && writeOneGeometry(database) && database->writeBlock(result.get());
}

bool geometryPerState(Database* database) {
    const std::vector<int> ids(40, 2);
    PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
    for (int s = 1; s <= 4000; ++s)
        if (!geometry->setElementBlocksForState(0, ids, s, {})) return false;
    return writeStates(database, 4000) && database->writeBlock(geometry.get());
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The archive's densest document: its stored bytes and nodes a stored byte.
void densest(const std::string& path, double* storedKB, double* perByte) {
    *storedKB = *perByte = 0;
    for (const qentest::ArchiveEntry& e : qentest::archiveEntries(path)) {
        if (e.name.size() < 4 || e.name.compare(e.name.size() - 4, 4, ".xml") != 0 || e.compressed == 0) continue;
        const double density = static_cast<double>(weight(e.bytes)) / static_cast<double>(e.compressed);
        if (density > *perByte) {
            *perByte = density;
            *storedKB = static_cast<double>(e.compressed) / 1e3;
        }
    }
}

// ---------------------------------------------------------------- the child

long residentNow() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6)) * 1024;
    return 0;
}

// What a fetched block holds, as far as its lists go, cheaply.
void describe(const Block* block, std::string* out) {
    std::ostringstream s;
    s << block->blockType() << ':' << block->blockId();
    if (auto* b = dynamic_cast<const GeometryInfoBlock*>(block)) {
        for (size_t g = 0; g < b->geometryCountPerState(); ++g)
            for (size_t p = 0; p < b->partCount(g); ++p) s << ',' << b->partId(g, p) << b->partName(g, p).toUtf8();
    } else if (auto* b = dynamic_cast<const GeometryBlock*>(block)) {
        for (size_t g = 0; g < b->geometryCountPerState(); ++g)
            for (size_t st = 0; st < b->stateCount(); ++st) {
                s << ';' << b->partCount(g, st);
                for (const int id : b->elementBlockIds(g, st)) s << ',' << id;
            }
    } else if (auto* b = dynamic_cast<const ResultBlock*>(block)) {
        s << b->name().toUtf8() << b->resultId();
        for (size_t st = 0; st < b->stateCount(); ++st) {
            s << ';' << b->stateId(st);
            for (const int id : b->resultValuesBlocks(st)) s << ',' << id;
        }
    } else if (auto* b = dynamic_cast<const TransformationResultBlock*>(block)) {
        s << b->name().toUtf8() << b->resultId() << ';' << b->stateCount();
    } else if (auto* b = dynamic_cast<const StateInfoBlock*>(block)) {
        s << ';' << b->stateCount();
    } else if (auto* b = dynamic_cast<const NodeBlock*>(block)) {
        s << ';' << b->nodeCount();
    } else if (auto* b = dynamic_cast<const ElementBlock*>(block)) {
        s << ';' << b->elementCount();
    } else if (auto* b = dynamic_cast<const ResultValuesBlock*>(block)) {
        s << ';' << b->resultValues().size();
    }
    *out += s.str() + '\n';
}

struct Run {
    bool ran = false; // the child ended normally
    std::string died; // else how it ended
    bool opened = false;
    double cpu = 0, peakMB = 0;
    size_t fetched = 0, listed = 0, missed = 0, cases = 0;
    unsigned long long digest = 0; // of what the fetched blocks hold
};

// The open of path in a child of its own, killed after limit seconds.
Run openInChild(const std::string& path, unsigned limit) {
    Run run;
    int fds[2];
    if (pipe(fds) != 0) fail("pipe");
    const pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        close(fds[0]);
        alarm(limit);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = residentNow();
        PtrRef<File> file(new File);
        const bool opened = file->open(path.c_str());
        size_t fetched = 0, listed = 0, missed = 0;
        std::string text;
        for (size_t d = 0; opened && d < file->databaseCount(); ++d) {
            Database* database = file->database(d);
            for (int t = 0; t < Block::ILLEGAL; ++t) {
                const Block::BlockType type = static_cast<Block::BlockType>(t);
                listed += database->blockCount(type);
                // Set blocks are counted, not handed out.
                for (size_t i = 0; type != Block::SET && i < database->blockCount(type); ++i) {
                    const PtrRef<Block> block = database->blockByIndex(type, i);
                    const PtrRef<Block> again = block ? database->blockById(type, block->blockId()) : PtrRef<Block>();
                    if (!again || again->blockId() != block->blockId()) {
                        ++missed;
                        continue;
                    }
                    ++fetched;
                    describe(block.get(), &text);
                }
            }
        }
        const size_t cases = opened ? file->fileCaseCount() : 0;
        file->close();
        const double grown = (static_cast<double>(qentest::peakResident()) - static_cast<double>(before)) / 1e6;
        unsigned long long digest = 1469598103934665603ull;
        for (const unsigned char c : text) digest = (digest ^ c) * 1099511628211ull;
        char line[200];
        const int n = std::snprintf(line, sizeof(line), "%d %zu %zu %zu %zu %.3f %llu", opened ? 1 : 0, fetched, listed,
                                    missed, cases, grown, digest);
        _exit(write(fds[1], line, static_cast<size_t>(n)) == n ? 0 : 1);
    }
    close(fds[1]);
    const std::string report = readToEnd(fds[0]);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    if (WIFSIGNALED(status)) {
        run.died =
            WTERMSIG(status) == SIGALRM ? "time limit" : std::string("signal ") + std::to_string(WTERMSIG(status));
        return run;
    }
    int opened = 0;
    run.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
              std::sscanf(report.c_str(), "%d %zu %zu %zu %zu %lf %llu", &opened, &run.fetched, &run.listed,
                          &run.missed, &run.cases, &run.peakMB, &run.digest) == 7;
    if (!run.ran) run.died = "child failed";
    run.opened = opened == 1;
    return run;
}

// ---------------------------------------------------------------- rows

struct Row {
    std::string name;
    std::string path;
    bool mustOpen = false;
    int pair = -1; // the row of the same re-pack with its table
    double storedKB = 0, perByte = 0;
    std::vector<Run> runs;
    const Run& best() const {
        return *std::min_element(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.cpu < b.cpu; });
    }
};

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    double longRow = 30;
    unsigned limit = 600;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--rounds") {
            rounds = static_cast<int>(parseCount(value, "round count", 1, 100));
        } else if (arg == "--long") {
            longRow = static_cast<double>(parseCount(value, "seconds", 1, 100000));
        } else if (arg == "--only") {
            only = value;
        } else if (arg == "--limit") {
            limit = static_cast<unsigned>(parseCount(value, "seconds", 1, 100000));
        } else {
            std::fprintf(stderr, "usage: %s [--rounds R] [--long S] [--limit S] [--only TEXT]\n", kProgram);
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
        ++i;
    }
    const PtrRef<qen::Instance> instance = initializeLibraries();
    makeDirectory("qen-bench-scan");
    std::printf("%s, %s. Archives in %s.\n\n", kProgram, cpuName().c_str(), g_directory.c_str());
    std::vector<Row> rows;
    const auto wanted = [&](const std::string& name) { return name.find(only) != std::string::npos; };
    const auto add = [&](const std::string& name, const std::string& file, const std::vector<Entry>& entries,
                         bool mustOpen) {
        Row row;
        row.name = name;
        row.path = filePath(file);
        row.mustOpen = mustOpen;
        writeFile(row.path, zipOf(entries));
        rows.push_back(row);
    };

    std::fprintf(stderr, "writing the model and its padded documents\n");
    const std::string modelPath = filePath("model.kwfx");
    writePeerModel(modelPath);
    std::vector<Entry> model;
    std::string nodesDocument;
    for (const qentest::ArchiveEntry& e : qentest::archiveEntries(modelPath)) {
        if (e.name == repeatedlistings::kToc) continue;
        if (e.name == kNodes) nodesDocument = e.bytes;
        Entry entry;
        entry.name = e.name;
        entry.bytes = e.bytes;
        model.push_back(entry);
    }
    if (nodesDocument.empty()) fail("the model has no node block document");
    add("1 model, no table (peer)", "peer.kwfx", model, true);

    // "<a/>x": two nodes in five bytes, to some 16.5 MB, just under the
    // densest block densities of before (2,850 and 210 a byte): alone it
    // packs to some 1.1 KB of bzip2 and 24 KB of deflate, so random letters
    // in a comment bring it to about 2,478 and 31,800 bytes.
    const size_t units = (16500000 - nodesDocument.size()) / 5;
    for (const bool bz : {true, false}) {
        if (!wanted(bz ? "2 padded Nodes, bzip2" : "3 padded Nodes, deflate")) continue;
        std::vector<Entry> entries = model;
        for (Entry& e : entries)
            if (e.name == kNodes) {
                e.bytes = paddedToSize(nodesDocument, "<a/>x", units, bz, bz ? 2478 : 31800);
                e.method = bz ? 12 : 8;
                e.packed = bz ? bzip2(e.bytes) : deflate9(e.bytes);
            }
        add(bz ? "2 padded Nodes, bzip2" : "3 padded Nodes, deflate", bz ? "nodes-bzip2.kwfx" : "nodes-deflate.kwfx",
            entries, false);
    }
    // Documents whose root names no block type: as heavy as the node block
    // deflated, and lighter (some 493 nodes a byte of 6.5 KB of bzip2).
    const std::string junk = "<Junk ID=\"100\"></Junk>";
    for (const bool bz : {false, true}) {
        if (!wanted(bz ? "5 8 Junk docs, bzip2" : "4 8 Junk docs, deflate")) continue;
        std::vector<Entry> entries = model;
        Entry doc;
        doc.bytes =
            bz ? paddedToSize(junk, "<a/>x", 1600000, true, 6490) : paddedToSize(junk, "<a/>x", units, false, 31800);
        doc.method = bz ? 12 : 8;
        doc.packed = bz ? bzip2(doc.bytes) : deflate9(doc.bytes);
        for (int i = 0; i < 8; ++i) {
            char name[64];
            std::snprintf(name, sizeof(name), "Database000/Junk/Junk%04d.xml", 100 + i);
            doc.name = name;
            entries.push_back(doc);
        }
        add(bz ? "5 8 Junk docs, bzip2" : "4 8 Junk docs, deflate", bz ? "junk-bzip2.kwfx" : "junk-deflate.kwfx",
            entries, false);
    }

    const struct {
        const char* name;
        bool (*add)(Database*);
    } lists[] = {
        {"200,000 parts", equalParts},
        {"result 40 x 4,000", resultPerState},
        {"geometry 40 x 4,000", geometryPerState},
    };
    const struct {
        const char* name;
        const char* command;
    } tools[] = {
        {"zip -9", "zip -q -9"},
        {"zip -Z bzip2", "zip -q -9 -Z bzip2"},
        {"7zz BZip2", "7zz a -bd -bso0 -tzip -mm=BZip2 -mx=9"},
    };
    for (size_t l = 0; l < sizeof(lists) / sizeof(lists[0]); ++l) {
        bool any = false;
        for (const auto& tool : tools) any = any || wanted(std::string("6 ") + lists[l].name + ", " + tool.name);
        if (!any) continue;
        std::fprintf(stderr, "writing %s and re-packing it\n", lists[l].name);
        const std::string written = filePath("list-" + std::to_string(l) + ".kwfx");
        if (!writeList(written, lists[l].add)) fail(std::string("cannot write ") + lists[l].name);
        const std::string folder = filePath("list-" + std::to_string(l));
        int status = 0;
        shell("unzip -q -o " + quoted(written) + " -d " + quoted(folder), &status);
        if (status != 0) fail("unzip failed on " + written);
        std::vector<std::string> names;
        for (const qentest::ArchiveEntry& e : qentest::archiveEntries(written))
            if (!e.name.empty() && e.name.back() != '/') names.push_back(e.name);
        for (const auto& tool : tools) {
            // A re-pack with its table is measured with the one without.
            if (!wanted(std::string("6 ") + lists[l].name + ", " + tool.name)) continue;
            for (const bool table : {false, true}) {
                std::string arguments;
                for (const std::string& name : names)
                    if (table || name != repeatedlistings::kToc) arguments += " " + quoted(name);
                const std::string file = "list-" + std::to_string(l) + "-" + std::to_string(&tool - tools) +
                                         (table ? "-table" : "") + ".zip";
                unlink(filePath(file).c_str());
                shell("cd " + quoted(folder) + " && " + tool.command + " " + quoted(filePath(file)) + arguments +
                          " >/dev/null 2>&1",
                      &status);
                if (status != 0) fail(std::string(tool.name) + " failed on " + lists[l].name);
                Row row;
                row.name = std::string("6 ") + lists[l].name + ", " + tool.name + (table ? ", table" : "");
                row.path = filePath(file);
                row.mustOpen = true;
                if (table) {
                    row.pair = static_cast<int>(rows.size()) - 1;
                    rows[static_cast<size_t>(row.pair)].pair = static_cast<int>(rows.size());
                }
                rows.push_back(row);
            }
        }
    }
    for (Row& row : rows) densest(row.path, &row.storedKB, &row.perByte);

    std::mt19937 random(74);
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (int r = 1; r <= rounds; ++r) {
        std::shuffle(order.begin(), order.end(), random);
        std::fprintf(stderr, "round %d of %d\n", r, rounds);
        for (const size_t i : order) {
            Row& row = rows[i];
            if (!row.runs.empty() && (!row.runs.back().ran || row.best().cpu > longRow)) continue;
            const auto start = std::chrono::steady_clock::now();
            row.runs.push_back(openInChild(row.path, limit));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::fprintf(stderr, "  %-40s %8.3f s %s\n", row.name.c_str(), seconds,
                         row.runs.back().ran ? (row.runs.back().opened ? "opens" : "refused")
                                             : row.runs.back().died.c_str());
        }
    }

    std::set<std::string> failures;
    const double peer = std::max(rows[0].best().cpu, 1e-6);
    std::printf("Stored KB and nodes/byte: the archive's densest document. Blocks: fetched (by index and by id)\n"
                "of those listed; set blocks are listed, not handed out. Ratio: CPU over row 1's.\n\n");
    std::printf("%-40s %9s %10s %-8s %9s %9s %9s %10s\n", "row", "stored KB", "nodes/byte", "open", "CPU s", "peak MB",
                "blocks", "ratio");
    for (const Row& row : rows) {
        const Run& run = row.best();
        char blocks[32];
        std::snprintf(blocks, sizeof(blocks), "%zu/%zu", run.fetched, run.listed);
        std::printf("%-40s %9.1f %10.1f %-8s %9.3f %9.1f %9s %10.1f\n", row.name.c_str(), row.storedKB, row.perByte,
                    run.ran ? (run.opened ? "true" : "false") : run.died.c_str(), run.cpu, run.peakMB, blocks,
                    run.cpu / peer);
        // A row that may be refused may also run out of time; no child may crash.
        for (const Run& r : row.runs)
            if (!r.ran && (row.mustOpen || r.died != "time limit")) failures.insert(row.name + ": " + r.died);
        if (row.mustOpen)
            for (const Run& r : row.runs)
                if (r.ran && (!r.opened || r.fetched == 0 || r.missed > 0))
                    failures.insert(row.name + (r.opened ? ": a block did not read" : ": did not open"));
        if (row.pair >= 0 && row.pair > static_cast<int>(&row - rows.data())) {
            const Run& with = rows[static_cast<size_t>(row.pair)].best();
            if (run.ran && with.ran &&
                (run.fetched != with.fetched || run.listed != with.listed || run.digest != with.digest ||
                 run.cases != with.cases))
                failures.insert(row.name + ": the blocks read differ from those read with the table");
        }
    }
    if (rows[0].best().cases != 1) failures.insert("the peer's case was not read");
    for (const std::string& f : failures) std::fprintf(stderr, "%s: %s\n", kProgram, f.c_str());
    shell("rm -rf " + quoted(g_directory));
    return failures.empty() ? 0 : 2;
}
