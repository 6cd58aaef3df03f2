// The plain System library: build texts, clocks and dates, queries within the script roots,
// path variables, the dialog, host texts, gzip files, the browser and the tools.
#include "LibrariesTestSupport.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Clock.h"
#include "Platform/Dialogs/FileChooser.h"
#include "Platform/Host/Machine.h"
#include "Platform/Host/Process.h"
#include "Platform/Window/Cursor.h"
#include "Vozeru/Libraries/SystemLibrary.h"
#include "Vozeru/Libraries/SystemLibrary/SystemTexts.h"

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace
{
// Joins the entries of a list with spaces, from index 1 up to the first nil. An empty list becomes
// '', which is how the table tells "found nothing" from an error.
const char* const kSystemHelpers = R"(
function Names(t)
    local text = ''
    local i = 1
    while t[i] ~= nil do
        if i > 1 then text = text .. ' ' end
        text = text .. t[i]
        i = i + 1
    end
    return text
end
)";

// The build functions accept and ignore extra arguments, the date functions do not, and an
// explicit nil counts as one. A date text has 24 characters, so no line end. The last argument of
// GetDirectoryContents picks files with 1, folders with 2 and both with 3; 2.9 counts as 2.
// Patterns and sorting ignore case. A folder that does not exist gives an empty list, one outside
// the roots an error. GetFilename refuses three arguments because a filter's name needs its
// pattern.
const ScriptCase kSystemCases[] = {
    {"System.BuildString(1, 2)", "Build 7, test, here", nullptr},
    {"System.BuildNumber('x')", "7", nullptr},
    {"System.RealTime(1) >= 0", "1", nullptr},
    {"System.AbsoluteTime(1) > 1600000000", "1", nullptr},
    {"System.StopageTime(1)", "0", nullptr},
    {"String.strlen(System.DateTimeString())", "24", nullptr},
    {"String.strlen(System.GMDateTimeString())", "24", nullptr},
    {"System.DateTimeString(1)", nullptr, "Invalid number of arguments, 0 expected, 1 got."},
    {"System.GMDateTimeString(nil)", nullptr, "Invalid number of arguments, 0 expected, 1 got."},
    {"System.UsingEncryption()", "1", nullptr},
    {"System.UsingEncryption(1)", nullptr, "Invalid number of arguments, 0 expected, 1 got."},

    {"System.IsValidPath('read/hello.txt')", "1", nullptr},
    {"System.IsValidPath('read/list')", "1", nullptr},
    {"System.IsValidPath('read/none')", "false", nullptr},
    {"System.IsValidPath(5)", nullptr, "Invalid argument 1."},
    {"System.IsValidPath()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
    {"System.IsValidPath('outside/hello.txt')", nullptr,
     "Invalid source outside/hello.txt: Must be in a subdir of allowed source paths."},

    {"Names(System.GetDirectoryContents('read/list', '*', 3))", "a.txt B.txt Sub", nullptr},
    {"Names(System.GetDirectoryContents('read/list', '*.*', 1))", "a.txt B.txt", nullptr},
    {"Names(System.GetDirectoryContents('read/list', '*', 2.9))", "Sub", nullptr},
    {"Names(System.GetDirectoryContents('read/list', '*', 0))", "", nullptr},
    {"Names(System.GetDirectoryContents('read/list', '*.TXT', 7))", "a.txt B.txt", nullptr},
    {"Names(System.GetDirectoryContents('read/none', '*', 3))", "", nullptr},
    {"Names(System.GetDirectoryContents('read/hello.txt', '*', 3))", "", nullptr},
    {"System.GetDirectoryContents('outside', '*', 3)", nullptr,
     "Invalid source outside: Must be in a subdir of allowed source paths."},
    {"System.GetDirectoryContents('read', 3, 3)", nullptr, "Invalid argument 2."},
    {"System.GetDirectoryContents('read', '*', '3')", nullptr, "Invalid argument 3."},
    {"System.GetDirectoryContents('read', '*')", nullptr, "Invalid number of arguments, 3 expected, 2 got."},

    {"System.GetLabeledPath('tarvo')", "/x/tarvo", nullptr},
    {"System.GetLabeledPath('Tarvo') == System.GetLabeledPath('TARVO')", "1", nullptr},
    {"System.GetLabeledPath('%TARVO%')", "", nullptr},
    {"System.GetLabeledPath('none')", "", nullptr},
    {"System.GetLabeledPath(1)", nullptr, "Invalid argument 1."},

    {"System.ShowCursor(0)", "nil", nullptr},
    {"System.ShowCursor(nil)", nullptr, "Invalid argument 1."},
    {"System.ShowCursor()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
    {"System.GetFilename('read', 1)", "", nullptr},
    {"System.GetFilename('read', 1, 'Text')", nullptr,
     "Invalid number of arguments, 2, 4, 5,  expected, 3 got"},
    {"System.GetFilename(1, 1)", nullptr, "Invalid argument 1."},
    {"System.GetFilename('read', nil)", nullptr, "Invalid argument 2."},
    {"System.GetFilename('read', 1, 'Text', 5)", nullptr, "Invalid argument 4."},
    {"System.GetFilename('read', 1, 'Text', '*.txt', 5)", nullptr, "Invalid argument 5."},
    {"System.GetHostname(1)", nullptr, "Invalid number of arguments, 0 expected, 1 got."},
    {"System.GetMachineId(1)", nullptr, "Invalid number of arguments, 0 expected, 1 got."},
    {"System.GetCommandLine(1)", nullptr, "Invalid number of arguments, 0 expected, 1 got."},

    {"System.IsArchive('read/hello.txt')", "false", nullptr},
    {"System.IsArchive('read/none')", "false", nullptr},
    {"System.IsArchive('outside/hello.txt')", nullptr,
     "Invalid source outside/hello.txt: Must be in a subdir of allowed source paths."},
    {"System.IsArchive(1)", nullptr, "Invalid argument 1."},

    {"System.LaunchBrowser('http://example.org')", nullptr,
     "Invalid number of arguments, 2 expected, 1 got."},
    {"System.LaunchBrowser('http://example.org', nil)", nullptr, "Invalid argument 2."},
    {"System.LaunchBrowser(1, 1)", nullptr, "Invalid argument 1."},

    {"System.Zip('read/hello.txt')", nullptr, "Invalid number of arguments, 2, 3,  expected, 1 got"},
    {"System.Zip('read/hello.txt', 'write/h.gz', '9')", nullptr, "Invalid argument 3."},
    {"System.Zip('outside/hello.txt', 'write/h.gz')", nullptr,
     "Invalid source outside/hello.txt: Must be in a subdir of allowed source paths."},
    {"System.Zip('read/hello.txt', 'read/h.gz')", nullptr,
     "Invalid destination read/h.gz: Must be in a subdir of allowed destination paths."},
    {"System.Zip('read/none.txt', 'write/h.gz')", nullptr, "Failed to open source file: read/none.txt"},
    {"System.Unzip('read/h.gz')", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"System.Unzip('read/h.gz', 5)", nullptr, "Invalid argument 2."},
    {"System.Unzip('write/h.gz', 'outside/h.txt')", nullptr,
     "Invalid destination outside/h.txt: Must be in a subdir of allowed destination paths."},
    {"System.Unzip('read/hello.txt', 'write/h.txt')", nullptr, "read/hello.txt is not a gzip file"},

    {"System.Execute()", nullptr, "Invalid number of arguments, 1 expected, 0 got."},
    {"System.Execute(1)", nullptr, "Invalid argument 1."},
};

// Prepares the fixed build values, the path variable and the small file tree that the rows of
// kSystemCases count on. A change to one of these has to be matched in the table.
class SystemCases : public LibraryCaseTest
{
protected:
    void SetUp() override
    {
        LibraryCaseTest::SetUp();
        // Static members of the library, set to known values so that the table can name the exact
        // results.
        SystemLibrary::ourBuildString = "Build 7, test, here";
        SystemLibrary::ourBuildNumber = 7;
        // Brings the counter back to zero, which the StopageTime row expects whatever ran earlier
        // in the program.
        ResetStoppageTime();
        // Defined in upper case while the rows ask for 'tarvo' and 'Tarvo', so the lookup has to
        // ignore case.
        FileSystem::DefinePathAlias("TARVO", "/x/tarvo");
        Write("read/hello.txt", "hello");
        // The file really exists, so the errors for outside/hello.txt come from its place and not
        // from its absence.
        Write("outside/hello.txt", "hello");
        // Lower case a and upper case B tell the sort orders apart: by plain character codes B.txt
        // would come first, but the table expects a.txt before it.
        Write("read/list/a.txt", "");
        Write("read/list/B.txt", "");
        // The one folder in the list; it separates the results for files only, folders only and
        // both.
        std::filesystem::create_directories(Folder() / "read/list/Sub");
    }
};

TEST_P(SystemCases, Case)
{
    // The helpers go along with each row, since several expressions call Names.
    CheckCase(GetParam(), kSystemHelpers);
}

INSTANTIATE_TEST_SUITE_P(System, SystemCases, ::testing::ValuesIn(kSystemCases));

// For the tests that need more than one expression: they look at files, traces, observers or the
// host itself.
class SystemTest : public LibraryTest
{
protected:
    // The observers belong to the whole program, not to a test. Left in place, they would go on
    // catching the dialogs and program starts of later tests.
    void TearDown() override
    {
        Host::SetSpawnObserver(nullptr);
        Dialogs::SetFileChooserObserver(nullptr);
        LibraryTest::TearDown();
    }

    // Runs a shell command line of the test's own (never built from script input).
    static int Shell(const std::string& command) { return std::system(command.c_str()); }
};

TEST(SystemTexts, CalendarTextIsTheAsciiTimeForm)
{
    std::tm time{};
    // std::tm counts years from 1900 and months from 0, so 109 is 2009 and the 5 below is June.
    time.tm_year = 2009 - 1900;
    time.tm_mon = 5;
    time.tm_mday = 3;
    time.tm_wday = 3;
    time.tm_hour = 4;
    time.tm_min = 5;
    time.tm_sec = 6;
    // A day below 10 is padded with a space, not a zero, which gives two spaces after "Jun".
    EXPECT_EQ(CalendarText(time), "Wed Jun  3 04:05:06 2009");
    time.tm_mday = 23;
    time.tm_hour = 23;
    // Only the day and the hour were changed. The text still says Wed although 23 June 2009 was a
    // Tuesday, so the weekday is taken from tm_wday and not worked out from the date.
    EXPECT_EQ(CalendarText(time), "Wed Jun 23 23:05:06 2009");
}

TEST(SystemTexts, MachineIdIsTheFirstAddressThatIsNotAllZero)
{
    using Adapters = std::vector<std::vector<std::uint8_t>>;
    EXPECT_EQ(MachineIdText(Adapters{}), "Anonymous");
    // An adapter without any address bytes is passed over just like one whose bytes are all zero.
    EXPECT_EQ(MachineIdText(Adapters{{}, {0, 0, 0, 0, 0, 0}}), "Anonymous");
    // The bytes are written in decimal with dots between them. Zeros within an address do not rule
    // it out, and the later {1, 2} is not used once a match is found.
    EXPECT_EQ(MachineIdText(Adapters{{0, 0, 0, 0, 0, 0}, {0, 17, 34, 0, 255, 1}, {1, 2}}), "0.17.34.0.255.1");
}

TEST(SystemTexts, CommandWordsAndToolNames)
{
    using Words = std::vector<std::string>;
    // Several spaces in a row separate words only once; they do not make empty words.
    EXPECT_EQ(SplitCommandWords("tool a  b"), (Words{"tool", "a", "b"}));
    // Quotes group words only where a word begins, and are then dropped. Inside a word, as in
    // x"y", they are ordinary characters and stay.
    EXPECT_EQ(SplitCommandWords("\"my tool\" \"an argument\" x\"y\""),
              (Words{"my tool", "an argument", "x\"y\""}));
    EXPECT_EQ(SplitCommandWords("  "), Words{});
    // A quote that is not closed runs to the end of the line and is no error.
    EXPECT_EQ(SplitCommandWords("\"open"), Words{"open"});
    // Both slashes may lead into a subfolder. Dots are refused only when ".." is a whole part of
    // the path, so "..tool" and "a...b" pass.
    for (const char* name : {"tool", "sub/tool", "sub\\tool", "..tool", "a...b"})
        EXPECT_TRUE(IsToolName(name)) << name;
    // Refused are the empty name, a leading slash of either kind, a colon anywhere, and a ".."
    // part at the start or further in.
    for (const char* name :
         {"", "/bin/sh", "\\tool", "c:tool", "C:/tool", "../tool", "sub/../../tool", "a\\..\\b"})
        EXPECT_FALSE(IsToolName(name)) << name;
}

// A missing source is named alike by both: the reason first, without the destination and
// without the place in the engine's source that raised it.
TEST_F(SystemTest, ZipAndUnzipNameAMissingSourceAlike)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    for (const char* call :
         {"System.Zip('read/none.txt', 'write/h.gz')", "System.Unzip('read/none.txt', 'write/h.txt')"})
    {
        myTraces.Clear();
        EXPECT_EQ(Eval(vm, call), "<error>") << call;
        // Looks for the heading and the reason as one piece, which fails if anything is put
        // between the two lines.
        EXPECT_TRUE(myTraces.Has("Sprock script error\nFailed to open source file: read/none.txt\n"))
            << call << "\n"
            << AllTraces();
        EXPECT_EQ(AllTraces().find("Exception raised in file"), std::string::npos) << AllTraces();
    }
}

TEST_F(SystemTest, DateTextsFollowTheAsciiTimeForm)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    // The first character of the day may be a space, as for "Jun  3". The seconds may go past 59,
    // which leaves room for a leap second.
    std::regex form("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                    "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}");
    // regex_match has to cover the whole text, so a line end after the year, such as asctime adds,
    // would fail.
    EXPECT_TRUE(std::regex_match(Eval(vm, "System.DateTimeString()"), form));
    EXPECT_TRUE(std::regex_match(Eval(vm, "System.GMDateTimeString()"), form));
}

