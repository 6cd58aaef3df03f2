// The governor's System functions: memory figures, pools and the collector, folders, copies,
// archive files, the writable roots, the heap dump and the end of the program.
#include "LibrariesTestSupport.h"

#include "Core/File/CustomHeap.h"
#include "Core/File/FileSystem.h"
#include "Core/VM/PublicVM.h"

#include <filesystem>

namespace
{
// Exercises the System functions that report on memory, size pools, handle folders and archives,
// and end the program. The table covers single calls and their errors; the tests after it run
// several calls in one VM and then look at the disk. Paths are relative to the test's folder,
// where scripts may read from "read" and write to "write", and "outside" is neither. HOME is an
// alias each fixture sets for itself, and it decides where home folders and the heap dump go. The
// roots can be changed by a script, so the order of those calls matters.
const ScriptCase kGovernorSystemCases[] = {
    {"System.GetCustomHeapSize(1, 2)", "-1", nullptr},
    {"System.GetMemInfo(0) >= 0 and System.GetMemInfo(0) <= 100", "1", nullptr},
    {"System.GetMemInfo(1.7) == System.GetMemInfo(1)", "1", nullptr},
    {"System.GetMemInfo(1) > 0 and System.GetMemInfo(2) > 0 and System.GetMemInfo(3) > 0", "1", nullptr},
    {"System.GetMemInfo(4) > 0 and System.GetMemInfo(5) > 0 and System.GetMemInfo(6) > 0", "1", nullptr},
    {"System.GetMemInfo(2) <= System.GetMemInfo(1)", "1", nullptr},
    {"System.GetMemInfo(7)", "nil", nullptr},
    {"System.GetMemInfo(-1)", "nil", nullptr},
    {"System.GetMemInfo('1')", nullptr, "Invalid argument 1."},
    {"System.GetMemInfo()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
    {"System.Crash()", nullptr, "VM::Unknown error from VM."},

    {"System.SetGC(1.5, 3, 7.5)", "7.5", nullptr},
    {"System.SetGC(20, 20, 20)", "20", nullptr},
    {"System.SetGC(0, 20, 20)", "false", nullptr},
    {"System.SetGC(20, 20, 0.5)", "false", nullptr},
    {"System.SetGC(1, 1)", nullptr, "Invalid number of arguments, 3 expected, 2 got."},
    {"System.SetGC(1, '1', 1)", nullptr, "Invalid argument 2."},
    {"System.SetMessagePoolSize(12)", "12", nullptr},
    {"System.SetMessagePoolSize(-5) == System.SetMessagePoolSize(1e12)", "1", nullptr},
    {"System.SetMessageStackSize(10)", "10", nullptr},
    {"System.SetMessageStackSize(-3)", "10", nullptr},
    {"System.SetMessageStackSize(1e12)", "10", nullptr},
    {"System.SetFunctionPoolSize(-1) == System.SetFunctionPoolSize(1e12)", "1", nullptr},
    {"System.SetStringPoolSize(-1) == System.SetStringPoolSize(-1)", "1", nullptr},
    {"System.SetStringPoolSize('1')", nullptr, "Invalid argument 1."},

    {"System.CreateDirectory('write/new')", "nil", nullptr},
    {"System.CreateDirectory('write')", nullptr,
     "Invalid destination write: Must be in a subdir of allowed destination paths."},
    {"System.CreateDirectory('write/a/b/c')", nullptr,
     "Couldn't find or make directory\nTried: write/a/b/c (No such file or directory)"},
    {"System.CreateDirectory('read/new')", nullptr,
     "Invalid destination read/new: Must be in a subdir of allowed destination paths."},
    {"System.CreateDirectory(1)", nullptr, "Invalid argument 1."},
    {"System.RemoveDirectory('write/none')", "false", nullptr},
    {"System.RemoveDirectory('outside')", nullptr,
     "Invalid destination outside: Must be in a subdir of allowed destination paths."},
    {"System.Copy('read/a.txt', 'write/b.txt')", nullptr, "Invalid number of arguments, 3 expected, 2 got."},
    {"System.Copy('read/a.txt', 'write/b.txt', '0')", nullptr, "Invalid argument 3."},
    {"System.Copy('outside/a.txt', 'write/b.txt', 0)", nullptr,
     "Invalid source outside/a.txt: Must be in a subdir of allowed source paths."},
    {"System.Copy('read/a.txt', 'outside/b.txt', 0)", nullptr,
     "Invalid destination outside/b.txt: Must be in a subdir of allowed destination paths."},
    {"System.CopyDirectory('read', 'write/../outside', 0)", nullptr,
     "Invalid destination write/../outside: Directory repostitioning not permitted."},
    {"System.DeleteFile('read/a.txt')", nullptr,
     "Invalid destination read/a.txt: Must be in a subdir of allowed destination paths."},
    {"System.ArchiveFile('read/a.txt', 'write/a.arc', 'key')", nullptr,
     "Invalid number of arguments, 4 expected, 3 got."},
    {"System.ArchiveFile('read/a.txt', 'write/a.arc', 1, 'd')", nullptr, "Invalid argument 3."},
    {"System.ArchiveFile('outside/a.txt', 'write/a.arc', '', '')", nullptr,
     "Invalid source outside/a.txt: Must be in a subdir of allowed source paths."},
    {"System.UnarchiveFile('read/a.txt', 'write/a.txt', '')", nullptr, "RQ0002: Not a Wendax archive"},
    {"System.UnarchiveFile('read/none.arc', 'write/a.txt', '')", nullptr,
     "Archive file read/none.arc: cannot be opened: No such file or directory"},
    {"System.AddValidWriteSubdir('outside')", nullptr,
     "Invalid destination outside: Must be in a subdir of allowed destination paths."},
    {"System.RemoveValidWritePath('read')", nullptr,
     "Invalid destination read: Must be in a subdir of allowed destination paths."},
    {"System.Exit(1, 2)", nullptr, "Invalid number of arguments, 0, 1,  expected, 2 got"},
    {"System.Exit(5)", nullptr, "Invalid argument 1."},
    {"System.CreateHomeDirectory('../escape')", nullptr,
     "Invalid destination write/../escape: Directory repostitioning not permitted."},
};

class GovernorSystemCases : public LibraryCaseTest
{
protected:
    void SetUp() override
    {
        LibraryCaseTest::SetUp();
        // HOME is the write root itself here, so the row for '../escape' reports the joined path
        // write/../escape.
        FileSystem::DefinePathAlias("HOME", "write");
        // A real file that is no archive, so that unpacking it fails on its contents and not on
        // opening it.
        Write("read/a.txt", "a");
    }
};

TEST_P(GovernorSystemCases, Case)
{
    CheckCase(GetParam());
}

// The rows run as separate tests, each with its own SetUp, so a file left by one row is not an
// input to the next.
INSTANTIATE_TEST_SUITE_P(GovernorSystem, GovernorSystemCases, ::testing::ValuesIn(kGovernorSystemCases));

class GovernorSystemTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        FileSystem::DefinePathAlias("HOME", "write/home");
        // The folder must exist beforehand, as a script's CreateDirectory does not make missing
        // parents.
        std::filesystem::create_directories(Folder() / "write/home");
    }
    // Takes the same relative path as the script calls and is true for files and folders alike.
    bool Exists(const std::string& relative) const { return std::filesystem::exists(Folder() / relative); }
};

