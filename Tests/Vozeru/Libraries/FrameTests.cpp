// What the value types share: TypeCheck and SetPoolSize, one tag and one pool per type for
// every VM, values as blocks (Equals against ==, assignment, Clone), the monitor entries and the
// blocks going back to their pools.
#include "Core/Foundation/AttributeCollection.h"
#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Spot.h"
#include "ValueTypesTestSupport.h"

namespace
{
// Checks the behaviour that the script value types have in common, by running expressions in a VM
// and by looking at the tag and pool that UserDataTypeHandler keeps for each type. Tags and pools
// are static, so they are shared by the VMs and by the tests of one process. For that reason a VM
// is made before a pool is looked at, and a test that changes a pool's size sets it back.
// Resetting the VM returns the blocks its values held.
class FrameTest : public ScriptCaseTest
{
};

// The second argument of TypeCheck decides what a mismatch does: 1 returns false, a string becomes
// the error text as it stands, even '%d %s', and 2 or none gives the standard error. A negative
// pool size only asks for the present one, and 0/0 is refused because NaN is no size. Equals
// compares type and contents exactly while == compares identity: 3.0000002 rounds to the next
// float above 3, so those vectors differ.
const ScriptCase kFrameCases[] = {
    {"Vector.TypeCheck(5)", nullptr, "Argument did not type check and validate."},
    {"Vector.TypeCheck(5, 1)", "false", nullptr},
    {"Vector.TypeCheck(5, 'a vector was needed')", nullptr,
     "Argument did not type check: a vector was needed"},
    {"Vector.TypeCheck(5, '%d %s')", nullptr, "Argument did not type check: %d %s"},
    {"Vector.TypeCheck(5, 2)", nullptr, "Argument did not type check and validate."},
    {"Vector.TypeCheck(5, {})", nullptr, "Invalid argument 2."},
    {"Vector.TypeCheck()", nullptr, "Invalid number of arguments, 1, 2,  expected, 0 got"},
    {"Vector.TypeCheck(Vector.New())", "1", nullptr},
    {"Vector.TypeCheck(Vector.New(), 0)", "1", nullptr},
    {"Vector.TypeCheck(Vector.New(), 'x')", "1", nullptr},
    {"Vector.TypeCheck(Quatn.New(), 1)", "false", nullptr},
    {"Quatn.TypeCheck(Quatn.New())", "1", nullptr},
    {"Quatn.TypeCheck(Vector.New(), 1)", "false", nullptr},
    {"Spot.TypeCheck(Spot.New())", "1", nullptr},
    {"Spot.TypeCheck(Matrix.New(), 'a spot')", nullptr, "Argument did not type check: a spot"},
    {"Matrix.TypeCheck(Matrix.New())", "1", nullptr},
    {"Matrix.TypeCheck(Spot.New())", nullptr, "Argument did not type check and validate."},
    {"Attributes.TypeCheck(Vector.New(), 1)", "false", nullptr},

    {"Vector.SetPoolSize(-1)", "128", nullptr},
    {"Quatn.SetPoolSize(-1)", "128", nullptr},
    {"Spot.SetPoolSize(-5)", "128", nullptr},
    {"Matrix.SetPoolSize(-1)", "128", nullptr},
    {"Attributes.SetPoolSize(-1)", "128", nullptr},
    {"Vector.SetPoolSize('10')", nullptr, "Invalid argument 1."},
    {"Vector.SetPoolSize(0/0)", nullptr, "Invalid argument 1."},
    {"Attributes.SetPoolSize(-(0/0))", nullptr, "Invalid argument 1."},
    {"Matrix.SetPoolSize()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},

    {"Equals(Vector.New(1, 2, 3), Vector.New(1, 2, 3))", "1", nullptr},
    {"Vector.New(1, 2, 3) == Vector.New(1, 2, 3)", "false", nullptr},
    {"Equals(Vector.New(1, 2, 3), Vector.New(1, 2, 3.0000002))", "false", nullptr},
    {"Equals(Quatn.New(1, 2, 3, 4), Quatn.New(1, 2, 3, 4))", "1", nullptr},
    {"Equals(Quatn.New(1, 2, 3, 4), Quatn.New(1, 2, 3, 5))", "false", nullptr},
    {"Equals(Spot.New(), Spot.New())", "1", nullptr},
    {"Equals(Spot.New(), Spot.New(Vector.New(), Quatn.New(), Vector.New(1, 1, 1.5)))", "false", nullptr},
    {"Equals(Sample(), Sample())", "1", nullptr},
    {"Equals(Sample(), After(Matrix.SetScale, Sample(), 1))", "false", nullptr},
    {"Equals(Vector.New(), Quatn.New(0, 0, 0, 0))", "false", nullptr},
    {"Sample() == Sample()", "false", nullptr},
};

// Stands before the TEST_P it feeds, which is allowed: the two are joined by suite name when the
// tests are registered.
INSTANTIATE_TEST_SUITE_P(Frame, FrameTest, ::testing::ValuesIn(kFrameCases));

// Counts the blocks of T taken from its pool by whichever VM. It dereferences ourPool, so the pool
// must exist already.
template <class T>
unsigned int BlocksInUse()
{
    return UserDataTypeHandler<T>::ourPool->GetInUse();
}
} // namespace

TEST_P(FrameTest, GivesItsResultOrItsError)
{
    Check();
}

// With mode 0 a mismatch stops the chunk without a word, so the assignment to r is not reached and
// r stays nil.
TEST_F(VMTest, TypeCheckWithModeZeroEndsTheCallWithoutAReport)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    // Drops what making the VM may have traced, so that the last check sees this call alone.
    myTraces.Clear();
    vm->ExecuteString("Vector.TypeCheck(5, 0) r = 1");
    EXPECT_EQ(GlobalText(vm, "r"), "nil");
    EXPECT_EQ(myTraces.Errors(), "");
}

