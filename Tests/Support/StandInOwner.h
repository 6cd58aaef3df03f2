// The governor's part for worlds made without a governor: the store the worlds fall back to for
// settings, and the context they return to between steps. It keeps no list of its worlds; an
// owner that destroys its own worlds overrides CreateWorld and DestroyWorld.
#pragma once

#include "Atmosphere/Wendax/WendaxWorld/WorldOwnerInterface.h"
#include "Core/Foundation/Config.h"

#include <cstdint>
#include <string>

namespace Testing
{
class StandInOwner : public WorldOwnerInterface, public Config::VariablesInterface
{
public:
    VariantMap::Variant* GetVariable(const std::string& name) override { return myStore.Get(name); }
    void SetVariable(const std::string& name, const VariantMap::Variant& value) override
    {
        myStore.Set(name, value);
    }

    Config::VariablesInterface& GetOwnerVariables() override { return *this; }
    GCPtr<World> CreateWorld(std::uint32_t flags) override;
    bool DestroyWorld(const GCPtr<World>&) override { return false; }
    void Zap() override {}
    void MakeCurrent() override;
    double GetAverageFPS() override { return 0.0; }
    int GetFramesRendered() override { return 0; }
    bool UpdateRemoteVisual(double, int) override { return false; }
    void EraseRemoteVisuals() override {}

private:
    Config::VariableStore myStore;
};
} // namespace Testing
