// The shared state, the globals of each VM and the active-VM stack.
#include "VMTestSupport.h"

#include "Core/VM/CoreAccess.h"
#include "Core/VM/Lua/lstate.h"

namespace
{
// Adds nothing to the base; it exists to give these tests a suite name of their own.
class VMLifecycleTest : public VMTest
{
};

// Opening the shared state writes one such line, so the count tells how often it was opened. The
// test is for a prefix, as the rest of the line varies.
int CountStartupTraces(const TraceRecorder& traces)
{
    int count = 0;
    for (const std::string& line : traces.On("debug"))
    {
        if (line.rfind("VM user data type pool: ", 0) == 0)
            count++;
    }
    return count;
}
} // namespace

TEST_F(VMLifecycleTest, TwoVMsShareOneStateAndTheLastOneClosesIt)
{
    GCPtr<PublicVM> a = NewVM();
    lua_State* state = VM::ourState;
    GCPtr<PublicVM> b = NewVM();
    EXPECT_EQ(VM::ourState, state);
    EXPECT_EQ(VM::ourGlobalsCount, 2);
    EXPECT_EQ(CountStartupTraces(myTraces), 1);

    // Each VM has the built-in libraries in a copy of its own.
    for (const GCPtr<PublicVM>& vm : {a, b})
    {
        EXPECT_EQ(Eval(vm, "type(Execute)"), "function");
        EXPECT_EQ(Eval(vm, "type(Number.sin)"), "function");
        EXPECT_EQ(Eval(vm, "type(String.Convert)"), "function");
        EXPECT_EQ(Eval(vm, "type(Table.TypeCheck)"), "function");
    }
    // The second assignment changes a library table. The other VM must not see it, which shows
    // that the tables are copied and not shared.
    ASSERT_TRUE(a->ExecuteString("x = 1; String.mine = 2"));
    EXPECT_EQ(Eval(b, "x"), "nil");
    EXPECT_EQ(Eval(b, "String.mine"), "nil");
    EXPECT_NE(CoreIdentity(a->GetGlobals()), CoreIdentity(b->GetGlobals()));

    // The state lives as long as the last VM, whichever was created first.
    a.Reset();
    EXPECT_EQ(VM::ourState, state);
    b.Reset();
    EXPECT_EQ(VM::ourState, nullptr);
    EXPECT_EQ(VM::ourGlobalsCount, 0);

    GCPtr<PublicVM> c = NewVM();
    // A new state may get the address of the old one, so the pointers are not compared. The second
    // startup trace is the proof that it was opened again.
    EXPECT_NE(VM::ourState, nullptr);
    EXPECT_EQ(CountStartupTraces(myTraces), 2);
    EXPECT_EQ(Eval(c, "x"), "nil");
    EXPECT_EQ(Eval(c, "Number.abs(-2)"), "2");
}

TEST_F(VMLifecycleTest, RunningScriptsDoesNotKeepReleasedVMsAlive)
{
    GCPtr<PublicVM> a = NewVM();
    GCPtr<PublicVM> b = NewVM();
    // The inner ExecuteString runs main from the given text and passes its result back, so y
    // becomes 5.
    ASSERT_TRUE(a->ExecuteString("y = ExecuteString('function main() return 5 end')"));
    EXPECT_EQ(GlobalText(a, "y"), "5");
    ASSERT_TRUE(b->ExecuteString("z = 1"));
    a.Reset();
    b.Reset();
    // A reference left behind by either run, such as a stored result, would keep a VM alive and
    // the state open.
    EXPECT_EQ(VM::ourState, nullptr);
}

