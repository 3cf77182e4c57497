// What many cases cost. The main document "KWF.xml" registers every case.
// Each change reads and parses it and writes it whole again, so a close that
// registers n new cases parses it n times, each parse and write as long as
// the document has grown: the time of close and append grows with the
// square of the cases. A query reads and parses it too, but the queries of
// one call (an open asks about twice per case) are answered from the call's
// parse until the session writes it: an open parses it once.
//
// For each count of cases (--cases, by default 200 and 2000) a session is
// timed step by step, its fastest run of --rounds (3), in seconds of wall
// clock and of the process's CPU:
// - create: File::create, one database with what its close needs, and the
//   cases, each with the id unusedFileCaseId gives (with --described, each
//   with a description and a property set, as real cases have);
// - close: the close of that session (each case registered);
// - open: File::open of the archive, each case's description and
//   properties read, and its close;
// - append: File::openForAppend, one more case, close.
// Beside each step's times stand the main document's parses it made and
// the parses its steps are specified to make, which it must not exceed:
// create 2 (a new database checks its id and registers), close 1 per case,
// open 1, append 3 (the open's parse, the vendor information read and
// written, the open's parse again after that write) and 1 for the case it
// adds.
//
// Then the same for many databases (--databases, by default 200 and 2000;
// no cases): create (File::create and the databases, each with what its
// close needs), close, open (with its close). A database registers itself
// in the main document when it is constructed: create 2 parses per
// database (its id checked, its registration), close none, open 1.
//
// Then 40 cases (each with a description and a property set) whose main
// document is padded before its root's end tag with --padded (100,000)
// empty elements, each followed by a random letter, and again with as many
// elements in groups followed by a random letter, the largest groups that
// stay under the density of the documents that list cases; every entry
// deflated -9 by another writer: the open (its cases read) and its close,
// the verdict, the parses, the document's nodes per stored byte, and the
// process's CPU.
//
// Then --constructions (4000) new cases with ids from unusedFileCaseId, in a
// file created with one database and nothing else; timed are the
// constructions alone, fastest of the rounds. The session is discarded.
//
// Figures only, no targets: the exit status is 2 when something failed, or
// when a step parsed the main document more often than specified.

#include "ArchiveEntries.h"
#include "KWFxZipImage.h"
#include "KWOKWFxAccess.h"
#include "PackedStreams.h"
#include "qen/CoreComponent.h"
#include "qen/LogManager.h"
#include "qen/PropertySet.h"
#include "qen/PtrRef.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "wvk/XmlDocument.h"

#include "../common/BenchSupport.h"
#include "../common/SessionSupport.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

using qen::PtrRef;
using namespace qen::kwfx;
using namespace bench;

const char bench::kProgram[] = "qen_bench_many_cases";

