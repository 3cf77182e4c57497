/*
 * Checks the small value types (points, sizes, rectangles, ranges, id tuples and grid coordinates)
 * and the clamp and swap helpers. Compile-time assertions come first and pin down which Include
 * argument orders are accepted, because a swapped flag and value could otherwise convert silently.
 * The run-time tests then fix the special values: which number marks a member as undefined, what
 * Reset stores, and how the skip and wildcard flags treat such members. Those limits differ
 * between types, for example between float points and float rectangles, so they can't be carried
 * over from one type to another.
 */
#include "KWValueTypes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace kw_value_types_test {
namespace {

// Detects whether r.Include(args...) compiles.
template <typename R, typename = void, typename... A>
struct CanIncludeImpl : std::false_type {
};
// Chosen when the Include call is well-formed; otherwise substitution fails quietly and the false
// primary template remains. The void slot stands before the argument types because a parameter
// pack has to come last.
template <typename R, typename... A>
struct CanIncludeImpl<R, std::void_t<decltype(std::declval<R&>().Include(std::declval<A>()...))>, A...>
    : std::true_type {
};
// Fills in the void slot, so the assertions below list just the range and the argument types.
template <typename R, typename... A>
constexpr bool CanInclude = CanIncludeImpl<R, void, A...>::value;

template <typename T, typename = void>
struct HasEquality : std::false_type {
};
// Compares two const objects, so an operator that needs a mutable operand does not count.
template <typename T>
struct HasEquality<T, std::void_t<decltype(std::declval<const T&>() == std::declval<const T&>())>> : std::true_type {
};

// The documented orders compile.
static_assert(CanInclude<KWFloatRange, float, bool>);
static_assert(CanInclude<KWRealRange, double, bool>);
static_assert(CanInclude<KWRealRange, float, bool>);
// An int argument must find a single best overload; an ambiguous call would make this assertion
// fail.
static_assert(CanInclude<KWRealRange, int, bool>);
static_assert(CanInclude<KWIntRange, int, bool>);
static_assert(CanInclude<KWRealRange, const KWRealRange&, bool>);
static_assert(CanInclude<KWRealIndexedRange, int, double, bool>);
static_assert(CanInclude<KWRealIndexedRange, std::size_t, double, bool>);
static_assert(CanInclude<KWFloatIndexedRange, int, float, bool>);
static_assert(CanInclude<KWRealIndexedRange, const KWRealIndexedRange&, bool>);
// The flag-first orders, which bool/double conversions would otherwise accept.
static_assert(!CanInclude<KWFloatRange, bool, float>);
static_assert(!CanInclude<KWRealRange, bool, double>);
static_assert(!CanInclude<KWRealRange, bool, float>);
static_assert(!CanInclude<KWIntRange, bool, int>);
static_assert(!CanInclude<KWRealIndexedRange, int, bool, double>);
static_assert(!CanInclude<KWRealIndexedRange, std::size_t, bool, double>);
static_assert(!CanInclude<KWFloatIndexedRange, int, bool, float>);
// An indexed range has no index-less value Include that would skip the indices.
static_assert(!CanInclude<KWRealIndexedRange, double, bool>);
static_assert(!CanInclude<KWFloatIndexedRange, float, bool>);
// Indexed ranges can't be compared with ==, which is why the tests further down check their bounds
// and indices one by one.
static_assert(!HasEquality<KWRealIndexedRange>::value);
static_assert(HasEquality<KWRealRange>::value);

TEST(KWValueTypes, PointsAndSizesAreUndefinedOnlyAtTheLargestValue)
{
    // One member at the largest value is enough to make the whole point undefined.
    EXPECT_TRUE(KWFloatPoint2D(FLT_MAX, 0.0f).IsUndefined());
    EXPECT_TRUE(KWFloatPoint2D(0.0f, FLT_MAX).IsUndefined());
    // 3e38 is close to FLT_MAX, about 3.4e38, but still an ordinary coordinate here. Rectangles
    // and float ranges already treat it as undefined.
    EXPECT_FALSE(KWFloatPoint2D(3e38f, 0.0f).IsUndefined());
    EXPECT_FALSE(KWFloatSize2D(3e38f, 3e38f).IsUndefined());
    EXPECT_FALSE(KWIntPoint2D(2147483646, 0).IsUndefined());
    EXPECT_TRUE(KWIntSize2D(0, 2147483647).IsUndefined());

    KWFloatPoint2D p(1.0f, 2.0f);
    p.SetUndefined();
    EXPECT_EQ(p.x, FLT_MAX);
    EXPECT_EQ(p.y, FLT_MAX);
    KWIntSize2D s(3, 4);
    s.SetUndefined();
    EXPECT_EQ(s, KWIntSize2D(2147483647, 2147483647));

    EXPECT_TRUE(KWIntPoint2D(0, 0).IsZero());
    EXPECT_FALSE(KWIntSize2D(0, 1).IsZero());
}

TEST(KWValueTypes, EqualityComparesEveryMemberExactly)
{
    EXPECT_TRUE(KWFloatSize2D(1, 2) != KWFloatSize2D(1, 3));
    EXPECT_FALSE(KWFloatSize2D(1, 2) != KWFloatSize2D(1, 2));
    EXPECT_TRUE(KWFloatSize2D(1, 2) == KWFloatSize2D(1, 2));
    // NaN differs from itself, so == must compare members as numbers; comparing the raw bytes
    // would call these two equal.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(KWFloatPoint2D(nan, 0) == KWFloatPoint2D(nan, 0));
    EXPECT_TRUE(KWFloatPoint2D(nan, 0) != KWFloatPoint2D(nan, 0));
    EXPECT_NE(KWFloatRect(0, 0, 1, 1), KWFloatRect(0, 0, 1, 2));
    EXPECT_NE(KWIntRect(0, 0, 1, 1), KWIntRect(1, 0, 1, 1));
    // No tolerance applies, and the difference in the seventh decimal place counts.
    EXPECT_NE(KWRealRange(0, 1), KWRealRange(0, 1.0000001));
    EXPECT_NE(KWSubItemSpec(1, 2, 3, 4, 5, 6), KWSubItemSpec(1, 2, 3, 4, 5, 7));
    EXPECT_EQ(KWSubItemSpec(1, 2, 3, 4, 5, 6), KWSubItemSpec(1, 2, 3, 4, 5, 6));
}

TEST(KWValueTypes, FitIntoKeepsTheAspectRatio)
{
    // The side that hits its limit first sets the scale, and smaller sizes are enlarged too: 10x10
    // in 100x50 becomes 50x50. For 3x7 in 10x10 the width is 3 * 10 / 7 = 4. A size or limit of
    // zero leaves the size as it was. In the last case 100000 * 100000 is 10^10, far beyond an
    // int, before the division brings it down to 50000.
    struct Case {
        KWIntSize2D size, max, expected;
    } cases[] = {
        {{400, 200}, {100, 100}, {100, 50}},
        {{200, 400}, {100, 100}, {50, 100}},
        {{0, 0}, {100, 100}, {0, 0}},
        {{40, 20}, {0, 0}, {40, 20}},
        {{10, 10}, {100, 50}, {50, 50}},
        {{3, 7}, {10, 10}, {4, 10}}, // truncating division
        {{5, 0}, {10, 10}, {5, 0}}, // flat: left unchanged
        // products beyond an int
        {{60000, 30000}, {50000, 50000}, {50000, 25000}},
        {{100000, 200000}, {100000, 100000}, {50000, 100000}},
    };
    for (const Case& c : cases) {
        // FitInto changes the object in place, so it works on a copy and the case stays intact for
        // the failure message.
        KWIntSize2D s = c.size;
        s.FitInto(c.max);
        EXPECT_EQ(s, c.expected) << c.size.width << "x" << c.size.height;
    }
}

TEST(KWValueTypes, FloatRectGeometry)
{
    KWFloatRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.Intersect(KWFloatRect(5, 5, 20, 20)));
    EXPECT_EQ(r, KWFloatRect(5, 5, 10, 10));

