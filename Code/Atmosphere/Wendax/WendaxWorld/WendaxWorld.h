// The engine's concrete world: on top of a World it owns a physics simulator and a neural
// manager (with create_simulator) and a scene (with create_visual), and its step runs physics,
// physics callbacks, neural networks and agents, each timed in the world's profile and guarded.
#pragma once

#include "Atmosphere/Wendax/WendaxWorld/World.h"
#include "Vozeru/WindowMaker/StageReport.h"

#include <cstdint>
#include <memory>
#include <vector>

class KarmaSimulator;
class NeuralManager;
class Scene;
class Visual;

inline constexpr std::uint32_t create_simulator = 1;
inline constexpr std::uint32_t create_visual = 2;

// The flags of a world made without flags: create_simulator | create_visual.
std::uint32_t GetNormalCreationFlags();

class WendaxWorld : public World
{
public:
    // The profile's sections, in order, and the first one that scripts may time.
    static constexpr int kCollisionSection = 0;
    static constexpr int kDynamicsSection = 1;
    static constexpr int kCallbacksSection = 2;
    static constexpr int kAgentsSection = 3;
    static constexpr int kNeuralSection = 4;
    static constexpr int kGraphicsSection = 5;
    static constexpr int kSectionCount = 6;

    explicit WendaxWorld(std::uint32_t flags);
    ~WendaxWorld() override;

    // The world factory.
    static GCPtr<World> Create(std::uint32_t flags);

    void ActivateWorld() override;
    void Deactivate() override;
    void UpdateGraphics() override;
    void HandleVisualRequest(const std::string& request, std::string& reply) override;
    void Update() override;

    KarmaSimulator* GetSimulator() const { return mySimulator.get(); }
    NeuralManager* GetNeuralManager() const { return myNeuralManager.get(); }
    const GCPtr<Scene>& GetScene() const { return myScene; }

private:
    std::unique_ptr<KarmaSimulator> mySimulator;
    GCPtr<Scene> myScene;
    std::unique_ptr<NeuralManager> myNeuralManager;
    std::vector<GCPtr<Visual>> myLineVisuals;
    StageReport myPhysicsStage;
    StageReport myCallbacksStage;
    StageReport myNeuralStage;
    StageReport myAgentsStage;
    StageReport myGraphicsStage;
};