namespace {

struct Step {
    const char* name;
    double seconds = 1e300; // fastest run
    double cpuSeconds = 1e300; // the process's CPU in the fastest run
    unsigned long parses = 0;
    unsigned long specified = 0;
};

// Cases get a description and a property set.
bool g_described = false;

// Runs the step, keeping its fastest time and its parses of the main
// document (the same in every run).
void timeStep(Step* step, const std::function<bool()>& run) {
    const unsigned long before = KWFxAccess::MainDocumentParses();
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = run();
    const auto end = std::chrono::steady_clock::now();
    const std::clock_t cpuEnd = std::clock();
    if (!ok) fail(std::string("step failed: ") + step->name);
    const double seconds = std::chrono::duration<double>(end - start).count();
    if (seconds < step->seconds) {
        step->seconds = seconds;
        step->cpuSeconds = static_cast<double>(cpuEnd - cpuStart) / CLOCKS_PER_SEC;
    }
    step->parses = KWFxAccess::MainDocumentParses() - before;
}

// A new case with the id the file offers; false when the file did not take
// it.
bool addCase(File* file, std::vector<PtrRef<Case>>* cases) {
    const size_t before = file->fileCaseCount();
    const int id = file->unusedFileCaseId();
    PtrRef<Case> made(new Case(file, ("View " + std::to_string(id)).c_str(), id, 0));
    cases->push_back(made);
    if (g_described) {
        made->setDescription(("<h1>View " + std::to_string(id) + "</h1><p>Stress at the end of the load.</p>").c_str());
        PtrRef<qen::PropertySetCollection> properties(new qen::PropertySetCollection);
        PtrRef<qen::PropertySet> camera(new qen::PropertySet("camera"));
        camera->setValue("projection_type", qen::Variant("ortho"));
        properties->addPropertySet(camera.get());
        if (!made->setProperties(properties.get())) return false;
    }
    return id >= 0 && file->fileCaseCount() == before + 1;
}

// Every case's description and properties, as a reader takes them.
bool readCases(const File& file) {
    for (size_t i = 0; i < file.fileCaseCount(); ++i) {
        const Case* view = file.fileCase(i);
        if (!view) return false;
        if (g_described && (view->description().isEmpty() || !view->properties())) return false;
    }
    return true;
}

// One round of the four steps over an archive of n cases.
void sessionRound(long n, Step steps[4]) {
    const std::string path = filePath("cases-" + std::to_string(n) + ".kwfx");
    unlink(path.c_str());
    {
        std::vector<PtrRef<Case>> cases;
        PtrRef<File> file(new File);
        timeStep(&steps[0], [&] {
            if (!file->create(path.c_str(), FileSettings()) || !sessions::writeDatabase(file.get(), 0, {0, 0, 0}))
                return false;
            for (long i = 0; i < n; ++i)
                if (!addCase(file.get(), &cases)) return false;
            return true;
        });
        timeStep(&steps[1], [&] { return file->close(); });
    }
    {
        PtrRef<File> file(new File);
        timeStep(&steps[2], [&] {
            return file->open(path.c_str()) && file->fileCaseCount() == static_cast<size_t>(n) && readCases(*file) &&
                   file->close();
        });
    }
    {
        std::vector<PtrRef<Case>> cases;
        PtrRef<File> file(new File);
        timeStep(&steps[3], [&] {
            return file->openForAppend(path.c_str()) && file->fileCaseCount() == static_cast<size_t>(n) &&
                   addCase(file.get(), &cases) && file->close();
        });
    }
    steps[0].specified = 2;
    steps[1].specified = static_cast<unsigned long>(n);
    steps[2].specified = 1;
    steps[3].specified = 3 + 1;
}

// One round of create, close and open over an archive of n databases.
void databaseRound(long n, Step steps[3]) {
    const std::string path = filePath("databases-" + std::to_string(n) + ".kwfx");
    unlink(path.c_str());
    {
        PtrRef<File> file(new File);
        timeStep(&steps[0], [&] {
            if (!file->create(path.c_str(), FileSettings())) return false;
            for (long i = 0; i < n; ++i)
                if (!sessions::writeDatabase(file.get(), static_cast<int>(i), {0, 0, 0})) return false;
            return true;
        });
        timeStep(&steps[1], [&] { return file->close(); });
    }
    {
        PtrRef<File> file(new File);
        timeStep(&steps[2], [&] {
            return file->open(path.c_str()) && file->databaseCount() == static_cast<size_t>(n) && file->close();
        });
    }
    steps[0].specified = 2 * static_cast<unsigned long>(n);
    steps[1].specified = 0;
    steps[2].specified = 1;
}

// The constructions of count new cases, in seconds. The session is then
// discarded: its database has no blocks, so the release's close fails at it
// before any case is registered.
double constructions(long count) {
    const std::string path = filePath("constructions.kwfx");
    std::vector<PtrRef<Case>> cases;
    cases.reserve(static_cast<size_t>(count));
    PtrRef<File> file(new File);
    if (!file->create(path.c_str(), FileSettings())) fail("cannot create " + path);
    PtrRef<Database> database(new Database(file.get(), "Model", 0));
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i)
        if (!addCase(file.get(), &cases)) fail("construction failed");
    const auto end = std::chrono::steady_clock::now();
    qen::CoreComponent::logManager()->setLevel("", 0);
    file = PtrRef<File>();
    qen::CoreComponent::logManager()->setLevel("", 2);
    return std::chrono::duration<double>(end - start).count();
}

