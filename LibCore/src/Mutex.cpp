/*
 * Wraps a heap-allocated pthread mutex of the recursive kind, so a thread that holds it may lock
 * it again and must unlock it as many times.
 */
#include "wvk/Mutex.h"

#include "wvk/Assert.h"

namespace wvk {

Mutex::Mutex() : m_mutex(new pthread_mutex_t) {
    pthread_mutexattr_t attr;
    int errCode = pthread_mutexattr_init(&attr);
    WVK_ASSERT(errCode == 0);
    errCode = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    WVK_ASSERT(errCode == 0);
    errCode = pthread_mutex_init(m_mutex, &attr);
    WVK_ASSERT(errCode == 0);
    // The mutex keeps no tie to its attributes once initialised.
    errCode = pthread_mutexattr_destroy(&attr);
    WVK_ASSERT(errCode == 0);
}

Mutex::~Mutex() {
    pthread_mutex_destroy(m_mutex);
    delete m_mutex;
}

void Mutex::lock() {
    pthread_mutex_lock(m_mutex);
}

void Mutex::unlock() {
    pthread_mutex_unlock(m_mutex);
}

} // namespace wvk
