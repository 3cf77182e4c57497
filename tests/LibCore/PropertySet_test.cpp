/*
 * Checks a keyed value container and the collection that holds such containers by reference count.
 * The first three tests cover key order, equality and copying on sets they build themselves. The
 * others use a fixture that fills a collection with types A, B and A before each test, so their
 * indices and counts refer to that layout. Bad calls must return null or change nothing and leave
 * a message, which an AssertRecorder collects and take() hands over and clears.
 */
#include "wvk/PropertySet.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace property_set_test {
namespace {

using wvk::PropertySet;
using wvk::PropertySetCollection;
using wvk::ref;
using wvk::String;
using wvk::Variant;
using Strings = std::vector<std::string>;

TEST(PropertySet, KeysInKeyOrder) {
    ref<PropertySet> set = new PropertySet("Part");
    EXPECT_TRUE(set->isEmpty());
    EXPECT_EQ(set->refCount(), 1);
    // Insertion order is b, a, ab, and b is then written again with another type. The second write
    // replaces the value, so three keys remain and come back sorted as a, ab, b.
    set->setValue("b", Variant(2));
    set->setValue("a", Variant(1));
    set->setValue("ab", Variant(3));
    set->setValue("b", Variant("two"));
    EXPECT_EQ(set->allKeys(), (std::vector<String>{"a", "ab", "b"}));
    EXPECT_EQ(set->allValues(), (std::vector<Variant>{Variant(1), Variant(3), Variant("two")}));
    EXPECT_TRUE(set->contains("ab"));
    EXPECT_FALSE(set->contains("c"));
    EXPECT_EQ(set->value("c").type(), Variant::INVALID);
    EXPECT_EQ(set->value("b"), Variant("two"));
    EXPECT_EQ(set->classType(), String("Part"));
}

TEST(PropertySet, Equality) {
    PropertySet a("A"), b("A"), c("C");
    a.setValue("x", Variant(1));
    a.setValue("y", Variant(2.0));
    b.setValue("y", Variant(2.0));
    b.setValue("x", Variant(1));
    c.setValue("x", Variant(1));
    c.setValue("y", Variant(2.0));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    // An entry holding an invalid value still counts as an entry: b now has three keys against two
    // in a, so they differ.
    b.setValue("z", Variant());
    EXPECT_FALSE(a == b);
    PropertySet d("A");
    // An unsigned 1 does not equal the signed 1 stored in a, because the type of a value takes
    // part in the comparison.
    d.setValue("x", Variant(1u));
    d.setValue("y", Variant(2.0));
    EXPECT_FALSE(a == d);
}

TEST(PropertySet, CopyAndAssign) {
    PropertySet a("A");
    a.setValue("k", Variant(1));
    PropertySet copy(a);
    EXPECT_EQ(copy.refCount(), 0);
    EXPECT_TRUE(copy == a);
    copy.setValue("k", Variant(2));
    EXPECT_EQ(a.value("k").getInt(), 1);
    PropertySet b("B");
    b.setValue("other", Variant(true));
    b = a;
    EXPECT_TRUE(b == a);
    EXPECT_FALSE(b.contains("other"));
    b = b;
    EXPECT_TRUE(b == a);
}

class Collection : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* type : {"A", "B", "A"}) {
            PropertySet* set = new PropertySet(type);
            // count() is read before the set is added, so n equals the index the set is about to
            // get: 0, 1, 2.
            set->setValue("n", Variant(static_cast<int>(collection->count())));
            collection->addPropertySet(set);
        }
    }
    ref<PropertySetCollection> collection = new PropertySetCollection;
};

TEST_F(Collection, SearchByClassType) {
    AssertRecorder rec;
    EXPECT_EQ(collection->count(), 3u);
    EXPECT_EQ(collection->countOfType("A"), 2u);
    EXPECT_EQ(collection->countOfType("C"), 0u);
    // The index counts within the type. A sits at 0 and 2, so its entry number 1 is the set at 2.
    EXPECT_EQ(collection->propertySetOfType("A", 1), collection->propertySet(2));
    EXPECT_EQ(collection->propertySetOfType("B", 0)->value("n").getInt(), 1);
    EXPECT_EQ(collection->firstPropertySetOfType("A"), collection->propertySet(0));
    EXPECT_EQ(collection->firstPropertySetOfType("C"), nullptr);
    // Asking for the first set of an absent type is a normal query and leaves no message, unlike
    // an index beyond the matches.
    EXPECT_TRUE(rec.take().empty());
    EXPECT_EQ(collection->propertySetOfType("A", 2), nullptr);
    EXPECT_EQ(rec.take(), (Strings{"ASSERT:  'Specified index is of of range'"}));
    const PropertySetCollection& constRef = *collection;
    EXPECT_EQ(constRef.propertySetOfType("C", 0), nullptr);
    EXPECT_EQ(rec.take(), (Strings{"ASSERT:  'Specified index is of of range'"}));
    EXPECT_EQ(constRef.firstPropertySetOfType("B"), collection->propertySet(1));
}

TEST_F(Collection, IndexOutOfRangeIsNull) {
    AssertRecorder rec;
    EXPECT_EQ(collection->propertySet(3), nullptr);
    EXPECT_EQ(static_cast<const PropertySetCollection&>(*collection).propertySet(100), nullptr);
    EXPECT_EQ(rec.take(), (Strings{"index < m_propertySets.size()", "index < m_propertySets.size()"}));
}

TEST_F(Collection, NullSetIsReportedAndNotAdded) {
    AssertRecorder rec;
    collection->addPropertySet(nullptr);
    EXPECT_EQ(rec.take(), (Strings{"propertySet"}));
    EXPECT_EQ(collection->count(), 3u);
    EXPECT_EQ(collection->countOfType("A"), 2u);
}

TEST_F(Collection, SharesAddedSetsAndCopiesDeeply) {
    ref<PropertySet> shared = collection->propertySet(0);
    // One reference belongs to the collection and one to this variable.
    EXPECT_EQ(shared->refCount(), 2);
    ref<PropertySetCollection> copy = new PropertySetCollection(*collection);
    ASSERT_EQ(copy->count(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(copy->propertySet(i), collection->propertySet(i));
        EXPECT_TRUE(*copy->propertySet(i) == *collection->propertySet(i));
        EXPECT_EQ(copy->propertySet(i)->refCount(), 1);
    }
    copy->propertySet(0)->setValue("n", Variant(99));
    EXPECT_EQ(collection->propertySet(0)->value("n").getInt(), 0);
    collection = nullptr;
    EXPECT_EQ(shared->refCount(), 1); // the collection released its reference
}

} // namespace
} // namespace property_set_test
