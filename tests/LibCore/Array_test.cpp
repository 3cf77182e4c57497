/*
 * Tests wvk::Array through its size, capacity, buffer address and the checks it reports.
 * AssertRecorder collects the text of failed checks, and take() hands them over and empties the
 * list, so each expectation sees only what was reported since the last one. The expected strings
 * are the literal conditions, so rewording a check in the array means changing them here too. In
 * most tests a failed check is recorded and the call carries on; ThrowModeStopsBeforeChanging
 * covers the mode in which it throws.
 */
#include "wvk/Array.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace array_test {
namespace {

using Strings = std::vector<std::string>;

// Copies size() elements, not capacity() ones. For an array without a buffer, both ends of the
// range are null and the result is empty.
std::vector<int> contents(const wvk::Array<int>& a) {
    return std::vector<int>(a.ptr(), a.ptr() + a.size());
}

TEST(Array, ConstructionAndAccess) {
    AssertRecorder rec;
    wvk::Array<int> empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.capacity(), 0u);
    EXPECT_EQ(empty.ptr(), nullptr);
    EXPECT_FALSE(empty.isSharedData());

    wvk::Array<int> sized(3);
    EXPECT_EQ(sized.size(), 3u);
    EXPECT_EQ(sized.capacity(), 3u);

    const int values[] = {4, 5, 6};
    wvk::Array<int> fromPtr(values, 3);
    EXPECT_EQ(contents(fromPtr), (std::vector<int>{4, 5, 6}));
    // A different address proves that the values were copied rather than referred to.
    EXPECT_NE(fromPtr.ptr(), values);

    wvk::Array<int> fromVec(std::vector<int>{7, 8});
    EXPECT_EQ(contents(fromVec), (std::vector<int>{7, 8}));
    EXPECT_EQ(fromVec.capacity(), 2u);
    // An empty vector is accepted silently and allocates nothing, whereas a size of zero given
    // directly is reported, as the next test shows.
    wvk::Array<int> fromEmptyVec(std::vector<int>{});
    EXPECT_EQ(fromEmptyVec.ptr(), nullptr);

    fromVec[1] = 9;
    // Reads through the base class interface, which must see the write made just before.
    const wvk::ValueArray<int>& view = fromVec;
    EXPECT_EQ(view.size(), 2u);
    EXPECT_EQ(view.val(1), 9);
    EXPECT_TRUE(rec.take().empty());
}

TEST(Array, ConstructionChecksLeaveArrayEmpty) {
    AssertRecorder rec;
    wvk::Array<int> zero(size_t(0));
    EXPECT_EQ(rec.take(), Strings{"size > 0"});
    EXPECT_EQ(zero.size(), 0u);
    EXPECT_EQ(zero.ptr(), nullptr);

    wvk::Array<int> nullData(nullptr, 0);
    // Both conditions are reported, in this order, so the constructor does not stop at the first
    // one that fails.
    EXPECT_EQ(rec.take(), (Strings{"data", "size > 0"}));
    EXPECT_EQ(nullData.ptr(), nullptr);

    wvk::Array<int> nullDataWithSize(nullptr, 4);
    EXPECT_EQ(rec.take(), Strings{"data"});
    // The requested 4 must not survive as the size, or the array would claim elements it has no
    // buffer for.
    EXPECT_EQ(nullDataWithSize.size(), 0u);
    EXPECT_EQ(nullDataWithSize.ptr(), nullptr);
}

// The array is created with new because the references own it: two of them give a count of 2, and
// the last one to go deletes it.
TEST(Array, CountedThroughRef) {
    wvk::ref<wvk::Array<float>> a = new wvk::Array<float>(std::vector<float>{1.5f, 2.5f});
    wvk::ref<wvk::Array<float>> b = a;
    EXPECT_EQ(a->refCount(), 2);
    EXPECT_FLOAT_EQ(b->val(1), 2.5f);
}