TEST_F(GovernorSystemTest, FoldersAreMadeAndRemovedWithinTheWritableRoots)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(vm->ExecuteString("System.CreateDirectory('write/made')"));
    EXPECT_TRUE(std::filesystem::is_directory(Folder() / "write/made"));
    // Puts a file two levels down, so the removal has to empty the tree and not just delete an
    // empty folder.
    Write("write/made/deep/file.txt", "x");
    EXPECT_EQ(Eval(vm, "System.RemoveDirectory('write/made')"), "1");
    EXPECT_FALSE(Exists("write/made"));
    Write("write/file.txt", "x");
    // A path of the wrong kind inside a root gives false, while a path outside the roots is an
    // error.
    EXPECT_EQ(Eval(vm, "System.RemoveDirectory('write/file.txt')"), "false") << "a file is no folder";
    EXPECT_TRUE(Exists("write/file.txt"));

    Write("write/tree/a/b.txt", "b");
    // DeleteFile takes a folder too and removes it with what is in it.
    ASSERT_TRUE(vm->ExecuteString("System.DeleteFile('write/file.txt') System.DeleteFile('write/tree')"));
    EXPECT_FALSE(Exists("write/file.txt"));
    EXPECT_FALSE(Exists("write/tree"));
    Write("read/keep.txt", "k");
    // "read" is a root for reading only, so the call fails and the file stays.
    EXPECT_FALSE(vm->ExecuteString("System.DeleteFile('read/keep.txt')"));
    EXPECT_TRUE(Exists("read/keep.txt"));
}

