/*
 * Checks the conversions between the framework's own types and the kernel's wvk types, in both
 * directions where both exist. The main concern is what a conversion may change: doubles pass
 * exactly, while the float paths narrow, and matrices coming back from the kernel go through float
 * too. Round trips are therefore compared exactly only for values that survive that step. Empty
 * and invalid input is covered beside the ordinary cases, and each test stands alone.
 */
#include "KWWvkConvert.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace kw_wvk_convert_test {
namespace {

TEST(KWWvkConvert, Strings)
{
    EXPECT_EQ(KWToWvkString(KWString(L"caf\u00e9")), wvk::String(L"caf\u00e9"));
    EXPECT_TRUE(KWToWvkString(KWString()).isEmpty());

    const KWString back = KWFromWvkString(wvk::String(L"x y"));
    EXPECT_EQ(back, KWString(L"x y"));
    const KWString empty = KWFromWvkString(wvk::String());
    EXPECT_FALSE(empty.IsNull()) << "an empty framework string gives an empty, non-null string";
    EXPECT_TRUE(empty.IsEmpty());

    const std::wstring wide = KWToStdWString(std::string("A\xE9\x7F\x80"));
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[0], L'A');
    // 0xE9 is 233 as an unsigned byte and 233 - 256 = -23 once sign-extended. Reading it back as
    // -23 takes a wchar_t of 32 bits; a 16-bit one would give 65513.
    EXPECT_EQ(static_cast<int>(wide[1]), -23) << "bytes are sign-extended, not Latin-1";
    EXPECT_EQ(static_cast<int>(wide[2]), 0x7F);
    EXPECT_EQ(static_cast<int>(wide[3]), -128);
    EXPECT_TRUE(KWToStdWString(std::string()).empty());
}

TEST(KWWvkConvert, Vectors)
{
    const KWVector v(0.1, -2.5, 1e300);
    EXPECT_EQ(KWToWvkVec3d(v), wvk::Vec3d(0.1, -2.5, 1e300));
    EXPECT_EQ(KWFromWvkVec3d(KWToWvkVec3d(v)), v);
    // Only x is compared, because the 1e300 in z is far outside the range of a float.
    EXPECT_EQ(KWToWvkVec3f(v).x(), 0.1f) << "narrowed";
    EXPECT_EQ(KWToWvkVec3d(KWVectorFloat(0.1f, 2.0f, 3.0f)).x(), static_cast<double>(0.1f)) << "widened";
    EXPECT_EQ(KWToWvkVec3f(KWVectorFloat(0.1f, 2.0f, 3.0f)), wvk::Vec3f(0.1f, 2.0f, 3.0f));
    // Widening keeps the float's rounding error, so the expected x is 0.1f as a double, not 0.1.
    EXPECT_EQ(KWFromWvkVec3f(wvk::Vec3f(0.1f, 2.0f, 3.0f)), KWVector(static_cast<double>(0.1f), 2.0, 3.0));
}

TEST(KWWvkConvert, MatricesKeepStorageOrder)
{
    KWMatrix4 k;
    for (int i = 0; i < 16; ++i)
        k.m_values[i] = 0.1 * (i + 1);
    // Both sides use the same storage order, so value i maps to value i with no transposition and
    // no narrowing in this direction.
    const wvk::Mat4d w = KWToWvkMat4d(k);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(w.ptr()[i], k.m_values[i]) << "exact, value " << i;

    // The kernel translation lands in the framework's column 3.
    KWMatrix4 t;
    t.SetIdentity();
    t.Translate(5, 6, 7);
    const wvk::Mat4d wt = KWToWvkMat4d(t);
    EXPECT_EQ(wt(0, 3), 5.0);
    EXPECT_EQ(wt(1, 3), 6.0);
    EXPECT_EQ(wt(2, 3), 7.0);
    EXPECT_EQ(wt(3, 3), 1.0);
    EXPECT_EQ(wvk::Vec3d(1, 1, 1).getTransformedPoint(wt), wvk::Vec3d(6, 7, 8));

    // Any transformation moves points alike on both sides.
    KWMatrix4 r;
    r.SetIdentity();
    r.Rotate(KWVector(1, 2, 3), 0.7);
    r.Scale(2, 3, 4);
    r.Translate(-1, 0.5, 9);
    KWVector p(0.3, -1.2, 2.5);
    // The kernel result has to be taken first, because TransformPoint overwrites p on the next
    // line. The tolerance allows the two sides to round differently.
    const wvk::Vec3d q = wvk::Vec3d(p.x, p.y, p.z).getTransformedPoint(KWToWvkMat4d(r));
    p.TransformPoint(r);
    EXPECT_NEAR(q.x(), p.x, 1e-12);
    EXPECT_NEAR(q.y(), p.y, 1e-12);
    EXPECT_NEAR(q.z(), p.z, 1e-12);

    // Back through single precision.
    wvk::Mat4d m;
    // Only two elements are set; the ones read back on the diagonal below come from the default
    // matrix. Row 2, column 1 lands at index 2 + 4 * 1 = 6.
    m(2, 1) = 0.1;
    m(0, 3) = 1e-50;
    const KWMatrix4 back = KWFromWvkMat4d(m);
    EXPECT_EQ(back.m_values[2 + 4 * 1], 0.10000000149011612);
    EXPECT_EQ(back.m_values[0 + 4 * 3], 0.0) << "underflows in float";
    EXPECT_EQ(back.m_values[0], 1.0);
    EXPECT_EQ(back.m_values[15], 1.0);
    // 5, 6 and 7 are exact in float, so this round trip may be compared for equality, which 0.1
    // would not survive.
    EXPECT_EQ(KWFromWvkMat4d(KWToWvkMat4d(t)), t) << "small integers survive the float step";
}

