/*
 * Pins down how GCPtr, GCObject and the reference block between them share an object's lifetime.
 * Pointers to one object meet in one block, which counts them and outlives the object for as long
 * as a pointer still holds it; that is how a pointer can tell that its object is gone. The test
 * objects add to an int owned by the test when they are destroyed, so a missed or doubled deletion
 * shows as a wrong number. That int has to outlive the objects, so each test declares it before
 * its pointers.
 */
#include "Core/Foundation/GCPtr.h"

#include <gtest/gtest.h>

namespace
{
struct Tracked : GCObject
{
    explicit Tracked(int* deletions) : myDeletions(deletions) {}
    ~Tracked() override { ++*myDeletions; }
    int* myDeletions;
};

// Inherits the constructor and the counting destructor, so deletions through either type land in
// the same int.
struct Derived : Tracked
{
    using Tracked::Tracked;
};

// Related to Tracked only through GCObject, which makes a cast between the two fail at run time.
struct Other : GCObject
{
};

// Objects that share GCObject as a virtual base, as script environments do.
struct VirtualLeft : virtual GCObject
{
};
struct VirtualRight : virtual GCObject
{
};
// Both bases lead to a single GCObject. C++ allows no static_cast down from a virtual base, so
// getting back to the full type needs a dynamic cast.
struct Diamond : VirtualLeft, VirtualRight
{
    explicit Diamond(int* deletions) : myDeletions(deletions) {}
    ~Diamond() override { ++*myDeletions; }
    int* myDeletions;
};

// An object whose destructor makes and drops pointers to itself, as parts with
// back-pointers do.
struct SelfReferencing : GCObject
{
    explicit SelfReferencing(int* deletions) : myDeletions(deletions) {}
    ~SelfReferencing() override
    {
        ++*myDeletions;
        // Released at the closing brace, while the object is still being destroyed. If that
        // release deleted the object again, the destructor would run twice and the counter would
        // show it.
        GCPtr<SelfReferencing> temporary(this);
    }
    int* myDeletions;
};
} // namespace

TEST(GCPtrTest, NullPointersShareTheNullBlockAndThrowOnDereference)
{
    GCRefBlock* nullBlock = GetNullRefBlock();
    // Null pointers elsewhere in the process may hold this block too, so only the difference is
    // compared.
    std::uint32_t before = nullBlock->myCount;
    {
        GCPtr<Tracked> a;
        GCPtr<Tracked> b(static_cast<Tracked*>(nullptr));
        GCPtr<Tracked> c(a);
        EXPECT_EQ(a.GetRefBlock(), nullBlock);
        EXPECT_EQ(nullBlock->myCount, before + 3);
        EXPECT_FALSE(a.IsValid());
        EXPECT_EQ(a.Get(), nullptr);
        EXPECT_THROW(
            {
                try
                {
                    (void)a->myDeletions;
                }
                catch (const Exception& caught)
                {
                    EXPECT_STREQ(caught.what(), "Bad GCPtr dereference");
                    // Thrown on so that the surrounding EXPECT_THROW still sees the exception
                    // after its text was checked.
                    throw;
                }
            },
            Exception);
        EXPECT_TRUE(a == c);
    }
    EXPECT_EQ(nullBlock->myCount, before);
    EXPECT_EQ(nullBlock->myAlive, 0);
}

TEST(GCPtrTest, TwoPointersFromOneRawPointerShareOneBlock)
{
    int deletions = 0;
    Tracked* raw = new Tracked(&deletions);
    // Held by a unique_ptr so that the pointer's destructor can be run in the middle of the test.
    auto first = std::make_unique<GCPtr<Tracked>>(raw);
    // Must find the block the first pointer already uses. With a block of its own, the first
    // pointer's end would delete the object under this one.
    GCPtr<Tracked> second(raw);
    EXPECT_TRUE(*first == second);
    EXPECT_EQ(second.GetRefBlock()->myCount, 2u);
    first.reset();
    EXPECT_EQ(deletions, 0);
    EXPECT_TRUE(second.IsValid());
    second.Reset();
    EXPECT_EQ(deletions, 1);
}

TEST(GCPtrTest, ObjectDestroyedByItsOwnerLeavesDeadPointers)
{
    int deletions = 0;
    Tracked* raw = new Tracked(&deletions);
    GCPtr<Tracked> pointer(raw);
    // The pointer keeps the block, not the object, and so can still be asked afterwards.
    delete raw; // its owner destroys it without any pointer
    EXPECT_EQ(deletions, 1);
    EXPECT_FALSE(pointer.IsValid());
    EXPECT_EQ(pointer.Get(), nullptr);
    EXPECT_THROW(*pointer, Exception);
    pointer.Reset(); // frees the block and deletes nothing
    EXPECT_EQ(deletions, 1);
}