TEST_F(GovernorSystemTest, TheHomeFolderIsMadeOnceUnderHomeOrAsNamedInStudioMode)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    EXPECT_EQ(Eval(vm, "System.CreateHomeDirectory('Worlds')"), "write/home/Worlds");
    EXPECT_TRUE(std::filesystem::is_directory(Folder() / "write/home/Worlds"));
    // A folder that is already there is no error; the same path comes back, so callers may ask for
    // it at each start.
    EXPECT_EQ(Eval(vm, "System.CreateHomeDirectory('Worlds')"), "write/home/Worlds");

    // From here on the name is used as given and HOME is not put in front of it.
    SetConfigBool("studio_mode", true);
    EXPECT_EQ(Eval(vm, "System.CreateHomeDirectory('Studio')"), "<error>") << "the current folder is no root";
    EXPECT_FALSE(Exists("Studio"));
    // Makes the current folder a writable root, which is what the same call lacked just before.
    FileSystem::AddValidWritePath(".");
    EXPECT_EQ(Eval(vm, "System.CreateHomeDirectory('Studio')"), "Studio");
    EXPECT_TRUE(std::filesystem::is_directory(Folder() / "Studio"));
    // The result is the path as named, without write/home in front.
    EXPECT_EQ(Eval(vm, "System.CreateHomeDirectory('write/Deeper')"), "write/Deeper");
}

TEST_F(GovernorSystemTest, CopiesLeaveExistingFilesAndSkipCvsFolders)
{
    Write("read/src/a.txt", "new a");
    Write("read/src/deep/deeper/b.txt", "b");
    // Two spellings at two depths, CVS and cvs, are to be skipped, while Cvs2 further down must be
    // copied: the whole name is compared, without regard to case.
    Write("read/src/CVS/Entries", "cvs");
    Write("read/src/deep/cvs/Root", "cvs");
    Write("read/src/deep/Cvs2/kept.txt", "kept");
    Write("write/dst/a.txt", "old a");
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(vm->ExecuteString("System.CopyDirectory('read/src', 'write/dst', 0)"));
    // The target had this file already, so its old contents stay while the missing files around it
    // are added.
    EXPECT_EQ(Read("write/dst/a.txt"), "old a");
    EXPECT_EQ(Read("write/dst/deep/deeper/b.txt"), "b");
    EXPECT_EQ(Read("write/dst/deep/Cvs2/kept.txt"), "kept");
    EXPECT_FALSE(Exists("write/dst/CVS"));
    EXPECT_FALSE(Exists("write/dst/deep/cvs"));

    // The single-file copy behaves alike: an existing target is left as it is and the call still
    // succeeds, and a missing one is created.
    ASSERT_TRUE(vm->ExecuteString("System.Copy('read/src/a.txt', 'write/dst/a.txt', 1)"
                                  " System.Copy('read/src/a.txt', 'write/fresh.txt', 1)"));
    EXPECT_EQ(Read("write/dst/a.txt"), "old a");
    EXPECT_EQ(Read("write/fresh.txt"), "new a");

    // A copy into itself stops instead of copying its own copy for ever.
    ASSERT_TRUE(vm->ExecuteString("System.CopyDirectory('write/dst', 'write/dst/inner', 0)"));
    // The call above returned without an error, so the missing folder is the only sign that
    // nothing was copied.
    EXPECT_FALSE(Exists("write/dst/inner"));
}

