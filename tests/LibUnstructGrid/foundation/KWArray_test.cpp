// Rules the whole array family shares: growth step and growth rules, the
// storage slots, buffer ownership, copying, and what the member policies
// change. KWIntArray stands for the family; two local members show the
// policy differences (same-size reallocation, steps kept by copies and the
// string array's lazy step), and one whose construction can fail shows that
// a failed allocation leaves the array as it was.

#include "KWArrayTestUtil.h"
#include "KWIntArray.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <stdexcept>

namespace kw_array_test {
namespace {

// A member like the vector arrays: Realloc(-1) compares before resolving,
// and copies do not take the source's growth step.
struct VectorLikePolicy : KWArrayPolicy<double> {
    static constexpr bool kCopyTakesGrowBy = false;
};
class VectorLikeArray : public KWTypedArray<double, VectorLikePolicy> {
    typedef KWTypedArray<double, VectorLikePolicy> Base;

public:
    VectorLikeArray() {}
    VectorLikeArray(const VectorLikeArray& s) : Base(s) {}
    VectorLikeArray& operator=(const VectorLikeArray& s)
    {
        Base::operator=(s);
        return *this;
    }
};

// A member like the string array: the step is recorded only on a real
// reallocation.
struct LazyStepPolicy : KWArrayPolicy<int> {
    static constexpr bool kStepOnlyOnReallocation = true;
};
class LazyStepArray : public KWTypedArray<int, LazyStepPolicy> {};

// Elements whose construction fails on demand, as array new does when memory
// runs out.
struct Fragile {
    static bool s_fail;
    Fragile()
    {
        if (s_fail)
            throw std::bad_alloc();
    }
    Fragile(const Fragile&) = default;
    Fragile& operator=(const Fragile&) = default;
    int v = 0;
};
bool Fragile::s_fail = false;
class FragileArray : public KWTypedArray<Fragile> {};

struct GrowStepCase {
    int growBy;
    int capacity;
    int step;
};

class GrowStepTest : public ::testing::TestWithParam<GrowStepCase> {};

TEST_P(GrowStepTest, StepFromOwnStepOrCapacity)
{
    const GrowStepCase& c = GetParam();
    KWIntArray a;
    a.Alloc(c.capacity, c.growBy, false);
    EXPECT_EQ(c.step, a.GrowStep());
}

INSTANTIATE_TEST_SUITE_P(Table, GrowStepTest,
                         ::testing::Values(GrowStepCase{-1, 0, 4}, GrowStepCase{-1, 31, 4}, GrowStepCase{-1, 32, 4},
                                           GrowStepCase{-1, 40, 5}, GrowStepCase{-1, 100, 12},
                                           GrowStepCase{-1, 8191, 1023}, GrowStepCase{-1, 8192, 1024},
                                           GrowStepCase{-1, 20000, 2500}, GrowStepCase{-1, 8000000, 1000000},
                                           GrowStepCase{9, 0, 9}, GrowStepCase{9, 5000, 9},
                                           // a step of 0 could never make room
                                           GrowStepCase{0, 100, 1}));

// One growth operation on an array of a given capacity, count and step.
struct GrowthCase {
    const char* name;
    int capacity;
    int count;
    int growBy;
    void (*op)(KWIntArray&);
    int expectCapacity;
    int expectCount;
};

void AddOne(KWIntArray& a)
{
    a.Add(1);
}
void AddFive(KWIntArray& a)
{
    for (int i = 0; i < 5; ++i)
        a.Add(i);
}
void SetAtGrow10(KWIntArray& a)
{
    a.SetAtGrow(10, 7);
}
void SetData10At5(KWIntArray& a)
{
    const int v[10] = {};
    a.SetData(v, 10, 5);
}
void AppendThree(KWIntArray& a)
{
    const int v[3] = {1, 2, 3};
    a.AppendValues(v, 3);
}
void AppendArrayThree(KWIntArray& a)
{
    a.Append(KWIntArray(1, 2, 3));
}
void InsertFront(KWIntArray& a)
{
    a.Insert(0, 9);
}
void InsertAtEnd(KWIntArray& a)
{
    a.Insert(a.GetNum(), 9);
}
void InsertTwoFront(KWIntArray& a)
{
    a.InsertArray(0, KWIntArray(1, 2));
}
void InsertTwoAtEnd(KWIntArray& a)
{
    a.InsertArray(a.GetNum(), KWIntArray(1, 2));
}
void Consecutive20(KWIntArray& a)
{
    a.SetConsecutive(20, 5);
}
void InsertSortedOne(KWIntArray& a)
{
    a.InsertSorted(-5);
}
void AddUniqueNew(KWIntArray& a)
{
    a.AddUnique(-5);
}

const GrowthCase kGrowthCases[] = {
    {"AddOnEmpty", 0, 0, -1, AddOne, 4, 1},
    {"FiveAddsOnEmpty", 0, 0, -1, AddFive, 8, 5},
    {"AddOnFull100", 100, 100, -1, AddOne, 112, 101},
    {"AddOnFull20000", 20000, 20000, -1, AddOne, 22500, 20001}, // no ceiling on the step
    {"AddOwnStep", 10, 10, 3, AddOne, 13, 11},
    {"AddWithRoom", 10, 2, -1, AddOne, 10, 3},
    {"SetAtGrowOnEmpty", 0, 0, -1, SetAtGrow10, 14, 11},
    {"SetDataExact", 0, 0, -1, SetData10At5, 15, 15},
    {"SetDataExactOwnStep", 4, 4, 50, SetData10At5, 15, 15},
    {"AppendValuesOverFull", 4, 4, -1, AppendThree, 11, 7},
    {"AppendValuesFits", 7, 4, -1, AppendThree, 7, 7},
    {"AppendArrayOverFull", 4, 4, -1, AppendArrayThree, 11, 7},
    {"InsertInsideFull", 8, 8, -1, InsertFront, 12, 9},
    {"InsertInsideFullOwnStep", 8, 8, 2, InsertFront, 10, 9},
    {"InsertAtEndFull", 8, 8, 3, InsertAtEnd, 11, 9},
    {"InsertWithRoom", 9, 8, -1, InsertFront, 9, 9},
    // inside the values, reaching the capacity is enough to grow
    {"InsertArrayInsideReaches", 10, 8, -1, InsertTwoFront, 14, 10},
    {"InsertArrayInsideRoom", 11, 8, -1, InsertTwoFront, 11, 10},
    {"InsertArrayAtEndReaches", 10, 8, -1, InsertTwoAtEnd, 10, 10},
    {"InsertArrayAtEndExceeds", 9, 8, -1, InsertTwoAtEnd, 14, 10},
    {"SetConsecutiveExact", 4, 2, -1, Consecutive20, 20, 20},
    {"SetConsecutiveFits", 30, 25, -1, Consecutive20, 30, 25},
    {"InsertSortedFull", 8, 8, -1, InsertSortedOne, 12, 9},
    {"AddUniqueFull", 8, 8, 1, AddUniqueNew, 9, 9},
};

class GrowthTest : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(GrowthTest, CapacityAndCount)
{
    const GrowthCase& c = GetParam();
    KWIntArray a;
    a.Alloc(c.capacity, c.growBy, false);
    a.SetConsecutive(c.count, 0);
    ASSERT_EQ(c.capacity, a.GetCapacity());
    c.op(a);
    EXPECT_EQ(c.expectCapacity, a.GetCapacity());
    EXPECT_EQ(c.expectCount, a.GetNum());
    EXPECT_EQ(c.growBy, a.GetGrowBy());
}

INSTANTIATE_TEST_SUITE_P(Table, GrowthTest, ::testing::ValuesIn(kGrowthCases),
                         [](const ::testing::TestParamInfo<GrowthCase>& i) { return std::string(i.param.name); });

TEST(KWArrayGrowth, GrowingKeepsValuesAndSpareElements)
{
    KWIntArray a;
    FillArray(a, {1, 2, 3}, 5);
    a.Set(3, 40); // spare elements survive a reallocation
    a.Set(4, 50);
    for (int i = 0; i < 3; ++i)
        a.Add(10 + i);
    EXPECT_EQ(9, a.GetCapacity());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 10, 11, 12}), ValuesOf(a));
    a.Remove(0, 1);
    EXPECT_EQ((std::vector<int>{2, 3, 10, 11, 12}), ValuesOf(a));
}

