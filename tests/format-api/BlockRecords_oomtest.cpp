// Memory running out at each allocation in turn while a block wrapper makes
// the records it hands to its kernel block (a transformation result's
// states) or wraps the kernel's records (a set block's groups): nothing made
// on the way is left behind. LeakSanitizer judges.

#include "AllocFailureInjector.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxSetBlock.h"

#include "qen/PtrRef.h"
#include "qen/kwfx/SetBlock.h"
#include "qen/kwfx/TransformationResultBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QEN_LEAK_CHECK_KNOWN 1
#endif

namespace block_records_oomtest {
namespace {

using namespace qen;
using namespace qen::kwfx;

#ifdef QEN_LEAK_CHECK_KNOWN
// Runs the step with each of its allocations failed in turn, until a run
// fails none; prepare runs before each, with memory to spare.
void sweep(const std::function<void()>& prepare, const std::function<void()>& step) {
    for (long n = 1;; ++n) {
        prepare();
        allocfail::Scope scope(allocfail::ONCE, n);
        try {
            step();
        } catch (const std::bad_alloc&) {}
        if (!allocfail::failed()) break;
    }
}
#endif

TEST(BlockRecords, RecordsMadeWhileMemoryRunsOutAreNotLeaked) {
#ifndef QEN_LEAK_CHECK_KNOWN
    GTEST_SKIP() << "needs LeakSanitizer";
#else
    formatapitest::instance();
    formatapitest::LogCapture quiet;
    const std::vector<int> ids = {4, 5, 6};
    sweep([] {},
          [&] {
              PtrRef<TransformationResultBlock> block(new TransformationResultBlock(1));
              block->setTransformationResultValuesBlocks(ids, 1);
              block->addTransformationResultValuesBlock(7, 2);
          });

    // A set block read from an archive wraps the kernel's groups (and frees
    // them when it goes).
    KWFxSetBlock* kernel = nullptr;
    sweep(
        [&] {
            KWRefCountClass::SafeRelease(kernel);
            kernel = new KWFxSetBlock(nullptr, 1);
            kernel->AddRef();
            for (int blockId = 1; blockId <= 3; ++blockId) kernel->AddItems(ids.data(), 3, blockId);
        },
        [&] { PtrRef<SetBlock> block(new SetBlock(kernel, 1)); });
    KWRefCountClass::SafeRelease(kernel);

    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see LeakSanitizer's report above";
#endif
}

} // namespace
} // namespace block_records_oomtest
