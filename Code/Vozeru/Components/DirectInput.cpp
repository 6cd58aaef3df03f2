/*
 * Keeps the input state in file-level variables, filled from the platform's Input layer and read
 * through free functions. CreateDirectInput must have succeeded before PollDirectInput finds
 * anything but released keys. A poll builds a new key table, updates deltas and axes, and queues
 * button changes under running numbers. The cursor is not polled: it holds what SetCursorPosition
 * last stored. While the devices are open, the on-screen tree reads the same variables through a
 * small source object.
 */
#include "Vozeru/Components/DirectInput.h"

#include "Core/Foundation/Exception.h"
#include "Core/RWVisual/UIInput.h"
#include "Platform/Input/Input.h"
#include "Vozeru/Components/KeyNames.h"

#include <algorithm>
#include <deque>

namespace
{
// Axis readings arrive in -1000 ... 1000 and are kept in -1 ... 1.
constexpr float kAxisScale = 0.001f;

bool ourCreated = false;
std::vector<unsigned char> ourKeyStates;
int ourMouseDeltaX = 0;
int ourMouseDeltaY = 0;
int ourMouseWheelDelta = 0;
int ourCursorX = 0;
int ourCursorY = 0;
int ourJoystickButtonCount = 0;
std::vector<float> ourJoystickAxes;
std::deque<KeyChange> ourKeyChanges;
std::uint64_t ourKeyChangeCount = 0;

// Whether a scan code is one of the keyboard keys the table has a code for.
bool IsKeyboardCode(int scanCode)
{
    // Built once, on the first call. The loop stops at the first entry with a code of
    // kFirstMouseButtonKey or more, so the name table must list its keyboard keys before all
    // others.
    static const std::vector<bool> ourKeyboardCodes = []
    {
        std::vector<bool> codes(kFirstMouseButtonKey, false);
        const KeyName* names = GetKeyNames();
        for (int i = 0; names[i].myCode < kFirstMouseButtonKey; i++)
            codes[static_cast<std::size_t>(names[i].myCode)] = true;
        return codes;
    }();
    return scanCode >= 0 && scanCode < kFirstMouseButtonKey &&
           ourKeyboardCodes[static_cast<std::size_t>(scanCode)];
}

// The key-table code of a device's button; -1 for one the table has no code for.
int KeyCodeOf(const Input::ButtonChange& change)
{
    switch (change.device)
    {
    case Input::ButtonChange::Device::Keyboard:
        return IsKeyboardCode(change.index) ? change.index : -1;
    case Input::ButtonChange::Device::Mouse:
        // Button 2 becomes kFirstMouseButtonKey + 2; an index of kMouseButtonKeys or more has no
        // code and gives -1. Joystick buttons follow the same pattern with their own base and
        // limit.
        return change.index < kMouseButtonKeys ? kFirstMouseButtonKey + change.index : -1;
    case Input::ButtonChange::Device::Joystick:
        return change.index < kJoystickButtonKeys ? kFirstJoystickButtonKey + change.index : -1;
    }
    return -1;
}

void RecordKeyChanges()
{
    for (const Input::ButtonChange& change : Input::TakeButtonChanges())
    {
        int code = KeyCodeOf(change);
        // A change without a code is dropped before it takes a number, so the queued numbers stay
        // consecutive. GetKeyChangesSince depends on that.
        if (code < 0)
            continue;
        if (ourKeyChanges.size() >= kKeptKeyChanges)
            ourKeyChanges.pop_front();
        ourKeyChanges.push_back({ourKeyChangeCount++, code, change.down});
    }
}

// The on-screen tree and the cameras read the devices through this while they are open.
class DirectInputUISource : public UIInputSource
{
public:
    int GetCursorX() override { return ::GetCursorX(); }
    int GetCursorY() override { return ::GetCursorY(); }
    bool IsKeyDown(int key) override { return ::IsKeyDown(key); }
    int GetMouseDeltaX() override { return ::GetMouseDeltaX(); }
    int GetMouseDeltaY() override { return ::GetMouseDeltaY(); }
};

// Its address is handed out by CreateDirectInput, so it has to outlive that call.
DirectInputUISource ourUISource;
} // namespace

void CreateDirectInput(void*)
{
    if (ourCreated)
        return;
    if (!Input::Open())
        ThrowException("Couldn't create direct input");
    // Set only after the devices have opened: when opening fails, the exception leaves it false
    // and a later call tries again.
    ourCreated = true;
    SetUIInputSource(&ourUISource);
    Input::JoystickCapabilities capabilities = Input::GetJoystickCapabilities();
    ourJoystickButtonCount = capabilities.buttons;
    ourJoystickAxes.assign(static_cast<std::size_t>(capabilities.axes), 0.0f);
}

