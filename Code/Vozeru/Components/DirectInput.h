// The process-wide view of the input hardware: the key-state table (keyboard keys, mouse and
// joystick buttons in the numbering of KeyNames.h), the mouse motion of the last poll, the
// cursor position in the main window and the joystick axes. The main loop polls the devices
// into these tables on every idle pass; any code on the main thread reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Opens the devices; a second call changes nothing. The instance is the program's (unused
// here). Throws "Couldn't create direct input" when there is no input system at all.
void CreateDirectInput(void* instance);
// Reads every device once and replaces the key-state table, the mouse deltas and the
// joystick axes, and records the presses and releases since the last poll. A device that cannot be read
// contributes nothing to this poll: its entries stay 0 and the deltas and axes keep their previous values.
void PollDirectInput();
// Drains the mouse motion gathered while the window was inactive; the deltas become 0.
void ClearDirectInputMouse();
void DestroyDirectInput();

// False for a code outside the table, and while the table is empty (before the first poll).
bool IsKeyDown(int code);
std::vector<unsigned char> GetKeyStates();
// Replaces the table alone: no key change is recorded for it.
void SetKeyStates(const std::vector<unsigned char>& states);

// A press or release of a key-table code as the polls found it, numbered in the order the
// devices reported them since the process started.
struct KeyChange
{
    std::uint64_t mySequence = 0;
    int myCode = 0;
    bool myDown = false;
};
// How many changes the polls have recorded so far: the sequence the next one gets.
std::uint64_t GetKeyChangeCount();
// The recorded changes numbered from the sequence on, oldest first. Only the latest
// kKeptKeyChanges are kept, so a reader that falls further behind misses the oldest.
std::vector<KeyChange> GetKeyChangesSince(std::uint64_t sequence);
inline constexpr std::size_t kKeptKeyChanges = 4096;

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
