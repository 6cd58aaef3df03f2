// The governor's tick: one frame of the main loop, from the clock to the socket listeners.
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/Networking/SockServer.h"
#include "Core/Networking/SockServerIDE.h"
#include "Core/Networking/SprockInjection.h"
#include "Core/RWVisual/UIContext.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/VM/VM.h"
#include "Crust/Governor/Governor.h"
#include "Vozeru/Agents/AgentManager.h"
#include "Vozeru/Components/AgentCameraManager.h"
#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/Components/SocketComponent.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace
{
constexpr double kDefaultMaxTickSize = 0.02;
constexpr unsigned int kProfileTextSize = 2048;

// Sets the flag for the rest of the tick, whichever way the tick is left.
class SocketUpdateFlag
{
public:
    SocketUpdateFlag() { Governor::ourInSocketUpdate = SprockInjection::ourInTick = true; }
    ~SocketUpdateFlag() { Governor::ourInSocketUpdate = SprockInjection::ourInTick = false; }
    SocketUpdateFlag(const SocketUpdateFlag&) = delete;
    SocketUpdateFlag& operator=(const SocketUpdateFlag&) = delete;
};
} // namespace

template <class Call>
void Governor::ForEachWorld(Call&& call)
{
    // A copy: the call may destroy or make worlds. While the list has not changed since the copy,
    // every world of the copy is still in it; only after a change is the list searched, which at
    // a thousand worlds would otherwise read the whole list for each of them.
    std::vector<GCPtr<World>> worlds;
    if (!mySpareWorldLists.empty())
    {
        worlds.swap(mySpareWorldLists.back());
        mySpareWorldLists.pop_back();
    }
    worlds = myWorlds;
    const std::uint64_t changes = myWorldsChanges;
    for (const GCPtr<World>& world : worlds)
    {
        if (!world.IsValid())
            continue;
        if (myWorldsChanges != changes &&
            std::find(myWorlds.begin(), myWorlds.end(), world) == myWorlds.end())
            continue;
        GCPtr<World> previous = myRunningWorld;
        myRunningWorld = world;
        try
        {
            call(world);
        }
        catch (...)
        {
            myRunningWorld = previous;
            DestroyDoomedWorlds();
            throw;
        }
        myRunningWorld = previous;
        DestroyDoomedWorlds();
    }
    worlds.clear();
    mySpareWorldLists.push_back(std::move(worlds));
}

void Governor::OpenSection(int section)
{
    if (myProfile.myEnabled)
        myProfile.myStartTimes[static_cast<std::size_t>(section)] = myClock();
}

void Governor::CloseSection(int section)
{
    if (myProfile.myEnabled)
        myProfile.myTimes[static_cast<std::size_t>(section)] +=
            myClock() - myProfile.myStartTimes[static_cast<std::size_t>(section)];
}

void Governor::MoveCollectionTime(bool fromUpdates)
{
    double collectionTime = VM::GetGCTime();
    if (collectionTime == 0)
        return;
    VM::ResetGCTime();
    if (!myProfile.myEnabled)
        return;
    myProfile.myTimes[kTrash] += collectionTime;
    // Collections that ran inside the world or agent updates are taken out of those sections
    // before the profile goes out, as far as they hold: no section's time is negative. The
    // garbage stage's own collection, after the sections were emptied, is only added.
    if (!fromUpdates)
        return;
    double& section =
        myProfile.myTimes[kWorlds] > collectionTime ? myProfile.myTimes[kWorlds] : myProfile.myTimes[kAgents];
    section = std::max(0.0, section - collectionTime);
}