TEST_F(VMLifecycleTest, ActivationMakesTheTopVMsGlobalsCurrent)
{
    GCPtr<PublicVM> a = NewVM();
    GCPtr<PublicVM> b = NewVM();
    VM::PushActive(a);
    VM::PushActive(b);
    // The most recent activation wins, and popping it brings back the globals of the one below.
    EXPECT_EQ(VM::GetCurrentVM().Get(), b.Get());
    EXPECT_EQ(CoreIdentity(CoreGetGlobals(VM::ourState)), CoreIdentity(b->GetGlobals()));
    VM::PopActive();
    EXPECT_EQ(VM::GetCurrentVM().Get(), a.Get());
    EXPECT_EQ(CoreIdentity(CoreGetGlobals(VM::ourState)), CoreIdentity(a->GetGlobals()));
    VM::PopActive();
    EXPECT_FALSE(VM::GetCurrentVM().IsValid());
    // An empty stack makes the master globals current, so they are not those of the last VM that
    // ran.
    EXPECT_EQ(CoreIdentity(CoreGetGlobals(VM::ourState)), CoreIdentity(VM::ourMasterGlobals));
    EXPECT_EQ(VM::GetCurrentAs<PublicVM>().Get(), nullptr);
}

TEST_F(VMLifecycleTest, ActivationsDeeperThanTheStackGrowIt)
{
    GCPtr<PublicVM> vm = NewVM();
    int levels = VM::GetMessageStackSize();
    EXPECT_EQ(levels, 10);
    // Thirty activations on a stack of 10 force it to grow. One VM may be active many times over,
    // as long as each push is matched by a pop.
    for (int i = 0; i < 3 * levels; i++)
        VM::PushActive(vm);
    EXPECT_EQ(VM::GetActiveLevel(), 3 * levels);
    EXPECT_GT(VM::GetMessageStackSize(), 3 * levels);
    for (int i = 0; i < 3 * levels; i++)
        VM::PopActive();
    EXPECT_EQ(VM::GetActiveLevel(), 0);

    // Script calls that nest through messages far deeper than the initial stack.
    ASSERT_TRUE(vm->ExecuteString("code = 'function main(code, n) if n == 0 then return 0 end "
                                  "return ExecuteString(code, code, n - 1) + 1 end' "
                                  "depth = ExecuteString(code, code, 15)"));
    EXPECT_EQ(GlobalText(vm, "depth"), "15");
}

TEST_F(VMLifecycleTest, ADestroyedVMCannotBeActivated)
{
    GCPtr<PublicVM> vm = NewVM();
    GCPtr<PublicVM> other = NewVM();
    // A second handle keeps hold of the VM while the first lets go, so the object can be destroyed
    // explicitly through it.
    GCPtr<VM> dead = other;
    other.Reset();
    dead.DeleteObject();
    EXPECT_THROW(VM::PushActive(dead), Exception);
    // The throw comes before the level is raised, so no pop is needed after a failed push.
    EXPECT_EQ(VM::GetActiveLevel(), 0);
}

TEST_F(VMLifecycleTest, StackAndMessageStackSizes)
{
    // No state is open yet, so it is the value 512 itself that is refused.
    EXPECT_FALSE(VM::SetStackSize(512));
    EXPECT_TRUE(VM::SetStackSize(4096));
    {
        GCPtr<PublicVM> vm = NewVM();
        // While a VM is alive the stack size is fixed, so even a valid value is refused.
        EXPECT_FALSE(VM::SetStackSize(8192));
        int levels = VM::GetMessageStackSize();
        // 0 and 1 leave the size alone and return the current one.
        EXPECT_EQ(VM::SetMessageStackSize(0), levels);
        EXPECT_EQ(VM::SetMessageStackSize(1), levels);
        EXPECT_EQ(VM::SetMessageStackSize(10), 10);
        // What remains of the total after the 10 message levels. It has to stay the same when the
        // message stack grows to 20.
        int room = VM::ourPoolTotal - 10;
        EXPECT_EQ(VM::SetMessageStackSize(20), 20);
        EXPECT_EQ(VM::ourPoolTotal, 20 + room);
        EXPECT_EQ(VM::SetFunctionPoolSize(300), 300);
        // 300 + 20: the total is the sum of the function pool and the message stack.
        EXPECT_EQ(VM::ourPoolTotal, 320);
        EXPECT_EQ(VM::SetMessageStackSize(10), 10);

        // Above the first reservation: a pool with blocks in use never shrinks.
        EXPECT_EQ(VM::SetStringPoolSize(2048), 2048);
        EXPECT_EQ(VM::GetStringPoolSize(), 2048);
        EXPECT_EQ(VM::ourState->strt.size, 2048);
        // A negative size changes nothing and returns the current one.
        EXPECT_EQ(VM::SetStringPoolSize(-5), 2048);
        EXPECT_EQ(VM::SetStringPoolSize(16), 2048) << "the pool cannot shrink under live strings";
        EXPECT_EQ(Eval(vm, "String.strlen('still works')"), "11");
    }
    EXPECT_EQ(VM::SetStringPoolSize(0), 0) << "it can once the state has gone";
    // The size set above is static and would otherwise apply to later tests.
    VM::ourStackSize = DEFAULT_STACK_SIZE;
}