TEST_F(GovernorSystemTest, ArchiveFilesComeBackByteForByteWithTheirKey)
{
    std::string bytes;
    // Since 251 is prime, the values 0 to 250 each come once in every 251 bytes, starting 0, 138,
    // 25, so zero bytes and bytes above 127 are included. The largest product is about 1.58
    // billion, which still fits an int; beyond some 271000 passes it would overflow.
    for (int i = 0; i < 200000; ++i)
        bytes += static_cast<char>((i * 7919) % 251);
    Write("read/data.bin", bytes);
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(
        vm->ExecuteString("System.ArchiveFile('read/data.bin', 'write/keyed.arc', 'a key', 'keyed data')"
                          " System.ArchiveFile('read/data.bin', 'write/plain.arc', '', 'plain data')"
                          " System.UnarchiveFile('write/keyed.arc', 'write/keyed.bin', 'a key')"
                          " System.UnarchiveFile('write/plain.arc', 'write/plain.bin', '')"));
    // Compared with == inside EXPECT_TRUE, so a failure does not print 200000 bytes twice.
    EXPECT_TRUE(Read("write/keyed.bin") == bytes);
    EXPECT_TRUE(Read("write/plain.bin") == bytes);
    EXPECT_EQ(Eval(vm, "System.IsArchive('write/keyed.arc')"), "1");
    // The description stands in the archive as readable text with a line end after it.
    EXPECT_NE(Read("write/plain.arc").find("plain data\n"), std::string::npos);
    // The wrong key is noticed when the unpacked stream makes no sense, so the report speaks of an
    // inflate error.
    EXPECT_FALSE(vm->ExecuteString("System.UnarchiveFile('write/keyed.arc', 'write/wrong.bin', 'other')"));
    EXPECT_TRUE(
        Reported("Archive file write/keyed.arc: RQ0005: zlib inflate error reading compressed stream: "
                 "wrong key"))
        << AllTraces();
    // The target must not exist after the failure, so a caller can't take partial output for the
    // file.
    EXPECT_FALSE(Exists("write/wrong.bin"));

    // Keys shorter and longer than the cipher's own; a copy cut short gives no file at all.
    const std::string longKey(200, 'L');
    ASSERT_TRUE(vm->ExecuteString(
        "System.ArchiveFile('read/data.bin', 'write/short.arc', 'ab', '')"
        " System.UnarchiveFile('write/short.arc', 'write/short.bin', 'ab')"
        " System.ArchiveFile('read/data.bin', 'write/long.arc', '" +
        longKey + "', '') System.UnarchiveFile('write/long.arc', 'write/long.bin', '" + longKey + "')"))
        << AllTraces();
    EXPECT_TRUE(Read("write/short.bin") == bytes);
    EXPECT_TRUE(Read("write/long.bin") == bytes);
    std::string whole = Read("write/long.arc");
    // Cuts off the last 16 bytes and leaves the beginning as it was.
    Write("write/cut.arc", whole.substr(0, whole.size() - 16));
    // The key is the right one, so the error has to be the one for a stream that ends early and
    // not the one for a wrong key.
    EXPECT_FALSE(
        vm->ExecuteString("System.UnarchiveFile('write/cut.arc', 'write/cut.bin', '" + longKey + "')"));
    EXPECT_TRUE(Reported("Archive file write/cut.arc: RQ0007: decompression stream ended before expected: "
                         "the archive is truncated"))
        << AllTraces();
    EXPECT_FALSE(Exists("write/cut.bin"));

    // A source that cannot be opened is an error that names it, not an empty archive.
    Write("write/empty.arc", "kept");
    EXPECT_FALSE(vm->ExecuteString("System.ArchiveFile('read/none.bin', 'write/empty.arc', '', '')"));
    EXPECT_TRUE(Reported(
        "Archive file write/empty.arc: Unable to open file 'read/none.bin': No such file or directory"))
        << AllTraces();
    // The earlier contents show that the target is not emptied before the source has been opened.
    EXPECT_EQ(Read("write/empty.arc"), "kept");
}

