// The visuals of one world. Until rendering is built a scene holds no visuals (none can be
// made), so updating it has nothing to do; its visual logs and remote visuals are refused with
// "... is not available yet.".
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Geometry/Vector.h"

#include <string>

class Scene : public GCObject
{
public:
    Scene() = default;
    ~Scene() override;

    void UpdateVisuals(double time);
    void WriteVisualLog(std::string& reply);
    void WriteBlueprintFromText(const std::string& text, std::string& reply);
    void SetVisualGroupOffset(unsigned int groupValue, const Vector& offset);

    static void SetActive(Scene* scene) { ourActive = scene; }
    // Throws "No active scene" when none is active.
    static Scene* GetActive();

private:
    static Scene* ourActive;
};