TEST_F(VMLifecycleTest, StackDepthCountsCallLevels)
{
    GCPtr<PublicVM> vm = NewVM();
    EXPECT_EQ(VM::GetStackDepth(VM::ourState), 0);
    // Static, so that the lambda can reach it without a capture. A capturing lambda does not
    // convert to the plain function pointer Lua needs.
    static int ourSeen = -1;
    // The function is registered in the globals of the active VM, which is where the script looks
    // for it.
    VM::PushActive(vm);
    VM::RegisterFunction(
        "Depth",
        [](lua_State* L)
        {
            ourSeen = VM::GetStackDepth(L);
            return 0;
        },
        "");
    VM::PopActive();
    ASSERT_TRUE(vm->ExecuteString("function f() Depth() end f()"));
    EXPECT_EQ(ourSeen, 3); // Depth, f and the main chunk
}

TEST_F(VMLifecycleTest, DebuggedVMsRecordTheGlobalsOfEachDepth)
{
    GCPtr<PublicVM> a = NewVM();
    GCPtr<PublicVM> b = NewVM();
    // Recording is switched on before the activations, since records are made as VMs are pushed.
    VM::SetDebugged(true, a);
    EXPECT_TRUE(a->IsDebugged());
    EXPECT_TRUE(VM::ourRecordDepths);
    VM::PushActive(a);
    VM::PushActive(b);
    TObject globals;
    ASSERT_EQ(VM::ourDepthRecords.size(), 2u);
    EXPECT_FALSE(VM::FindStackRecord(0, globals));
    // Both VMs were activated with no script function running between them. Depth 1 answers with
    // the later one, and depth 0 has no record.
    ASSERT_TRUE(VM::FindStackRecord(1, globals));
    EXPECT_EQ(CoreIdentity(globals), CoreIdentity(b->GetGlobals()));
    VM::PopActive();
    VM::PopActive();
    VM::SetDebugged(false, a);
    EXPECT_FALSE(a->IsDebugged());
    // No debugged VM is left, so recording stops and the old record can no longer be found.
    EXPECT_FALSE(VM::ourRecordDepths);
    EXPECT_FALSE(VM::FindStackRecord(1, globals));
}

TEST_F(VMLifecycleTest, GlobalsOfAVMHoldNumbersForTheMonitor)
{
    GCPtr<PublicVM> vm = NewVM();
    ASSERT_TRUE(vm->ExecuteString(
        "speed = 3; tired = false; name = 'x'; pos = { x = 1, y = 2, deeper = { z = 4 } }"));
    std::map<std::string, double> values;
    ASSERT_TRUE(vm->LookupVariable("", "", values));
    EXPECT_EQ(values[".speed"], 3);
    // False is reported as 0 and nested tables become dotted paths. The subscript also yields 0
    // for a missing entry, so this line does not tell the two apart.
    EXPECT_EQ(values[".tired"], 0);
    EXPECT_EQ(values[".pos.x"], 1);
    EXPECT_EQ(values[".pos.deeper.z"], 4);
    for (const auto& [path, value] : values)
    {
        // The built-in library tables are left out of the listing.
        EXPECT_NE(path.rfind(".Number.", 0), 0u) << path;
        EXPECT_NE(path.rfind(".String.", 0), 0u) << path;
    }
    values.clear();
    ASSERT_TRUE(vm->LookupVariable("pos", "deeper", values));
    // Checked before the subscript below, which would add an entry if the key were missing. Paths
    // start at the variable looked up, so pos is not part of them.
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(values["deeper.z"], 4);
    // name holds a string, so there is no table to look into.
    EXPECT_FALSE(vm->LookupVariable("name", "", values));
}