TEST(Array, Resize) {
    AssertRecorder rec;
    const int values[] = {1, 2, 3, 4, 5};
    wvk::Array<int> a(values, 5);
    a.resize(3);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3}));
    // Shrinking also tightens the capacity, from 5 to 3, instead of keeping the larger buffer.
    EXPECT_EQ(a.capacity(), 3u);

    a.resize(6);
    EXPECT_EQ(a.size(), 6u);
    EXPECT_EQ(a.capacity(), 6u);
    // Only the three old values are compared; the test expects nothing of the elements added by
    // growing.
    EXPECT_EQ(std::vector<int>(a.ptr(), a.ptr() + 3), (std::vector<int>{1, 2, 3}));

    a.resize(0);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(a.ptr(), nullptr);

    a.resize(2);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_TRUE(rec.take().empty());
}

TEST(Array, Reserve) {
    AssertRecorder rec;
    wvk::Array<int> a(1);
    a[0] = 42;
    a.reserve(4);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(a.capacity(), 4u);
    const int* before = a.ptr();

    a.reserve(2); // not above the capacity: nothing happens
    EXPECT_EQ(a.capacity(), 4u);
    EXPECT_EQ(a.ptr(), before);
    EXPECT_TRUE(rec.take().empty());

    a.reserve(8);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(a.capacity(), 8u);
    EXPECT_EQ(a[0], 42);

    // Not above the size: reported, nothing changes.
    a.reserve(1);
    // The size is 1, so 1 > 1 fails. The earlier reserve(2) met this condition and was merely
    // ignored for being below the capacity of 4.
    EXPECT_EQ(rec.take(), Strings{"capacity > m_size"});
    wvk::Array<int> empty;
    empty.reserve(0);
    // With size and capacity both 0, a request for 0 fails both conditions.
    EXPECT_EQ(rec.take(), (Strings{"capacity > 0", "capacity > m_size"}));
    EXPECT_EQ(empty.ptr(), nullptr);
    EXPECT_EQ(a.capacity(), 8u);
}

TEST(Array, AddStaysWithinCapacity) {
    AssertRecorder rec;
    wvk::Array<int> a(1);
    a[0] = 1;
    // Size 1 and capacity 3 leave room for exactly two calls of add.
    a.reserve(3);
    a.add(2);
    a.add(3);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3}));
    const int* before = a.ptr();

    // Full: reported, nothing written and no reallocation.
    a.add(4);
    EXPECT_EQ(rec.take(), Strings{"m_size < m_capacity"});
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a.ptr(), before);

    wvk::Array<int> empty;
    // A new array has no capacity, so even the first add fails with 0 < 0; add does not allocate.
    empty.add(1);
    EXPECT_EQ(rec.take(), Strings{"m_size < m_capacity"});
    EXPECT_EQ(empty.size(), 0u);
}

TEST(Array, Squeeze) {
    AssertRecorder rec;
    wvk::Array<int> a(std::vector<int>{3, 4});
    a.reserve(10);
    a.squeeze();
    EXPECT_EQ(a.capacity(), 2u);
    EXPECT_EQ(contents(a), (std::vector<int>{3, 4}));

    const int* same = a.ptr();
    a.squeeze(); // already tight
    EXPECT_EQ(a.ptr(), same);

    // A buffer without elements: squeezing must free it altogether, not keep one of length zero.
    wvk::Array<int> reservedOnly;
    reservedOnly.reserve(5);
    EXPECT_NE(reservedOnly.ptr(), nullptr);
    reservedOnly.squeeze();
    EXPECT_EQ(reservedOnly.ptr(), nullptr);
    EXPECT_EQ(reservedOnly.capacity(), 0u);
    EXPECT_TRUE(rec.take().empty());
}

