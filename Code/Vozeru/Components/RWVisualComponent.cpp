/*
 * Binds the visual script functions and light constants, and manages the segment slot in which an
 * agent's visual parts are kept. The constructor reserves that slot; StorePart then writes to it,
 * while GetVisualPart and BindAgentParts read from it by segment id. Register attaches the
 * handlers from VisualFunctions to their script names, then adds the constants to the same
 * namespace.
 */
#include "Vozeru/Components/RWVisualComponent.h"

#include "Core/RWVisual/Visual.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/VM.h"
#include "Vozeru/Components/VisualParts.h"
#include "Vozeru/Components/VisualSupport.h"
#include "Vozeru/Components/WorldComponentArguments.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <cstdio>

namespace VisualSupport
{
int StorePart(const GCPtr<ContainerAgent>& agent, const std::string& segmentName, const GCPtr<GCObject>& part)
{
    // A negative id means that no slot was reserved. The call stops here, before a part is added
    // under an id that later lookups would not use.
    if (RWVisualComponent::ourPartId < 0)
        ScriptError("Visual parts have no slot: the component was built after the first part was added.");
    return Accessor::AddPart(agent, segmentName, part, true);
}

std::string DefaultSegmentName(const GCPtr<ContainerAgent>& agent)
{
    const auto& parts = agent->myContainer.GetParts();
    // One past the id of the last entry, so gaps are not filled: ids 0, 1 and 4 give "segment_5",
    // and an agent without segments gets "segment_0".
    int next = parts.empty() ? 0 : parts.rbegin()->first + 1;
    // Eight characters of prefix, up to eleven for an int and the terminator fit exactly in 20.
    char name[20];
    std::snprintf(name, sizeof name, "segment_%d", next);
    return name;
}
} // namespace VisualSupport

namespace
{
struct LightConstant
{
    const char* myName;
    int myKind;
};
// Scripts see these numbers under the names beside them, so changing one changes the value that
// running scripts pass on.
const LightConstant kLightConstants[] = {
    {"LIGHT_AMBIENT", 0}, {"LIGHT_DIRECTIONAL", 1}, {"LIGHT_POINT", 2},
    {"LIGHT_SPOT", 3},    {"LIGHT_SOFTSPOT", 4},
};

// Runs with the library's namespace as the globals table.
int SetLightConstants(lua_State* L)
{
    for (const LightConstant& constant : kLightConstants)
    {
        // lua_setglobal pops the number pushed here, so the stack is level after each constant and
        // the function returns no results.
        lua_pushnumber(L, constant.myKind);
        lua_setglobal(L, constant.myName);
    }
    return 0;
}
} // namespace

RWVisualComponent::RWVisualComponent()
{
    // The reservation has to come first: the next line copies the id it leaves in the accessor,
    // and StorePart tests that copy. In the opposite order the copy would hold the value from
    // before the reservation.
    PartContainer<Segment>::ReserveId(VisualSupport::Accessor::ourSegmentPartId);
    ourPartId = VisualSupport::Accessor::ourSegmentPartId;
}

const std::string& RWVisualComponent::GetComponentName()
{
    // Shared by the static and the virtual getter, so both give the same name; Register also uses
    // it as the namespace for the light constants.
    static const std::string ourName = "Visual";
    return ourName;
}

const std::string& RWVisualComponent::GetName()
{
    return GetComponentName();
}

bool RWVisualComponent::GetVisualPart(const GCPtr<ContainerAgent>& agent, int segmentId, GCPtr<Visual>& out)
{
    // Both tests are needed: the lookup has to succeed and the pointer has to be live. The slot is
    // not reserved for Visual objects, as BindAgentParts reads LinesPart objects from it.
    return VisualSupport::Accessor::GetPart(ourPartId, agent, segmentId, out) && out.IsValid();
}

bool RWVisualComponent::BindAgentParts()
{
    GCPtr<ContainerAgent> agent = WorldArguments::CallingAgent();
    const PartContainer<ContainerAgent>& segments = agent->myContainer;
    // Follows the ids actually in use rather than counting up, so gaps left by removed segments do
    // no harm; -1 marks the end and covers an agent with no segments.
    for (int id = segments.GetFirstId(); id != -1; id = segments.GetNextId(id))
    {
        GCPtr<LinesPart> lines;
        // A segment whose slot gives no live LinesPart is passed over, and only line parts have
        // their visuals rebuilt.
        if (VisualSupport::Accessor::GetPart(ourPartId, agent, id, lines) && lines.IsValid())
            lines->RebuildVisuals();
    }
    // The result is true even when no segment held lines.
    return true;
}

