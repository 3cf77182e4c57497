/*
 * Covers the float and byte colours with three or four components: named colours, conversions,
 * validity and comparison. Floats turn into bytes by two different rules: rByte() and its siblings
 * round, while the byte colour constructors truncate, so the same input can differ by one. A
 * colour made without an alpha is opaque, and an unknown name gives black with a report.
 */
#include "wvk/Color.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace color_test {
namespace {

using wvk::Color3f;
using wvk::Color3ub;
using wvk::Color4f;
using wvk::Color4ub;

TEST(Color, Defaults) {
    EXPECT_EQ(Color3f(), Color3f(0, 0, 0));
    EXPECT_EQ(Color4f().a(), 1.0f);
    EXPECT_EQ(Color3ub(), Color3ub(0, 0, 0));
    EXPECT_EQ(Color4ub().a(), 255);
    // With no padding, the components can be handed over as a plain array through ptr().
    static_assert(sizeof(Color3ub) == 3 && sizeof(Color4ub) == 4, "contiguous bytes");
    static_assert(sizeof(Color3f) == 12 && sizeof(Color4f) == 16, "contiguous floats");
}

TEST(Color, NamedColours) {
    // The row number is the ColorIdent value, so a name inserted in the middle of the enumeration
    // shifts the rows after it.
    const unsigned char table[37][3] = {
        {255, 0, 0},     {0, 255, 0},   {0, 0, 255},     {255, 255, 0},   {0, 255, 255},   {255, 0, 255},
        {255, 255, 255}, {0, 0, 0},     {192, 192, 192}, {128, 128, 128}, {64, 64, 64},    {165, 42, 42},
        {220, 20, 60},   {0, 0, 139},   {139, 139, 0},   {0, 139, 139},   {0, 100, 0},     {139, 0, 139},
        {255, 140, 0},   {139, 0, 0},   {148, 0, 211},   {255, 20, 147},  {34, 139, 34},   {255, 215, 0},
        {173, 255, 47},  {75, 0, 130},  {128, 128, 0},   {255, 165, 0},   {255, 69, 0},    {218, 112, 214},
        {255, 192, 203}, {128, 0, 128}, {46, 139, 87},   {135, 206, 235}, {238, 130, 238}, {154, 205, 50},
        {81, 134, 148}};
    for (int i = 0; i < 37; ++i) {
        const auto id = static_cast<wvk::ColorIdent>(i);
        const Color3ub ub(id);
        EXPECT_EQ(ub, Color3ub(table[i][0], table[i][1], table[i][2])) << i;
        // The comparison is exact, so the expected value is computed with the same float division
        // by 255.
        EXPECT_EQ(Color3f(id), Color3f(table[i][0] / 255.0f, table[i][1] / 255.0f, table[i][2] / 255.0f)) << i;
        EXPECT_EQ(Color4ub(id), Color4ub(ub, 255)) << i;
        EXPECT_EQ(Color4f(id), Color4f(Color3f(id), 1.0f)) << i;
    }
    EXPECT_EQ(Color4ub(wvk::WHITE), Color4ub(255, 255, 255, 255));
    EXPECT_EQ(Color3f(wvk::STEEL_TEAL), Color3f(81 / 255.0f, 134 / 255.0f, 148 / 255.0f));
    Color3f f(1, 1, 1);
    f = wvk::DARK_RED;
    EXPECT_EQ(f, Color3f(139 / 255.0f, 0, 0));
    Color3ub b;
    b = wvk::GOLD;
    EXPECT_EQ(b, Color3ub(255, 215, 0));
}

TEST(Color, UnknownNameGivesBlackWithReport) {
    AssertRecorder rec;
    // 37 is the first value past the table, -1 lies below it and 1000 far beyond.
    for (int bad : {37, -1, 1000}) {
        const auto id = static_cast<wvk::ColorIdent>(bad);
        EXPECT_EQ(Color3f(id), Color3f(0, 0, 0));
        EXPECT_EQ(Color4ub(id), Color4ub(0, 0, 0, 255));
        Color3ub ub(1, 2, 3);
        ub = id;
        // The earlier 1, 2, 3 is overwritten: a failed lookup does not keep the old colour.
        EXPECT_EQ(ub, Color3ub(0, 0, 0));
        // One report each from the Color3f, the Color4ub and the assignment. take() also empties
        // the list for the next round.
        EXPECT_EQ(rec.take(), std::vector<std::string>(3, "ASSERT:  'Unknown ColorIdent'")) << bad;
    }
}

// Built by this file's static initialisation, in no particular order with
// the colour source's: the table must not depend on it.
const Color3f EARLY_WHITE(wvk::WHITE);
const Color4ub EARLY_TEAL(wvk::STEEL_TEAL);

TEST(Color, NamedColourFromAnotherStaticInitialiser) {
    EXPECT_EQ(EARLY_WHITE, Color3f(1, 1, 1));
    EXPECT_EQ(EARLY_TEAL, Color4ub(81, 134, 148, 255));
}

TEST(Color, TwoFloatToByteRules) {
    // Rounding and clamping of rByte/gByte/bByte.
    const float rounded[][2] = {{0.5f, 128}, {0.998f, 254}, {-0.2f, 0}, {1.5f, 255}, {1.0f, 255}, {0.0f, 0}};
    // 0.5 * 255 = 127.5 rounds up to 128, while 0.998 * 255 = 254.49 goes down to 254. Values
    // outside 0..1 end at 0 or 255.
    for (const auto& c : rounded) {
        const Color3f col(c[0], c[0], c[0]);
        EXPECT_EQ(col.rByte(), c[1]) << c[0];
        EXPECT_EQ(col.gByte(), c[1]) << c[0];
        EXPECT_EQ(col.bByte(), c[1]) << c[0];
    }
    // Converting NaN to an integer type is undefined in C++, so it has to be caught before the
    // cast.
    EXPECT_EQ(Color3f(std::nanf(""), 0, 0).rByte(), 0);
    // Truncation of the byte constructors.
    EXPECT_EQ(Color3ub(Color3f(0.5f, 0.998f, 1.0f)), Color3ub(127, 254, 255));
    // The same 127.5 loses its fraction here and gives 127, not 128.
    EXPECT_EQ(Color4ub(Color4f(0.5f, 0.998f, 1.0f, 0.0f)), Color4ub(127, 254, 255, 0));
    // Out of range stays defined.
    const Color3ub odd(Color3f(-3.0f, 7.0f, std::nanf("")));
    EXPECT_EQ(odd, Color3ub(0, 255, 0));
}

TEST(Color, ByteToFloat) {
    EXPECT_EQ(Color3f(Color3ub(255, 0, 51)), Color3f(1.0f, 0.0f, 51 / 255.0f));
    EXPECT_EQ(Color3f::fromByteColor(255, 0, 51), Color3f(1.0f, 0.0f, 51 / 255.0f));
    EXPECT_EQ(Color4f(Color4ub(0, 0, 0, 255)), Color4f(0, 0, 0, 1));
    // Each byte value has to survive the way to float and back under both rules; with truncation,
    // a product just below b would come out as b - 1.
    for (int i = 0; i < 256; ++i) {
        const auto b = static_cast<unsigned char>(i);
        const Color3f f(Color3ub(b, b, b));
        EXPECT_EQ(f.rByte(), b);
        EXPECT_EQ(Color3ub(f).r(), b); // 255 * (b / 255) lands on b exactly
    }
}

TEST(Color, Validity) {
    EXPECT_TRUE(Color3f(0, 0, 1).isValid());
    EXPECT_FALSE(Color3f(0, 0, 1.0001f).isValid());
    EXPECT_FALSE(Color3f(-0.0001f, 0, 0).isValid());
    // NaN is neither below 0 nor above 1, so a test that just rejects those two cases would let it
    // pass.
    EXPECT_FALSE(Color3f(std::nanf(""), 0, 0).isValid());
    EXPECT_TRUE(Color4f(0, 0, 0, 0).isValid());
    EXPECT_FALSE(Color4f(0, 0, 0, 2).isValid());
    EXPECT_FALSE(Color4f(0, 0, 0, std::nanf("")).isValid());
}

TEST(Color, EqualityAndAccess) {
    Color3f nan(std::nanf(""), 0, 0);
    const Color3f same = nan;
    // The bytes are identical and the colours still differ, because == compares floats and NaN is
    // not equal to itself. Comparing memory would change that.
    EXPECT_EQ(std::memcmp(&nan, &same, sizeof nan), 0);
    EXPECT_FALSE(nan == same);
    EXPECT_TRUE(nan != same);
    nan.r() = 0.25f;
    nan.set(nan.r(), 0.5f, 1.0f);
    EXPECT_EQ(nan, Color3f(0.25f, 0.5f, 1.0f));
    EXPECT_EQ(nan.ptr()[2], 1.0f);

    Color4f c;
    c.set(Color3f(0.1f, 0.2f, 0.3f), 0.4f);
    EXPECT_EQ(c, Color4f(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(c.toColor3f(), Color3f(0.1f, 0.2f, 0.3f));
    c.set(Color3f(0.1f, 0.2f, 0.3f));
    // Setting without an alpha resets it to 1; the 0.4 from before is not kept.
    EXPECT_EQ(c.a(), 1.0f);
    EXPECT_NE(c, Color4f(0.1f, 0.2f, 0.3f, 0.9f));
    EXPECT_EQ(Color4f(Color3f(1, 0, 0)), Color4f(1, 0, 0, 1));
    Color4ub ub(Color3ub(1, 2, 3));
    EXPECT_EQ(ub, Color4ub(1, 2, 3, 255));
    ub.a() = 9;
    // Alpha takes part in the comparison.
    EXPECT_NE(ub, Color4ub(1, 2, 3, 255));
}

} // namespace
} // namespace color_test
