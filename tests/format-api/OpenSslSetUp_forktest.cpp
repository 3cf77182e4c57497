// OpenSSL's set-up under memory failure, each run in a fresh child process:
// the format library's initialize sets OpenSSL up once, and everything it
// fetches there is what the password sessions use afterwards, so memory
// running out in a first key derivation meets no lazy set-up inside
// OpenSSL. The parent never touches OpenSSL: every child starts from a
// process in which nothing of it was set up.

#include "AllocFailureInjector.h"
#include "SessionSweep.h"
#include "TempDir.h"

#include "qen/CoreComponent.h"
#include "qen/kwfx/KWFxComponent.h"

#include <gtest/gtest.h>

#include <openssl/crypto.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace oomsweep;

// Outcomes of a child, as its exit status.
enum Child {
    CHILD_OK = 0,
    CHILD_INIT_FAILED_AGAIN = 10,
    CHILD_SESSION_FAILED,
    CHILD_WRONG_CONTENTS,
    CHILD_STARTED_WITHOUT_INIT,
    CHILD_INIT_FAILED,
    CHILD_THREW
};

qen::Instance* startCore() {
    static qen::PtrRef<qen::Instance> s_instance;
    qen::InitializationOptions options;
    options.setFailedAssertAction(qen::InitializationOptions::CONTINUE);
    s_instance = qen::CoreComponent::initialize(options);
    qen::CoreComponent::logManager()->setDestination(nullptr);
    return s_instance.get();
}

// What a child sends back.
struct Sent {
    long value = 0;
    // A counting run's stretches.
    allocfail::Stretch openSsl, derivation;
};

// Runs body in a child; its exit status, or 128 + the signal that ended it.
// sent carries what the body put there back.
int inChild(const std::function<int(Sent*)>& body, Sent* sent = nullptr) {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        Sent result;
        int status = CHILD_THREW;
        try {
            status = body(&result);
        } catch (...) {
        }
        if (write(channel[1], &result, sizeof(result)) != sizeof(result)) _exit(99);
        _exit(status);
    }
    close(channel[1]);
    Sent result;
    const bool got = read(channel[0], &result, sizeof(result)) == sizeof(result);
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (sent && got) *sent = result;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

const char* const kPassword = "secret pw";
const char* const kNote = "Converged in 12 iterations.";

// A small password session: one user text file, its entry sealed under the
// session's first derived key, and the main document.
Ended createNote(const std::string& path) {
    Calls calls;
    PtrRef<File> file(new File);
    FileSettings settings;
    settings.password = kPassword;
    if (calls.write(file->create(path.c_str(), settings)) && calls.write(file->addUserTextFile("solver", kNote)))
        calls.write(file->close());
    return calls.ended();
}

// The note's archive opens with the password and reads back whole.
bool readsNote(const std::string& path) {
    PtrRef<File> file(new File);
    return file->open(path.c_str(), kPassword) && file->userTextFileCount() == 1 &&
           file->userTextFileContent(0) == Str(kNote) && file->close();
}

// A password session once initialize has said true: the archive is made
// and reads back whole.
int passwordSession(const std::string& path) {
    if (createNote(path) != ALL_TRUE) return CHILD_SESSION_FAILED;
    return readsNote(path) ? CHILD_OK : CHILD_WRONG_CONTENTS;
}

