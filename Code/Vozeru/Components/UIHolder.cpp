/*
 * Passes a widget's events on to the agent as script messages that carry the holder's id. Each
 * UICallback method only picks a message name and whether the focus rule applies; Send does the
 * rest.
 */
#include "Vozeru/Components/UIHolder.h"

#include "Core/RWVisual/UIObject.h"
#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/Components/InputMessages.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"

UIHolder::~UIHolder()
{
    myWidget.DeleteObject();
}

// Nothing of the holder is touched after the delivery: the agent's handler may destroy it.
void UIHolder::Send(const char* name, bool focusRuleApplies)
{
    if (focusRuleApplies)
    {
        const GCPtr<Agent> focus = AgentInputManager::GetInputFocus();
        // With no valid focus agent the event goes through.
        if (focus.IsValid() && !(focus == myAgent))
            return;
    }
    // The delivery uses this local copy because myAgent goes away if the handler destroys the
    // holder.
    const GCPtr<Agent> agent(myAgent);
    SendInputMessage(agent, name, {NumberValue(myId)});
}

void UIHolder::OnChange(UIObject*)
{
    Send("SystemUIChange", true);
}

void UIHolder::OnResize(UIObject*)
{
    Send("SystemUIResize", false);
}

void UIHolder::OnMouseLDown(UIObject*)
{
    Send("SystemUIMouseLDown", true);
}

void UIHolder::OnMouseLUp(UIObject*)
{
    Send("SystemUIMouseLUp", true);
}

void UIHolder::OnMouseRDown(UIObject*)
{
    Send("SystemUIMouseRDown", true);
}

void UIHolder::OnMouseRUp(UIObject*)
{
    Send("SystemUIMouseRUp", true);
}

void UIHolder::OnMouseMove(UIObject*)
{
    Send("SystemUIMouseMove", true);
}