TEST_F(SystemTest, HostTextsComeFromTheMachine)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    EXPECT_EQ(Eval(vm, "System.GetHostname()"), Host::GetHostName());
    // The expected text is built from the same adapters through MachineIdText, so the test holds
    // on any machine, also on one that yields "Anonymous".
    EXPECT_EQ(Eval(vm, "System.GetMachineId()"), MachineIdText(Host::GetAdapterAddresses()));
    std::string line = Eval(vm, "System.GetCommandLine()");
    // Only the program's name is looked for, since its folder and the arguments differ from run to
    // run.
    EXPECT_NE(line.find("ScriptLibrariesTests"), std::string::npos) << line;
}

TEST_F(SystemTest, TheCursorCounterCountsShowAndHide)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    // The call raises the counter and returns the new value, so one less is where it stood. From
    // here on it is one above "before".
    int before = Window::ShowCursor(true) - 1;
    ASSERT_TRUE(vm->ExecuteString("System.ShowCursor(false) System.ShowCursor(false) System.ShowCursor(0)"));
    // The script hid twice and showed once, since 0 counts as true, which brings the counter back
    // to "before". This further hide returns one less.
    EXPECT_EQ(Window::ShowCursor(false), before - 1);
    // Makes up for the hide in the check above, so the test leaves the counter as it found it.
    Window::ShowCursor(true);
}

