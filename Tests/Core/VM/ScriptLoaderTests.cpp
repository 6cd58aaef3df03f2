// Enciphered script files found on the search paths, deciphered once per path.
#include "VMTestSupport.h"

#include "Core/File/Encipher.h"
#include "Core/VM/ScriptLoader.h"

#include <filesystem>

namespace
{
class ScriptLoaderTest : public VMTest
{
protected:
    GCPtr<PublicVM> VMWithPaths(std::initializer_list<std::string> folders)
    {
        GCPtr<PublicVM> vm = NewVM();
        for (const std::string& folder : folders)
            vm->AddSearchPath(Path(folder) + "/");
        return vm;
    }
};
} // namespace

TEST_F(ScriptLoaderTest, RunsAnEncipheredScriptFromTheSearchPathAndCachesItsText)
{
    WriteScript("b/boot.ssx", "ran = 'first'");
    GCPtr<PublicVM> vm = VMWithPaths({"a", "b"});
    ASSERT_TRUE(vm->ExecuteFile("boot"));
    EXPECT_EQ(GlobalText(vm, "ran"), "first");
    EXPECT_EQ(GetScriptDecipherCount(), 1);

    // The second run serves the cached text, even though the file changed on disk.
    WriteScript("b/boot.ssx", "ran = 'second'");
    ASSERT_TRUE(vm->ExecuteString("ran = nil"));
    ASSERT_TRUE(vm->ExecuteFile("boot.ssx"));
    EXPECT_EQ(GlobalText(vm, "ran"), "first");
    EXPECT_EQ(GetScriptDecipherCount(), 1);

    // The file must still be there.
    std::filesystem::remove(Folder() / "b/boot.ssx");
    EXPECT_FALSE(vm->ExecuteFile("boot"));
    EXPECT_TRUE(myTraces.Has("VM::Error executing file boot, file does not exist."));
}

TEST_F(ScriptLoaderTest, SearchPathsAreTriedInOrder)
{
    WriteScript("a/tool.ssx", "which = 'a'");
    WriteScript("b/tool.ssx", "which = 'b'");
    WriteScript("b/x.ssx.y.ssx.ssx", "which = 'appended'");
    GCPtr<PublicVM> vm = VMWithPaths({"a", "b", "a"});
    EXPECT_EQ(vm->GetSearchPaths().size(), 2u);
    ASSERT_TRUE(vm->ExecuteFile("tool"));
    EXPECT_EQ(GlobalText(vm, "which"), "a");
    // The extension is appended once more when its first occurrence is not at the end.
    ASSERT_TRUE(vm->ExecuteFile("x.ssx.y.ssx"));
    EXPECT_EQ(GlobalText(vm, "which"), "appended");

    GCPtr<PublicVM> bare = NewVM();
    EXPECT_FALSE(bare->ExecuteFile("tool"));
}

TEST_F(ScriptLoaderTest, EachSpellingOfAPathIsItsOwnCacheEntry)
{
    WriteScript("a.ssx", "n = 1");
    GCPtr<PublicVM> vm = NewVM();
    vm->AddSearchPath(Folder().string() + "/");
    vm->AddSearchPath(Folder().string() + "//");
    ASSERT_TRUE(vm->ExecuteFile("a"));
    EXPECT_EQ(ReadScriptText(Path("a.ssx")), "n = 1");
    EXPECT_EQ(GetScriptDecipherCount(), 1);
    EXPECT_EQ(ReadScriptText(Folder().string() + "//a.ssx"), "n = 1");
    EXPECT_EQ(GetScriptDecipherCount(), 2);
    ReadScriptText(Path("a.ssx"));
    EXPECT_EQ(GetScriptDecipherCount(), 2);
}

