/*
 * Builds a world's simulator, neural manager and scene as the creation flags ask, and steps them
 * in a fixed order: physics, physics callbacks, neural networks, agents. World::Tick activates the
 * world and advances its time before it calls Update here, so the stages find the process-wide
 * scene, simulator and neural manager pointing at this world. Each stage runs through its own
 * StageReport and adds its cost to the profile. Graphics are updated apart from the step and work
 * on the world's own scene. On destruction the agents must go first, because they may still use
 * the objects this class owns.
 */
#include "Atmosphere/Wendax/WendaxWorld/WendaxWorld.h"

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Exception.h"
#include "Core/Geometry/Vector.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/Visual.h"
#include "Vozeru/Agents/AgentManager.h"
#include "Vozeru/Neural/NeuralManager.h"

#include <iterator>

namespace
{
// The default of "max_tick_size", also read by the governor's tick.
constexpr double kDefaultMaxTickSize = 0.02;
constexpr double kDefaultEpsilon = 0.01;
constexpr double kDefaultGamma = 0.5;
const Vector kDefaultGravity(0.0f, -150.0f, 0.0f);

bool ourCreationFlagsInitialised = false;
// Set by a dynamic initialiser, so code running during the static initialisation of another source
// file could still read zero here. The lambda raises the flag together with the value (1 | 2 = 3),
// and the constructor asserts both.
std::uint32_t ourNormalCreationFlags = []
{
    ourCreationFlagsInitialised = true;
    return create_simulator | create_visual;
}();

struct SectionStyle
{
    const char* myName;
    Colour myColour;
};

// Entry i names section i, so the order must follow the section constants of the class: Agents is
// 3 and Neural is 4. Section 5, graphics, has no entry.
const SectionStyle kSections[] = {
    {"Collision", {1.0f, 0.0f, 0.0f, 1.0f}}, {"Dynamics", {0.0f, 0.0f, 1.0f, 1.0f}},
    {"Callbacks", {1.0f, 0.0f, 1.0f, 1.0f}}, {"Agents", {0.0f, 0.0f, 1.0f, 1.0f}},
    {"Neural", {1.0f, 1.0f, 0.0f, 1.0f}},
};
} // namespace

std::uint32_t GetNormalCreationFlags()
{
    return ourNormalCreationFlags;
}

WendaxWorld::WendaxWorld(std::uint32_t flags)
    : World(flags),
      myPhysicsStage("Exception caught updating world physics: \n", "Unknown Error: Updating world physics"),
      myCallbacksStage("Exception caught in world physics callbacks: \n",
                       "Unknown Error: Updating world physics callbacks"),
      myNeuralStage("Exception caught in world neural: \n", "Unknown Error: Updating world neural"),
      myAgentsStage("Exception caught in world agents: \n", "Unknown Error: Updating world agents"),
      myGraphicsStage("Exception caught updating world graphics: \n",
                      "Unknown Error: Updating world graphics")
{
    RELEASE_ASSERT(ourCreationFlagsInitialised &&
                   (GetNormalCreationFlags() & (create_simulator | create_visual)) ==
                       (create_simulator | create_visual));
    myProfile.SetNumSections(kSectionCount);
    // Sections 0 to 5 belong to the engine. Scripts may time sections from 6 on, and lower indices
    // are ignored when a script passes them.
    myFirstUserSection = kSectionCount;
    // The base constructor has already made this world the current Config interface, so these
    // settings resolve to its own variables first and then to the owner's.
    Vector gravity = Config::GetValue<Vector>("gravity", kDefaultGravity);
    if (flags & create_simulator)
    {
        mySimulator = std::make_unique<KarmaSimulator>();
        mySimulator->SetGravity(gravity);
        mySimulator->SetEpsilon(
            static_cast<float>(Config::GetValue<double>("Physics_Sim_Epsilon", kDefaultEpsilon)));
        mySimulator->SetGamma(
            static_cast<float>(Config::GetValue<double>("Physics_Sim_Gamma", kDefaultGamma)));
        // Made together with the simulator: Update tests only the simulator before it uses both.
        myNeuralManager = std::make_unique<NeuralManager>();
    }
    if (flags & create_visual)
        myScene = GCPtr<Scene>(new Scene);
    double maxTickSize = Config::GetValue<double>("max_tick_size", kDefaultMaxTickSize);
    // The minimum is shared by the whole process. A zero or negative setting leaves it alone, and
    // the next positive step size read by GetStepSize replaces it.
    if (maxTickSize > 0)
        ourMinimumTimeStep = maxTickSize;
    for (int i = 0; i < static_cast<int>(std::size(kSections)); i++)
    {
        myProfile.SetSectionName(i, kSections[i].myName);
        myProfile.SetSectionColour(i, kSections[i].myColour);
    }
    myProfile.SetName("World");
}

