// A block read cut short by memory running out keeps none of the records it
// had read: read again, it holds each record once.

#include "FormatApiTestSupport.h"
#include "SessionSweep.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

namespace block_reads_oomtest {
namespace {

using namespace oomsweep;

struct Counted {
    const char* name;
    Block::BlockType type;
    int id;
    std::function<size_t(const Block*)> count;
    size_t expected;
};

TEST(BlockReads, AReadCutShortLeavesNoRecordsForTheNextRead) {
    formatapitest::instance();
    formatapitest::LogCapture quiet;
    TempDir dir;
    const std::string path = dir / "beam.kwfx";
    ASSERT_EQ(createBeam(path), ALL_TRUE);
    const Counted blocks[] = {
        {"state info", Block::STATEINFO, 1,
         [](const Block* b) { return static_cast<const StateInfoBlock*>(b)->stateCount(); }, 2},
        {"geometry", Block::GEOMETRY, 1,
         [](const Block* b) { return static_cast<const GeometryBlock*>(b)->stateCount(); }, 2},
        {"result", Block::RESULT, 10, [](const Block* b) { return static_cast<const ResultBlock*>(b)->stateCount(); },
         2},
        {"elements", Block::ELEMENTS, 2,
         [](const Block* b) { return static_cast<const ElementBlock*>(b)->elementCount(); }, 24},
    };
    for (const Counted& counted : blocks) {
        for (long n = 1;; ++n) {
            PtrRef<File> file(new File);
            ASSERT_TRUE(file->open(path.c_str()));
            Database* db = file->database(0);
            ASSERT_TRUE(db);
            bool failed = false;
            {
                allocfail::Scope scope(allocfail::ONCE, n);
                try {
                    db->blockById(counted.type, counted.id);
                } catch (const std::bad_alloc&) {}
                failed = allocfail::failed();
            }
            PtrRef<Block> again = db->blockById(counted.type, counted.id);
            ASSERT_TRUE(again) << counted.name << ", allocation " << n;
            EXPECT_EQ(counted.count(again.get()), counted.expected) << counted.name << ", allocation " << n;
            if (!failed) break;
        }
    }
}

} // namespace
} // namespace block_reads_oomtest