TEST(KWArrayGrowth, GrowthBeyondIntRangeLeavesArrayUnchanged)
{
    KWIntArray a;
    FillArray(a, {1, 2}, 2);
    const int* before = a.GetDataPtr();
    EXPECT_THROW(a.SetAtGrow(INT_MAX - 1, 5), std::bad_alloc);
    // The size is refused before any value is read. The buffer's bounds are
    // hidden from the optimiser, which would otherwise flag the copy that
    // this call never reaches.
    const int one[1] = {0};
    const int* values = one;
    asm volatile("" : "+r"(values));
    EXPECT_THROW(a.AppendValues(values, INT_MAX - 1), std::bad_alloc);
    EXPECT_EQ(2, a.GetCapacity());
    EXPECT_EQ(2, a.GetNum());
    EXPECT_EQ(before, a.GetDataPtr());
    EXPECT_EQ((std::vector<int>{1, 2}), ValuesOf(a));
}

TEST(KWArrayGrowth, FailedAllocationLeavesArrayUnchanged)
{
    FragileArray a;
    a.Alloc(3, 6, true);
    a[0].v = 1;
    Fragile* before = a.GetDataPtr();
    const Fragile value;
    Fragile::s_fail = true;
    EXPECT_THROW(a.Add(value), std::bad_alloc);
    EXPECT_THROW(a.Alloc(10, -1, true), std::bad_alloc);
    EXPECT_THROW(a.Realloc(20, -1, false), std::bad_alloc);
    Fragile::s_fail = false;
    EXPECT_EQ(before, a.GetDataPtr());
    EXPECT_EQ(3, a.GetCapacity());
    EXPECT_EQ(3, a.GetNum());
    EXPECT_EQ(1, a.Get(0).v);
    // A negative size is refused the same way.
    EXPECT_THROW(a.Alloc(-1, -1, false), std::bad_alloc);
    EXPECT_EQ(3, a.GetCapacity());
}

