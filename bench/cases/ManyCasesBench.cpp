// What many cases cost. The main document "KWF.xml" registers every case and
// is never kept in memory: each query reads and parses it anew, each change
// writes it whole again. Opening an archive of n cases therefore parses it
// about 2n times, and a close that registers n new cases n times, each
// parse and write as long as the document has grown: the time of open,
// close and append grows with the square of the cases.
//
// For each count of cases (--cases, by default 200 and 2000) a session is
// timed step by step, its fastest run of --rounds (3):
// - create: File::create, one database with what its close needs, and the
//   cases, each with the id unusedFileCaseId gives;
// - close: the close of that session (each case registered);
// - open: File::open of the archive and its close;
// - append: File::openForAppend, one more case, close.
// Beside each step's time stand the main document's parses it made and the
// parses its steps are specified to make, which it must not exceed:
// create 2 (a new database checks its id and registers), close 1 per case,
// open 4 + 2 per case (the count of databases, per database its entry by
// index and by id, the count of cases, per case the count again and its
// entry), append as open plus 2 (the vendor information read and written)
// and 1 for the case it adds.
//
// Then the same for many databases (--databases, by default 200 and 2000;
// no cases): create (File::create and the databases, each with what its
// close needs), close, open (with its close). A database registers itself
// in the main document when it is constructed: create 2 parses per
// database (its id checked, its registration), close none, open 2 + 2 per
// database.
//
// Then --constructions (4000) new cases with ids from unusedFileCaseId, in a
// file created with one database and nothing else; timed are the
// constructions alone, fastest of the rounds. The session is discarded.
//
// Figures only, no targets: the exit status is 2 when something failed, or
// when a step parsed the main document more often than specified.

#include "KWOKWFxAccess.h"
#include "qen/CoreComponent.h"
#include "qen/LogManager.h"
#include "qen/PtrRef.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"

#include "../common/BenchSupport.h"
#include "../common/SessionSupport.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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
    unsigned long parses = 0;
    unsigned long specified = 0;
};

// Runs the step, keeping its fastest time and its parses of the main
// document (the same in every run).
void timeStep(Step* step, const std::function<bool()>& run) {
    const unsigned long before = KWFxAccess::MainDocumentParses();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = run();
    const auto end = std::chrono::steady_clock::now();
    if (!ok) fail(std::string("step failed: ") + step->name);
    step->seconds = std::min(step->seconds, std::chrono::duration<double>(end - start).count());
    step->parses = KWFxAccess::MainDocumentParses() - before;
}

// A new case with the id the file offers; false when the file did not take
// it.
bool addCase(File* file, std::vector<PtrRef<Case>>* cases) {
    const size_t before = file->fileCaseCount();
    const int id = file->unusedFileCaseId();
    PtrRef<Case> made(new Case(file, ("View " + std::to_string(id)).c_str(), id, 0));
    cases->push_back(made);
    return id >= 0 && file->fileCaseCount() == before + 1;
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
            return file->open(path.c_str()) && file->fileCaseCount() == static_cast<size_t>(n) && file->close();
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
    steps[2].specified = 4 + 2 * static_cast<unsigned long>(n);
    steps[3].specified = steps[2].specified + 2 + 1;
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
    steps[2].specified = 2 + 2 * static_cast<unsigned long>(n);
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
        } else {
            std::fprintf(stderr,
                         "usage: %s [--cases N[,N...]] [--databases N[,N...]] [--rounds R] [--constructions N]\n",
                         kProgram);
            return 2;
        }
        ++i;
    }
    PtrRef<qen::Instance> instance = initializeLibraries();
    makeDirectory("qen-many-cases");
    std::printf("%s, %s; fastest of %ld rounds\n\n", kProgram, cpuName().c_str(), rounds);
    std::printf("%8s  %-7s  %10s  %14s  %14s\n", "cases", "step", "seconds", "parses", "specified");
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
                std::printf("%8ld  %-7s  %10.3f  %14lu  %14lu\n", n, step.name, step.seconds, step.parses,
                            step.specified);
                beyond = beyond || step.parses > step.specified;
            }
            std::fflush(stdout);
            unlink(filePath(std::string(file) + "-" + std::to_string(n) + ".kwfx").c_str());
        }
    };
    Step caseSteps[4] = {{"create"}, {"close"}, {"open"}, {"append"}};
    runCounts(counts, "cases", "cases", caseSteps, 4, [](long n, Step* steps) { sessionRound(n, steps); });
    if (!databases.empty())
        std::printf("\n%8s  %-7s  %10s  %14s  %14s\n", "databases", "step", "seconds", "parses", "specified");
    Step databaseSteps[3] = {{"create"}, {"close"}, {"open"}};
    runCounts(databases, "databases", "databases", databaseSteps, 3,
              [](long n, Step* steps) { databaseRound(n, steps); });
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
