// Memory running out while variants are assigned: std::bad_alloc with the
// earlier value kept, never a success that stored something else; a vector
// of variants erases without copies, so it cannot be left with a stale one.

#include "AllocFailureInjector.h"

#include "qen/Str.h"
#include "qen/Variant.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace variant_oomtest {
namespace {

// Three elements: an int, a long string, and an array that holds another string, so that
// assignment also has to copy nested values.
std::vector<qen::Variant> sample() {
    return {qen::Variant(7), qen::Variant(qen::Str(L"Front view, nodal displacement")),
            qen::Variant(std::vector<qen::Variant>{qen::Variant(2.5), qen::Variant(qen::Str(L"\u00e9\u20ac"))})};
}

TEST(VariantUnderMemoryFailure, FailedAssignmentThrowsAndKeepsTheEarlierValue) {
    const std::vector<qen::Variant> sources = sample();
    for (const qen::Variant& source : sources) {
        // The int is left out because the count check below demands a source whose assignment
        // allocates.
        if (source.type() == qen::Variant::INT) continue;
        long count = 0;
        {
            qen::Variant target(1);
            // A dry run counts the allocations of the assignment alone; the target is built before
            // the scope opens.
            allocfail::Scope counting(allocfail::COUNT, 0);
            target = source;
            count = allocfail::count();
        }
        ASSERT_GT(count, 0);
        for (allocfail::Mode mode : {allocfail::ONCE, allocfail::FROM}) {
            // Fails each allocation in turn under both modes, so a count of 3 means six runs for
            // that source.
            for (long n = 1; n <= count; ++n) {
                qen::Variant target(1);
                bool threw = false;
                {
                    // The scope closes before the comparisons, which may need memory themselves.
                    allocfail::Scope scope(mode, n);
                    try {
                        target = source;
                    } catch (const std::bad_alloc&) {
                        threw = true;
                    }
                }
                EXPECT_TRUE(threw) << "allocation " << n;
                EXPECT_TRUE(target == qen::Variant(1)) << "allocation " << n;
            }
        }
    }
}

TEST(VariantUnderMemoryFailure, ErasingFromAVectorNeedsNoMemory) {
    for (size_t at = 0; at < 3; ++at) {
        std::vector<qen::Variant> values = sample();
        std::vector<qen::Variant> expected = sample();
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        {
            allocfail::Scope scope(allocfail::FROM, 1);
            // Erasing shifts the later elements down by assignment, two for the first position and
            // none for the last; these must move, not copy, to work without memory.
            values.erase(values.begin() + static_cast<std::ptrdiff_t>(at));
        }
        EXPECT_TRUE(values == expected) << "erasing element " << at;
    }
}

} // namespace
} // namespace variant_oomtest
