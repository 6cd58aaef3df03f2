// The SDL input backend: key, mouse and joystick state gathered from SDL's events (pushed into
// SDL's queue here as the window system would) and from a virtual joystick.
#include "Platform/Input/Input.h"
#include "Platform/Input/InputBackend.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

namespace
{
// Drives the input backend with made-up SDL events and a virtual joystick, then checks the state
// and the list of button changes it hands back. Small helpers each build one event and pass it to
// a common push, which empties the queue before returning, so the backend has to pick an event up
// while it is being pushed. The fixture opens and closes the backend around the keyboard and mouse
// tests. The joystick test does this itself, because its device has to be attached before the
// backend opens.
void Push(SDL_Event event)
{
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    // Nothing else reads the queue here.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void Key(SDL_Scancode scancode, bool down)
{
    // Zeroed, so the repeat flag stays 0 even for a second press in a row; the backend can
    // recognise such a repeat only from the key already being down.
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = scancode;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    Push(event);
}

void Motion(int dx, int dy)
{
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    Push(event);
}

void Button(Uint8 button, bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    Push(event);
}

void Wheel(int notches, bool flipped)
{
    SDL_Event event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    // A flipped wheel reports its notches with the opposite sign, so the reader has to negate
    // them.
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    Push(event);
}

class InputBackendTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test reads from a backend
    // that failed to open.
    void SetUp() override { ASSERT_TRUE(Input::Open()); }
    void TearDown() override { Input::Close(); }
};

TEST_F(InputBackendTest, KeysReadUnderTheirScanCodes)
{
    // The codes reach 236, so the state array must be larger than that for the indexing below.
    const struct
    {
        SDL_Scancode mySdl;
        int myCode;
    } cases[] = {{SDL_SCANCODE_ESCAPE, 1},  {SDL_SCANCODE_0, 11},          {SDL_SCANCODE_Q, 16},
                 {SDL_SCANCODE_A, 30},      {SDL_SCANCODE_SPACE, 57},      {SDL_SCANCODE_F10, 68},
                 {SDL_SCANCODE_KP_0, 82},   {SDL_SCANCODE_F12, 88},        {SDL_SCANCODE_KP_ENTER, 156},
                 {SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_RALT, 184},
                 {SDL_SCANCODE_UP, 200},    {SDL_SCANCODE_DELETE, 211},    {SDL_SCANCODE_LGUI, 219},
                 {SDL_SCANCODE_MAIL, 236}};
    std::uint8_t state[Input::kKeyboardStateSize];
    for (const auto& each : cases)
    {
        EXPECT_EQ(Input::ScanCodeFromSdl(each.mySdl), each.myCode);
        Key(each.mySdl, true);
        ASSERT_TRUE(Input::ReadKeyboard(state));
        EXPECT_EQ(state[each.myCode], Input::kDown) << each.myCode;
        // Counting over the whole array also catches a press that sets a second, wrong byte.
        int down = 0;
        for (std::uint8_t byte : state)
            down += byte != 0;
        EXPECT_EQ(down, 1) << "only the key's own byte is set";
        // The release also clears the way for the next key, whose count of set bytes must again be
        // 1.
        Key(each.mySdl, false);
        ASSERT_TRUE(Input::ReadKeyboard(state));
        EXPECT_EQ(state[each.myCode], 0) << each.myCode;
    }
    // A key with no scan code changes nothing.
    EXPECT_EQ(Input::ScanCodeFromSdl(SDL_SCANCODE_F24), 0);
    // Code 0 means no code, so byte 0 must not be set as if it were a key.
    Key(SDL_SCANCODE_F24, true);
    ASSERT_TRUE(Input::ReadKeyboard(state));
    for (std::uint8_t byte : state)
        EXPECT_EQ(byte, 0);
}

TEST_F(InputBackendTest, MouseMotionIsGatheredUntilReadAndButtonsFollowTheirEvents)
{
    Input::MouseState mouse;
    Motion(3, -4);
    Motion(10, 1);
    Wheel(2, false);
    Wheel(1, true);
    ASSERT_TRUE(Input::ReadMouse(mouse));
    // Motion adds up between reads: 3 + 10 across and -4 + 1 down. The wheel gives 2 notches less
    // 1 flipped one, and a single notch counts 120.
    EXPECT_EQ(mouse.x, 13);
    EXPECT_EQ(mouse.y, -3);
    EXPECT_EQ(mouse.z, 120);
    ASSERT_TRUE(Input::ReadMouse(mouse));
    EXPECT_EQ(mouse.x, 0) << "a read hands the motion out once";
    EXPECT_EQ(mouse.z, 0);

    // The order differs from SDL's, which numbers the middle button before the right one.
    const struct
    {
        Uint8 mySdl;
        int myIndex;
    } buttons[] = {{SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_RIGHT, 1}, {SDL_BUTTON_MIDDLE, 2}, {SDL_BUTTON_X1, 3}};
    for (const auto& each : buttons)
    {
        Button(each.mySdl, true);
        ASSERT_TRUE(Input::ReadMouse(mouse));
        for (int i = 0; i < Input::kMouseButtonCount; i++)
            EXPECT_EQ(mouse.buttons[i], i == each.myIndex ? Input::kDown : 0) << int(each.mySdl);
        Button(each.mySdl, false);
    }
    // The second extra button has no index, so it must not spill into another button's slot.
    Button(SDL_BUTTON_X2, true);
    ASSERT_TRUE(Input::ReadMouse(mouse));
    for (std::uint8_t button : mouse.buttons)
        EXPECT_EQ(button, 0);
}

std::string Describe(const std::vector<Input::ButtonChange>& changes)
{
    std::string text;
    for (const Input::ButtonChange& change : changes)
    {
        // Whatever is neither keyboard nor mouse is written as joystick.
        const char* device = change.device == Input::ButtonChange::Device::Keyboard ? "key"
                             : change.device == Input::ButtonChange::Device::Mouse  ? "mouse"
                                                                                    : "joystick";
        text +=
            std::string(device) + " " + std::to_string(change.index) + (change.down ? " down; " : " up; ");
    }
    return text;
}

TEST_F(InputBackendTest, PressesAndReleasesAreKeptInOrderUntilTaken)
{
    // Throws away changes left from before, so that the list below holds this test's events alone.
    Input::TakeButtonChanges();
    Key(SDL_SCANCODE_SPACE, true);
    Key(SDL_SCANCODE_SPACE, true);
    Button(SDL_BUTTON_RIGHT, true);
    Key(SDL_SCANCODE_SPACE, false);
    Button(SDL_BUTTON_RIGHT, false);
    Key(SDL_SCANCODE_SPACE, false);
    Button(SDL_BUTTON_X2, true);
    std::uint8_t state[Input::kKeyboardStateSize];
    ASSERT_TRUE(Input::ReadKeyboard(state));
    EXPECT_EQ(state[57], 0) << "the state is that after the last change";
    EXPECT_EQ(Describe(Input::TakeButtonChanges()), "key 57 down; mouse 1 down; key 57 up; mouse 1 up; ")
        << "a repeat, a release of a key that is up and a button without an index are no changes";
    EXPECT_EQ(Describe(Input::TakeButtonChanges()), "") << "changes are handed out once";

    // Nobody taking them: only the latest are kept.
    for (int i = 0; i < Input::kMaxButtonChanges; i++)
        Key(SDL_SCANCODE_A, i % 2 == 0);
    // The loop has already made as many changes as are kept, so this one pushes out the oldest,
    // the first press of A. The list then begins with A's release, key 30 up.
    Key(SDL_SCANCODE_B, true);
    std::vector<Input::ButtonChange> kept = Input::TakeButtonChanges();
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(Input::kMaxButtonChanges));
    EXPECT_EQ(Describe({kept.front()}), "key 30 up; ");
    EXPECT_EQ(Describe({kept.back()}), "key 48 down; ");
    Key(SDL_SCANCODE_B, false);
}

