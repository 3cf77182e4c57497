/*
 * Checks property sets, their collections and the conversion of both to and from the wvk types.
 * The PublicCollection fixture fills a collection with sets of types A, B and A for the search and
 * copy tests, while everyKind() builds a richer one that the round trip sends to wvk and back.
 * Values are compared with ==, then singly where == is too weak. An AssertRecorder gathers the
 * reports raised in a test, and take() hands them over, so an empty result means the calls before
 * it raised none.
 */
#include "qen/PropertyConvert.h"
#include "qen/PropertySet.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace property_set_test {
namespace {

using qen::Color3f;
using qen::PropertyConvert;
using qen::PropertySet;
using qen::PropertySetCollection;
using qen::PtrRef;
using qen::Str;
using qen::Variant;
using qen::Vec3d;
using Strings = std::vector<std::string>;

// Keys come back sorted, whatever the insertion order: b, a, ab goes in and a, ab, b comes out,
// with the values in the same order as the keys. Setting "b" again replaces its value and may
// change its kind, here from int to string.
TEST(PublicPropertySet, ValuesByKey) {
    PtrRef<PropertySet> set(new PropertySet("Part"));
    set->setValue("b", Variant(2));
    set->setValue("a", Variant(1));
    set->setValue("ab", Variant(3));
    set->setValue("b", Variant("two"));
    EXPECT_EQ(set->allKeys(), (std::vector<Str>{"a", "ab", "b"}));
    EXPECT_EQ(set->allValues(), (std::vector<Variant>{Variant(1), Variant(3), Variant("two")}));
    EXPECT_EQ(set->value("missing"), Variant());
    EXPECT_EQ(set->classType(), Str("Part"));
}

TEST(PublicPropertySet, EqualityCopyAssign) {
    PtrRef<PropertySet> a(new PropertySet("A"));
    a->setValue("x", Variant(1));
    a->setValue("y", Variant(0.5));
    PtrRef<PropertySet> b(new PropertySet(*a));
    // The count belongs to the object and is not copied with the contents, so the new set has just
    // the reference held by b.
    EXPECT_EQ(b->refCount(), 1);
    EXPECT_TRUE(*a == *b);
    b->setValue("x", Variant(2));
    EXPECT_TRUE(*a != *b);
    EXPECT_EQ(a->value("x").getInt(), 1);
    PtrRef<PropertySet> c(new PropertySet("C"));
    // An invalid value still occupies its key. The assignment below has to drop "z" and replace
    // type "C", or c would not equal a.
    c->setValue("z", Variant());
    *c = *a;
    EXPECT_TRUE(*c == *a);
    *c = *c;
    EXPECT_TRUE(*c == *a);
    // Holds the same pairs as a, set in the other order, so that only the class type can make the
    // two unequal.
    PtrRef<PropertySet> d(new PropertySet("D"));
    d->setValue("y", Variant(0.5));
    d->setValue("x", Variant(1));
    EXPECT_FALSE(*d == *a); // class types differ
}

class PublicCollection : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* type : {"A", "B", "A"}) {
            PropertySet* set = new PropertySet(type);
            // count() is read before the set is added, so "n" equals the set's index: 0, 1, 2. The
            // tests below rely on this to tell the sets apart.
            set->setValue("n", Variant(static_cast<int>(collection->count())));
            // The raw pointer needs no delete: the collection takes a reference and drops it when
            // the entry goes.
            collection->addPropertySet(set);
        }
    }
    PtrRef<PropertySetCollection> collection{new PropertySetCollection};
};

