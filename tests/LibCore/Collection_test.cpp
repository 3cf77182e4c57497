/*
 * Checks that a collection holds a counted reference to its entries, keeps them in order, and
 * reports an index past the end.
 */
#include "wvk/Collection.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace collection_test {
namespace {

using Strings = std::vector<std::string>;

struct Item : wvk::Object {
    explicit Item(int v) : value(v) {}
    int value;
};

TEST(RefCollection, HoldsReferencesInOrderAndErasesInPlace) {
    AssertRecorder rec;
    wvk::ref<Item> a = new Item(1);
    wvk::ref<Item> b = new Item(2);
    wvk::ref<Item> c = new Item(3);
    {
        wvk::Collection<Item> items;
        items.push_back(a.p());
        items.push_back(b.p());
        items.push_back(c.p());
        // One reference belongs to the local variable and one to the collection.
        EXPECT_EQ(a->refCount(), 2);
        ASSERT_EQ(items.size(), 3u);

        items.eraseAt(1);
        EXPECT_EQ(b->refCount(), 1) << "the erased reference is dropped";
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0]->value, 1);
        EXPECT_EQ(items[1]->value, 3) << "later entries move up";
        EXPECT_TRUE(rec.take().empty());

        // The recorder's mode 0 lets the test get past the failed checks: at() then returns null
        // and eraseAt() removes nothing. In the default mode the first bad index would abort.
        EXPECT_EQ(items.at(2), nullptr);
        items.eraseAt(5);
        EXPECT_EQ(rec.take(), (Strings{"index < m_vector.size()", "index < m_vector.size()"}));
        EXPECT_EQ(items.size(), 2u);
    }
    EXPECT_EQ(a->refCount(), 1) << "the collection released its references";
    EXPECT_EQ(c->refCount(), 1);
}

} // namespace
} // namespace collection_test