TEST(Array, Assign) {
    AssertRecorder rec;
    wvk::Array<int> a(std::vector<int>{1, 2, 3});
    const int values[] = {9, 8};
    a.assign(values, 2);
    EXPECT_EQ(contents(a), (std::vector<int>{9, 8}));
    EXPECT_EQ(a.capacity(), 2u);

    a.assign(std::vector<int>{5, 6, 7, 8});
    EXPECT_EQ(contents(a), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(a.capacity(), 4u);

    // From its own buffer: the source stays readable while copying.
    a.assign(a.ptr() + 1, 2);
    // The source began at the second element of {5, 6, 7, 8} and had length 2, hence {6, 7}.
    // Freeing the old buffer before copying would read released memory.
    EXPECT_EQ(contents(a), (std::vector<int>{6, 7}));

    a.assign(std::vector<int>{});
    EXPECT_EQ(a.ptr(), nullptr);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_TRUE(rec.take().empty());

    a.assign(std::vector<int>{1});
    a.assign(nullptr, 0);
    // Unlike the empty vector above, a null pointer with size 0 is reported, yet the old element
    // is dropped all the same.
    EXPECT_EQ(rec.take(), (Strings{"data", "size > 0"}));
    EXPECT_EQ(a.size(), 0u);
}

TEST(Array, CopyDataFromPointer) {
    AssertRecorder rec;
    wvk::Array<int> a(std::vector<int>{0, 0, 0, 0});
    const int src[] = {1, 2, 3, 4, 5};
    // The arguments are source, count and destination index: two values go to slots 1 and 2, and
    // slots 0 and 3 keep their zeros.
    a.copyData(src, 2, 1);
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2, 0}));
    a.copyData(src, 4, 0);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(rec.take().empty());

    struct Case {
        const int* source;
        size_t count;
        size_t destIndex;
        Strings reports;
    };
    // The target holds 4 elements, so 2 values at index 3 need 5 slots and fail. Where size_t(-1)
    // meets 1, a plain sum wraps to 0 and would pass, so the check has to be made without that
    // overflow.
    const Case cases[] = {
        {src, 2, 3, {"destIndex + numElementsToCopy <= m_size"}},
        {src, 5, 0, {"destIndex + numElementsToCopy <= m_size"}},
        {src, 1, 4, {"destIndex < m_size", "destIndex + numElementsToCopy <= m_size"}},
        {src, 1, size_t(-1), {"destIndex < m_size", "destIndex + numElementsToCopy <= m_size"}},
        {src, size_t(-1), 1, {"destIndex + numElementsToCopy <= m_size"}}, // the sum would wrap
        {nullptr, 2, 0, {"pSource"}},
        {src, 0, 0, {"numElementsToCopy > 0"}},
    };
    for (const Case& c : cases) {
        // A fresh array of sevens for each case: any value written despite the report would show
        // up.
        wvk::Array<int> b(std::vector<int>{7, 7, 7, 7});
        b.copyData(c.source, c.count, c.destIndex);
        EXPECT_EQ(rec.take(), c.reports) << c.count << " at " << c.destIndex;
        EXPECT_EQ(contents(b), (std::vector<int>{7, 7, 7, 7})) << c.count << " at " << c.destIndex;
    }
}

TEST(Array, CopyDataFromArray) {
    AssertRecorder rec;
    wvk::Array<int> src(std::vector<int>{1, 2, 3});
    wvk::Array<int> a(std::vector<int>{0, 0, 0, 0});
    a.copyData(src, 3, 1);
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2, 3}));
    a.copyData(a, 3, 1); // overlapping copy within one array
    // Slots 0 to 2 of {0, 1, 2, 3} move up by one. A plain front-to-back copy would overwrite its
    // own source and end in {0, 0, 0, 0}.
    EXPECT_EQ(contents(a), (std::vector<int>{0, 0, 1, 2}));
    EXPECT_TRUE(rec.take().empty());

    a.copyData(src, 2, 3);
    EXPECT_EQ(rec.take(), Strings{"numElementsToCopy + destIndex <= m_size"});
    a.copyData(src, 4, 0); // more than the source holds
    // Four values would fit the target, so only the check against the source's three elements
    // fails.
    EXPECT_EQ(rec.take(), Strings{"numElementsToCopy <= source.m_size"});
    a.copyData(src, 1, 4);
    EXPECT_EQ(rec.take(), (Strings{"destIndex < m_size", "numElementsToCopy + destIndex <= m_size"}));
    EXPECT_EQ(contents(a), (std::vector<int>{0, 0, 1, 2}));
}

