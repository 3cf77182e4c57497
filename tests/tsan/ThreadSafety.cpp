// Run under ThreadSanitizer (its own build, see scripts/test.sh): what the
// libraries promise to be thread-safe is used from several threads at once.
// Reference counts of the kernel, the framework and the public objects; the
// logger's level and destination; the log manager's logger creation and
// branch settings; log call sites. Any report fails the run.

#include "KWRefCountClass.h"
#include "qen/RefCountedObject.h"
#include "wvk/LogDestination.h"
#include "wvk/LogManager.h"
#include "wvk/Logger.h"
#include "wvk/Object.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kThreads = 4;

std::atomic<int> g_deleted(0);

struct KernelObject : KWRefCountClass {
    ~KernelObject() override { g_deleted.fetch_add(1); }
};
struct FrameworkObject : wvk::Object {
    ~FrameworkObject() override { g_deleted.fetch_add(1); }
};
struct PublicObject : qen::RefCountedObject {
    ~PublicObject() override { g_deleted.fetch_add(1); }
};

class CountingDestination : public wvk::LogDestination {
public:
    void log(const wvk::LogEvent&) override { m_count.fetch_add(1); }
    wvk::String targetName() const override { return "Counting"; }
    std::atomic<int> m_count{0};
};

template <class Body>
void runThreads(Body body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(body, t);
    for (std::thread& thread : threads) thread.join();
}

// Every thread takes and drops references, then each releases one of the
// references it was given: the last release deletes, exactly once.
template <class Make, class AddRef, class Release>
bool referenceCounts(const char* what, Make make, AddRef addRef, Release release) {
    const int objects = 2000;
    g_deleted.store(0);
    std::vector<decltype(make())> items;
    for (int i = 0; i < objects; ++i) {
        items.push_back(make());
        for (int t = 0; t < kThreads; ++t) addRef(items.back());
    }
    runThreads([&](int) {
        for (auto* item : items) {
            addRef(item);
            release(item);
        }
        for (auto* item : items) release(item);
    });
    if (g_deleted.load() != objects) {
        std::printf("%s: %d of %d objects deleted\n", what, g_deleted.load(), objects);
        return false;
    }
    return true;
}

bool logging() {
    wvk::ref<wvk::LogManager> manager = new wvk::LogManager;
    wvk::ref<CountingDestination> counting = new CountingDestination;
    manager->setDestination("", counting.p());
    wvk::LogManager::setInstance(manager.p());
    wvk::ref<wvk::Logger> logger = manager->logger("qen.tsan");

    // One logger: its level and destination change while threads log through
    // it, with nothing else ordering the threads.
    std::atomic<int> logged(0);
    std::thread changer([&] {
        for (int i = 0; logged.load(std::memory_order_relaxed) < 4000 || i < 300; ++i) {
            logger->setDestination(i % 3 ? counting.p() : new CountingDestination);
            logger->setLevel(i % 2 ? 1 : 4);
        }
    });
    runThreads([&](int) {
        const wvk::String text("message");
        for (int i = 0; i < 1000; ++i) {
            logger->warning(text);
            logger->debug(text, wvk::CodeLocation());
            logged.fetch_add(1, std::memory_order_relaxed);
        }
    });
    changer.join();

    // The manager: loggers created, looked up and set by branch; call sites.
    std::atomic<bool> done(false);
    std::thread setter([&] {
        for (int i = 0; i < 300; ++i) {
            manager->setLevel("qen", i % 5);
            manager->setDestination("qen.tsan.sub", counting.p());
        }
        done.store(true);
    });
    runThreads([&](int t) {
        const wvk::String text("message");
        const std::string own = "qen.tsan.t" + std::to_string(t);
        for (int rounds = 0; !done.load() || rounds < 100; ++rounds) {
            WVK_LOG_WARNING("qen.tsan.site", wvk::String("site %1").arg(t));
            WVK_LOG_DEBUG("qen.tsan.site", wvk::String("below"));
            manager->logger(wvk::String(own.c_str()))->error(text);
            manager->logger("qen.tsan.sub")->info(text);
        }
    });
    setter.join();
    wvk::LogManager::shutdownInstance();
    return counting->m_count.load() > 0;
}

} // namespace

int main() {
    bool ok = true;
    ok = referenceCounts(
             "KWRefCountClass", [] { return new KernelObject; }, [](KernelObject* o) { o->AddRef(); },
             [](KernelObject* o) { o->Release(); }) &&
         ok;
    ok = referenceCounts(
             "wvk::Object", [] { return new FrameworkObject; }, [](FrameworkObject* o) { o->addRef(); },
             [](FrameworkObject* o) { o->release(); }) &&
         ok;
    ok = referenceCounts(
             "qen::RefCountedObject", [] { return new PublicObject; }, [](PublicObject* o) { o->addRef(); },
             [](PublicObject* o) { o->release(); }) &&
         ok;
    if (!logging()) {
        std::printf("logging: nothing reached the destination\n");
        ok = false;
    }
    std::printf(ok ? "thread safety ok\n" : "thread safety FAILED\n");
    return ok ? 0 : 1;
}
