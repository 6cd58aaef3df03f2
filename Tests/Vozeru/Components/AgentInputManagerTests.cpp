// The input managers' per-tick passes as agents see them: key messages from changes of the
// key-state table, named combinations, mouse motion, and the focus rule over all of them.
#include "InputTestSupport.h"

#include "Core/VM/CoreAccess.h"
#include "Vozeru/Components/DirectInput.h"
#include "Vozeru/Components/KeyNames.h"

#include <SDL.h>

using Log = std::vector<std::string>;

namespace
{
constexpr int kSpace = 57;
constexpr int kEscape = 1;
constexpr int kMouseLeft = 257;
} // namespace

TEST_F(InputTest, KeyChangesBetweenUpdatesReachTheSubscribersInOrder)
{
    GCPtr<ContainerAgent> a = Listener("A");
    GCPtr<ContainerAgent> b = Listener("B");
    Run(a, "Input.RegisterKey(Input.KEY_SPACE) Input.RegisterKey(Input.KEY_SPACE) Input.RegisterKey(257)");
    Run(b, "Input.RegisterKey(57.9)");

    // A key held before the first update only sets the starting point.
    SetKeyStates(KeysDown({kEscape, kSpace}));
    myInput->Update();
    EXPECT_EQ(TakeLog(), Log());

    SetKeyStates(KeysDown({kEscape, kMouseLeft}));
    myInput->Update();
    EXPECT_EQ(TakeLog(), (Log{"A up 57", "B up 57", "A down 257"}));

    // The table replaced twice with no recorded presses between (as only a test can): only the
    // difference between the two updates shows.
    SetKeyStates(KeysDown({kEscape, kSpace}));
    SetKeyStates(KeysDown({kEscape, kMouseLeft}));
    myInput->Update();
    EXPECT_EQ(TakeLog(), Log());

    SetKeyStates(KeysDown({kSpace}));
    myInput->Update();
    EXPECT_EQ(TakeLog(), (Log{"A down 57", "B down 57", "A up 257"}));
}

TEST_F(InputTest, UnregisteringRemovesOnlyThatSubscription)
{
    GCPtr<ContainerAgent> a = Listener("A");
    GCPtr<ContainerAgent> b = Listener("B");
    Run(a, "Input.RegisterKey(57) Input.RegisterKey(1) Input.RegisterMouse()");
    Run(b, "Input.RegisterKey(57) Input.RegisterKey(1) Input.RegisterMouse()");
    Run(b, "Input.UnregisterKey(57) Input.UnregisterKey(300)");
    Run(a, "Input.UnregisterMouse()");
    myInput->Update();
    SetKeyStates(KeysDown({kSpace, kEscape}));
    SetMouseDeltas(1, 2, 3);
    myInput->Update();
    EXPECT_EQ(TakeLog(), (Log{"A down 1", "B down 1", "A down 57", "B mouse 1 2 3"}));

    Run(b, "Input.UnregisterAgent()");
    SetKeyStates(KeysDown({}));
    SetMouseDeltas(4, 0, 0);
    myInput->Update();
    EXPECT_EQ(TakeLog(), (Log{"A up 1", "A up 57"}));
}

TEST_F(InputTest, MouseMotionIsSentOnceAndConsumed)
{
    GCPtr<ContainerAgent> a = Listener("A");
    Run(a, "Input.RegisterMouse() Input.RegisterMouse()");
    SetMouseDeltas(5, -3, 120);
    myInput->Update();
    EXPECT_EQ(TakeLog(), (Log{"A mouse 5 -3 120"}));
    EXPECT_EQ(GetMouseDeltaX(), 0);
    EXPECT_EQ(GetMouseWheelDelta(), 0);

    // The manager updated first in a tick takes the motion; the next finds none.
    GCPtr<AgentInputManager> world = CreateAgentInputManager();
    AgentInputManager::ourCurrent = world;
    GCPtr<ContainerAgent> b = Listener("B");
    Run(b, "Input.RegisterMouse()");
    SetMouseDeltas(0, 7, 0);
    myInput->Update();
    world->Update();
    EXPECT_EQ(TakeLog(), (Log{"A mouse 0 7 0"}));
    AgentInputManager::ourCurrent = myInput;
}

TEST_F(InputTest, TheFocusAgentAloneReceivesUntilItDies)
{
    GCPtr<ContainerAgent> f = Listener("F");
    GCPtr<ContainerAgent> g = Listener("G");
    Run(f, "Input.RegisterKey(57) Input.RegisterMouse()");
    Run(g, "Input.RegisterKey(57) Input.RegisterMouse()");
    EXPECT_EQ(Value(f, "Input.SetFocus()"), "1");
    myInput->Update();
    SetKeyStates(KeysDown({kSpace}));
    SetMouseDeltas(1, 1, 0);
    myInput->Update();
    EXPECT_EQ(TakeLog(), (Log{"F down 57", "F mouse 1 1 0"}));

    // A dead agent on top of the stack holds nobody back (the removal hook would take it off;
    // here it is put back as only a pointer to it can be).
    GCPtr<Agent> dead = f;
    GCPtr<ContainerAgent>(f).DeleteObject();
    EXPECT_TRUE(AgentInputManager::ourFocusStack.empty()) << "the agent left the stack as it went";
    AgentInputManager::ourFocusStack.push_back(dead);
    ASSERT_FALSE(AgentInputManager::GetInputFocus().IsValid());
    SetKeyStates(KeysDown({}));
    myInput->Update();
    EXPECT_EQ(TakeLog(), (Log{"G up 57"}));
}

