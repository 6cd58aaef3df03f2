/*
 * Follows trace lines from the trace functions to every registered sink and, for the error
 * channel, on to the error dialog, the log file and standard error. Sinks join the set when
 * constructed and leave it when destroyed, so tests declare one to listen for its lifetime. The
 * log's place, the dialog observer, the repeat counts and the dialog switch are all process-wide,
 * and the fixture sets them before each test. Other tests cover repeated errors being held back
 * and summed up, sinks that vanish or throw during a line, and several threads tracing at once.
 */
#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/Foundation/ErrorRepeats.h"
#include "Core/Foundation/Trace.h"
#include "Platform/Dialogs/Dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Joins channels and text with a bar into one string, so a single comparison checks both.
struct LineRecordingSink : TraceInterface
{
    void Trace(const AttributeCollection& channels, const char* text) override
    {
        lines.push_back(channels.ToString() + "|" + text);
    }
    std::vector<std::string> lines;
};

// Shared by all tests of the process; the fixture empties it before each one.
std::vector<std::string> ourDialogTexts;
// Keeps the text only and drops the first argument.
void RecordDialog(const std::string&, const std::string& text)
{
    ourDialogTexts.push_back(text);
}

AttributeCollection MakeScriptChannels()
{
    AttributeCollection channels;
    channels += "sprock";
    return channels;
}

// A file that does not exist gives an empty text, the same as an empty file, so tests on missing
// logs ask the file system instead.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ourHome;
// Reads ourHome at each call, so a test can change the home folder after SetUp.
std::string HomeSource()
{
    return ourHome;
}

// Each test gets a fresh error log in its own HOME folder and a recorded dialog that
// answers "continue".
class TraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test's name keep test processes running side by side out of each
        // other's folders.
        myFolder = std::filesystem::temp_directory_path() /
                   ("wendax-trace-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(myFolder);
        ourHome = myFolder.string();
        ErrorLog::SetHomeFolderSource(&HomeSource);
        // Reset only after the new home source is in place, so the log starts out from this test's
        // folder.
        ErrorLog::ResetForTesting();
        ourDialogTexts.clear();
        Dialogs::SetObserver(&RecordDialog, 0);
        // Gives a reference to the switch itself. Tests that turn it off need not turn it back on,
        // because this line does so for the next one.
        BuiltinTrace::ErrorDialogsEnabled() = true;
        ErrorRepeats::ResetForTesting();
    }
    void TearDown() override
    {
        ErrorRepeats::ResetForTesting();
        Dialogs::SetObserver(nullptr, -1);
        ErrorLog::ResetForTesting();
        ErrorLog::SetHomeFolderSource(nullptr);
        // Removed last, once the log has been reset and the home source no longer points into it.
        std::filesystem::remove_all(myFolder);
    }
    std::string LogText() const { return ReadFile((myFolder / "WendaxErrorLog.txt").string()); }

    std::filesystem::path myFolder;
};
} // namespace

TEST_F(TraceTest, EveryRegisteredSinkReceivesEachLineWithItsChannels)
{
    LineRecordingSink first;
    LineRecordingSink second;
    TraceRelease("loaded %d classes\n", 3);
    TraceDebug("%s", "step");
    AttributeCollection custom;
    custom += "agent_monitor";
    // TraceText takes finished text, so the percent sign is not read as the start of a conversion.
    TraceText(custom, "100% raw");
    for (const LineRecordingSink* sink : {&first, &second})
    {
        ASSERT_EQ(sink->lines.size(), 3u);
        EXPECT_EQ(sink->lines[0], "[ engine release ]|loaded 3 classes\n");
        EXPECT_EQ(sink->lines[1], "[ debug engine ]|step");
        EXPECT_EQ(sink->lines[2], "[ agent_monitor ]|100% raw");
    }
    EXPECT_TRUE(ourDialogTexts.empty()) << "only the error channel opens the dialog";
}

