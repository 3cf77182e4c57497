/*
 * Checks the reference counting of wvk::Object by hand, through wvk::ref, and from several threads
 * at once. A probe object counts its own deletions in a variable of the test.
 */
#include "wvk/Object.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace object_test {
namespace {

// The counter belongs to the test and must outlive the probe, whose destructor writes to it.
struct Probe : wvk::Object {
    explicit Probe(int* deleted) : m_deleted(deleted) {}
    ~Probe() override { ++*m_deleted; }
    int* m_deleted;
};

TEST(Object, ReleaseDeletesOnlyAtZero) {
    int deleted = 0;
    Probe* p = new Probe(&deleted);
    // A new object has no owner yet. Both calls return the new count, and the release that returns
    // 0 has deleted the object.
    EXPECT_EQ(p->refCount(), 0);
    EXPECT_EQ(p->addRef(), 1);
    EXPECT_EQ(p->addRef(), 2);
    EXPECT_EQ(p->release(), 1);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(p->release(), 0);
    EXPECT_EQ(deleted, 1);
}

TEST(Object, RefSelfAssignmentKeepsObject) {
    int deleted = 0;
    wvk::ref<Probe> r(new Probe(&deleted));
    Probe* raw = r.p();
    // The handle holds the only reference: releasing the old pointer before adding the new
    // reference would delete the object here.
    r = raw;
    r = r;
    EXPECT_EQ(raw->refCount(), 1);
    EXPECT_EQ(deleted, 0);
    r = nullptr;
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(r.isNull());
}

TEST(Object, ConcurrentRefsDeleteExactlyOnce) {
    int deleted = 0;
    {
        wvk::ref<Probe> shared(new Probe(&deleted));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&shared] {
                for (int i = 0; i < 20000; ++i) {
                    wvk::ref<Probe> copy(shared);
                    wvk::ref<Probe> other = copy;
                    (void)other;
                }
            });
        }
        for (auto& th : threads) th.join();
        // Read after the joins, when just the outer handle is left.
        EXPECT_EQ(shared->refCount(), 1);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
}

} // namespace
} // namespace object_test
