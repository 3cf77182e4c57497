#pragma once

#include <pthread.h>

namespace wvk {

// Recursive mutex: a thread holding it may lock it again (each lock needs
// its unlock).
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();

    // Holds the mutex for the lifetime of the scope.
    class ScopedLock {
    public:
        explicit ScopedLock(Mutex& mutex) : m_mutex(&mutex) { m_mutex->lock(); }
        ~ScopedLock() { m_mutex->unlock(); }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        Mutex* m_mutex;
    };

private:
    pthread_mutex_t* m_mutex;
};

} // namespace wvk
