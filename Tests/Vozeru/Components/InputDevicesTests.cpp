// The process-wide device tables as the main loop fills them: keys, mouse buttons and motion,
// joystick axes and buttons in one key-state table, and the cursor from the main window.
#include "InputTestSupport.h"
#include "Platform/Input/Input.h"
#include "Platform/Window/Window.h"
#include "Vozeru/Components/DirectInput.h"
#include "Vozeru/Components/KeyNames.h"
#include "Vozeru/WindowMaker/SingleFrame.h"

#include <gtest/gtest.h>

#include <SDL.h>

namespace
{
// SDL_PushEvent hands the event to filters and watchers before it queues it, and the flush then
// removes the queued copy, so nothing is left over for a later test. It returns 1 when the event
// was queued and 0 when a filter dropped it. A failed ASSERT here ends only this helper; the
// calling test runs on.
void PushDeviceEvent(SDL_Event event)
{
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void SendDeviceKey(SDL_Scancode scancode, bool down)
{
    PushKey(scancode, down);
}

void Button(Uint8 button, bool down)
{
    PushButton(button, down);
}

// Sets only the relative motion and leaves the position zero, since the mouse deltas are what the
// tests read back.
void Motion(int dx, int dy)
{
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    PushDeviceEvent(event);
}

// One virtual joystick with two axes and twenty buttons, attached before the devices open,
// for the whole suite (the devices open once per process).
class InputDevicesTest : public ::testing::Test
{
protected:
    // The order matters: the joystick subsystem must be up before a virtual device can be
    // attached, and the device must be attached before CreateDirectInput, which opens what is
    // present. The key table is emptied first so that the first test can see the state before any
    // poll.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        ourDevice = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 20, 0);
        ASSERT_GE(ourDevice, 0) << SDL_GetError();
        SetKeyStates({});
        CreateDirectInput(nullptr);
        // SDL_JoystickFromInstanceID finds only a joystick that is already open, so this lookup
        // has to follow CreateDirectInput; before it the result would be null.
        ourJoystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(ourDevice));
    }
    // Undoes the setup in reverse: the devices let go before the virtual joystick is detached, and
    // the subsystem is quit last.
    static void TearDownTestSuite()
    {
        DestroyDirectInput();
        SDL_JoystickDetachVirtual(ourDevice);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    static inline int ourDevice = -1;
    // A handle borrowed from SDL's open joysticks; the suite uses it to set axes and buttons and
    // does not close it.
    static inline SDL_Joystick* ourJoystick = nullptr;
};

// Depends on being declared first in the suite: a poll from another test would fill the key table
// and raise the axis count from 2 to 6 before the first checks.
TEST_F(InputDevicesTest, ADeclaredJoystickShowsItsAxesBeforeTheFirstPollAndSixAfter)
{
    // Runs first: nothing has polled yet.
    EXPECT_TRUE(GetKeyStates().empty());
    // With an empty table a valid key code must read as up instead of indexing past the end.
    EXPECT_FALSE(IsKeyDown(1));
    EXPECT_EQ(GetJoystickButtonCount(), 20);
    EXPECT_EQ(GetJoystickAxisCount(), 2);
    EXPECT_EQ(GetJoystickAxis(0), 0.0f);

    ASSERT_NE(ourJoystick, nullptr);
    // The 16-bit range is lopsided, yet both ends must give a full 1.0: dividing -32768 by 32767
    // without a clamp would give about -1.00003 and fail the check below.
    SDL_JoystickSetVirtualAxis(ourJoystick, 0, 32767);
    SDL_JoystickSetVirtualAxis(ourJoystick, 1, -32768);
    SDL_JoystickSetVirtualButton(ourJoystick, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(ourJoystick, 15, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(ourJoystick, 16, SDL_PRESSED);
    PollDirectInput();
    EXPECT_EQ(GetKeyStates().size(), static_cast<std::size_t>(kKeyCount));
    EXPECT_EQ(GetJoystickAxisCount(), 6);
    EXPECT_FLOAT_EQ(GetJoystickAxis(0), 1.0f);
    EXPECT_FLOAT_EQ(GetJoystickAxis(1), -1.0f);
    // Axis 2 is one of the six reported but the device has only two, so it rests at 0; 6 and -1
    // lie outside the range and read 0 too.
    EXPECT_EQ(GetJoystickAxis(2), 0.0f);
    EXPECT_EQ(GetJoystickAxis(6), 0.0f);
    EXPECT_EQ(GetJoystickAxis(-1), 0.0f);
    // Button n has code 261 + n: button 0 is 261, button 15 is 276, and 262 is button 1, which is
    // not pressed.
    EXPECT_TRUE(IsKeyDown(261));
    EXPECT_FALSE(IsKeyDown(262));
    EXPECT_TRUE(IsKeyDown(276));
    // Button 16 has no key code; the codes after the joystick's are no keys at all.
    EXPECT_FALSE(IsKeyDown(277));
    SDL_JoystickSetVirtualButton(ourJoystick, 0, SDL_RELEASED);
    PollDirectInput();
    EXPECT_FALSE(IsKeyDown(261));
}

TEST_F(InputDevicesTest, KeysAndMouseButtonsShareOneTable)
{
    // SDL scancodes are numbered differently from the table's codes, for instance Escape is 41 in
    // SDL and 1 here, so each pair checks the translation.
    const struct
    {
        SDL_Scancode myKey;
        int myCode;
    } keys[] = {{SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_SPACE, 57},  {SDL_SCANCODE_F11, 87},
                {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_MEDIASELECT, 237}};
    for (const auto& each : keys)
    {
        SendDeviceKey(each.myKey, true);
        PollDirectInput();
        EXPECT_TRUE(IsKeyDown(each.myCode)) << each.myCode;
        SendDeviceKey(each.myKey, false);
        PollDirectInput();
        EXPECT_FALSE(IsKeyDown(each.myCode)) << each.myCode;
    }
    // SDL counts left, middle, right as 1, 2, 3, while the table puts right (258) before middle
    // (259), so a fixed offset would swap the two.
    const struct
    {
        Uint8 myButton;
        int myCode;
    } buttons[] = {
        {SDL_BUTTON_LEFT, 257}, {SDL_BUTTON_RIGHT, 258}, {SDL_BUTTON_MIDDLE, 259}, {SDL_BUTTON_X1, 260}};
    for (const auto& each : buttons)
    {
        Button(each.myButton, true);
        PollDirectInput();
        EXPECT_TRUE(IsKeyDown(each.myCode)) << each.myCode;
        // No poll follows the release here; the next round's poll takes it in, and the one after
        // the loop takes in the last button's.
        Button(each.myButton, false);
    }
    PollDirectInput();
    // Codes that name no key never read down, whatever is held.
    SendDeviceKey(SDL_SCANCODE_A, true);
    PollDirectInput();
    // These are -1, gaps in the numbering, the code just below the first mouse button and values
    // past the last joystick code. Joystick button 16 is still held from the first test, so 277
    // would show it if it had a code.
    for (int code : {-1, 0, 84, 238, 256, 277, 1000})
        EXPECT_FALSE(IsKeyDown(code)) << code;
    std::vector<unsigned char> states = GetKeyStates();
    EXPECT_EQ(states[30], kKeyDownState);
    EXPECT_EQ(states[0], 0);
    EXPECT_EQ(states[256], 0);
    SendDeviceKey(SDL_SCANCODE_A, false);
    PollDirectInput();
}

TEST_F(InputDevicesTest, MouseMotionIsKeptUntilConsumedAndDrainedWhileInactive)
{
    // Two motions before one poll add up: 4 + 1 = 5 across and 5 - 2 = 3 down.
    Motion(4, 5);
    Motion(1, -2);
    PollDirectInput();
    EXPECT_EQ(GetMouseDeltaX(), 5);
    EXPECT_EQ(GetMouseDeltaY(), 3);
    EXPECT_EQ(GetMouseWheelDelta(), 0);
    PollDirectInput();
    EXPECT_EQ(GetMouseDeltaX(), 0) << "each poll reports the motion since the one before";

    // The motion is still waiting when the clear comes, so the clear must both zero the reported
    // delta and discard what is pending; otherwise the next poll would report 9.
    Motion(9, 9);
    ClearDirectInputMouse();
    EXPECT_EQ(GetMouseDeltaX(), 0);
    PollDirectInput();
    EXPECT_EQ(GetMouseDeltaY(), 0) << "the drained motion does not come back";
}

// Sets the button count to 3, a value the 20-button device would not give, so a second creation
// that opened the devices again would be seen. The count is put back to 20 because the table
// outlives the test.
TEST_F(InputDevicesTest, CreatingAgainChangesNothing)
{
    PollDirectInput();
    SetJoystickButtonCount(3);
    CreateDirectInput(nullptr);
    EXPECT_EQ(GetJoystickButtonCount(), 3);
    EXPECT_EQ(GetJoystickAxisCount(), 6);
    SetJoystickButtonCount(20);
}

// Needs no devices, so it stands outside the fixture: the messages go straight to the window
// procedure. The negative x checks that a signed position passes through unclamped.
TEST(CursorTest, TheMainWindowsMouseMovesSetTheCursor)
{
    const struct
    {
        int myX;
        int myY;
    } moves[] = {{10, 20}, {-3, 700}, {0, 0}};
    for (const auto& each : moves)
    {
        Window::Message message;
        message.type = Window::MessageType::MouseMove;
        message.x = each.myX;
        message.y = each.myY;
        SingleFrame::WindowProc(message);
        EXPECT_EQ(GetCursorX(), each.myX);
        EXPECT_EQ(GetCursorY(), each.myY);
        int x = 0;
        int y = 0;
        GetCursorPosition(x, y);
        EXPECT_EQ(x, each.myX);
        EXPECT_EQ(y, each.myY);
    }
}
} // namespace