// --- storage slots --------------------------------------------------------

TEST(KWArraySlots, AllocKeepsBufferOnlyAtSameCapacity)
{
    KWIntArray a;
    a.Alloc(6, 2, true);
    EXPECT_EQ(6, a.GetNum());
    EXPECT_EQ(2, a.GetGrowBy());
    const int* buffer = a.GetDataPtr();
    a.Alloc(6, 5, false);
    EXPECT_EQ(buffer, a.GetDataPtr());
    EXPECT_EQ(0, a.GetNum());
    EXPECT_EQ(5, a.GetGrowBy());
    a.Alloc(0, 3, true);
    EXPECT_EQ(nullptr, a.GetDataPtr());
    EXPECT_EQ(0, a.GetCapacity());
    EXPECT_EQ(3, a.GetGrowBy());
}

TEST(KWArraySlots, ReallocCases)
{
    KWIntArray a;
    FillArray(a, {1, 2, 3, 4}, 8);
    a.Realloc(6, 7, false);
    EXPECT_EQ(6, a.GetCapacity());
    EXPECT_EQ(4, a.GetNum());
    EXPECT_EQ(7, a.GetGrowBy());
    a.Realloc(2, -1, false); // count clamped into the new capacity
    EXPECT_EQ((std::vector<int>{1, 2}), ValuesOf(a));
    a.Realloc(5, -1, true);
    EXPECT_EQ(5, a.GetNum());
    EXPECT_EQ(1, a.Get(0));
    EXPECT_EQ(2, a.Get(1));

    // n < 0 is the count: a full int array changes nothing but the step
    const int* buffer = a.GetDataPtr();
    a.Realloc(-1, 9, false);
    EXPECT_EQ(buffer, a.GetDataPtr());
    EXPECT_EQ(5, a.GetCapacity());
    EXPECT_EQ(9, a.GetGrowBy());
    a.Remove(3, -1);
    a.Realloc(-1, 9, false); // trims to the count
    EXPECT_EQ(3, a.GetCapacity());
    EXPECT_EQ(3, a.GetNum());

    a.Realloc(0, 11, false); // frees, step recorded first
    EXPECT_EQ(nullptr, a.GetDataPtr());
    EXPECT_EQ(0, a.GetCapacity());
    EXPECT_EQ(0, a.GetNum());
    EXPECT_EQ(11, a.GetGrowBy());
}

TEST(KWArraySlots, ReallocNegativeOnOtherMembersMakesSameSizeBuffer)
{
    VectorLikeArray a;
    a.Alloc(3, -1, true);
    a[0] = 1.5;
    a[1] = 2.5;
    a[2] = 3.5;
    const double* buffer = a.GetDataPtr();
    a.Realloc(-1, 4, false);
    EXPECT_NE(buffer, a.GetDataPtr());
    EXPECT_EQ(3, a.GetCapacity());
    EXPECT_EQ((std::vector<double>{1.5, 2.5, 3.5}), ValuesOf(a));
    EXPECT_EQ(4, a.GetGrowBy());
}