TEST(GCPtrTest, DeleteObjectWithSeveralHolders)
{
    int deletions = 0;
    GCPtr<Tracked> a(new Tracked(&deletions));
    GCPtr<Tracked> b(a);
    GCPtr<Tracked> c = b;
    GCRefBlock* block = a.GetRefBlock();
    EXPECT_EQ(block->myCount, 3u);

    // Destroys the object at once, whatever the count; the three holders keep the block, so the
    // count stays at 3.
    b.DeleteObject();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(block->myCount, 3u);
    for (const GCPtr<Tracked>* holder : {&a, &b, &c})
    {
        EXPECT_FALSE(holder->IsValid());
        EXPECT_THROW((void)(*holder)->myDeletions, Exception);
    }
    a.DeleteObject(); // a second deletion never happens
    a.Reset();
    b.Reset();
    // The block may still be read here only because c holds it; it must not be touched after the
    // next line.
    EXPECT_EQ(block->myCount, 1u);
    c.Reset();
    EXPECT_EQ(deletions, 1);
}

TEST(GCPtrTest, SelfAssignmentOfTheOnlyHolderKeepsTheObject)
{
    int deletions = 0;
    GCPtr<Tracked> only(new Tracked(&deletions));
    GCPtr<Tracked>& alias = only;
    // An assignment that released the old target before taking the new one would drop the count
    // from 1 to 0 and delete the object it is about to keep.
    only = alias;
    EXPECT_TRUE(only.IsValid());
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(only.GetRefBlock()->myCount, 1u);
}

TEST(GCPtrTest, AssignmentReleasesTheOldTarget)
{
    int deletions = 0;
    GCPtr<Tracked> a(new Tracked(&deletions));
    GCPtr<Tracked> b(new Tracked(&deletions));
    a = b;
    // Both objects add to the same int, so 1 means that a's old object is gone and b's is not.
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(b.GetRefBlock()->myCount, 2u);
}

TEST(GCPtrTest, DynamicCastOfWrongTypeAndDeadObjects)
{
    int deletions = 0;
    GCPtr<GCObject> derived(new Derived(&deletions));
    GCPtr<GCObject> other(new Other);

    GCPtr<Derived> target(new Derived(&deletions));
    // A failed cast does not leave the target as it was: it ends up null and its old object is
    // released.
    EXPECT_FALSE(target.DynamicCast(other));
    EXPECT_FALSE(target.IsValid());
    EXPECT_EQ(deletions, 1) << "the old target is released first";

    EXPECT_TRUE(target.DynamicCast(derived));
    EXPECT_TRUE(target == derived);
    EXPECT_EQ(derived.GetRefBlock()->myCount, 2u);

    GCPtr<Tracked> base;
    EXPECT_TRUE(base.DynamicCast(target));

    derived.DeleteObject();
    GCPtr<Derived> fromDead;
    // The object no longer exists to be asked for its type, so the cast fails even though the type
    // once matched.
    EXPECT_FALSE(fromDead.DynamicCast(derived));
    EXPECT_EQ(fromDead.Get(), nullptr);
}

TEST(GCPtrTest, ConvertingCopyOfADeadObjectSharesTheBlockWithANullObject)
{
    int deletions = 0;
    GCPtr<Derived> derived(new Derived(&deletions));
    derived.DeleteObject();
    GCPtr<Tracked> base(derived);
    // The copy takes over the dead object's own block, not the shared null one, so the two compare
    // equal and the count is 2.
    EXPECT_TRUE(base == derived);
    EXPECT_EQ(base.Get(), nullptr);
    EXPECT_EQ(derived.GetRefBlock()->myCount, 2u);
}

TEST(GCPtrTest, VirtualBaseObjectsAreCountedAndDeleted)
{
    int deletions = 0;
    {
        GCPtr<Diamond> diamond(new Diamond(&deletions));
        GCPtr<GCObject> asBase(diamond);
        GCPtr<VirtualRight> right;
        EXPECT_TRUE(right.DynamicCast(asBase));
        // All three pointers, each of another static type, reach the same block through the one
        // shared base.
        EXPECT_EQ(diamond.GetRefBlock()->myCount, 3u);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(GCPtrTest, CopiedObjectGetsItsOwnBlock)
{
    int deletions = 0;
    auto original = new Tracked(&deletions);
    GCPtr<Tracked> toOriginal(original);
    // The copy constructor copies myDeletions but must not carry over the block, or both objects
    // would be counted as one.
    auto copy = new Tracked(*original);
    GCPtr<Tracked> toCopy(copy);
    EXPECT_FALSE(toOriginal == toCopy);
    toOriginal.Reset();
    EXPECT_EQ(deletions, 1);
    EXPECT_TRUE(toCopy.IsValid());
}

TEST(GCPtrTest, PointersMadeWhileDeletingNeverDeleteTwice)
{
    int deletions = 0;
    GCPtr<SelfReferencing> pointer(new SelfReferencing(&deletions));
    pointer.Reset();
    EXPECT_EQ(deletions, 1);
}

TEST(GCPtrTest, SwapExchangesWithoutCounting)
{
    int deletions = 0;
    GCPtr<Tracked> a(new Tracked(&deletions));
    GCPtr<Tracked> b;
    GCRefBlock* block = a.GetRefBlock();
    a.Swap(b);
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(b.GetRefBlock(), block);
    // The block moved from a to b without passing through 0 or 2.
    EXPECT_EQ(block->myCount, 1u);
}
