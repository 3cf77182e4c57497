// What a parse of the archive's documents costs. --rows: archives of one
// database and one case (or 40 cases) with one document padded with empty
// elements ("<a/>") before its root's end tag, packed by bzip2 -9 or deflate
// -9, every other entry deflated, plain and under WinZip AES-256: each open
// (and one fetch of each block) runs in a child of its own, which reports
// its verdict, its peak memory growth and its CPU time. --sweep: the SDK's
// own documents at their largest sizes, as written and re-packed by bzip2 -9
// and deflate -9: what their parse builds per stored byte against the
// bound's density and amounts; the program fails when one would be weighed.
// Then text full of '=' at its largest, as written and re-packed: the
// program fails when one does not read as written or take an append.

#include "ArchiveEntries.h"
#include "KWFxZipArchive.h"
#include "KWFxZipImage.h"
#include "PackedStreams.h"
#include "PeakResident.h"
#include "qen/PropertySet.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "wvk/XmlDocument.h"

#include "../append/ArchiveFiles.h"
#include "../common/BenchSupport.h"
#include "../common/SessionSupport.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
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

// Raw deflate at level 9, as zipfile and Info-ZIP store it.
std::string deflate9(const std::string& data) {
    const std::string packed = qentest::rawDeflate(data, 9, 9);
    if (packed.empty()) fail("deflate failed");
    return packed;
}

std::string bzip2(const std::string& data) {
    const std::string packed = qentest::bzip2(data);
    if (packed.empty()) fail("bzip2 failed");
    return packed;
}

enum Pack { AS_WRITTEN, BZIP2, DEFLATE };

std::string repack(const std::vector<Entry>& entries, const std::string& password, const std::string& padded,
                   Pack padPack) {
    kwfxtest::Zip zip;
    std::vector<std::string> records;
    for (const Entry& e : entries) {
        kwfxtest::Item item(e.name, e.bytes, e.bytes.empty() ? 0 : 8);
        if (!e.bytes.empty()) item.packed = deflate9(e.bytes);
        if (e.name == padded && padPack == BZIP2) {
            item.method = 12;
            item.packed = bzip2(e.bytes);
        }
        item.password = password;
        records.push_back(zip.add(item));
    }
    zip.end(zip.directory(records), records.size());
    return zip.bytes;
}

