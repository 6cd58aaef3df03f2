// Visual recordings on the whole road: a governor agent records a world whose visuals move,
// appear and go with World.WriteVisual, and plays the file back into another world; every frame
// shows the visuals where they stood when it was written, stepping and seeking alike.
#include "Governor/GovernorTestSupport.h"
#include "SceneShows.h"

#include "Core/File/FileSystem.h"
#include "Core/RWVisual/Scene.h"

#include <cmath>
#include <fstream>
#include <map>

namespace
{
const char kProjectionist[] = "#Projectionist specializes Agent\n"
                              "function Initialize(stage, screen)\n"
                              "    onStage = stage\n"
                              "    onScreen = screen\n"
                              "end\n"
                              "function MessageRecord(path)\n"
                              "    World.OpenAccess(onStage)\n"
                              "    local step = World.OpenVisualOutput(path)\n"
                              "    World.CloseAccess()\n"
                              "    return step\n"
                              "end\n"
                              "function MessageWrite()\n"
                              "    World.OpenAccess(onStage)\n"
                              "    World.WriteVisual()\n"
                              "    World.CloseAccess()\n"
                              "end\n"
                              "function MessageStop()\n"
                              "    World.CloseVisualOutput()\n"
                              "end\n"
                              "function MessagePlay(path)\n"
                              "    World.OpenAccess(onScreen)\n"
                              "    local step, first = World.OpenVisualInput(path)\n"
                              "    World.CloseAccess()\n"
                              "    return step, first\n"
                              "end\n"
                              "function MessageRead(steps)\n"
                              "    World.OpenAccess(onScreen)\n"
                              "    local time = World.ReadVisual(steps)\n"
                              "    World.CloseAccess()\n"
                              "    return time\n"
                              "end\n"
                              "function MessageSeek(fraction)\n"
                              "    World.OpenAccess(onScreen)\n"
                              "    local time = World.SeekVisual(fraction)\n"
                              "    World.CloseAccess()\n"
                              "    return time\n"
                              "end\n";

constexpr int kFrames = 5;

Vector Place(int visual, int frame)
{
    return Vector(static_cast<float>(visual) + 0.5f * static_cast<float>(frame),
                  std::cos(static_cast<float>(frame * 3 + visual)), 2.0f);
}

float Tag(int visual)
{
    return 0.1f * static_cast<float>(visual + 1);
}

// Visuals 0 and 1 from the first frame, 2 from frame 2 on; 1 is hidden in frame 3.
std::vector<int> ShownIn(int frame)
{
    std::vector<int> shown;
    for (int visual = 0; visual < 3; ++visual)
    {
        if ((visual < 2 || frame >= 2) && !(visual == 1 && frame == 3))
            shown.push_back(visual);
    }
    return shown;
}

class VisualPlaybackTest : public GovernorTest
{
protected:
    void SetUp() override
    {
        GovernorTest::SetUp();
        WriteGovernorClass("Projectionist", kProjectionist);
    }

    GCPtr<World> WorldAt(std::size_t index) { return Governor::Instance().GetWorlds().at(index); }

    static Scene& SceneOf(const GCPtr<World>& world)
    {
        world->Activate();
        Scene* scene = Scene::GetActive();
        Governor::Instance().MakeCurrent();
        return *scene;
    }

    // Whether the screen shows exactly the visuals of the frame, each where it stood.
    bool ShowsFrame(int frame)
    {
        return Testing::SceneShows(SceneOf(WorldAt(1)), ShownIn(frame), Tag,
                                   [frame](int visual) { return Place(visual, frame); });
    }

    // Starts the governor with a stage, a screen and the projectionist between them; the path of
    // the named file in the user's folder.
    std::string StartStageAndScreen(const std::string& name)
    {
        Start();
        EXPECT_TRUE(Run("stage = World.Create() screen = World.Create()"
                        " projectionist = Agent.Create(\"Projectionist\", stage, screen)"));
        std::string home;
        EXPECT_TRUE(FileSystem::GetPathAlias("HOME", home));
        return home + "/" + name;
    }