// Kept outside the test because the observer is a plain function, which has no fixture to write
// to. The test empties it before use.
std::vector<Dialogs::FileChooserOptions> ourChooserCalls;

// Answers in place of a user: records the options and returns a fixed path, which the script must
// get back unchanged.
std::string AnswerChooser(const Dialogs::FileChooserOptions& options)
{
    ourChooserCalls.push_back(options);
    return "/chosen/file.txt";
}

TEST_F(SystemTest, TheFileDialogGetsTheFolderFiltersTitleAndMode)
{
    ourChooserCalls.clear();
    Dialogs::SetFileChooserObserver(&AnswerChooser);
    GCPtr<PublicVM> vm = LibrariesVM();
    EXPECT_EQ(Eval(vm, "System.GetFilename('read', 0)"), "/chosen/file.txt");
    EXPECT_EQ(Eval(vm, "System.GetFilename('write', false, 'Tables', '*.tab;*.txt', 'Pick one')"),
              "/chosen/file.txt");
    // Fatal on purpose: the two elements are read below and must exist.
    ASSERT_EQ(ourChooserCalls.size(), 2u);
    const Dialogs::FileChooserOptions& first = ourChooserCalls[0];
    EXPECT_EQ(first.myFolder, "read");
    EXPECT_TRUE(first.myMustExist) << "0 is not false";
    // Without a filter from the script, the dialog still gets the one for all files.
    ASSERT_EQ(first.myFilters.size(), 1u);
    EXPECT_EQ(first.myFilters[0].myName, "All");
    EXPECT_EQ(first.myFilters[0].myPattern, "*.*");
    EXPECT_EQ(first.myTitle, "");
    const Dialogs::FileChooserOptions& second = ourChooserCalls[1];
    EXPECT_FALSE(second.myMustExist);
    // The script's filter comes first and the one for all files is added after it. Its pattern
    // goes through as one text, semicolon included.
    ASSERT_EQ(second.myFilters.size(), 2u);
    EXPECT_EQ(second.myFilters[0].myName, "Tables");
    EXPECT_EQ(second.myFilters[0].myPattern, "*.tab;*.txt");
    EXPECT_EQ(second.myFilters[1].myName, "All");
    EXPECT_EQ(second.myTitle, "Pick one");
}

