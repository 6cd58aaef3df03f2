// Keyboard, mouse and joystick state in the shapes the engine's input tables read: a
// 256-byte table indexed by keyboard scan code, a 16-byte mouse record of relative motion
// and four buttons, and joystick axes ranged to -1000 ... 1000 with their buttons. A byte
// of 0x80 or more means down. SDL2 backend; the state follows SDL's events, so events a
// test pushes into SDL's queue read back the same as real ones.
#pragma once

#include <cstdint>
#include <vector>

namespace Input
{
inline constexpr int kKeyboardStateSize = 256;
inline constexpr int kMouseButtonCount = 4;
inline constexpr int kJoystickAxisCount = 6;
inline constexpr int kJoystickButtonCount = 128;
// Every joystick axis reads within -kAxisRange ... kAxisRange.
inline constexpr int kAxisRange = 1000;
inline constexpr std::uint8_t kDown = 0x80;

struct MouseState
{
    // Motion since the previous read, in device units; z is the wheel.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    // Left, right, middle, first extra button.
    std::uint8_t buttons[kMouseButtonCount] = {};
};
static_assert(sizeof(MouseState) == 16, "the mouse record keeps its 16-byte shape");

struct JoystickState
{
    // X, Y, Z, rotation X, rotation Y, rotation Z.
    std::int32_t axes[kJoystickAxisCount] = {};
    std::uint8_t buttons[kJoystickButtonCount] = {};
};

// One press or release of a button, in the order the devices reported them. The index is the
// keyboard scan code, the mouse record's button (0-3) or the joystick's button.
struct ButtonChange
{
    enum class Device
    {
        Keyboard,
        Mouse,
        Joystick
    };
    Device device = Device::Keyboard;
    int index = 0;
    bool down = false;
};
// More changes than this waiting to be taken are dropped, oldest first.
inline constexpr int kMaxButtonChanges = 1024;

struct JoystickCapabilities
{
    int axes = 0;
    int buttons = 0;
};

// Starts the event and joystick systems and opens the first joystick that opens; false when
// not even the event system starts (every read then fails). Opening twice changes nothing.
bool Open();
void Close();
bool IsOpen();

// Each false when the device cannot be read; the record is then left alone.
bool ReadKeyboard(std::uint8_t (&state)[kKeyboardStateSize]);
// Hands out the motion gathered since the last read and starts gathering afresh.
bool ReadMouse(MouseState& state);
bool HasJoystick();
// What the open joystick declares; zeros without one.
JoystickCapabilities GetJoystickCapabilities();
bool ReadJoystick(JoystickState& state);
// Hands out the presses and releases since the last call, oldest first, so that a button that
// went down and up between two reads is still seen; a held key's repeats are no changes.
std::vector<ButtonChange> TakeButtonChanges();
} // namespace Input
