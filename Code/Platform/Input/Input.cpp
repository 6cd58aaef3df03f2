#include "Platform/Input/Input.h"

#include "Platform/Input/InputBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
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

void SetButton(std::uint8_t& button, bool down)
{
    button = down ? kDown : 0;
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
        if (int code = ScanCodeFromSdl(event->key.keysym.scancode))
            SetButton(ourKeys[code], event->type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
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
            SetButton(ourMouse.buttons[index], event->type == SDL_MOUSEBUTTONDOWN);
        break;
    default:
        break;
    }
    return 0;
}

void OpenFirstJoystick()
{
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count && !ourJoystick; i++)
        ourJoystick = SDL_JoystickOpen(i);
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
    ourJoystickSystem = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (ourJoystickSystem)
        OpenFirstJoystick();
    SDL_AddEventWatch(Watch, nullptr);
    std::lock_guard<std::mutex> hold(ourLock);
    std::memset(ourKeys, 0, sizeof(ourKeys));
    ourMouse = MouseState();
    ourOpen = true;
    return true;
}

void Close()
{
    if (!ourOpen)
        return;
    SDL_DelEventWatch(Watch, nullptr);
    if (ourJoystick)
        SDL_JoystickClose(ourJoystick);
    ourJoystick = nullptr;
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
        capabilities.axes = std::max(SDL_JoystickNumAxes(ourJoystick), 0);
        capabilities.buttons = std::max(SDL_JoystickNumButtons(ourJoystick), 0);
    }
    return capabilities;
}

bool ReadJoystick(JoystickState& state)
{
    if (!ourJoystick || !SDL_JoystickGetAttached(ourJoystick))
        return false;
    SDL_JoystickUpdate();
    JoystickState read;
    int axes = std::min(SDL_JoystickNumAxes(ourJoystick), kJoystickAxisCount);
    for (int i = 0; i < axes; i++)
        read.axes[i] = RangeAxis(SDL_JoystickGetAxis(ourJoystick, i));
    int buttons = std::min(SDL_JoystickNumButtons(ourJoystick), kJoystickButtonCount);
    for (int i = 0; i < buttons; i++)
        SetButton(read.buttons[i], SDL_JoystickGetButton(ourJoystick, i) != 0);
    state = read;
    return true;
}
} // namespace Input