    // Axes are handled separately. In x, 0..10 and 20..30 do not meet, so that axis collapses to
    // 0..0, while y keeps its common part 0..10. After a false result the old rectangle is gone.
    r.Set(0, 0, 10, 10);
    EXPECT_FALSE(r.Intersect(KWFloatRect(20, 0, 30, 10)));
    EXPECT_EQ(r, KWFloatRect(0, 0, 0, 10));

    r.Set(0, 0, 10, 10);
    EXPECT_FALSE(r.Intersect(KWFloatRect(10, 10, 20, 20))); // touching only
    EXPECT_EQ(r, KWFloatRect(0, 0, 0, 0));

    // The lower edges belong to the rectangle and the upper ones do not, so two rectangles sharing
    // an edge never both contain a point on it.
    r.Set(0, 0, 10, 10);
    EXPECT_FALSE(r.Contains(10, 5));
    EXPECT_FALSE(r.Contains(5, 10));
    EXPECT_TRUE(r.Contains(0, 0));
    EXPECT_TRUE(r.Contains(9.99f, 9.99f));
    EXPECT_FALSE(r.Contains(-0.01f, 5));

    // Each axis is put in order on its own: 10..0 becomes 0..10 and 20..5 becomes 5..20.
    r.Set(10, 20, 0, 5);
    r.Normalize();
    EXPECT_EQ(r, KWFloatRect(0, 5, 10, 20));
    EXPECT_EQ(r.GetWidth(), 10.0f);
    EXPECT_EQ(r.GetHeight(), 15.0f);
    EXPECT_EQ(r.GetSize(), KWFloatSize2D(10, 15));
    r.Translate(1, -1);
    EXPECT_EQ(r, KWFloatRect(1, 4, 11, 19));
    // The amounts apply to both sides, so the width grows by 2 and the height by 4.
    r.Inflate(1, 2);
    EXPECT_EQ(r, KWFloatRect(0, 2, 12, 21));
    r.SetZero();
    EXPECT_EQ(r, KWFloatRect());