TEST_F(TraceTest, SinksLeaveTheSetWhenDestroyed)
{
    // Other sinks may be registered already, so the size is compared with this one rather than
    // with a fixed number.
    size_t before = TraceInterface::GetSinks().size();
    auto sink = std::make_unique<LineRecordingSink>();
    EXPECT_EQ(TraceInterface::GetSinks().count(sink.get()), 1u);
    sink.reset();
    EXPECT_EQ(TraceInterface::GetSinks().size(), before);
}

// Destroys every sink of its list when it receives a line, itself included, and makes a new one.
struct RemovingSink : TraceInterface
{
    void Trace(const AttributeCollection&, const char*) override
    {
        calls++;
        std::vector<std::unique_ptr<TraceInterface>>* owned = victims;
        // Cleared first so that a later line destroys nothing more. From here on the work goes
        // through the local copy, since clearing the list may destroy this very object.
        victims = nullptr;
        if (owned)
        {
            // Made before the list is cleared, because no member may be touched after that if this
            // sink was in the list.
            added = std::make_unique<LineRecordingSink>();
            owned->clear();
        }
    }
    std::vector<std::unique_ptr<TraceInterface>>* victims = nullptr;
    std::unique_ptr<LineRecordingSink> added;
    // Static, so the count outlives the sinks that are destroyed and sums up the calls of all of
    // them.
    static inline int calls = 0;
};

TEST_F(TraceTest, SinksMayComeAndGoWhileALineIsBroadcast)
{
    // Would otherwise carry over from an earlier run of the test in the same process.
    RemovingSink::calls = 0;
    std::vector<std::unique_ptr<TraceInterface>> sinks;
    for (int i = 0; i < 3; i++)
        sinks.push_back(std::make_unique<RemovingSink>());
    std::unique_ptr<RemovingSink> remover = std::make_unique<RemovingSink>();
    remover->victims = &sinks;
    LineRecordingSink witness;
    // Taken with all five sinks of this test registered: the three in the list, the remover and
    // the witness.
    std::size_t before = TraceInterface::GetSinks().size();
    TraceDebug("first");
    // The remover ran once; of the three sinks it destroyed, those still waiting received nothing.
    EXPECT_LE(RemovingSink::calls, 4);
    // The order in which sinks receive a line is not fixed here, so the count is a range: 1 if the
    // remover came before the other three, 4 if it came after them.
    EXPECT_GE(RemovingSink::calls, 1);
    // Three sinks left and the one made by the remover joined.
    EXPECT_EQ(TraceInterface::GetSinks().size(), before - 3 + 1);
    EXPECT_EQ(witness.lines.size(), 1u);
    // A sink that joined during the broadcast receives the lines after it.
    EXPECT_TRUE(remover->added->lines.empty());
    TraceDebug("second");
    EXPECT_EQ(remover->added->lines.size(), 1u);
}

namespace
{
// Counts the lines it is handed while another is still being handled.
struct OverlapSink : TraceInterface
{
    void Trace(const AttributeCollection&, const char* text) override
    {
        // fetch_add gives the value from before the addition, so anything but 0 means that another
        // thread is still inside this method.
        if (inside.fetch_add(1) != 0)
            overlaps++;
        // An ordinary vector without a lock of its own: it relies on the trace handing over one
        // line at a time, which is what the test is about.
        lines.emplace_back(text);
        // Gives the other threads a chance to run while this one still counts as inside, which
        // makes a missing lock likelier to show.
        std::this_thread::yield();
        inside.fetch_sub(1);
    }
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::string> lines;
};
} // namespace