TEST(KWWvkConvert, Colours)
{
    const wvk::Color3f f = KWToWvkColor3f(KWColor3ub(255, 51, 0));
    EXPECT_EQ(f, wvk::Color3f(1.0f, 51.0f / 255.0f, 0.0f));
    EXPECT_EQ(KWToWvkColor3f(KWColor3f(0.25f, 0.5f, 0.75f)), wvk::Color3f(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(KWToWvkColor3ub(KWColor3ub(1, 2, 3)), wvk::Color3ub(1, 2, 3));

    // 0.5 * 255 = 127.5 already has one decimal, so the rounding leaves it alone and the
    // truncation gives 127, not 128.
    EXPECT_EQ(KWFromWvkColor3f(wvk::Color3f(1.0f, 0.5f, 0.0f)), KWColor3ub(255, 127, 0));
    // One-decimal rounding before the truncation: 0.9999 x 255 = 254.97 gives 255,
    // where a plain truncation gives 254.
    EXPECT_EQ(KWFromWvkColor3f(wvk::Color3f(0.9999f, 0.0f, 0.0f)).r, 255);
    // The kernel's own conversion truncates directly, so the two routes to a byte colour are not
    // interchangeable.
    EXPECT_EQ(wvk::Color3ub(wvk::Color3f(0.9999f, 0.0f, 0.0f)).r(), 254);
    // Every byte survives the round trip.
    for (int i = 0; i < 256; ++i) {
        // Red counts up while green counts down, so each byte value passes through two channels.
        // Dividing by 255 and multiplying back in float can land just below the integer, which the
        // one-decimal rounding repairs.
        const KWColor3ub c(static_cast<KWubyte>(i), static_cast<KWubyte>(255 - i), 7);
        EXPECT_EQ(KWFromWvkColor3f(KWToWvkColor3f(c)), c) << i;
    }
}

TEST(KWWvkConvert, IntArrayFromStdVector)
{
    const KWIntArray a = KWIntArrayFromStdVector({4, -1, 2147483647});
    ASSERT_EQ(a.GetNum(), 3);
    EXPECT_EQ(a[0], 4);
    EXPECT_EQ(a[1], -1);
    EXPECT_EQ(a[2], 2147483647);
    const KWIntArray none = KWIntArrayFromStdVector({});
    EXPECT_EQ(none.GetNum(), 0);
    // An empty list must not allocate, so callers have to go by the count and accept a null data
    // pointer.
    EXPECT_EQ(none.GetDataPtr(), nullptr);
}

TEST(KWWvkConvert, BoundingBoxes)
{
    // An empty box must stay empty across the conversion and not turn into a box at the origin.
    KWBoundingBox empty;
    empty.Reset();
    EXPECT_FALSE(KWToWvkBoundingBox(empty).isValid());

    KWBoundingBox box;
    // Only the maximum is set; the expected minimum of zero comes from the default-constructed
    // box.
    box.m_max = KWVector(1, 2, 3);
    const wvk::BoundingBox w = KWToWvkBoundingBox(box);
    ASSERT_TRUE(w.isValid());
    EXPECT_EQ(w.minimum(), wvk::Vec3d(0, 0, 0));
    EXPECT_EQ(w.maximum(), wvk::Vec3d(1, 2, 3));

    const KWBoundingBox back = KWFromWvkBoundingBox(w);
    EXPECT_EQ(back.m_min, KWVector(0, 0, 0));
    EXPECT_EQ(back.m_max, KWVector(1, 2, 3));
    EXPECT_TRUE(back.m_dirty);

    // Corners beyond the kernel's empty value of 1e30 still come across.
    const wvk::BoundingBox huge(wvk::Vec3d(-1e35, 5, -2), wvk::Vec3d(2e35, 5, 1e31));
    // The box is flat in y, from 5 to 5, and that extent has to come across unchanged as well.
    const KWBoundingBox big = KWFromWvkBoundingBox(huge);
    EXPECT_EQ(big.m_min, KWVector(-1e35, 5, -2));
    EXPECT_EQ(big.m_max, KWVector(2e35, 5, 1e31));

    // An invalid framework box gives the kernel's empty value.
    const KWBoundingBox none = KWFromWvkBoundingBox(wvk::BoundingBox());
    // This is the float 1e30 widened to double, hence the extra digits. The minimum lies above the
    // maximum, so IsValid fails on the framework side too.
    EXPECT_EQ(none.m_min, KWVector(1.0000000150474662e30, 1.0000000150474662e30, 1.0000000150474662e30));
    EXPECT_EQ(none.m_max, KWVector(-1.0000000150474662e30, -1.0000000150474662e30, -1.0000000150474662e30));
    EXPECT_FALSE(none.IsValid());
}

TEST(KWWvkConvert, Planes)
{
    const wvk::Plane w = KWToWvkPlane(KWPlane(1, -2, 0.5, 7));
    EXPECT_EQ(w.A(), 1.0);
    EXPECT_EQ(w.B(), -2.0);
    EXPECT_EQ(w.C(), 0.5);
    EXPECT_EQ(w.D(), 7.0);
    const KWPlane k = KWFromWvkPlane(w);
    EXPECT_EQ(k.a, 1.0);
    EXPECT_EQ(k.b, -2.0);
    EXPECT_EQ(k.c, 0.5);
    EXPECT_EQ(k.d, 7.0);
    // Same sign convention: a point's value agrees on both sides.
    const KWVector p(3, 1, -4);
    // At this point the plane expression is 3 - 2 - 2 + 7 = 6; with the sign of D reversed it
    // would be -8.
    EXPECT_DOUBLE_EQ(KWPlane(1, -2, 0.5, 7).Evaluate(p), w.distanceSquared(wvk::Vec3d(3, 1, -4)));
    // A zero plane converts without complaint.
    EXPECT_FALSE(KWToWvkPlane(KWPlane()).isValid());
}

TEST(KWWvkConvert, ArraysTakeTheCountNotTheCapacity)
{
    KWVectorArray vectors;
    vectors.Alloc(8, -1, false);
    vectors.Add(KWVector(0.1, 2, 3));
    vectors.Add(KWVector(-4, 5, 1e-50));
    // The spare capacity is what gives the test its point: with 8 slots and 2 used, a conversion
    // that went by capacity would return 8 elements.
    ASSERT_EQ(vectors.GetCapacity(), 8);
    const wvk::ref<wvk::Array<wvk::Vec3f>> v = KWToWvkVec3fArray(vectors);
    ASSERT_TRUE(v.notNull());
    EXPECT_EQ(v->refCount(), 1) << "only the returned reference holds it";
    ASSERT_EQ(v->size(), 2u);
    EXPECT_EQ((*v)[0], wvk::Vec3f(0.1f, 2.0f, 3.0f));
    // 1e-50 is below the smallest float and becomes 0.
    EXPECT_EQ((*v)[1], wvk::Vec3f(-4.0f, 5.0f, 0.0f));
    // Empty input still gives an array object, so the result can be dereferenced without a null
    // check.
    EXPECT_EQ(KWToWvkVec3fArray(KWVectorArray())->size(), 0u);

    KWRealArray reals;
    reals.Alloc(5, -1, false);
    reals.Add(0.1);
    reals.Add(-2.5e30);
    reals.Add(7.0);
    const wvk::ref<wvk::Array<float>> f = KWToWvkFloatArray(reals);
    ASSERT_EQ(f->size(), 3u);
    EXPECT_EQ((*f)[0], 0.1f);
    EXPECT_EQ((*f)[1], -2.5e30f);
    EXPECT_EQ((*f)[2], 7.0f);
    // A count of 2 would mean a reference nobody releases, and the array would outlive f.
    EXPECT_EQ(f->refCount(), 1);
    EXPECT_EQ(KWToWvkFloatArray(KWRealArray())->size(), 0u);
}

} // namespace
} // namespace kw_wvk_convert_test
