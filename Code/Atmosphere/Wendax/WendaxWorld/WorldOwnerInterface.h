// What the worlds and the governor-level script libraries need of the application object that
// owns the worlds (the governor): its configuration, its list of worlds, its context and its
// frame figures. The owner installs itself with World::SetOwner, so that this level does not
// depend on the program above it.
#pragma once

#include "Core/Foundation/Config.h"
#include "Core/Foundation/GCPtr.h"

class World;

class WorldOwnerInterface
{
public:
    virtual ~WorldOwnerInterface() = default;

    // The store a world falls back to for names it does not hold.
    virtual Config::VariablesInterface& GetOwnerVariables() = 0;
    // Makes a world, lists it and makes the owner current again.
    virtual GCPtr<World> CreateWorld(unsigned int flags) = 0;
    // False when the world is not one of the owner's.
    virtual bool DestroyWorld(const GCPtr<World>& world) = 0;
    // Destroys every world and every governor agent.
    virtual void Zap() = 0;
    // Makes the owner's context current again after a world ran.
    virtual void MakeCurrent() = 0;
    virtual double GetAverageFPS() = 0;
    virtual int GetFramesRendered() = 0;
    // The receiver of the network visual broadcast.
    virtual bool UpdateRemoteVisual(double delay, int version) = 0;
    virtual void EraseRemoteVisuals() = 0;
};
