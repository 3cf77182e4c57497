/*
 * Checks that the colour types report a component outside 0 to 1 through the assertion routine,
 * yet keep the value as it was given. AssertRecorder collects the reports, and take() hands them
 * over and empties the list, so each check sees just the reports made since the one before.
 */
#include "qen/Color3f.h"
#include "qen/Color4f.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace color_test {
namespace {

using qen::Color3f;
using qen::Color4f;
using Strings = std::vector<std::string>;

const std::string RED = "ASSERT:  (r >= 0.0f && r <= 1.0f) 'Red component must be in the 0.0 -> 1.0 range'";
const std::string GREEN = "ASSERT:  (g >= 0.0f && g <= 1.0f) 'Green component must be in the 0.0 -> 1.0 range'";
const std::string BLUE = "ASSERT:  (b >= 0.0f && b <= 1.0f) 'Blue component must be in the 0.0 -> 1.0 range'";
const std::string ALPHA = "ASSERT:  (a >= 0.0f && a <= 1.0f) 'Alpha component must be in the 0.0 -> 1.0 range'";

TEST(PublicColor, InRangeReportsNothing) {
    AssertRecorder rec;
    const Color3f c(1.0f, 0.0f, 0.5f);
    EXPECT_EQ(c.r(), 1.0f);
    EXPECT_EQ(c.b(), 0.5f);
    EXPECT_TRUE(c.isValid());
    EXPECT_TRUE(Color4f(0, 0, 0, 1).isValid());
    EXPECT_TRUE(rec.take().empty());
}

TEST(PublicColor, OutOfRangeIsReportedAndKept) {
    AssertRecorder rec;
    const Color3f c(1.5f, 0.0f, 0.0f);
    EXPECT_EQ(rec.take(), Strings{RED});
    EXPECT_EQ(c.r(), 1.5f);
    EXPECT_FALSE(c.isValid());

    const Color4f d(0, 0, 0, -0.1f);
    EXPECT_EQ(rec.take(), Strings{ALPHA});
    EXPECT_EQ(d.a(), -0.1f);
    EXPECT_FALSE(d.isValid());

    const Color4f all(-1, 2, -3, 4);
    EXPECT_EQ(rec.take(), (Strings{RED, GREEN, BLUE, ALPHA}));
    EXPECT_EQ(all, Color4f(-1, 2, -3, 4)); // the same four reports again
    EXPECT_EQ(rec.take().size(), 4u);
}

TEST(PublicColor, NaNIsReportedButValid) {
    AssertRecorder rec;
    // NaN fails both comparisons in the assertion, so it is reported; isValid() still returns
    // true, so it cannot be using the assertion's own test.
    const Color3f c(0.0f, std::nanf(""), 0.0f);
    EXPECT_EQ(rec.take(), Strings{GREEN});
    EXPECT_TRUE(c.isValid());
    // NaN is unequal to itself, which makes a colour that holds it unequal to itself as well.
    EXPECT_NE(c, c);
    EXPECT_FALSE(c == c);
}

TEST(PublicColor, ThrowModeStopsAtTheFirstComponent) {
    // In mode 3 a failed assertion throws, so the constructor is left at red, and green and blue,
    // equally out of range, are not reported.
    AssertRecorder rec(3);
    EXPECT_THROW(Color3f(2, 2, 2), std::logic_error);
    EXPECT_EQ(rec.take(), Strings{RED});
}

TEST(PublicColor, DefaultsEqualityAccess) {
    const Color4f d;
    EXPECT_EQ(d.a(), 1.0f);
    EXPECT_TRUE(d.isValid());
    EXPECT_NE(d, Color4f(0, 0, 0, 0));
    EXPECT_EQ(Color3f(), Color3f(0, 0, 0));
    Color3f c(0.1f, 0.2f, 0.3f);
    Color3f e = c;
    EXPECT_EQ(c, e);
    // The accessor of a non-const colour returns a reference, so this write changes e and leaves c
    // alone.
    e.b() = 0.4f;
    EXPECT_NE(c, e);
    e = c;
    EXPECT_EQ(c, e);
    AssertRecorder rec;
    e.g() = 7.0f; // writes are not checked
    EXPECT_TRUE(rec.take().empty());
    EXPECT_FALSE(e.isValid());
}

} // namespace
} // namespace color_test
