// What a parse of the archive's documents costs. --rows: the rows of a
// document padded before its root's end tag (with "<a/>x" or "<a/>" and
// random letters) to just under the densities the library had before each
// kind of document got its own, packed by bzip2 -9 or deflate -9, every
// other entry deflated, plain and under WinZip AES-256, and real archives
// of many cases, states and equal ids: each open (and one fetch of each
// block) runs in a child of its own, which reports its verdict, its peak
// memory growth and its CPU time. --sweep [part parts]: real content of
// every kind at its largest and most repetitive, written at levels 0, 1, 5
// and 9, plain and with a password, and re-packed by zlib -9, libbz2 -9,
// Info-ZIP and 7-Zip (AES-256 too): the densest of each kind against its
// densities, every re-pack opened whole; the program fails when a real
// document would be weighed or a re-pack does not read. Then text full of
// '=' at its largest, as written and re-packed: the program fails when one
// does not read as written or take an append. --quick-sweep: the same at a
// tenth of the sizes. --per-node: the memory a parse costs a node.

#include "ArchiveEntries.h"
#include "KWFxZipArchive.h"
#include "KWFxZipImage.h"
#include "KWOKWFx2DPlotDataBlock.h"
#include "KWOKWFxAccess.h"
#include "KWOKWFxCrossSectionsBlock.h"
#include "KWOKWFxDatabase.h"
#include "KWOKWFxPrecomputedItemBlock.h"
#include "KWOKWFxPrecomputedParticleTraceGroupBlock.h"
#include "KWOKWFxPrecomputedSurfaceBlocks.h"
#include "KWOKWFxStateInfoBlock.h"
#include "PackedStreams.h"
#include "PeakResident.h"
#include "qen/PropertySet.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/GeometryInfoBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/SetBlock.h"
#include "qen/kwfx/SetItemGroup.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "qen/kwfx/TransformationResultBlock.h"
#include "qen/kwfx/TransformationResultValuesBlock.h"
#include "wvk/XmlDocument.h"

#include "../append/ArchiveFiles.h"
#include "../common/BenchSupport.h"
#include "../common/Packing.h"
#include "../common/SessionSupport.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using qen::PtrRef;
using qen::Str;
using qen::Variant;
using namespace qen::kwfx;
using namespace bench;

const char bench::kProgram[] = "qen_bench_document_weight";

namespace {

using Entry = qentest::ArchiveEntry;

// One database with states, nodes, elements and geometry; cases cases with
// a description, properties and (each) a snapshot.
void writeBase(const std::string& path, int cases) {
    unlink(path.c_str());
    PtrRef<File> file(new File);
    if (!file->create(path.c_str(), FileSettings())) fail("create");
    PtrRef<Database> database(new Database(file.get(), "Model", 0));
    PtrRef<StateInfoBlock> states(new StateInfoBlock);
    states->addStateInfo(1, "first", 0.5f, StateInfoBlock::TIME);
    PtrRef<NodeBlock> nodes(new NodeBlock(1, true));
    nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 2, 3});
    PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
    elements->setNodeBlockId(1);
    elements->addElements(ElementBlock::TRIANGLES, {0, 1, 2});
    PtrRef<GeometryBlock> geometry(new GeometryBlock(3));
    geometry->addElementBlock(0, 2, -1);
    if (!database->writeBlock(states.get()) || !database->writeBlock(nodes.get()) ||
        !database->writeBlock(elements.get()) || !database->writeBlock(geometry.get()))
        fail("blocks");
    std::vector<PtrRef<Case>> made;
    for (int c = 0; c < cases; ++c) {
        PtrRef<Case> view(new Case(file.get(), ("View " + std::to_string(c)).c_str(), c, 0));
        view->setDescription("<h1>Stress</h1>");
        PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
        PtrRef<qen::PropertySet> camera(new qen::PropertySet("camera"));
        camera->setValue("projection_type", Variant("ortho"));
        properties->addPropertySet(camera.get());
        view->setProperties(properties.get());
        made.push_back(view);
    }
    if (!file->close()) fail("close");
}

long residentNow() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6)) * 1024;
    return 0;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The open, one fetch of each block, the close: the verdict, the cases read,
// peak growth (MB) and CPU seconds.
std::string measureOpen(const std::string& path, const std::string& password, int fetches) {
    std::string report;
    const bool ran = qentest::runInMeasuredChild(
        [&] {
            const long before = residentNow();
            const double cpu = cpuSeconds();
            PtrRef<File> file(new File);
            const bool opened = file->open(path.c_str(), password.c_str());
            size_t fetched = 0, blocks = 0;
            for (size_t d = 0; opened && d < file->databaseCount(); ++d) {
                Database* database = file->database(d);
                for (int t = 0; t < Block::ILLEGAL; ++t) {
                    const Block::BlockType type = static_cast<Block::BlockType>(t);
                    for (size_t i = 0; i < database->blockCount(type); ++i) {
                        for (int f = 0; f < fetches; ++f) {
                            ++blocks;
                            if (database->blockByIndex(type, i)) ++fetched;
                        }
                    }
                }
            }
            size_t read = 0;
            for (size_t c = 0; opened && c < file->fileCaseCount(); ++c)
                if (file->fileCase(c) && file->fileCase(c)->properties()) ++read;
            file->close();
            const double seconds = cpuSeconds() - cpu;
            const double grown = (static_cast<double>(qentest::peakResident()) - before) / 1e6;
            char line[200];
            std::snprintf(line, sizeof(line), "%-8s %3zu/%-3zu %5zu/%-5zu %9.1f %7.2f", opened ? "opens" : "refused",
                          read, file->fileCaseCount(), fetched, blocks, grown, seconds);
            return std::string(line);
        },
        &report);
    return ran ? report : "child failed";
}

// The document with count units before its root's end tag and a comment of
// random letters long enough that its weight stays just under perByte
// nodes a byte of the packing (bzip2 -9 or deflate -9): the files of the
// rows, padded to just under the densities the library had before each kind
// got its own (block documents 3,000 and 300, the documents listing
// databases, cases and blocks 25 and 10).
struct Padded {
    std::string document, packed;
    uint64_t nodes = 0;
};
Padded padJustUnder(const std::string& document, const char* unit, size_t count, uint64_t perByte, bool bzip2Packed) {
    const size_t end = document.rfind("</");
    if (end == std::string::npos) fail("no end tag");
    std::string units;
    units.reserve(std::strlen(unit) * count);
    for (size_t i = 0; i < count; ++i) units += unit;
    const auto make = [&](size_t length) {
        Padded p;
        std::mt19937 random(7);
        std::string letters(length, '\0');
        for (char& c : letters) c = static_cast<char>('a' + random() % 26);
        p.document = document.substr(0, end) + units + "<!--" + letters + "-->" + document.substr(end);
        p.packed = bzip2Packed ? bzip2(p.document) : deflate9(p.document);
        p.nodes = wvk::XmlDocument::parseWeight(reinterpret_cast<const unsigned char*>(p.document.data()),
                                                p.document.size());
        return p;
    };
    // Random letters pack to some 0.6 of their bytes: a guess, then steps
    // towards the bound.
    Padded p = make(0);
    double length = 0;
    for (int round = 0; round < 12; ++round) {
        const double target = double(p.nodes) / double(perByte);
        const double short_ = target - double(p.packed.size());
        if (short_ <= 0 && -short_ < target / 200) return p;
        length = std::max(0.0, length + short_ / 0.6 + (short_ > 0 ? 1 : -1));
        p = make(static_cast<size_t>(length));
    }
    if (p.nodes > p.packed.size() * perByte) fail("cannot pad just under the density");
    return p;
}