void PollDirectInput()
{
    // The new table is filled aside and swapped in at the end, so keys of a device that fails to
    // read show as released instead of keeping their old state.
    std::vector<unsigned char> states(kKeyCount, 0);
    if (!ourCreated)
    {
        // Without open devices all keys become released, while deltas and axes are left as they
        // are.
        ourKeyStates = states;
        return;
    }
    Input::MouseState mouse;
    if (Input::ReadMouse(mouse))
    {
        SetMouseDeltas(mouse.x, mouse.y, mouse.z);
        std::copy(std::begin(mouse.buttons), std::end(mouse.buttons), states.begin() + kFirstMouseButtonKey);
    }
    Input::JoystickState joystick;
    if (Input::HasJoystick() && Input::ReadJoystick(joystick))
    {
        // Each reading is scaled as it is copied: 500 becomes 0.5 and -1000 becomes -1.
        std::vector<float> axes;
        for (int axis : joystick.axes)
            axes.push_back(static_cast<float>(axis) * kAxisScale);
        ourJoystickAxes = axes;
        // Buttons beyond the sixteenth have no key code.
        std::copy(joystick.buttons, joystick.buttons + kJoystickButtonKeys,
                  states.begin() + kFirstJoystickButtonKey);
    }
    std::uint8_t keyboard[Input::kKeyboardStateSize];
    if (Input::ReadKeyboard(keyboard))
    {
        // Only codes with an entry in the name table are copied, under the same number; other scan
        // codes stay 0.
        const KeyName* names = GetKeyNames();
        for (int i = 0; names[i].myCode < kFirstMouseButtonKey; i++)
            states[static_cast<std::size_t>(names[i].myCode)] = keyboard[names[i].myCode];
    }
    RecordKeyChanges();
    ourKeyStates.swap(states);
}

void ClearDirectInputMouse()
{
    // The reading is thrown away on purpose: taking it empties the gathered motion, which would
    // otherwise arrive as one jump at the next poll.
    Input::MouseState scratch;
    if (ourCreated)
        Input::ReadMouse(scratch);
    SetMouseDeltas(0, 0, 0);
}

void DestroyDirectInput()
{
    if (!ourCreated)
        return;
    // The source is withdrawn before the devices close. The key table keeps its last contents
    // until the next poll, which clears it.
    SetUIInputSource(nullptr);
    Input::Close();
    ourCreated = false;
}

bool IsKeyDown(int code)
{
    // The limit is the table's current size, since SetKeyStates may have put in one of another
    // length.
    if (code < 0 || code >= static_cast<int>(ourKeyStates.size()))
        return false;
    return ourKeyStates[static_cast<std::size_t>(code)] >= kKeyDownState;
}

std::vector<unsigned char> GetKeyStates()
{
    return ourKeyStates;
}

void SetKeyStates(const std::vector<unsigned char>& states)
{
    ourKeyStates = states;
}

std::uint64_t GetKeyChangeCount()
{
    return ourKeyChangeCount;
}

std::vector<KeyChange> GetKeyChangesSince(std::uint64_t sequence)
{
    // Consecutive numbers let the oldest kept one be computed. With 5000 changes recorded and 4096
    // kept it is 904, so sequence 1000 skips 96 entries, 0 skips none, and anything from 5000 on
    // yields an empty list.
    std::uint64_t oldest = ourKeyChangeCount - ourKeyChanges.size();
    std::size_t skip =
        sequence <= oldest ? 0 : static_cast<std::size_t>(std::min(sequence, ourKeyChangeCount) - oldest);
    return std::vector<KeyChange>(ourKeyChanges.begin() + static_cast<std::ptrdiff_t>(skip),
                                  ourKeyChanges.end());
}

int GetMouseDeltaX()
{
    return ourMouseDeltaX;
}

int GetMouseDeltaY()
{
    return ourMouseDeltaY;
}

int GetMouseWheelDelta()
{
    return ourMouseWheelDelta;
}

void SetMouseDeltas(int x, int y, int wheel)
{
    ourMouseDeltaX = x;
    ourMouseDeltaY = y;
    ourMouseWheelDelta = wheel;
}

int GetCursorX()
{
    return ourCursorX;
}

int GetCursorY()
{
    return ourCursorY;
}

void GetCursorPosition(int& x, int& y)
{
    x = ourCursorX;
    y = ourCursorY;
}

void SetCursorPosition(int x, int y)
{
    ourCursorX = x;
    ourCursorY = y;
}

int GetJoystickButtonCount()
{
    return ourJoystickButtonCount;
}

void SetJoystickButtonCount(int count)
{
    ourJoystickButtonCount = count;
}

int GetJoystickAxisCount()
{
    return static_cast<int>(ourJoystickAxes.size());
}

float GetJoystickAxis(int index)
{
    if (index < 0 || index >= static_cast<int>(ourJoystickAxes.size()))
        return 0.0f;
    return ourJoystickAxes[static_cast<std::size_t>(index)];
}

void SetJoystickAxes(const std::vector<float>& axes)
{
    ourJoystickAxes = axes;
}