TEST(KWArraySlots, StringLikeStepRecordedOnlyOnReallocation)
{
    LazyStepArray a;
    a.Alloc(4, 2, false);
    a.Realloc(4, 7, false); // same capacity
    EXPECT_EQ(2, a.GetGrowBy());
    a.Realloc(6, 7, false);
    EXPECT_EQ(7, a.GetGrowBy());
    a.Realloc(0, 9, false); // frees
    EXPECT_EQ(7, a.GetGrowBy());
}

TEST(KWArraySlots, FreeKeepsStep)
{
    KWIntArray a;
    a.Alloc(5, 3, true);
    a.Free();
    EXPECT_EQ(nullptr, a.GetDataPtr());
    EXPECT_EQ(0, a.GetNum());
    EXPECT_EQ(0, a.GetCapacity());
    EXPECT_EQ(3, a.GetGrowBy());
}

// --- ownership ------------------------------------------------------------

TEST(KWArrayOwnership, SharedBufferIsNeverDeleted)
{
    int shared[4] = {1, 2, 3, 4};
    {
        KWIntArray a;
        a.SetSharedDataPtr(shared, 4);
        EXPECT_EQ(shared, a.GetDataPtr());
        EXPECT_EQ(4, a.GetNum());
        EXPECT_EQ(4, a.GetCapacity());
        a.Free(); // would be a bad free under the sanitizer if it deleted
        EXPECT_EQ(nullptr, a.GetDataPtr());
        a.SetSharedDataPtr(shared, 4);
        a.Add(5); // copies into a new owned buffer
        EXPECT_NE(shared, a.GetDataPtr());
        EXPECT_EQ(8, a.GetCapacity());
        EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), ValuesOf(a));
        a.Set(0, 100);
        a.SetSharedDataPtr(shared, 4); // dropping the owned buffer deletes it
    } // destructor leaves the shared buffer alone
    EXPECT_EQ(1, shared[0]);
    EXPECT_EQ(4, shared[3]);
}

TEST(KWArrayOwnership, AllocAtSameCapacityKeepsSharedBuffer)
{
    int shared[3] = {1, 2, 3};
    KWIntArray a;
    a.SetSharedDataPtr(shared, 3);
    a.Alloc(3, -1, true);
    EXPECT_EQ(shared, a.GetDataPtr());
    a.Alloc(4, -1, true); // a new owned buffer; the shared one is left alone
    EXPECT_NE(shared, a.GetDataPtr());
    EXPECT_EQ(3, shared[2]);
}

TEST(KWArrayOwnership, AssignmentIntoSharedBufferOfSameCapacity)
{
    int shared[3] = {1, 2, 3};
    KWIntArray source;
    FillArray(source, {7, 8, 9}, 3);
    KWIntArray a;
    a.SetSharedDataPtr(shared, 3);
    a = source;
    EXPECT_EQ(shared, a.GetDataPtr());
    EXPECT_EQ(7, shared[0]);
    EXPECT_EQ(9, shared[2]);
}

TEST(KWArrayOwnership, TakeAndDetach)
{
    KWIntArray a;
    a.Alloc(3, -1, true);
    int* buffer = new int[6]{6, 5, 4, 3, 2, 1};
    a.TakeDataPtr(buffer, 6); // the old buffer is freed, this one adopted
    EXPECT_EQ(buffer, a.GetDataPtr());
    EXPECT_EQ(6, a.GetNum());
    EXPECT_EQ(6, a.GetCapacity());
    int* detached = a.DetachDataPtr();
    EXPECT_EQ(buffer, detached);
    EXPECT_EQ(nullptr, a.GetDataPtr());
    EXPECT_EQ(0, a.GetNum());
    EXPECT_EQ(0, a.GetCapacity());
    delete[] detached;

    // a detached shared buffer leaves no claim behind: a new buffer is owned
    int shared[2] = {1, 2};
    a.SetSharedDataPtr(shared, 2);
    a.DetachDataPtr();
    a.Alloc(5, -1, true); // freed by the destructor, or the leak check fails
    EXPECT_EQ(5, a.GetCapacity());
}

// --- copying --------------------------------------------------------------

TEST(KWArrayCopy, CopyTakesWholeCapacityCountAndStep)
{
    KWIntArray source;
    source.Alloc(10, 5, false);
    source.SetConsecutive(10, 100);
    source.Remove(3, -1);
    KWIntArray copy(source);
    EXPECT_EQ(10, copy.GetCapacity());
    EXPECT_EQ(3, copy.GetNum());
    EXPECT_EQ(5, copy.GetGrowBy());
    EXPECT_NE(source.GetDataPtr(), copy.GetDataPtr());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(100 + i, copy.GetDataPtr()[i]) << i;
}