TEST_F(VMTest, SetPoolSizeOnlyGrowsAPoolWhoseBlocksAreInUse)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    // The total over the pools, taken at the start; the checks below are differences from it.
    int total = VM::GetUserDataPoolSize();
    // Shrinking works only while no block is in use, so a leftover Vector would spoil the next
    // step.
    ASSERT_EQ(BlocksInUse<Vector>(), 0u);
    EXPECT_EQ(Eval(vm, "Vector.SetPoolSize(10)"), "10");
    // The pool went from 128 to 10, which is 118 less.
    EXPECT_EQ(VM::GetUserDataPoolSize(), total - 118);
    EXPECT_EQ(Eval(vm, "Vector.SetPoolSize(128)"), "128");
    EXPECT_EQ(VM::GetUserDataPoolSize(), total);

    // The global v holds one block, and from here on the pool can grow but not shrink.
    ASSERT_TRUE(vm->ExecuteString("v = Vector.New()"));
    EXPECT_EQ(Eval(vm, "Vector.SetPoolSize(10)"), "128");
    // The fraction is cut off, and the total rises by 300 - 128 = 172.
    EXPECT_EQ(Eval(vm, "Vector.SetPoolSize(300.9)"), "300");
    EXPECT_EQ(VM::GetUserDataPoolSize(), total + 172);
    EXPECT_EQ(Eval(vm, "Vector.SetPoolSize(-1)"), "300");
    // Releases the VM and v with it, so the pool has no block in use and may shrink again.
    vm.Reset();

    GCPtr<PublicVM> next = ValueTypesVM();
    // Back to 128, the size the SetPoolSize(-1) rows of the table expect.
    EXPECT_EQ(Eval(next, "Vector.SetPoolSize(128)"), "128");
    EXPECT_EQ(VM::GetUserDataPoolSize(), total);
}

TEST_F(VMTest, EveryVMSharesOneTagAndOnePoolPerType)
{
    GCPtr<PublicVM> first = ValueTypesVM();
    int total = VM::GetUserDataPoolSize();
    // Copied by value before the second VM is made, so a tag given anew would show up in the
    // comparison.
    int tags[] = {UserDataTypeHandler<Vector>::ourTag, UserDataTypeHandler<Quatn>::ourTag,
                  UserDataTypeHandler<Spot>::ourTag, UserDataTypeHandler<Matrix>::ourTag,
                  UserDataTypeHandler<AttributeCollection>::ourTag};
    const MemoryManager* pool = UserDataTypeHandler<Matrix>::ourPool.Get();

    GCPtr<PublicVM> second = ValueTypesVM();
    int again[] = {UserDataTypeHandler<Vector>::ourTag, UserDataTypeHandler<Quatn>::ourTag,
                   UserDataTypeHandler<Spot>::ourTag, UserDataTypeHandler<Matrix>::ourTag,
                   UserDataTypeHandler<AttributeCollection>::ourTag};
    EXPECT_TRUE(std::equal(std::begin(tags), std::end(tags), std::begin(again)));
    EXPECT_EQ(UserDataTypeHandler<Matrix>::ourPool.Get(), pool);
    // An unchanged total shows that the second VM added no pools of its own.
    EXPECT_EQ(VM::GetUserDataPoolSize(), total);
    EXPECT_EQ(Eval(second, "type(Matrix.New()) .. ' ' .. type(Attributes.New())"),
              "class Matrix class AttributeCollection");
}