void RWVisualComponent::Register()
{
    using namespace VisualFunctions;
    // Scripts find a handler by its string, so changing a string breaks the scripts that call it,
    // while the C++ function can be renamed freely.
    RegisterFunction("Create", Create);
    RegisterFunction("CreateHemisphere", CreateHemisphere);
    RegisterFunction("SetStyle", SetStyle);
    RegisterFunction("LoadScene", LoadScene);
    RegisterFunction("SetFlags", SetFlags);
    RegisterFunction("SetTransform", SetTransform);
    RegisterFunction("GetTransform", GetTransform);
    RegisterFunction("MoveTo", MoveTo);
    RegisterFunction("RotateTo", RotateTo);
    RegisterFunction("GetPosition", GetPosition);
    RegisterFunction("GetRotation", GetRotation);
    RegisterFunction("SetScale", SetScale);
    RegisterFunction("GetScale", GetScale);
    RegisterFunction("SetColour", SetColour);
    RegisterFunction("SetVisible", SetVisible);
    RegisterFunction("GetVisible", GetVisible);
    RegisterFunction("SetLit", SetLit);
    RegisterFunction("SetTransparent", SetTransparent);
    RegisterFunction("AddAnimation", AddAnimation);
    RegisterFunction("ActivateAnimation", ActivateAnimation);
    RegisterFunction("DeactivateAnimation", DeactivateAnimation);
    RegisterFunction("GetAnimationLength", GetAnimationLength);
    RegisterFunction("SetAnimationType", SetAnimationType);
    // Bound a second time under the same name, as it always was; the namespace keeps one entry.
    RegisterFunction("GetAnimationLength", GetAnimationLength);
    RegisterFunction("SetBoneController", SetBoneController);
    RegisterFunction("ClearBoneController", ClearBoneController);
    RegisterFunction("SetBoneOrientation", SetBoneOrientation);
    RegisterFunction("GetBoneOrientation", GetBoneOrientation);
    RegisterFunction("SetBonePosition", SetBonePosition);
    RegisterFunction("GetBonePosition", GetBonePosition);
    RegisterFunction("SetBoneVisibility", SetBoneVisibility);
    RegisterFunction("SetShadow", SetShadow);
    RegisterFunction("Ray", Ray);
    RegisterFunction("GetVisual", GetVisual);
    RegisterFunction("CreateLines", CreateLines);
    RegisterFunction("AddLine", AddLine);
    RegisterFunction("ClearLines", ClearLines);
    RegisterFunction("CreateWaterPlane", CreateWaterPlane);
    RegisterFunction("CreateLight", CreateLight);
    RegisterFunction("SetLightColour", SetLightColour);
    RegisterFunction("SetLightRadius", SetLightRadius);
    RegisterFunction("SetLightTransform", SetLightTransform);
    RegisterFunction("SetLightConeAngle", SetLightConeAngle);
    RegisterFunction("SetGroupLighting", SetGroupLighting);
    RegisterFunction("GetGroupLighting", GetGroupLighting);
    RegisterFunction("CreateShadowSource", CreateShadowSource);
    RegisterFunction("AddEmitter", AddEmitter);
    RegisterFunction("GetLog", GetLog);
    RegisterFunction("GetBlueprint", GetBlueprint);
    RegisterFunction("GetRootPosition", GetRootPosition);
    RegisterFunction("GetVisualCount", GetVisualCount);
    RegisterFunction("GetVertexCount", GetVertexCount);
    RegisterFunction("GetTriangleCount", GetTriangleCount);
    RegisterFunction("GetTriangleArea", GetTriangleArea);

    // Running the function inside the namespace makes its lua_setglobal calls write there, so a
    // script reads Visual.LIGHT_POINT as 2. Called directly, it would create plain globals
    // instead.
    VM::CallInNamespace(SetLightConstants, GetName());
}
