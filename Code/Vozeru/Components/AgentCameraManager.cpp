/*
 * Keeps a list of listening agents and sends each in turn the same camera value, reusing one
 * message whose receiver and argument are set anew for every listener.
 */
#include "Vozeru/Components/AgentCameraManager.h"

#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptValue.h"

#include <algorithm>

GCPtr<AgentCameraManager> AgentCameraManager::ourCurrent;

namespace
{
constexpr const char* kCameraMessageName = "SystemCamera";
} // namespace

AgentCameraManager::AgentCameraManager() : mySystemCameraMessage(GCPtr<VM>(), FixedString()) {}

AgentCameraManager::~AgentCameraManager() = default;

void AgentCameraManager::AddListener(const GCPtr<VM>& agent)
{
    if (std::find(myListeners.begin(), myListeners.end(), agent) == myListeners.end())
        myListeners.push_back(agent);
}

void AgentCameraManager::RemoveListener(const GCPtr<VM>& agent)
{
    auto found = std::find(myListeners.begin(), myListeners.end(), agent);
    if (found != myListeners.end())
        myListeners.erase(found);
}

void AgentCameraManager::BroadcastCamera(double value)
{
    mySystemCameraMessage.myName = FixedString(kCameraMessageName);
    // A listener may remove itself (or others) while it handles the message, so the walk is
    // over a copy; one that is gone by its turn receives nothing.
    std::vector<GCPtr<VM>> listeners = myListeners;
    for (const GCPtr<VM>& listener : listeners)
    {
        // With A, B and C copied, if A removes B, B is skipped and C is still served. A listener
        // added meanwhile waits for the next broadcast.
        if (std::find(myListeners.begin(), myListeners.end(), listener) == myListeners.end())
            continue;
        mySystemCameraMessage.myReceiver = listener;
        TObject number;
        setnvalue(&number, value);
        ScriptValue argument;
        argument.Assign(number, true);
        mySystemCameraMessage.myArguments.push_back(argument);
        PublicVM::Message::SendIfHandled(&mySystemCameraMessage, false, PublicVM::ourNoValues);
        // Without this the second listener would be offered two arguments, the third three.
        mySystemCameraMessage.myArguments.clear();
    }
    // The message outlives the broadcast and should not go on referring to the last listener.
    mySystemCameraMessage.myReceiver.Reset();
}