// The agent that Input.GetFocus() gives to a script running in the agent.
static GCPtr<Agent> FocusValue(const GCPtr<ContainerAgent>& agent)
{
    if (!agent->ExecuteString("r = Input.GetFocus()"))
        return GCPtr<Agent>();
    TObject value = CoreRawGetString(VM::ourState, agent->GetGlobals(), "r");
    auto* held = static_cast<GCPtr<Agent>*>(CoreUserDataPointer(value));
    return held ? *held : GCPtr<Agent>();
}

TEST_F(InputTest, TheFocusStackChangesOnlyAtItsTop)
{
    GCPtr<ContainerAgent> a = Listener("A");
    GCPtr<ContainerAgent> b = Listener("B");
    auto stack = []
    {
        std::string names;
        for (const GCPtr<Agent>& agent : AgentInputManager::ourFocusStack)
            names += agent.IsValid() ? Global(GCPtr<VM>(agent), "me") : "?";
        return names;
    };
    // The focus of an empty stack is the null agent, still an Agent value.
    EXPECT_NE(Value(a, "Input.GetFocus()"), "nil");
    EXPECT_TRUE(FocusValue(a) == GCPtr<Agent>());
    Run(a, "Input.ReleaseFocus()");
    EXPECT_EQ(stack(), "");
    Run(a, "Input.SetFocus() Input.SetFocus()");
    Run(b, "Input.SetFocus()");
    Run(a, "Input.SetFocus()");
    EXPECT_EQ(stack(), "ABA");
    EXPECT_TRUE(AgentInputManager::GetInputFocus() == a);
    EXPECT_TRUE(FocusValue(b) == a);
    Run(b, "Input.ReleaseFocus()");
    EXPECT_EQ(stack(), "ABA");
    Run(a, "Input.ReleaseFocus()");
    EXPECT_EQ(stack(), "AB");
    // Leaving takes every entry of the agent, deep ones too.
    Run(a, "Input.UnregisterAgent()");
    EXPECT_EQ(stack(), "B");
}

TEST_F(InputTest, EventNamesShareOneCodeAndFireByTheirCombinations)
{
    GCPtr<ContainerAgent> a = Listener("A");
    GCPtr<ContainerAgent> b = Listener("B");
    EXPECT_EQ(Value(a, "Input.RegisterEvent('jump')"), "0");
    EXPECT_EQ(Value(b, "Input.RegisterEvent('jump')"), "0");
    EXPECT_EQ(Value(a, "Input.RegisterEvent('duck')"), "1");
    // Without combinations an event never fires.
    myInput->Update();
    SetKeyStates(KeysDown({kSpace}));
    myInput->Update();
    EXPECT_EQ(TakeLog(), Log());

    // "jump" on combination A (space): fires on the first pass it holds, then every other pass.
    ASSERT_TRUE(AgentInputManager::SetEventKeys("jump", 0, {kSpace, -1, -1}));
    // "duck" on combination B (escape and space): fires on every pass it holds.
    ASSERT_TRUE(AgentInputManager::SetEventKeys("duck", 1, {kEscape, kSpace, -1}));
    EXPECT_FALSE(AgentInputManager::SetEventKeys("crawl", 0, {1, -1, -1}));
    EXPECT_FALSE(AgentInputManager::SetEventKeys("jump", 0, {kKeyCount, -1, -1}));
    SetKeyStates(KeysDown({kSpace, kEscape}));
    myInput->Update();
    EXPECT_EQ(TakeLog(), (Log{"A event 1", "A event 0", "B event 0"}));
    myInput->Update();
    EXPECT_EQ(TakeLog(), (Log{"A event 1"}));
    myInput->Update();
    EXPECT_EQ(TakeLog(), (Log{"A event 1", "A event 0", "B event 0"}));
    Run(b, "Input.UnregisterEvent(0) Input.UnregisterEvent(7)");
    SetKeyStates(KeysDown({kSpace}));
    myInput->Update();
    EXPECT_EQ(TakeLog(), Log());
    myInput->Update();
    EXPECT_EQ(TakeLog(), (Log{"A event 0"}));
}

