// Memory running out at each allocation of a session in turn, once and for
// good: every call gives its failure value or succeeds, and the path holds
// what the calls' results promise.

#include "FormatApiTestSupport.h"
#include "SessionSweep.h"
#include "TempDir.h"

#include "qen/CoreComponent.h"
#include "qen/LogManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>

namespace sessions_oomtest {
namespace {

using namespace oomsweep;

// The libraries' failures are logged by the thousand here.
class Quiet {
public:
    Quiet() { qen::CoreComponent::logManager()->setDestination(nullptr); }
    ~Quiet() { qen::CoreComponent::logManager()->setDestination(nullptr); }
};

struct Sweep {
    const char* name;
    // Runs the session on the path; a read gives what it read in contents.
    std::function<Ended(const std::string&, Contents* contents)> session;
    bool writes;
};

// Every step-th allocation of the session failed (ONCE), or memory
// exhausted from it on (FROM). Two stretches, found by the run without
// failure, are taken at a step that fails at least kStretchRuns of their
// allocations: the call that opened the archive (create, open or
// openForAppend; one that fails after the archive was opened must discard
// it, and create's last allocations, its main document, are where that
// shows) and a write's close (where the archive is written). The Release
// sweep (bench/oom) fails every allocation of the same sessions, malloc's
// too; this keeps a sample under the sanitizers.
const long kStretchRuns = 32;

// The allocations from first to last at a step of at most step that takes
// kStretchRuns of them; FROM starts half a step after ONCE, so that the two
// modes fail different ones.
Dense stretch(long first, long last, long step, allocfail::Mode mode) {
    const long length = last - first + 1;
    const long at = std::max(1L, std::min(step, (length + kStretchRuns - 1) / kStretchRuns));
    return Dense{first + (mode == allocfail::FROM ? at / 2 : 0), last, at};
}

void sweep(const Sweep& s, allocfail::Mode mode, long step) {
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    formatapitest::instance();
    // QEN_OOM_LOG=1 keeps the log, QEN_OOM_FIRST=n starts at the n-th
    // allocation: to follow one run.
    const char* first = std::getenv("QEN_OOM_FIRST");
    std::unique_ptr<Quiet> quiet(std::getenv("QEN_OOM_LOG") ? nullptr : new Quiet);
    ASSERT_EQ(createBeam(path), ALL_TRUE);
    const std::string old = TempDir::read(path);
    const Contents oldContents = readContents(path);
    ASSERT_TRUE(oldContents.readAll);

    // The run without failure: what every run whose calls all said true
    // must write, and where its stretches lie.
    long count = 0;
    marks() = Marks();
    {
        allocfail::Scope counting(allocfail::COUNT, 0);
        Contents read;
        ASSERT_EQ(s.session(path, &read), ALL_TRUE);
        count = allocfail::count();
    }
    const Marks found = marks();
    const std::vector<std::string> expected = directory(path);
    const Contents expectedContents = readContents(path);
    ASSERT_TRUE(expectedContents.readAll);
    ASSERT_GT(count, 0);
    ASSERT_GT(found.opened, 0) << s.name << ": the archive was opened without an allocation";
    std::vector<Dense> dense = {stretch(1, found.opened, step, mode)};
    if (s.writes) {
        ASSERT_GE(found.closing, found.opened);
        ASSERT_LT(found.closing, count) << s.name << ": the close made no allocation";
        dense.push_back(stretch(found.closing + 1, count, step, mode));
    }

    int failures = 0;
    for (long n : sampleOf(count, step, dense)) {
        if (first && n < std::atol(first)) continue;
        if (failures >= 5) break;
        dir.write("a.kwfx", old);
        Ended ended;
        Contents read;
        {
            allocfail::Scope scope(mode, n);
            try {
                ended = s.session(path, &read);
            } catch (const std::bad_alloc&) {
                ended = UNWOUND;
            }
        }
        const std::string at = std::string(s.name) + ", allocation " + std::to_string(n) +
                               (mode == allocfail::ONCE ? " failed" : " on failed");
        const std::string now = TempDir::read(path);
        bool ok = true;
        if (ended == ALL_TRUE) {
            if (s.writes) ok = directory(path) == expected;
            if (!ok) ADD_FAILURE() << at << ": every call said true, but the archive differs";
        } else if (ended == WRITE_FAILED || ended == UNWOUND) {
            ok = now == old;
            if (!ok) ADD_FAILURE() << at << (ended == UNWOUND ? ": the file was released while unwinding"
                                                    : ": a write failed and the file was released")
                              << ", but the archive changed";
        } else if (now != old) {
            const Contents contents = readContents(path);
            ok = contents.readAll;
            if (!ok) ADD_FAILURE() << at << ": a call failed and the archive changed into one that does not read";
        }
        // An open that said true holds every database and case of the
        // archive.
        if (read.opened && (read.databases != oldContents.databases || read.cases != oldContents.cases)) {
            ok = false;
            ADD_FAILURE() << at << ": the open said true with " << read.databases << " databases and " << read.cases
                          << " cases of " << oldContents.databases << " and " << oldContents.cases;
        }
        const std::vector<std::string> names = folderNames(dir.path());
        if (names.size() != 1) {
            ok = false;
            ADD_FAILURE() << at << ": " << names.size() << " names left in the folder";
        }
        if (!ok) ++failures;
    }
}

Ended readSession(const std::string& path, Contents* contents) {
    *contents = readContents(path);
    return contents->readAll ? ALL_TRUE : OTHER_FAILED;
}

// Opens and closes, reading nothing.
Ended openSession(const std::string& path, Contents* contents) {
    PtrRef<File> file(new File);
    contents->opened = opened(file->open(path.c_str()));
    if (!contents->opened) return OTHER_FAILED;
    contents->databases = file->databaseCount();
    contents->cases = file->fileCaseCount();
    return closeFile(file.get()) ? ALL_TRUE : OTHER_FAILED;
}

// Opens for append and closes, adding nothing.
Ended appendNothing(const std::string& path, Contents* contents) {
    Calls calls;
    PtrRef<File> file(new File);
    contents->opened = opened(file->openForAppend(path.c_str()));
    if (!calls.write(contents->opened)) return calls.ended();
    contents->databases = file->databaseCount();
    contents->cases = file->fileCaseCount();
    calls.write(closeFile(file.get()));
    return calls.ended();
}

const Sweep kSweeps[] = {
    {"create", [](const std::string& p, Contents*) { return createBeam(p); }, true},
    {"append_a_state", [](const std::string& p, Contents*) { return appendState(p); }, true},
    {"read", readSession, false},
    {"open", openSession, false},
    {"append_nothing", appendNothing, true},
};

class SessionSweep : public ::testing::TestWithParam<int> {};

TEST_P(SessionSweep, EachAllocationFailedOnce) {
    sweep(kSweeps[GetParam()], allocfail::ONCE, 17);
}

TEST_P(SessionSweep, MemoryExhaustedFromEachAllocationOn) {
    sweep(kSweeps[GetParam()], allocfail::FROM, 31);
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionSweep, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) { return kSweeps[info.param].name; });

} // namespace
} // namespace sessions_oomtest
