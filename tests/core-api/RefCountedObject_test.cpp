/*
 * Checks the atomic counter, the reference-counted base class and the PtrRef smart pointer built
 * on it. Most tests make Probe objects, whose destructor increments an int owned by the test, so a
 * leak shows as too low a number and a double delete as too high. The thread tests join before
 * reading the final result. Failed checks abort by default, which the death tests rely on and
 * RefCountedContinue turns off.
 */
#include "qen/AtomicCounter.h"
#include "qen/PtrRef.h"
#include "qen/RefCountedObject.h"

#include "wvk/Assert.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace ref_counted_object_test {
namespace {

// The int must outlive the probe. Copying a Probe copies the pointer too, so a copy reports to the
// same int as its source.
struct Probe : qen::RefCountedObject {
    explicit Probe(int* deleted) : m_deleted(deleted) {}
    ~Probe() override { ++*m_deleted; }
    int* m_deleted;
};

// Runs a test in continue mode and restores the default abort mode.
class RefCountedContinue : public ::testing::Test {
protected:
    void SetUp() override { wvk::Assert::setReportMode(0); }
    void TearDown() override { wvk::Assert::setReportMode(1); }
};

TEST(AtomicCounter, ArithmeticResults) {
    qen::AtomicCounter c(5);
    EXPECT_EQ(c++, 5);
    EXPECT_EQ(static_cast<int>(c), 6);
    EXPECT_EQ(--c, 5);
    EXPECT_EQ(++c, 6);
    // The postfix forms return the value before the change, the prefix forms the value after it.
    EXPECT_EQ(c--, 6);
    EXPECT_EQ(static_cast<int>(c), 5);
    c.add(-7);
    EXPECT_EQ(static_cast<int>(c), -2);
    c.setCount(42);
    EXPECT_EQ(static_cast<int>(c), 42);
}

TEST(AtomicCounter, ConcurrentChangesAreNotLost) {
    qen::AtomicCounter c(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&c, t] {
            for (int i = 0; i < 50000; ++i) {
                // The four odd threads add 3 per pass and the four even ones subtract 1: 600000 -
                // 200000 = 400000. One lost update would change the total.
                if (t % 2) {
                    ++c;
                    c.add(2);
                } else {
                    c--;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(static_cast<int>(c), 4 * 50000 * 3 - 4 * 50000);
}

TEST(RefCountedObject, ReleaseDeletesExactlyAtZeroWithoutReport) {
    // The default abort mode would end the test on any report.
    int deleted = 0;
    Probe* p = new Probe(&deleted);
    EXPECT_EQ(p->refCount(), 0);
    EXPECT_EQ(p->addRef(), 1);
    EXPECT_EQ(p->addRef(), 2);
    EXPECT_EQ(p->release(), 1);
    EXPECT_EQ(deleted, 0);
    // This call deletes the probe, so p must not be used afterwards; only the int can still be
    // read.
    EXPECT_EQ(p->release(), 0);
    EXPECT_EQ(deleted, 1);
}

TEST(RefCountedObjectDeathTest, DirectDeleteIsReported) {
    // The threadsafe style starts the test binary anew for the child process instead of only
    // forking, which matters in a program that also runs threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The destructor expects the count to be -9999, so a plain delete with the count still at 0
    // fails its check.
    EXPECT_DEATH(
        {
            int deleted = 0;
            delete new Probe(&deleted);
        },
        "\\(m_refCount == -9999\\) 'Destructor being invoked directly on reference counted object\\.'");
    // Here the destructor runs at the end of the block, with one reference still counted.
    EXPECT_DEATH(
        {
            int deleted = 0;
            Probe onStack(&deleted);
            onStack.addRef();
        },
        "Destructor being invoked directly on reference counted object\\.");
}

TEST_F(RefCountedContinue, DirectDeleteStillDestroys) {
    int deleted = 0;
    Probe* p = new Probe(&deleted);
    p->addRef();
    delete p; // reported, then destroyed anyway
    EXPECT_EQ(deleted, 1);
}

TEST(RefCountedObject, SetRefCountZeroHandsObjectToNewOwner) {
    int deleted = 0;
    Probe* p = new Probe(&deleted);
    p->addRef();
    p->addRef();
    p->addRef();
    // Drops all three references without deleting, unlike a release() that reaches 0. Until a new
    // owner takes the object, nothing will free it.
    p->setRefCountZero();
    EXPECT_EQ(p->refCount(), 0);
    EXPECT_EQ(deleted, 0);
    {
        qen::PtrRef<Probe> owner(p);
        EXPECT_EQ(p->refCount(), 1);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(RefCountedObject, CopyStartsUnreferenced) {
    int deleted = 0;
    qen::PtrRef<Probe> a(new Probe(&deleted));
    qen::PtrRef<Probe> b(new Probe(&deleted));
    // Raises b's object to 2, so that wrongly copying the count 1 from a would be noticed below.
    qen::PtrRef<Probe> extra(b);
    qen::PtrRef<Probe> c(new Probe(*a));
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(c->refCount(), 1);
    *b = *a; // assignment copies no count
    EXPECT_EQ(b->refCount(), 2);
    EXPECT_EQ(a->refCount(), 1);
    a = nullptr;
    b = nullptr;
    extra = nullptr;
    c = nullptr;
    // Three objects were made, and all of them report to the same int.
    EXPECT_EQ(deleted, 3);
}

TEST(PtrRef, OwnershipAndAssignment) {
    int deleted = 0;
    Probe* raw = new Probe(&deleted);
    qen::PtrRef<Probe> a(raw);
    EXPECT_EQ(raw->refCount(), 1);
    {
        qen::PtrRef<Probe> b(a);
        EXPECT_EQ(raw->refCount(), 2);
        EXPECT_EQ(b.get(), raw);
        EXPECT_EQ(&*b, raw);
    }
    EXPECT_EQ(raw->refCount(), 1);

    // Self-assignment, by pointer and by PtrRef, keeps the object.
    a = raw;
    a = a;
    // With a single reference held, releasing before adding would already have deleted the object.
    EXPECT_EQ(raw->refCount(), 1);
    EXPECT_EQ(deleted, 0);

    int deleted2 = 0;
    qen::PtrRef<Probe> c(new Probe(&deleted2));
    // Drops the last reference to the first probe, which is deleted, and shares the second, whose
    // count becomes 2.
    a = c;
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(c->refCount(), 2);
    a = nullptr;
    EXPECT_FALSE(a);
    EXPECT_TRUE(c);
    EXPECT_EQ(c->refCount(), 1);

    const qen::PtrRef<Probe> constRef(c);
    EXPECT_EQ(constRef->refCount(), 2);
    EXPECT_EQ(constRef.get(), c.get());
}

TEST(PtrRef, DetachKeepsReferenceSwapKeepsCounts) {
    int deleted = 0;
    Probe* raw = new Probe(&deleted);
    // A reference taken by hand, so the object outlives both blocks and has to be released by hand
    // at the end.
    raw->addRef();
    {
        qen::PtrRef<Probe> a(raw);
        EXPECT_EQ(raw->refCount(), 2);
        // Gives up the pointer without releasing. The count stays at 2, and the caller now owes
        // the release for the detached reference.
        EXPECT_EQ(a.detach(), raw);
        EXPECT_FALSE(a);
    }
    EXPECT_EQ(raw->refCount(), 2);
    EXPECT_EQ(raw->release(), 1);

    int deleted2 = 0;
    Probe* raw2 = new Probe(&deleted2);
    {
        qen::PtrRef<Probe> a(raw);
        qen::PtrRef<Probe> b(raw2);
        // Only the pointers change places. At the end of the block a deletes raw2, while b takes
        // raw from 2 back to 1.
        a.swap(b);
        EXPECT_EQ(a.get(), raw2);
        EXPECT_EQ(b.get(), raw);
        EXPECT_EQ(raw->refCount(), 2);
        EXPECT_EQ(raw2->refCount(), 1);
    }
    EXPECT_EQ(deleted2, 1);
    EXPECT_EQ(raw->release(), 0);
    EXPECT_EQ(deleted, 1);
}

TEST(PtrRef, OrdersByPointerAsMapKey) {
    int deleted = 0;
    std::map<qen::PtrRef<Probe>, int> byObject;
    qen::PtrRef<Probe> a(new Probe(&deleted));
    qen::PtrRef<Probe> b(new Probe(&deleted));
    byObject[a] = 1;
    byObject[b] = 2;
    byObject[a] = 3;
    EXPECT_EQ(byObject.size(), 2u);
    EXPECT_EQ(byObject[a], 3);
    EXPECT_EQ(a < b, a.get() < b.get());
    // One reference is held by a and one by the key in the map; the repeated lookups added none.
    EXPECT_EQ(a->refCount(), 2);
    byObject.clear();
    a = nullptr;
    b = nullptr;
    EXPECT_EQ(deleted, 2);
}

TEST(PtrRef, ConcurrentCopiesDeleteExactlyOnce) {
    int deleted = 0;
    {
        qen::PtrRef<Probe> shared(new Probe(&deleted));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // The threads capture shared by reference, so they must be joined before the block
            // that owns it ends.
            threads.emplace_back([&shared] {
                for (int i = 0; i < 20000; ++i) {
                    qen::PtrRef<Probe> copy(shared);
                    qen::PtrRef<Probe> other;
                    other = copy;
                }
            });
        }
        for (auto& th : threads) th.join();
        EXPECT_EQ(shared->refCount(), 1);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(PtrRef, LastReleaseOnAnotherThreadDeletesOnce) {
    // Each object's last reference is dropped by whichever thread gets there last.
    for (int round = 0; round < 200; ++round) {
        int deleted = 0;
        std::vector<std::thread> threads;
        {
            qen::PtrRef<Probe> shared(new Probe(&deleted));
            for (int t = 0; t < 4; ++t) {
                // Each thread owns its copy, and mutable lets the lambda reset it. The block may
                // end while threads still run, so either side can drop the last reference.
                threads.emplace_back([copy = shared]() mutable { copy = nullptr; });
            }
        }
        // Joining also makes the increment of the plain int visible to this thread.
        for (auto& th : threads) th.join();
        ASSERT_EQ(deleted, 1);
    }
}

} // namespace
} // namespace ref_counted_object_test
