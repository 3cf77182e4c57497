/*
 * Checks the owning pointer that a value class keeps its private object in: it deletes what it
 * holds and cannot be copied, so an owner has to copy the value itself. Counted keeps a count of
 * living objects, so a leak or an early delete shows as a wrong number.
 */
#include "qen/PimplPointerHolder.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace pimpl_pointer_holder_test {
namespace {

using qen::internal::PimplPointerHolder;

struct Counted {
    explicit Counted(int v, int* alive) : value(v), alive(alive) { ++*alive; }
    Counted(const Counted& other) : value(other.value), alive(other.alive) { ++*alive; }
    ~Counted() { --*alive; }
    int value;
    int* alive;
};

// An owner as the public value classes write it: copying copies the value
// into the owner's own private object.
class Owner {
public:
    Owner(int v, int* alive) : m_pimpl(new Counted(v, alive)) {}
    Owner(const Owner& other) : m_pimpl(new Counted(*other.m_pimpl)) {}
    Owner& operator=(const Owner& other) {
        // Copies the value alone; both owners keep their own Counted and its counter.
        m_pimpl->value = other.m_pimpl->value;
        return *this;
    }
    int value() const { return m_pimpl->value; }
    void setValue(int v) { m_pimpl->value = v; }
    const Counted* priv() const { return m_pimpl.get(); }

private:
    PimplPointerHolder<Counted> m_pimpl;
};

// A copied holder would delete the same object twice, so copying must not even compile.
static_assert(!std::is_copy_constructible<PimplPointerHolder<Counted>>::value, "holder must not copy");
static_assert(!std::is_copy_assignable<PimplPointerHolder<Counted>>::value, "holder must not copy");
static_assert(std::is_same<decltype(std::declval<const PimplPointerHolder<Counted>&>().get()), const Counted*>::value,
              "a const owner reaches its private object as const");

TEST(PimplPointerHolder, OwnerCopiesValuesNeverThePointer) {
    int alive = 0;
    {
        Owner a(1, &alive);
        Owner b(a);
        EXPECT_EQ(alive, 2);
        EXPECT_NE(a.priv(), b.priv());
        b.setValue(2);
        EXPECT_EQ(a.value(), 1);
        // a takes the 2 at this moment; changing b to 3 afterwards must not reach it.
        a = b;
        b.setValue(3);
        EXPECT_EQ(a.value(), 2);
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}

TEST(PimplPointerHolder, ResetAndSwapDeleteOnlyWhatIsOwned) {
    int alive = 0;
    {
        PimplPointerHolder<Counted> a(new Counted(1, &alive));
        PimplPointerHolder<Counted> b;
        EXPECT_EQ(b.get(), nullptr);
        a.swap(b);
        EXPECT_EQ(a.get(), nullptr);
        EXPECT_EQ(b->value, 1);
        Counted* same = b.get();
        // Deleting first would leave b with a dangling pointer.
        b.reset(same); // resetting to the object held keeps it
        EXPECT_EQ(alive, 1);
        EXPECT_EQ((*b).value, 1);
        // The new object is made before the old one is deleted, and one stays alive.
        b.reset(new Counted(2, &alive));
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(b->value, 2);
        b.reset();
        EXPECT_EQ(alive, 0);
        // Left for the destructor at the end of the block to delete; b holds nothing by then.
        a.reset(new Counted(3, &alive));
    }
    EXPECT_EQ(alive, 0);
}

} // namespace
} // namespace pimpl_pointer_holder_test
