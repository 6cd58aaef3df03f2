/*
 * Feeds made-up SDL input to script agents and collects what their scripts saw as text lines.
 * SetUp clears the input state, loads the script libraries into a new agent manager, defines the
 * Listener class there and then makes a new input manager current; TearDown lets go of the input
 * manager first, then the agents, then their manager. Script helpers build on ErrorOf: Run asserts
 * on its result, and Value stores an expression through Run before reading it back.
 */
#include "InputTestSupport.h"

#include "Core/VM/CoreAccess.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/Components/DirectInput.h"
#include "Vozeru/Components/InputComponent.h"
#include "Vozeru/Components/KeyNames.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"
#include "Vozeru/Libraries/VectorHandler.h"

#include <gtest/gtest.h>

#include <SDL.h>

namespace
{
// Built before any test runs, as the handler lists are built at start-up.
InputComponent& ourInput = *new InputComponent;
// Each test's manager registers this same handle, so one component instance serves the whole run.
const GCPtr<ScriptHandlerBase> ourInputHandle(&ourInput);

const char kListener[] =
    "#Listener specializes Agent embeds Input\n"
    "function SystemKeyDown(code) Probe.Log(me .. ' down ' .. code) end\n"
    "function SystemKeyUp(code) Probe.Log(me .. ' up ' .. code) end\n"
    "function SystemInputEvent(code) Probe.Log(me .. ' event ' .. code) end\n"
    "function SystemMouse(x, y, w) Probe.Log(me .. ' mouse ' .. x .. ' ' .. y .. ' ' .. w) end\n"
    "function SystemSerialCamera(pan, tilt, roll, at, zoom, focus)\n"
    "  Probe.Log(me .. ' camera ' .. pan .. ' ' .. tilt .. ' ' .. roll .. ' ' .. Vector.GetX(at) .. ' ' ..\n"
    "            Vector.GetY(at) .. ' ' .. Vector.GetZ(at) .. ' ' .. zoom .. ' ' .. focus)\n"
    "end\n";
} // namespace

namespace
{
void PushInputEvent(SDL_Event event)
{
    // SDL runs its event filter and watches inside SDL_PushEvent, before queueing. A result of 0
    // means the filter dropped the event, which fails here just as an error does.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    // Empties the whole queue, so that no event is left for a later poll to deliver a second time.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
} // namespace

void PushKey(int sdlScancode, bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(sdlScancode);
    PushInputEvent(event);
}

void PushButton(int sdlButton, bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = static_cast<Uint8>(sdlButton);
    PushInputEvent(event);
}

void InputTest::SetUp()
{
    AgentTest::SetUp();
    AgentInputManager::ResetForTesting();
    SetKeyStates(KeysDown({}));
    SetMouseDeltas(0, 0, 0);
    myManager = ContainerAgentManager::Create();
    myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new InternalAgentHandler));
    myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new VectorHandler));
    myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new ProbeHandler));
    myManager->RegisterComponent(ourInputHandle);
    AgentManager::ourCurrentManager = myManager;
    ASSERT_TRUE(Define(myManager, kListener));
    myInput = CreateAgentInputManager();
    AgentInputManager::ourCurrent = myInput;
}

void InputTest::TearDown()
{
    AgentInputManager::ourCurrent.Reset();
    myInput.Reset();
    AgentInputManager::ResetForTesting();
    myAgents.clear();
    myManager.Reset();
    AgentTest::TearDown();
}

GCPtr<ContainerAgent> InputTest::Listener(const std::string& name)
{
    GCPtr<ContainerAgent> agent;
    agent.DynamicCast(myManager->CreateAgent("Listener"));
    EXPECT_TRUE(agent.IsValid());
    if (agent.IsValid())
        Run(agent, "me = '" + name + "'");
    myAgents.push_back(agent);
    return agent;
}

std::string InputTest::ErrorOf(const GCPtr<ContainerAgent>& agent, const std::string& script)
{
    // Earlier reports must go first, or the searches below could return the message of a previous
    // script.
    myTraces.Clear();
    if (agent->ExecuteString(script))
        return "(no error)";
    if (std::optional<std::string> reported = myTraces.AgentScriptError())
        return *reported;
    // Engine exceptions that leave a native function are reported by the VM itself.
    static const std::string ourEngineHeader = "VM: Error executing script: ";
    for (const std::string& line : myTraces.On("release"))
    {
        std::size_t at = line.find(ourEngineHeader);
        if (at != std::string::npos)
        {
            // Keeps the rest of the header's line only: "VM: Error executing script: bad\nmore"
            // gives "bad". Without a newline the whole rest is returned.
            std::string rest = line.substr(at + ourEngineHeader.size());
            return rest.substr(0, rest.find('\n'));
        }
    }
    // Differs from "(no error)", so a script that fails silently still fails the assertion in Run.
    return "(no report)";
}

void InputTest::Run(const GCPtr<ContainerAgent>& agent, const std::string& script)
{
    ASSERT_EQ(ErrorOf(agent, script), "(no error)") << script;
}

std::string InputTest::Value(const GCPtr<ContainerAgent>& agent, const std::string& expression)
{
    // Overwrites the agent's global r, so scripts should not keep anything of their own there.
    Run(agent, "r = " + expression);
    return Global(GCPtr<VM>(agent), "r");
}

std::vector<std::string> InputTest::TakeLog()
{
    std::vector<std::string> log;
    log.swap(ProbeHandler::ourLog);
    return log;
}

std::vector<unsigned char> InputTest::KeysDown(std::initializer_list<int> codes)
{
    // Codes index the table unchecked and must lie in 0 to kKeyCount - 1; 0x80 is the high bit
    // DirectInput sets for a held key.
    std::vector<unsigned char> states(kKeyCount, 0);
    for (int code : codes)
        states[static_cast<std::size_t>(code)] = 0x80;
    return states;
}