// Servers' listeners and clients' threads trace beside the main thread: each sink must get one
// line at a time, every line whole.
TEST_F(TraceTest, LinesFromSeveralThreadsReachEachSinkOneAtATime)
{
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 2000;
    // Keeps the 8000 lines off standard error for the length of the test.
    BuiltinTrace::QuietOnStandardError quiet(true);
    AttributeCollection channel;
    channel += "trace_test";
    OverlapSink sink;
    // Holds the threads back until all of them exist, so that they trace at the same time.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; thread++)
    {
        // The thread's number is captured by value because the loop goes on changing it. The rest
        // is captured by reference, so the threads must be joined before these locals go out of
        // scope.
        threads.emplace_back(
            [&, thread]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int line = 0; line < kLinesEach; line++)
                    Trace(channel, "thread %d line %d", thread, line);
            });
    }
    go = true;
    // After the joins no thread touches the sink any more, so its lines can be read without a
    // lock.
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(sink.overlaps.load(), 0);
    ASSERT_EQ(sink.lines.size(), static_cast<std::size_t>(kThreads * kLinesEach));
    // Holds the next line number due from each thread. How the threads interleave is left open,
    // but a lost, doubled or swapped line of one thread breaks its sequence.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : sink.lines)
    {
        int thread = -1;
        int number = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &thread, &number), 2) << line;
        // Has to stop the test on failure, since the number is used as an index on the next line.
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        EXPECT_EQ(number, next[thread]++) << "each thread's lines arrive in its order";
    }
}

TEST_F(TraceTest, ErrorLineGoesToTheLogOnceAndToTheDialogOnce)
{
    LineRecordingSink sink;
    TraceError("Couldn't load %s", "Boot/default.ssx");
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], "[ engine error ]|Couldn't load Boot/default.ssx");
    ASSERT_EQ(ourDialogTexts.size(), 1u);
    EXPECT_EQ(ourDialogTexts[0], "[ engine error ] Couldn't load Boot/default.ssx");
    // The log line carries no channels and ends with a line break that the text did not have.
    // Seeing it once shows that the dialog did not log it a second time.
    EXPECT_EQ(LogText(), "Couldn't load Boot/default.ssx\n");
}

TEST_F(TraceTest, AnErrorLineNotFromTraceErrorIsLoggedOnceByItsDialog)
{
    TraceText(GetErrorChannels(), "from a sink's own line");
    ASSERT_EQ(ourDialogTexts.size(), 1u);
    // Here the channels are part of the logged line, unlike after TraceError, because it is the
    // dialog that writes its own text to the log.
    EXPECT_EQ(LogText(), "[ engine error ] from a sink's own line\n");
}