TEST(Array, SetSizeZeroKeepsStorageAndClearFreesIt) {
    AssertRecorder rec;
    wvk::Array<int> a(std::vector<int>{1, 2, 3});
    const int* storage = a.ptr();
    a.setSizeZero();
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.capacity(), 3u);
    EXPECT_EQ(a.ptr(), storage);
    a.add(7); // refills within the kept storage
    EXPECT_EQ(contents(a), (std::vector<int>{7}));

    a.clear();
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(a.ptr(), nullptr);

    int external[2] = {5, 6};
    // Clearing must let go of the borrowed buffer without freeing it and also reset the shared
    // flag.
    a.setSharedData(external, 2);
    a.clear(); // ASan reports a free of the stack buffer
    EXPECT_FALSE(a.isSharedData());
    EXPECT_EQ(a.ptr(), nullptr);
    EXPECT_EQ(external[1], 6);
    EXPECT_TRUE(rec.take().empty());
}

TEST(Array, SharedDataIsNeverFreed) {
    AssertRecorder rec;
    int external[4] = {1, 2, 3, 4};
    {
        wvk::Array<int> a;
        a.setSharedData(external, 4);
        EXPECT_TRUE(a.isSharedData());
        EXPECT_EQ(a.ptr(), external);
        a.resize(2);
        // Resizing shared data is reported but still carried out: the first two values move to a
        // buffer of the array's own, and the external one is left alone.
        EXPECT_EQ(rec.take(), Strings{"!m_sharedData"});
        EXPECT_FALSE(a.isSharedData());
        EXPECT_NE(a.ptr(), external);
        EXPECT_EQ(contents(a), (std::vector<int>{1, 2}));
    }
    // One row per operation: the call to make on a shared array, the reports expected and the size
    // afterwards. The destructor row does nothing, leaving the delete in the loop to be tested.
    struct Op {
        const char* name;
        void (*run)(wvk::Array<int>&);
        Strings reports;
        size_t size;
    };
    const Op ops[] = {
        {"resize(0)", [](wvk::Array<int>& a) { a.resize(0); }, {"!m_sharedData"}, 0},
        {"reserve", [](wvk::Array<int>& a) { a.reserve(8); }, {"!m_sharedData"}, 4},
        {"squeeze", [](wvk::Array<int>& a) { a.squeeze(); }, {"!m_sharedData"}, 4},
        {"assign",
         [](wvk::Array<int>& a) {
             const int v[] = {5};
             a.assign(v, 1);
         },
         {"!m_sharedData"},
         1},
        {"assign vector", [](wvk::Array<int>& a) { a.assign(std::vector<int>{}); }, {"!m_sharedData"}, 0},
        {"destructor", [](wvk::Array<int>&) {}, {}, 4},
    };
    for (const Op& op : ops) {
        // Allocated on the heap so that the destructor runs at the delete below, before the
        // external buffer is looked at again.
        auto* a = new wvk::Array<int>;
        a->setSharedData(external, 4);
        op.run(*a);
        EXPECT_EQ(rec.take(), op.reports) << op.name;
        EXPECT_EQ(a->size(), op.size) << op.name;
        delete a; // ASan reports any free of the stack buffer
        EXPECT_EQ(external[0], 1) << op.name;
    }
}

TEST(Array, ThrowModeStopsBeforeChanging) {
    AssertRecorder rec(3);
    int external[2] = {1, 2};
    wvk::Array<int> a;
    a.setSharedData(external, 2);
    try {
        a.resize(1);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("\n\nAssertion: !m_sharedData\n\nFile: "), std::string::npos);
    }
    // The array still points at the external buffer, so the check ran before any change. When
    // checks are only recorded, the same call moves the data to an own buffer.
    EXPECT_EQ(a.ptr(), external);
    EXPECT_THROW(wvk::Array<int>(size_t(0)), std::logic_error);
}

struct Vec3 {
    float x, y, z;
};

TEST(Array, StructElements) {
    const Vec3 v[] = {{1, 2, 3}, {4, 5, 6}};
    wvk::Array<Vec3> a(v, 2);
    // Growing must carry whole structs over, which the last field of the second and the first
    // field of the first confirm.
    a.resize(3);
    EXPECT_EQ(a.val(1).z, 6.0f);
    EXPECT_EQ(a[0].x, 1.0f);
}

} // namespace
} // namespace array_test