// Filled by RecordAddress, a plain function without access to the test, and emptied at the start
// of the test that reads it.
std::vector<std::string> ourOpened;

// The address is the opener's one argument.
void RecordAddress(char* const* arguments)
{
    // Element 0 is the program itself. The list ends with a null pointer, so a start without any
    // argument is recorded as "(none)" instead of reading a null text.
    ourOpened.push_back(arguments[1] ? arguments[1] : "(none)");
}

TEST_F(SystemTest, OnlyWebAndFileAddressesReachTheBrowser)
{
    ourOpened.clear();
    Host::SetSpawnObserver(&RecordAddress);
    GCPtr<PublicVM> vm = LibrariesVM();
    // All nine calls stand in one script that must succeed: an address that is refused opens
    // nothing but raises no error. The accepted schemes are http, https and file, in upper or
    // lower case.
    ASSERT_TRUE(vm->ExecuteString("System.LaunchBrowser('http://example.org/a b', false)"
                                  " System.LaunchBrowser('HTTPS://example.org', 1)"
                                  " System.LaunchBrowser('file:///tmp/x.html', 0)"
                                  " System.LaunchBrowser('javascript:alert(1)', false)"
                                  " System.LaunchBrowser('ftp://example.org', false)"
                                  " System.LaunchBrowser('--help', false)"
                                  " System.LaunchBrowser('/etc/passwd', false)"
                                  " System.LaunchBrowser('', 1)"
                                  " System.LaunchBrowser('http://example.org/" +
                                  std::string(3000, 'x') + "', 1)"));
    // The space in the first address is passed on as it is, and the long address is not cut.
    std::vector<std::string> expected = {"http://example.org/a b", "HTTPS://example.org",
                                         "file:///tmp/x.html",
                                         "http://example.org/" + std::string(3000, 'x')};
    // Comparing the whole list also shows that the five refused addresses started nothing and that
    // the order was kept.
    EXPECT_EQ(ourOpened, expected);
}

