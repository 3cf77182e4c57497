#pragma once

#include "qen/LogDestination.h"
#include "qen/PtrRef.h"
#include "wvk/LogDestination.h"

namespace qen {

// Lets framework loggers write to a public destination.
class LogDestinationAdapter : public wvk::LogDestination {
public:
    explicit LogDestinationAdapter(qen::LogDestination* destination);
    ~LogDestinationAdapter() override;

    void log(const wvk::LogEvent& logEvent) override;
    wvk::String targetName() const override;

private:
    PtrRef<qen::LogDestination> m_destination;
};

// The framework form of a public code location (no short function name).
wvk::CodeLocation toWvkCodeLocation(const CodeLocation& location);

} // namespace qen