TEST_F(GovernorSystemTest, ANarrowerWriteRootOutlivesTheRootItCameFrom)
{
    std::filesystem::create_directories(Folder() / "write/sub");
    GCPtr<PublicVM> vm = LibrariesVM();
    // The order matters: the narrower root can be added only while 'write' is still a root, as the
    // refusal further down shows. Once added, it stands by itself and does not go with the wider
    // one.
    ASSERT_TRUE(vm->ExecuteString("System.AddValidWriteSubdir('write/sub')"
                                  " System.RemoveValidWritePath('write')"));
    EXPECT_TRUE(vm->ExecuteString("Bin.WriteFile('write/sub/x.bin', Bin.New() + 'x')"));
    // The folder is still there, but it is no longer below a root, so the write fails.
    EXPECT_FALSE(vm->ExecuteString("Bin.WriteFile('write/y.bin', Bin.New() + 'y')"));
    EXPECT_FALSE(Exists("write/y.bin"));
    EXPECT_FALSE(vm->ExecuteString("System.AddValidWriteSubdir('write')")) << "no longer under a root";
    EXPECT_TRUE(vm->ExecuteString("System.RemoveValidWritePath('write/sub')"));
    // With both removed the list is empty and no folder is left for scripts to write to.
    EXPECT_TRUE(FileSystem::GetValidWritePaths().empty());
}

TEST_F(GovernorSystemTest, TheHeapDumpGoesToItsSettingWithinTheWritableRoots)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    // The setting is not there yet, so the dump goes to evildebug.csv under HOME, which this
    // fixture put at write/home. The three arguments make no difference to the call's success.
    ASSERT_TRUE(vm->ExecuteString("System.DumpEvilDebug(1, 2, 3)"));
    EXPECT_EQ(Read("write/home/evildebug.csv"), "Enable this at compile time in CustomHeap");
    // Setting the path succeeds although it lies outside the roots; the check comes when the dump
    // is made.
    ASSERT_TRUE(vm->ExecuteString("Config.Set('evildebug', 'outside/evil.csv')"));
    EXPECT_EQ(Eval(vm, "System.DumpEvilDebug()"), "<error>");
    EXPECT_TRUE(
        Reported("Invalid destination outside/evil.csv: Must be in a subdir of allowed destination paths."));
    EXPECT_FALSE(Exists("outside/evil.csv"));
}

TEST_F(GovernorSystemTest, ExitWithAMessageShowsItAndReturns)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    // The percent signs must come through unchanged: the message is shown as text and not used as
    // a format. The nil shows that the call returned and the program went on.
    EXPECT_EQ(Eval(vm, "System.Exit('100% done, %s')"), "nil");
    // An ASSERT, because the next line reads element 0 and there must be one.
    ASSERT_EQ(ourDialogTexts.size(), 1u);
    EXPECT_EQ(ourDialogTexts[0], "100% done, %s");
}

TEST_F(GovernorSystemTest, ExitWithoutAMessageEndsTheProcessAtOnce)
{
    // In this style the child process starts the test program anew and runs only this test, which
    // avoids forking a process that may have threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The VM is made inside the statement, so it exists only in the child that ends. An exit
    // status keeps its low eight bits, so a code of -1 would also arrive as 255.
    EXPECT_EXIT(
        {
            GCPtr<PublicVM> vm = LibrariesVM();
            vm->ExecuteString("System.Exit()");
        },
        ::testing::ExitedWithCode(255), "");
}

// The pool is static and keeps its size after this VM is gone, so later tests in the same process
// find it as it was left.
TEST_F(GovernorSystemTest, TheMessagePoolKeepsWhatWasReserved)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    EXPECT_EQ(Eval(vm, "System.SetMessagePoolSize(20)"), "20");
    // Asks the pool itself, so the script's answer is not just its argument handed back.
    EXPECT_EQ(PublicVM::Message::GetPool().GetReserveCount(), 20u);
    // A negative size changes nothing and returns the 20 from before.
    EXPECT_EQ(Eval(vm, "System.SetMessagePoolSize(-1)"), "20");
}
} // namespace