// The document with n "<a/>" in groups of group, each group followed by a
// random letter, before its root's end tag.
std::string paddedDocument(const std::string& document, long n, long group) {
    const size_t end = document.rfind("</");
    if (end == std::string::npos) fail("no end tag");
    std::mt19937 random(7);
    std::string pad;
    for (long i = 0; i < n; ++i) {
        pad += "<a/>";
        if ((i + 1) % group == 0) pad += static_cast<char>('a' + random() % 26);
    }
    return document.substr(0, end) + pad + document.substr(end);
}

uint64_t weightOf(const std::string& document) {
    return wvk::XmlDocument::parseWeight(reinterpret_cast<const unsigned char*>(document.data()), document.size());
}

// 40 cases, the main document padded with n "<a/>" in groups of group (0:
// the largest under the density of listing documents), each group followed
// by a random letter, re-packed (deflate -9); the open with its cases read,
// and its close.
void paddedRow(long n, long group) {
    const std::string written = filePath("padded-written.kwfx");
    const std::string path = filePath("padded.kwfx");
    {
        std::vector<PtrRef<Case>> cases;
        PtrRef<File> file(new File);
        if (!file->create(written.c_str(), FileSettings()) || !sessions::writeDatabase(file.get(), 0, {0, 0, 0}))
            fail("cannot write " + written);
        for (int i = 0; i < 40; ++i)
            if (!addCase(file.get(), &cases)) fail("cannot add a case");
        if (!file->close()) fail("cannot close " + written);
    }
    kwfxtest::Zip zip;
    std::vector<std::string> records;
    uint64_t nodes = 0, stored = 0;
    for (const qentest::ArchiveEntry& e : qentest::archiveEntries(written)) {
        kwfxtest::Item item(e.name, e.bytes, e.bytes.empty() ? 0 : 8);
        if (e.name == "KWF.xml") {
            for (long g = 64; group == 0 && g >= 1; --g) {
                const std::string document = paddedDocument(e.bytes, n, g);
                if (weightOf(document) <= qentest::rawDeflate(document, 9, 9).size() *
                                              KWFxDocumentCall::DENSE_MAIN_DEFLATED_NODES_PER_BYTE)
                    group = g;
            }
            item.data = paddedDocument(e.bytes, n, std::max(group, 1L));
            nodes = weightOf(item.data);
        }
        if (!item.data.empty()) item.packed = qentest::rawDeflate(item.data, 9, 9);
        if (e.name == "KWF.xml") stored = item.packed.size();
        records.push_back(zip.add(item));
    }
    zip.end(zip.directory(records), records.size());
    sessions::writeAll(path, zip.bytes);
    unlink(written.c_str());

    PtrRef<File> file(new File);
    const unsigned long parsesBefore = KWFxAccess::MainDocumentParses();
    const std::clock_t cpuStart = std::clock();
    const bool opened = file->open(path.c_str()) && file->fileCaseCount() == 40 && readCases(*file);
    file->close();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    std::printf("40 cases, KWF.xml + %ld <a/> with a letter after each %ld, deflate -9 (%.1f KB, %.1f nodes a "
                "byte): %s, %lu parses, %.3f s CPU\n",
                n, group, stored / 1e3, stored ? double(nodes) / double(stored) : 0.0, opened ? "opens" : "refused",
                KWFxAccess::MainDocumentParses() - parsesBefore, cpu);
    std::fflush(stdout);
    unlink(path.c_str());
}

