// The one numbering of every button the engine knows: keyboard scan codes 1-237, mouse
// buttons 257-260 and joystick buttons 261-276, with the names scripts know them by.
#pragma once

inline constexpr int kKeyCount = 277;
inline constexpr int kFirstMouseButtonKey = 257;
inline constexpr int kMouseButtonKeys = 4;
inline constexpr int kFirstJoystickButtonKey = 261;
inline constexpr int kJoystickButtonKeys = 16;
// A key-state byte of this or more means the button is down.
inline constexpr unsigned char kKeyDownState = 128;

struct KeyName
{
    const char* myName;
    int myCode;
};

// The 144 keyboard keys in ascending code order, then the mouse and joystick buttons, ended
// by ("KEY_COUNT", kKeyCount), which is no key.
const KeyName* GetKeyNames();
// The rows before the end row (164).
int GetKeyNameCount();
