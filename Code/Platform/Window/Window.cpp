/*
 * Runs the program's windows and message queue on SDL. The video backend starts on first need,
 * from Create, GetScreenSize or IsOffscreen, and falls back to the offscreen driver. SDL events
 * pass through Receive and TranslateEvent into one queue, which PostMessage also feeds and
 * PeekMessage empties from the front. WaitForMessage sleeps through EventWait where that can serve
 * and through SDL's own wait otherwise, and Wake ends either sleep. The queue and the window list
 * have no lock; only the wake event's type is atomic.
 */
#include "Platform/Window/Window.h"

#include "Platform/Host/Host.h"
#include "Platform/Window/DisplayLoss.h"
#include "Platform/Window/EventWait.h"
#include "Platform/Window/VirtualKeys.h"
#include "Platform/Window/WindowBackend.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <vector>

namespace Window
{
// What a Handle points to. The id is kept because SDL's window events name their window by id, not
// by pointer.
struct WindowState
{
    SDL_Window* window = nullptr;
    Uint32 id = 0;
};

namespace
{
// Owns the states: Create adds one, Destroy removes and deletes it, and a handle counts as valid
// only while it is listed here.
std::vector<WindowState*> ourWindows;
std::deque<Message> ourQueue;
bool ourVideoStarted = false;
bool ourOffscreen = false;
// The event type Wake sends; 0 until the video backend has started.
std::atomic<Uint32> ourWakeEvent{0};
// A day: longer waits are cut to it, so that the milliseconds stay in range.
constexpr double kLongestWait = 24 * 3600.0;

// Can be called again at any time: once started it returns true at once, and after a failure the
// next call tries anew. The hints have to be set before SDL_InitSubSystem, which reads them.
bool StartVideo()
{
    if (ourVideoStarted)
        return true;
    // Closing a window is a request the engine answers itself, and so are SIGTERM and SIGINT
    // (Host::InstallTerminationHandlers), which SDL must not take over.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!Host::HasDisplay())
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        // A display that cannot be opened is treated like none at all.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    ourOffscreen = driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy");
    if (driver && std::string(driver) == "x11")
        EndOnDisplayLoss();
    EventWait::Start(ourOffscreen);
    // SDL returns the highest Uint32 when it has no event type left; the wake type then stays 0
    // and Wake does nothing.
    const Uint32 wake = SDL_RegisterEvents(1);
    if (wake != static_cast<Uint32>(-1))
        ourWakeEvent.store(wake);
    ourVideoStarted = true;
    return true;
}

WindowState* FindById(Uint32 id)
{
    for (WindowState* state : ourWindows)
        if (state->id == id)
            return state;
    return nullptr;
}

// Compares the pointer without following it, so a null handle or one already destroyed may be
// passed.
bool IsOurs(Handle window)
{
    return window && std::find(ourWindows.begin(), ourWindows.end(), window) != ourWindows.end();
}

void Enqueue(const Message& message)
{
    ourQueue.push_back(message);
}

void Receive(const SDL_Event& event)
{
    // A wake-up carries no message, and window events of windows already destroyed are dropped.
    if (event.type == ourWakeEvent.load())
        return;
    // Only window events are checked against the list; key, mouse and quit events go on to
    // translation whichever window they name.
    if (event.type == SDL_WINDOWEVENT && !FindById(event.window.windowID))
        return;
    TranslateEvent(event, &Enqueue);
}

Message Make(MessageType type)
{
    Message message;
    message.type = type;
    return message;
}

void TranslateWindowEvent(const SDL_WindowEvent& event, void (*emit)(const Message&))
{
    switch (event.event)
    {
    // SDL sends this for size changes made by the program as well as by the user, unlike its
    // resized event.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    {
        Message message = Make(MessageType::Size);
        message.width = event.data1;
        message.height = event.data2;
        emit(message);
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
    {
        Message message = Make(MessageType::Activate);
        message.active = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        emit(message);
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
        emit(Make(MessageType::Paint));
        break;
    case SDL_WINDOWEVENT_CLOSE:
        emit(Make(MessageType::Close));
        break;
    default:
        break;
    }
}

// Windows sends these keys as characters too; SDL's text events leave them out.
std::uint32_t ControlCharacter(std::uint32_t virtualKey)
{
    // For these four keys the virtual-key code equals the character code, so it is returned as it
    // is; 0 means that the key types nothing here.
    switch (virtualKey)
    {
    case 0x08:
    case 0x09:
    case 0x0D:
    case 0x1B:
        return virtualKey;
    default:
        return 0;
    }
}

// The Latin-1 code points of UTF-8 text; other characters have no single-byte code.
void EmitText(const char* text, void (*emit)(const Message&))
{
    // Read as unsigned, or bytes from 0x80 up could be negative and pass for ASCII.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; bytes[i];)
    {
        std::uint32_t code;
        size_t length;
        if (bytes[i] < 0x80)
        {
            code = bytes[i];
            length = 1;
        }
        else if ((bytes[i] & 0xE0) == 0xC0 && bytes[i + 1])
        {
            // Five bits of the lead byte and six of the next: C3 A9 gives 0xC0 | 0x29 = 0xE9,
            // which is sent. C4 80 gives 0x100, the first code past Latin-1, which the test below
            // drops.
            code = ((bytes[i] & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
            length = 2;
        }
        else
        {
            // Steps over the lead byte and its continuation bytes together: E2 82 AC moves on by 3
            // and sends nothing. The length is at least 1, so the loop always advances, and it
            // stops at the terminating zero.
            length = 1;
            while (bytes[i + length] && (bytes[i + length] & 0xC0) == 0x80)
                ++length;
            code = 0x100; // outside Latin-1
        }
        i += length;
        if (code < 0x100)
        {
            Message message = Make(MessageType::Char);
            message.key = code;
            emit(message);
        }
    }
}
} // namespace

// Keeps no state and does not touch the queue: the messages go to emit, in order, before it
// returns. One event may give none, one or several; Enter going down gives KeyDown and then Char,
// both with key 0x0D.
void TranslateEvent(const SDL_Event& event, void (*emit)(const Message&))
{
    switch (event.type)
    {
    case SDL_QUIT:
        emit(Make(MessageType::Quit));
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window, emit);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        std::uint32_t key =
            VirtualKeyFromSdl(event.key.keysym.scancode, event.key.keysym.sym, event.key.keysym.mod);
        if (key == 0)
            break;
        Message message = Make(event.type == SDL_KEYDOWN ? MessageType::KeyDown : MessageType::KeyUp);
        message.key = key;
        emit(message);
        if (event.type == SDL_KEYDOWN)
            if (std::uint32_t character = ControlCharacter(key))
            {
                Message typed = Make(MessageType::Char);
                typed.key = character;
                emit(typed);
            }
        break;
    }
    case SDL_TEXTINPUT:
        EmitText(event.text.text, emit);
        break;
    case SDL_MOUSEMOTION:
    {
        Message message = Make(MessageType::MouseMove);
        message.x = event.motion.x;
        message.y = event.motion.y;
        emit(message);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        Message message;
        // Buttons other than left and right leave the switch here, before anything is emitted.
        if (event.button.button == SDL_BUTTON_LEFT)
            message.type = down ? MessageType::LButtonDown : MessageType::LButtonUp;
        else if (event.button.button == SDL_BUTTON_RIGHT)
            message.type = down ? MessageType::RButtonDown : MessageType::RButtonUp;
        else
            break;
        message.x = event.button.x;
        message.y = event.button.y;
        emit(message);
        break;
    }
    default:
        break;
    }
}

Handle Create(const CreateOptions& options)
{
    if (!StartVideo())
        return nullptr;
    Uint32 flags = (options.shown ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN) | SDL_WINDOW_RESIZABLE |
                   (options.opengl ? SDL_WINDOW_OPENGL : 0);
    int x = SDL_WINDOWPOS_UNDEFINED;
    int y = SDL_WINDOWPOS_UNDEFINED;
    int width = options.width;
    int height = options.height;
    // An exclusive window covers the desktop, so the size asked for in the options is replaced by
    // the screen's.
    if (options.exclusive)
    {
        flags = (flags & ~SDL_WINDOW_RESIZABLE) | SDL_WINDOW_FULLSCREEN_DESKTOP;
        x = 0;
        y = 0;
        GetScreenSize(width, height);
    }
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), x, y, width, height, flags);
    // Without OpenGL support a plain window is still made, so a caller that asked for OpenGL
    // cannot take the returned handle as proof of it.
    if (!window)
        window = SDL_CreateWindow(options.title.c_str(), x, y, width, height, flags & ~SDL_WINDOW_OPENGL);
    if (!window)
        return nullptr;
    EventWait::WatchDisplayOf(window);
    auto* state = new WindowState{window, SDL_GetWindowID(window)};
    ourWindows.push_back(state);
    return state;
}