TEST(KWArrayCopy, CopyOfEmptySourceIsAutomatic)
{
    KWIntArray source;
    source.Alloc(0, 7, false);
    KWIntArray copy(source);
    EXPECT_EQ(-1, copy.GetGrowBy());
    EXPECT_EQ(nullptr, copy.GetDataPtr());
}

TEST(KWArrayCopy, AssignmentRules)
{
    KWIntArray source;
    source.Alloc(6, 2, false);
    source.SetConsecutive(6, 1);
    source.Remove(4, -1);
    KWIntArray target;
    FillArray(target, {9}, 1, 8);
    target = source;
    EXPECT_EQ(6, target.GetCapacity());
    EXPECT_EQ(4, target.GetNum());
    EXPECT_EQ(2, target.GetGrowBy());
    EXPECT_EQ(5, target.GetDataPtr()[4]);

    KWIntArray empty;
    empty.Alloc(0, 3, false);
    target.Alloc(4, 8, true);
    target = empty; // frees, keeps its own step
    EXPECT_EQ(nullptr, target.GetDataPtr());
    EXPECT_EQ(0, target.GetNum());
    EXPECT_EQ(8, target.GetGrowBy());

    target = source;
    target = target;
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), ValuesOf(target));
}

TEST(KWArrayCopy, MembersThatKeepTheirOwnStep)
{
    VectorLikeArray source;
    source.Alloc(4, 10, true);
    source.SetAll(2.0);
    VectorLikeArray copy(source);
    EXPECT_EQ(-1, copy.GetGrowBy());
    EXPECT_EQ(4, copy.GetNum());
    VectorLikeArray target;
    target.Alloc(1, 5, false);
    target = source;
    EXPECT_EQ(5, target.GetGrowBy());
    EXPECT_EQ(4, target.GetCapacity());
    EXPECT_EQ(2.0, target.Get(3));
}

// --- element-generic editing ----------------------------------------------

TEST(KWArrayEditing, WholeCapacityAndRangeWrites)
{
    KWIntArray a;
    a.Alloc(6, -1, false);
    a.SetAll(3);
    a.SetConsecutive(2, 0);
    EXPECT_EQ(2, a.GetNum());
    EXPECT_EQ(3, a.GetDataPtr()[5]);
    a.SetAllZero();
    EXPECT_EQ(0, a.GetDataPtr()[5]);
    a.SetConsecutive(4, 1);
    a.Fill(1, -1, 9);
    EXPECT_EQ((std::vector<int>{1, 9, 9, 9}), ValuesOf(a));
    EXPECT_EQ(0, a.GetDataPtr()[4]); // Fill stays inside the count
    a.Fill(0, 2, 5);
    EXPECT_EQ((std::vector<int>{5, 5, 9, 9}), ValuesOf(a));
    KWIntArray none;
    none.SetAllZero(); // no buffer: nothing
    EXPECT_EQ(nullptr, none.GetDataPtr());
}

TEST(KWArrayEditing, MovesInsideTheValues)
{
    KWIntArray a;
    FillArray(a, {1, 2, 3, 4, 5}, 8);
    a.ShiftIn(6);
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 6}), ValuesOf(a));
    a.Reverse();
    EXPECT_EQ((std::vector<int>{6, 5, 4, 3, 2}), ValuesOf(a));
    a.Reverse(1, 3);
    EXPECT_EQ((std::vector<int>{6, 3, 4, 5, 2}), ValuesOf(a));
    a.Reverse(2, -1);
    EXPECT_EQ((std::vector<int>{6, 3, 2, 5, 4}), ValuesOf(a));
    a.Swap(0, 4);
    a.Swap(1, 1);
    EXPECT_EQ((std::vector<int>{4, 3, 2, 5, 6}), ValuesOf(a));
    a.Remove(1, 2);
    EXPECT_EQ((std::vector<int>{4, 5, 6}), ValuesOf(a));
    a.Remove(1, -1);
    EXPECT_EQ((std::vector<int>{4}), ValuesOf(a));
    a.Insert(0, 1);
    a.Insert(2, 9);
    a.Insert(1, 2);
    EXPECT_EQ((std::vector<int>{1, 2, 4, 9}), ValuesOf(a));
    a.InsertArray(1, KWIntArray(7, 8));
    EXPECT_EQ((std::vector<int>{1, 7, 8, 2, 4, 9}), ValuesOf(a));
    EXPECT_EQ(8, a.GetCapacity());
}

