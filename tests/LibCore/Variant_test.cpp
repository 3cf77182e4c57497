/*
 * Checks a tagged value that holds one of nine payload kinds or nothing at all: its type names,
 * round trips through the typed getters, equality, mismatched reads and copying. Where a test
 * cares about failed checks, it creates an AssertRecorder before the reads, and take() then hands
 * back the text of the checks that failed since the previous take(). The numeric order of the type
 * tags matters here, because two tests turn loop counters into tags.
 */
#include "wvk/Variant.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace variant_test {
namespace {

using wvk::Color3f;
using wvk::String;
using wvk::Variant;
using wvk::Vec3d;
using Strings = std::vector<std::string>;

TEST(Variant, TypeNames) {
    // The position of each name is its tag's numeric value. Tags 10 and -1 lie just past the two
    // ends and must give the fallback text.
    const char* names[] = {"Invalid", "Int", "Uint", "Double", "Float", "Bool", "Vec3d", "Color3f", "String", "Array"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Variant::typeName(static_cast<Variant::Type>(i)), String(names[i]));
    EXPECT_EQ(Variant::typeName(static_cast<Variant::Type>(10)), String("Unhandled enum"));
    EXPECT_EQ(Variant::typeName(static_cast<Variant::Type>(-1)), String("Unhandled enum"));
}

TEST(Variant, EveryKindRoundTrips) {
    AssertRecorder rec;
    EXPECT_EQ(Variant().type(), Variant::INVALID);
    EXPECT_FALSE(Variant().isValid());
    EXPECT_EQ(Variant(-7).getInt(), -7);
    EXPECT_EQ(Variant(4000000000u).getUInt(), 4000000000u);
    EXPECT_EQ(Variant(0.1).getDouble(), 0.1);
    EXPECT_EQ(Variant(0.1f).getFloat(), 0.1f);
    EXPECT_TRUE(Variant(true).getBool());
    EXPECT_FALSE(Variant(false).getBool());
    EXPECT_EQ(Variant(Vec3d(1, 2, 3)).getVec3d(), Vec3d(1, 2, 3));
    EXPECT_EQ(Variant(Color3f(0.1f, 0.2f, 0.3f)).getColor3f(), Color3f(0.1f, 0.2f, 0.3f));
    // The last character lies above U+FFFF, so it takes two units where wchar_t has 16 bits and
    // one where it has 32. Both layouts must survive the round trip.
    const String wide(L"\u00e9t\u00e9 \U0001F600");
    EXPECT_EQ(Variant(wide).getString(), wide);
    EXPECT_EQ(Variant("ab").getString(), String("ab"));
    // Byte E9 is -23 as a signed char. It widens to FFFFFFE9 in a 32-bit wchar_t and FFE9 in a
    // 16-bit one, and the cast on the expected side follows either width.
    EXPECT_EQ(Variant("\xe9").getString()[0], static_cast<wchar_t>(0xFFFFFFE9)); // sign-extended byte
    EXPECT_EQ(Variant(L"wide").type(), Variant::STRING);
    const std::vector<Variant> elems = {Variant(1), Variant("x"), Variant(std::vector<Variant>{Variant(2.5)})};
    const Variant array(elems);
    EXPECT_EQ(array.type(), Variant::ARRAY);
    EXPECT_EQ(array.getArray().size(), 3u);
    EXPECT_EQ(array.getArray()[2].getArray()[0].getDouble(), 2.5);

    // Listed in tag order, so element i must carry tag i + 1; tag 0 is INVALID and is left out.
    const Variant kinds[] = {Variant(1),       Variant(1u),        Variant(1.0),      Variant(1.0f), Variant(true),
                             Variant(Vec3d()), Variant(Color3f()), Variant(String()), Variant(elems)};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(kinds[i].type(), static_cast<Variant::Type>(i + 1));
    EXPECT_TRUE(rec.take().empty());
}

TEST(Variant, EmptyString) {
    // Braces are needed: with parentheses this line would declare a function instead of a
    // variable.
    const Variant v{String()};
    EXPECT_EQ(v.type(), Variant::STRING);
    EXPECT_TRUE(v.getString().isEmpty());
    EXPECT_EQ(v, Variant(""));
    // An empty string is still a value, so it must stay distinct from an invalid variant.
    EXPECT_NE(v, Variant());
}

TEST(Variant, Equality) {
    EXPECT_EQ(Variant(), Variant());
    // The type takes part in the comparison: 1 and 1u have the same bits and still differ.
    EXPECT_NE(Variant(1), Variant(1u));
    EXPECT_NE(Variant(1.0), Variant(1.0f));
    const Variant nan(std::nan(""));
    // Numbers are compared as numbers, not as bytes. This NaN has the same bytes on both sides yet
    // is unequal, while 0.0 and -0.0 below differ in the sign bit yet are equal.
    EXPECT_NE(nan, nan);
    EXPECT_EQ(Variant(0.0), Variant(-0.0));
    EXPECT_EQ(Variant(std::vector<Variant>()), Variant(std::vector<Variant>()));
    const std::vector<Variant> a = {Variant(1), Variant(2)}, b = {Variant(2), Variant(1)};
    EXPECT_NE(Variant(a), Variant(b));
    EXPECT_EQ(Variant(a), Variant(a));
    EXPECT_NE(Variant(a), Variant(std::vector<Variant>{Variant(1)}));
    const Variant nestedA(std::vector<Variant>{Variant(a), Variant("s")});
    // Differs from nestedA only in the order inside its first element, so the comparison has to
    // descend into nested arrays.
    const Variant nestedB(std::vector<Variant>{Variant(b), Variant("s")});
    EXPECT_EQ(nestedA, Variant(std::vector<Variant>{Variant(a), Variant("s")}));
    EXPECT_NE(nestedA, nestedB);
    EXPECT_NE(Variant("ab"), Variant("abc"));
    EXPECT_NE(Variant(Vec3d(0, 0, 1)), Variant(Vec3d(0, 0, 2)));
    EXPECT_NE(Variant(Color3f(std::nanf(""), 0, 0)), Variant(Color3f(std::nanf(""), 0, 0)));
    EXPECT_NE(Variant(true), Variant(false));
}

// Checks report and then let the getter carry on, so each read yields both a list of reports and a
// return value. The fixed-size getters report the type first and the payload size second; getArray
// and getString report the type alone.
TEST(Variant, WrongGetterReportsAndReturnsZero) {
    AssertRecorder rec;
    EXPECT_EQ(Variant().getInt(), 0);
    EXPECT_EQ(rec.take(), (Strings{"m_type == INT", "m_data.size() == sizeof(int)"}));
    EXPECT_TRUE(Variant(3).getArray().empty());
    EXPECT_EQ(rec.take(), (Strings{"m_type == ARRAY"}));
    EXPECT_EQ(Variant().getUInt(), 0u);
    EXPECT_EQ(rec.take(), (Strings{"m_type == UINT", "m_data.size() == sizeof(uint)"}));
    EXPECT_EQ(Variant(true).getVec3d(), Vec3d(0, 0, 0)); // one byte: never read past it
    EXPECT_EQ(rec.take(), (Strings{"m_type == VEC3D", "m_data.size() == 3*sizeof(double)"}));
    EXPECT_EQ(Variant(1).getColor3f(), Color3f());
    EXPECT_EQ(rec.take(), (Strings{"m_type == COLOR3F", "m_data.size() == 3*sizeof(float)"}));
    EXPECT_FALSE(Variant(0.5f).getBool());
    EXPECT_EQ(rec.take(), (Strings{"m_type == BOOL", "m_data.size() == 1"}));
    // 2.0 is 4000000000000000 in hex, and a little-endian machine stores the zero bytes first, so
    // a non-zero payload still reads as 0.0.
    EXPECT_EQ(Variant(2.0).getFloat(), 0.0f); // the first four bytes of 2.0 are zero
    EXPECT_EQ(rec.take(), (Strings{"m_type == FLOAT", "m_data.size() == sizeof(float)"}));
    EXPECT_EQ(Variant(1).getDouble(), 0.0);
    EXPECT_EQ(rec.take(), (Strings{"m_type == DOUBLE", "m_data.size() == sizeof(double)"}));
    EXPECT_EQ(Variant(true).getString(), String());
    EXPECT_EQ(rec.take(), (Strings{"m_type == STRING"}));
}

TEST(Variant, WrongGetterThrowsInThrowMode) {
    // Mode 3 turns a failed check into a std::logic_error instead of a recorded report.
    AssertRecorder rec(3);
    EXPECT_THROW(Variant(1.5).getInt(), std::logic_error);
}

TEST(Variant, CopiesAreDeep) {
    const std::vector<Variant> inner = {Variant(1), Variant(2)};
    Variant a(std::vector<Variant>{Variant(inner), Variant("t")});
    Variant b = a;
    EXPECT_EQ(a, b);
    // Overwriting the copy must leave the nested array in a untouched.
    b = Variant(5);
    EXPECT_EQ(a.getArray()[0].getArray()[1].getInt(), 2);
    Variant c(a);
    // The vector is copied out, so editing it affects c only once it is assigned back, and never
    // a.
    std::vector<Variant> changed = c.getArray();
    changed[0] = Variant(0);
    c = Variant(changed);
    EXPECT_NE(a, c);
    EXPECT_EQ(a.getArray()[0], Variant(inner));
    // Self-assignment must keep both elements; releasing the old contents before copying would
    // lose them.
    a = a;
    EXPECT_EQ(a.getArray().size(), 2u);
    // b has held 5 since its reassignment above, so the swap gives a the integer and b the array.
    a.swap(b);
    EXPECT_EQ(a.getInt(), 5);
    EXPECT_EQ(b.type(), Variant::ARRAY);
}

} // namespace
} // namespace variant_test