    // Records the stage frame by frame, a world step between frames.
    void Record(const std::string& path)
    {
        ASSERT_TRUE(Run("step = Agent.SendMessage(\"Record\", projectionist, \"" + path + "\")"));
        std::map<int, GCPtr<Visual>> visuals;
        Scene& stage = SceneOf(WorldAt(0));
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int visual : ShownIn(frame))
            {
                if (!visuals.count(visual))
                {
                    VisualBlueprint blueprint;
                    blueprint.SetShape(kShapeBox);
                    blueprint.myColour[0] = Tag(visual);
                    visuals[visual] = stage.CreateVisual(blueprint);
                }
                visuals[visual]->MoveTo(Place(visual, frame));
                visuals[visual]->SetVisible(true);
            }
            if (frame == 3)
                visuals[1]->SetVisible(false);
            ASSERT_TRUE(Run("Agent.SendMessage(\"Write\", projectionist)")) << myTraces.On("error");
            myTimes.push_back(WorldAt(0)->GetSimTime());
            TickAt(ourNow + 0.02);
        }
        ASSERT_TRUE(Run("Agent.SendMessage(\"Stop\", projectionist)"));
    }

    // The stage's time when each frame was written.
    std::vector<double> myTimes;
};

TEST_F(VisualPlaybackTest, PlaybackShowsEveryFrameAsItWasRecordedSteppingAndSeeking)
{
    const std::string path = StartStageAndScreen("take.vis");
    TickAt(0.0);
    Config::SetValue<double>("max_tick_size", 0.05);
    Record(path);
    EXPECT_EQ(Global("step"), "0.05") << "the frame step is max_tick_size";
    ASSERT_EQ(myTimes.size(), static_cast<std::size_t>(kFrames));
    EXPECT_LT(myTimes.front(), myTimes.back());

    ASSERT_TRUE(Run("step, first = Agent.SendMessage(\"Play\", projectionist, \"" + path + "\")"));
    EXPECT_EQ(Global("step"), "0.05");
    EXPECT_NEAR(std::stod(Global("first")), myTimes[0], 1e-9);
    EXPECT_EQ(SceneOf(WorldAt(1)).GetVisualCount(), 3) << "opening makes a remote visual of every blueprint";

    // Steps of one frame: the first reads frame 0 again, then each the next one.
    for (int frame = 0; frame < kFrames; ++frame)
    {
        ASSERT_TRUE(Run("time = Agent.SendMessage(\"Read\", projectionist, 1)"));
        EXPECT_TRUE(ShowsFrame(frame)) << "frame " << frame;
        EXPECT_NEAR(std::stod(Global("time")), myTimes[frame], 1e-9) << "frame " << frame;
    }

    struct Seek
    {
        const char* myFraction;
        int myFrame;
    };
    // Forward past the frame where a visual first showed, back to before it, and to both ends.
    for (const Seek& seek : {Seek{"0", 0}, Seek{"1", 4}, Seek{"0.25", 1}, Seek{"0.75", 3}, Seek{"0.5", 2},
                             Seek{"0", 0}, Seek{"0.8", 3}})
    {
        myTraces.Clear();
        ASSERT_TRUE(
            Run(std::string("time = Agent.SendMessage(\"Seek\", projectionist, ") + seek.myFraction + ")"))
            << myTraces.On("error");
        EXPECT_TRUE(ShowsFrame(seek.myFrame)) << "seeking to " << seek.myFraction;
        EXPECT_NEAR(std::stod(Global("time")), myTimes[seek.myFrame], 1e-9)
            << "seeking to " << seek.myFraction;
    }
}

TEST_F(VisualPlaybackTest, ADamagedFrameEndsTheRecordingBeforeIt)
{
    const std::string path = StartStageAndScreen("damaged.vis");
    Record(path);
    // The third record's end offset, found through the first two, now points past the file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::int64_t at = 12;
    for (int record = 0; record < 2; ++record)
    {
        file.seekg(at);
        file.read(reinterpret_cast<char*>(&at), sizeof(at));
    }
    const std::int64_t beyond = 1 << 30;
    file.seekp(at);
    file.write(reinterpret_cast<const char*>(&beyond), sizeof(beyond));
    file.close();

    ASSERT_TRUE(Run("Agent.SendMessage(\"Play\", projectionist, \"" + path + "\")"));
    EXPECT_TRUE(myTraces.Has("Playback ends before it."));
    ASSERT_TRUE(Run("Agent.SendMessage(\"Seek\", projectionist, 1)")) << myTraces.On("error");
    EXPECT_TRUE(ShowsFrame(1)) << "the last frame before the damage";
}
} // namespace
