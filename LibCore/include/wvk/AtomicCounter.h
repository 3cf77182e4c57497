/*
 * Lets several threads change one shared int without a lock. The prefix and postfix operators make
 * the same atomic step and differ only in returning the value after or before it.
 */
#pragma once

#include <atomic>

namespace wvk {

// Lock-free signed 32-bit counter; every change is one atomic read-modify-write.
class AtomicCounter {
public:
    explicit AtomicCounter(int initialValue = 0) : m_value(initialValue) {}
    ~AtomicCounter() = default;
    AtomicCounter(const AtomicCounter&) = delete;
    AtomicCounter& operator=(const AtomicCounter&) = delete;

    operator int() const { return m_value.load(std::memory_order_acquire); }
    void add(int value) { m_value.fetch_add(value, std::memory_order_acq_rel); }
    int operator++() { return m_value.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int operator++(int) { return m_value.fetch_add(1, std::memory_order_acq_rel); }
    // fetch_sub yields the old value, hence the extra - 1: a step from 1 to 0 returns 0.
    int operator--() { return m_value.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int operator--(int) { return m_value.fetch_sub(1, std::memory_order_acq_rel); }

private:
    std::atomic<int> m_value;
};

} // namespace wvk