// The entries re-packed: each deflated -9, those named in bzip2Named (or
// all, "*") by bzip2 -9; the padded document's packed bytes where given.
std::string repackWith(const std::vector<Entry>& entries, const std::string& password, const std::string& bzip2Named,
                       const std::string& paddedName = "", const Padded* padded = nullptr) {
    kwfxtest::Zip zip;
    std::vector<std::string> records;
    for (const Entry& e : entries) {
        kwfxtest::Item item(e.name, e.bytes, e.bytes.empty() ? 0 : 8);
        if (padded && e.name == paddedName) {
            item.data = padded->document;
            item.packed = padded->packed;
            item.method = padded->packed.size() == 0 ? 0 : 8;
        } else if (!e.bytes.empty()) {
            item.packed = deflate9(e.bytes);
        }
        if (!e.bytes.empty() && (bzip2Named == "*" || bzip2Named == e.name)) {
            item.method = 12;
            if (!(padded && e.name == paddedName)) item.packed = bzip2(e.bytes);
        }
        item.password = password;
        records.push_back(zip.add(item));
    }
    zip.end(zip.directory(records), records.size());
    return zip.bytes;
}

void writeCasesNamed(const std::string& path, int cases, const std::string& prefix) {
    unlink(path.c_str());
    PtrRef<File> file(new File);
    if (!file->create(path.c_str(), FileSettings()) || !sessions::writeDatabase(file.get(), 0, {0, 0, 0}))
        fail("create");
    std::vector<PtrRef<Case>> made;
    for (int c = 0; c < cases; ++c) made.push_back(new Case(file.get(), (prefix + std::to_string(c)).c_str(), c, 0));
    if (!file->close()) fail("close");
}

std::function<bool(File*)> statesContent(int count, const std::string& style);
std::function<bool(File*)> selectionContent(size_t count);

void rows() {
    const std::string one = filePath("one.kwfx"), forty = filePath("forty.kwfx");
    writeBase(one, 1);
    writeBase(forty, 40);
    const std::vector<Entry> base = qentest::archiveEntries(one), many = qentest::archiveEntries(forty);
    std::string nodesDocument;
    for (const Entry& e : base)
        if (e.name.compare(0, 12, "Database000/") == 0 && e.name.find("Node") != std::string::npos &&
            e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, ".xml") == 0)
            nodesDocument = e.name;
    if (nodesDocument.empty()) fail("no nodes block document");

    // Padded rows: the document, the unit and its count, bzip2 or deflate,
    // the density it stays just under, the forty-case archive or the one.
    struct Row {
        const char* what;
        std::string document;
        const char* unit;
        size_t count;
        bool bzip2;
        uint64_t perByte;
        bool forty;
    };
    const Row padded[] = {
        {"nodes block + 3,300,000 <a/>x, bzip2", nodesDocument, "<a/>x", 3300000, true, 3000, false},
        {"nodes block + 4,100,000 <a/>, bzip2", nodesDocument, "<a/>", 4100000, true, 3000, false},
        {"nodes block + 3,300,000 <a/>x, deflate", nodesDocument, "<a/>x", 3300000, false, 300, false},
        {"KWF.xml + 1,000,000 <a/>x, bzip2", "KWF.xml", "<a/>x", 1000000, true, 25, false},
        {"Database.xml + 1,000,000 <a/>x, deflate", "Database000/Database.xml", "<a/>x", 1000000, false, 10, false},
        {"Database.xml + 3,300,000 <a/>x, bzip2", "Database000/Database.xml", "<a/>x", 3300000, true, 25, false},
        {"40 cases, KWF.xml + 100,000 <a/>x, deflate", "KWF.xml", "<a/>x", 100000, false, 10, true},
    };
    std::printf("%-52s %-4s %9s  %-8s %7s %11s %9s %7s\n", "row", "aes", "stored", "verdict", "cases", "blocks",
                "peak MB", "CPU s");
    const auto report = [&](const char* what, const std::string& password, const std::string& image) {
        const std::string path = filePath("row.kwfx");
        sessions::writeAll(path, image);
        const std::string result = measureOpen(path, password, 1);
        std::printf("%-52s %-4s %7.1fKB  %s\n", what, password.empty() ? "-" : "256", image.size() / 1e3,
                    result.c_str());
        std::fflush(stdout);
        unlink(path.c_str());
    };
    for (const Row& row : padded) {
        const std::vector<Entry>& entries = row.forty ? many : base;
        const auto entry =
            std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == row.document; });
        if (entry == entries.end()) fail("no " + row.document);
        const Padded p = padJustUnder(entry->bytes, row.unit, row.count, row.perByte, row.bzip2);
        std::fprintf(stderr, "%s: %.1f nodes a byte, %zu bytes stored\n", row.what,
                     double(p.nodes) / double(p.packed.size()), p.packed.size());
        for (const char* password : {"", "secret"})
            report(row.what, password, repackWith(entries, password, row.bzip2 ? row.document : "", row.document, &p));
    }
    // Real content.
    const std::string path = filePath("real.kwfx");
    for (const int cases : {30, 200}) {
        writeCasesNamed(path, cases, std::string(256, '='));
        const std::string image = sessions::readAll(path);
        report((std::to_string(cases) + " cases named 256 '=' and a number, as written").c_str(), "", image);
        report((std::to_string(cases) + " cases named 256 '=' and a number, bzip2").c_str(), "",
               repackWith(qentest::archiveEntries(path), "", "*"));
    }
    writeBase(path, 3000);
    {
        const std::string image = sessions::readAll(path);
        report("real: 3,000 cases as written", "", image);
    }
    {
        unlink(path.c_str());
        PtrRef<File> file(new File);
        if (!file->create(path.c_str(), FileSettings()) || !statesContent(20000, "equal")(file.get()) ||
            !file->close())
            fail("states");
        report("real: 20,000 states of equal names, bzip2", "", repackWith(qentest::archiveEntries(path), "", "*"));
    }
    {
        unlink(path.c_str());
        PtrRef<File> file(new File);
        if (!file->create(path.c_str(), FileSettings()) || !selectionContent(980000)(file.get()) || !file->close())
            fail("selection");
        report("real: properties of 980,000 equal ids, bzip2", "", repackWith(qentest::archiveEntries(path), "", "*"));
    }
    unlink(path.c_str());
    unlink(one.c_str());
    unlink(forty.c_str());
}

// ---------------------------------------------------------------- sweep