TEST_F(ScriptLoaderTest, ErrorsNameTheChunkByThePathAsGiven)
{
    WriteScript("s/bad.ssx", "local x = 1\nx = x + nil\n");
    GCPtr<PublicVM> vm = VMWithPaths({"s"});
    EXPECT_FALSE(vm->ExecuteFile("bad"));
    std::string errors = myTraces.Errors();
    EXPECT_NE(errors.find("Sprock script error\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("\n" + Path("s") + "/bad.ssx, line 2"), std::string::npos) << errors;
    // The flag was cleared: the next run succeeds.
    WriteScript("s/good.ssx", "ok = 1");
    EXPECT_TRUE(vm->ExecuteFile("good"));
}

TEST_F(ScriptLoaderTest, ADamagedOrPlainScriptIsAnErrorAndIsNotCached)
{
    std::string enciphered = EncipherForTest("damaged = 1");
    enciphered[enciphered.size() / 2] ^= 0x5a;
    WritePlain("damaged.ssx", enciphered);
    WritePlain("plain.ssx", "plain = 1");
    GCPtr<PublicVM> vm = NewVM();
    vm->AddSearchPath(Folder().string() + "/");
    for (const char* name : {"damaged", "plain"})
    {
        myTraces.Clear();
        EXPECT_FALSE(vm->ExecuteFile(name)) << name;
        EXPECT_TRUE(myTraces.Has("Error executing script: Script file '")) << myTraces.Errors();
        EXPECT_EQ(GlobalText(vm, name), "nil");
        // Not cached: the next attempt reads and fails again.
        EXPECT_FALSE(vm->ExecuteFile(name));
    }
    EXPECT_EQ(GetScriptDecipherCount(), 0);
    EXPECT_THROW(ReadScriptText(Path("plain.ssx")), Exception);
}

TEST_F(ScriptLoaderTest, AnEmptyScriptRunsAsAnEmptyChunk)
{
    WriteScript("empty.ssx", "");
    GCPtr<PublicVM> vm = NewVM();
    vm->AddSearchPath(Folder().string() + "/");
    EXPECT_TRUE(vm->ExecuteFile("empty"));
    EXPECT_EQ(ReadScriptText(Path("empty.ssx")), "");
}

TEST_F(ScriptLoaderTest, AScriptFileIsAlwaysSource)
{
    WriteScript("binary.ssx", std::string("\x1bLua") + "\x40\x01\x04\x04\x04 garbage");
    GCPtr<PublicVM> vm = NewVM();
    vm->AddSearchPath(Folder().string() + "/");
    EXPECT_FALSE(vm->ExecuteFile("binary"));
    EXPECT_NE(myTraces.Errors().find("Sprock script error"), std::string::npos);
}

TEST_F(ScriptLoaderTest, AMissingKeyFileFailsUntilItIsThere)
{
    WriteScript("k.ssx", "k = 1");
    Config::SetValue<std::string>(kKeyFileSetting, Path("later.eoo"));
    GCPtr<PublicVM> vm = NewVM();
    vm->AddSearchPath(Folder().string() + "/");
    EXPECT_FALSE(vm->ExecuteFile("k"));
    EXPECT_THROW(ReadScriptText(Path("k.ssx")), Exception);
    std::filesystem::copy_file(TestPrivateKeyFile(), Path("later.eoo"));
    EXPECT_TRUE(vm->ExecuteFile("k"));
    EXPECT_EQ(GlobalText(vm, "k"), "1");
}

TEST_F(ScriptLoaderTest, ReadScriptFileDropsCarriageReturns)
{
    WriteScript("class.ssx", "a = 1\r\nb = 2\r\n");
    std::string text;
    ASSERT_TRUE(VM::ReadScriptFile(Path("class.ssx"), text));
    EXPECT_EQ(text, "a = 1\nb = 2\n");
    EXPECT_EQ(DecipherScript(EncipherForTest("x")), "x");
}

TEST_F(ScriptLoaderTest, DoFileRunsInTheCurrentGlobals)
{
    WriteScript("do.ssx", "done = 1");
    GCPtr<PublicVM> vm = NewVM();
    EXPECT_FALSE(VM::DoFile(Path("missing.ssx")));
    VM::PushActive(vm);
    EXPECT_TRUE(VM::DoFile(Path("do.ssx")));
    VM::PopActive();
    EXPECT_EQ(GlobalText(vm, "done"), "1");
}
