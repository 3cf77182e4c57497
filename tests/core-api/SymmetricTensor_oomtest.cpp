// Memory running out while a tensor is made: std::bad_alloc, and nothing the
// failed construction allocated is kept (LeakSanitizer checks at exit).

#include "AllocFailureInjector.h"

#include "qen/SymmetricTensor.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

namespace symmetric_tensor_oomtest {
namespace {

TEST(SymmetricTensorUnderMemoryFailure, FailedConstructionsKeepNothing) {
    // Made before any failure is injected, so a failing copy can only fail in its own allocations.
    const qen::SymmetricTensor source(1, 2, 3, 4, 5, 6);
    const std::function<void()> makes[] = {
        [] { qen::SymmetricTensor made; },
        [] { qen::SymmetricTensor made(1, 2, 3, 4, 5, 6); },
        [&source] { qen::SymmetricTensor made(source); },
    };
    for (const std::function<void()>& make : makes) {
        long count = 0;
        {
            // A first run in counting mode finds how many allocations the construction makes.
            allocfail::Scope counting(allocfail::COUNT, 0);
            make();
            count = allocfail::count();
        }
        // At least two are needed to cover a failure that comes after an earlier allocation
        // succeeded and has to be undone.
        ASSERT_GT(count, 1);
        for (long n = 1; n <= count; ++n) {
            bool threw = false;
            {
                // Fails only allocation n. The scope closes before the check below, keeping the
                // test framework's own allocations out of it.
                allocfail::Scope scope(allocfail::ONCE, n);
                try {
                    make();
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            }
            EXPECT_TRUE(threw) << "allocation " << n;
        }
    }
}

} // namespace
} // namespace symmetric_tensor_oomtest
