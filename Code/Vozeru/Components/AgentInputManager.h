// The keyboard, mouse and studio-camera dispatch of one world or of the governor. Until input is
// built no agent can subscribe (the Input component is not available yet), so the per-tick
// passes have nothing to send.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"

#include <string>

class AgentInputManager : public GCObject
{
public:
    AgentInputManager() = default;

    void Update();
    // The text of the studio-camera pass.
    std::string UpdateSerialCamera();

    // The input manager in force, where agents subscribe.
    static GCPtr<AgentInputManager> ourCurrent;
};
