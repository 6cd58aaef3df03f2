// Enciphered script files found on the search paths, deciphered once per path.
#include "VMTestSupport.h"

#include "ChunkWriter.h"
#include "Core/File/ContentSource.h"
#include "Core/File/Encipher.h"
#include "Core/VM/Lua/lstate.h"
#include "Core/VM/Lua/lzio.h"
#include "Core/VM/ScriptLoader.h"

#include <cstdio>
#include <fstream>

#include <filesystem>

namespace
{
class ScriptLoaderTest : public VMTest
{
protected:
    // Folder names are relative to the test's own folder. They are added in list order with a
    // trailing slash, and that order decides which folder is searched first.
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
    // Only folder b is created, so the search has to get past the first path, a, which does not
    // exist.
    WriteScript("b/boot.ssx", "ran = 'first'");
    GCPtr<PublicVM> vm = VMWithPaths({"a", "b"});
    ASSERT_TRUE(vm->ExecuteFile("boot"));
    EXPECT_EQ(GlobalText(vm, "ran"), "first");
    EXPECT_EQ(GetScriptDecipherCount(), 1);

    // The second run serves the cached text, even though the file changed on disk.
    WriteScript("b/boot.ssx", "ran = 'second'");
    // Clearing the global first means the value read below must come from the second run and not
    // be left over from the first.
    ASSERT_TRUE(vm->ExecuteString("ran = nil"));
    // With or without the extension, the name leads to the same cache entry, so the count stays at
    // 1.
    ASSERT_TRUE(vm->ExecuteFile("boot.ssx"));
    EXPECT_EQ(GlobalText(vm, "ran"), "first");
    EXPECT_EQ(GetScriptDecipherCount(), 1);