TEST_F(SystemTest, ZipOutputUnpacksWithGunzipAndTheReverse)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    Write("read/text.txt", text);
    Write("read/hello.txt", "hello");
    GCPtr<PublicVM> vm = LibrariesVM();
    // Level 20 lies above gzip's highest level, 9; the call must still succeed and write a file
    // that unpacks.
    ASSERT_TRUE(vm->ExecuteString("System.Zip('read/text.txt', 'write/text.gz', 20)"));
    std::string folder = Folder().string();
    // Unpacks with the system's own gunzip, so a mistake shared by Zip and Unzip could not cancel
    // itself out. The shell is not bound to the script roots and may write to "outside".
    ASSERT_EQ(Shell("gunzip -c '" + folder + "/write/text.gz' > '" + folder + "/outside/unpacked.txt'"), 0);
    // Compared with == inside EXPECT_TRUE, so a failure does not print both long texts.
    EXPECT_TRUE(Read("outside/unpacked.txt") == text);

    ASSERT_EQ(Shell("gzip -c -9 '" + folder + "/read/text.txt' > '" + folder + "/read/packed.gz'"), 0);
    ASSERT_TRUE(vm->ExecuteString("System.Unzip('read/packed.gz', 'write/back.txt')"));
    EXPECT_TRUE(Read("write/back.txt") == text);
    // The destination is replaced.
    ASSERT_TRUE(vm->ExecuteString("System.Zip('read/hello.txt', 'write/text.gz', 0)"
                                  " System.Unzip('write/text.gz', 'write/back.txt')"));
    // Both files held the long text before. The five characters of "hello" alone show that nothing
    // of the old content was left at the end.
    EXPECT_EQ(Read("write/back.txt"), Read("read/hello.txt"));
}

