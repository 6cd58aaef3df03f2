// The "Camera" script component: an agent opens one 3D view of its world in the desktop (its
// camera part, under the component's part id in the agent's own container), steers and queries
// it, draws lines over it, picks through it and receives its mouse and resize events as
// "SystemUI..." messages. Making a camera also makes the agent a listener of the camera manager.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/VM/ScriptHandlerBase.h"

#include <string>

class UICamera;

class CameraComponent : public ScriptHandlerBase
{
public:
    // Reserves the agent part id; built at start-up, before any agent exists.
    CameraComponent();

    void Register() override;
    const std::string& GetName() override;
    // The agent leaves its class: it is no camera listener any more.
    void RemoveAgent(const GCPtr<Agent>& agent) override;

    // The view of the calling agent's camera part; the script error "Camera part not found"
    // without one.
    static UICamera* GetCallerCamera();

    static inline int ourPartId = -1;
};
