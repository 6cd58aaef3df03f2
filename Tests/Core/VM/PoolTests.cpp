// Where the core's objects live: the fixed-block pools, sized for this platform's objects,
// and the controls that size their reservations.
#include "VMTestSupport.h"

#include "Core/Foundation/MemoryManager.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/Lua/LuaMemoryPatch.h"

namespace
{
class PoolTest : public VMTest
{
protected:
    static const void* OwnerOf(const void* block) { return *(static_cast<const void* const*>(block) - 1); }

    // The global's value in the VM's own globals.
    static TObject Global(const GCPtr<PublicVM>& vm, const char* name)
    {
        return CoreRawGetString(VM::ourState, vm->GetGlobals(), name);
    }
};

TEST_F(PoolTest, TablesStringsClosuresAndPrototypesComeFromTheirPools)
{
    GCPtr<PublicVM> vm = NewVM();
    MemoryManager* records = LuaMemoryPoolFor(kTStringRequestSize);
    MemoryManager* protos = LuaMemoryPoolFor(kProtoRequestSize);
    ASSERT_NE(records, nullptr);
    ASSERT_NE(protos, nullptr);
    unsigned int recordsInUse = records->GetInUse();
    // The text whose string makes a request of the pool's block size.
    const std::string pooledText(kTStringRequestSize - offsetof(TString, str) - 1, 'q');
    ASSERT_TRUE(vm->ExecuteString("t = {} s = '" + pooledText + "' function f(x) return x end"));
    EXPECT_GE(records->GetInUse(), recordsInUse + 3);

    TObject table = Global(vm, "t");
    TObject text = Global(vm, "s");
    TObject function = Global(vm, "f");
    ASSERT_EQ(ttype(&table), LUA_TTABLE);
    ASSERT_EQ(ttype(&text), LUA_TSTRING);
    ASSERT_EQ(ttype(&function), LUA_TFUNCTION);
    EXPECT_EQ(OwnerOf(hvalue(&table)), records);
    EXPECT_EQ(OwnerOf(tsvalue(&text)), records);
    EXPECT_EQ(OwnerOf(clvalue(&function)), records);
    EXPECT_EQ(OwnerOf(clvalue(&function)->f.l), protos);

    // Both reserved when the state was made, at this platform's block sizes.
    EXPECT_EQ(records->GetBlockSize(), kTStringRequestSize);
    EXPECT_EQ(records->GetName(), "SizeBasedMemoryManagement: " + std::to_string(kTStringRequestSize));
    EXPECT_GT(protos->GetReserveCount(), 0u);
}

TEST_F(PoolTest, PoolSizeControlsChangeWhatIsReserved)
{
    GCPtr<PublicVM> vm = NewVM();
    MemoryManager* records = LuaMemoryPoolFor(kTStringRequestSize);
    MemoryManager* protos = LuaMemoryPoolFor(kProtoRequestSize);
    MemoryManager* numbers = LuaMemoryPoolFor(kNumberRequestSize);
    const int userData = VM::GetUserDataPoolSize();

    EXPECT_EQ(VM::SetStringPoolSize(3000), 3000);
    EXPECT_EQ(records->GetReserveCount(), static_cast<unsigned int>(userData + 3000));
    long long reservedBytes = MemoryManager::ourTotalBytes;
    EXPECT_EQ(VM::SetStringPoolSize(4000), 4000);
    EXPECT_EQ(MemoryManager::ourTotalBytes - reservedBytes,
              1000ll * (kTStringRequestSize + kAccountedOwnerWordBytes));

    const int levels = static_cast<int>(protos->GetReserveCount()) - VM::SetFunctionPoolSize(-1);
    EXPECT_EQ(VM::SetFunctionPoolSize(700), 700);
    EXPECT_EQ(protos->GetReserveCount(), static_cast<unsigned int>(700 + levels));
    EXPECT_EQ(numbers->GetReserveCount(), static_cast<unsigned int>(700 + levels));

    // The pools still serve after the change.
    ASSERT_TRUE(vm->ExecuteString("u = {}"));
    TObject table = Global(vm, "u");
    EXPECT_EQ(OwnerOf(hvalue(&table)), records);
    vm.Reset();
    EXPECT_EQ(VM::SetStringPoolSize(0), 0);
}
} // namespace
