#include "wvk/LogManager.h"

#include "wvk/Assert.h"

#include <pthread.h>

namespace wvk {

namespace {

// Plain static locks, never destroyed: a check failing in a static
// destructor at exit still finds a working lock, and a library unloaded with
// dlclose leaves nothing of them behind on the heap.
pthread_mutex_t s_instanceMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
// Serialises the call sites' look-ups, so that a site's logger and
// generation are written by one thread at a time.
pthread_mutex_t s_siteMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

class StaticLock {
public:
    explicit StaticLock(pthread_mutex_t& mutex) : m_mutex(mutex) { pthread_mutex_lock(&m_mutex); }
    ~StaticLock() { pthread_mutex_unlock(&m_mutex); }
    StaticLock(const StaticLock&) = delete;
    StaticLock& operator=(const StaticLock&) = delete;

private:
    pthread_mutex_t& m_mutex;
};

// The process-wide manager (one reference held), released at exit.
LogManager* s_instance = nullptr;

// Under the instance lock like every other change of the pointer: a thread
// may still be logging while the process exits.
struct InstanceRelease {
    ~InstanceRelease() { LogManager::shutdownInstance(); }
} s_instanceRelease;

Logger* newLogger(const String& name, int level, LogDestination* destination) {
    return new Logger(name, level, destination);
}

} // namespace

std::atomic<unsigned> LogManager::s_generation(1);

// Every object is held by reference as soon as it is made, so that memory
// running out part way frees what was made before.
LogManager::LogManager() : m_newLogger(&newLogger) {
    const ref<LogDestination> console = new LogDestinationConsole;
    const ref<Logger> root = m_newLogger(String(), 2, console.p());
    Mutex::ScopedLock lock(m_mutex);
    m_loggers[String()] = root;
}

LogManager::~LogManager() {}

LogManager* LogManager::instance() {
    StaticLock lock(s_instanceMutex);
    if (!s_instance) {
        s_instance = new LogManager;
        s_instance->addRef();
        s_generation.fetch_add(1, std::memory_order_acq_rel);
    }
    return s_instance;
}

void LogManager::setInstance(LogManager* manager) {
    StaticLock lock(s_instanceMutex);
    if (manager) manager->addRef();
    LogManager* previous = s_instance;
    s_instance = manager;
    s_generation.fetch_add(1, std::memory_order_acq_rel);
    if (previous) previous->release();
}

void LogManager::shutdownInstance() {
    setInstance(nullptr);
}

Logger* LogManager::logger(const String& name) {
    Mutex::ScopedLock lock(m_mutex);
    auto found = m_loggers.find(name);
    if (found != m_loggers.end()) return found->second.p();

    // No intermediate loggers: a missing parent means the root.
    ref<Logger> parentLogger;
    String parentName;
    for (size_t i = name.size(); i > 0; --i) {
        if (name[i - 1] == L'.') {
            parentName = name.subStr(0, i - 1);
            break;
        }
    }
    auto parent = m_loggers.find(parentName);
    if (parent != m_loggers.end())
        parentLogger = parent->second;
    else
        parentLogger = rootLogger();
    WVK_ASSERT(parentLogger.notNull());

    const ref<Logger> logger = parentLogger.notNull()
                                   ? m_newLogger(name, parentLogger->level(), parentLogger->destination())
                                   : m_newLogger(name, 0, nullptr);
    m_loggers.emplace(name, logger);
    return logger.p();
}

Logger* LoggerSite::resolve(const char* name) {
    StaticLock siteLock(s_siteMutex);
    if (!m_name.load(std::memory_order_relaxed)) m_name.store(name, std::memory_order_relaxed);
    if (m_name.load(std::memory_order_relaxed) != name) return LogManager::instance()->logger(String(name));
    LogManager* manager;
    unsigned generation;
    {
        StaticLock lock(s_instanceMutex);
        manager = LogManager::instance();
        generation = LogManager::generation();
    }
    Logger* found = manager->logger(String(name));
    // The logger before the generation that vouches for it: a reader that
    // sees the generation sees this logger or a later one.
    m_logger.store(found, std::memory_order_relaxed);
    m_generation.store(generation, std::memory_order_release);
    return found;
}

Logger* LogManager::rootLogger() {
    return logger(String());
}

void LogManager::makeLoggers(std::initializer_list<const char*> names) {
    Mutex::ScopedLock lock(m_mutex);
    for (const char* name : names) {
        const String full(name);
        for (size_t i = 0; i < full.size(); ++i)
            if (full[i] == L'.') logger(full.subStr(0, i));
        logger(full);
    }
}

// Names continuing `name` sort right after it, so the branch is one run of
// the map from its lower bound on.
template <typename Fn>
void LogManager::forEachInBranch(const String& name, Fn fn) {
    Mutex::ScopedLock lock(m_mutex);
    const size_t length = name.size();
    for (auto it = m_loggers.lower_bound(name); it != m_loggers.end(); ++it) {
        const String& key = it->first;
        if (!key.startsWith(name)) break;
        if (length == 0 || key.size() == length || key[length] == L'.') fn(it->second.p());
    }
}

void LogManager::setLevel(const String& name, int level) {
    forEachInBranch(name, [level](Logger* logger) { logger->setLevel(level); });
}

void LogManager::setDestination(const String& name, LogDestination* destination) {
    forEachInBranch(name, [destination](Logger* logger) { logger->setDestination(destination); });
}

} // namespace wvk