    // The file must still be there.
    std::filesystem::remove(Folder() / "b/boot.ssx");
    // Cached text does not stand in for a deleted file: existence is checked on each run. The
    // message quotes the name as the caller gave it, without the extension.
    EXPECT_FALSE(vm->ExecuteFile("boot"));
    EXPECT_TRUE(myTraces.Has("VM::Error executing file boot, file does not exist."));
}

TEST_F(ScriptLoaderTest, SearchPathsAreTriedInOrder)
{
    WriteScript("a/tool.ssx", "which = 'a'");
    WriteScript("b/tool.ssx", "which = 'b'");
    // The name asked for below is x.ssx.y.ssx. Its first .ssx sits in the middle, so the loader
    // looks for x.ssx.y.ssx.ssx, which is this file.
    WriteScript("b/x.ssx.y.ssx.ssx", "which = 'appended'");
    // Folder a is given twice, but the list keeps one entry for it, hence the size of 2.
    GCPtr<PublicVM> vm = VMWithPaths({"a", "b", "a"});
    EXPECT_EQ(vm->GetSearchPaths().size(), 2u);
    ASSERT_TRUE(vm->ExecuteFile("tool"));
    EXPECT_EQ(GlobalText(vm, "which"), "a");
    // The extension is appended once more when its first occurrence is not at the end.
    ASSERT_TRUE(vm->ExecuteFile("x.ssx.y.ssx"));
    EXPECT_EQ(GlobalText(vm, "which"), "appended");

    // Search paths belong to one VM. This one has none, so it cannot find tool although the other
    // VM just ran it.
    GCPtr<PublicVM> bare = NewVM();
    EXPECT_FALSE(bare->ExecuteFile("tool"));
}

TEST_F(ScriptLoaderTest, EachSpellingOfAPathIsItsOwnCacheEntry)
{
    WriteScript("a.ssx", "n = 1");
    GCPtr<PublicVM> vm = NewVM();
    // Both paths name the same folder and differ only in the number of slashes. The run finds the
    // script through the first, so its cache key is the single-slash spelling.
    vm->AddSearchPath(Folder().string() + "/");
    vm->AddSearchPath(Folder().string() + "//");
    ASSERT_TRUE(vm->ExecuteFile("a"));
    // Same spelling as the run used, so the text comes from the cache and the count stays at 1.
    EXPECT_EQ(ReadScriptText(Path("a.ssx")), "n = 1");
    EXPECT_EQ(GetScriptDecipherCount(), 1);
    // The key is the path text, not the file it leads to, so the double slash causes a second
    // decipherment.
    EXPECT_EQ(ReadScriptText(Folder().string() + "//a.ssx"), "n = 1");
    EXPECT_EQ(GetScriptDecipherCount(), 2);
    // The first entry is still there after the second was added, so the count does not move.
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
    // XOR with a non-zero value is certain to change the byte, so the enciphered data is really
    // damaged.
    enciphered[enciphered.size() / 2] ^= 0x5a;
    WritePlain("damaged.ssx", enciphered);
    WritePlain("plain.ssx", "plain = 1");
    GCPtr<PublicVM> vm = NewVM();
    vm->AddSearchPath(Folder().string() + "/");
    // The names serve twice, as file name and as the global that script would set. A global that
    // is still nil therefore shows that nothing ran.
    for (const char* name : {"damaged", "plain"})
    {
        myTraces.Clear();
        EXPECT_FALSE(vm->ExecuteFile(name)) << name;
        EXPECT_TRUE(myTraces.Has("Error executing script: Script file '")) << myTraces.Errors();
        EXPECT_EQ(GlobalText(vm, name), "nil");
        // Not cached: the next attempt reads and fails again.
        EXPECT_FALSE(vm->ExecuteFile(name));
    }
    // Failed attempts do not count. Two files tried twice each make four failures, and the counter
    // stays at 0.
    EXPECT_EQ(GetScriptDecipherCount(), 0);
    // A direct read throws, whereas ExecuteFile turns the same failure into a trace and a false
    // result.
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

TEST_F(ScriptLoaderTest, APrecompiledChunkRunsOnlyFromADecipheredFile)
{
    // The VM has to exist first, because the shared state is open only while some VM is alive.
    GCPtr<PublicVM> vm = NewVM();
    lua_State* L = VM::ourState;
    const char source[] = "function twice(x) return x * 2 end\nprecompiled = twice(21)";
    // The length leaves out the literal's terminating zero, which would otherwise be part of the
    // source.
    ASSERT_EQ(lua_loadbuffer(L, source, sizeof(source) - 1, "=chunk"), 0);
    // The prototype is read from the closure on top of the stack, so this must happen before the
    // pop takes away the reference that keeps the closure alive.
    const std::string chunk = WriteChunk(clvalue(L->top - 1)->f.l);
    lua_pop(L, 1);
    // Lua recognizes a binary chunk by this first byte.
    ASSERT_EQ(chunk[0], '\x1b');

    WriteScript("compiled.ssx", chunk);
    vm->AddSearchPath(Folder().string() + "/");
    ASSERT_TRUE(vm->ExecuteFile("compiled")) << myTraces.Errors();
    EXPECT_EQ(GlobalText(vm, "precompiled"), "42");

    // Handed in as text, the same bytes are refused.
    ASSERT_TRUE(vm->ExecuteString("precompiled = nil"));
    // lua_setglobal writes to the current globals, so the VM must be active for the script below
    // to see the value.
    VM::PushActive(vm);
    // The length is passed explicitly because a binary chunk can contain zero bytes.
    lua_pushlstring(L, chunk.data(), chunk.size());
    lua_setglobal(L, "bytes");
    VM::PopActive();
    // Both ways in are tried, dostring inside a script and the chunk passed straight to
    // ExecuteString. The global stays nil, so neither ran it.
    EXPECT_FALSE(vm->ExecuteString("dostring(bytes)"));
    EXPECT_TRUE(myTraces.Has("`dostring' cannot run pre-compiled code")) << myTraces.Errors();
    EXPECT_FALSE(vm->ExecuteString(chunk));
    EXPECT_EQ(GlobalText(vm, "precompiled"), "nil");
}

TEST_F(ScriptLoaderTest, ADamagedPrecompiledChunkIsAnError)
{
    // The signature sends the text down the binary route, where the rest fails to load. The run
    // afterwards shows that the VM is still usable.
    WriteScript("binary.ssx", std::string("\x1bLua") + "\x40\x01\x04\x04\x04 garbage");
    GCPtr<PublicVM> vm = NewVM();
    vm->AddSearchPath(Folder().string() + "/");
    EXPECT_FALSE(vm->ExecuteFile("binary"));
    EXPECT_NE(myTraces.Errors().find("Sprock script error"), std::string::npos);
    EXPECT_TRUE(vm->ExecuteString("still = 1"));
}

TEST_F(ScriptLoaderTest, TheReaderServesTheRecordedPathInPiecesOf256)
{
    // 5 + 251 + 1 = 257, one character more than a piece holds, so the second piece is the newline
    // alone.
    const std::string text = "n = 1" + std::string(251, ' ') + "\n"; // 257 characters
    WriteScript("long.ssx", text);
    WritePlain("other.txt", "not a script");
    GCPtr<PublicVM> vm = NewVM();
    // Running the file is what records its path for ScriptChunkReader, so it must come before the
    // stream is read.
    ASSERT_EQ(RunScriptFile(VM::ourState, Path("long.ssx")), 0);

    // A stream over another file still serves the recorded path's text.
    std::FILE* file = std::fopen(Path("other.txt").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ZIO stream;
    luaZ_Fopen(&stream, file, "@other");
    // The stream is set up for ordinary file reading first, then its refill function is replaced.
    stream.filbuf = ScriptChunkReader;
    EXPECT_EQ(zgetc(&stream), 'n');
    // The first read fetched 256 characters and used one, which leaves 255.
    EXPECT_EQ(stream.n, 255u);
    // Pretending the piece is used up forces a refill, which brings the 257th character.
    stream.n = 0;
    EXPECT_EQ(zgetc(&stream), '\n');
    EXPECT_EQ(stream.n, 0u);
    EXPECT_EQ(zgetc(&stream), EOZ);
    EXPECT_TRUE(std::feof(file));
    std::fclose(file);
}

TEST_F(ScriptLoaderTest, AMissingKeyFileFailsUntilItIsThere)
{
    WriteScript("k.ssx", "k = 1");
    // Points the setting at a file that does not exist yet, replacing the key that SetUp chose.
    Config::SetValue<std::string>(kKeyFileSetting, Path("later.eoo"));
    GCPtr<PublicVM> vm = NewVM();
    vm->AddSearchPath(Folder().string() + "/");
    EXPECT_FALSE(vm->ExecuteFile("k"));
    EXPECT_THROW(ReadScriptText(Path("k.ssx")), Exception);
    // The failure is not remembered: once the key is in place, the same VM runs the script with no
    // reset.
    std::filesystem::copy_file(TestPrivateKeyFile(), Path("later.eoo"));
    EXPECT_TRUE(vm->ExecuteFile("k"));
    EXPECT_EQ(GlobalText(vm, "k"), "1");
}

TEST_F(ScriptLoaderTest, ReadScriptFileDropsCarriageReturns)
{
    // Both line ends lose their carriage return, so 14 characters become 12.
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
    // DoFile takes a full path and uses no search path. A missing file gives false.
    EXPECT_FALSE(VM::DoFile(Path("missing.ssx")));
    // With no VM active the master globals are current, so the VM is activated to make the
    // assignment land in its own table.
    VM::PushActive(vm);
    EXPECT_TRUE(VM::DoFile(Path("do.ssx")));
    VM::PopActive();
    EXPECT_EQ(GlobalText(vm, "done"), "1");
}

// Staged content runs from a copy; its errors name the file in the user's folder, whole.
TEST_F(ScriptLoaderTest, ErrorsNameTheUsersOwnFileWhenTheContentWasStaged)
{
    const std::string deep = "a folder with a long name, longer than a syntax error used to quote/s";
    WriteScript("Run/" + deep + "/bad.ssx", "local x = 1\nx = x + nil\n");
    WriteScript("Run/" + deep + "/broken.ssx", "function Broken(\n");
    std::filesystem::create_directories(Folder() / "Mine" / deep);
    for (const char* name : {"bad.ssx", "broken.ssx"})
        std::ofstream(Path("Mine/" + deep + "/" + name)) << "the user's plain text";
    WriteContentSource(Path("Run"), Path("Mine"));
    LoadContentSource(Path("Run"));
    GCPtr<PublicVM> vm = VMWithPaths({"Run/" + deep});
    EXPECT_FALSE(vm->ExecuteFile("bad"));
    EXPECT_NE(myTraces.Errors().find("\n" + Path("Mine/" + deep) + "/bad.ssx, line 2"), std::string::npos)
        << myTraces.Errors();
    myTraces.Clear();
    EXPECT_FALSE(vm->ExecuteFile("broken"));
    EXPECT_NE(myTraces.Errors().find("at line 2 in file `" + Path("Mine/" + deep) + "/broken.ssx'"),
              std::string::npos)
        << myTraces.Errors();
    // The mapping outlives the VM, so it is dropped here to keep it from renaming paths in later
    // tests. The checks above are not fatal, so this line is reached even when one fails.
    ForgetContentSource();
}

TEST_F(ScriptLoaderTest, ARuntimeErrorCarriesATracebackOfTheScriptFrames)
{
    WriteScript("s/deep.ssx",
                "function Inner(t)\n  return t.missing.field\nend\n"
                "function Outer()\n  return Inner({})\nend\n"
                "function Down(n)\n  if n == 0 then return Outer() end\n  return Down(n - 1)\nend\n"
                "Outer()\n");
    GCPtr<PublicVM> vm = VMWithPaths({"s"});
    EXPECT_FALSE(vm->ExecuteFile("deep"));
    const std::string file = Path("s") + "/deep.ssx";
    EXPECT_NE(myTraces.Errors().find("\nTraceback, innermost call first:\n  " + file +
                                     ", line 2, in Inner\n  " + file + ", line 5, in Outer\n  " + file +
                                     ", line 11, in the main chunk\n"),
              std::string::npos)
        << myTraces.Errors();

    // A deep one is cut short, and says by how much.
    myTraces.Clear();
    ASSERT_TRUE(vm->ExecuteString("function Start() return Down(20) end"));
    EXPECT_FALSE(vm->ExecuteString("Start()"));
    std::string errors = myTraces.Errors();
    // Inner, Outer, 21 of Down, Start and the chunk: 8 of them shown.
    EXPECT_NE(errors.find("  ... and 17 more"), std::string::npos) << errors;
    EXPECT_NE(errors.find(file + ", line 9, in Down"), std::string::npos) << errors;

    // One script frame is the line the report has already.
    myTraces.Clear();
    // Only the chunk itself is running, so there is a single frame and no traceback is added.
    EXPECT_FALSE(vm->ExecuteString("local x = nil; return x.y"));
    EXPECT_EQ(myTraces.Errors().find("Traceback"), std::string::npos) << myTraces.Errors();
}
