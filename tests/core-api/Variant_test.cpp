/*
 * Checks the public variant: the type each constructor gives, the values its getters return,
 * equality and copying. Where failed checks matter, a recorder is created first and collects their
 * conditions as text; each take() hands over what has gathered since the last one. A getter of the
 * wrong type is expected to return a default value and leave such a record behind.
 */
#include "qen/Variant.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace variant_test {
namespace {

using qen::Color3f;
using qen::Str;
using qen::Variant;
using qen::Vec3d;
using Strings = std::vector<std::string>;

TEST(PublicVariant, KindsAndValues) {
    AssertRecorder rec;
    EXPECT_EQ(Variant().type(), Variant::INVALID);
    EXPECT_FALSE(Variant().isValid());
    EXPECT_EQ(Variant(-3).getInt(), -3);
    EXPECT_EQ(Variant(3u).getUInt(), 3u);
    EXPECT_EQ(Variant(0.25).getDouble(), 0.25);
    EXPECT_EQ(Variant(2.5f).type(), Variant::FLOAT);
    EXPECT_EQ(Variant(2.5f).getFloat(), 2.5f);
    EXPECT_TRUE(Variant(true).getBool());
    EXPECT_EQ(Variant(Vec3d(1, 2, 3)).getVec3d(), Vec3d(1, 2, 3));
    EXPECT_EQ(Variant(Color3f(0.5f, 0.25f, 1)).getColor3f(), Color3f(0.5f, 0.25f, 1));
    EXPECT_EQ(Variant(Str(L"k\u00e9y")).getString(), Str(L"k\u00e9y"));
    EXPECT_EQ(Variant("abc").getString(), Str("abc"));
    EXPECT_EQ(Variant(L"wide").type(), Variant::STRING);
    // 8-bit text is UTF-8, as for a Str; bytes that are not UTF-8 stay bytes.
    EXPECT_EQ(Variant("St\xc3\xa4hl \xe9\x8b\xbc").getString(), Str(L"St\u00e4hl \u92fc"));
    EXPECT_EQ(Variant("caf\xe9").getString(), Str("caf\xe9"));
    const Variant array(std::vector<Variant>{Variant(1), Variant("two")});
    EXPECT_EQ(array.type(), Variant::ARRAY);
    EXPECT_EQ(array.getArray(), (std::vector<Variant>{Variant(1), Variant("two")}));
    EXPECT_TRUE(rec.take().empty());
}

TEST(PublicVariant, WrongGetterReportsPublicThenFramework) {
    AssertRecorder rec;
    // No conversion takes place between number types: a stored float asked for as a double gives
    // 0.0, not 2.5.
    EXPECT_EQ(Variant(2.5f).getDouble(), 0.0);
    // The order matters: the public check comes first, then the framework's. Kinds of fixed size
    // add a third entry for the byte count, while array and string getters report two.
    EXPECT_EQ(rec.take(), (Strings{"type() == DOUBLE", "m_type == DOUBLE", "m_data.size() == sizeof(double)"}));
    EXPECT_TRUE(Variant(1).getArray().empty());
    EXPECT_EQ(rec.take(), (Strings{"type() == ARRAY", "m_type == ARRAY"}));
    EXPECT_EQ(Variant().getString(), Str());
    EXPECT_EQ(rec.take(), (Strings{"type() == STRING", "m_type == STRING"}));
    EXPECT_EQ(Variant().getVec3d(), Vec3d());
    EXPECT_EQ(rec.take(), (Strings{"type() == VEC3D", "m_type == VEC3D", "m_data.size() == 3*sizeof(double)"}));
}

TEST(PublicVariant, OutOfRangeColourTravelsWithoutReport) {
    AssertRecorder rec;
    Color3f bright;
    // Goes in through the component reference and must come back as 2.0, neither clamped nor
    // reported.
    bright.r() = 2.0f;
    const Variant v(bright);
    EXPECT_EQ(v.getColor3f().r(), 2.0f);
    EXPECT_TRUE(rec.take().empty());
}

TEST(PublicVariant, EmptyStringAndArray) {
    // Braces are needed: with parentheses this line would declare a function instead of a variant.
    const Variant s{Str()};
    EXPECT_EQ(s.type(), Variant::STRING);
    EXPECT_TRUE(s.getString().isEmpty());
    // An empty string is still a valid value and differs from a variant without one.
    EXPECT_NE(s, Variant());
    const Variant a{std::vector<Variant>()};
    EXPECT_EQ(a.type(), Variant::ARRAY);
    EXPECT_TRUE(a.getArray().empty());
    EXPECT_EQ(a, Variant(std::vector<Variant>()));
}

TEST(PublicVariant, EqualityFollowsTheFramework) {
    EXPECT_EQ(Variant(), Variant());
    // The type takes part in equality, so an int 1 and an unsigned 1 differ.
    EXPECT_NE(Variant(1), Variant(1u));
    EXPECT_FALSE(Variant(std::nan("")) == Variant(std::nan("")));
    EXPECT_TRUE(Variant(std::nan("")) != Variant(std::nan("")));
    // Doubles compare as numbers, not as bytes: the two zeros are equal despite different bits,
    // and NaN above is unequal to itself.
    EXPECT_EQ(Variant(0.0), Variant(-0.0));
    EXPECT_NE(Variant(std::vector<Variant>{Variant(1), Variant(2)}),
              Variant(std::vector<Variant>{Variant(2), Variant(1)}));
}

TEST(PublicVariant, AssignmentCopies) {
    Variant a(std::vector<Variant>{Variant(1), Variant(std::vector<Variant>{Variant("x")})});
    Variant b;
    b = a;
    EXPECT_EQ(a, b);
    // Replacing a after the assignment shows that b holds its own values down to the nested array.
    a = Variant(5);
    EXPECT_EQ(b.getArray()[1].getArray()[0].getString(), Str("x"));
    EXPECT_EQ(a.getInt(), 5);
    const Variant c(b);
    // c was copied beforehand, so it shows whether assigning b to itself lost anything.
    b = b;
    EXPECT_EQ(b, c);
}

} // namespace
} // namespace variant_test
