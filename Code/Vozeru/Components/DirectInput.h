// The process-wide view of the input hardware: the key-state table (keyboard keys, mouse and
// joystick buttons in the numbering of KeyNames.h), the mouse motion of the last poll, the
// cursor position in the main window and the joystick axes. The main loop polls the devices
// into these tables on every idle pass; any code on the main thread reads them.
#pragma once

#include <vector>

// Opens the devices; a second call changes nothing. The instance is the program's (unused
// here). Throws "Couldn't create direct input" when there is no input system at all.
void CreateDirectInput(void* instance);
// Reads every device once and replaces the key-state table, the mouse deltas and the
// joystick axes. A device that cannot be read contributes nothing to this poll: its entries
// stay 0 and the deltas and axes keep their previous values.
void PollDirectInput();
// Drains the mouse motion gathered while the window was inactive; the deltas become 0.
void ClearDirectInputMouse();
void DestroyDirectInput();

// False for a code outside the table, and while the table is empty (before the first poll).
bool IsKeyDown(int code);
std::vector<unsigned char> GetKeyStates();
void SetKeyStates(const std::vector<unsigned char>& states);

int GetMouseDeltaX();
int GetMouseDeltaY();
int GetMouseWheelDelta();
void SetMouseDeltas(int x, int y, int wheel);

// The cursor in client pixels, as the main window last reported it.
int GetCursorX();
int GetCursorY();
void GetCursorPosition(int& x, int& y);
void SetCursorPosition(int x, int y);

int GetJoystickButtonCount();
void SetJoystickButtonCount(int count);
int GetJoystickAxisCount();
// 0 for an index outside the axis list.
float GetJoystickAxis(int index);
void SetJoystickAxes(const std::vector<float>& axes);
