// Byte, vector, float-vector and matrix arrays: what each adds to the
// family, and the undefined-vector convention of the vector array.

#include "KWArrayTestUtil.h"
#include "KWFloatArray.h"
#include "KWMatrix4Array.h"
#include "KWPlane.h"
#include "KWUbyteArray.h"
#include "KWVectorArray.h"
#include "KWVectorFloatArray.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

namespace kw_vector_array_test {
namespace {

// Component value that marks a vector as undefined in these tests. One such component is enough,
// as the FindUndefined cases with it in just y or just z show.
const double U = DBL_MAX;

// Builds an array whose capacity is exact, so later capacity checks start from a known number. A
// negative capacity means the number of values. The step is -1, and the false passed to Alloc
// leaves the count at 0 for SetAtGrow to raise.
KWVectorArray Vectors(std::initializer_list<KWVector> values, int capacity = -1)
{
    KWVectorArray a;
    a.Alloc(capacity < 0 ? static_cast<int>(values.size()) : capacity, -1, false);
    int i = 0;
    for (const KWVector& v : values)
        a.SetAtGrow(i++, v);
    return a;
}

// Unlike Vectors, this grows through Add, so the capacity comes from the growth rule and can
// exceed the number of values: five bytes end up with room for eight.
KWUbyteArray Bytes(std::initializer_list<KWubyte> values)
{
    KWUbyteArray a;
    for (KWubyte b : values)
        a.Add(b);
    return a;
}

// --- byte array ------------------------------------------------------------

struct BitsCase {
    // One operation run on a fresh {1, 2, 4}. The operation is a plain function pointer, so the
    // lambdas in the table must not capture anything.
    const char* name;
    void (*op)(KWUbyteArray&);
    std::vector<KWubyte> expect;
};

// The arguments are mask, first index and count, where a negative count runs to the last element.
// SetBits(0x80, 1, -1) turns 2 and 4 into 0x82 and 0x84; a count of 0 changes nothing.
const BitsCase kBitsCases[] = {
    {"SetBitsFromOne", [](KWUbyteArray& a) { a.SetBits(0x80, 1, -1); }, {1, 0x82, 0x84}},
    {"SetBitsRange", [](KWUbyteArray& a) { a.SetBits(0x10, 0, 2); }, {0x11, 0x12, 4}},
    {"SetThenClear",
     [](KWUbyteArray& a) {
         // The middle byte goes 2, then 0x82, then 0x80. Clearing 0x02 from the whole array leaves
         // 1 and 0x84 alone because neither has that bit.
         a.SetBits(0x80, 1, -1);
         a.ClearBits(0x02, 0, -1);
     },
     {1, 0x80, 0x84}},
    {"ClearEmptyRange", [](KWUbyteArray& a) { a.ClearBits(0xFF, 1, 0); }, {1, 2, 4}},
};

TEST(KWUbyteArray, Bits)
{
    for (const BitsCase& c : kBitsCases) {
        KWUbyteArray a = Bytes({1, 2, 4});
        c.op(a);
        EXPECT_EQ(c.expect, ValuesOf(a)) << c.name;
    }
    // GetBits ORs the bytes of the range: 1 | 2 | 4 is 7 and 2 | 4 is 6. An empty range or array
    // gives 0.
    EXPECT_EQ(7, Bytes({1, 2, 4}).GetBits(0, -1));
    EXPECT_EQ(6, Bytes({1, 2, 4}).GetBits(1, 2));
    EXPECT_EQ(0, Bytes({1, 2, 4}).GetBits(1, 0));
    EXPECT_EQ(0, KWUbyteArray().GetBits(0, -1));
    // bytes past the count are not touched
    KWUbyteArray spare = Bytes({1, 2, 4});
    // Removing the last element lowers the count to 2 but leaves its 4 in the buffer, which is how
    // the next checks can see whether SetBits went too far. 1 | 2 | 0x40 is 0x43.
    spare.Remove(2, 1);
    spare.SetBits(0x40, 0, -1);
    EXPECT_EQ(4, spare.GetDataPtr()[2]);
    EXPECT_EQ(0x43, spare.GetBits(0, -1));
}

TEST(KWUbyteArray, GrowCount)
{
    // One byte is enough although up to ten are requested: GrowCount must not read ten values
    // through this pointer.
    const KWubyte source[1] = {0};
    KWUbyteArray a;
    a.GrowCount(10, source, false);
    EXPECT_EQ(10, a.GetCapacity());
    EXPECT_EQ(10, a.GetNum());
    a.GrowCount(4, source, false); // never shrinks
    EXPECT_EQ(10, a.GetNum());

    KWUbyteArray b;
    // A null source, or true as the last argument, makes the call do nothing, not even allocate.
    b.GrowCount(10, nullptr, false);
    b.GrowCount(10, source, true);
    EXPECT_EQ(0, b.GetCapacity());
    EXPECT_EQ(0, b.GetNum());

    KWUbyteArray c = Bytes({1, 2, 3, 4, 5}); // capacity 8
    // Index 5 gets the value 6, then the count drops to 4. Raising the count back to 6 brings the
    // old 6 into view again, so elements regained this way hold whatever the buffer held and are
    // not cleared.
    c.SetAtGrow(5, 6);
    c.Remove(4, -1);
    c.GrowCount(6, source, false); // room enough: count only
    EXPECT_EQ(8, c.GetCapacity());
    EXPECT_EQ(6, c.GetNum());
    EXPECT_EQ(6, c.Get(5));
}

TEST(KWUbyteArray, EqualityAndSetData)
{
    EXPECT_TRUE(Bytes({1, 2}) == Bytes({1, 2}));
    EXPECT_FALSE(Bytes({1, 2}) == Bytes({1, 3}));
    EXPECT_FALSE(Bytes({1, 2}) == Bytes({1}));
    EXPECT_TRUE(KWUbyteArray() == KWUbyteArray());

    const KWubyte bytes[4] = {9, 8, 7, 6};
    KWUbyteArray a;
    // Four bytes are written from index 3 on, so count and capacity both become 3 + 4 = 7 and
    // index 6 holds the last source byte. Elements 0 to 2 are left unchecked because nothing has
    // written them.
    a.SetData(bytes, 4, 3);
    EXPECT_EQ(7, a.GetCapacity());
    EXPECT_EQ(7, a.GetNum());
    EXPECT_EQ(6, a.Get(6));
}

// --- vector array ------------------------------------------------------------

TEST(KWVectorArray, EqualityIsExact)
{
    EXPECT_TRUE(Vectors({{1, 2, 3}}) == Vectors({{1, 2, 3}}));
    EXPECT_FALSE(Vectors({{1, 2, 3}}) == Vectors({{1, 2, 3 + 1e-13}}));
    EXPECT_FALSE(Vectors({{1, 2, 3}}) == Vectors({{1, 2, 3}, {0, 0, 0}}));
}

TEST(KWVectorArray, FindExactOrTolerant)
{
    const KWVector v(1, 2, 3);
    // The z of index 1 is about 3e-13 away from 3: close enough for the tolerant search, which
    // stops there, but not for the exact one, which goes on to index 2. The last argument of Find
    // is the start index, and a start at the count finds nothing.
    const KWVectorArray a = Vectors({{0, 0, 0}, {1, 2, 3 * (1 + 1e-13)}, {1, 2, 3}});
    EXPECT_EQ(1, a.Find(v, false, 0));
    EXPECT_EQ(2, a.Find(v, true, 0));
    EXPECT_EQ(2, a.Find(v, false, 2));
    EXPECT_EQ(-1, a.Find(v, true, 3));
    EXPECT_EQ(-1, a.Find(KWVector(5, 5, 5), false, 0));
    EXPECT_EQ(-1, KWVectorArray().Find(v, true, 0));
}

TEST(KWVectorArray, FindUndefined)
{
    const KWVectorArray a = Vectors({{0, 0, 0}, {1, U, 0}, {0, 0, U}});
    EXPECT_EQ(1, a.FindUndefined(0));
    EXPECT_EQ(2, a.FindUndefined(2));
    EXPECT_EQ(-1, a.FindUndefined(3));
    EXPECT_EQ(-1, Vectors({{1e308, 0, 0}}).FindUndefined(0)); // not above 1e308
    // A comparison with NaN is false, so NaN does not pass the "above 1e308" test and counts as
    // defined.
    EXPECT_EQ(-1, Vectors({{NAN, 0, 0}}).FindUndefined(0));
    EXPECT_EQ(-1, KWVectorArray().FindUndefined(0));
}

// An operation with its skip flag, and what it must make of the vector (1, 2, 3).
struct SkipCase {
    const char* name;
    void (*op)(KWVectorArray&, bool);
    KWVector moved;
};

const SkipCase kSkipCases[] = {
    {"Translate", [](KWVectorArray& a, bool s) { a.Translate(s, 1, 1, 1); }, {2, 3, 4}},
    {"ScaleComponents", [](KWVectorArray& a, bool s) { a.ScaleComponents(s, 2, 3, -1); }, {2, 6, -3}},
    {"Scale", [](KWVectorArray& a, bool s) { a.Scale(s, 0.5); }, {0.5, 1, 1.5}},
};

TEST(KWVectorArray, BulkOperationsSkipUndefined)
{
    for (const SkipCase& c : kSkipCases) {
        for (bool skip : {true, false}) {
            KWVectorArray a = Vectors({{1, 2, 3}, {U, 0, 0}, {1, 2, 3}});
            a.Remove(2, 1); // the spare third vector must stay untouched
            c.op(a, skip);
            EXPECT_EQ(c.moved, a.Get(0)) << c.name;
            // With skip off the vector must change. For Translate that shows in y and z alone,
            // which become 1: adding 1 to DBL_MAX is lost in rounding, so x stays the same.
            EXPECT_EQ(skip, a.Get(1) == KWVector(U, 0, 0)) << c.name;
            EXPECT_EQ(KWVector(1, 2, 3), a.GetDataPtr()[2]) << c.name;
        }
    }
}

TEST(KWVectorArray, Transforms)
{
    KWMatrix4 m;
    m.SetIdentity();
    // The first index is the column, so the translation sits in m[3].
    m[3][0] = 10; // translation x
    m[0][0] = 2; // scale x
    KWVectorArray a = Vectors({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    // The arguments after the matrix are first index and count. Just index 1 changes, and its x
    // becomes 2 * 2 + 10 = 14.
    a.TransformPoints(m, 1, 1);
    EXPECT_EQ(KWVector(1, 1, 1), a.Get(0));
    EXPECT_EQ(KWVector(14, 2, 2), a.Get(1));
    EXPECT_EQ(KWVector(3, 3, 3), a.Get(2));
    // Vectors take the scale but not the translation: x goes from 14 to 28 at index 1 and from 3
    // to 6 at index 2.
    a.TransformVectors(m, 1, 0); // n < 1: up to the last
    EXPECT_EQ(KWVector(1, 1, 1), a.Get(0));
    EXPECT_EQ(KWVector(28, 2, 2), a.Get(1));
    EXPECT_EQ(KWVector(6, 3, 3), a.Get(2));
}

TEST(KWVectorArray, SumAndMean)
{
    const KWVectorArray a = Vectors({{1, 1, 1}, {2, 4, 6}, {U, U, U}});
    // With the flag true, one undefined vector in the range makes the whole sum undefined. The
    // next call stops after two vectors and gets an ordinary sum.
    EXPECT_EQ(KW_VECTOR_UNDEFINED, a.Sum(0, -1, true));
    EXPECT_EQ(KWVector(3, 5, 7), a.Sum(0, 2, true));
    EXPECT_EQ(KWVector(2, 4, 6), a.Sum(1, 1, false));
    EXPECT_EQ(KW_VECTOR_ZERO, a.Sum(3, -1, true));
    EXPECT_EQ(KW_VECTOR_ZERO, KWVectorArray().Sum(0, -1, true));
    EXPECT_EQ(KWVector(1.5, 2.5, 3.5), a.Mean(0, 2));
    EXPECT_EQ(KWVector(2, 4, 6), a.Mean(1, 1));
    EXPECT_EQ(KW_VECTOR_ZERO, a.Mean(3, -1));
    // An empty range yields zero instead of a division by a count of 0.
    EXPECT_EQ(KW_VECTOR_ZERO, a.Mean(0, 0));
    EXPECT_EQ(KW_VECTOR_ZERO, KWVectorArray().Mean(0, -1));
    // Mean has no undefined check. 2 + DBL_MAX rounds to DBL_MAX, so the result is a finite, very
    // large x and not infinity.
    EXPECT_EQ((2.0 + U) / 2, a.Mean(1, 2).x); // undefined vectors are summed too
}

TEST(KWVectorArray, Interpolate)
{
    KWVectorArray r;
    r.Interpolate(Vectors({{0, 0, 0}}), Vectors({{2, 4, 6}}), false, true, 0.5);
    EXPECT_EQ((std::vector<KWVector>{{1, 2, 3}}), ValuesOf(r));
    EXPECT_EQ(1, r.GetCapacity());
    EXPECT_EQ(-1, r.GetGrowBy());

    const KWVectorArray a = Vectors({{0, 0, 0}, {1, 1, 1}});
    const KWVectorArray b = Vectors({{4, 4, 4}, {1, 1, U}});
    // A weight of 0.25 takes 0 to 1 on the way to 4. At index 1 the second array has an undefined
    // z, so the whole result vector becomes undefined.
    r.Interpolate(a, b, true, true, 0.25);
    EXPECT_EQ(KWVector(1, 1, 1), r.Get(0));
    EXPECT_EQ(KW_VECTOR_UNDEFINED, r.Get(1));
    // With both flags off, the undefined component goes through the plain arithmetic. At weight 0
    // its share is 0 and the first array's (1, 1, 1) comes out.
    r.Interpolate(a, b, false, false, 0.0);
    EXPECT_EQ(KWVector(1, 1, 1), r.Get(1));

    // One empty input empties the result and also releases the buffer it held from the earlier
    // calls.
    r.Interpolate(KWVectorArray(), b, false, true, 0.5);
    EXPECT_EQ(nullptr, r.GetDataPtr());
    EXPECT_EQ(0, r.GetCapacity());
}

TEST(KWVectorArray, SetComponentNeverPassesTheCount)
{
    KWFloatArray f;
    for (int i = 1; i <= 5; ++i)
        f.Add(static_cast<float>(i));
    KWVectorArray a = Vectors({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 4);
    // A marker in the spare slot: f has five values for three vectors, so a write bounded by the
    // source or by the capacity of 4 would destroy it.
    a.GetDataPtr()[3] = KWVector(9, 9, 9);
    a.SetComponent(2, f, -1, 0, 0);
    EXPECT_EQ((std::vector<KWVector>{{0, 0, 1}, {0, 0, 2}, {0, 0, 3}}), ValuesOf(a));
    EXPECT_EQ(KWVector(9, 9, 9), a.GetDataPtr()[3]);
    EXPECT_EQ(4, a.GetCapacity());
    // Two values are written from vector 1 on, read from f starting at index 3: the x of vectors 1
    // and 2 become 4 and 5.
    a.SetComponent(0, f, 2, 1, 3);
    EXPECT_EQ((std::vector<KWVector>{{0, 0, 1}, {4, 0, 2}, {5, 0, 3}}), ValuesOf(a));
    a.SetComponent(3, f, -1, 0, 0); // no such component
    a.SetComponent(-1, f, -1, 0, 0);
    EXPECT_EQ((std::vector<KWVector>{{0, 0, 1}, {4, 0, 2}, {5, 0, 3}}), ValuesOf(a));
}

TEST(KWVectorArray, GetSortedIndices)
{
    const KWVectorArray a = Vectors({{2, 0, 1}, {1, 5, 3}, {1, 0, 2}}, 8);
    // A null order compares x, then y, then z. Vectors 1 and 2 tie on x = 1 and y decides, 0
    // before 5, giving 2, 1, 0. The caller owns the returned array and must release it with
    // delete[].
    std::unique_ptr<int[]> byX(a.GetSortedIndices(nullptr));
    ASSERT_TRUE(byX);
    EXPECT_EQ(2, byX[0]);
    EXPECT_EQ(1, byX[1]);
    EXPECT_EQ(0, byX[2]);
    byX[7] = 0; // sized to the capacity
    // Compares z first. The z values 1, 3, 2 differ, so the later components play no part and the
    // order is 0, 2, 1.
    const int zFirst[3] = {2, 0, 1};
    std::unique_ptr<int[]> byZ(a.GetSortedIndices(zFirst));
    EXPECT_EQ(0, byZ[0]);
    EXPECT_EQ(2, byZ[1]);
    EXPECT_EQ(1, byZ[2]);
    EXPECT_EQ(nullptr, KWVectorArray().GetSortedIndices(nullptr));
}

TEST(KWVectorArray, RawComponentWrites)
{
    const double xyz[6] = {1, 2, 3, 4, 5, 6};
    KWVectorArray a;
    // The second argument counts vectors, not doubles, so n = 2 reads six values. The capacity is
    // 0 + 2 + 4.
    a.AppendValues(xyz, 2);
    EXPECT_EQ((std::vector<KWVector>{{1, 2, 3}, {4, 5, 6}}), ValuesOf(a));
    EXPECT_EQ(6, a.GetCapacity()); // count + n + step
    a.AppendValuesNoGrow(xyz, 1);
    EXPECT_EQ(3, a.GetNum());

    KWVectorArray b;
    b.SetData(xyz, 2, 1);
    EXPECT_EQ(3, b.GetCapacity()); // exact size
    EXPECT_EQ(3, b.GetNum());
    EXPECT_EQ(KWVector(4, 5, 6), b.Get(2));

    const float f[3] = {0.1f, 1e30f, -2.0f};
    b.SetDataFromFloats(f, 1, 0);
    // The expected values are widened from float as well, since 0.1f as a double differs from 0.1.
    EXPECT_EQ(KWVector(static_cast<double>(0.1f), static_cast<double>(1e30f), -2.0), b.Get(0));
    EXPECT_EQ(3, b.GetNum());

    b.Set(1, 7, 8, 9);
    EXPECT_EQ(KWVector(7, 8, 9), b.Get(1));

    // components taken from the array's own buffer survive its growth
    KWVectorArray c = Vectors({{1, 2, 3}});
    // The source pointer points into the buffer that growth replaces, so the values must be read
    // before that buffer is released. The SetData below repeats this with its exact growth from 6
    // to 7.
    c.AppendValues(&c.GetDataPtr()->x, 1);
    EXPECT_EQ(6, c.GetCapacity());
    c.SetData(&c.GetDataPtr()->x, 1, 6);
    EXPECT_EQ(7, c.GetCapacity());
    EXPECT_EQ(KWVector(1, 2, 3), c.Get(1));
    EXPECT_EQ(KWVector(1, 2, 3), c.Get(6));
}

// Components read from the spare capacity overlap the vectors written even
// when nothing grows.
TEST(KWVectorArray, OverlappingComponentsWithinCapacity)
{
    KWVectorArray a = Vectors({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
    a.Remove(2, -1); // count 2; (3, 3, 3) and (4, 4, 4) stay as spare vectors
    // Reads vectors 1 and 2 while writing 2 and 3. A front-to-back copy would overwrite (3, 3, 3)
    // before reading it and leave (2, 2, 2) at index 3.
    a.AppendValues(&a.GetDataPtr()[1].x, 2);
    EXPECT_EQ(4, a.GetNum());
    EXPECT_EQ(KWVector(2, 2, 2), a.Get(2));
    EXPECT_EQ(KWVector(3, 3, 3), a.Get(3));

    KWVectorArray b = Vectors({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
    // Here a front-to-back copy would spread (1, 1, 1) over all three targets.
    b.SetData(&b.GetDataPtr()[0].x, 3, 1); // within the capacity, shifted by one
    EXPECT_EQ(KWVector(1, 1, 1), b.Get(1));
    EXPECT_EQ(KWVector(2, 2, 2), b.Get(2));
    EXPECT_EQ(KWVector(3, 3, 3), b.Get(3));
}

TEST(KWVectorArray, FromVector)
{
    const KWVectorArray a = KWVectorArrayFromVector(KWVector(1, 2, 3));
    EXPECT_EQ(1, a.GetNum());
    EXPECT_EQ(4, a.GetCapacity());
    EXPECT_EQ(-1, a.GetGrowBy());
    EXPECT_EQ(KWVector(1, 2, 3), a.Get(0));
}

TEST(KWVectorArray, PlaneFromPolygon)
{
    KWPlane p;
    // A counter-clockwise square at z = 1 gives the normal (0, 0, 1), and d = -1 makes ax + by +
    // cz + d zero on it.
    EXPECT_TRUE(p.SetFromPolygon(Vectors({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}})));
    EXPECT_EQ(0.0, p.a);
    EXPECT_EQ(0.0, p.b);
    EXPECT_EQ(1.0, p.c);
    EXPECT_EQ(-1.0, p.d);
    EXPECT_FALSE(p.SetFromPolygon(KWVectorArray()));
}

TEST(KWVectorArray, BulkRoundTripThroughFloatVectors)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    std::vector<double> xyz(3 * 100000);
    for (double& v : xyz)
        v = value(random);
    KWVectorArray a;
    a.SetData(xyz.data(), 100000, 0);
    KWVectorFloatArray f;
    f.SetDataFromVectorArray(a, -1, 0, 0);
    KWVectorFloatArray g;
    g.SetDataFromDoubles(xyz.data(), 100000, 0);
    ASSERT_EQ(100000, f.GetNum());
    ASSERT_EQ(100000, g.GetNum());
    // Both ways from double to float must give the same bytes, whether the source is a vector
    // array or raw doubles.
    EXPECT_EQ(0, std::memcmp(f.GetDataPtr(), g.GetDataPtr(), sizeof(KWVectorFloat) * 100000));
    a.Translate(true, 1, 2, 3);
    EXPECT_EQ(xyz[3 * 99999 + 2] + 3, a.Get(99999).z);
}

// --- float vector array ------------------------------------------------------

TEST(KWVectorFloatArray, FromVectorArrayNarrows)
{
    // The source has room for 20, but the converted array is sized by the count of 3.
    KWVectorArray source = Vectors({{1, 2, 3}, {0.1, U, -U}, {1e39, 0, 0}}, 20);
    const KWVectorFloatArray a(source);
    EXPECT_EQ(3, a.GetCapacity());
    EXPECT_EQ(3, a.GetNum());
    EXPECT_EQ(-1, a.GetGrowBy());
    EXPECT_EQ(KWVectorFloat(1, 2, 3), a.Get(0));
    EXPECT_EQ(0.1f, a.Get(1).x);
    EXPECT_TRUE(std::isinf(a.Get(1).y) && a.Get(1).y > 0); // beyond the float range
    EXPECT_TRUE(std::isinf(a.Get(1).z) && a.Get(1).z < 0);
    EXPECT_TRUE(std::isinf(a.Get(2).x));

    // The braces matter: with parentheses this line would declare a function.
    const KWVectorFloatArray empty{KWVectorArray()};
    EXPECT_EQ(0, empty.GetCapacity());
    EXPECT_EQ(nullptr, empty.GetDataPtr());
}

TEST(KWVectorFloatArray, Writes)
{
    const float xyz[6] = {1, 2, 3, 4, 5, 6};
    KWVectorFloatArray a;
    a.SetData(xyz, 2, 2);
    EXPECT_EQ(4, a.GetCapacity());
    EXPECT_EQ(4, a.GetNum());
    EXPECT_EQ(KWVectorFloat(4, 5, 6), a.Get(3));
    const double d[3] = {0.1, 0.2, 0.3};
    a.SetDataFromDoubles(d, 1, 0);
    EXPECT_EQ(KWVectorFloat(0.1f, 0.2f, 0.3f), a.Get(0));

    KWVectorFloatArray b;
    // Skips the first source vector and writes the other two from index 1 on, so the capacity is 1
    // + 2 = 3. Element 0 is not set by this call.
    b.SetDataFromVectorArray(Vectors({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}), -1, 1, 1);
    EXPECT_EQ(3, b.GetCapacity());
    EXPECT_EQ(KWVectorFloat(2, 2, 2), b.Get(1));
    EXPECT_EQ(KWVectorFloat(3, 3, 3), b.Get(2));

    KWVectorFloatArray c;
    // The last argument is the start in the source: vectors 2 and 3 of a land at 0 and 1.
    c.SetDataFromArray(a, -1, 0, 2);
    EXPECT_EQ((std::vector<KWVectorFloat>{{1, 2, 3}, {4, 5, 6}}), ValuesOf(c));
    c.Set(0, 7, 8, 9);
    c.SetAtGrow(2, KWVectorFloat(1, 1, 1));
    EXPECT_EQ(KWVectorFloat(7, 8, 9), c.Get(0));
    EXPECT_EQ(6, c.GetCapacity());
    c.SetAllZero();
    EXPECT_EQ(KWVectorFloat(0, 0, 0), c.GetDataPtr()[5]); // the whole capacity
}

// --- matrix array ------------------------------------------------------------

TEST(KWMatrix4Array, IdentityFindAndEquality)
{
    KWMatrix4Array a;
    EXPECT_EQ(-1, a.Find(KWMatrix4(0.0)));
    a.Alloc(4, -1, false);
    // Fills the whole capacity and leaves the count at 0. The buffer therefore holds identities
    // that Find, which stops at the count, does not see.
    a.SetAllIdentity();
    EXPECT_EQ(0, a.GetNum());
    KWMatrix4 identity;
    identity.SetIdentity();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(a.GetDataPtr()[i] == identity) << i;
    EXPECT_EQ(-1, a.Find(identity)); // past the count

    KWMatrix4 m = identity;
    m[3][1] = 5;
    a.SetAtGrow(0, identity);
    a.SetAtGrow(1, m);
    EXPECT_EQ(1, a.Find(m));
    KWMatrix4 close = m;
    close[3][1] = 5 + 1e-12;
    EXPECT_EQ(-1, a.Find(close));

    KWMatrix4Array b(a);
    EXPECT_TRUE(a == b);
    b.Set(1, close);
    EXPECT_FALSE(a == b);
    b.Remove(1, 1);
    EXPECT_FALSE(a == b);
}

// --- copy rules of the members -----------------------------------------------

template <class A>
struct CopyRule;
// The general template has no definition, so a type added to Members without its own rule fails to
// compile.
template <>
struct CopyRule<KWUbyteArray> {
    // Copies take over the source's growth step. For the other three types a new copy has -1 and
    // an assigned array keeps its own step.
    static constexpr bool kTakesStep = true;
};
template <>
struct CopyRule<KWVectorArray> {
    static constexpr bool kTakesStep = false;
};
template <>
struct CopyRule<KWVectorFloatArray> {
    static constexpr bool kTakesStep = false;
};
template <>
struct CopyRule<KWMatrix4Array> {
    static constexpr bool kTakesStep = false;
};

template <class A>
class MemberCopyTest : public ::testing::Test {
};
typedef ::testing::Types<KWUbyteArray, KWVectorArray, KWVectorFloatArray, KWMatrix4Array> Members;
TYPED_TEST_SUITE(MemberCopyTest, Members);

TYPED_TEST(MemberCopyTest, GrowthStepOfCopies)
{
    const bool takes = CopyRule<TypeParam>::kTakesStep;
    TypeParam source;
    source.Alloc(10, 10, true);
    // Leaves three elements in a buffer of ten, which shows that copies follow the source's
    // capacity and not its count.
    source.Remove(3, -1);
    const TypeParam copy(source);
    EXPECT_EQ(takes ? 10 : -1, copy.GetGrowBy());
    EXPECT_EQ(10, copy.GetCapacity());
    EXPECT_EQ(3, copy.GetNum());

    TypeParam target;
    target.Alloc(2, 5, false);
    target = source;
    EXPECT_EQ(takes ? 10 : 5, target.GetGrowBy());
    EXPECT_EQ(10, target.GetCapacity());
    EXPECT_EQ(3, target.GetNum());

    TypeParam empty;
    // A step of 8 without a buffer. Copying an empty array does not pass the step on, even for
    // bytes.
    empty.Alloc(0, 8, false);
    EXPECT_EQ(-1, TypeParam(empty).GetGrowBy());
    // Assigning an empty array frees the target's buffer but leaves its step alone: bytes keep the
    // 10 from the previous assignment instead of taking 8.
    target = empty;
    EXPECT_EQ(nullptr, target.GetDataPtr());
    EXPECT_EQ(takes ? 10 : 5, target.GetGrowBy());
}

TYPED_TEST(MemberCopyTest, ReallocNegativeOnFullArrayMakesNewBuffer)
{
    TypeParam a;
    a.Alloc(3, -1, true);
    const auto* buffer = a.GetDataPtr();
    a.Realloc(-1, 4, false);
    // The addresses are sure to differ only if the new buffer is obtained before the old one is
    // released. The old pointer is compared here, not read through.
    EXPECT_NE(buffer, a.GetDataPtr());
    EXPECT_EQ(3, a.GetCapacity());
    EXPECT_EQ(4, a.GetGrowBy());
}

} // namespace
} // namespace kw_vector_array_test
