// Memory running out in a single call, at each of its allocations in turn:
// a call that fails leaves its objects as they were and says why; one that
// succeeds did all it promised.

#include "AllocFailureInjector.h"
#include "FormatApiTestSupport.h"
#include "TempDir.h"

#include "qen/PtrRef.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/SetBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace callskeepobjects_oomtest {
namespace {

using namespace qen;
using namespace qen::kwfx;
using formatapitest::LogCapture;

bool saysMallocFailure(const std::vector<std::string>& messages) {
    return std::find(messages.begin(), messages.end(), "Malloc failure") != messages.end();
}

const allocfail::Mode kModes[] = {allocfail::ONCE, allocfail::FROM};

TEST(CallsKeepObjects, ResultValuesWithIdsAreSetWholeOrNotAtAll) {
    formatapitest::instance();
    const std::vector<float> values(30, 0.5f);
    std::vector<int> ids(30);
    for (int i = 0; i < 30; ++i) ids[i] = i;
    // A new block, and one holding fewer values and ids (its buffers grow).
    for (const bool filled : {false, true})
        for (const allocfail::Mode mode : kModes)
            for (long n = 1;; ++n) {
                PtrRef<ResultValuesBlock> block(new ResultValuesBlock(5, ResultValuesBlock::SCALAR1D, true));
                if (filled) {
                    ASSERT_TRUE(block->setResultValues({1.0f, 2.0f}, {7, 8}));
                }
                const std::vector<float> valuesBefore = block->resultValues();
                const std::vector<int> idsBefore = block->mapToItemIds();
                const bool hadIds = block->hasMapToItemIds();
                LogCapture log;
                bool set, failed;
                {
                    allocfail::Scope scope(mode, n);
                    set = block->setResultValues(values, ids);
                    failed = allocfail::failed();
                }
                if (!failed) {
                    EXPECT_TRUE(set);
                    break;
                }
                if (set) {
                    EXPECT_EQ(block->resultValues(), values) << "allocation " << n;
                    EXPECT_EQ(block->mapToItemIds(), ids) << "allocation " << n;
                    continue;
                }
                EXPECT_EQ(block->hasMapToItemIds(), hadIds) << "allocation " << n;
                EXPECT_EQ(block->resultValues(), valuesBefore) << "allocation " << n;
                EXPECT_EQ(block->mapToItemIds(), idsBefore) << "allocation " << n;
                if (mode == allocfail::ONCE) {
                    EXPECT_TRUE(saysMallocFailure(log.take())) << "allocation " << n;
                }
            }
}

TEST(CallsKeepObjects, AnItemThatCannotBeAddedMakesNoGroup) {
    formatapitest::instance();
    for (const allocfail::Mode mode : kModes)
        for (long n = 1;; ++n) {
            PtrRef<SetBlock> block(new SetBlock(6, false));
            LogCapture log;
            bool failed;
            {
                allocfail::Scope scope(mode, n);
                block->addItem(3, 0);
                failed = allocfail::failed();
            }
            if (!failed) {
                EXPECT_EQ(block->itemGroupCount(), 1);
                EXPECT_EQ(block->totalItemCount(), 1u);
                break;
            }
            if (block->totalItemCount() == 1) continue; // added all the same
            EXPECT_EQ(block->itemGroupCount(), 0) << "allocation " << n;
            if (mode == allocfail::ONCE) {
                EXPECT_TRUE(saysMallocFailure(log.take())) << "allocation " << n;
            }
        }
}

TEST(CallsKeepObjects, IsKWFxFileTellsMemoryRunningOutFromAnotherFile) {
    formatapitest::instance();
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    {
        LogCapture quiet;
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(path.c_str(), FileSettings()));
        ASSERT_TRUE(file->close());
    }
    const Str name(path.c_str());
    for (long n = 1;; ++n) {
        LogCapture log;
        bool is, failed;
        {
            allocfail::Scope scope(allocfail::ONCE, n);
            is = File::isKWFxFile(name);
            failed = allocfail::failed();
        }
        if (!failed) {
            EXPECT_TRUE(is);
            break;
        }
        if (!is) {
            EXPECT_TRUE(saysMallocFailure(log.take())) << "allocation " << n;
        }
    }
}

} // namespace
} // namespace callskeepobjects_oomtest