// Lays out a Tools folder with a recording script, a copy in a subfolder, and a link leading out.
// A file written by the script proves that it ran, and its content shows the arguments it got.
class ExecuteTest : public SystemTest
{
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        // A tool that writes its arguments, one a line, into the file its first one names.
        Write("Tools/record",
              "#!/bin/sh\nout=\"$1\"\nshift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out\"\n");
        // A newly written file has no execute permission, so the script could not be started
        // without this.
        std::filesystem::permissions(Folder() / "Tools/record", std::filesystem::perms::owner_all);
        // The space in the folder's name means that a command has to put the program in quotes.
        std::filesystem::create_directories(Folder() / "Tools/sub dir");
        std::filesystem::copy_file(Folder() / "Tools/record", Folder() / "Tools/sub dir/record");
        std::filesystem::permissions(Folder() / "Tools/sub dir/record", std::filesystem::perms::owner_all);
        // A link out of the folder, and a program beside it.
        std::filesystem::copy_file(Folder() / "Tools/record", Folder() / "outside/record");
        std::filesystem::permissions(Folder() / "outside/record", std::filesystem::perms::owner_all);
        // The name "escape" is a plain one without slashes or dots, so a check of the name alone
        // would let it through; only following the link shows that it leaves the Tools folder.
        std::filesystem::create_symlink(Folder() / "outside/record", Folder() / "Tools/escape");
    }
};

TEST_F(ExecuteTest, ToolsRunWithTheirArgumentsAndNoShell)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    // The script shifts away out1.txt, the file to write, so six arguments remain. Only the double
    // quotes have a meaning, which keeps "b c" together.
    ASSERT_TRUE(vm->ExecuteString("System.Execute('record out1.txt a \"b c\" $HOME;touch x `id` >y')"));
    // Each argument arrives letter by letter: $HOME is not replaced, the semicolon does not end
    // the command, and the backquotes run nothing.
    EXPECT_EQ(Read("out1.txt"), "a\nb c\n$HOME;touch\nx\n`id`\n>y\n");
    // A shell would have taken >y for a redirection and created this file.
    EXPECT_FALSE(std::filesystem::exists(Folder() / "y"));
    ASSERT_TRUE(vm->ExecuteString("System.Execute('\"sub dir/record\" out2.txt one')"));
    EXPECT_EQ(Read("out2.txt"), "one\n");
}

TEST_F(ExecuteTest, NothingOutsideTheToolsFolderIsStarted)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    std::string folder = Folder().string();
    // Each command names its own output file, so a file that turns up tells which one ran. They
    // cover steps upwards with both slashes, a link, a colon, a full path, an empty name and a
    // program that does not exist.
    for (const std::string& command :
         std::vector<std::string>{"../outside/record no1.txt", "Tools/../outside/record no2.txt",
                                  "escape no3.txt", "c:record no4.txt", folder + "/outside/record no5.txt",
                                  "\"\" no6.txt", "missing no7.txt", "sub\\..\\..\\outside\\record no8.txt"})
    {
        // A refusal does not fail the script; it only leaves a trace.
        ASSERT_TRUE(vm->ExecuteString("System.Execute('" + command + "')")) << command;
    }
    // Runs to 8 because there are eight commands above; a new command needs a new number here too.
    for (int i = 1; i <= 8; ++i)
        EXPECT_FALSE(std::filesystem::exists(Folder() / ("no" + std::to_string(i) + ".txt"))) << i;
    // Each refusal is said, naming the command or the program.
    std::string traces = AllTraces();
    // There are two kinds of message. A name that is not allowed is refused with the whole command
    // quoted. An allowed name that leads to nothing inside the folder is answered with the program
    // only, and the link gets the same answer as the program that does not exist.
    for (const char* said : {"System.Execute refuses \"../outside/record no1.txt\"",
                             "System.Execute refuses \"c:record no4.txt\"",
                             "System.Execute: there is no program \"escape\" inside the Tools folder.",
                             "System.Execute: there is no program \"missing\" inside the Tools folder."})
        EXPECT_NE(traces.find(said), std::string::npos) << said << "\n" << traces;
}

TEST_F(ExecuteTest, AToolThatFailsIsSaid)
{
    Write("Tools/fails", "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(Folder() / "Tools/fails", std::filesystem::perms::owner_all);
    // Gets no execute permission, unlike the file before, so it fails at the start and not with an
    // exit code.
    Write("Tools/plain", "not a program\n");
    GCPtr<PublicVM> vm = LibrariesVM();
    // Both run in one script that must succeed: a tool's failure does not stop the calls after it.
    ASSERT_TRUE(vm->ExecuteString("System.Execute('fails') System.Execute('plain')"));
    std::string traces = AllTraces();
    // The program ran and its exit code is passed on in the trace, while the next check covers one
    // that never ran.
    EXPECT_NE(traces.find("Tools/fails ended with exit code 3."), std::string::npos) << traces;
    EXPECT_NE(traces.find("Tools/plain could not be started."), std::string::npos) << traces;
}
} // namespace