// "<a/>" n times before the root's end tag.
std::string padded(const std::string& document, size_t n) {
    const size_t end = document.rfind("</");
    if (end == std::string::npos) fail("no end tag");
    std::string pad;
    pad.reserve(4 * n);
    for (size_t i = 0; i < n; ++i) pad += "<a/>";
    return document.substr(0, end) + pad + document.substr(end);
}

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

    struct Row {
        const char* what;
        std::string document;
        size_t pad;
        Pack pack;
        bool forty;
        int fetches = 1;
    };
    const Row table[] = {
        {"Database.xml + 4,000,000 <a/>, bzip2", "Database000/Database.xml", 4000000, BZIP2, false},
        {"KWF.xml + 4,000,000 <a/>, bzip2", "KWF.xml", 4000000, BZIP2, false},
        {"Database.xml + 2,000,000 <a/>, deflate -9", "Database000/Database.xml", 2000000, DEFLATE, false},
        {"nodes block + 2,000,000 <a/>, bzip2", nodesDocument, 2000000, BZIP2, false},
        {"40 cases, each Case.xml + 250,000 <a/>, bzip2", "Case*", 250000, BZIP2, true},
        // Dense, each within a document's most: the open's budget.
        {"40 cases, each Case.xml + 60,000 <a/>, bzip2", "Case*", 60000, BZIP2, true},
        // Each fetch a call of its own, 20 fetches of every block.
        {"nodes block + 120,000 <a/>, bzip2, 20 fetches", nodesDocument, 120000, BZIP2, false, 20},
        {"the base archive", "", 0, AS_WRITTEN, false},
    };
    std::printf("%-48s %-4s %9s  %-8s %7s %11s %9s %7s\n", "row", "aes", "stored", "verdict", "cases", "blocks",
                "peak MB", "CPU s");
    for (const Row& row : table) {
        for (const char* password : {"", "secret"}) {
            std::vector<Entry> entries = row.forty ? many : base;
            std::string image;
            if (row.document == "Case*") {
                // Every case's document padded.
                kwfxtest::Zip zip;
                std::vector<std::string> records;
                for (Entry& e : entries) {
                    kwfxtest::Item item(e.name, e.bytes, e.bytes.empty() ? 0 : 8);
                    if (e.name.compare(0, 4, "Case") == 0 && e.name.size() > 9 &&
                        e.name.compare(e.name.size() - 9, 9, "/Case.xml") == 0) {
                        item.data = padded(e.bytes, row.pad);
                        item.method = 12;
                        item.packed = bzip2(item.data);
                    } else if (!e.bytes.empty()) {
                        item.packed = deflate9(e.bytes);
                    }
                    item.password = password;
                    records.push_back(zip.add(item));
                }
                zip.end(zip.directory(records), records.size());
                image = zip.bytes;
            } else {
                for (Entry& e : entries)
                    if (e.name == row.document) e.bytes = padded(e.bytes, row.pad);
                image = repack(entries, password, row.document, row.pack);
            }
            const std::string path = filePath("row.kwfx");
            sessions::writeAll(path, image);
            const std::string result = measureOpen(path, password, row.fetches);
            std::printf("%-48s %-4s %7.1fKB  %s\n", row.what, *password ? "256" : "-", image.size() / 1e3,
                        result.c_str());
            std::fflush(stdout);
            unlink(path.c_str());
        }
    }
    unlink(one.c_str());
    unlink(forty.c_str());
}

// ---------------------------------------------------------------- sweep

// The density an entry's parse has against the bound's for its method.
struct Weighed {
    std::string what;
    uint64_t nodes = 0, size = 0, packed = 0;
    int method = 8;
    bool listing = false;
    double density() const { return packed ? double(nodes) / double(packed) : 0.0; }
    double threshold() const {
        if (listing)
            return double(method == 12 ? KWFxDocumentCall::DENSE_LISTING_BZIP2_NODES_PER_BYTE
                                       : KWFxDocumentCall::DENSE_LISTING_DEFLATED_NODES_PER_BYTE);
        return double(method == 12 ? KWFxDocumentCall::DENSE_BZIP2_NODES_PER_BYTE
                                   : KWFxDocumentCall::DENSE_DEFLATED_NODES_PER_BYTE);
    }
};

