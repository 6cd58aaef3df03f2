/*
 * Gathers keyboard, mouse and joystick input from SDL. Open registers Watch, which SDL calls for
 * each event; under ourLock it updates the key and mouse state and queues button changes, which
 * ReadKeyboard, ReadMouse and TakeButtonChanges copy out under the same lock. The joystick's state
 * takes another way: ReadJoystick asks SDL for it directly, and its events only feed the queue of
 * changes.
 */
#include "Platform/Input/Input.h"

#include "Platform/Input/InputBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace Input
{
namespace
{
// SDL may deliver events from the thread that pushes them, so the gathered state has a lock.
std::mutex ourLock;
bool ourOpen = false;
bool ourJoystickSystem = false;
std::uint8_t ourKeys[kKeyboardStateSize] = {};
MouseState ourMouse;
SDL_Joystick* ourJoystick = nullptr;
// -1 while no joystick is open; Watch then ignores joystick buttons.
SDL_JoystickID ourJoystickId = -1;
std::deque<ButtonChange> ourChanges;
// The joystick buttons as its events left them, to tell changes from repeats.
std::uint8_t ourJoystickButtons[kJoystickButtonCount] = {};

void SetButton(std::uint8_t& button, bool down)
{
    button = down ? kDown : 0;
}

// Sets the button and keeps the change when it is one.
void ChangeButton(std::uint8_t& button, ButtonChange::Device device, int index, bool down)
{
    // A held key sends repeated SDL_KEYDOWN events; the button is already down then, so the
    // repeats are not queued.
    if ((button >= kDown) == down)
        return;
    SetButton(button, down);
    // When nobody takes the changes the queue stays bounded: the oldest one goes, the newest is
    // kept.
    if (ourChanges.size() >= static_cast<std::size_t>(kMaxButtonChanges))
        ourChanges.pop_front();
    ourChanges.push_back({device, index, down});
}

// SDL numbers mouse buttons left 1, middle 2, right 3, extra 4; the record left, right,
// middle, extra.
int MouseButtonIndex(Uint8 button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    default:
        // Other buttons have no place in the record, and Watch skips them.
        return -1;
    }
}

int Watch(void*, SDL_Event* event)
{
    std::lock_guard<std::mutex> hold(ourLock);
    switch (event->type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Code 0 counts as a key without a scan code. Any other indexes ourKeys unchecked, so it
        // must stay below kKeyboardStateSize.
        if (int code = ScanCodeFromSdl(event->key.keysym.scancode))
            ChangeButton(ourKeys[code], ButtonChange::Device::Keyboard, code, event->type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        // Motion adds up until ReadMouse takes it: events of 3 and 4 read as 7.
        ourMouse.x += event->motion.xrel;
        ourMouse.y += event->motion.yrel;
        break;
    case SDL_MOUSEWHEEL:
    {
        // One notch is 120 units, as the wheel counts of the mouse record have it.
        std::int32_t notches =
            event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y;
        ourMouse.z += notches * 120;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (int index = MouseButtonIndex(event->button.button); index >= 0)
            ChangeButton(ourMouse.buttons[index], ButtonChange::Device::Mouse, index,
                         event->type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        // The joystick's state is read from SDL itself; only the changes are kept here.
        if (event->jbutton.which == ourJoystickId && ourJoystickId >= 0 &&
            event->jbutton.button < kJoystickButtonCount)
            ChangeButton(ourJoystickButtons[event->jbutton.button], ButtonChange::Device::Joystick,
                         event->jbutton.button, event->type == SDL_JOYBUTTONDOWN);
        break;
    default:
        break;
    }
    // SDL ignores what an event watch returns.
    return 0;
}

void OpenFirstJoystick()
{
    int count = SDL_NumJoysticks();
    // A device that will not open is passed over for the next. This runs only from Open, so a
    // joystick plugged in later is not picked up until the input is closed and opened again.
    for (int i = 0; i < count && !ourJoystick; i++)
        ourJoystick = SDL_JoystickOpen(i);
    ourJoystickId = ourJoystick ? SDL_JoystickInstanceID(ourJoystick) : -1;
}
} // namespace

bool Open()
{
    if (ourOpen)
        return true;
    // SIGTERM and SIGINT stay the engine's own (Host::InstallTerminationHandlers).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return false;
    // The devices are read whether or not the window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // A failure here is not fatal: keyboard and mouse work without a joystick, and Close must then
    // not quit a subsystem that never started.
    ourJoystickSystem = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (ourJoystickSystem)
        OpenFirstJoystick();
    SDL_AddEventWatch(Watch, nullptr);
    std::lock_guard<std::mutex> hold(ourLock);
    // Clears what an earlier session left: Close keeps the old state and the untaken changes.
    std::memset(ourKeys, 0, sizeof(ourKeys));
    std::memset(ourJoystickButtons, 0, sizeof(ourJoystickButtons));
    ourMouse = MouseState();
    ourChanges.clear();
    ourOpen = true;
    return true;
}

void Close()
{
    if (!ourOpen)
        return;
    // The watch goes first, so that no event reaches Watch while the joystick is being closed.
    SDL_DelEventWatch(Watch, nullptr);
    if (ourJoystick)
        SDL_JoystickClose(ourJoystick);
    ourJoystick = nullptr;
    ourJoystickId = -1;
    if (ourJoystickSystem)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    ourJoystickSystem = false;
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    ourOpen = false;
}

bool IsOpen()
{
    return ourOpen;
}

bool ReadKeyboard(std::uint8_t (&state)[kKeyboardStateSize])
{
    if (!ourOpen)
        return false;
    std::lock_guard<std::mutex> hold(ourLock);
    std::memcpy(state, ourKeys, sizeof(ourKeys));
    return true;
}

bool ReadMouse(MouseState& state)
{
    if (!ourOpen)
        return false;
    std::lock_guard<std::mutex> hold(ourLock);
    state = ourMouse;
    // Only the movement starts again from zero; the buttons keep their state, since they change by
    // events alone.
    ourMouse.x = ourMouse.y = ourMouse.z = 0;
    return true;
}

bool HasJoystick()
{
    return ourJoystick != nullptr;
}

JoystickCapabilities GetJoystickCapabilities()
{
    JoystickCapabilities capabilities;
    if (ourJoystick)
    {
        // SDL answers a negative count on failure, which is reported as none.
        capabilities.axes = std::max(SDL_JoystickNumAxes(ourJoystick), 0);
        capabilities.buttons = std::max(SDL_JoystickNumButtons(ourJoystick), 0);
    }
    return capabilities;
}

bool ReadJoystick(JoystickState& state)
{
    if (!ourJoystick || !SDL_JoystickGetAttached(ourJoystick))
        return false;
    // Called without ourLock on purpose: the update can raise button events, and Watch then takes
    // that lock on this same thread.
    SDL_JoystickUpdate();
    JoystickState read;
    // The smaller count guards the arrays of the record; a negative one from SDL just skips the
    // loop.
    int axes = std::min(SDL_JoystickNumAxes(ourJoystick), kJoystickAxisCount);
    for (int i = 0; i < axes; i++)
        read.axes[i] = RangeAxis(SDL_JoystickGetAxis(ourJoystick, i));
    int buttons = std::min(SDL_JoystickNumButtons(ourJoystick), kJoystickButtonCount);
    for (int i = 0; i < buttons; i++)
        SetButton(read.buttons[i], SDL_JoystickGetButton(ourJoystick, i) != 0);
    // The caller's state is written only here, so a false return leaves it as it was.
    state = read;
    return true;
}

// Hands over the changes oldest first and empties the queue, so each is delivered once. It does
// not ask for open input: changes left at Close can still be taken until the next Open.
std::vector<ButtonChange> TakeButtonChanges()
{
    std::lock_guard<std::mutex> hold(ourLock);
    std::vector<ButtonChange> changes(ourChanges.begin(), ourChanges.end());
    ourChanges.clear();
    return changes;
}
} // namespace Input