    // Rectangles use a threshold, not equality with the largest float.
    EXPECT_TRUE(KWFloatRect(0, 0, 3e38f, 0).IsUndefined());
    // The limit lies between 2.9e38 and 3e38, and one coordinate beyond it is enough.
    EXPECT_FALSE(KWFloatRect(0, 0, 2.9e38f, 0).IsUndefined());
    r.SetUndefined();
    EXPECT_EQ(r, KWFloatRect(FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_TRUE(r.IsUndefined());
}

TEST(KWValueTypes, IntRect)
{
    KWIntRect r(5, 9, 1, 2);
    r.Normalize();
    EXPECT_EQ(r, KWIntRect(1, 2, 5, 9));
    EXPECT_EQ(r.GetSize(), KWIntSize2D(4, 7));
    EXPECT_FALSE(r.IsEmpty());
    // Zero extent along one axis already makes a rectangle empty, wherever it lies; IsZero instead
    // asks for four zero coordinates.
    EXPECT_TRUE(KWIntRect(1, 2, 1, 9).IsEmpty());
    EXPECT_TRUE(KWIntRect(1, 2, 5, 2).IsEmpty());
    EXPECT_FALSE(r.IsZero());
    r.SetZero();
    EXPECT_TRUE(r.IsZero());
    EXPECT_TRUE(KWIntRect().IsZero());
}

TEST(KWValueTypes, RangesResetToTheirOwnSentinels)
{
    KWFloatRange f;
    // Reset leaves min above max, so the first value included replaces both bounds.
    f.Reset();
    EXPECT_EQ(f, KWFloatRange(1e30f, -1e30f));
    KWRealRange d;
    EXPECT_EQ(d, KWRealRange(0, 0)); // default is zero, not reset
    EXPECT_FALSE(d.IsReset());
    d.Reset();
    EXPECT_EQ(d, KWRealRange(1e300, -1e300));
    KWIntRange i;
    i.Reset();
    // The lower sentinel is -2147483647, one above the smallest int.
    EXPECT_EQ(i, KWIntRange(2147483647, -2147483647));

    // Indexed ranges start out reset, whereas the plain ranges above start at 0..0 and need an
    // explicit Reset before they collect values.
    KWRealIndexedRange ri;
    EXPECT_EQ(ri.min, 1e300);
    EXPECT_EQ(ri.max, -1e300);
    EXPECT_EQ(ri.minIndex, -1);
    EXPECT_EQ(ri.maxIndex, -1);
    KWFloatIndexedRange fi;
    EXPECT_EQ(fi.min, 1e30f);
    EXPECT_EQ(fi.max, -1e30f);
    EXPECT_EQ(fi.minIndex, -1);
    EXPECT_EQ(fi.maxIndex, -1);
}

TEST(KWValueTypes, RealRangeAccumulates)
{
    KWRealRange r;
    // Without this the default 0..0 would stay in the result: including 3 would give 0..3 and not
    // 3..3.
    r.Reset();
    EXPECT_TRUE(r.IsReset());
    EXPECT_TRUE(r.Include(3.0, false));
    EXPECT_EQ(r, KWRealRange(3, 3));
    EXPECT_FALSE(r.IsReset());
    // The result tells whether a bound moved, not whether the value was acceptable; a repeat of 3
    // returns false.
    EXPECT_FALSE(r.Include(3.0, false));
    // With the flag set, infinity and the largest double are passed over and the bounds stay.
    EXPECT_FALSE(r.Include(std::numeric_limits<double>::infinity(), true));
    EXPECT_FALSE(r.Include(DBL_MAX, true));
    EXPECT_EQ(r, KWRealRange(3, 3));
    EXPECT_TRUE(r.Include(-2.0, true));
    EXPECT_TRUE(r.Include(DBL_MAX, false)); // not skipped when not asked
    EXPECT_EQ(r, KWRealRange(-2, DBL_MAX));
    // IsReset also answers true when one bound is undefined, so it does not prove that the range
    // is empty. IsValid(false) looks at the order of the bounds, and IsValid(true) wants them
    // defined as well.
    EXPECT_TRUE(r.IsReset()); // a bound is undefined
    EXPECT_TRUE(r.IsValid(false));
    EXPECT_FALSE(r.IsValid(true));
    EXPECT_TRUE(r.IsInvalid(true));
    EXPECT_FALSE(r.IsInvalid(false));

    // NaN changes nothing, skipped or not.
    KWRealRange n(0, 1);
    // Comparisons with NaN are false, so neither bound can move.
    EXPECT_FALSE(n.Include(std::nan(""), false));
    EXPECT_EQ(n, KWRealRange(0, 1));

    KWRealRange a(0, 1);
    EXPECT_TRUE(a.Include(KWRealRange(-1, 0.5), false));
    EXPECT_EQ(a, KWRealRange(-1, 1));
    // One undefined bound makes the flag reject the other range as a whole; its perfectly usable
    // -5 is not taken either.
    EXPECT_FALSE(a.Include(KWRealRange(-5, DBL_MAX), true));
    EXPECT_EQ(a, KWRealRange(-1, 1));
    EXPECT_TRUE(a.Include(KWRealRange(-5, DBL_MAX), false));
    EXPECT_EQ(a, KWRealRange(-5, DBL_MAX));
}

TEST(KWValueTypes, FloatRangeOperations)
{
    KWFloatRange r(0, 1);
    float v = 2.0f;
    // Clamp returns true when it had to change the value.
    EXPECT_TRUE(r.Clamp(&v));
    EXPECT_EQ(v, 1.0f);
    v = -1.0f;
    EXPECT_TRUE(r.Clamp(&v));
    EXPECT_EQ(v, 0.0f);
    v = 0.5f;
    EXPECT_FALSE(r.Clamp(&v));
    EXPECT_EQ(v, 0.5f);

    float lo = 0, hi = 0;
    EXPECT_TRUE(r.Get(&lo, &hi));
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
    // Crossed bounds make Get report false.
    EXPECT_FALSE(KWFloatRange(2, 1).Get(&lo, &hi));
    EXPECT_EQ(KWFloatRange(2, 5).GetLength(), 3.0f);

    r.Reset();
    EXPECT_TRUE(r.IsReset());
    EXPECT_TRUE(r.IsInvalid(false));
    EXPECT_TRUE(r.Include(2.0f, false));
    EXPECT_EQ(r, KWFloatRange(2, 2));
    // For float ranges the skip limit lies below FLT_MAX: 3e38 is passed over while 2.9e38 still
    // counts.
    EXPECT_FALSE(r.Include(3e38f, true));
    EXPECT_TRUE(r.Include(2.9e38f, true));
    EXPECT_TRUE(r.IsValid(true));
    EXPECT_FALSE(KWFloatRange(0, 3e38f).IsValid(true));
    EXPECT_TRUE(KWFloatRange(0, 3e38f).IsReset());
    r.SetZero();
    EXPECT_EQ(r, KWFloatRange(0, 0));
}

TEST(KWValueTypes, IntRangeOperations)
{
    KWIntRange r;
    r.Reset();
    EXPECT_FALSE(r.IsValid(false));
    EXPECT_TRUE(r.IsInvalid(false));
    // -2147483647 - 2147483647 is -4294967294, which wraps to 2. A reset range thus reports a
    // positive length, so emptiness has to be tested with IsValid.
    EXPECT_EQ(r.GetLength(), 2); // wraps as int subtraction does
    EXPECT_TRUE(r.Include(5, false));
    EXPECT_EQ(r, KWIntRange(5, 5));
    // For ints the largest value alone is the undefined mark.
    EXPECT_FALSE(r.Include(2147483647, true));
    EXPECT_EQ(r, KWIntRange(5, 5));
    EXPECT_TRUE(r.Include(-3, true));
    EXPECT_EQ(r, KWIntRange(-3, 5));
    EXPECT_TRUE(r.Contains(-3));
    EXPECT_TRUE(r.Contains(5));
    EXPECT_FALSE(r.Contains(6));
    EXPECT_EQ(r.GetLength(), 8);
    int v = 9;
    EXPECT_TRUE(r.Clamp(&v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(r.IsValid(true));
    EXPECT_FALSE(KWIntRange(0, 2147483647).IsValid(true));
    EXPECT_TRUE(KWIntRange(0, 2147483647).IsValid(false));
    EXPECT_TRUE(KWIntRange(0, 2147483647).IsInvalid(true));
    // The undefined upper bound blocks the merge when the flag is set. Without the flag just the
    // upper bound moves, because 0 lies above the present -3.
    EXPECT_FALSE(r.Include(KWIntRange(0, 2147483647), true));
    EXPECT_TRUE(r.Include(KWIntRange(0, 2147483647), false));
    EXPECT_EQ(r, KWIntRange(-3, 2147483647));
}

TEST(KWValueTypes, IndexedRangesRecordPositions)
{
    KWRealIndexedRange r;
    // The first value sets both bounds, and both indices point to it.
    EXPECT_TRUE(r.Include(7, 2.5, false));
    EXPECT_EQ(r.min, 2.5);
    EXPECT_EQ(r.minIndex, 7);
    EXPECT_EQ(r.max, 2.5);
    EXPECT_EQ(r.maxIndex, 7);
    // A new minimum brings its own index along and leaves the maximum and its index alone.
    EXPECT_TRUE(r.Include(9, 1.0, false));
    EXPECT_EQ(r.min, 1.0);
    EXPECT_EQ(r.minIndex, 9);
    EXPECT_EQ(r.max, 2.5);
    EXPECT_EQ(r.maxIndex, 7);
    EXPECT_FALSE(r.Include(10, 2.0, false));
    EXPECT_FALSE(r.Include(11, DBL_MAX, true));
    EXPECT_EQ(r.maxIndex, 7);

    // Holds 0.5 from index 3 and 2.0 from index 4. Merging compares each bound separately, so the
    // minimum and its index move over while 2.0 loses against 2.5.
    KWRealIndexedRange other;
    other.Include(3, 0.5, false);
    other.Include(4, 2.0, false);
    EXPECT_TRUE(r.Include(other, false)); // only the smaller min is taken
    EXPECT_EQ(r.min, 0.5);
    EXPECT_EQ(r.minIndex, 3);
    EXPECT_EQ(r.max, 2.5);
    EXPECT_EQ(r.maxIndex, 7);

    KWRealIndexedRange undefinedOther;
    // With the flag off the undefined value is accepted, and both bounds of this range become
    // DBL_MAX with index 1.
    undefinedOther.Include(1, DBL_MAX, false);
    EXPECT_FALSE(r.Include(undefinedOther, true));
    EXPECT_TRUE(r.Include(undefinedOther, false));
    EXPECT_EQ(r.max, DBL_MAX);
    EXPECT_EQ(r.maxIndex, 1);

    // Indices left over from before a reset would point to values no longer in the range, so they
    // return to -1 as well.
    r.Reset();
    EXPECT_EQ(r.minIndex, -1);
    EXPECT_EQ(r.maxIndex, -1);
    EXPECT_TRUE(r.IsReset());
    // The plain range operations are there too.
    r.Include(0, -1.0, false);
    r.Include(1, 4.0, false);
    EXPECT_TRUE(r.IsValid(true));

    KWFloatIndexedRange f;
    EXPECT_TRUE(f.Include(2, 4.0f, true));
    EXPECT_TRUE(f.Include(5, -1.0f, true));
    // The skip limit matches that of the plain float range.
    EXPECT_FALSE(f.Include(6, 3e38f, true));
    EXPECT_EQ(f.min, -1.0f);
    EXPECT_EQ(f.minIndex, 5);
    EXPECT_EQ(f.max, 4.0f);
    EXPECT_EQ(f.maxIndex, 2);
}

TEST(KWValueTypes, IdPairsAndPartIds)
{
    EXPECT_EQ(KWIdPair(), KWIdPair(-1, -1));
    // The flag asks for both ids; without it one non-negative id is enough, as (-2, 0) shows.
    EXPECT_FALSE(KWIdPair(3, -1).IsValid(true));
    EXPECT_TRUE(KWIdPair(3, -1).IsValid(false));
    EXPECT_TRUE(KWIdPair(-2, 0).IsValid(false));
    EXPECT_FALSE(KWIdPair().IsValid(false));
    KWIdPair p;
    p.Set(1, 2);
    EXPECT_TRUE(p.IsValid(true));

    KWFEMPartID id(3, 4);
    EXPECT_TRUE(id.IsValid());
    id.Reset();
    EXPECT_EQ(id, KWFEMPartID());
    EXPECT_FALSE(id.IsValid());

    // With the wildcard flag a negative id on either side matches anything, so (1, -1) matches (1,
    // 7). Two set ids must still agree. Without the flag negative ids are ordinary numbers, and -1
    // differs from -3.
    struct Case {
        KWFEMPartID a, b;
        bool wildcard, expected;
    } cases[] = {
        {{1, -1}, {1, 7}, true, true},    {{1, -1}, {1, 7}, false, false}, {{1, 2}, {1, 3}, true, false},
        {{1, 2}, {1, 3}, false, false},   {{1, 2}, {1, 2}, false, true},   {{-1, -1}, {-1, -1}, false, true},
        {{-1, 2}, {-3, 2}, false, false}, // unset ids must be equal without wildcard
        {{-1, 2}, {-3, 2}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Matches(c.b, c.wildcard), c.expected)
            << c.a.geometryId << "," << c.a.partId << " vs " << c.b.geometryId << "," << c.b.partId;
    }

    // The first id decides and the second breaks ties, so (1, 9) comes before (2, 0).
    EXPECT_TRUE(KWFEMPartID(1, 9) < KWFEMPartID(2, 0));
    EXPECT_TRUE(KWFEMPartID(1, 3) < KWFEMPartID(1, 5));
    // Equal keys must not compare less, or sorted containers would misbehave.
    EXPECT_FALSE(KWFEMPartID(1, 5) < KWFEMPartID(1, 5));
    EXPECT_TRUE(KWIdKey(0, 9) < KWIdKey(1, 0));
    EXPECT_FALSE(KWIdKey(1, 0) < KWIdKey(0, 9));
    EXPECT_FALSE(KWIdKey().IsValid());
    EXPECT_TRUE(KWIdKey(0, 0).IsValid());
}

TEST(KWValueTypes, ItemSpecTakesTheFurtherIdsFirst)
{
    // The arguments are third, fourth, geometry and part id, so the geometry id stands third. The
    // forms taking a KWFEMPartID put that pair first; mixing up the two orders still compiles.
    const KWItemSpec s(5, 6, 1, 2);
    EXPECT_EQ(s.geometryId, 1);
    EXPECT_EQ(s.partId, 2);
    EXPECT_EQ(s.thirdId, 5);
    EXPECT_EQ(s.fourthId, 6);

    KWItemSpec t;
    t.Set(5, 6, 1, 2);
    EXPECT_EQ(t, s);
    EXPECT_EQ(KWItemSpec(KWFEMPartID(1, 2), 5, 6), s);
    t.Reset();
    EXPECT_EQ(t, KWItemSpec(-1, -1, -1, -1));
    t.Set(KWFEMPartID(1, 2), 5, 6);
    EXPECT_EQ(t, s);
    // Replaces the geometry and part ids and leaves the third and fourth at 5 and 6.
    t.SetPartID(KWFEMPartID(8, 9));
    EXPECT_EQ(t, KWItemSpec(5, 6, 8, 9));

    // Geometry and part id are always required; the two flags add the third and the fourth id to
    // the check.
    EXPECT_TRUE(KWItemSpec(-1, -1, 0, 0).IsValid(false, false));
    EXPECT_FALSE(KWItemSpec(-1, 0, 0, 0).IsValid(true, false));
    EXPECT_TRUE(KWItemSpec(0, -1, 0, 0).IsValid(true, false));
    EXPECT_FALSE(KWItemSpec(0, -1, 0, 0).IsValid(true, true));
    EXPECT_FALSE(KWItemSpec(0, 0, 0, -1).IsValid(false, false));

    // The first two flags switch on the comparison of the third and fourth ids, and the last one
    // turns on wildcards. A wildcard excuses unset ids but not different ones: part 3 against part
    // 2 fails even with everything allowed.
    const KWItemSpec a(5, 6, 1, 2);
    EXPECT_TRUE(a.Matches(KWItemSpec(7, 8, 1, 2), false, false, false));
    EXPECT_FALSE(a.Matches(KWItemSpec(7, 6, 1, 2), true, false, false));
    EXPECT_TRUE(a.Matches(KWItemSpec(7, 6, 1, 2), false, true, false));
    EXPECT_FALSE(a.Matches(KWItemSpec(5, 8, 1, 2), false, true, false));
    EXPECT_TRUE(a.Matches(KWItemSpec(-1, -1, 1, -1), true, true, true));
    EXPECT_FALSE(a.Matches(KWItemSpec(-1, -1, 1, -1), true, true, false));
    EXPECT_FALSE(a.Matches(KWItemSpec(5, 6, 1, 3), true, true, true));
}

TEST(KWValueTypes, SubItemSpec)
{
    KWSubItemSpec s;
    // The ids default to -1, but the sub-index defaults to 255.
    EXPECT_EQ(s, KWSubItemSpec(-1, -1, -1, -1, -1, 255));
    EXPECT_FALSE(s.IsValid(5));
    s.Set(0, 0, 1, 2, 3, 3);
    EXPECT_EQ(s.geometryId, 1);
    EXPECT_EQ(s.partId, 2);
    EXPECT_EQ(s.fifthId, 3);
    EXPECT_EQ(s.subIndex, 3);

    // The kind decides which members must be set. The same spec with sub-index 255 fails for kind
    // 5 and passes for kind 4, and a fifth id of -1 fails for kind 1 and passes for kind 9. Kinds
    // 12 and -1 accept even a default spec. The last case shows that kind 8 does not ask for the
    // third and fourth ids.
    struct Case {
        KWSubItemSpec spec;
        int kind;
        bool expected;
    } cases[] = {
        {{0, 0, 1, 2, 3, 3}, 0, false},  {{0, 0, 1, 2, 3, 3}, 5, true},   {{0, 0, 1, 2, 3, 255}, 5, false},
        {{0, 0, 1, 2, 3, 255}, 4, true}, {{0, 0, 1, 2, -1, 0}, 1, false}, {{0, 0, 1, 2, -1, 0}, 9, true},
        {{0, 0, -1, 2, 3, 0}, 9, false}, {{0, 0, 1, -1, 3, 0}, 8, false}, {KWSubItemSpec(), 12, true},
        {KWSubItemSpec(), -1, true},     {KWSubItemSpec(), 0, false},     {{-1, -1, 0, 0, 0, 0}, 8, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.spec.IsValid(c.kind), c.expected) << "kind " << c.kind;
    }

    // The item's four ids are taken over in order, followed by the fifth id and the sub-index.
    const KWSubItemSpec fromItem(KWItemSpec(5, 6, 1, 2), 7, 4);
    EXPECT_EQ(fromItem, KWSubItemSpec(5, 6, 1, 2, 7, 4));
    KWSubItemSpec t;
    t.Set(KWItemSpec(5, 6, 1, 2), 7, 4);
    EXPECT_EQ(t, fromItem);
    t.Reset();
    EXPECT_EQ(t, KWSubItemSpec());

    // The fifth id always follows the id rule; the sub-index counts unless wildcard.
    EXPECT_TRUE(fromItem.Matches(KWSubItemSpec(0, 0, 1, 2, 7, 4), false, false, false));
    EXPECT_FALSE(fromItem.Matches(KWSubItemSpec(0, 0, 1, 2, 7, 4), true, false, false));
    // Both fifth ids are set and differ, so the wildcard flag doesn't help, and the flags for the
    // third and fourth ids have no influence on it.
    EXPECT_FALSE(fromItem.Matches(KWSubItemSpec(5, 6, 1, 2, 8, 4), false, false, true));
    EXPECT_FALSE(fromItem.Matches(KWSubItemSpec(5, 6, 1, 2, 7, 5), false, false, false));
    EXPECT_TRUE(fromItem.Matches(KWSubItemSpec(5, 6, 1, 2, 7, 5), false, false, true));
    // Unset ids and the sub-index 255 all count as wildcards.
    EXPECT_TRUE(fromItem.Matches(KWSubItemSpec(-1, -1, 1, 2, -1, 255), true, true, true));
}

TEST(KWValueTypes, IntCoord2D)
{
    EXPECT_EQ(KWIntCoord2D(), KWIntCoord2D(-1, -1));
    EXPECT_EQ(KWIntCoord2D(), KW_COORD2D_UNDEFINED);
    KWIntCoord2D c(4, 5);
    c.Reset();
    EXPECT_EQ(c, KW_COORD2D_UNDEFINED);
    // x decides first and y breaks ties.
    EXPECT_TRUE(KWIntCoord2D(1, 5) < KWIntCoord2D(2, 0));
    EXPECT_TRUE(KWIntCoord2D(1, 3) < KWIntCoord2D(1, 5));
    EXPECT_FALSE(KWIntCoord2D(1, 5) < KWIntCoord2D(1, 5));
    EXPECT_FALSE(KWIntCoord2D(2, 0) < KWIntCoord2D(1, 5));
    EXPECT_TRUE(KWIntCoord2D(1, 5) != KWIntCoord2D(1, 6));
    static_assert(KWIntCoord2D().x == -1 && KWIntCoord2D().y == -1, "usable in constant initialisation");
}

TEST(KWValueTypes, ClampInRangeAndSwap)
{
    int v = 0;
    // The result says whether the value had to change: 0 is raised to 4, while 12 lies between the
    // bounds and returns false.
    EXPECT_TRUE(KWClamp(&v, 4, 1024));
    EXPECT_EQ(v, 4);
    v = 12;
    EXPECT_FALSE(KWClamp(&v, 4, 1024));
    EXPECT_EQ(v, 12);
    v = 5000;
    EXPECT_TRUE(KWClamp(&v, 4, 1024));
    EXPECT_EQ(v, 1024);
    // min is tested first when the bounds are crossed
    v = 3;
    EXPECT_TRUE(KWClamp(&v, 10, 0));
    EXPECT_EQ(v, 10);
    unsigned int u = 7;
    EXPECT_TRUE(KWClamp(&u, 1u, 5u));
    EXPECT_EQ(u, 5u);
    float f = -0.5f;
    EXPECT_TRUE(KWClamp(&f, 0.0f, 1.0f));
    EXPECT_EQ(f, 0.0f);
    double d = 1.5;
    EXPECT_TRUE(KWClamp(&d, 0.0, 1.0));
    EXPECT_EQ(d, 1.0);

    // Both ends belong to the range.
    EXPECT_TRUE(KWIsInRange(3, 3, 4));
    EXPECT_FALSE(KWIsInRange(5, 3, 4));
    EXPECT_TRUE(KWIsInRange(4u, 3u, 4u));
    EXPECT_FALSE(KWIsInRange(0.5f, 0.6f, 1.0f));

    int a = 1, b = 2;
    KWSwap(&a, &b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    float fa = 1.5f, fb = 2.5f;
    KWSwap(&fa, &fb);
    EXPECT_EQ(fa, 2.5f);
    // 2^40 does not fit in 32 bits, so a swap through a narrower temporary would lose it.
    std::int64_t la = INT64_C(1) << 40, lb = -1;
    KWSwap(&la, &lb);
    EXPECT_EQ(la, -1);
    EXPECT_EQ(lb, INT64_C(1) << 40);
    int* pa = &a;
    int* pb = &b;
    // Exchanges the two pointers themselves, so pa then points to b.
    KWSwap(&pa, &pb);
    EXPECT_EQ(pa, &b);
    EXPECT_EQ(pb, &a);
}

TEST(KWValueTypes, RangeContainsWithRelativeTolerance)
{
    const KWFloatRange f(0, 1);
    // The tolerance scales with the bound: 9.99999 misses 10 by one part in a million and is
    // accepted, while 9.9999 misses by ten and is not. At a bound of 0 there is nothing to scale
    // by, so a fixed limit applies.
    EXPECT_TRUE(f.Contains(1.0000005f));
    EXPECT_FALSE(f.Contains(1.01f));
    EXPECT_TRUE(f.Contains(0.0f));
    EXPECT_TRUE(f.Contains(0.5f));
    EXPECT_FALSE(f.Contains(-1e-20f)); // against 0 the value must be below 1e-30
    EXPECT_TRUE(f.Contains(-1e-31f));
    EXPECT_FALSE(f.Contains(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(KWFloatRange(10, 20).Contains(9.99999f));
    EXPECT_FALSE(KWFloatRange(10, 20).Contains(9.9999f));

    const KWRealRange d(0, 1);
    // Doubles use a much tighter tolerance: 1e-13 passes and 1e-11 does not.
    EXPECT_TRUE(d.Contains(1.0 + 1e-13));
    EXPECT_FALSE(d.Contains(1.0 + 1e-11));
    EXPECT_TRUE(d.Contains(1.0));
    EXPECT_FALSE(d.Contains(std::nan("")));
    // With negative bounds the tolerance must still widen the range outwards, so its scale has to
    // come from the magnitude.
    EXPECT_TRUE(KWRealRange(-2, -1).Contains(-2.0 - 1e-13));
    EXPECT_FALSE(KWRealRange(-2, -1).Contains(-2.1));
}

TEST(KWValueTypes, RelativePosition)
{
    // A range of no length has no relative position, and the largest float is returned in place of
    // a division by zero.
    EXPECT_EQ(KWFloatRange(5, 5).GetRelativePosition(5), FLT_MAX);
    EXPECT_EQ(KWFloatRange(0, 4).GetRelativePosition(1), 0.25f);
    // Computed as (value - min) / (max - min) and not clamped: 8 in 0..4 gives 2.
    EXPECT_EQ(KWFloatRange(0, 4).GetRelativePosition(8), 2.0f);
    // A length this small counts as zero. The limit for doubles, tested below, is far lower.
    EXPECT_EQ(KWFloatRange(0, 1e-31f).GetRelativePosition(0), FLT_MAX);
    EXPECT_EQ(KWRealRange(5, 5).GetRelativePosition(5), DBL_MAX);
    EXPECT_EQ(KWRealRange(0, 1e-61).GetRelativePosition(0), DBL_MAX);
    EXPECT_EQ(KWRealRange(-2, 2).GetRelativePosition(-1), 0.25);
}

} // namespace
} // namespace kw_value_types_test