WendaxWorld::~WendaxWorld()
{
    // Done here rather than left to ~World: during this destructor the virtual ActivateWorld still
    // reaches this class, so the agents are finalised with scene, simulator and neural manager in
    // place.
    DestroyAgents();
    mySimulator.reset();
    myNeuralManager.reset();
    if (myScene.IsValid())
        myScene.DeleteObject();
    // Cleared whichever world is active. If that is another one, ~World activates it again
    // afterwards, which puts its own pointers back.
    Scene::SetActive(nullptr);
    KarmaSimulator::ourCurrent = nullptr;
    NeuralManager::SetCurrent(nullptr);
    myLineVisuals.clear();
    myScene.Reset();
}

GCPtr<World> WendaxWorld::Create(std::uint32_t flags)
{
    return GCPtr<World>(new WendaxWorld(flags));
}

void WendaxWorld::ActivateWorld()
{
    Scene::SetActive(myScene.Get());
    if (mySimulator)
        KarmaSimulator::ourCurrent = mySimulator.get();
    NeuralManager::SetCurrent(myNeuralManager.get());
    World::ActivateWorld();
}

void WendaxWorld::Deactivate()
{
    Scene::SetActive(nullptr);
    KarmaSimulator::ourCurrent = nullptr;
    NeuralManager::SetCurrent(nullptr);
    World::Deactivate();
}

void WendaxWorld::Update()
{
    double now = GetSimTime();
    if (mySimulator)
    {
        myPhysicsStage.Run(
            [&]
            {
                // The step is the time since the last update: going from 1.000 to 1.005 the
                // simulator gets 0.005.
                mySimulator->Step(now - GetLastUpdateTime());
                if (myProfile.myEnabled)
                {
                    // Collision and dynamics are measured inside the simulator, so their times are
                    // added here instead of being taken between StartSection and StopSection.
                    myProfile.myTimes[kCollisionSection] += mySimulator->GetProfileTime("Collision");
                    myProfile.myTimes[kDynamicsSection] += mySimulator->GetProfileTime("Dynamics");
                }
            });
        myCallbacksStage.Run(
            [&]
            {
                myProfile.StartSection(kCallbacksSection);
                mySimulator->ProcessCallbacks();
                myProfile.StopSection(kCallbacksSection);
                CreateLineVisuals(mySimulator->GetDebugLines(), myLineVisuals);
            });
        myNeuralStage.Run(
            [&]
            {
                myProfile.StartSection(kNeuralSection);
                myNeuralManager->Update();
                myProfile.StopSection(kNeuralSection);
            });
    }
    myAgentsStage.Run(
        [&]
        {
            myProfile.StartSection(kAgentsSection);
            GetAgentManager()->Update(now);
            myProfile.StopSection(kAgentsSection);
            // Published after the section is stopped, so that this update's time is included.
            if (Config::ourCurrentInterface)
                Config::SetValue<double>("AgentCost", myProfile.GetTime(kAgentsSection));
        });
    // The results of the stages are not consulted, so a failed stage does not lengthen the next
    // physics step. World::Update, in contrast, marks only when its stage returns true.
    MarkUpdated();
}

void WendaxWorld::UpdateGraphics()
{
    if (!myScene.IsValid())
    {
        // A world made without a scene has no graphics to update; once said is enough.
        myGraphicsStage.Report("World graphics not updated: the world has no scene.");
        return;
    }
    myGraphicsStage.Run(
        [&]
        {
            myProfile.StartSection(kGraphicsSection);
            myScene->UpdateVisuals(GetSimTime());
            myProfile.StopSection(kGraphicsSection);
        });
}

void WendaxWorld::HandleVisualRequest(const std::string& request, std::string& reply)
{
    // Only a request that starts with "Log" gets the visual log; the word further on in the text
    // does not count. Both branches need the world active with a scene.
    if (request.find("Log") == 0)
        Scene::GetActive()->WriteVisualLog(reply);
    else
        Scene::GetActive()->WriteBlueprintFromText(request, reply);
}