void Governor::Tick()
{
    bool performanceBars = GetConfigBool("performance_bars", false);
    bool performanceSocket = GetConfigBool("performance_socket", false);
    myProfile.myEnabled = performanceBars || performanceSocket;
    CloseSection(kUnknown);
    // What other programs changed in the folders since the last tick is seen from here on.
    FileSystem::NoteFilesMayChange();

    DestroyDoomedWorlds();
    double now = myClock();
    if (myStartTime == -1.0)
    {
        myAgentTimeBase = myAgentManager->GetCurrentTime();
        myStartTime = now;
        myPreviousTarget = -0.01;
        myPreviousFrameTime = now;
        myWorldTime = 0.0;
        ResetStoppageTime();
    }
    double target = now - myStartTime;
    double maxTickSize = Config::GetValue<double>("max_tick_size", kDefaultMaxTickSize);
    myMaxTickSize = maxTickSize;
    if (target - myPreviousTarget > maxTickSize)
    {
        // Real time beyond the cap is dropped, never caught up.
        target = myPreviousTarget + maxTickSize;
        myStartTime = now - target;
    }

    myGovernorAgentsStage.Run(
        [&]
        {
            OpenSection(kAgents);
            myAgentManager->Update(target + myAgentTimeBase);
            CloseSection(kAgents);
        });

    OpenSection(kWorlds);
    StepWorlds(target);
    CloseSection(kWorlds);
    MoveCollectionTime(true);

    myProfilerStage.Run(
        [&]
        {
            if (myStartTime != now)
            {
                UpdateFrameRate(now);
                if (UIDesktop::HasActive())
                    UIDesktop::GetActive()->DrawPerformanceBars(performanceBars);
                OutputProfile(performanceSocket);
            }
            PerformanceProfile::ResetAll();
        });

    ForEachWorld([&](const GCPtr<World>& world) { world->UpdateGraphics(); });
    MakeCurrent();

    myCameraStage.Run(
        [&]
        {
            OpenSection(kCamera);
            double step = target - myPreviousTarget;
            myCameraManager->BroadcastCamera(step);
            ForEachWorld([&](const GCPtr<World>& world) { world->BroadcastCamera(step); });
            MakeCurrent();
            CloseSection(kCamera);
        });

    if (UIDesktop::HasActive() && UIDesktop::GetActive()->ShowsItsFrame())
    {
        // Nothing to show that the window does not show already: the frame counts as drawn
        // and presented, and what follows a present still runs.
        UIDesktop::GetActive()->SkipFrame();
        myFramesRendered++;
        myPresentStage.Run(
            []
            {
                if (UIContext::ourSyncInterface)
                    UIContext::ourSyncInterface->Sync();
            });
    }
    else if (UIDesktop::HasActive())
    {
        myRenderStage.Run(
            [&]
            {
                OpenSection(kRendering);
                UIDesktop::GetActive()->Render();
                myFramesRendered++;
                CloseSection(kRendering);
            });
        if (UIDesktop::HasActive())
            myPresentStage.Run(
                [&]
                {
                    OpenSection(kVSync);
                    UIDesktop::GetActive()->Present();
                    CloseSection(kVSync);
                });
    }

    myGarbageStage.Run([] { VM::CollectGarbage(false); });

    MoveCollectionTime(false);

    myUIStage.Run(
        [&]
        {
            OpenSection(kUI);
            myInputManager->Update();
            ForEachWorld([&](const GCPtr<World>& world) { world->UpdateInput(); });
            MakeCurrent();
            CloseSection(kUI);
        });

    SocketUpdateFlag inSocketUpdate;
    mySocketStage.Run(
        [&]
        {
            double started = myClock();
            OpenSection(kSockets);
            if (myIDEServer.IsValid())
                myIDEServer->Update();
            if (myBroadcastServer.IsValid())
                myBroadcastServer->Update();
            SocketComponent::UpdateServers();
            CloseSection(kSockets);
            // Time spent serving sockets (injected scripts, a halted debugger) is not simulated.
            myStartTime += myClock() - started;
        });

    myPreviousTarget = target;
    OpenSection(kUnknown);
}

void Governor::StepWorlds(double target)
{
    if (myWorldTime >= target)
        return;
    // The governor's own step is checked before any world moves: a step of 0 or less would never
    // reach the target.
    double step = World::kDefaultStepSize;
    if (const VariantMap::Variant* value = GetVariable("simulation_stepsize"))
        value->GetValue(step);
    while (myWorldTime < target)
    {
        if (step <= 0)
        {
            char text[160];
            std::snprintf(text, sizeof(text),
                          "simulation_stepsize must be greater than 0, not %g: the worlds are not stepped.",
                          step);
            myStepSizeReport.Report(text);
            myWorldTime = target;
            myStepsStalled = true;
            return;
        }
        ForEachWorld([&](const GCPtr<World>& world) { world->Tick(); });
        MakeCurrent();
        step = World::GetStepSize();
        if (step > 0)
        {
            myStepSizeReport.Succeeded();
            myStepsStalled = false;
            myWorldTime += step;
        }
    }
}

double Governor::GetSecondsUntilDue()
{
    if (myStartTime == -1.0)
        return 0.0;
    // Frames keep coming while the worlds' steps are longer than a tick may be; half the cap, so
    // that waking a little late is not cut off by the clamp and lost to the simulation. A frame
    // comes at each step while there is a picture to draw; with nothing new to show, the steps
    // wait for the half cap and run together, and the loop wakes half as often.
    double dueTarget = myPreviousTarget + 0.5 * myMaxTickSize;
    const bool drawsFrames = UIDesktop::HasActive() && !UIDesktop::GetActive()->ShowsItsFrame();
    if (drawsFrames && !myStepsStalled && myWorldTime < dueTarget)
        dueTarget = myWorldTime;
    return myStartTime + dueTarget - myClock();
}

void Governor::UpdateFrameRate(double now)
{
    double frameTime = now - myPreviousFrameTime;
    double fps = 1.0 / frameTime;
    myPreviousFrameTime = now;
    myFrameRatePosition++;
    if (myFrameRatePosition == kFrameRateSamples)
        myFrameRatePosition = 0;
    myFrameRates[myFrameRatePosition] = fps;
    double average = GetAverageFPS();
    char text[kProfileTextSize];
    std::snprintf(text, sizeof(text),
                  "Wendax engine profile: %.3f fps (%.3f average over last %d), %.4f spf. Time:%f", fps,
                  average, kFrameRateSamples, frameTime, myClock());
    myProfile.SetName(text);
}

std::string Governor::Sync()
{
    // A frame may be presented inside a script's call (a camera's picture read back in a
    // handler): the script goes on in the context it ran in, its world still active.
    const bool inScript = VM::GetCurrentVM().IsValid();
    const bool governorWasCurrent = VM::ourSystemManager == this;
    GCPtr<World> callersWorld = World::GetActive();
    auto restore = [&]
    {
        MakeCurrent();
        if (inScript && callersWorld.IsValid())
        {
            callersWorld->ActivateWorld();
            if (governorWasCurrent)
                MakeCurrent();
        }
    };
    std::string text;
    try
    {
        ForEachWorld([&](const GCPtr<World>& world) { text = world->UpdateSerialCamera(); });
    }
    catch (...)
    {
        restore();
        throw;
    }
    restore();
    return text;
}
