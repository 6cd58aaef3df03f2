// Relays camera notifications to the agents that have cameras: one manager per world and one
// for the governor.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/VM/PublicVM.h"

#include <vector>

class AgentCameraManager : public GCObject
{
public:
    AgentCameraManager();
    ~AgentCameraManager() override;

    // No two listeners refer to the same agent.
    void AddListener(const GCPtr<VM>& agent);
    void RemoveListener(const GCPtr<VM>& agent);
    // "SystemCamera" with the value to every listener whose class handles it with one argument.
    void BroadcastCamera(double value);

    const std::vector<GCPtr<VM>>& GetListeners() const { return myListeners; }

    // The camera manager in force.
    static GCPtr<AgentCameraManager> ourCurrent;

private:
    std::vector<GCPtr<VM>> myListeners;
    PublicVM::Message mySystemCameraMessage;
};
