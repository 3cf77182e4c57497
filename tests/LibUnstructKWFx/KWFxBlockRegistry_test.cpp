/*
 * Tests for the pointer array and for the block registry, which keeps one list of blocks per type,
 * sorted by ID. The array tests pin how capacity grows and which slots are left null. The registry
 * tests hand freshly allocated blocks to Register and compare what the lookups return with
 * hand-worked values or with a standard-library search. Blocks are reference counted, so a shared
 * counter of live blocks, read after a registry has gone out of scope, shows whether its blocks
 * were released.
 */
#include "KWFxBlockRegistry.h"
#include "KWFxPointerArray.h"
#include "KWOKWFxBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

namespace kw_fx_block_registry_test {
namespace {

// A block that only carries its type and ID, and counts the live ones.
class Plain : public KWFxBlock {
public:
    // Register takes no type argument, so the type has to be set on the block itself before it is
    // handed over.
    Plain(int type, int id) : KWFxBlock(nullptr, id) {
        m_blockType = type;
        ++live;
    }
    ~Plain() override { --live; }
    KWbool ReadBlock() override { return true; }
    KWbool WriteBlock() override { return true; }
    void FreeData() override {}
    static int live;
};
int Plain::live = 0;

// Reads the list through the index interface, so a comparison with it checks order and count at
// once.
std::vector<int> ids(const KWFxBlockRegistry& registry, int type) {
    std::vector<int> out;
    for (int i = 0; i < registry.GetCount(type); ++i) out.push_back(registry.GetBlock(type, i)->GetID());
    return out;
}

TEST(KWFxPointerArray, AutomaticGrowthHasNoUpperStep) {
    KWFxPointerArray<int> list;
    int value = 0;
    std::vector<int> capacities;
    int largestStep = 0;
    for (int i = 0; i < 20000; ++i) {
        const int before = list.GetCapacity();
        list.Resize(list.GetNum() + 1);
        list[list.GetNum() - 1] = &value;
        if (list.GetCapacity() != before) {
            capacities.push_back(list.GetCapacity());
            largestStep = std::max(largestStep, list.GetCapacity() - before);
        }
    }
    const std::vector<int> first(capacities.begin(), capacities.begin() + 17);
    // The first allocation is exact. After that a full array grows by an eighth of its count, but
    // by at least 4: 33 / 8 gives 4, so 37; 41 / 8 gives 5, so 46; 72 / 8 gives 9, so 81.
    EXPECT_EQ(first, (std::vector<int>{1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 46, 51, 57, 64, 72, 81}));
    EXPECT_GT(largestStep, 1024) << "an eighth of the count, however large";
    EXPECT_EQ(list.GetNum(), 20000);

    // Shrinking to 0 gives the storage back, so the next Resize is a first allocation again and
    // gets exactly 3, not 4 or more.
    list.Resize(0);
    EXPECT_EQ(list.GetData(), nullptr);
    EXPECT_EQ(list.GetCapacity(), 0);
    list.Resize(3);
    EXPECT_EQ(list.GetCapacity(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list[i], nullptr);

    KWFxPointerArray<int> fixed;
    fixed.SetGrowBy(10);
    fixed.Resize(1);
    fixed.Resize(2);
    // The first Resize allocates exactly 1; the second exceeds it and adds the fixed step: 1 + 10.
    EXPECT_EQ(fixed.GetCapacity(), 11);
}

TEST(KWFxPointerArray, SetAtGrowAndInsertAtLeaveNullSlots) {
    int a = 1, b = 2, c = 3;
    KWFxPointerArray<int> list;
    EXPECT_TRUE(list.SetAtGrow(5, &a));
    EXPECT_EQ(list.GetNum(), 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list[i], nullptr);
    EXPECT_EQ(list[5], &a);
    EXPECT_FALSE(list.SetAtGrow(-1, &a));

    // Two slots open at index 1, so the pointer at 5 moves to 7 and the count goes from 6 to 8.
    EXPECT_TRUE(list.InsertAt(1, &b, 2));
    EXPECT_EQ(list.GetNum(), 8);
    EXPECT_EQ(list[1], &b);
    EXPECT_EQ(list[2], &b);
    EXPECT_EQ(list[7], &a);
    // Inserting past the end first extends the array: with 8 elements, slots 8 and 9 become null
    // and the new pointer lands at 10.
    EXPECT_TRUE(list.InsertAt(10, &c, 1));
    EXPECT_EQ(list.GetNum(), 11);
    EXPECT_EQ(list[8], nullptr);
    EXPECT_EQ(list[10], &c);
    list.RemoveAt(0);
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(list.GetNum(), 10);

    KWFxPointerArray<int> empty;
    EXPECT_TRUE(empty.InsertAt(0, &a, 0));
    EXPECT_EQ(empty.GetData(), nullptr) << "a resulting size of 0 allocates nothing";
}

TEST(KWFxBlockRegistry, KeepsEachTypeSortedAndReplacesSameIds) {
    {
        KWFxBlockRegistry registry;
        for (int id : {5, 1, 3}) EXPECT_TRUE(registry.Register(new Plain(KWFX_BLOCK_NODES, id), nullptr));
        EXPECT_EQ(ids(registry, KWFX_BLOCK_NODES), (std::vector<int>{1, 3, 5}));
        EXPECT_EQ(registry.FindIndex(KWFX_BLOCK_NODES, 3), 1);
        EXPECT_EQ(registry.FindIndex(KWFX_BLOCK_NODES, 2), -1);
        EXPECT_EQ(registry.FindIndex(KWFX_BLOCK_NODES, -1), -1);
        // One more than the highest ID in the list; a type with no blocks starts at 0.
        EXPECT_EQ(registry.GetNextID(KWFX_BLOCK_NODES), 6);
        EXPECT_EQ(registry.GetNextID(KWFX_BLOCK_ELEMENTS), 0);

        Plain* first = new Plain(KWFX_BLOCK_ELEMENTS, 3);
        // A new block starts with a count of 0 and Register adds one. Without this extra reference
        // the replacement below would destroy the block before its count is read.
        first->AddRef(); // watch it go
        EXPECT_TRUE(registry.Register(first, nullptr));
        bool replaced = false;
        Plain* second = new Plain(KWFX_BLOCK_ELEMENTS, 3);
        EXPECT_TRUE(registry.Register(second, &replaced));
        EXPECT_TRUE(replaced);
        EXPECT_EQ(first->GetRefCount(), 1) << "the registry's reference is released";
        first->Release();
        EXPECT_EQ(registry.GetCount(KWFX_BLOCK_ELEMENTS), 1);
        EXPECT_EQ(registry.GetBlockByID(KWFX_BLOCK_ELEMENTS, 3), second);
        // The same object registered again keeps one reference.
        EXPECT_TRUE(registry.Register(second, &replaced));
        EXPECT_EQ(second->GetRefCount(), 1);

        EXPECT_TRUE(registry.Register(new Plain(KWFX_BLOCK_PRECOMPUTED_ISOVOLUME, 0), nullptr));
        EXPECT_EQ(registry.GetTotalCount(), 5);
        // The overall index runs through the lists type after type: nodes take 0 to 2, the element
        // block 3 and the isovolume 4.
        EXPECT_EQ(registry.GetBlockAt(3), second) << "first of the next non-empty type";
        EXPECT_EQ(registry.GetBlockAt(4)->GetBlockType(), KWFX_BLOCK_PRECOMPUTED_ISOVOLUME);
        EXPECT_EQ(registry.GetBlockAt(5), nullptr);
        EXPECT_EQ(registry.GetBlockAt(-1), nullptr);
        EXPECT_EQ(registry.GetBlock(KWFX_BLOCK_NODES, 3), nullptr);

        // Codes without a list answer as an empty list.
        Plain* stray = new Plain(KWFX_BLOCK_TYPE_NONE, 1);
        stray->AddRef();
        EXPECT_FALSE(registry.Register(stray, nullptr));
        EXPECT_EQ(stray->GetRefCount(), 1);
        EXPECT_FALSE(registry.Register(nullptr, nullptr));
        for (int type : {-1, 23, 999999}) {
            EXPECT_EQ(registry.GetCount(type), 0);
            EXPECT_EQ(registry.GetBlock(type, 0), nullptr);
            EXPECT_EQ(registry.GetBlockByID(type, 1), nullptr);
            EXPECT_EQ(registry.FindIndex(type, 1), -1);
            EXPECT_EQ(registry.GetNextID(type), 0);
        }
        stray->Release();
    }
    EXPECT_EQ(Plain::live, 0) << "the registry released every block";
}

TEST(KWFxBlockRegistry, LookupsAgreeWithASortedSearch) {
    // The fixed seed makes each run use the same IDs, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        KWFxBlockRegistry registry;
        std::vector<int> listed;
        const int n = static_cast<int>(rng() % 40);
        const bool dense = round % 3 == 0;
        for (int i = 0; i < n; ++i) {
            // Every third round uses consecutive IDs, starting at 0 in even rounds and at 1 in odd
            // ones. The others draw from 0 to 99, where repeats replace the earlier block, so the
            // expected list takes each ID once.
            const int id = dense ? i + static_cast<int>(round % 2) : static_cast<int>(rng() % 100);
            if (std::find(listed.begin(), listed.end(), id) == listed.end()) listed.push_back(id);
            registry.Register(new Plain(KWFX_BLOCK_SET, id), nullptr);
        }
        std::sort(listed.begin(), listed.end());
        ASSERT_EQ(ids(registry, KWFX_BLOCK_SET), listed);
        // The range reaches past both ends of the possible IDs, so misses below, between and above
        // the listed ones are covered.
        for (int id = -2; id < 105; ++id) {
            const auto at = std::lower_bound(listed.begin(), listed.end(), id);
            const bool present = at != listed.end() && *at == id;
            const int position = static_cast<int>(at - listed.begin());
            ASSERT_EQ(registry.FindIndex(KWFX_BLOCK_SET, id), present ? position : -1) << id;
            if (id >= 0) {
                // The two lookups complement each other: with 1, 3, 5 listed, ID 2 has index -1
                // and insert position 1, while ID 3 has index 1 and insert position -1.
                ASSERT_EQ(registry.FindInsertPosition(KWFX_BLOCK_SET, id), present ? -1 : position) << id;
            }
        }
    }
    EXPECT_EQ(Plain::live, 0);
}

TEST(KWFxBlockRegistry, NextIdStaysAtTheLargestInt) {
    KWFxBlockRegistry registry;
    registry.Register(new Plain(KWFX_BLOCK_SET, INT_MAX), nullptr);
    // One more would overflow int, so the result is an ID already in use; registering a new block
    // under it would replace the existing one.
    EXPECT_EQ(registry.GetNextID(KWFX_BLOCK_SET), INT_MAX);
}

} // namespace
} // namespace kw_fx_block_registry_test
