/*
 * Gives scripts their functions for the main window, most of which check their arguments and hand
 * the work to SingleFrame. Exceptions from creating, destroying or titling the window become
 * script errors. CallOnExit stores an agent and a function name and installs OnClose, which looks
 * that function up when the user asks to close the window.
 */
#include "Vozeru/WindowMaker/UIComponent.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/FixedString.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"
#include "Vozeru/WindowMaker/SingleFrame.h"

namespace
{
constexpr const char* kSubNamespace = "SingleFrame";
} // namespace

UIComponent::UIComponent()
{
    PartContainer<ContainerAgent>::ReserveId(ourPartId);
}

const std::string& UIComponent::GetName()
{
    static const std::string ourName = "UI";
    return ourName;
}

void UIComponent::Register()
{
    RegisterFunction("Create", Create, kSubNamespace);
    RegisterFunction("Destroy", Destroy, kSubNamespace);
    RegisterFunction("ExitMainLoop", ExitMainLoop, kSubNamespace);
    RegisterFunction("CallOnExit", CallOnExit, kSubNamespace);
    RegisterFunction("SetAsDefault", SetAsDefault, kSubNamespace);
    RegisterFunction("SetTitle", SetTitle, kSubNamespace);
}

namespace
{
// The window's refusals (one made twice, one destroyed that is not there) are the script's
// errors, naming the call, which call catches.
template <class Work>
void AsWindowCall(const char* call, Work work)
{
    // The text is copied because what() does not outlive the exception, and the script error is
    // raised only after the catch block has ended.
    std::string failure;
    try
    {
        work();
        return;
    }
    catch (const Exception& error)
    {
        failure = error.what();
    }
    ScriptError("UI.SingleFrame.%s: %s", call, failure.c_str());
}
} // namespace

int UIComponent::Create(lua_State*)
{
    // Passing false marks this as a script's request; a window that the start-up made is kept.
    AsWindowCall("Create", [] { SingleFrame::Create(false); });
    return 0;
}

int UIComponent::Destroy(lua_State*)
{
    AsWindowCall("Destroy", [] { SingleFrame::Destroy(); });
    return 0;
}

int UIComponent::ExitMainLoop(lua_State*)
{
    // Only sets a flag, so the loop finishes its current pass before it ends.
    SingleFrame::RequestExit();
    return 0;
}

int UIComponent::CallOnExit(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Agent>* agent = nullptr;
    // Arguments count from 0 here but from 1 in the Lua calls below, so this is the script's first
    // argument and index 2 its second.
    UserDataTypeHandler<GCPtr<Agent>>::GetArgument(L, 0, agent);
    ourExitAgent = *agent;
    // The type is tested because lua_tostring would also accept a number and convert it.
    if (lua_type(L, 2) != LUA_TSTRING)
        ScriptError(kInvalidArgument, 2);
    // Refused now rather than when the user closes the window, where nobody could catch it.
    if (lua_strlen(L, 2) >= FixedString::MaxLength)
        ScriptError("Invalid argument 2: the name of a function, of at most %d characters, was expected.",
                    static_cast<int>(FixedString::MaxLength - 1));
    // Copied with its length, as Lua may free its own string later and a zero byte inside would
    // otherwise cut the name short.
    ourExitMessage.assign(lua_tostring(L, 2), lua_strlen(L, 2));
    SingleFrame::SetExitCallback(OnClose);
    return 0;
}

int UIComponent::SetAsDefault(lua_State*)
{
    SingleFrame::SetAsDefault();
    return 0;
}

int UIComponent::SetTitle(lua_State* L)
{
    CheckArgCount(1);
    if (lua_type(L, 1) != LUA_TSTRING)
        ScriptError(kInvalidArgument, 1);
    std::string title(lua_tostring(L, 1), lua_strlen(L, 1));
    // The title is captured by reference, which holds because the work runs before AsWindowCall
    // returns.
    AsWindowCall("SetTitle", [&] { SingleFrame::SetTitle(title); });
    return 0;
}

void UIComponent::OnClose()
{
    // Without a valid agent the request has no effect, since WindowProc leaves the exit flag alone
    // once a callback is installed.
    if (!ourExitAgent.IsValid())
        return;
    // The function of that name among the agent's own, not only its message handlers: the name
    // was chosen by the script that called CallOnExit, not by another agent.
    GCPtr<VM> receiver = ourExitAgent;
    PublicVM::Message message(receiver, FixedString(ourExitMessage));
    int parameters = 0;
    // The lookup fills in both the function to call and its parameter count; a function that
    // expects even one parameter is turned down, as none is passed.
    if (!ourExitAgent->PublicVM::FindFunction(message.myName, message.myFunction, &parameters) ||
        parameters != 0)
    {
        TraceRelease("The window was asked to close; %s has no function %s without parameters to decide.\n",
                     Agent::GetDescription(ourExitAgent.Get()).c_str(), ourExitMessage.c_str());
        return;
    }
    message.myCount = 0;
    message.Deliver(false, PublicVM::ourNoValues);
}
