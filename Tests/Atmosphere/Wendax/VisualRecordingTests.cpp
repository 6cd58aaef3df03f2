// Visual recording and playback: the file's header, the frame index built on opening, stepping
// by frames past either end, seeking, the errors of each function, and the roots that the
// files must lie in. Frame records come from stand-in frame routines that keep the record
// layout of the visual broadcast and note what they showed.
#include "Atmosphere/Wendax/WendaxWorld/VisualRecording.h"
#include "Atmosphere/Wendax/WendaxWorld/WorldHandler.h"
#include "Core/File/FileSystem.h"
#include "Core/RWVisual/Scene.h"
#include "Core/VM/PublicVM.h"
#include "Support/ContentTree.h"
#include "Support/ScriptGlobals.h"
#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"
#include "Vozeru/Libraries/VectorHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// Made before any agent, as the handler lists are made at start-up, so it gets its part id.
const GCPtr<ScriptHandlerBase> ourWorldHandler(new WorldHandler);

// WriteFrame stamps this time on the record and derives the visual's id from it. Record sets it
// before each World.WriteVisual(), as that call takes no argument.
double ourFrameTime = 0.0;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}
// ReadFrame fills both lists in reading order. A frame read with skipLog adds its blueprints but
// no log, so the two lists together tell which frames were shown and which were only passed over.
std::vector<std::string> ourShown;
std::vector<std::string> ourBlueprints;

template <class T>
void Put(std::ostream& output, const T& value)
{
    output.write(reinterpret_cast<const char*>(&value), sizeof(value));
}

template <class T>
bool Get(std::istream& input, T& value)
{
    input.read(reinterpret_cast<char*>(&value), sizeof(value));
    return input.gcount() == sizeof(value);
}