bool Destroy(Handle window)
{
    if (!IsOurs(window))
        return false;
    // Once the state is off the list, window events still queued in SDL for its id find no match
    // in Receive and are dropped.
    ourWindows.erase(std::find(ourWindows.begin(), ourWindows.end(), window));
    SDL_DestroyWindow(window->window);
    delete window;
    return true;
}

void Show(Handle window)
{
    if (IsOurs(window))
        SDL_ShowWindow(window->window);
}

bool IsShown(Handle window)
{
    return IsOurs(window) && (SDL_GetWindowFlags(window->window) & SDL_WINDOW_SHOWN) != 0;
}

void SetTitle(Handle window, const std::string& title)
{
    if (IsOurs(window))
        SDL_SetWindowTitle(window->window, title.c_str());
}

void LeaveFullScreen(Handle window)
{
    // The desktop full-screen flag set by Create includes this bit, so the test holds for
    // exclusive windows too.
    if (IsOurs(window) && (SDL_GetWindowFlags(window->window) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(window->window, 0);
}

void GetClientSize(Handle window, int& width, int& height)
{
    // A handle that is not ours leaves both at 0.
    width = 0;
    height = 0;
    if (IsOurs(window))
        SDL_GetWindowSize(window->window, &width, &height);
}

void CaptureMouse(bool capture)
{
    // Does not start the video backend, unlike the size and offscreen queries.
    if (ourVideoStarted && !ourOffscreen)
        SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void GetScreenSize(int& width, int& height)
{
    // Asks about the first display; 1024 by 768 stands in when video cannot start or the mode
    // cannot be read.
    SDL_DisplayMode mode;
    if (StartVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0)
    {
        width = mode.w;
        height = mode.h;
        return;
    }
    width = 1024;
    height = 768;
}

bool IsOffscreen()
{
    // May start the video backend in order to know; false also when it cannot start.
    return StartVideo() && ourOffscreen;
}

namespace
{
// Moves SDL's events into the queue until a message is queued; false when SDL had none left.
bool TakeEvents()
{
    SDL_Event event;
    // Stops at the first event that yields a message and leaves the rest with SDL. Events that
    // yield none, such as a wake-up, are consumed on the way.
    while (ourQueue.empty() && SDL_PollEvent(&event))
        Receive(event);
    return !ourQueue.empty();
}

// Moves what SDL has queued already, without pumping the window system.
void TakeQueuedEvents()
{
    SDL_Event event;
    while (ourQueue.empty() && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        Receive(event);
}
} // namespace

bool PeekMessage(Message& out)
{
    // Straight after a wait that saw nothing come, a pump would find nothing either; the look
    // after the tick pumps as usual.
    if (ourQueue.empty() && ourVideoStarted)
    {
        // TakeQuiet clears its flag as it answers, so only one look after a quiet wait skips the
        // pump. NoteDrained is called only when a full pump left nothing, which lets the next wait
        // sleep without pumping again.
        if (EventWait::TakeQuiet())
            TakeQueuedEvents();
        else if (!TakeEvents())
            EventWait::NoteDrained();
    }
    if (ourQueue.empty())
        return false;
    // Despite the name the message is removed; out is left as it was when there is none.
    out = ourQueue.front();
    ourQueue.pop_front();
    return true;
}

bool WaitForMessage(double seconds)
{
    if (!ourQueue.empty())
        return true;
    // Written as a negated comparison so that a NaN is refused along with zero and negative times.
    if (!ourVideoStarted || !(seconds > 0))
        return false;
    if (EventWait::CanWait())
        return EventWait::Wait(std::min(seconds, kLongestWait), &TakeEvents) == EventWait::Outcome::Ready;
    // SDL's own wait, for window systems other than X11.
    const Uint64 deadline =
        SDL_GetTicks64() + static_cast<Uint64>(std::ceil(std::min(seconds, kLongestWait) * 1000.0));
    // An event may translate to no message, so the wait resumes with the time that is left. A day
    // is 86,400,000 milliseconds, which fits the int that SDL takes.
    for (Uint64 now = SDL_GetTicks64(); now < deadline; now = SDL_GetTicks64())
    {
        SDL_Event event;
        // Nothing before the deadline, or a failure to wait: the caller's clock decides what next.
        if (!SDL_WaitEventTimeout(&event, static_cast<int>(deadline - now)))
            return false;
        // A wake-up ends the wait with false, the same answer as a time-out.
        if (event.type == ourWakeEvent.load())
            return false;
        Receive(event);
        if (!ourQueue.empty())
            return true;
    }
    return false;
}

void Wake()
{
    // A type of 0 means there is no wait to end yet, and the call is dropped rather than
    // remembered.
    const Uint32 type = ourWakeEvent.load();
    if (type == 0)
        return;
    if (EventWait::CanWait())
    {
        EventWait::Wake();
        return;
    }
    SDL_Event event = {};
    event.type = type;
    SDL_PushEvent(&event);
}

void PostMessage(const Message& message)
{
    // Goes behind the messages already queued. This neither locks nor wakes a wait, so it belongs
    // on the thread that reads the queue.
    ourQueue.push_back(message);
}

SDL_Window* GetSdlWindow(Handle window)
{
    return IsOurs(window) ? window->window : nullptr;
}
} // namespace Window