// Each run is a child under the sanitizers, and costs it a start of the
// libraries: the samples are small, and the dense sweeps over whole
// sessions are the sweep program's (bench/oom), in a release build.
//
// Memory running out at allocations of initialize (the first ten that
// OpenSSL makes, where its own set-up starts, as the counting run finds
// them; then a spread over the rest), once and for good:
// initialize says false, or true with OpenSSL ready for a password session.
// After a false, a later initialize succeeds, unless memory ran out inside
// OpenSSL: OpenSSL 3.0 does not retry its own set-up (its default context,
// the names and algorithms its provider registers, its random generator),
// and stays unusable in that process. Then every initialize says false and
// no session starts. Nothing crashes either way.
TEST(OpenSslSetUp, InitializeFailsCleanlyAndALaterOneSucceeds) {
    ASSERT_TRUE(allocfail::reachesOpenSsl());
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    Sent counted;
    ASSERT_EQ(inChild(
                  [](Sent* sent) {
                      qen::Instance* instance = startCore();
                      allocfail::Scope counting(allocfail::COUNT, 0);
                      const bool ok = qen::kwfx::KWFxComponent::initialize(instance);
                      sent->value = allocfail::count();
                      sent->openSsl = allocfail::openSsl();
                      return ok ? 0 : 1;
                  },
                  &counted),
              0);
    const long count = counted.value;
    const allocfail::Stretch setUp = counted.openSsl;
    ASSERT_TRUE(setUp.found()) << "initialize made no allocation inside OpenSSL";
    int unusable = 0;
    for (allocfail::Mode mode : {allocfail::ONCE, allocfail::FROM}) {
        for (long n : sampleOf(count, count / 20 + 1, {{setUp.first, setUp.first + 9, 1}})) {
            Sent openSslUnusable;
            const int status = inChild(
                [&](Sent* unusableHere) {
                    qen::Instance* instance = startCore();
                    bool ok, inOpenSsl;
                    {
                        allocfail::Scope scope(mode, n);
                        ok = qen::kwfx::KWFxComponent::initialize(instance);
                        inOpenSsl = allocfail::failedInOpenSsl();
                    }
                    if (!ok && !qen::kwfx::KWFxComponent::initialize(instance)) {
                        if (!inOpenSsl) return int(CHILD_INIT_FAILED_AGAIN);
                        unusableHere->value = 1;
                        PtrRef<File> file(new File);
                        FileSettings settings;
                        settings.password = kPassword;
                        return file->create(path.c_str(), settings) ? int(CHILD_STARTED_WITHOUT_INIT) : int(CHILD_OK);
                    }
                    return passwordSession(path);
                },
                &openSslUnusable);
            EXPECT_EQ(status, CHILD_OK) << "mode " << mode << ", allocation " << n << " of " << count;
            unusable += openSslUnusable.value != 0;
        }
    }
    std::printf("initialize: %ld allocations, OpenSSL's from %ld to %ld; OpenSSL left unusable in %d runs\n", count,
                setUp.first, setUp.last, unusable);
}

// After a fresh initialize, memory running out at allocations of a small
// password session, where its counting run finds them: every fifth from
// some way before OpenSSL's first allocation in the session (where the
// entry to seal is made, and where OpenSSL was first used before
// initialize set it up) into the first rounds of key derivation (a key per
// entry, derived side by side by the workers), and from the last
// rounds into the cipher's use after them; then a spread over the rest,
// most of it rounds alike. The child ends normally, and a session whose
// calls all said true reads back whole.
TEST(OpenSslSetUp, FirstKeyDerivationUnderMemoryFailure) {
    ASSERT_TRUE(allocfail::watchesKeyDerivation());
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    Sent counted;
    ASSERT_EQ(inChild(
                  [&](Sent* sent) {
                      if (!qen::kwfx::KWFxComponent::initialize(startCore())) return int(CHILD_INIT_FAILED);
                      allocfail::Scope counting(allocfail::COUNT, 0);
                      const Ended created = createNote(path);
                      sent->value = allocfail::count();
                      sent->openSsl = allocfail::openSsl();
                      sent->derivation = allocfail::keyDerivationRounds();
                      return created == ALL_TRUE ? int(CHILD_OK) : int(CHILD_SESSION_FAILED);
                  },
                  &counted),
              0);
    const long count = counted.value;
    const allocfail::Stretch openSsl = counted.openSsl, derivation = counted.derivation;
    ASSERT_TRUE(openSsl.found()) << "the session made no allocation inside OpenSSL";
    ASSERT_TRUE(derivation.found()) << "the session's counting run found no key derivation's rounds";
    const std::vector<Dense> aims = {{openSsl.first - 45, openSsl.first + 30, 5},
                                     {derivation.first - 30, derivation.first + 50, 5},
                                     {derivation.last - 5, derivation.last + 30, 5}};
    const std::vector<long> sample = sampleOf(count, count / 8 + 1, aims);
    for (allocfail::Mode mode : {allocfail::ONCE, allocfail::FROM}) {
        for (long n : sample) {
            const int status = inChild([&](Sent*) {
                if (!qen::kwfx::KWFxComponent::initialize(startCore())) return int(CHILD_INIT_FAILED);
                std::remove(path.c_str());
                Ended created = UNWOUND;
                {
                    allocfail::Scope scope(mode, n);
                    try {
                        created = createNote(path);
                    } catch (const std::bad_alloc&) {
                        // A constructor's own allocation, as documented.
                    }
                }
                if (created != ALL_TRUE) return int(CHILD_OK);
                return readsNote(path) ? int(CHILD_OK) : int(CHILD_WRONG_CONTENTS);
            });
            EXPECT_EQ(status, CHILD_OK) << "mode " << mode << ", allocation " << n << " of " << count;
        }
    }
    std::printf("a password session: %ld allocations, OpenSSL's first %ld, key derivation's rounds from %ld to %ld; "
                "%zu runs per mode\n",
                count, openSsl.first, derivation.first, derivation.last, sample.size());
}

} // namespace
