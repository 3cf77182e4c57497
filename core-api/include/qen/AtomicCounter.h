#pragma once

#include "qen/CoreExport.h"

#include <atomic>

namespace qen {

// Signed 32-bit counter whose changes are single atomic read-modify-writes,
// so reference counts may be taken and dropped on several threads at once.
class AtomicCounter {
public:
    explicit AtomicCounter(int initialValue = 0) : m_value(initialValue) {}
    AtomicCounter(const AtomicCounter& other) : m_value(static_cast<int>(other)) {}
    AtomicCounter& operator=(const AtomicCounter& other) {
        setCount(static_cast<int>(other));
        return *this;
    }
    ~AtomicCounter() = default;

    operator int() const { return m_value.load(std::memory_order_acquire); }
    void setCount(int value) { m_value.store(value, std::memory_order_release); }
    void add(int value) { m_value.fetch_add(value, std::memory_order_acq_rel); }
    int operator++() { return m_value.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int operator++(int) { return m_value.fetch_add(1, std::memory_order_acq_rel); }
    int operator--() { return m_value.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int operator--(int) { return m_value.fetch_sub(1, std::memory_order_acq_rel); }

private:
    std::atomic<int> m_value;
};

} // namespace qen
