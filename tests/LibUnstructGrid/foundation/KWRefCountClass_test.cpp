#include "KWRefCountClass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kw_ref_count_class_test {
namespace {

class Counted : public KWRefCountClass {
public:
    explicit Counted(int* destroyed) : m_destroyed(destroyed) {}
    ~Counted() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

class SharedCounted : public KWRefCountClass {
public:
    explicit SharedCounted(std::atomic<int>* destroyed) : m_destroyed(destroyed) {}
    ~SharedCounted() override { m_destroyed->fetch_add(1); }

private:
    std::atomic<int>* m_destroyed;
};

TEST(KWRefCountClass, SafeCallsOnNullDoNothing)
{
    EXPECT_EQ(KWRefCountClass::SafeAddRef(nullptr), 0);
    EXPECT_EQ(KWRefCountClass::SafeRelease(nullptr), 0);
    EXPECT_EQ(KWRefCountClass::SafeGetRefCount(nullptr), 0);
}

TEST(KWRefCountClass, LastReleaseDeletesOnce)
{
    int destroyed = 0;
    Counted* object = new Counted(&destroyed);
    EXPECT_EQ(object->GetRefCount(), 0);
    EXPECT_EQ(object->AddRef(), 1);
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(KWRefCountClass::SafeGetRefCount(object), 1);
    EXPECT_EQ(KWRefCountClass::SafeAddRef(object), 2);
    EXPECT_EQ(KWRefCountClass::SafeRelease(object), 1);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(destroyed, 1);

    // Never referenced: the creator deletes it, and the destructor does not
    // complain.
    Counted* unreferenced = new Counted(&destroyed);
    delete unreferenced;
    EXPECT_EQ(destroyed, 2);
}

TEST(KWRefCountClass, CopiesStartWithoutHolders)
{
    int destroyed = 0;
    Counted a(&destroyed);
    a.AddRef();
    a.AddRef();
    Counted b(a);
    EXPECT_EQ(b.GetRefCount(), 0);
    Counted c(&destroyed);
    c.AddRef();
    c = a;
    EXPECT_EQ(c.GetRefCount(), 1);
    EXPECT_EQ(a.GetRefCount(), 2);
}

TEST(KWRefCountClass, ConcurrentHoldersDeleteExactlyOnce)
{
    int destroyed = 0;
    Counted* object = new Counted(&destroyed);
    object->AddRef(); // kept by the test until the threads are done
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < 20000; ++i) {
                object->AddRef();
                object->Release();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(destroyed, 1);
}

// Two holders of each object release it at the same moment on two threads:
// the one that does not delete must not touch the object after its decrement.
TEST(KWRefCountClass, ConcurrentLastReleasesTouchNothingFreed)
{
    const int n = 20000;
    std::atomic<int> destroyed(0);
    std::vector<SharedCounted*> objects;
    for (int i = 0; i < n; ++i) {
        objects.push_back(new SharedCounted(&destroyed));
        objects.back()->AddRef();
        objects.back()->AddRef();
    }
    std::atomic<int> ones(0);
    std::atomic<int> arrived(0);
    auto releaseAll = [&objects, &ones, &arrived] {
        // Both threads meet before each object so that the releases overlap.
        int round = 0;
        for (SharedCounted* object : objects) {
            round += 2;
            arrived.fetch_add(1);
            while (arrived.load() < round)
                std::this_thread::yield();
            if (object->Release() == 1)
                ones.fetch_add(1);
        }
    };
    std::thread other(releaseAll);
    releaseAll();
    other.join();
    EXPECT_EQ(destroyed.load(), n);
    EXPECT_EQ(ones.load(), n); // exactly one of the two releases saw 1
}

} // namespace
} // namespace kw_ref_count_class_test
