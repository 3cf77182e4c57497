/*
 * Checks the colour classes by feeding known values through conversion, arithmetic and HSV/HSL
 * calls and comparing the resulting channels. Byte colours are compared exactly, while results of
 * hue arithmetic go through a helper with a small tolerance. Several tests reuse one colour object
 * from step to step, so a refused call can be seen to leave the earlier value in place, and the
 * order of those steps matters. The named constants are checked both at compile time and in a
 * run-time table.
 */
#include "KWColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw_color_test {
namespace {

// Compares channel by channel within 1e-6, because hue arithmetic leaves rounding errors that an
// exact comparison would reject.
void ExpectColor(const KWColor3f& c, float r, float g, float b)
{
    EXPECT_NEAR(c.r, r, 1e-6f);
    EXPECT_NEAR(c.g, g, 1e-6f);
    EXPECT_NEAR(c.b, b, 1e-6f);
}

TEST(KWColor, ByteConversionRoundsToOneDecimalWhileSetTruncates)
{
    // 255 x 0.999 = 254.745 becomes 254.7 at one decimal and 127.5 stays as it is, so truncation
    // gives 254 and 127. Both conversion paths agree here; they part only when the rounding
    // reaches the next whole number.
    EXPECT_EQ(KWColor3ub(KWColor3f(0.999f, 0.5f, 0.0f)), KWColor3ub(254, 127, 0));
    KWColor3ub c;
    c.Set(0.999f, 0.5f, 0.0f);
    EXPECT_EQ(c, KWColor3ub(254, 127, 0));

    // 255 x 0.9999 = 254.97: rounds up to 255.0 before truncation; Set keeps 254.
    EXPECT_EQ(KWColor3ub(KWColor3f(0.9999f, 1.0f, 0.0f)), KWColor3ub(255, 255, 0));
    c.Set(KWColor3f(0.9999f, 1.0f, 0.0f));
    EXPECT_EQ(c, KWColor3ub(254, 255, 0));

    // No clamping: the low eight bits of the integer are kept.
    c.Set(1.2f, -0.1f, 0.0f);
    // Truncation goes toward zero: 255 x -0.1 = -25.5 becomes -25, not -26, and 256 - 25 = 231.
    EXPECT_EQ(c, KWColor3ub(50, 231, 0)); // 306 -> 50; -25 -> 231
    EXPECT_EQ(KWColor3ub(KWColor3f(1.2f, 0.0f, 0.0f)).r, 50);

    // Values no int can hold give 0 rather than undefined behaviour.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One channel each for NaN, too large and too negative, since each could slip past a one-sided
    // range check.
    c.Set(nan, 1e30f, -1e30f);
    EXPECT_EQ(c, KWColor3ub(0, 0, 0));
    EXPECT_EQ(KWColor3ub(KWColor3f(nan, 1e30f, 0.0f)), KWColor3ub(0, 0, 0));
}

TEST(KWColor, FloatsFromBytes)
{
    const KWColor3f f(KWColor3ub(255, 128, 0));
    EXPECT_EQ(f.r, 1.0f);
    // The expected value is divided in double and narrowed once, and the comparison is exact, so
    // the constructor must land on the same float.
    EXPECT_EQ(f.g, static_cast<float>(128 / 255.0));
    EXPECT_EQ(f.b, 0.0f);
    const KWColor4f f4(KWColor3ub(0, 51, 255));
    // 51 / 255 = 0.2, and a byte colour without alpha becomes fully opaque with alpha 1.
    EXPECT_EQ(f4, KWColor4f(0.0f, 0.2f, 1.0f, 1.0f));
    // Every byte survives the round trip through floats.
    for (int v = 0; v < 256; ++v) {
        const KWColor3ub b(static_cast<KWubyte>(v), 0, 0);
        // v / 255 x 255 in floats can land just below v, where plain truncation would lose one;
        // rounding to one decimal first brings it back to v.
        EXPECT_EQ(KWColor3ub(KWColor3f(b)), b) << v;
    }
}

TEST(KWColor, ByteOperations)
{
    const KWColor3ub a(10, 20, 30);
    // The tolerance is inclusive and applies per channel: the differences are 2, 2 and 0, which
    // pass at 2 although their sum is 4.
    EXPECT_TRUE(a.IsEqual(KWColor3ub(12, 18, 30), 2));
    EXPECT_FALSE(a.IsEqual(KWColor3ub(12, 18, 30), 1));
    EXPECT_FALSE(a.IsEqual(KWColor3ub(12, 18, 30), 0));
    EXPECT_TRUE(a.IsEqual(a, 0));

    KWColor3ub s(100, 200, 0);
    // Scaling clamps instead of wrapping as the conversions do: 200 x 2 = 400 becomes 255, and the
    // negative factor below gives 0.
    s.Scale(2.0f);
    EXPECT_EQ(s, KWColor3ub(200, 255, 0));
    s = KWColor3ub(100, 200, 0);
    s.Scale(-1.0f);
    EXPECT_EQ(s, KWColor3ub(0, 0, 0));
    s = KWColor3ub(100, 201, 3);
    // Fractions are cut off, not rounded: 201 x 0.5 = 100.5 gives 100 and 3 x 0.5 = 1.5 gives 1.
    s.Scale(0.5f);
    EXPECT_EQ(s, KWColor3ub(50, 100, 1));
    s.Scale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(s, KWColor3ub(0, 0, 0));

    KWColor3ub i(0, 128, 255);
    // Each channel becomes 255 minus itself, so 128 turns into 127.
    i.Invert();
    EXPECT_EQ(i, KWColor3ub(255, 127, 0));
    EXPECT_TRUE(KWColor3ub(1, 2, 3) != KWColor3ub(1, 2, 4));
}

TEST(KWColor, FloatOperations)
{
    KWColor4f c(0.2f, 0.4f, 0.6f, 1.0f);
    // Alpha is inverted along with the colour channels, so an opaque colour ends up with alpha 0.
    c.Invert();
    EXPECT_NEAR(c.r, 0.8f, 1e-6f);
    EXPECT_NEAR(c.g, 0.6f, 1e-6f);
    EXPECT_NEAR(c.b, 0.4f, 1e-6f);
    EXPECT_EQ(c.a, 0.0f);
    EXPECT_TRUE(c.IsValid());
    // Alpha has to lie in 0 to 1 as well; 1.01 there is enough to make the colour invalid.
    EXPECT_FALSE(KWColor4f(0, 0, 0, 1.01f).IsValid());
    EXPECT_FALSE(KWColor4f(-0.01f, 0, 0, 1).IsValid());

    KWColor3f f(0.25f, 1.0f, 0.0f);
    EXPECT_TRUE(f.IsValid());
    f.Invert();
    EXPECT_EQ(f, KWColor3f(0.75f, 0.0f, 1.0f));
    EXPECT_FALSE(KWColor3f(0, 1.5f, 0).IsValid());
    // NaN must be rejected too, so the range test cannot be written as "not below 0 and not above
    // 1".
    EXPECT_FALSE(KWColor3f(0, 0, std::numeric_limits<float>::quiet_NaN()).IsValid());

    // The channel weights add up to 1, so white has luminance 1; green alone contributes 0.7154.
    EXPECT_FLOAT_EQ(KWColor3f(1, 1, 1).GetLuminance(), 1.0f);
    EXPECT_FLOAT_EQ(KWColor3f(0, 1, 0).GetLuminance(), 0.7154f);
    // The contrast colour is black for light colours and white for dark ones, with the switch just
    // above 0.5.
    EXPECT_EQ(KWColor3f(1, 1, 1).GetContrastColor(), KWColor3f(0, 0, 0));
    EXPECT_EQ(KWColor3f(0.2f, 0.2f, 0.2f).GetContrastColor(), KWColor3f(1, 1, 1));
    EXPECT_EQ(KWColor3f(0.6f, 0.6f, 0.6f).GetContrastColor(), KWColor3f(0, 0, 0));
    EXPECT_EQ(KWColor3f(0.5f, 0.5f, 0.5f).GetContrastColor(), KWColor3f(1, 1, 1)); // not above 0.5
}

TEST(KWColor, HSV)
{
    KWColor3f c;
    EXPECT_TRUE(c.SetHSV(0, 1, 1));
    ExpectColor(c, 1, 0, 0);
    EXPECT_TRUE(c.SetHSV(120, 1, 1));
    ExpectColor(c, 0, 1, 0);
    EXPECT_TRUE(c.SetHSV(480, 1, 1)); // wraps to 120
    ExpectColor(c, 0, 1, 0);
    // With value 0.8 and saturation 0.5 the lowest channel is 0.8 x (1 - 0.5) = 0.4. Hue 300 is
    // magenta, so green takes that minimum.
    EXPECT_TRUE(c.SetHSV(300, 0.5f, 0.8f));
    ExpectColor(c, 0.8f, 0.4f, 0.8f);
    EXPECT_TRUE(c.SetHSV(30, 2.0f, 1.0f)); // saturation clamped to 1
    ExpectColor(c, 1, 0.5f, 0);

    c = KWColor3f(0.1f, 0.2f, 0.3f);
    // A negative or non-finite hue is refused and the colour keeps its old value, which is why c
    // is given a recognisable value first.
    EXPECT_FALSE(c.SetHSV(-1, 1, 1));
    EXPECT_EQ(c, KWColor3f(0.1f, 0.2f, 0.3f));
    EXPECT_FALSE(c.SetHSV(std::numeric_limits<float>::quiet_NaN(), 1, 1));
    EXPECT_FALSE(c.SetHSV(std::numeric_limits<float>::infinity(), 1, 1));
    EXPECT_EQ(c, KWColor3f(0.1f, 0.2f, 0.3f));
    EXPECT_TRUE(c.SetHSV(-1, 0, 0.5f)); // no saturation: the hue is not examined
    ExpectColor(c, 0.5f, 0.5f, 0.5f);

    // Greys have no hue and report -1. For (0.4, 0.8, 0.2) the spread is 0.6, so s = 0.6 / 0.8 =
    // 0.75 and h = 60 x (2 + (0.2 - 0.4) / 0.6) = 100.
    struct Case {
        KWColor3f colour;
        float h, s, v;
    } cases[] = {
        {{0, 0, 0}, -1, 0, 0}, {{0.5f, 0.5f, 0.5f}, -1, 0, 0.5f}, {{0, 0, 1}, 240, 1, 1},
        {{1, 0, 0}, 0, 1, 1},  {{1, 0, 0.5f}, 330, 1, 1},         {{0.4f, 0.8f, 0.2f}, 100, 0.75f, 0.8f},
    };
    for (const Case& k : cases) {
        // 99 lies outside the expected results, so an output that is never written makes the
        // comparison fail.
        float h = 99, s = 99, v = 99;
        k.colour.GetHSV(&h, &s, &v);
        EXPECT_NEAR(h, k.h, 1e-4f);
        EXPECT_NEAR(s, k.s, 1e-6f);
        EXPECT_NEAR(v, k.v, 1e-6f);
    }
    float v = 0;
    // A caller may pass null for the components it does not need.
    KWColor3f(0, 0, 1).GetHSV(nullptr, nullptr, &v);
    EXPECT_EQ(v, 1.0f);
}

TEST(KWColor, HSL)
{
    KWColor3f c;
    EXPECT_TRUE(c.SetHSL(120, 1, 0.5f));
    ExpectColor(c, 0, 1, 0);
    EXPECT_TRUE(c.SetHSL(0, 1, 0.5f));
    ExpectColor(c, 1, 0, 0);
    EXPECT_TRUE(c.SetHSL(-120, 1, 0.5f)); // same as 240
    ExpectColor(c, 0, 0, 1);
    // At lightness 0.75 and full saturation the channels span 0.5 to 1, centred on the lightness.
    EXPECT_TRUE(c.SetHSL(120, 1, 0.75f));
    ExpectColor(c, 0.5f, 1, 0.5f);
    EXPECT_TRUE(c.SetHSL(0, 0, 0.3f));
    ExpectColor(c, 0.3f, 0.3f, 0.3f);

    c = KWColor3f(0.1f, 0.2f, 0.3f);
    // Hues beyond 360 in either direction are refused here, unlike SetHSV, which wraps 480 to 120.
    // The limit 360 itself is accepted below.
    EXPECT_FALSE(c.SetHSL(400, 1, 0.5f));
    EXPECT_FALSE(c.SetHSL(-361, 1, 0.5f));
    EXPECT_EQ(c, KWColor3f(0.1f, 0.2f, 0.3f));
    EXPECT_TRUE(c.SetHSL(360, 1, 0.5f));
    ExpectColor(c, 1, 0, 0);

    // Saturation divides the spread by max + min up to lightness 0.5 and by 2 - max - min above
    // it: 0.25 / 0.75 = 1/3 for the second row, 0.25 / 0.25 = 1 for the third. Grey reports hue 0,
    // not the -1 of GetHSV.
    struct Case {
        KWColor3f colour;
        float h, s, l;
    } cases[] = {
        {{1, 0, 0}, 360, 1, 0.5f}, // pure red gives 360, not 0
        {{0.25f, 0.5f, 0.25f}, 120, 1.0f / 3.0f, 0.375f},
        {{0.75f, 1, 0.75f}, 120, 1, 0.875f},
        {{0, 0, 1}, 240, 1, 0.5f},
        {{0, 1, 1}, 180, 1, 0.5f},
        {{1, 1, 0}, 60, 1, 0.5f},
        {{0.4f, 0.4f, 0.4f}, 0, 0, 0.4f},
        {{1, 0, 0.5f}, 330, 1, 0.5f},
    };
    for (const Case& k : cases) {
        float h = 99, s = 99, l = 99;
        k.colour.GetHSL(&h, &s, &l);
        EXPECT_NEAR(h, k.h, 1e-4f) << k.colour.r << "," << k.colour.g << "," << k.colour.b;
        EXPECT_NEAR(s, k.s, 1e-6f);
        EXPECT_NEAR(l, k.l, 1e-6f);
    }
    float h = 0;
    KWColor3f(1, 0, 0).GetHSL(&h, nullptr, nullptr);
    EXPECT_EQ(h, 360.0f);
}

// Constant-initialised: usable in constant expressions, so no unit can see
// them before they are set.
static_assert(KW_COLOR_WHITE == KWColor3ub(255, 255, 255));
static_assert(KW_COLOR_YELLOW_GREEN == KWColor3ub(154, 205, 50));

TEST(KWColor, NamedColours)
{
    const struct {
        const KWColor3ub& colour;
        int r, g, b;
    } named[] = {
        {KW_COLOR_RED, 255, 0, 0},
        {KW_COLOR_GREEN, 0, 255, 0},
        {KW_COLOR_BLUE, 0, 0, 255},
        {KW_COLOR_YELLOW, 255, 255, 0},
        {KW_COLOR_CYAN, 0, 255, 255},
        {KW_COLOR_MAGENTA, 255, 0, 255},
        {KW_COLOR_WHITE, 255, 255, 255},
        {KW_COLOR_BLACK, 0, 0, 0},
        {KW_COLOR_LIGHT_GRAY, 192, 192, 192},
        {KW_COLOR_GRAY, 128, 128, 128},
        {KW_COLOR_DARK_GRAY, 64, 64, 64},
        {KW_COLOR_BROWN, 165, 42, 42},
        {KW_COLOR_CRIMSON, 220, 20, 60},
        {KW_COLOR_DARK_BLUE, 0, 0, 139},
        {KW_COLOR_DARK_CYAN, 0, 139, 139},
        {KW_COLOR_DARK_GREEN, 0, 100, 0},
        {KW_COLOR_DARK_MAGENTA, 139, 0, 139},
        {KW_COLOR_DARK_ORANGE, 255, 140, 0},
        {KW_COLOR_DARK_RED, 139, 0, 0},
        {KW_COLOR_DARK_VIOLET, 148, 0, 211},
        {KW_COLOR_DEEP_PINK, 255, 20, 147},
        {KW_COLOR_FOREST_GREEN, 34, 139, 34},
        {KW_COLOR_GOLD, 255, 215, 0},
        {KW_COLOR_GREEN_YELLOW, 173, 255, 47},
        {KW_COLOR_INDIGO, 75, 0, 130},
        {KW_COLOR_OLIVE, 128, 128, 0},
        {KW_COLOR_ORANGE, 255, 165, 0},
        {KW_COLOR_ORANGE_RED, 255, 69, 0},
        {KW_COLOR_ORCHID, 218, 112, 214},
        {KW_COLOR_PINK, 255, 192, 203},
        {KW_COLOR_PURPLE, 128, 0, 128},
        {KW_COLOR_SEA_GREEN, 46, 139, 87},
        {KW_COLOR_SKY_BLUE, 135, 206, 235},
        {KW_COLOR_VIOLET, 238, 130, 238},
        {KW_COLOR_YELLOW_GREEN, 154, 205, 50},
    };
    // Pins the number of rows, so adding or dropping a row here means changing this count as well.
    EXPECT_EQ(sizeof(named) / sizeof(named[0]), 35u);
    for (const auto& n : named) {
        EXPECT_EQ(n.colour,
                  KWColor3ub(static_cast<KWubyte>(n.r), static_cast<KWubyte>(n.g), static_cast<KWubyte>(n.b)));
    }
}

} // namespace
} // namespace kw_color_test