TEST(InputAxisTest, AxesAreRangedToAThousandEachWay)
{
    // The raw range is lopsided, 32768 steps down and 32767 up, yet both ends must give a full
    // 1000. The value 33 is just over one step: 33 * 1000 / 32767 is about 1.007.
    const struct
    {
        Sint16 myValue;
        int myRanged;
    } cases[] = {{-32768, -1000}, {32767, 1000}, {0, 0}, {16384, 500}, {-16384, -500}, {33, 1}};
    for (const auto& each : cases)
        EXPECT_EQ(Input::RangeAxis(each.myValue), each.myRanged) << each.myValue;
}

TEST(InputJoystickTest, TheFirstJoystickIsReadWithItsDeclaredAxesAndButtons)
{
    // SDL counts subsystem starts, so the test's own start keeps joysticks running after
    // Input::Close, when the device still has to be detached.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // Asks for 2 axes, 20 buttons and no hats. The result is a device index, negative on failure.
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 20, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    ASSERT_TRUE(Input::Open());
    ASSERT_TRUE(Input::HasJoystick());
    Input::JoystickCapabilities capabilities = Input::GetJoystickCapabilities();
    EXPECT_EQ(capabilities.axes, 2);
    EXPECT_EQ(capabilities.buttons, 20);

    // SDL finds a joystick by instance only once it has been opened, so a result here shows that
    // the backend opened the device. The pointer is borrowed and must not be closed by the test.
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualAxis(joystick, 0, 32767);
    SDL_JoystickSetVirtualAxis(joystick, 1, -32768);
    SDL_JoystickSetVirtualButton(joystick, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(joystick, 19, SDL_PRESSED);
    Input::JoystickState state;
    // Virtual values take effect at SDL's next joystick update, so the read has to bring one about
    // before it looks at the state.
    ASSERT_TRUE(Input::ReadJoystick(state));
    EXPECT_EQ(state.axes[0], 1000);
    EXPECT_EQ(state.axes[1], -1000);
    EXPECT_EQ(state.axes[2], 0) << "an axis the device lacks reads 0";
    EXPECT_EQ(state.buttons[0], Input::kDown);
    EXPECT_EQ(state.buttons[1], 0);
    EXPECT_EQ(state.buttons[19], Input::kDown);
    // The read above must come between press and release; if both were set before one update,
    // button 0 going down would never be seen.
    SDL_JoystickSetVirtualButton(joystick, 0, SDL_RELEASED);
    ASSERT_TRUE(Input::ReadJoystick(state));
    EXPECT_EQ(Describe(Input::TakeButtonChanges()), "joystick 0 down; joystick 19 down; joystick 0 up; ");
    Input::Close();

    // Detached while the backend is closed, so the second Open starts with no device. Capabilities
    // then read 0 and a read fails rather than returning the old state.
    SDL_JoystickDetachVirtual(device);
    ASSERT_TRUE(Input::Open());
    EXPECT_FALSE(Input::HasJoystick());
    EXPECT_EQ(Input::GetJoystickCapabilities().axes, 0);
    EXPECT_FALSE(Input::ReadJoystick(state));
    Input::Close();
    // Balances the start at the top of the test.
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}
} // namespace
