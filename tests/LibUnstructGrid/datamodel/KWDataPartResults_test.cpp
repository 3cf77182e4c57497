/*
 * Exercises the result containers themselves: sizing, ranges, copying, interpolation, node
 * averages and displaced node sets. Most tests fill a container, change it once and then check
 * both the values and the stored range, because the range is kept beside the data and must follow
 * each change. Ranges record the first position of each extreme and skip undefined entries;
 * vectors and displacements are ranked by length. Scalar and vector containers differ on
 * purpose-built cases such as null arrays, zero sizes and copied mappings, so those are tested
 * separately for each.
 */
#include "KWDataPartResults.h"

#include "KWNodes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace kw_data_part_results_test {
namespace {

// Comparisons are exact, with no tolerance, so the numbers in the tests are chosen to come out
// exactly. The order is minimum, maximum, then their positions.
void ExpectRange(const KWRealIndexedRange& r, double min, double max, int minIndex, int maxIndex)
{
    EXPECT_EQ(r.min, min);
    EXPECT_EQ(r.max, max);
    EXPECT_EQ(r.minIndex, minIndex);
    EXPECT_EQ(r.maxIndex, maxIndex);
}

// An empty range is inverted, with its minimum above its maximum, and both positions are -1. Test
// the positions or this inversion before using the limits.
void ExpectEmpty(const KWRealIndexedRange& r)
{
    ExpectRange(r, 1e300, -1e300, -1, -1);
}

// The caller gets a new array and passes it on to a result, which takes it over; the tests do not
// delete it.
KWRealArray* Reals(const std::vector<double>& values)
{
    KWRealArray* array = new KWRealArray();
    for (double v : values)
        array->Add(v);
    return array;
}

KWVectorArray* Vectors(const std::vector<KWVector>& values)
{
    KWVectorArray* array = new KWVectorArray();
    for (const KWVector& v : values)
        array->Add(v);
    return array;
}

// Holds one reference, as the model containers do.
template <class T>
struct Held {
    Held() : p(new T()) { p->AddRef(); }
    ~Held() { p->Release(); }
    T* operator->() { return p; }
    // Gives the container itself, which copy assignment and Interpolate need; the arrow operator
    // reaches only its members.
    T& operator*() { return *p; }
    T* p;
};

// The new set carries no reference yet. A caller either takes one with AddRef or gives the set to
// SetNodes, after which its count is 1.
KWNodes* MakeNodes(const std::vector<KWVector>& points)
{
    KWNodes* nodes = new KWNodes();
    for (const KWVector& p : points)
        nodes->AddNode(p);
    return nodes;
}

// Value arrays exist from the start, while node averages and displaced nodes do not. Scalars and
// tensors start with mapping 99 but vectors start with 1, so a scalar needs its mapping set before
// it can be evaluated on elements.
TEST(KWDataPartResults, NewContainersStartEmptyWithTheirMappings)
{
    Held<KWDataPartScalarResult> scalar;
    Held<KWDataPartVectorResult> vector;
    Held<KWDataPartTensorResult> tensor;
    Held<KWDataPartVisibilityResult> visibility;
    Held<KWDataPartDisplacements> displacements;
    EXPECT_EQ(scalar->GetMapping(), 99);
    EXPECT_EQ(vector->GetMapping(), 1);
    EXPECT_EQ(tensor->GetMapping(), 99);
    ASSERT_NE(scalar->GetValues(), nullptr);
    ASSERT_NE(vector->GetValues(), nullptr);
    ASSERT_NE(tensor->GetValues(), nullptr);
    ASSERT_NE(visibility->GetValues(), nullptr);
    EXPECT_EQ(scalar->GetNodeAveragedValues(), nullptr);
    ExpectEmpty(scalar->GetRange());
    ExpectEmpty(vector->GetRange());
    EXPECT_EQ(displacements->GetScaleFactor(), 1.0);
    EXPECT_EQ(displacements->GetNodes(), nullptr);
}

// The two equal minima at positions 2 and 3 give position 2. The entry 1e308 is skipped, otherwise
// it would become the maximum.
TEST(KWDataPartResults, ScalarRangeSkipsUndefinedAndFirstExtremeWins)
{
    Held<KWDataPartScalarResult> r;
    r->SetValues(Reals({3, 1e308, -2, -2}));
    ExpectRange(r->GetRange(), -2, 3, 2, 0);

    // 1e308 itself is undefined for scalars; just below it is defined.
    r->SetValues(Reals({1e308, DBL_MAX}));
    ExpectEmpty(r->GetRange());
    r->SetValues(Reals({1e308, 5e299}));
    ExpectRange(r->GetRange(), 5e299, 5e299, 1, 1);
}

TEST(KWDataPartResults, VectorRangeOnLengthsWithItsOwnUndefinedThreshold)
{
    Held<KWDataPartVectorResult> r;
    // The lengths are 5, 1, undefined and 5, so the maximum is reported at position 0, not at the
    // equal length in position 3.
    r->SetValues(Vectors({{3, 4, 0}, {0, 0, 1}, {DBL_MAX, 0, 0}, {0, -5, 0}}));
    ExpectRange(r->GetRange(), 1, 5, 1, 0);

    // A component of exactly 1e308 is still defined for vectors (its
    // squared length overflows).
    r->SetValues(Vectors({{1e308, 0, 0}, {1.5e308, 0, 0}}));
    EXPECT_EQ(r->GetRange().maxIndex, 0);
    // Squaring 1e308 exceeds the range of a double, so the length becomes infinite and is still
    // taken as the maximum.
    EXPECT_EQ(r->GetRange().max, HUGE_VAL);

    r->SetValues(Vectors({{1.5e308, 0, 0}, KW_VECTOR_UNDEFINED}));
    ExpectEmpty(r->GetRange());
}

// Resizing keeps the leading values, marks new ones undefined and updates the range. The buffer is
// sized to exactly the requested count.
TEST(KWDataPartResults, SetNumValuesKeepsTheFirstValuesAndFillsUndefined)
{
    Held<KWDataPartScalarResult> s;
    s->SetValues(Reals({4, 2}));
    EXPECT_TRUE(s->SetNumValues(5));
    ASSERT_EQ(s->GetNumValues(), 5);
    EXPECT_EQ(s->GetValues()->GetCapacity(), 5);
    EXPECT_EQ(s->GetValues()->GetGrowBy(), -1);
    EXPECT_EQ(s->GetValue(0), 4);
    EXPECT_EQ(s->GetValue(1), 2);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(s->GetValue(i), DBL_MAX);
    ExpectRange(s->GetRange(), 2, 4, 1, 0);
    // Shrinking drops the 2 that was the minimum, so the range has to be recomputed and falls on
    // the one value left.
    EXPECT_TRUE(s->SetNumValues(1));
    ExpectRange(s->GetRange(), 4, 4, 0, 0);

    // Scalars free their buffer, vectors drop their array.
    EXPECT_TRUE(s->SetNumValues(0));
    ASSERT_NE(s->GetValues(), nullptr);
    EXPECT_EQ(s->GetValues()->GetCapacity(), 0);
    ExpectEmpty(s->GetRange());
    EXPECT_TRUE(s->SetNumValues(3));
    ExpectEmpty(s->GetRange());
    // A negative count is refused and leaves the three values in place.
    EXPECT_FALSE(s->SetNumValues(-1));
    EXPECT_EQ(s->GetNumValues(), 3);

    Held<KWDataPartVectorResult> v;
    v->SetValues(Vectors({{0, 0, 2}}));
    EXPECT_TRUE(v->SetNumValues(3));
    EXPECT_EQ(v->GetValue(2), KW_VECTOR_UNDEFINED);
    ExpectRange(v->GetRange(), 2, 2, 0, 0);
    EXPECT_TRUE(v->SetNumValues(0));
    EXPECT_EQ(v->GetValues(), nullptr);
    // After the array was dropped, a positive count creates a new one filled with undefined
    // vectors.
    EXPECT_TRUE(v->SetNumValues(2));
    ASSERT_NE(v->GetValues(), nullptr);
    EXPECT_EQ(v->GetValue(0), KW_VECTOR_UNDEFINED);
}

// SetValue has to keep limits and positions exact. Overwriting an extreme with a less extreme or
// undefined value needs a new search, while a value beyond the current limit can simply replace
// it.
TEST(KWDataPartResults, ScalarSetValueKeepsTheRangeExact)
{
    struct Case {
        const char* what;
        int index;
        double value;
        double min, max;
        int minIndex, maxIndex;
    };
    // Values {5, 1, 9, 3}: minimum 1 at 1, maximum 9 at 2.
    const Case cases[] = {
        {"larger value at the minimum rescans", 1, 6, 3, 9, 3, 2},
        {"smaller value at the minimum lowers it", 1, 0.5, 0.5, 9, 1, 2},
        {"smaller value at the maximum rescans", 2, 4, 1, 5, 1, 0},
        {"larger value at the maximum raises it", 2, 12, 1, 12, 1, 2},
        {"undefined at the maximum rescans", 2, DBL_MAX, 1, 5, 1, 0},
        {"undefined at the minimum rescans", 1, 1e308, 3, 9, 3, 2},
        {"new minimum elsewhere", 3, -7, -7, 9, 3, 2},
        {"new maximum elsewhere", 0, 20, 1, 20, 1, 0},
        {"inside the range elsewhere", 0, 2, 1, 9, 1, 2},
        {"outside the values is ignored", 4, -100, 1, 9, 1, 2},
        {"negative index is ignored", -1, -100, 1, 9, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new result per case, so each change starts from the same values and range.
        Held<KWDataPartScalarResult> r;
        r->SetValues(Reals({5, 1, 9, 3}));
        r->SetValue(c.index, c.value);
        ExpectRange(r->GetRange(), c.min, c.max, c.minIndex, c.maxIndex);
        if (c.index >= 0 && c.index < 4) {
            EXPECT_EQ(r->GetValue(c.index), c.value);
        }
        EXPECT_EQ(r->GetNumValues(), 4);
    }
}

// Compares the range kept by SetValue with a full recomputation after each random change,
// positions included. The fixed seed makes a failing step repeatable.
TEST(KWDataPartResults, SetValueSequencesAgreeWithFullRecomputation)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    // Few positions and many steps mean that the current extreme is overwritten often, and about
    // one change in ten writes an undefined value.
    std::uniform_int_distribution<int> position(0, 15);
    std::uniform_int_distribution<int> pick(0, 9);
    Held<KWDataPartScalarResult> s;
    Held<KWDataPartVectorResult> v;
    s->SetNumValues(16);
    v->SetNumValues(16);
    for (int step = 0; step < 2000; ++step) {
        const int i = position(random);
        const bool undefined = pick(random) == 0;
        const double x = undefined ? DBL_MAX : value(random);
        s->SetValue(i, x);
        v->SetValue(i, undefined ? KW_VECTOR_UNDEFINED : KWVector(x, value(random), 0));

        KWRealIndexedRange incremental = s->GetRange();
        // Recomputing also replaces the stored range, so the next step starts from a full
        // computation and a mismatch points to the SetValue just made.
        s->RecomputeRange();
        ExpectRange(incremental, s->GetRange().min, s->GetRange().max, s->GetRange().minIndex, s->GetRange().maxIndex);
        incremental = v->GetRange();
        v->RecomputeRange();
        ExpectRange(incremental, v->GetRange().min, v->GetRange().max, v->GetRange().minIndex, v->GetRange().maxIndex);
        // Stops at the first step that disagrees instead of repeating the same failure for the
        // remaining steps.
        if (HasFailure())
            FAIL() << "step " << step;
    }
}

// Setting the array a result already holds must not free it first. Null means different things by
// type: scalars, tensors and visibilities empty their array and keep the object, while vectors end
// up with no array.
TEST(KWDataPartResults, SetValuesWithNullOrTheHeldArray)
{
    Held<KWDataPartScalarResult> s;
    s->SetValues(Reals({1, 2}));
    KWRealArray* held = s->GetValues();
    s->SetValues(held);
    EXPECT_EQ(s->GetValues(), held);
    EXPECT_EQ(s->GetNumValues(), 2);
    s->SetValues(static_cast<KWRealArray*>(nullptr));
    EXPECT_EQ(s->GetValues(), held);
    EXPECT_EQ(s->GetNumValues(), 0);
    ExpectEmpty(s->GetRange());
    // Reading past the end gives undefined, and writing past the end is ignored rather than
    // growing the array.
    EXPECT_EQ(s->GetValue(0), DBL_MAX);
    s->SetValue(0, 1.0);
    EXPECT_EQ(s->GetNumValues(), 0);

    Held<KWDataPartVectorResult> v;
    v->SetValues(static_cast<KWVectorArray*>(nullptr));
    EXPECT_EQ(v->GetValues(), nullptr);
    EXPECT_EQ(v->GetNumValues(), 0);
    EXPECT_EQ(v->GetValue(0), KW_VECTOR_UNDEFINED);
    // There is no array to write to here, so the call has to return without touching one.
    v->SetValue(0, KWVector(1, 1, 1));

    // The held array is kept, not deleted and kept dangling.
    Held<KWDataPartTensorResult> t;
    KWRealArray* tensors = t->GetValues();
    // Adds straight into the held array, so a value that survives the next call shows the contents
    // were kept as well as the pointer.
    tensors->Add(1.0);
    t->SetValues(tensors);
    EXPECT_EQ(t->GetValues()->GetNum(), 1);
    t->SetValues(nullptr);
    EXPECT_EQ(t->GetValues(), tensors);
    EXPECT_EQ(tensors->GetNum(), 0);

    Held<KWDataPartVisibilityResult> vis;
    KWUbyteArray* bytes = vis->GetValues();
    bytes->Add(3);
    vis->SetValues(bytes);
    EXPECT_EQ(vis->GetValues()->GetNum(), 1);
    vis->SetValues(nullptr);
    EXPECT_EQ(vis->GetValues(), bytes);
    EXPECT_EQ(bytes->GetNum(), 0);

    s->SetValues(Reals({1}));
    KWRealArray* averaged = Reals({2, 3});
    s->SetNodeAveragedValues(averaged);
    // The second call passes the array already held, and the read below shows that it is still
    // intact.
    s->SetNodeAveragedValues(averaged);
    EXPECT_EQ(s->GetNodeAveragedValue(1), 3);
}

// Widening FLT_MAX gives about 3.4e38, an ordinary number for a double. It therefore counts in the
// range until ConvertFloatUndefinedValues turns it into DBL_MAX.
TEST(KWDataPartResults, FloatInputBecomesUndefinedOnlyThroughConversion)
{
    const double widened = static_cast<double>(FLT_MAX);
    const double limit = static_cast<double>(2.99e38f);
    EXPECT_EQ(limit, 2.9899999662667713e38);

    Held<KWDataPartScalarResult> s;
    KWFloatArray floats;
    floats.Add(FLT_MAX);
    floats.Add(2.99e38f);
    floats.Add(-1.5f);
    s->SetValues(floats);
    ASSERT_EQ(s->GetNumValues(), 3);
    EXPECT_EQ(s->GetValue(0), widened);
    ExpectRange(s->GetRange(), -1.5, widened, 2, 0);
    s->ConvertFloatUndefinedValues();
    EXPECT_EQ(s->GetValue(0), DBL_MAX);
    // A value equal to the widened 2.99e38f survives the conversion, so the limit itself still
    // counts as defined. The range maximum moves from position 0 to position 1.
    EXPECT_EQ(s->GetValue(1), limit);
    ExpectRange(s->GetRange(), -1.5, limit, 2, 1);

    Held<KWDataPartVectorResult> v;
    // One component beyond the limit makes the whole vector undefined, although its other
    // components are 1 and 2.
    v->SetValues(Vectors({{1, 2, widened}, {0, limit, 0}}));
    ExpectRange(v->GetRange(), limit, widened, 1, 0);
    v->ConvertFloatUndefinedValues();
    EXPECT_EQ(v->GetValue(0), KW_VECTOR_UNDEFINED);
    EXPECT_EQ(v->GetValue(1), KWVector(0, limit, 0));
    ExpectRange(v->GetRange(), limit, limit, 1, 1);
}

// Copying a scalar result replaces values, node averages and both ranges but leaves the mapping
// alone, so a caller who wants the same mapping must set it separately. The arrays are copied, not
// shared.
TEST(KWDataPartResults, ScalarCopyAssignmentKeepsTheTargetMapping)
{
    Held<KWDataPartScalarResult> source;
    source->SetMapping(KWFEM_RESMAPPING_NODES);
    source->SetValues(Reals({1, 2}));
    source->SetNodeAveragedValues(Reals({7}));
    source->RecomputeNodeAveragedRange();

    Held<KWDataPartScalarResult> target;
    target->SetMapping(KWFEM_RESMAPPING_ELEMENT);
    target->SetNodeAveragedValues(Reals({9, 9}));
    *target = *source;
    EXPECT_EQ(target->GetMapping(), KWFEM_RESMAPPING_ELEMENT);
    EXPECT_EQ(target->GetNumValues(), 2);
    EXPECT_NE(target->GetNodeAveragedValues(), source->GetNodeAveragedValues());
    ASSERT_EQ(target->GetNumNodeAveragedValues(), 1);
    EXPECT_EQ(target->GetNodeAveragedValue(0), 7);
    ExpectRange(target->GetRange(), 1, 2, 0, 1);
    ExpectRange(target->GetNodeAveragedRange(), 7, 7, 0, 0);

    // Onto itself nothing is lost.
    *target = *target.p;
    EXPECT_EQ(target->GetNodeAveragedValue(0), 7);
    EXPECT_EQ(target->GetNumValues(), 2);

    // A source without node-averaged values leaves none.
    Held<KWDataPartScalarResult> plain;
    *target = *plain;
    EXPECT_EQ(target->GetNodeAveragedValues(), nullptr);
    EXPECT_EQ(target->GetNumValues(), 0);
}

// Unlike the scalar copy, this one takes over the mapping. A source without a value array leaves
// the target's values as they are, here the single vector copied before.
TEST(KWDataPartResults, VectorCopyAssignmentKeepsOwnArraysWhereTheSourceHasNone)
{
    Held<KWDataPartVectorResult> source;
    source->SetMapping(KWFEM_RESMAPPING_ELEMENT);
    source->SetValues(Vectors({{0, 3, 4}}));
    Held<KWDataPartVectorResult> target;
    target->SetValues(Vectors({{1, 0, 0}, {2, 0, 0}}));
    *target = *source;
    EXPECT_EQ(target->GetMapping(), KWFEM_RESMAPPING_ELEMENT);
    ASSERT_EQ(target->GetNumValues(), 1);
    EXPECT_NE(target->GetValues(), source->GetValues());
    ExpectRange(target->GetRange(), 5, 5, 0, 0);

    source->SetValues(static_cast<KWVectorArray*>(nullptr));
    *target = *source;
    EXPECT_EQ(target->GetNumValues(), 1);
}

// Each value is a + t * (b - a), so t = 0 gives a and t = 1 gives b. The first operand decides the
// number of values, the mapping and whether there are node averages; an entry undefined or absent
// on either side gives undefined.
TEST(KWDataPartResults, ScalarInterpolationPropagatesUndefinedAndCoversShortOperands)
{
    Held<KWDataPartScalarResult> a;
    Held<KWDataPartScalarResult> b;
    a->SetMapping(KWFEM_RESMAPPING_ELEMENT);
    a->SetValues(Reals({0, 10, DBL_MAX, 4}));
    a->SetNodeAveragedValues(Reals({2, 2}));
    b->SetValues(Reals({10, 20, 5}));
    b->SetNodeAveragedValues(Reals({4}));

    Held<KWDataPartScalarResult> r;
    r->Interpolate(*a, *b, 0.5);
    EXPECT_EQ(r->GetMapping(), KWFEM_RESMAPPING_ELEMENT);
    ASSERT_EQ(r->GetNumValues(), 4);
    EXPECT_EQ(r->GetValue(0), 5);
    EXPECT_EQ(r->GetValue(1), 15);
    EXPECT_EQ(r->GetValue(2), DBL_MAX);
    // b holds no fourth value: undefined rather than read past its end.
    EXPECT_EQ(r->GetValue(3), DBL_MAX);
    ExpectRange(r->GetRange(), 5, 15, 0, 1);
    ASSERT_EQ(r->GetNumNodeAveragedValues(), 2);
    EXPECT_EQ(r->GetNodeAveragedValue(0), 3);
    // The second operand has one node average, so position 1 has no partner and becomes undefined.
    EXPECT_EQ(r->GetNodeAveragedValue(1), DBL_MAX);
    ExpectRange(r->GetNodeAveragedRange(), 3, 3, 0, 0);

    // Into one of its operands.
    a->Interpolate(*a, *b, 1.0);
    EXPECT_EQ(a->GetValue(1), 20);

    // Without node-averaged values in a, the result keeps none.
    Held<KWDataPartScalarResult> plain;
    plain->SetValues(Reals({1}));
    // This result still holds averages from the first interpolation, and they must go. The mapping
    // 99 comes from the first operand, which never had one set.
    r->Interpolate(*plain, *b, 0.0);
    EXPECT_EQ(r->GetNodeAveragedValues(), nullptr);
    EXPECT_EQ(r->GetNumValues(), 1);
    EXPECT_EQ(r->GetMapping(), 99);
}

// Works like the scalar version but does not take over the mapping: the result stays node-mapped
// although the first operand is element-mapped.
TEST(KWDataPartResults, VectorInterpolation)
{
    Held<KWDataPartVectorResult> a;
    Held<KWDataPartVectorResult> b;
    a->SetValues(Vectors({{0, 0, 0}, {2, 2, 2}, KW_VECTOR_UNDEFINED}));
    b->SetValues(Vectors({{4, 0, 8}, {4, 4, 4}}));
    a->SetMapping(KWFEM_RESMAPPING_ELEMENT);
    Held<KWDataPartVectorResult> r;
    r->Interpolate(*a, *b, 0.25);
    EXPECT_EQ(r->GetMapping(), KWFEM_RESMAPPING_NODES);
    ASSERT_EQ(r->GetNumValues(), 3);
    // A quarter of the way from (0, 0, 0) to (4, 0, 8). The second entry is 2 + 0.25 * (4 - 2) =
    // 2.5 in each component.
    EXPECT_EQ(r->GetValue(0), KWVector(1, 0, 2));
    EXPECT_EQ(r->GetValue(1), KWVector(2.5, 2.5, 2.5));
    EXPECT_EQ(r->GetValue(2), KW_VECTOR_UNDEFINED);

    // Here the target is the second operand, so its entries are needed until each result is
    // formed.
    b->Interpolate(*a, *b, 0.5);
    EXPECT_EQ(b->GetValue(0), KWVector(2, 0, 4));

    // A first operand without an array removes the array the result held and empties its range.
    a->SetValues(static_cast<KWVectorArray*>(nullptr));
    r->Interpolate(*a, *b, 0.5);
    EXPECT_EQ(r->GetValues(), nullptr);
    ExpectEmpty(r->GetRange());
}

// A request for the result's own mapping gets the values, and one for nodes gets the node averages
// once they exist. Other mappings get null and an empty range; nothing is converted on demand.
TEST(KWDataPartResults, ValuesAndRangesForMapping)
{
    Held<KWDataPartScalarResult> s;
    s->SetMapping(KWFEM_RESMAPPING_ELEMENT);
    s->SetValues(Reals({1, 5}));
    EXPECT_EQ(s->GetValuesForMapping(KWFEM_RESMAPPING_ELEMENT), s->GetValues());
    EXPECT_EQ(s->GetValuesForMapping(KWFEM_RESMAPPING_NODES), nullptr);
    EXPECT_EQ(s->GetValuesForMapping(KWFEM_RESMAPPING_ELEMENT_NODES), nullptr);
    ExpectRange(s->GetRangeForMapping(KWFEM_RESMAPPING_ELEMENT), 1, 5, 0, 1);
    ExpectEmpty(s->GetRangeForMapping(KWFEM_RESMAPPING_NODES));
    s->SetNodeAveragedValues(Reals({-1, 2}));
    s->RecomputeNodeAveragedRange();
    EXPECT_EQ(s->GetValuesForMapping(KWFEM_RESMAPPING_NODES), s->GetNodeAveragedValues());
    ExpectRange(s->GetRangeForMapping(KWFEM_RESMAPPING_NODES), -1, 2, 0, 1);
    ExpectEmpty(s->GetRangeForMapping(KWFEM_RESMAPPING_ELEMENT_FACES));
    EXPECT_EQ(s->GetNodeAveragedValue(2), DBL_MAX);

    // Overwrites the values and the node averages alike. With equal entries both extremes sit at
    // position 0.
    s->SetAllValues(4);
    ExpectRange(s->GetRange(), 4, 4, 0, 0);
    ExpectRange(s->GetNodeAveragedRange(), 4, 4, 0, 0);
    s->ClearNodeAveragedValues();
    EXPECT_EQ(s->GetNumNodeAveragedValues(), 0);
    ExpectEmpty(s->GetNodeAveragedRange());

    Held<KWDataPartVectorResult> v;
    // The vector's initial mapping is by node, so its own values answer the node request without
    // any averaging.
    EXPECT_EQ(v->GetValuesForMapping(KWFEM_RESMAPPING_NODES), v->GetValues());
    EXPECT_EQ(v->GetValuesForMapping(KWFEM_RESMAPPING_ELEMENT), nullptr);
}

TEST(KWDataPartResults, VectorCopyValuesFrom)
{
    Held<KWDataPartVectorResult> source;
    source->SetValues(Vectors({{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}));
    Held<KWDataPartVectorResult> target;
    target->SetValues(static_cast<KWVectorArray*>(nullptr));
    // Takes two vectors from source position 1 and writes them from target position 2. The target
    // has no array yet, so one is created and grows to 2 + 2 = 4 entries.
    target->CopyValuesFrom(*source, 1, 2, 2);
    ASSERT_EQ(target->GetNumValues(), 4);
    EXPECT_EQ(target->GetValue(2), KWVector(0, 2, 0));
    EXPECT_EQ(target->GetValue(3), KWVector(0, 0, 3));
    // Positions the copy skipped over are fresh zero vectors.
    EXPECT_EQ(target->GetValue(0), KWVector(0, 0, 0));
    // The zero vectors in the gap are defined values, unlike those added by SetNumValues, so they
    // count and set the minimum to 0.
    ExpectRange(target->GetRange(), 0, 3, 0, 3);

    // A range the source does not hold copies nothing.
    target->CopyValuesFrom(*source, 2, 0, 5);
    EXPECT_EQ(target->GetNumValues(), 4);
    EXPECT_EQ(target->GetValue(0), KWVector(0, 0, 0));
    target->CopyValuesFrom(*source, -1, 0, 1);
    EXPECT_EQ(target->GetValue(0), KWVector(0, 0, 0));
}

// A tensor takes six consecutive reals, so two tensors fill 12 entries and position 11 is the last
// of them.
TEST(KWDataPartResults, TensorCountsAndSizing)
{
    Held<KWDataPartTensorResult> t;
    EXPECT_TRUE(t->SetNumValues(2));
    EXPECT_EQ(t->GetNumValues(), 2);
    ASSERT_EQ(t->GetValues()->GetNum(), 12);
    EXPECT_EQ((*t->GetValues())[11], DBL_MAX);
    // A thirteenth real does not complete another tensor, so the count stays at 2.
    t->GetValues()->Add(1.0);
    EXPECT_EQ(t->GetNumValues(), 2);
    EXPECT_TRUE(t->SetNumValues(0));
    EXPECT_EQ(t->GetValues()->GetCapacity(), 0);
    EXPECT_FALSE(t->SetNumValues(-3));
}

// The range covers the distances between displaced and undeformed nodes of the same index. The
// container holds a reference to its displaced nodes, while a copy gets a node set of its own.
TEST(KWDataPartResults, DisplacementRangeAndNodeSetSharing)
{
    KWNodes* undeformed = MakeNodes({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // The test's own reference, released at the end, keeps the undeformed nodes alive across the
    // calls that only read them.
    undeformed->AddRef();
    KWNodes* displaced = MakeNodes({{0, 0, 2}, {1, 0, 0}, {3, 5, 0}});

    Held<KWDataPartDisplacements> d;
    d->ComputeRange(undeformed);
    ExpectEmpty(d->GetRange());
    d->SetNodes(displaced);
    EXPECT_EQ(displaced->GetRefCount(), 1);
    // Setting the same nodes again must leave the count at 1. Dropping the container's only
    // reference before taking a new one would destroy the set.
    d->SetNodes(displaced);
    EXPECT_EQ(displaced->GetRefCount(), 1);
    // Without undeformed nodes there is nothing to measure against, so the range stays empty.
    d->ComputeRange(nullptr);
    ExpectEmpty(d->GetRange());
    d->ComputeRange(undeformed);
    // The distances are 2, 0 and 5, the last from the offset (3, 4, 0).
    ExpectRange(d->GetRange(), 0, 5, 1, 2);

    // A deep copy with its own node set.
    Held<KWDataPartDisplacements> copy;
    EXPECT_TRUE(*copy = *d);
    ASSERT_NE(copy->GetNodes(), nullptr);
    EXPECT_NE(copy->GetNodes(), displaced);
    EXPECT_EQ(copy->GetNodes()->GetRefCount(), 1);
    EXPECT_EQ(copy->GetNodes()->GetCoordinate(2), KWVector(3, 5, 0));
    ExpectRange(copy->GetRange(), 0, 5, 1, 2);
    EXPECT_TRUE(*copy = *copy.p);
    EXPECT_EQ(copy->GetNodes()->GetCoordinate(2), KWVector(3, 5, 0));

    // No nodes: (0, 0) with the indices as they were.
    KWNodes* none = new KWNodes();
    d->SetNodes(none);
    d->ComputeRange(undeformed);
    ExpectRange(d->GetRange(), 0, 0, -1, -1);

    // More displaced nodes than undeformed ones: only the common ones count.
    d->SetNodes(MakeNodes({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}}));
    d->ComputeRange(undeformed);
    // The common nodes have distances 1, 0 and 0. Counting the fourth node would have raised the
    // maximum far above 1.
    ExpectRange(d->GetRange(), 0, 1, 1, 0);

    d->SetNodes(nullptr);
    EXPECT_EQ(d->GetNodes(), nullptr);
    undeformed->Release();
}

// Covers both ways of scaling. Without vectors, the current offsets are multiplied by new factor
// over stored factor; with vectors, nodes are placed at undeformed position plus factor times
// vector, whatever factor is stored.
TEST(KWDataPartResults, DisplacementScaleFactor)
{
    KWNodes* undeformed = MakeNodes({{0, 0, 0}, {1, 0, 0}});
    undeformed->AddRef();
    Held<KWDataPartDisplacements> d;
    d->SetNodes(MakeNodes({{0, 0, 2}, {1, 4, 0}}));
    KWNodes* displaced = d->GetNodes();

    // Rescaling from the stored factor 1 to 0.5.
    int counter = displaced->GetChangeCounter();
    // The ratio is 0.5 / 1, so the offset (0, 0, 2) becomes (0, 0, 1) and (0, 4, 0) becomes (0, 2,
    // 0). The change counter must move and the bounding box must be up to date afterwards.
    d->ApplyScaleFactor(undeformed, nullptr, 0.5);
    EXPECT_EQ(d->GetScaleFactor(), 0.5);
    EXPECT_EQ(displaced->GetCoordinate(0), KWVector(0, 0, 1));
    EXPECT_EQ(displaced->GetCoordinate(1), KWVector(1, 2, 0));
    EXPECT_NE(displaced->GetChangeCounter(), counter);
    const KWBoundingBox* box = displaced->GetBoundingBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->m_dirty);

    // The same factor again, or a stored factor of 0, changes nothing.
    counter = displaced->GetChangeCounter();
    // A relative difference of 1e-14 counts as the same factor, so rounding noise neither moves
    // nodes nor changes the counter.
    d->ApplyScaleFactor(undeformed, nullptr, 0.5 * (1 + 1e-14));
    EXPECT_EQ(d->GetScaleFactor(), 0.5);
    EXPECT_EQ(displaced->GetChangeCounter(), counter);
    // With a stored factor of 0 the ratio to the new factor does not exist, so the request is
    // dropped and the factor stays 0.
    d->SetScaleFactor(0.0);
    d->ApplyScaleFactor(undeformed, nullptr, 3.0);
    EXPECT_EQ(d->GetScaleFactor(), 0.0);
    EXPECT_EQ(displaced->GetCoordinate(1), KWVector(1, 2, 0));

    // From displacement vectors; a short vector array moves only its nodes.
    Held<KWDataPartVectorResult> vectors;
    vectors->SetValues(Vectors({{0, 0, 1}}));
    // Vectors work even from the stored factor 0, because no ratio is needed. Node 1 has no vector
    // and keeps its position from the earlier scaling.
    d->ApplyScaleFactor(undeformed, vectors.p, 10.0);
    EXPECT_EQ(d->GetScaleFactor(), 10.0);
    EXPECT_EQ(displaced->GetCoordinate(0), KWVector(0, 0, 10));
    EXPECT_EQ(displaced->GetCoordinate(1), KWVector(1, 2, 0));
    vectors->SetValues(Vectors({{0, 0, 1}, {1, 1, 1}}));
    d->ApplyScaleFactor(undeformed, vectors.p, 2.0);
    // From the undeformed position: (1, 0, 0) + 2 * (1, 1, 1) = (3, 2, 2). Starting from the
    // current position (1, 2, 0) would have given another point.
    EXPECT_EQ(displaced->GetCoordinate(1), KWVector(3, 2, 2));
    d->ComputeRange(undeformed);
    // The offsets are (0, 0, 2) with length 2 and (2, 2, 2) with length sqrt(12).
    ExpectRange(d->GetRange(), 2, std::sqrt(12.0), 0, 1);

    // Without undeformed nodes the call is ignored, and the stored factor keeps describing the
    // nodes as they are.
    d->ApplyScaleFactor(nullptr, vectors.p, 5.0);
    EXPECT_EQ(d->GetScaleFactor(), 2.0);
    undeformed->Release();
}

} // namespace
} // namespace kw_data_part_results_test