std::vector<long> parseCounts(const std::string& text, const char* what) {
    std::vector<long> counts;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        counts.push_back(parseCount(text.substr(at, comma - at), what, 1, 100000));
        at = comma + 1;
    }
    return counts;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<long> counts = {200, 2000};
    std::vector<long> databases = {200, 2000};
    long rounds = 3;
    long constructed = 4000;
    long padded = 100000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--cases") {
            counts = parseCounts(value, "count of cases");
        } else if (arg == "--databases") {
            databases = parseCounts(value, "count of databases");
        } else if (arg == "--rounds") {
            rounds = parseCount(value, "rounds", 1, 100);
        } else if (arg == "--constructions") {
            constructed = parseCount(value, "constructions", 0, 1000000);
        } else if (arg == "--padded") {
            padded = parseCount(value, "padding", 0, 10000000);
        } else if (arg == "--described") {
            g_described = true;
            continue;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--cases N[,N...]] [--databases N[,N...]] [--rounds R] [--constructions N] "
                         "[--padded N] [--described]\n",
                         kProgram);
            return 2;
        }
        ++i;
    }
    PtrRef<qen::Instance> instance = initializeLibraries();
    makeDirectory("qen-many-cases");
    std::printf("%s, %s; fastest of %ld rounds\n\n", kProgram, cpuName().c_str(), rounds);
    std::printf("%8s  %-7s  %10s  %10s  %14s  %14s\n", "cases", "step", "seconds", "cpu", "parses", "specified");
    std::fflush(stdout);
    bool beyond = false;
    // Each count's rounds, then its steps' fastest times and parse counts;
    // the archive goes before the next count.
    const auto runCounts = [&](const std::vector<long>& ns, const char* what, const char* file, Step* steps,
                               size_t stepCount, const std::function<void(long, Step*)>& round) {
        for (const long n : ns) {
            for (size_t i = 0; i < stepCount; ++i) steps[i] = Step{steps[i].name};
            for (long r = 1; r <= rounds; ++r) {
                std::fprintf(stderr, "%ld %s: round %ld of %ld\n", n, what, r, rounds);
                round(n, steps);
            }
            for (size_t i = 0; i < stepCount; ++i) {
                const Step& step = steps[i];
                std::printf("%8ld  %-7s  %10.3f  %10.3f  %14lu  %14lu\n", n, step.name, step.seconds, step.cpuSeconds,
                            step.parses, step.specified);
                beyond = beyond || step.parses > step.specified;
            }
            std::fflush(stdout);
            unlink(filePath(std::string(file) + "-" + std::to_string(n) + ".kwfx").c_str());
        }
    };
    Step caseSteps[4] = {{"create"}, {"close"}, {"open"}, {"append"}};
    runCounts(counts, "cases", "cases", caseSteps, 4, [](long n, Step* steps) { sessionRound(n, steps); });
    if (!databases.empty())
        std::printf("\n%8s  %-7s  %10s  %10s  %14s  %14s\n", "databases", "step", "seconds", "cpu", "parses",
                    "specified");
    Step databaseSteps[3] = {{"create"}, {"close"}, {"open"}};
    runCounts(databases, "databases", "databases", databaseSteps, 3,
              [](long n, Step* steps) { databaseRound(n, steps); });
    if (padded > 0) {
        std::printf("\n");
        paddedRow(padded, 1);
        paddedRow(padded, 0);
    }
    if (constructed > 0) {
        double fastest = 1e300;
        for (long r = 1; r <= rounds; ++r) fastest = std::min(fastest, constructions(constructed));
        std::printf("\n%ld new cases with ids from unusedFileCaseId: %.3f s\n", constructed, fastest);
        unlink(filePath("constructions.kwfx").c_str());
    }
    rmdir(g_directory.c_str());
    if (beyond) fail("a step parsed the main document more often than specified");
    return 0;
}