TEST_F(PublicCollection, SearchWithoutReports) {
    AssertRecorder rec;
    EXPECT_EQ(collection->countOfType("A"), 2u);
    EXPECT_EQ(collection->countOfType("C"), 0u);
    // The second argument counts only sets of the given type. For "A", index 1 skips the "B" at
    // position 1 and finds the set at position 2.
    EXPECT_EQ(collection->propertySetOfType("A", 1), collection->propertySet(2));
    EXPECT_EQ(collection->propertySetOfType("A", 2), nullptr);
    EXPECT_EQ(collection->propertySetOfType("C", 0), nullptr);
    const PropertySetCollection& constRef = *collection;
    EXPECT_EQ(constRef.propertySetOfType("B", 0)->value("n").getInt(), 1);
    EXPECT_EQ(collection->propertySet(3), nullptr);
    EXPECT_EQ(constRef.propertySet(1000), nullptr);
    // A null set is ignored, so the count stays at 3.
    collection->addPropertySet(nullptr);
    EXPECT_EQ(collection->count(), 3u);
    // Misses, indexes past the end and the null set are all ordinary input and raise no report.
    EXPECT_TRUE(rec.take().empty());
}

TEST_F(PublicCollection, CopiesAreDeep) {
    PtrRef<PropertySetCollection> copy(new PropertySetCollection(*collection));
    ASSERT_EQ(copy->count(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Different pointers with equal contents show that the sets themselves were copied, not
        // just the references to them.
        EXPECT_NE(copy->propertySet(i), collection->propertySet(i));
        EXPECT_TRUE(*copy->propertySet(i) == *collection->propertySet(i));
    }
    copy->propertySet(0)->setValue("n", Variant(42));
    EXPECT_EQ(collection->propertySet(0)->value("n").getInt(), 0);

    // Keeps the old entry alive through the assignment below. Its count then falls from 2 to 1,
    // which shows that the collection gave up its own reference.
    PtrRef<PropertySet> kept(collection->propertySet(1));
    PtrRef<PropertySetCollection> other(new PropertySetCollection);
    other->addPropertySet(new PropertySet("Z"));
    *collection = *other; // releases every old entry
    EXPECT_EQ(collection->count(), 1u);
    EXPECT_EQ(kept->refCount(), 1);
    EXPECT_NE(collection->propertySet(0), other->propertySet(0));
    *collection = *collection;
    // Self-assignment must not clear the entries before they are copied, which would leave 0 here.
    EXPECT_EQ(collection->count(), 1u);
}

// Every variant kind, nested arrays included, in several sets of repeated
// class types.
PtrRef<PropertySetCollection> everyKind() {
    PtrRef<PropertySetCollection> c(new PropertySetCollection);
    PropertySet* s = new PropertySet(L"Vi\u00e9w");
    s->setValue("invalid", Variant());
    // Written as a subtraction because 2147483648 does not fit an int, so the plain negative
    // literal would have a wider type.
    s->setValue("int", Variant(-2147483647 - 1));
    s->setValue("uint", Variant(4294967295u));
    s->setValue("double", Variant(-0.0));
    s->setValue("float", Variant(3.4028235e38f));
    s->setValue("bool", Variant(true));
    s->setValue("false", Variant(false));
    s->setValue("vec3d", Variant(Vec3d(1e-300, -2, 1.7976931348623157e308)));
    s->setValue("color3f", Variant(Color3f(0.1f, 0.2f, 1.0f)));
    s->setValue("string", Variant(Str(L"\u00e9t\u00e9 \U0001F600")));
    s->setValue("empty", Variant(Str()));
    // Eleven elements; the array nested at index 9 is the one the round trip test reads back.
    s->setValue("array", Variant(std::vector<Variant>{
                             Variant(), Variant(1), Variant(2u), Variant(3.0), Variant(4.0f), Variant(false),
                             Variant(Vec3d(1, 2, 3)), Variant(Color3f(0, 0, 0)), Variant("s"),
                             Variant(std::vector<Variant>{Variant("nested")}), Variant(std::vector<Variant>())}));
    c->addPropertySet(s);
    c->addPropertySet(new PropertySet("Empty"));
    // Repeats the first set's class type, so that a count by type gives 2 and sets cannot be
    // matched by type alone.
    PropertySet* t = new PropertySet(L"Vi\u00e9w");
    t->setValue("int", Variant(7));
    c->addPropertySet(t);
    return c;
}

TEST(PropertyConvert, CollectionRoundTripKeepsEverything) {
    AssertRecorder rec;
    PtrRef<PropertySetCollection> source = everyKind();
    const wvk::ref<wvk::PropertySetCollection> fw = PropertyConvert::toWvkPropertySetCollection(*source);
    ASSERT_EQ(fw->count(), 3u);
    EXPECT_EQ(fw->countOfType(wvk::String(L"Vi\u00e9w")), 2u);
    const wvk::PropertySet* first = fw->propertySet(0);
    EXPECT_EQ(first->value("uint").type(), wvk::Variant::UINT);
    EXPECT_EQ(first->value("array").getArray()[9].getArray()[0].getString(), wvk::String("nested"));
    EXPECT_EQ(first->value("invalid").type(), wvk::Variant::INVALID);
    // A key with an invalid value is not the same as an absent key, so its presence is checked
    // separately from its value.
    EXPECT_TRUE(first->contains("invalid"));

    PtrRef<PropertySetCollection> back(new PropertySetCollection);
    for (size_t i = 0; i < fw->count(); ++i) {
        PtrRef<PropertySet> set = PropertyConvert::toPropertySet(*fw->propertySet(i));
        EXPECT_EQ(set->refCount(), 1);
        // The collection adds its own reference, which keeps the set alive once the local PtrRef
        // goes out of scope.
        back->addPropertySet(set.get());
    }
    ASSERT_EQ(back->count(), source->count());
    for (size_t i = 0; i < source->count(); ++i) {
        EXPECT_TRUE(*back->propertySet(i) == *source->propertySet(i)) << i;
        EXPECT_NE(back->propertySet(i), source->propertySet(i));
    }
    const PropertySet& s = *back->propertySet(0);
    EXPECT_EQ(s.value("vec3d").getVec3d(), Vec3d(1e-300, -2, 1.7976931348623157e308));
    // -0.0 == 0.0 holds, so the comparison of whole sets would not notice a lost sign.
    EXPECT_TRUE(std::signbit(s.value("double").getDouble()));
    EXPECT_EQ(s.value("string").getString(), Str(L"\u00e9t\u00e9 \U0001F600"));
    EXPECT_FALSE(s.value("false").getBool());
    EXPECT_EQ(s.value("array").getArray().size(), 11u);
    EXPECT_TRUE(rec.take().empty());

    // The framework copy shares nothing with the source.
    source->propertySet(0)->setValue("int", Variant(0));
    EXPECT_EQ(fw->propertySet(0)->value("int").getInt(), -2147483647 - 1);
}

TEST(PropertyConvert, Variants) {
    // The kinds 0 to 9 have the same numbers in both enums, which lets one cast give the input and
    // another the expected result.
    for (int t = 0; t < 10; ++t) {
        EXPECT_EQ(PropertyConvert::toVariantType(static_cast<wvk::Variant::Type>(t)),
                  static_cast<Variant::DataType>(t));
    }
    AssertRecorder rec;
    // 10 lies just past the last kind: the result falls back to INVALID and exactly one report is
    // raised.
    EXPECT_EQ(PropertyConvert::toVariantType(static_cast<wvk::Variant::Type>(10)), Variant::INVALID);
    EXPECT_EQ(rec.take(), Strings{"0"});
    EXPECT_EQ(PropertyConvert::toVariant(wvk::Variant()), Variant());
    EXPECT_EQ(PropertyConvert::toWvkVariant(Variant()), wvk::Variant());
    // A component above 1 passes through unclamped.
    EXPECT_EQ(PropertyConvert::toVariant(wvk::Variant(wvk::Color3f(2, 0, 0))).getColor3f().r(), 2.0f);
    EXPECT_EQ(PropertyConvert::toWvkVariant(Variant(Vec3d(1, 2, 3))), wvk::Variant(wvk::Vec3d(1, 2, 3)));
    const std::vector<wvk::Variant> fw = {wvk::Variant(1), wvk::Variant("a")};
    EXPECT_EQ(PropertyConvert::toWvkVariantArray(PropertyConvert::toVariantArray(fw)), fw);
    EXPECT_TRUE(rec.take().empty());
}

} // namespace
} // namespace property_set_test