void PutText(std::ostream& output, const std::string& text)
{
    Put(output, static_cast<std::int32_t>(text.size()));
    output.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The length is checked before the resize, so a damaged record gives false and not a huge or
// negative size. Texts over 1000 bytes count as damaged.
bool GetText(std::istream& input, std::string& text)
{
    std::int32_t length = 0;
    if (!Get(input, length) || length < 0 || length > 1000)
        return false;
    text.resize(static_cast<std::size_t>(length));
    input.read(text.data(), length);
    return input.gcount() == length;
}

// One visual more each frame: its blueprint goes with the first frame that has it.
void WriteFrame(std::ostream& output, std::vector<std::int32_t>& writtenIds)
{
    std::streamoff start = output.tellp();
    // Room for the record's end offset, which is unknown until the blueprint and the log are
    // written.
    Put(output, static_cast<std::int64_t>(0));
    output.write("time", 4);
    Put(output, ourFrameTime);
    // The id is ten times the time, cut to a whole number: 0.5 gives 5 and 1.5 gives 15. Two
    // frames with the same time therefore share a visual, and the second writes a count of 0.
    std::int32_t visual = static_cast<std::int32_t>(ourFrameTime * 10);
    bool known = std::find(writtenIds.begin(), writtenIds.end(), visual) != writtenIds.end();
    Put(output, static_cast<std::int32_t>(known ? 0 : 1));
    if (!known)
    {
        PutText(output, "visual " + std::to_string(visual));
        writtenIds.push_back(visual);
    }
    PutText(output, "log " + std::to_string(ourFrameTime));
    // The end is an absolute offset in the stream, just past the log. Once it is in its reserved
    // place the stream must go back to the end, or the next frame would overwrite this one.
    std::int64_t end = output.tellp();
    output.seekp(start);
    Put(output, end);
    output.seekp(end);
}

// Reads what WriteFrame wrote and returns the frame's time, or -1.0 if a part is cut short or the
// tag is wrong. The blueprints are read even when the log is skipped, because a later frame does
// not repeat a blueprint written earlier.
double ReadFrame(std::istream& input, std::int32_t, bool skipLog)
{
    std::int64_t end = 0;
    char tag[4];
    double time = 0;
    std::int32_t count = 0;
    if (!Get(input, end) || !input.read(tag, 4) || std::memcmp(tag, "time", 4) != 0 || !Get(input, time) ||
        !Get(input, count))
        return -1.0;
    for (std::int32_t i = 0; i < count; ++i)
    {
        std::string blueprint;
        if (!GetText(input, blueprint))
            return -1.0;
        ourBlueprints.push_back(blueprint);
    }
    if (skipLog)
    {
        input.seekg(end);
        return time;
    }
    std::string log;
    if (!GetText(input, log))
        return -1.0;
    ourShown.push_back(log);
    return time;
}

class VisualRecordingTest : public ::testing::Test
{
protected:
    // The scripts use relative paths such as "write/run.vis", so the current directory moves into
    // the test's own tree, where "write" is allowed for both reading and writing.
    void SetUp() override
    {
        myTree = std::make_unique<Testing::ContentTree>(
            std::string("visual-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        FileSystem::GetCurrentDirectory(myFormerFolder);
        FileSystem::SetCurrentDirectory(myTree->GetFolder().string());
        FileSystem::ResetForTesting();
        FileSystem::AddValidReadPath("write");
        FileSystem::AddValidWritePath("write");
        std::filesystem::create_directories(myTree->GetFolder() / "write");
        Config::SetValue<double>("max_tick_size", 0.02);
        VisualFrames::ourWrite = WriteFrame;
        VisualFrames::ourRead = ReadFrame;
        ourShown.clear();
        ourBlueprints.clear();
        // The streams record and play back the active scene; these frames come from the stand-ins.
        myScene = GCPtr<Scene>(new Scene);
        Scene::SetActive(myScene.Get());

        myManager = ContainerAgentManager::Create();
        myManager->GetLibraries().push_back(ourWorldHandler);
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new VectorHandler));
        AgentManager::ourCurrentManager = myManager;
        ASSERT_TRUE(myManager->CreateClassFromString("#Recorder specializes Agent\nx = 1\n"));
        ASSERT_TRUE(myAgent.DynamicCast(myManager->CreateAgent("Recorder")));
    }

    // Much of what SetUp changed is static and would reach the next test, so it is put back here.
    // The agent's reference goes before its manager is deleted, and the scene stays until both are
    // gone.
    void TearDown() override
    {
        myAgent.Reset();
        myManager.DeleteObject();
        AgentManager::ourCurrentManager.Reset();
        Scene::SetActive(nullptr);
        myScene.Reset();
        VisualFrames::ourWrite = mySavedWrite;
        VisualFrames::ourRead = mySavedRead;
        FileSystem::ResetForTesting();
        FileSystem::SetCurrentDirectory(myFormerFolder);
        EXPECT_EQ(VM::ourState, nullptr);
    }

    // The results of the expression, blank-separated, or "<error>".
    std::string Eval(const std::string& expression)
    {
        // Two globals catch up to two results. With a single result Lua sets b to nil, which is
        // left out; a second result of false is kept, as in "0.05 false".
        if (!myAgent->ExecuteString("a, b = " + expression))
            return "<error>";
        std::string second = Testing::GlobalText(GCPtr<VM>(myAgent), "b");
        return Testing::GlobalText(GCPtr<VM>(myAgent), "a") + (second == "nil" ? "" : " " + second);
    }
    // The traces are cleared first so that a message from an earlier call cannot satisfy the
    // check. Eval must run before Has looks, which the order of && guarantees.
    bool Raised(const std::string& expression, const std::string& message)
    {
        myTraces.Clear();
        return Eval(expression) == "<error>" && myTraces.Has(message);
    }
    void Record(const std::string& path, std::initializer_list<double> times)
    {
        ASSERT_EQ(Eval("World.OpenVisualOutput('" + path + "')"), "0.02");
        for (double time : times)
        {
            ourFrameTime = time;
            ASSERT_EQ(Eval("World.WriteVisual()"), "nil");
        }
        ASSERT_EQ(Eval("World.CloseVisualOutput()"), "nil");
    }

    Testing::ScopedStore myStore;
    GCPtr<Scene> myScene;
    Testing::TraceRecorder myTraces;
    std::unique_ptr<Testing::ContentTree> myTree;
    GCPtr<ContainerAgentManager> myManager;
    GCPtr<ContainerAgent> myAgent;
    VisualFrames::WriteFrame mySavedWrite = VisualFrames::ourWrite;
    VisualFrames::ReadFrame mySavedRead = VisualFrames::ourRead;

private:
    std::string myFormerFolder;
};

TEST_F(VisualRecordingTest, ARecordingPlaysBackFrameByFrameAndBySeeking)
{
    Record("write/run.vis", {0.5, 1.0, 1.5});
    std::string file = ReadFile(myTree->Path("write/run.vis"));
    ASSERT_GE(file.size(), 12u);
    std::int32_t version;
    double step;
    std::memcpy(&version, file.data(), 4);
    std::memcpy(&step, file.data() + 4, 8);
    EXPECT_EQ(version, 4);
    EXPECT_EQ(step, 0.02);

    EXPECT_EQ(Eval("World.OpenVisualInput('write/run.vis')"), "0.02 0.5");
    EXPECT_EQ(ourShown, std::vector<std::string>{"log 0.500000"}) << "the first frame is shown";
    // The frames at 0.5, 1.0 and 1.5 bring visuals 5, 10 and 15. Opening passes once over the
    // three records, showing the first log and skipping the other two.
    EXPECT_EQ(ourBlueprints.size(), 3u) << "skipped frames still make their visuals";
    ourShown.clear();

    // One step is a third of the recording; (3 - 1) x 1/3 is frame 0 again.
    EXPECT_EQ(Eval("World.ReadVisual(1)"), "0.5");
    // The position is now 2/3, and 2 x 2/3 = 1.33 falls on frame 1. The next step brings it to 1,
    // which is frame 2, the last.
    EXPECT_EQ(Eval("World.ReadVisual(1)"), "1");
    EXPECT_EQ(Eval("World.ReadVisual(1)"), "1.5");
    EXPECT_EQ(Eval("World.ReadVisual(1)"), "-1") << "past the end";
    // The position is not held at the end: four steps of 1/3 give 4/3. Ten steps back from there
    // lead to 4/3 - 10/3 = -2, before the start.
    EXPECT_EQ(Eval("World.VisualInputPosition()"), "1.3333333333333");
    EXPECT_EQ(Eval("World.ReadVisual(-10)"), "-2") << "before the start";
    // Past either end the nearest frame is still shown: the last one a second time, then the
    // first.
    std::vector<std::string> shown = {"log 0.500000", "log 1.000000", "log 1.500000", "log 1.500000",
                                      "log 0.500000"};
    EXPECT_EQ(ourShown, shown);

    ourShown.clear();
    EXPECT_EQ(Eval("World.SeekVisual(1)"), "1.5");
    EXPECT_EQ(Eval("World.SeekVisual(0)"), "0.5");
    EXPECT_EQ(Eval("World.SeekVisual(0.5)"), "1");
    EXPECT_EQ(Eval("World.VisualInputPosition()"), "0.5");
    EXPECT_TRUE(Raised("World.SeekVisual(1.5)", "Position must be a fraction of the video size (0 - 1)."));
    EXPECT_TRUE(Raised("World.SeekVisual(-0.1)", "Position must be a fraction of the video size (0 - 1)."));
    // 0 / 0 is NaN, for which "below 0" and "above 1" are both false. A range check written that
    // way would let it through, so it has a case of its own.
    EXPECT_TRUE(Raised("World.SeekVisual(0 / 0)", "Position must be a fraction of the video size (0 - 1)."));
    EXPECT_EQ(ourShown.size(), 3u);

    // A position run off to infinity and back is no number at all: it falls on the first frame.
    EXPECT_EQ(Eval("World.ReadVisual(1 / 0)"), "-1");
    EXPECT_EQ(Eval("World.ReadVisual(-1 / 0)"), "0.5");

    EXPECT_EQ(Eval("World.CloseVisualInput()"), "nil");
    EXPECT_TRUE(Raised("World.ReadVisual(1)", "Trying to read visual but no stream is open."));
    EXPECT_TRUE(Raised("World.VisualInputPosition()", "Trying to read visual but no stream is open."));
}

TEST_F(VisualRecordingTest, AClosedOutputForgetsWhichBlueprintsItWrote)
{
    // Both frames have visual 5, so its blueprint goes with the first one only. The second
    // recording is a file of its own and has to hold the blueprint again.
    Record("write/first.vis", {0.5, 0.5});
    Record("write/second.vis", {0.5});
    EXPECT_EQ(Eval("World.OpenVisualInput('write/first.vis')"), "0.02 0.5");
    EXPECT_EQ(ourBlueprints, std::vector<std::string>{"visual 5"}) << "once in a recording";
    ourBlueprints.clear();
    EXPECT_EQ(Eval("World.OpenVisualInput('write/second.vis')"), "0.02 0.5")
        << "the open input is closed first";
    EXPECT_EQ(ourBlueprints, std::vector<std::string>{"visual 5"}) << "and again in the next one";
}

TEST_F(VisualRecordingTest, OutputAndInputErrors)
{
    EXPECT_EQ(Eval("World.OpenVisualOutput('write/a.vis')"), "0.02");
    EXPECT_TRUE(Raised("World.OpenVisualOutput('write/b.vis')",
                       "Trying to open visual output stream write/b.vis, but a stream is already open."));
    EXPECT_EQ(Eval("World.CloseVisualOutput()"), "nil");
    EXPECT_TRUE(Raised("World.WriteVisual()", "Trying to write visual but no stream is open."));
    EXPECT_TRUE(Raised("World.OpenVisualOutput()", "Invalid number of arguments, 1 expected, 0 got."));
    EXPECT_TRUE(Raised("World.OpenVisualOutput(1)", "Invalid argument 1."));
    EXPECT_TRUE(Raised("World.ReadVisual('1')", "Invalid argument 1."));
    EXPECT_TRUE(
        Raised("World.OpenVisualOutput('outside/a.vis')",
               "Invalid destination outside/a.vis: Must be in a subdir of allowed destination paths."));
    // The path begins with the allowed folder, but the ".." in it is refused for itself.
    EXPECT_TRUE(Raised("World.OpenVisualInput('write/../a.vis')",
                       "Invalid source write/../a.vis: Directory repostitioning not permitted."));
    EXPECT_TRUE(Raised("World.SetVisualGroupOffset(1, 5)", "Invalid argument 2."));
    Scene::SetActive(nullptr);
    EXPECT_TRUE(Raised("World.SetVisualGroupOffset(1, Vector.New())",
                       "World.SetVisualGroupOffset: no world is open."));
    Scene::SetActive(myScene.Get());
    // No stream is open here, yet the complaint is about the count: the number of arguments is
    // checked before the stream.
    for (const char* call : {"World.CloseVisualOutput(1)", "World.CloseVisualInput(1)",
                             "World.WriteVisual(1)", "World.VisualInputPosition(1)"})
        EXPECT_TRUE(Raised(call, "Invalid number of arguments, 0 expected, 1 got.")) << call;
}

TEST_F(VisualRecordingTest, FilesWithoutFramesOrOfAnotherVersion)
{
    // The length 4 is given because the bytes include zeros, at which a plain C string would end.
    myTree->WritePlain("write/version7.vis", std::string("\x07\0\0\0", 4) + std::string(8, '\0'));
    EXPECT_EQ(Eval("World.OpenVisualInput('write/version7.vis')"), "false 7");
    EXPECT_TRUE(Raised("World.ReadVisual(1)", "Trying to read visual but no stream is open."));

    std::string header("\x04\0\0\0", 4);
    double step = 0.05;
    header.append(reinterpret_cast<const char*>(&step), 8);
    myTree->WritePlain("write/empty.vis", header);
    // The step comes from the file's header, not from the 0.02 in the configuration, and false
    // stands for the missing first frame. The stream does open, so reading fails as "empty" and
    // not as "no stream".
    EXPECT_EQ(Eval("World.OpenVisualInput('write/empty.vis')"), "0.05 false");
    EXPECT_TRUE(Raised("World.ReadVisual(1)", "Visual file is empty."));
    EXPECT_TRUE(Raised("World.SeekVisual(0)", "Visual file is empty."));

    EXPECT_EQ(Eval("World.OpenVisualInput('write/missing.vis')"), "0 false");
    EXPECT_TRUE(Raised("World.ReadVisual(1)", "Visual file is empty."));
    EXPECT_TRUE(ourShown.empty());
}

TEST_F(VisualRecordingTest, AnUnreadableFrameEndsTheIndex)
{
    Record("write/damaged.vis", {0.5, 1.0, 1.5, 2.0});
    std::string file = ReadFile(myTree->Path("write/damaged.vis"));
    // Each search starts one byte after the tag found before, so this is the tag of the third
    // record. Changing its first letter makes ReadFrame return -1.0 there.
    std::size_t third = file.find("time", file.find("time", file.find("time") + 1) + 1);
    ASSERT_NE(third, std::string::npos);
    file[third] = 'T';
    myTree->WritePlain("write/damaged.vis", file);
    EXPECT_EQ(Eval("World.OpenVisualInput('write/damaged.vis')"), "0.02 0.5");
    // Two frames remain, so position 1 is (2 - 1) x 1, the frame at 1.0. The fourth record is
    // intact but lies behind the damage and is not indexed.
    EXPECT_EQ(Eval("World.SeekVisual(1)"), "1") << "only the frames before it";
    EXPECT_EQ(Eval("World.ReadVisual(2)"), "-1");
}

TEST_F(VisualRecordingTest, WithoutTheBroadcastFramesAreNotAvailableYet)
{
    VisualFrames::ourWrite = mySavedWrite;
    EXPECT_EQ(Eval("World.OpenVisualOutput('write/a.vis')"), "0.02");
    EXPECT_TRUE(Raised("World.WriteVisual()", "Visual frames are not available yet."));
}

// This machine has the same World handler as the agents but is no ContainerAgent. The traces are
// cleared for each script so that the second cannot pass on the first one's message.
TEST_F(VisualRecordingTest, AVirtualMachineThatIsNoContainerAgentHasNoStreams)
{
    GCPtr<PublicVM> boot;
    PublicVM::Create(boot);
    boot->AddHandler(ourWorldHandler);
    for (const char* script : {"World.OpenVisualOutput('write/a.vis')", "World.CloseVisualInput()"})
    {
        myTraces.Clear();
        EXPECT_FALSE(boot->ExecuteString(script)) << script;
        EXPECT_TRUE(myTraces.Has("visual streams belong to an agent, and this script runs in none."))
            << script;
    }
}
} // namespace
