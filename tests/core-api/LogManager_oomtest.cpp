// Memory running out while the host sets its log destination: no exception;
// every logger writes to the new destination, or all keep the earlier one.

#include "AllocFailureInjector.h"
#include "FormatApiTestSupport.h"

#include "qen/CoreComponent.h"
#include "qen/LogDestination.h"
#include "qen/LogManager.h"
#include "qen/PtrRef.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace log_manager_oomtest {
namespace {

// Keeps the text of each event, so a test can see which of two destinations a message reached.
class HostLog : public qen::LogDestination {
public:
    qen::Str targetName() const override { return qen::Str("host"); }
    void log(const qen::LogEvent& event) override { messages.push_back(event.message().toStdString()); }
    std::vector<std::string> messages;
};

TEST(LogManagerUnderMemoryFailure, SetDestinationKeepsTheEarlierOne) {
    formatapitest::instance();
    qen::PtrRef<qen::LogManager> manager(qen::CoreComponent::logManager());
    qen::PtrRef<HostLog> earlier(new HostLog);
    manager->setDestination(earlier.get());
    long count = 0;
    {
        qen::PtrRef<HostLog> probe(new HostLog);
        // A dry run with working memory: it counts the allocations of one switch, which sets how
        // many failure points the loops below try.
        allocfail::Scope counting(allocfail::COUNT, 0);
        manager->setDestination(probe.get());
        count = allocfail::count();
    }
    // With a count of 0 the loops would try nothing and the test would pass unnoticed.
    ASSERT_GT(count, 0);
    for (allocfail::Mode mode : {allocfail::ONCE, allocfail::FROM}) {
        for (long n = 1; n <= count; ++n) {
            // Each round starts from the earlier destination with no messages, set up before the
            // failures begin.
            manager->setDestination(earlier.get());
            earlier->messages.clear();
            qen::PtrRef<HostLog> next(new HostLog);
            bool threw = false;
            {
                // Covers the one call under test; the failures end with the block, so the logging
                // below runs with working memory.
                allocfail::Scope scope(mode, n);
                try {
                    manager->setDestination(next.get());
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            }
            EXPECT_FALSE(threw) << "setDestination let std::bad_alloc out, allocation " << n;
            manager->logError("qen.comp.Core", "after");
            if (!next->messages.empty()) {
                EXPECT_EQ(next->messages, std::vector<std::string>{"after"}) << "mode " << mode << ", allocation " << n;
                EXPECT_TRUE(earlier->messages.empty()) << n;
            } else {
                // Kept: the failure went there too, when memory allowed.
                const std::vector<std::string> logged{"Malloc failure", "after"};
                // With ONCE later allocations succeed, so the failure message must be there; with
                // FROM it may have been lost, and "after" alone will do.
                if (mode == allocfail::ONCE || earlier->messages.size() == 2) {
                    EXPECT_EQ(earlier->messages, logged) << "mode " << mode << ", allocation " << n;
                } else {
                    EXPECT_EQ(earlier->messages, std::vector<std::string>{"after"}) << n;
                }
            }
        }
    }
    // The manager outlives this test, so it must let go of the destination.
    manager->setDestination(nullptr);
}

} // namespace
} // namespace log_manager_oomtest
