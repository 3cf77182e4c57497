#pragma once

#include "qen/CoreExport.h"
#include "qen/LogManager.h"
#include "qen/PtrRef.h"
#include "qen/RefCountedObject.h"
#include "qen/Str.h"

namespace qen {

struct InitializationOptionsPrivate;
struct InstancePrivate;

// Settings given to CoreComponent::initialize.
class QEN_CORE_EXPORT InitializationOptions {
public:
    // What a failed internal check does after it has been logged.
    enum FailedAssertAction : int {
        CONTINUE = 0,
        THROW_EXCEPTION = 1, // std::logic_error
        SHOW_CONSOLE_MESSAGE_AND_ABORT = 2, // the default
        SHOW_MESSAGE_AND_ABORT = 3 // as SHOW_CONSOLE_MESSAGE_AND_ABORT here
    };

    InitializationOptions();
    InitializationOptions(const InitializationOptions& other);
    InitializationOptions& operator=(const InitializationOptions& other);
    ~InitializationOptions();

    FailedAssertAction failedAssertAction() const;
    // An unknown action is reported and stored as CONTINUE.
    void setFailedAssertAction(FailedAssertAction action);

private:
    InitializationOptionsPrivate* m_pimpl;
};

// What CoreComponent::initialize hands out; the format library checks it.
class QEN_CORE_EXPORT Instance : public RefCountedObject {
public:
    Instance();
    ~Instance() override;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The library's version; the same whatever the instance.
    static int version();
    static Str versionString();
    const InitializationOptions& initializationOptions() const;

private:
    friend class CoreComponent;

    InstancePrivate* m_pimpl;
};

// Start-up of the core library, once per process.
class QEN_CORE_EXPORT CoreComponent {
public:
    // A second call is a failed check; when execution continues it gives null.
    static PtrRef<Instance> initialize(const InitializationOptions& options);
    static bool isInitialized();

    // 0x30B00: major in bits 16 and up, minor in bits 8-15, patch in bits 0-7.
    static int version();
    static Str versionString();

    // The process-wide log manager; never null.
    static LogManager* logManager();
    // Writes the version lines to the logger "qen.version".
    static void logVersionInfo();
};

} // namespace qen