// The documents that list the archive's databases, cases and blocks.
bool isListing(const std::string& name) {
    const auto endsWith = [&](const char* tail) {
        const size_t n = std::strlen(tail);
        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    return name == "KWF.xml" || endsWith("/Database.xml") || endsWith("/Database-TOC.xml") || endsWith("/Case.xml");
}

bool isXml(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0;
}

// The entries' compressed sizes in a ZIP another writer made.
std::vector<Entry> storedSizes(const std::string& path) {
    KWFxZipArchive zip;
    zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
    std::vector<Entry> entries;
    for (size_t i = 0; i < zip.GetCount(); ++i) {
        KWFxZipEntryInfo info;
        zip.GetEntryInfo(i, &info);
        Entry e;
        e.name = info.name;
        e.compressed = info.compressedSize;
        entries.push_back(e);
    }
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    return entries;
}

std::string shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Every XML entry of the archive as written, re-packed by deflate -9 and
// bzip2 -9 (libbz2), by Info-ZIP's zip -Z bzip2 -9 and by 7-Zip's BZip2 -mx=9
// where they are installed.
std::vector<Weighed> weigh(const std::string& label, const std::string& path) {
    std::vector<Weighed> out;
    const std::vector<Entry> entries = qentest::archiveEntries(path);
    const std::string folder = filePath("tree");
    shell("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
    std::map<std::string, uint64_t> nodesOf;
    std::set<std::string> made;
    for (const Entry& e : entries) {
        if (!isXml(e.name)) continue;
        const uint64_t nodes =
            wvk::XmlDocument::parseWeight(reinterpret_cast<const unsigned char*>(e.bytes.data()), e.bytes.size());
        nodesOf[e.name] = nodes;
        const auto add = [&](const char* how, uint64_t packed, int method) {
            Weighed w;
            w.what = label + " " + e.name + " " + how;
            w.nodes = nodes;
            w.size = e.bytes.size();
            w.packed = packed;
            w.method = method;
            w.listing = isListing(e.name);
            out.push_back(w);
        };
        add("as written", e.compressed, 8);
        add("deflate -9", deflate9(e.bytes).size(), 8);
        add("bzip2 -9", bzip2(e.bytes).size(), 12);
        for (size_t slash = e.name.find('/'); slash != std::string::npos; slash = e.name.find('/', slash + 1))
            if (made.insert(e.name.substr(0, slash)).second)
                mkdir((folder + "/" + e.name.substr(0, slash)).c_str(), 0700);
        sessions::writeAll(folder + "/" + e.name, e.bytes);
    }
    const struct {
        const char* how;
        const char* tool;
        std::string command;
    } tools[] = {
        {"zip -Z bzip2 -9", "zip", "cd '" + folder + "' && zip -q -r -9 -Z bzip2 ../tool.zip ."},
        {"7zz BZip2 -mx=9", "7zz", "cd '" + folder + "' && 7zz a -bd -bso0 -tzip -mm=BZip2 -mx=9 ../tool.zip ."},
    };
    for (const auto& tool : tools) {
        if (shell(std::string("command -v ") + tool.tool).empty()) continue;
        const std::string zipPath = filePath("tool.zip");
        unlink(zipPath.c_str());
        shell(tool.command);
        for (const Entry& e : storedSizes(zipPath)) {
            const auto nodes = nodesOf.find(e.name);
            if (nodes == nodesOf.end()) continue;
            Weighed w;
            w.what = label + " " + e.name + " " + tool.how;
            w.nodes = nodes->second;
            w.packed = e.compressed;
            w.method = 12;
            w.listing = isListing(e.name);
            out.push_back(w);
        }
        unlink(zipPath.c_str());
    }
    shell("rm -rf '" + folder + "'");
    return out;
}

void writeCases(const std::string& path, int cases) {
    unlink(path.c_str());
    PtrRef<File> file(new File);
    if (!file->create(path.c_str(), FileSettings()) || !sessions::writeDatabase(file.get(), 0, {0, 0, 0}))
        fail("create");
    std::vector<PtrRef<Case>> made;
    for (int c = 0; c < cases; ++c) {
        PtrRef<Case> view(new Case(file.get(), ("View " + std::to_string(c)).c_str(), c, 0));
        view->setDescription("<h1>Stress</h1>");
        made.push_back(view);
    }
    if (!file->close()) fail("close");
}

void writeSelection(const std::string& path, size_t ids) {
    unlink(path.c_str());
    PtrRef<File> file(new File);
    if (!file->create(path.c_str(), FileSettings()) || !sessions::writeDatabase(file.get(), 0, {0, 0, 0}))
        fail("create");
    PtrRef<Case> view(new Case(file.get(), "Selection", 1, 0));
    PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
    PtrRef<qen::PropertySet> states(new qen::PropertySet("state_selection"));
    states->setValue("state_ids", Variant(std::vector<Variant>(ids, Variant(7))));
    properties->addPropertySet(states.get());
    if (!view->setProperties(properties.get())) fail("properties");
    if (!file->close()) fail("close");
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

// Each kind's densest entry, and whether any would be weighed.
bool sweep() {
    std::vector<Weighed> all;
    const std::string path = filePath("real.kwfx");
    std::fprintf(stderr, "writing 3,000 cases\n");
    writeCases(path, 3000);
    for (const Weighed& w : weigh("3,000 cases:", path)) all.push_back(w);
    for (const std::pair<int, int>& shape : std::vector<std::pair<int, int>>{{200, 20}, {1000, 40}}) {
        std::fprintf(stderr, "writing %d states x %d results\n", shape.first, shape.second);
        unlink(path.c_str());
        if (!writeManyResultsArchive(path, shape.first, shape.second)) fail("many results");
        const std::string label = std::to_string(shape.first) + " x " + std::to_string(shape.second) + ":";
        for (const Weighed& w : weigh(label, path)) all.push_back(w);
    }
    for (size_t ids : {size_t(20000), size_t(100000)}) {
        std::fprintf(stderr, "writing %zu state ids\n", ids);
        writeSelection(path, ids);
        for (const Weighed& w : weigh(std::to_string(ids) + " ids:", path)) all.push_back(w);
    }
    unlink(path.c_str());

    // The densest of each document kind and packing.
    std::map<std::string, Weighed> densest;
    for (const Weighed& w : all) {
        std::string kind = w.what;
        // "<label> <name> <how>": the kind of name (block documents as one).
        const size_t first = kind.find(": ");
        const std::string label = kind.substr(0, first);
        std::string rest = kind.substr(first + 2);
        const size_t space = rest.find(' ');
        std::string name = rest.substr(0, space);
        const std::string how = rest.substr(space + 1);
        if (name.find("Database.xml") != std::string::npos)
            name = "Database.xml";
        else if (name.find("Database-TOC.xml") != std::string::npos)
            name = "Database-TOC.xml";
        else if (name.find("Case.xml") != std::string::npos)
            name = "Case.xml";
        else if (name.find("KWFxProperties.xml") != std::string::npos)
            name = "KWFxProperties.xml";
        else if (name != "KWF.xml")
            name = "block documents";
        const std::string key = label + ": " + name + ", " + how;
        auto it = densest.find(key);
        if (it == densest.end() || w.density() > it->second.density()) densest[key] = w;
    }
    bool weighed = false;
    std::printf("%-62s %9s %11s %9s %10s %9s %9s\n", "documents (densest of each)", "bytes", "nodes", "stored",
                "nodes/B", "bound/it", "nodes/max");
    for (const auto& k : densest) {
        const Weighed& w = k.second;
        const double margin = w.density() > 0 ? w.threshold() / w.density() : 0;
        if (w.density() > w.threshold()) weighed = true;
        std::printf("%-62s %9llu %11llu %9llu %10.2f %9.1f %9.3f\n", k.first.c_str(),
                    static_cast<unsigned long long>(w.size), static_cast<unsigned long long>(w.nodes),
                    static_cast<unsigned long long>(w.packed), w.density(), margin,
                    double(w.nodes) / double(KWFxDocumentCall::DENSE_DOCUMENT_MAX));
    }
    std::fflush(stdout);
    return equalsRows() && !weighed;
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
    if (mode != "--rows" && mode != "--sweep" && mode != "--per-node") {
        std::fprintf(stderr, "usage: %s --rows | --sweep | --per-node\n", kProgram);
        return 2;
    }
    PtrRef<qen::Instance> instance = initializeLibraries();
    makeDirectory("qen-document-weight");
    std::printf("%s, %s\n\n", kProgram, cpuName().c_str());
    bool ok = true;
    if (mode == "--rows") rows();
    if (mode == "--per-node") perNode();
    if (mode == "--sweep") ok = sweep();
    rmdir(g_directory.c_str());
    if (!ok) std::fprintf(stderr, "%s: a document of the library's own would be weighed\n", kProgram);
    return ok ? 0 : 1;
}