// The same report again (another agent of the class, the next firing of a timer) differs only
// in the lines that name the receiver by address.
TEST_F(TraceTest, RepeatsOfOneErrorAreCountedAndSummedUpOnce)
{
    ErrorRepeats::HoldBack(true);
    LineRecordingSink sink;
    for (const char* address : {"1f00", "2f00", "3f00"})
        TraceError("Sprock script error\nattempt to concat a nil value\nBoot/x.ssx, line 3\nSending VM: %s\n",
                   address);
    // Only the line number differs from the three before, and that is enough to make it another
    // error.
    TraceError("Sprock script error\nattempt to concat a nil value\nBoot/x.ssx, line 4\n");
    ReportFatalError("%s", "System.Exit said so");
    ReportFatalError("%s", "System.Exit said so");

    EXPECT_EQ(ourDialogTexts.size(), 3u) << "the line 3 error, the line 4 error, the exit message";
    // The two script errors only: a fatal report opens a dialog but is not sent to the sinks.
    EXPECT_EQ(sink.lines.size(), 2u);
    ReportErrorRepeats();
    std::string log = LogText();
    // A held-back repeat is kept out of the log as well, so the second address must not turn up
    // there.
    EXPECT_EQ(log.find("Sending VM: 2f00"), std::string::npos) << log;
    EXPECT_NE(log.find("The error \"Sprock script error: attempt to concat a nil value (Boot/x.ssx, line "
                       "3)\" was reported 3 times in "
                       "all; only its first report was shown."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("The error \"System.Exit said so\" was reported 2 times in all"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("line 4\" was reported"), std::string::npos) << "reported once, nothing to sum up";
    ASSERT_FALSE(sink.lines.empty());
    // The summary travels as an ordinary release line, so it reaches every sink and opens no
    // dialog.
    EXPECT_NE(sink.lines.back().find("[ engine release ]|The error"), std::string::npos) << sink.lines.back();

    // Summed up once: only what repeats after the summary is named again.
    ReportFatalError("%s", "System.Exit said so");
    // Taken after the repeated fatal report, so that the one line added can only come from the
    // summary.
    std::size_t before = sink.lines.size();
    ReportErrorRepeats();
    ASSERT_EQ(sink.lines.size(), before + 1);
    // The count is the total since the start, not since the last summary: 2 before and 1 after
    // make 3.
    EXPECT_NE(sink.lines.back().find("was reported 3 times in all"), std::string::npos) << sink.lines.back();
    EXPECT_EQ(sink.lines.back().find("concat"), std::string::npos) << sink.lines.back();
}

TEST_F(TraceTest, RepeatsWhoseTracebacksDifferAreOneError)
{
    // A recursion that fails at every level it unwinds reports the same place from other depths.
    ErrorRepeats::HoldBack(true);
    LineRecordingSink sink;
    // Depths 450 and 449 give eight frames and a line with 442 or 441 more; 3 and 2 give just that
    // many frames and no such line. All four tracebacks differ, and still count as one error.
    for (int depth : {450, 449, 3, 2})
    {
        std::string frames;
        for (int i = 0; i < std::min(depth, 8); i++)
            frames += "  Deep.sax, line 3, in MessageDown\n";
        if (depth > 8)
            frames += "  ... and " + std::to_string(depth - 8) + " more\n";
        TraceError("Sprock agent error\nstack overflow\nDeep.sax, line 3\nFunction name: MessageDown\n"
                   "Traceback, innermost call first:\n%s\nMessage being handled: MessageDown\n",
                   frames.c_str());
    }
    // Another message at the same place is another error.
    TraceError("Sprock agent error\nattempt to call a nil value\nDeep.sax, line 3\n"
               "Traceback, innermost call first:\n  Deep.sax, line 3, in MessageDown\n"
               "  Deep.sax, line 3, in MessageDown\n");
    // The first stack overflow and the nil value error; the other three overflows were held back.
    EXPECT_EQ(sink.lines.size(), 2u);
    ASSERT_FALSE(sink.lines.empty());
    EXPECT_NE(sink.lines.front().find("... and 442 more"), std::string::npos) << "the first shown whole";
    ReportErrorRepeats();
    EXPECT_NE(
        LogText().find("\"Sprock agent error: stack overflow (Deep.sax, line 3)\" was reported 4 times"),
        std::string::npos)
        << LogText();
}

TEST_F(TraceTest, WithDialogsOffEveryRepeatReachesTheSinks)
{
    ErrorRepeats::HoldBack(true);
    BuiltinTrace::ErrorDialogsEnabled() = false;
    LineRecordingSink sink;
    TraceError("an injected line failed");
    TraceError("an injected line failed");
    // Holding back is on, yet with the dialogs off it has no effect on what the sinks get.
    EXPECT_EQ(sink.lines.size(), 2u) << "each answers what a session sent";
}

TEST_F(TraceTest, ATerminalReportLeavesOutTheCaptionAndTheAddressesAndIsCounted)
{
    // Without the observer nothing answers in place of the box, so the report takes the way to
    // standard error.
    Dialogs::SetObserver(nullptr, -1);
    // Remembered so that the variable is taken away afterwards only if this test brought it in.
    const bool wasSet = std::getenv("CI") != nullptr;
    setenv("CI", "1", 1);
    ::testing::internal::CaptureStderr();
    ReportFatalError("%s", "Sprock agent error\nbad\nReceiving class: Bell\nReceiving agent: 5a0\n");
    ReportFatalError("%s", "Physics stopped");
    std::string shown = ::testing::internal::GetCapturedStderr();
    if (!wasSet)
        unsetenv("CI");
    // The script report keeps its own heading and loses only the line with the agent's address,
    // while the bare text gets "Error: " in front and a line break at its end.
    EXPECT_EQ(shown, "Sprock agent error\nbad\nReceiving class: Bell\nError: Physics stopped\n");
    // Neither report was answered by anyone, so both count.
    EXPECT_EQ(ErrorRepeats::CountUnanswered(), 2);
    EXPECT_NE(LogText().find("Receiving agent: 5a0"), std::string::npos) << "the log keeps the whole report";
}

// A report the trace wrote to standard error before its box was asked for (the box then could not
// be shown, or nobody was left to answer it) is not written there again, and still counts.
TEST_F(TraceTest, AReportTracedAlreadyIsNotWrittenAgainByItsUnshownBox)
{
    Dialogs::SetObserver(nullptr, -1);
    const bool wasSet = std::getenv("CI") != nullptr;
    setenv("CI", "1", 1);
    ::testing::internal::CaptureStderr();
    // Marked as not logged yet, so the report still has to reach the log although it is not
    // written to standard error again.
    ShowErrorReport("Sprock agent error\nbad\n", ErrorLogged::No, ErrorTraced::ToStandardError);
    ReportFatalErrorText("Physics stopped", ErrorTraced::ToStandardError);
    ReportFatalErrorText("Physics stopped twice", ErrorTraced::No);
    std::string shown = ::testing::internal::GetCapturedStderr();
    if (!wasSet)
        unsetenv("CI");
    // Only the report marked as not traced is written here; the other two would otherwise appear
    // twice on the terminal.
    EXPECT_EQ(shown, "Error: Physics stopped twice\n");
    EXPECT_EQ(ErrorRepeats::CountUnanswered(), 3);
    EXPECT_NE(LogText().find("Sprock agent error\nbad"), std::string::npos) << LogText();
}

TEST_F(TraceTest, WithDialogsOffAnErrorIsLoggedOnceAndShowsNothing)
{
    BuiltinTrace::ErrorDialogsEnabled() = false;
    TraceError("quiet %d", 1);
    EXPECT_TRUE(ourDialogTexts.empty());
    // Logging does not depend on the dialog: TraceError writes the plain text, without channels,
    // by itself.
    EXPECT_EQ(LogText(), "quiet 1\n");
}

TEST_F(TraceTest, PercentSignsInATraceTextReachTheDialogUnchanged)
{
    TraceText(GetErrorChannels(), "50% done %s %d");
    ASSERT_EQ(ourDialogTexts.size(), 1u);
    // The text must not pass through a formatting call on its way, or %s and %d would read
    // arguments that were never given.
    EXPECT_EQ(ourDialogTexts[0], "[ engine error ] 50% done %s %d");
}

TEST_F(TraceTest, EachRunStartsAFreshLog)
{
    {
        // Lives in a block of its own so that the file is closed, and its text written out, before
        // the trace touches it.
        std::ofstream previous(myFolder / "WendaxErrorLog.txt");
        previous << "line of an earlier run\n";
    }
    TraceError("new run");
    EXPECT_EQ(LogText().find("earlier run"), std::string::npos);
}

TEST_F(TraceTest, ARunWithoutErrorsLeavesNoLogOfAnEarlierRun)
{
    {
        std::ofstream previous(myFolder / "WendaxErrorLog.txt");
        previous << "line of an earlier run\n";
    }
    ErrorLog::StartAfresh();
    EXPECT_FALSE(std::filesystem::exists(myFolder / "WendaxErrorLog.txt"));
    TraceError("first of this run");
    // Once this run has logged something, a further call must leave the file alone; only a log
    // from an earlier run is removed.
    ErrorLog::StartAfresh();
    EXPECT_NE(LogText().find("first of this run"), std::string::npos) << "this run's errors stay";
}

TEST_F(TraceTest, WithoutHomeTheLogGoesToTheApplicationDataFolderOrTheCurrentFolder)
{
    // An empty home makes the log look for another folder, first the one named by XDG_DATA_HOME.
    ourHome.clear();
    std::filesystem::path data = myFolder / "data";
    std::filesystem::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(ErrorLog::GetPath(), (data / "WendaxErrorLog.txt").string());

    // Makes the log work out its path anew after the folder has changed.
    ErrorLog::ResetForTesting();
    // A folder that is named but does not exist is passed over, which leaves the current folder.
    setenv("XDG_DATA_HOME", (myFolder / "missing").c_str(), 1);
    EXPECT_EQ(ErrorLog::GetPath(), "./WendaxErrorLog.txt");
    unsetenv("XDG_DATA_HOME");
}

namespace
{
// Fails on the error channel only, so lines on other channels still get through while it is
// registered.
struct ThrowingSink : TraceInterface
{
    void Trace(const AttributeCollection& channels, const char*) override
    {
        if (channels.Contains("error"))
            throw std::runtime_error("sink failed");
    }
};
} // namespace

TEST_F(TraceTest, AFailingSinkNeverLetsAnExceptionOutOfTraceError)
{
    ThrowingSink failing;
    EXPECT_NO_THROW(TraceError("while %s", "failing"));
    // Guards the call to back() below, which must not be made on an empty vector.
    ASSERT_FALSE(ourDialogTexts.empty());
    // Only the last dialog is checked, since one for the line itself may have come before it. The
    // warning shows the format string as written, with %s not filled in.
    EXPECT_EQ(ourDialogTexts.back(),
              "Warning: Error tracing system unstable due to previous errors.\nFormat string: while %s");
}

TEST_F(TraceTest, TraceLinesAreCutToTheBuffer)
{
    LineRecordingSink sink;
    std::string longText(70000, 'y');
    TraceRelease("%s", longText.c_str());
    ASSERT_EQ(sink.lines.size(), 1u);
    // One character of the buffer goes to the terminating zero. The channels are added by the
    // sink, so they come on top of the cut length.
    EXPECT_EQ(sink.lines[0].size(), std::string("[ engine release ]|").size() + kTraceBufferSize - 1);
}

TEST_F(TraceTest, BuiltinSinkWritesChannelsBlankAndTextToTheDebuggerOutput)
{
    ::testing::internal::CaptureStderr();
    TraceRelease("ready\n");
    // The line break comes from the text itself; the sink adds only the channels and one blank.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ engine release ] ready\n");
}

// An engine line said again word for word (one messenger making agent after agent of a class)
// reaches standard error the first time and at the 10th, 100th, ... time; every sink gets all.
TEST_F(TraceTest, AnEngineLineRepeatedWordForWordIsWrittenAtCountsToSay)
{
    ErrorRepeats::HoldBack(true);
    LineRecordingSink sink;
    ::testing::internal::CaptureStderr();
    // Twelve repeats give two written lines, the 1st and the 10th; the 11th and 12th stay silent.
    // The note on the count goes before the line break, so the output stays one line per report.
    for (int i = 0; i < 12; i++)
        TraceRelease("Messenger: 5a0 has created agent of class: Bell.\n");
    // The script channel is not thinned out: both of its equal lines are written in full.
    Trace(MakeScriptChannels(), "said again\n");
    Trace(MakeScriptChannels(), "said again\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[ engine release ] Messenger: 5a0 has created agent of class: Bell.\n"
              "[ engine release ] Messenger: 5a0 has created agent of class: Bell. (10 times so far)\n"
              "[ sprock ] said again\n[ sprock ] said again\n");
    // 12 engine lines and 2 script lines, since thinning out concerns standard error alone.
    EXPECT_EQ(sink.lines.size(), 14u);
}

TEST_F(TraceTest, QuitEngineEndsTheProcessWithMinusOne)
{
    // This style starts the test program again for the child process instead of only forking, so
    // the child does not begin in the middle of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The observer answers 1 here, which ends the process. An exit status keeps only the low 8
    // bits, so -1 arrives as 255.
    EXPECT_EXIT(
        {
            Dialogs::SetObserver(&RecordDialog, 1);
            TraceError("fatal");
        },
        ::testing::ExitedWithCode(255), "");
}
