#include "wvk/Mutex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace mutex_test {
namespace {

// Locks again while holding the lock, as the log manager does.
void addNested(wvk::Mutex& mutex, long& counter, int depth) {
    wvk::Mutex::ScopedLock lock(mutex);
    ++counter;
    if (depth > 0) addNested(mutex, counter, depth - 1);
}

TEST(Mutex, RecursiveAndExclusive) {
    wvk::Mutex mutex;
    long counter = 0;
    mutex.lock();
    mutex.lock();
    mutex.unlock();
    mutex.unlock();

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) addNested(mutex, counter, 2);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, 4 * 2000 * 3);

    // Every lock was matched: another thread can take it now.
    std::thread other([&] { addNested(mutex, counter, 0); });
    other.join();
    EXPECT_EQ(counter, 4 * 2000 * 3 + 1);
}

} // namespace
} // namespace mutex_test