// Assignment copies the reference and Clone copies the block. The changes are made through s and m
// after the copies, so t and n must show them while c and k keep the earlier contents.
TEST_F(VMTest, ValuesAreSharedByAssignmentAndCopiedByClone)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    ASSERT_TRUE(vm->ExecuteString("s = Spot.New() t = s c = Clone(s) m = Sample() n = m k = Clone(m)"
                                  "Spot.SetPosition(s, Vector.New(1, 2, 3)) Matrix.Zero(m)"));
    EXPECT_EQ(Eval(vm, "Vec(Spot.GetPosition(t)) .. ', ' .. Vec(Spot.GetPosition(c))"), "1 2 3, 0 0 0");
    EXPECT_EQ(Eval(vm, "Rows(n)"), "0 0 0 0, 0 0 0 0, 0 0 0 0, 0 0 0 0");
    EXPECT_EQ(Eval(vm, "Rows(k)"), "0 1 0 0.5, -1 0 0 0.25, 0 0 1 0.125, 5 6 7 2");
    EXPECT_EQ(Eval(vm, "(s == t) and (c ~= s) and Equals(Clone(t), s)"), "1");
}

TEST_F(VMTest, MonitorListsTheComponentsOfEachValue)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    ASSERT_TRUE(vm->ExecuteString("v = Vector.New(1, 2, 0.1) q = Quatn.New(1, 2, 3, 4) m = Numbered() "
                                  "s = Spot.New() a = Attributes.New('x')"));
    std::map<std::string, double> out;
    EXPECT_TRUE(vm->LookupVariable("", "v", out));
    // The components are floats widened to double, and 0.1f is not equal to 0.1, so the expected
    // value needs the suffix.
    EXPECT_EQ(out, (std::map<std::string, double>{{"v.x", 1}, {"v.y", 2}, {"v.z", 0.1f}}));
    // The whole map is compared each time, so the entries of the previous value have to go first.
    out.clear();
    EXPECT_TRUE(vm->LookupVariable("", "q", out));
    EXPECT_EQ(out, (std::map<std::string, double>{{"q.w", 1}, {"q.x", 2}, {"q.y", 3}, {"q.z", 4}}));
    out.clear();
    EXPECT_TRUE(vm->LookupVariable("", "m", out));
    // Checked before the lookups below, since operator[] adds an entry for a name that is missing.
    EXPECT_EQ(out.size(), 16u);
    EXPECT_EQ(out["m.11"], 1);
    EXPECT_EQ(out["m.24"], 8);
    EXPECT_EQ(out["m.41"], 4);
    EXPECT_EQ(out["m.44"], 1);
    // Spots and attributes have no components to list: the lookup returns false and still leaves
    // the bare name with 0.
    for (const char* name : {"s", "a"})
    {
        out.clear();
        EXPECT_FALSE(vm->LookupVariable("", name, out));
        EXPECT_EQ(out, (std::map<std::string, double>{{name, 0}}));
    }
}

TEST_F(VMTest, CollectedValuesGiveTheirBlocksBack)
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    // Each pass makes two vectors, the new one and its product with 2, so 1000 passes and keep
    // take 2001 blocks.
    ASSERT_TRUE(vm->ExecuteString("keep = Vector.New() for i = 1, 1000 do local v = Vector.New(i, 0, 0) * 2 "
                                  "local m = Matrix.New() local a = Attributes.New('n' .. i) end"));
    // Holds only as long as the collector has not yet freed the loop's garbage.
    EXPECT_GE(BlocksInUse<Vector>(), 2000u);
    EXPECT_GE(BlocksInUse<AttributeCollection>(), 1000u);
    vm.Reset();
    // Zero includes the block of keep, which was still reachable until the VM went.
    EXPECT_EQ(BlocksInUse<Vector>(), 0u);
    EXPECT_EQ(BlocksInUse<Matrix>(), 0u);
    EXPECT_EQ(BlocksInUse<AttributeCollection>(), 0u);
}
