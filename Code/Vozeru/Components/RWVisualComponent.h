// The "Visual" script component: an agent's script gives its segments bodies in the active scene
// (visuals, line lists, water planes, lights, shadow sources; at most one part of the library per
// segment, under the component's part id) and asks the scene about rays, counts, its visual log
// and blueprints. Creators take a segment name and return the segment's number; every other
// function addresses a part by that number.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/VM/ScriptHandlerBase.h"

#include <string>

class ContainerAgent;
class Visual;
struct lua_State;

class RWVisualComponent : public ScriptHandlerBase
{
public:
    // Reserves the segment part id; built at start-up, before any agent exists.
    RWVisualComponent();

    void Register() override;
    const std::string& GetName() override;
    // At the end of a script call that changed parts: rebuilds the wireframe visuals of every line
    // list of the calling agent.
    bool BindAgentParts() override;

    static const std::string& GetComponentName();
    // The live visual in the agent's segment of that number, never raising; the camera's picking
    // uses it too.
    static bool GetVisualPart(const GCPtr<ContainerAgent>& agent, int segmentId, GCPtr<Visual>& out);

    static inline int ourPartId = -1;
};

// The registrations of each group of the library's functions, in the order the library binds
// them (see RWVisualComponent::Register).
namespace VisualFunctions
{
int Create(lua_State* L);
int CreateHemisphere(lua_State* L);
int SetStyle(lua_State* L);
int LoadScene(lua_State* L);
int SetFlags(lua_State* L);
int SetTransform(lua_State* L);
int GetTransform(lua_State* L);
int MoveTo(lua_State* L);
int RotateTo(lua_State* L);
int GetPosition(lua_State* L);
int GetRotation(lua_State* L);
int SetScale(lua_State* L);
int GetScale(lua_State* L);
int SetColour(lua_State* L);
int SetVisible(lua_State* L);
int GetVisible(lua_State* L);
int SetLit(lua_State* L);
int SetTransparent(lua_State* L);
int AddAnimation(lua_State* L);
int ActivateAnimation(lua_State* L);
int DeactivateAnimation(lua_State* L);
int GetAnimationLength(lua_State* L);
int SetAnimationType(lua_State* L);
int SetBoneController(lua_State* L);
int ClearBoneController(lua_State* L);
int SetBoneOrientation(lua_State* L);
int GetBoneOrientation(lua_State* L);
int SetBonePosition(lua_State* L);
int GetBonePosition(lua_State* L);
int SetBoneVisibility(lua_State* L);
int SetShadow(lua_State* L);
int Ray(lua_State* L);
int GetVisual(lua_State* L);
int CreateLines(lua_State* L);
int AddLine(lua_State* L);
int ClearLines(lua_State* L);
int CreateWaterPlane(lua_State* L);
int CreateLight(lua_State* L);
int SetLightColour(lua_State* L);
int SetLightRadius(lua_State* L);
int SetLightTransform(lua_State* L);
int SetLightConeAngle(lua_State* L);
int SetGroupLighting(lua_State* L);
int GetGroupLighting(lua_State* L);
int CreateShadowSource(lua_State* L);
int AddEmitter(lua_State* L);
int GetLog(lua_State* L);
int GetBlueprint(lua_State* L);
int GetRootPosition(lua_State* L);
int GetVisualCount(lua_State* L);
int GetVertexCount(lua_State* L);
int GetTriangleCount(lua_State* L);
int GetTriangleArea(lua_State* L);
} // namespace VisualFunctions
