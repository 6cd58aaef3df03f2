/*
 * Relays a camera view's notifications to the agent that owns the part. Each handler hands a fixed
 * message name to Post, which checks the input focus, builds the message and sends it. SetCamera
 * ties view and part together in both directions, and the destructor undoes that tie.
 */
#include "Vozeru/Components/CameraPart.h"

#include "Core/RWVisual/UICamera.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptValue.h"
#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"

namespace
{
// Only the left release carries an argument, the number -1; the other messages carry none.
void Post(const GCPtr<ContainerAgent>& agent, const char* name, bool withArgument)
{
    // The message goes on when no agent has the focus or when this agent has it. Reference blocks
    // are compared, so two pointers to one agent count as equal.
    GCPtr<Agent> focus = AgentInputManager::GetInputFocus();
    if (focus.IsValid() && focus.GetRefBlock() != agent.GetRefBlock())
        return;
    if (!agent.IsValid())
        return;
    GCPtr<VM> receiver = agent;
    PublicVM::Message message(receiver, FixedString(name));
    if (withArgument)
    {
        TObject number;
        setnvalue(&number, -1.0);
        ScriptValue argument;
        argument.Assign(number, true);
        message.myArguments.push_back(argument);
    }
    PublicVM::Message::SendIfHandled(&message, false, PublicVM::ourNoValues);
}
} // namespace

CameraPart::CameraPart(const GCPtr<ContainerAgent>& agent) : myAgent(agent) {}

CameraPart::~CameraPart()
{
    if (myCamera.IsValid())
    {
        // The callback is cleared first, so that deleting the view cannot call into a part that is
        // being destroyed.
        myCamera->SetCallback(nullptr);
        myCamera.DeleteObject();
    }
    myAgent.Reset();
}

void CameraPart::SetCamera(UICamera* camera)
{
    myCamera = GCPtr<UICamera>(camera);
    camera->SetCallback(this);
}

void CameraPart::OnResize(UIObject*)
{
    Post(myAgent, "SystemUIResize", false);
}

void CameraPart::OnMouseLDown(UIObject*)
{
    Post(myAgent, "SystemUIMouseLDown", false);
}

void CameraPart::OnMouseLUp(UIObject*)
{
    Post(myAgent, "SystemUIMouseLUp", true);
}

void CameraPart::OnMouseRDown(UIObject*)
{
    Post(myAgent, "SystemUIMouseRDown", false);
}

void CameraPart::OnMouseRUp(UIObject*)
{
    Post(myAgent, "SystemUIMouseRUp", false);
}

void CameraPart::OnMouseMove(UIObject*)
{
    Post(myAgent, "SystemUIMouseMove", false);
}