TEST_F(InputTest, TheAgentRemovalHookClearsEveryManager)
{
    GCPtr<ContainerAgent> a = Listener("A");
    GCPtr<ContainerAgent> b = Listener("B");
    Run(a, "Input.RegisterKey(57) Input.RegisterMouse() Input.SetFocus()");
    Run(b, "Input.RegisterKey(57)");
    Run(a, "Agent.Destroy()");
    EXPECT_TRUE(AgentInputManager::ourFocusStack.empty());
    myInput->Update();
    SetKeyStates(KeysDown({kSpace}));
    myInput->Update();
    EXPECT_EQ(TakeLog(), (Log{"B down 57"}));
}

namespace
{
void Key(SDL_Scancode scancode, bool down)
{
    PushKey(scancode, down);
}

void Tap(SDL_Scancode scancode)
{
    Key(scancode, true);
    Key(scancode, false);
}

void Click(Uint8 button)
{
    PushButton(button, true);
    PushButton(button, false);
}

// The managers fed by the devices as the main loop feeds them: events, then a poll, then the
// pass.
class DeviceInputTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        CreateDirectInput(nullptr);
        PollDirectInput();
    }
    void TearDown() override
    {
        DestroyDirectInput();
        InputTest::TearDown();
    }
    void PollAndUpdate()
    {
        PollDirectInput();
        myInput->Update();
    }
};
} // namespace

TEST_F(DeviceInputTest, PressesBetweenTwoPassesAllArriveInTheirOrder)
{
    GCPtr<ContainerAgent> a = Listener("A");
    Run(a, "Input.RegisterKey(Input.KEY_SPACE) Input.RegisterKey(Input.KEY_A) "
           "Input.RegisterKey(Input.KEY_MOUSE0)");
    myInput->Update();

    for (int i = 0; i < 10; i++)
        Tap(SDL_SCANCODE_SPACE);
    Click(SDL_BUTTON_LEFT);
    Key(SDL_SCANCODE_A, true);
    PollAndUpdate();
    Log expected{"A down 30"};
    for (int i = 0; i < 10; i++)
    {
        expected.push_back("A down 57");
        expected.push_back("A up 57");
    }
    expected.push_back("A down 257");
    expected.push_back("A up 257");
    EXPECT_EQ(TakeLog(), expected) << "codes in ascending order, each code's changes as they came";

    // A held key let go and pressed again between two passes.
    Key(SDL_SCANCODE_A, false);
    Key(SDL_SCANCODE_A, true);
    PollAndUpdate();
    EXPECT_EQ(TakeLog(), (Log{"A up 30", "A down 30"}));
    // Key repeats of a held key are no presses.
    Key(SDL_SCANCODE_A, true);
    PollAndUpdate();
    EXPECT_EQ(TakeLog(), Log());
    Key(SDL_SCANCODE_A, false);
    PollAndUpdate();
    EXPECT_EQ(TakeLog(), (Log{"A up 30"}));
    PollAndUpdate();
    EXPECT_EQ(TakeLog(), Log());
}

TEST_F(DeviceInputTest, EachManagerSeesThePressesOnce)
{
    GCPtr<ContainerAgent> a = Listener("A");
    Run(a, "Input.RegisterKey(Input.KEY_SPACE)");
    GCPtr<AgentInputManager> world = CreateAgentInputManager();
    world->RegisterKey(kSpace, a);
    myInput->Update();
    world->Update();

    Tap(SDL_SCANCODE_SPACE);
    PollDirectInput();
    myInput->Update();
    world->Update();
    EXPECT_EQ(TakeLog(), (Log{"A down 57", "A up 57", "A down 57", "A up 57"}));
    PollAndUpdate();
    world->Update();
    EXPECT_EQ(TakeLog(), Log());

    // A manager's first pass only takes its starting point, taps before it included.
    Tap(SDL_SCANCODE_SPACE);
    PollDirectInput();
    GCPtr<AgentInputManager> late = CreateAgentInputManager();
    late->RegisterKey(kSpace, a);
    late->Update();
    EXPECT_EQ(TakeLog(), Log());
}

TEST_F(DeviceInputTest, ACombinationPressedAndLetGoBetweenTwoPassesFires)
{
    GCPtr<ContainerAgent> a = Listener("A");
    EXPECT_EQ(Value(a, "Input.RegisterEvent('save')"), "0");
    EXPECT_EQ(Value(a, "Input.RegisterEvent('quit')"), "1");
    ASSERT_TRUE(AgentInputManager::SetEventKeys("save", 0, {29, 31, -1})); // control and S
    ASSERT_TRUE(AgentInputManager::SetEventKeys("quit", 1, {29, 16, -1})); // control and Q
    myInput->Update();

    Key(SDL_SCANCODE_LCTRL, true);
    Tap(SDL_SCANCODE_S);
    Key(SDL_SCANCODE_LCTRL, false);
    // Both keys of "quit" went down, but never at once.
    Tap(SDL_SCANCODE_Q);
    Tap(SDL_SCANCODE_LCTRL);
    PollAndUpdate();
    EXPECT_EQ(TakeLog(), (Log{"A event 0"}));
    PollAndUpdate();
    EXPECT_EQ(TakeLog(), Log());
}