TEST(KWArrayEditing, SetDataForms)
{
    KWIntArray a;
    FillArray(a, {1, 2, 3}, 4);
    const int v[3] = {7, 8, 9};
    a.SetData(v, 3, 0); // plain copy
    EXPECT_EQ((std::vector<int>{7, 8, 9}), ValuesOf(a));
    EXPECT_EQ(4, a.GetCapacity());
    a.SetData(v, 2, 2);
    EXPECT_EQ((std::vector<int>{7, 8, 7, 8}), ValuesOf(a));
    EXPECT_EQ(4, a.GetCapacity());
    a.SetData(v, 1, 0); // inside the count: count stays
    EXPECT_EQ(4, a.GetNum());
    KWIntArray src;
    FillArray(src, {10, 11, 12, 13});
    a.SetDataFromArray(src, -1, 4, 1);
    EXPECT_EQ((std::vector<int>{7, 8, 7, 8, 11, 12, 13}), ValuesOf(a));
    EXPECT_EQ(7, a.GetCapacity());
    a.SetDataFromArray(src, 2, 0, 0);
    EXPECT_EQ((std::vector<int>{10, 11, 7, 8, 11, 12, 13}), ValuesOf(a));
}

TEST(KWArrayEditing, SourcesInsideTheOwnBuffer)
{
    KWIntArray a;
    FillArray(a, {1, 2, 3}, 3);
    a.Append(a); // doubles
    EXPECT_EQ((std::vector<int>{1, 2, 3, 1, 2, 3}), ValuesOf(a));
    a.InsertArray(1, a);
    EXPECT_EQ((std::vector<int>{1, 1, 2, 3, 1, 2, 3, 2, 3, 1, 2, 3}), ValuesOf(a));

    KWIntArray b;
    FillArray(b, {1, 2, 3}, 3);
    b.AppendValues(b.GetDataPtr(), 3); // grows while reading its own values
    EXPECT_EQ((std::vector<int>{1, 2, 3, 1, 2, 3}), ValuesOf(b));
    b.SetData(b.GetDataPtr() + 1, 5, 6); // grows exactly while reading its own values
    EXPECT_EQ((std::vector<int>{1, 2, 3, 1, 2, 3, 2, 3, 1, 2, 3}), ValuesOf(b));
    EXPECT_EQ(11, b.GetCapacity());
    b.SetData(b.GetDataPtr() + 1, 3, 0); // overlapping, no growth
    EXPECT_EQ((std::vector<int>{2, 3, 1, 1, 2, 3, 2, 3, 1, 2, 3}), ValuesOf(b));

    KWIntArray c;
    FillArray(c, {5, 6}, 2);
    c.Insert(0, c.Get(1)); // the value lives in the buffer that grows
    EXPECT_EQ((std::vector<int>{6, 5, 6}), ValuesOf(c));
    c.SetAtGrow(10, c.Get(0));
    EXPECT_EQ(6, c.Get(10));
    EXPECT_EQ(11, c.GetNum());
    c.ShiftIn(c.Get(0));
    EXPECT_EQ(5, c.Get(0));
    EXPECT_EQ(6, c.Get(9));
    EXPECT_EQ(6, c.Get(10));
}

// Values taken from the spare capacity overlap the places they are appended
// to even when nothing grows.
TEST(KWArrayEditing, OverlappingAppendWithinCapacity)
{
    KWIntArray a;
    FillArray(a, {0, 1, 2, 3, 4, 5, 6, 7}, 8);
    a.Remove(4, -1); // count 4, spare values 4 .. 7 stay
    a.AppendValues(a.GetDataPtr() + 3, 3);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 3, 4, 5}), ValuesOf(a));
    EXPECT_EQ(8, a.GetCapacity());
    a.Remove(5, -1);
    a.AppendValuesNoGrow(a.GetDataPtr() + 4, 2);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 3, 3, 4}), ValuesOf(a));
}

TEST(KWArrayEditing, NoGrowAppends)
{
    KWIntArray a;
    FillArray(a, {1}, 6);
    a.AppendNoGrow(KWIntArray(2, 3));
    const int v[2] = {4, 5};
    a.AppendValuesNoGrow(v, 2);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), ValuesOf(a));
    EXPECT_EQ(6, a.GetCapacity());
}

} // namespace
} // namespace kw_array_test