// The kind of an entry by its name, as the library reads it; false for
// entries that are no XML document of the library's.
bool kindOf(const std::string& name, KWFxXmlKind* kind, std::string* label) {
    const auto endsWith = [&](const char* tail) {
        const size_t n = std::strlen(tail);
        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    if (!endsWith(".xml")) return false;
    if (name == "KWF.xml") {
        *kind = KWFxXmlKind::Main;
        *label = "main document";
    } else if (endsWith("/Database.xml")) {
        *kind = KWFxXmlKind::Database;
        *label = "database document";
    } else if (endsWith("/Database-TOC.xml")) {
        *kind = KWFxXmlKind::Toc;
        *label = "table of contents";
    } else if (endsWith("/Case.xml")) {
        *kind = KWFxXmlKind::Case;
        *label = "case document";
    } else if (endsWith("/KWFxProperties.xml")) {
        *kind = KWFxXmlKind::Properties;
        *label = "properties";
    } else if (name.compare(0, 8, "Database") == 0 && name.find('/') != std::string::npos) {
        // "DatabaseNNN/<Type>/<Type>NNNN.xml"
        const size_t first = name.find('/'), second = name.find('/', first + 1);
        const std::string type =
            name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        *kind = KWFxBlockXmlKind(KWFxBlockTypeFromName(KWString(type.c_str())));
        *label = "block " + type;
    } else {
        return false;
    }
    return true;
}

// One weighed document: its nodes over the bytes a writer stored it in.
struct Weighed {
    std::string content, writer, entry, label;
    KWFxXmlKind kind = KWFxXmlKind::Block;
    uint64_t nodes = 0, size = 0, packed = 0;
    bool bzip2 = false;
    double density() const { return packed ? double(nodes) / double(packed) : 0.0; }
    double threshold() const { return double(KWFxDocumentCall::DenseNodesPerByte(kind, bzip2)); }
};

bool have(const char* tool) {
    return !shell(std::string("command -v ") + tool).empty();
}

// What another writer stored: each entry's method (99: WinZip AES, the
// method under it being the writer's) and compressed size, by Python's
// zipfile.
struct Listed {
    int method = 0;
    uint64_t compressed = 0;
};
std::map<std::string, Listed> listing(const std::string& zipPath) {
    std::map<std::string, Listed> out;
    std::istringstream lines(shell("python3 -c 'import sys, zipfile\n"
                                   "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                   "    print(i.compress_type, i.compress_size, i.filename)' '" +
                                   zipPath + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Listed l;
        std::string name;
        fields >> l.method >> l.compressed;
        std::getline(fields, name);
        if (!name.empty() && name[0] == ' ') name.erase(0, 1);
        out[name] = l;
    }
    return out;
}

// Opens the archive as a reader does: every block fetched, each case's
// properties read. "" when all of it reads, else what did not.
std::string openWhole(const std::string& path, const std::string& password) {
    std::string report;
    const bool ran = qentest::runInMeasuredChild(
        [&] {
            PtrRef<File> file(new File);
            if (!file->open(path.c_str(), password.c_str())) return std::string("refused at open");
            size_t failed = 0;
            for (size_t d = 0; d < file->databaseCount(); ++d) {
                Database* database = file->database(d);
                for (int t = 0; t < Block::ILLEGAL; ++t) {
                    const Block::BlockType type = static_cast<Block::BlockType>(t);
                    // Set blocks are counted, not handed out.
                    for (size_t i = 0; type != Block::SET && i < database->blockCount(type); ++i)
                        if (!database->blockByIndex(type, i)) ++failed;
                }
            }
            for (size_t c = 0; c < file->fileCaseCount(); ++c)
                if (!file->fileCase(c) || !file->fileCase(c)->properties()) ++failed;
            file->close();
            if (failed) return std::to_string(failed) + " reads failed";
            // Every block of every type, those the public classes do not
            // hand out included, read by the kernel's blocks.
            KWFxAccess access;
            if (!access.Open(KWString(path.c_str()), KW_ZIP_OPEN_READONLY) ||
                (!password.empty() && !access.SetPassword(KWString(password.c_str()))))
                return std::string("refused by the kernel's open");
            int databases = 0;
            access.GetNumDatabases(&databases);
            for (int d = 0; d < databases; ++d) {
                KWFxInfoDatabase info;
                KWFxDatabase database(&access);
                if (!access.GetDatabaseByIndex(d, &info) || !database.Parse(info.xmlFile, nullptr)) {
                    ++failed;
                    continue;
                }
                for (int t = 0; t < KWFX_NUM_BLOCK_TYPES; ++t)
                    for (int i = 0; i < database.GetNumBlocks(t); ++i)
                        if (!database.GetBlock(t, i)->ReadBlock()) ++failed;
            }
            access.Close();
            if (failed) return std::to_string(failed) + " kernel block reads failed";
            // An append, and the open after it.
            PtrRef<File> append(new File);
            if (!append->openForAppend(path.c_str(), password.c_str()) || !append->addUserTextFile("more", "appended") ||
                !append->close())
                return std::string("append failed");
            PtrRef<File> again(new File);
            if (!again->open(path.c_str(), password.c_str()) || again->userTextFileCount() == 0 || !again->close())
                return std::string("refused after the append");
            return std::string();
        },
        &report);
    return ran ? report : "child failed";
}

struct Sweep {
    std::vector<Weighed> all;
    std::vector<std::string> refusals;
    // Of the contents in turn, this process measures those of its part.
    int part = 0, parts = 1, next = 0;

    void add(const std::string& content, const std::string& writer, const std::string& entry, const std::string& bytes,
             uint64_t packed, bool bzip2) {
        Weighed w;
        if (!kindOf(entry, &w.kind, &w.label)) return;
        w.content = content;
        w.writer = writer;
        w.entry = entry;
        w.nodes = wvk::XmlDocument::parseWeight(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        w.size = bytes.size();
        w.packed = packed;
        w.bzip2 = bzip2;
        all.push_back(w);
    }

    // The content written by write() at levels 0, 1, 5 and 9, plain and
    // with a password, weighed as written; the level-9 archive's entries
    // re-packed by zlib -9, libbz2 -9, Info-ZIP and 7-Zip and weighed, each
    // re-pack opened whole.
    // matrix: every level and password, else level 9 plain alone. opens:
    // which re-packs are opened whole (0 none, 1 the bzip2 ones, 2 all).
    void measure(const std::string& content, const std::function<bool(File*)>& write, bool matrix = true,
                 int opens = 2) {
        measureWritten(
            content,
            [&](const std::string& path, const FileSettings& settings) {
                PtrRef<File> file(new File);
                return file->create(path.c_str(), settings) && write(file.get()) && file->close();
            },
            matrix, opens);
    }
    // The same of an archive write() makes at the path with the settings.
    void measureWritten(const std::string& content,
                        const std::function<bool(const std::string&, const FileSettings&)>& write, bool matrix,
                        int opens) {
        if (next++ % parts != part) return;
        // QEN_DOCWEIGHT_ONLY: the contents whose label holds it, alone.
        const char* only = std::getenv("QEN_DOCWEIGHT_ONLY");
        if (only && *only && content.find(only) == std::string::npos) return;
        std::fprintf(stderr, "%s\n", content.c_str());
        const auto started = std::chrono::steady_clock::now();
        const auto lap = [&](const char* what) {
            std::fprintf(stderr, "  %-32s %7.1f s\n", what,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        };
        const std::string path = filePath("real.kwfx");
        const size_t first = all.size();
        std::vector<Entry> entries;
        for (const int level : {0, 1, 5, 9}) {
            for (const char* password : {"", "pw"}) {
                if (!matrix && (level != 9 || *password)) continue;
                unlink(path.c_str());
                FileSettings settings;
                settings.compressionLevel = level;
                settings.password = password;
                if (!write(path, settings)) fail("cannot write " + content);
                KWFxZipArchive zip;
                zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
                if (*password) zip.SetPassword(password);
                const std::string writer = "SDK level " + std::to_string(level) + (*password ? " AES" : "");
                for (size_t i = 0; i < zip.GetCount(); ++i) {
                    KWFxZipEntryInfo info;
                    zip.GetEntryInfo(i, &info);
                    void* data = nullptr;
                    size_t size = 0;
                    zip.Extract(i, &data, &size);
                    const std::string bytes(static_cast<const char*>(data), size);
                    std::free(data);
                    const uint64_t overhead = info.encryptionMethod == 255 ? 0 : 28;
                    add(content, writer, info.name, bytes,
                        info.compressedSize > overhead ? info.compressedSize - overhead : 0, false);
                }
                zip.Close(KWFxZipArchive::CLOSE_NORMAL);
                if (level == 9 && !*password) entries = qentest::archiveEntries(path);
            }
        }
        unlink(path.c_str());
        lap("written and weighed");
        for (const Entry& e : entries) {
            if (e.bytes.empty()) continue;
            add(content, "zlib -9", e.name, e.bytes, deflate9(e.bytes).size(), false);
            add(content, "libbz2 -9", e.name, e.bytes, bzip2(e.bytes).size(), true);
        }
        // The tree, for the tools.
        const std::string folder = filePath("tree");
        shell("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
        std::set<std::string> made;
        std::map<std::string, const Entry*> byName;
        for (const Entry& e : entries) {
            byName[e.name] = &e;
            for (size_t slash = e.name.find('/'); slash != std::string::npos; slash = e.name.find('/', slash + 1))
                if (made.insert(e.name.substr(0, slash)).second)
                    mkdir((folder + "/" + e.name.substr(0, slash)).c_str(), 0700);
            sessions::writeAll(folder + "/" + e.name, e.bytes);
        }
        const struct {
            const char* writer;
            const char* tool;
            const char* options;
            bool bzip2;
            const char* password;
        } tools[] = {
            {"Info-ZIP -0", "zip", "zip -q -r -0", false, ""},
            {"Info-ZIP -9", "zip", "zip -q -r -9", false, ""},
            {"Info-ZIP -Z bzip2 -9", "zip", "zip -q -r -9 -Z bzip2", true, ""},
            {"7-Zip Copy", "7zz", "7zz a -bd -bso0 -tzip -mm=Copy", false, ""},
            {"7-Zip Deflate -mx=9", "7zz", "7zz a -bd -bso0 -tzip -mm=Deflate -mx=9", false, ""},
            {"7-Zip BZip2 -mx=9", "7zz", "7zz a -bd -bso0 -tzip -mm=BZip2 -mx=9", true, ""},
            {"7-Zip AES-256 Deflate -mx=9", "7zz", "7zz a -bd -bso0 -tzip -mm=Deflate -mx=9 -mem=AES256 -ppw", false,
             "pw"},
            {"7-Zip AES-256 BZip2 -mx=9", "7zz", "7zz a -bd -bso0 -tzip -mm=BZip2 -mx=9 -mem=AES256 -ppw", true, "pw"},
        };
        const std::string zipPath = filePath("tool.zip");
        // QEN_DOCWEIGHT_TOOLS: the re-packs whose writer holds it, alone.
        const char* onlyTools = std::getenv("QEN_DOCWEIGHT_TOOLS");
        for (const auto& tool : tools) {
            if (!have(tool.tool)) continue;
            if (onlyTools && *onlyTools && std::string(tool.writer).find(onlyTools) == std::string::npos) continue;
            unlink(zipPath.c_str());
            int status = 0;
            shell("cd '" + folder + "' && " + tool.options + " ../tool.zip . >/dev/null 2>&1", &status);
            if (status != 0) fail(std::string(tool.writer) + " failed");
            for (const auto& l : listing(zipPath)) {
                const auto e = byName.find(l.first);
                if (e == byName.end() || e->second->bytes.empty()) continue;
                const bool aes = l.second.method == 99;
                const uint64_t packed = aes ? (l.second.compressed > 28 ? l.second.compressed - 28 : 0)
                                            : l.second.compressed;
                const bool bzip2 = aes ? tool.bzip2 : l.second.method == 12;
                add(content, tool.writer, l.first, e->second->bytes, packed, bzip2);
            }
            lap(tool.writer);
            if (opens == 2 || (opens == 1 && tool.bzip2)) {
                const std::string verdict = openWhole(zipPath, tool.password);
                if (!verdict.empty()) refusals.push_back(content + ", " + tool.writer + ": " + verdict);
                lap("opened");
            }
        }
        unlink(zipPath.c_str());
        shell("rm -rf '" + folder + "'");
        // This content's densest block documents as it goes.
        std::map<std::string, const Weighed*> densest;
        for (size_t i = first; i < all.size(); ++i) {
            const Weighed& w = all[i];
            if (w.label.compare(0, 6, "block ") != 0) continue;
            const Weighed*& d = densest[w.label + (w.bzip2 ? ", bzip2" : ", deflate/stored")];
            if (!d || w.density() > d->density()) d = &w;
        }
        for (const auto& d : densest)
            std::fprintf(stderr, "  %-40s %9.1f of %5.0f  %s, %llu bytes\n", d.first.c_str(), d.second->density(),
                         d.second->threshold(), d.second->writer.c_str(),
                         static_cast<unsigned long long>(d.second->size));
    }
};

// A name of each style, numbered where the content needs distinct ones.
std::string styled(const std::string& style, int i) {
    if (style == "distinct") return "View " + std::to_string(i);
    if (style == "equal") return "View";
    if (style == "empty") return "";
    if (style == "one-char") return "v";
    // Long, yet 40,000 states of it stay within a document's 16 MiB.
    if (style == "long") return std::string(250, 'n');
    if (style == "non-ASCII") return "\xce\xa9mega \xe6\x95\xb0\xe6\x8d\xae \xf0\x9f\x9a\x80";
    if (style == "equals") return std::string(256, '=') + std::to_string(i);
    fail("style " + style);
}

const char* const kStyles[] = {"distinct", "equal", "empty", "one-char", "long", "non-ASCII", "equals"};

// A database of one state, node, element and geometry block.
bool writeSmallDatabase(File* file, const std::string& name, int id, const std::string& description = "") {
    PtrRef<Database> database(new Database(file, name.c_str(), id, Database::SIMULATION_TYPE_OTHER,
                                           Database::SOLUTION_TYPE_OTHER, description.c_str()));
    if (database->id() != id) return false;
    PtrRef<StateInfoBlock> states(new StateInfoBlock);
    PtrRef<NodeBlock> nodes(new NodeBlock(1, false));
    PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
    elements->setNodeBlockId(1);
    PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
    return states->addStateInfo(1, "", 0.0f, StateInfoBlock::TIME) && database->writeBlock(states.get()) &&
           nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}) && database->writeBlock(nodes.get()) &&
           elements->addElements(ElementBlock::TRIANGLES, {0, 1, 2}) && database->writeBlock(elements.get()) &&
           geometry->addElementBlock(0, 2, 1) && database->writeBlock(geometry.get());
}

// cases cases over databases databases, names of the style; each case with
// a description and a property set.
std::function<bool(File*)> casesContent(int cases, int databases, const std::string& style) {
    return [=](File* file) {
        for (int d = 0; d < databases; ++d)
            if (!writeSmallDatabase(file, style == "empty" ? "d" : styled(style, d), d)) return false;
        std::vector<PtrRef<Case>> made;
        for (int c = 0; c < cases; ++c) {
            PtrRef<Case> view(new Case(file, styled(style, c).c_str(), c, c % databases));
            view->setDescription("<h1>Stress</h1>");
            PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
            PtrRef<qen::PropertySet> camera(new qen::PropertySet("camera"));
            camera->setValue("projection_type", Variant("ortho"));
            properties->addPropertySet(camera.get());
            if (!view->setProperties(properties.get())) return false;
            made.push_back(view);
        }
        return true;
    };
}

// states states of equal values and names of the style, a group of all; a
// geometry with a part per state, a result and a transformation result
// over every state, part infos of the style.
std::function<bool(File*)> statesContent(int count, const std::string& style) {
    return [=](File* file) {
        PtrRef<Database> database(new Database(file, "Model", 0));
        PtrRef<NodeBlock> nodes(new NodeBlock(1, false));
        PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
        elements->setNodeBlockId(1);
        if (!nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}) || !database->writeBlock(nodes.get()) ||
            !elements->addElements(ElementBlock::TRIANGLES, {0, 1, 2}) || !database->writeBlock(elements.get()))
            return false;
        PtrRef<StateInfoBlock> states(new StateInfoBlock);
        PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
        PtrRef<GeometryInfoBlock> parts(new GeometryInfoBlock(1));
        PtrRef<ResultBlock> result(new ResultBlock(4, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
        result->setName(styled(style, 0).c_str());
        result->setResultId(1);
        result->addAttribute("unit", "MPa");
        PtrRef<TransformationResultBlock> transformation(new TransformationResultBlock(6));
        transformation->setName(styled(style, 0).c_str());
        transformation->setResultId(2);
        PtrRef<ResultValuesBlock> values(new ResultValuesBlock(5, ResultValuesBlock::SCALAR1D, false));
        values->setMapToBlockId(1, Block::NODES);
        PtrRef<TransformationResultValuesBlock> matrices(new TransformationResultValuesBlock(7));
        matrices->setMapToBlockId(2, Block::ELEMENTS);
        std::vector<int> ids;
        for (int s = 1; s <= count; ++s) {
            ids.push_back(s);
            if (!states->addStateInfo(s, styled(style, 0).c_str(), 0.5f, StateInfoBlock::TIME) ||
                !geometry->addElementBlockForState(0, 2, s, 1) || !result->addResultValuesBlock(5, s) ||
                !transformation->addTransformationResultValuesBlock(7, s))
                return false;
            parts->addPartInfo(0, s, styled(style, 0).c_str());
        }
        return values->setResultValues({1.0f, 1.0f, 1.0f}) && states->addGroupInfo(count + 1, styled(style, 0).c_str(), ids) &&
               database->writeBlock(states.get()) && database->writeBlock(geometry.get()) &&
               database->writeBlock(parts.get()) && database->writeBlock(values.get()) &&
               database->writeBlock(result.get()) && database->writeBlock(matrices.get()) &&
               database->writeBlock(transformation.get());
    };
}

// Text full of '=' the library writes in element text and quoted values,
// at sizes too large for the sanitized tests: properties of 30,000 strings
// of 230 '=' and of 245,000 strings of 10 '=', and 3,000 cases whose names
// hold 80 '='. Each as written and re-packed by Info-ZIP (zip -Z bzip2)
// and 7-Zip (BZip2 -mx=9, plain and under AES-256) opens, reads as
// written (case names and property texts), takes an append and reads
// again. Whether all did.
std::string casesAndTexts(const std::string& path, const std::string& password) {
    PtrRef<File> file(new File);
    if (!file->open(path.c_str(), password.c_str())) return "";
    std::string out = std::to_string(file->fileCaseCount()) + " cases\n";
    for (size_t c = 0; c < file->fileCaseCount(); ++c) {
        const Case* view = file->fileCase(c);
        out += view->name().toStdString() + "\n";
        const qen::PropertySetCollection* properties = view->properties();
        for (size_t i = 0; properties && i < properties->count(); ++i) {
            const Variant texts = properties->propertySet(i)->value("visible_set_ids");
            if (texts.type() != Variant::ARRAY) continue;
            for (const Variant& item : texts.getArray()) out += item.getString().toStdString() + " ";
            out += "\n";
        }
    }
    for (size_t t = 0; t < file->userTextFileCount(); ++t) out += file->userTextFileName(t).toStdString() + "\n";
    return file->close() ? out : "";
}

bool equalsRows() {
    struct Row {
        const char* what;
        int cases;
        size_t texts, equals;
    };
    const Row table[] = {
        {"30,000 strings of 230 '='", 1, 30000, 230},
        {"245,000 strings of 10 '='", 1, 245000, 10},
        {"3,000 cases named by 80 '='", 3000, 0, 0},
    };
    const std::string written = filePath("equals.kwfx"), folder = filePath("equals-tree");
    bool all = true;
    std::printf("\n%-30s %-22s %-6s %9s\n", "text full of '='", "packed by", "reads", "CPU s");
    for (const Row& row : table) {
        unlink(written.c_str());
        {
            PtrRef<File> file(new File);
            if (!file->create(written.c_str(), FileSettings()) || !sessions::writeDatabase(file.get(), 0, {0, 0, 0}))
                fail("create");
            std::vector<PtrRef<Case>> made;
            for (int c = 0; c < row.cases; ++c) {
                const std::string name = row.texts ? "View" : std::string(80, '=') + " " + std::to_string(c);
                made.emplace_back(new Case(file.get(), name.c_str(), c, 0));
                if (!row.texts) continue;
                PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
                PtrRef<qen::PropertySet> set(new qen::PropertySet("set_selection"));
                set->setValue("visible_set_ids",
                              Variant(std::vector<Variant>(row.texts, Variant(Str(std::string(row.equals, '=').c_str())))));
                properties->addPropertySet(set.get());
                if (!made.back()->setProperties(properties.get())) fail("properties");
            }
            if (!file->close()) fail("close");
        }
        const std::string expected = casesAndTexts(written, "");
        if (expected.empty()) fail("the archive as written does not open");
        const struct {
            const char* how;
            std::string command;
            const char* password;
        } packs[] = {
            {"as written", "cp '" + written + "' ../packed.kwfx", ""},
            {"zip -Z bzip2", "zip -q -r -Z bzip2 ../packed.kwfx .", ""},
            {"7zz BZip2 -mx=9", "7zz a -bd -bso0 -tzip -mm=BZip2 -mx=9 ../packed.kwfx .", ""},
            {"7zz BZip2 AES-256", "7zz a -bd -bso0 -tzip -mm=BZip2 -mx=9 -mem=AES256 -psecret ../packed.kwfx .",
             "secret"},
        };
        for (const auto& pack : packs) {
            const std::string packed = filePath("packed.kwfx");
            shell("rm -rf '" + folder + "' '" + packed + "' && mkdir -p '" + folder + "' && cd '" + folder +
                  "' && 7zz x -bd -bso0 -y '" + written + "' && " + pack.command);
            const double cpu = cpuSeconds();
            bool ok = casesAndTexts(packed, pack.password) == expected;
            PtrRef<File> file(new File);
            ok = ok && file->openForAppend(packed.c_str(), pack.password) && file->addUserTextFile("more", "appended") &&
                 file->close();
            ok = ok && casesAndTexts(packed, pack.password) == expected + "more\n";
            std::printf("%-30s %-22s %-6s %9.2f\n", row.what, pack.how, ok ? "equal" : "FAILED", cpuSeconds() - cpu);
            std::fflush(stdout);
            all = all && ok;
            unlink(packed.c_str());
        }
    }
    shell("rm -rf '" + folder + "'");
    unlink(written.c_str());
    return all;
}


// blocks blocks: result values blocks alone, or every kind in turn; sets
// sets of names of the style, and one set of groups item groups of equal
// items.
std::function<bool(File*)> blocksContent(int blocks, bool mixed, const std::string& style, int groups) {
    return [=](File* file) {
        if (!writeSmallDatabase(file, "Model", 0)) return false;
        Database* database = file->database(0);
        for (int b = 0; b < blocks; ++b) {
            const int id = 10 + b;
            PtrRef<Block> block;
            switch (mixed ? b % 4 : 0) {
            case 0: {
                PtrRef<ResultValuesBlock> values(new ResultValuesBlock(id, ResultValuesBlock::SCALAR1D, false));
                values->setMapToBlockId(1, Block::NODES);
                values->setResultValues({1.0f, 1.0f, 1.0f});
                block = values.get();
                break;
            }
            case 1: {
                PtrRef<SetBlock> set(new SetBlock(id, false));
                set->setSetName(styled(style, 0).c_str());
                set->setSetId(id);
                set->addItem(0, 2);
                block = set.get();
                break;
            }
            case 2: {
                PtrRef<TransformationResultValuesBlock> matrix(new TransformationResultValuesBlock(id));
                matrix->setMapToBlockId(2, Block::ELEMENTS);
                block = matrix.get();
                break;
            }
            default: {
                PtrRef<NodeBlock> nodes(new NodeBlock(id, false));
                nodes->setNodes(std::vector<float>{0, 0, 0});
                block = nodes.get();
            }
            }
            if (!database->writeBlock(block.get())) return false;
        }
        if (groups > 0) {
            PtrRef<SetBlock> set(new SetBlock(5, false));
            set->setSetName(styled(style, 0).c_str());
            for (int g = 0; g < groups; ++g) {
                PtrRef<SetItemGroup> group(new SetItemGroup);
                group->setBlockType(Block::ELEMENTS);
                group->setBlockId(2);
                group->setItems(std::vector<int>(4, 0));
                set->addItemGroup(group.get());
            }
            if (!database->writeBlock(set.get())) return false;
        }
        return true;
    };
}

// Databases with the longest, most repetitive description.
std::function<bool(File*)> descriptionContent(const std::string& description, int databases) {
    return [=](File* file) {
        for (int d = 0; d < databases; ++d)
            if (!writeSmallDatabase(file, "Model", d, description)) return false;
        return true;
    };
}

// The selection of count equal state ids.
std::function<bool(File*)> selectionContent(size_t count) {
    return [=](File* file) {
        if (!writeSmallDatabase(file, "Model", 0)) return false;
        PtrRef<Case> view(new Case(file, "Selection", 1, 0));
        PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
        PtrRef<qen::PropertySet> states(new qen::PropertySet("state_selection"));
        states->setValue("state_ids", Variant(std::vector<Variant>(count, Variant(7))));
        properties->addPropertySet(states.get());
        return view->setProperties(properties.get());
    };
}

// ------------------------------------------------ the callers' lists

// An archive of one database written through the kernel's blocks: make()
// writes them into it (blocks only the kernel writes: plots, cross
// sections, precomputed items, a state's export information).
bool writeKernel(const std::string& path, const FileSettings& settings,
                 const std::function<bool(KWFxDatabase*)>& make) {
    unlink(path.c_str());
    KWFxAccess access;
    if (!access.Open(KWString(path.c_str()), KW_ZIP_CREATE)) return false;
    access.SetCompressionSettings(settings.compressionLevel, 7, 65536, 65536);
    if (!settings.password.isEmpty() && !access.SetPassword(KWString(settings.password.c_str()))) return false;
    wvk::ref<wvk::XmlDocument> main = access.CreateMainDocument(KWString(L"App"), KWString(L"Vendor"), 1, nullptr);
    KWFxDatabase database(&access);
    const bool made = !main.isNull() && access.WriteXmlFile(KWString(L"KWF.xml"), *main, false) &&
                      database.Create(KWString(L"Model"), 0, KWString(L"src"), KW_FEM_SIMULATION_OTHER,
                                      KW_FEM_SOLUTION_OTHER, KWString(L"")) &&
                      make(&database) && database.WriteTOC();
    return access.Close() && made;
}

std::function<bool(const std::string&, const FileSettings&)> wrapFile(const std::function<bool(File*)>& write) {
    return [=](const std::string& path, const FileSettings& settings) {
        unlink(path.c_str());
        PtrRef<File> file(new File);
        return file->create(path.c_str(), settings) && write(file.get()) && file->close();
    };
}

template <class T>
bool writeKernelBlock(KWFxDatabase* database, T* block) {
    KWRefCountClass::SafeAddRef(block);
    const bool written = block->WriteToDatabase(database);
    KWRefCountClass::SafeRelease(block);
    return written;
}

// A geometry information block of count parts, each addPartInfo(0, 1,
// "Part").
std::function<bool(File*)> equalPartsContent(int count) {
    return [=](File* file) {
        if (!writeSmallDatabase(file, "Model", 0)) return false;
        PtrRef<GeometryInfoBlock> parts(new GeometryInfoBlock(7));
        for (int i = 0; i < count; ++i) parts->addPartInfo(0, 1, "Part");
        return file->database(0)->writeBlock(parts.get());
    };
}

// A geometry block listing the same blocks element blocks (part ids 1 ..
// blocks or none) in each of states states; a result and a transformation
// result naming the same blocks values blocks in each of resultStates
// states (none for 0).
std::function<bool(File*)> perStateContent(int blocks, int states, bool partIds, int resultStates) {
    return [=](File* file) {
        PtrRef<Database> database(new Database(file, "Model", 0));
        PtrRef<NodeBlock> nodes(new NodeBlock(1, false));
        PtrRef<ElementBlock> elements(new ElementBlock(2, false, false));
        elements->setNodeBlockId(1);
        if (!nodes->setNodes(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}) || !database->writeBlock(nodes.get()) ||
            !elements->addElements(ElementBlock::TRIANGLES, {0, 1, 2}) || !database->writeBlock(elements.get()))
            return false;
        PtrRef<StateInfoBlock> stateInfo(new StateInfoBlock);
        for (int s = 1; s <= std::max(states, resultStates); ++s)
            if (!stateInfo->addStateInfo(s, "", 0.0f, StateInfoBlock::TIME)) return false;
        if (!database->writeBlock(stateInfo.get())) return false;
        PtrRef<GeometryBlock> geometry(new GeometryBlock(1));
        PtrRef<ResultBlock> result(new ResultBlock(4, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
        result->setName("Stress");
        result->setResultId(1);
        PtrRef<TransformationResultBlock> transformation(new TransformationResultBlock(6));
        transformation->setName("Move");
        transformation->setResultId(2);
        // Part ids are distinct within a state: 1 .. blocks in each.
        const std::vector<int> ids(blocks, 2);
        std::vector<int> parts;
        for (int p = 1; partIds && p <= blocks; ++p) parts.push_back(p);
        for (int s = 1; s <= states; ++s)
            if (!geometry->setElementBlocksForState(0, ids, s, parts)) return false;
        for (int s = 1; s <= resultStates; ++s)
            if (!result->setResultValuesBlocks(ids, s) || !transformation->setTransformationResultValuesBlocks(ids, s))
                return false;
        return database->writeBlock(geometry.get()) &&
               (resultStates == 0 || (database->writeBlock(result.get()) && database->writeBlock(transformation.get())));
    };
}

// A state information block of states states, each exporting ids equal
// visible set ids and as many equal part flags.
std::function<bool(KWFxDatabase*)> exportInfoContent(int states, int ids) {
    return [=](KWFxDatabase* database) {
        KWFxStateInfoBlock* block = new KWFxStateInfoBlock(nullptr, 1);
        for (int s = 1; s <= states; ++s) {
            KWFxStateInfoItem* item = new KWFxStateInfoItem;
            item->m_id = s;
            item->m_name = KWString(L"State");
            for (int i = 0; i < ids; ++i) {
                item->m_visibleSetIDs.Add(7);
                item->m_partFlags.Add(1);
            }
            if (!block->AddStateInfo(item)) {
                delete item;
                delete block;
                return false;
            }
        }
        return writeKernelBlock(database, block);
    };
}

// A plot of variables equal variables of one value (each names a data file
// of its own), a cross sections block of count equal sections of no
// parameters, a particle trace group of traceCount equal traces.
std::function<bool(KWFxDatabase*)> kernelListsContent(int variables, int count, int traceCount) {
    return [=](KWFxDatabase* database) {
        KWFx2DPlotDataBlock* plot = new KWFx2DPlotDataBlock(nullptr, 1);
        plot->SetPlotName(KWString(L"Plot"));
        KWFxCrossSectionsBlock* sections = new KWFxCrossSectionsBlock(nullptr, 1);
        KWFxPrecomputedParticleTraceGroupBlock* traces = new KWFxPrecomputedParticleTraceGroupBlock(nullptr, 1);
        for (int i = 0; i < variables; ++i) {
            KWFx2DPlotVariable* variable = new KWFx2DPlotVariable;
            variable->m_id = 1;
            variable->m_name = KWString(L"x");
            variable->m_values.Add(0.5f);
            if (!plot->AddVariable(variable)) delete variable;
        }
        for (int i = 0; i < count; ++i) sections->AddCrossSection(new KWFxCrossSection);
        for (int i = 0; i < traceCount; ++i) traces->AddTrace(new KWFxPrecomputedTrace);
        return writeKernelBlock(database, plot) && writeKernelBlock(database, sections) &&
               writeKernelBlock(database, traces);
    };
}

// Precomputed items, cutting planes, isosurfaces and isovolumes of states
// states, each of parts equal parts.
std::function<bool(KWFxDatabase*)> precomputedContent(int states, int parts) {
    return [=](KWFxDatabase* database) {
        KWFxPrecomputedItemBlock* item = new KWFxPrecomputedItemBlock(nullptr, 1);
        KWFxPrecomputedCuttingPlaneBlock* plane = new KWFxPrecomputedCuttingPlaneBlock(nullptr, 1);
        KWFxPrecomputedIsosurfaceBlock* surface = new KWFxPrecomputedIsosurfaceBlock(nullptr, 1);
        KWFxPrecomputedIsovolumeBlock* volume = new KWFxPrecomputedIsovolumeBlock(nullptr, 1);
        for (int s = 0; s < states; ++s) {
            KWFxPrecomputedItemState* itemState = new KWFxPrecomputedItemState;
            KWFxPrecomputedCuttingPlaneState* planeState = new KWFxPrecomputedCuttingPlaneState;
            KWFxPrecomputedSurfaceState* surfaceState = new KWFxPrecomputedSurfaceState;
            KWFxPrecomputedSurfaceState* volumeState = new KWFxPrecomputedSurfaceState;
            itemState->m_id = planeState->m_id = surfaceState->m_id = volumeState->m_id = 1;
            for (int p = 0; p < parts; ++p) {
                itemState->AddPart(new KWFxPrecomputedPart);
                planeState->AddPart(new KWFxPrecomputedCuttingPlanePart);
                surfaceState->AddPart(new KWFxPrecomputedPart);
                volumeState->AddPart(new KWFxPrecomputedPart);
            }
            item->AddState(itemState);
            plane->AddState(planeState);
            surface->AddState(surfaceState);
            volume->AddState(volumeState);
        }
        return writeKernelBlock(database, item) && writeKernelBlock(database, plane) &&
               writeKernelBlock(database, surface) && writeKernelBlock(database, volume);
    };
}

std::function<bool(const std::string&, const FileSettings&)> kernelWriter(
    const std::function<bool(KWFxDatabase*)>& make) {
    return [=](const std::string& path, const FileSettings& settings) { return writeKernel(path, settings, make); };
}

// The callers' lists, equal items at the most items each reaches within a
// document's 16 MiB (a tenth in the quick sweep), written at every level
// and password (matrix) or at level 9 alone; the bzip2 re-packs opened
// whole.
void measureLists(Sweep& s, bool quick) {
    const int scale = quick ? 10 : 1;
    const bool matrix = true;
    // The labels give the whole sweep's sizes.
    const std::string tenth = quick ? " (a tenth)" : "";
    s.measureWritten("list: geometry information of 200,000 equal parts" + tenth, wrapFile(equalPartsContent(200000 / scale)),
                     matrix, 1);
    s.measureWritten("list: the same 40 blocks in each of 10,000 states, part ids; 40 values blocks in 15,500" + tenth,
                     wrapFile(perStateContent(40, 10000 / scale, true, 15500 / scale)), matrix, 1);
    s.measureWritten("list: the same 100 blocks in each of 4,000 states, no part ids; 100 values blocks in 6,300" + tenth,
                     wrapFile(perStateContent(100, 4000 / scale, false, 6300 / scale)), matrix, 1);
    s.measureWritten("list: the same 100 blocks in each of 4,000 states, part ids" + tenth,
                     wrapFile(perStateContent(100, 4000 / scale, true, 0)), matrix, 1);
    s.measureWritten("list: a state exporting 250,000 equal set ids and part flags" + tenth,
                     kernelWriter(exportInfoContent(1, 250000 / scale)), matrix, 1);
    s.measureWritten("list: 3,500 states exporting 100 equal set ids and part flags" + tenth,
                     kernelWriter(exportInfoContent(3500 / scale, 100)), matrix, 1);
    s.measureWritten("list: 2,000 equal plot variables, 520,000 equal sections, 200,000 equal traces" + tenth,
                     kernelWriter(kernelListsContent(2000 / scale, 520000 / scale, 200000 / scale)), matrix, 1);
    s.measureWritten("list: precomputed items of 600 states of 200 equal parts" + tenth,
                     kernelWriter(precomputedContent(600 / scale, 200)), matrix, 1);
    s.measureWritten("list: precomputed items of one state of 110,000 equal parts" + tenth,
                     kernelWriter(precomputedContent(1, 110000 / scale)), matrix, 1);
}

// Each kind's densest document, and whether any real one would be weighed
// or any re-pack of real content did not read whole.
bool sweep(bool quick, int part, int parts) {
    Sweep s;
    s.part = part;
    s.parts = parts;
    const int cases = quick ? 300 : 3000, states = quick ? 2000 : 40000, blocks = quick ? 2000 : 42000;
    // Cases are written at every level and password at a tenth of the count
    // (a close of thousands of cases takes minutes).
    s.measure(std::to_string(cases / 10) + " cases, 4 databases, names distinct",
              casesContent(cases / 10, 4, "distinct"), true, 2);
    for (const char* style : kStyles) {
        const bool first = std::string(style) == "distinct";
        const bool shown = first || std::string(style) == "equals";
        s.measure(std::to_string(cases) + " cases, 4 databases, names " + style, casesContent(cases, 4, style), false,
                  shown ? 1 : 0);
        s.measure(std::to_string(states) + " states, names " + style, statesContent(states, style), first, 1);
    }
    if (!quick) s.measure("4,000 cases, 8 databases, names equal", casesContent(4000, 8, "equal"), false, 0);
    s.measure(std::to_string(blocks) + " result values blocks", blocksContent(blocks, false, "equal", 0), true, 1);
    s.measure(std::to_string(blocks) + " blocks of four kinds, sets named one-char",
              blocksContent(blocks, true, "one-char", 0), false, 1);
    s.measure("list: a set of 40,000 item groups of 4 equal items", blocksContent(0, false, "empty", quick ? 2000 : 40000));
    std::string rules, rows;
    // An open reads at most 64 MiB of documents beyond deflate: four
    // descriptions of some 5.5 MB.
    for (int i = 0; i < (quick ? 10000 : 500000); ++i) rules += "==========\n";
    for (int i = 0; i < (quick ? 3000 : 120000); ++i) rows += "<tr><td>7</td><td>0.5</td><td>1.0</td></tr>";
    s.measure("4 databases, each described by rules of '='", descriptionContent(rules, 4));
    s.measure("4 databases, each described by equal table rows", descriptionContent(rows, 4));
    s.measure("8 databases, no description", descriptionContent("", 8));
    s.measure("properties of 980,000 equal state ids", selectionContent(quick ? 98000 : 980000));
    measureLists(s, quick);

    // The densest of each kind (block documents by type too) and method.
    std::map<std::string, Weighed> densest;
    for (const Weighed& w : s.all) {
        for (const std::string& label : {w.label, std::string(w.label.compare(0, 6, "block ") == 0 ? "block documents" : "")}) {
            if (label.empty()) continue;
            const std::string key = label + (w.bzip2 ? ", bzip2" : ", deflate/stored");
            auto it = densest.find(key);
            // Against its own density: the block kind with the least margin.
            const auto margin = [](const Weighed& x) { return x.density() / x.threshold(); };
            if (it == densest.end() || margin(w) > margin(it->second)) densest[key] = w;
        }
    }
    bool weighed = false;
    std::printf("%-40s %9s %9s %9s %9s %8s  %s\n", "kind, method (densest)", "bytes", "nodes", "stored", "nodes/B",
                "bound/it", "content, writer, entry");
    for (const auto& k : densest) {
        const Weighed& w = k.second;
        const double margin = w.density() > 0 ? w.threshold() / w.density() : 0;
        if (w.density() > w.threshold()) weighed = true;
        std::printf("%-40s %9llu %9llu %9llu %9.3f %8.1f  %s, %s, %s\n", k.first.c_str(),
                    static_cast<unsigned long long>(w.size), static_cast<unsigned long long>(w.nodes),
                    static_cast<unsigned long long>(w.packed), w.density(), margin, w.content.c_str(),
                    w.writer.c_str(), w.entry.c_str());
    }
    for (const std::string& r : s.refusals) std::printf("NOT READ: %s\n", r.c_str());
    std::fflush(stdout);
    // Text full of '=' at its largest (the full sweep only).
    const char* only = std::getenv("QEN_DOCWEIGHT_ONLY");
    return (quick || (only && *only) || equalsRows()) && !weighed && s.refusals.empty();
}

// What the parse of a document of n copies of a piece inside a root costs
// in peak memory per node of its weight (the tree, its import and the
// scan's records).
void perNode() {
    const struct {
        const char* what;
        const char* piece;
    } shapes[] = {
        {"<a/>", "<a/>"},
        {"<a b=\"1\"/>", "<a b=\"1\"/>"},
        {"x<a/>", "x<a/>"},
        {"\\t<Int>5</Int>\\n", "\t<Int>5</Int>\n"},
        {"<a>\\n</a>", "<a>\n</a>"},
        {"<!---->", "<!---->"},
    };
    const size_t n = 250000;
    std::printf("\n%-22s %10s %10s %10s %9s\n", "piece x 250,000", "weight", "peak MB", "bytes/node", "CPU s");
    for (size_t s = 0; s <= sizeof(shapes) / sizeof(shapes[0]); ++s) {
        const bool attributes = s == sizeof(shapes) / sizeof(shapes[0]);
        const auto& shape = shapes[attributes ? 0 : s];
        std::string text = "<r>";
        if (attributes) {
            // One element of many attributes: TinyXML looks each name up
            // among those before it.
            text = "<r";
            for (size_t i = 0; i < 20000; ++i) text += " a" + std::to_string(i) + "=\"\"";
            text += "/>";
        } else {
            for (size_t i = 0; i < n; ++i) text += shape.piece;
            text += "</r>";
        }
        const uint64_t nodes =
            wvk::XmlDocument::parseWeight(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        std::string report;
        qentest::runInMeasuredChild(
            [&] {
                const long before = residentNow();
                const double cpu = cpuSeconds();
                wvk::Array<unsigned char> bytes;
                bytes.assign(reinterpret_cast<const unsigned char*>(text.data()), text.size());
                wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
                const bool ok = doc->parseFromByteArray(bytes);
                const double seconds = cpuSeconds() - cpu;
                char line[160];
                std::snprintf(line, sizeof(line), "%10.1f %10.1f %9.2f%s",
                              (double(qentest::peakResident()) - before) / 1e6,
                              (double(qentest::peakResident()) - before - text.size()) / double(nodes), seconds,
                              ok ? "" : " (failed)");
                return std::string(line);
            },
            &report);
        std::printf("%-22s %10llu %s\n", attributes ? "20,000 attributes" : shape.what,
                    static_cast<unsigned long long>(nodes), report.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "--rows" && mode != "--sweep" && mode != "--quick-sweep" && mode != "--per-node") {
        std::fprintf(stderr, "usage: %s --rows | --sweep | --quick-sweep | --per-node\n", kProgram);
        return 2;
    }
    PtrRef<qen::Instance> instance = initializeLibraries();
    makeDirectory("qen-document-weight");
    std::printf("%s, %s\n\n", kProgram, cpuName().c_str());
    bool ok = true;
    if (mode == "--rows") rows();
    if (mode == "--per-node") perNode();
    // --sweep [part parts]: the contents of one part of parts, for
    // processes side by side.
    const int part = argc > 3 ? std::atoi(argv[2]) : 0, parts = argc > 3 ? std::atoi(argv[3]) : 1;
    if (mode == "--sweep" || mode == "--quick-sweep") ok = sweep(mode == "--quick-sweep", part, parts < 1 ? 1 : parts);
    rmdir(g_directory.c_str());
    if (!ok) std::fprintf(stderr, "%s: a document of the library's own would be weighed\n", kProgram);
    return ok ? 0 : 1;
}
