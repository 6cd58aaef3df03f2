// The engine's top-level window and its message queue, shaped as the Win32 messages that
// the main-window code handles. SDL2 backend; with no display the SDL offscreen driver
// stands in, so the program runs and ticks the same without one.
#pragma once

#include <cstdint>
#include <string>

namespace Window
{
enum class MessageType
{
    Size,        // width, height: the new client size
    Activate,    // active: the window gained (true) or lost (false) the focus
    Paint,       // the client area needs drawing
    Close,       // the user asked to close the window; it is never closed by itself
    KeyDown,     // key: Win32 virtual-key code; Ctrl+Break arrives as the cancel key 3
    KeyUp,       // key
    Char,        // key: the character code (Latin-1) of typed text
    MouseMove,   // x, y: client coordinates
    LButtonDown, // x, y
    LButtonUp,
    RButtonDown,
    RButtonUp,
    Quit, // the application was asked to end (a signal, the session closing)
};

struct Message
{
    MessageType type = MessageType::Paint;
    std::uint32_t key = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool active = false;
};

struct WindowState;
using Handle = WindowState*;

struct CreateOptions
{
    std::string title;
    bool exclusive = false; // the whole screen, no frame; otherwise a framed window
    int width = 900;        // the framed window's size
    int height = 700;
    bool opengl = true; // able to carry an OpenGL context for the renderer
    // False: the window is made hidden until Show, which the renderer's presenting calls with
    // the first picture finished, for a window that would show an empty frame until its
    // renderer has started and drawn.
    bool shown = true;
};

// A new window, shown unless the options say otherwise; null when it cannot be made. The
// first window starts the video backend.
Handle Create(const CreateOptions& options);
// Shows a window made hidden; a window already shown stays as it is.
void Show(Handle window);
bool IsShown(Handle window);
// False when the handle names no window of ours.
bool Destroy(Handle window);
void SetTitle(Handle window, const std::string& title);
// Leaves exclusive (full-screen) mode so that a dialog can be seen; the window stays.
void LeaveFullScreen(Handle window);
void GetClientSize(Handle window, int& width, int& height);

// Captures the mouse for the window while buttons are held, so releases outside it arrive.
void CaptureMouse(bool capture);

// The whole screen's size in pixels.
void GetScreenSize(int& width, int& height);

// True when windows are drawn offscreen (no display).
bool IsOffscreen();

// Takes the next message for any of our windows; false when the queue is empty.
bool PeekMessage(Message& out);

// Sleeps until a message is queued (it stays queued for PeekMessage), Wake is called, or the
// given seconds have passed, whichever comes first; true when a message is queued. Without a
// window it does not sleep.
bool WaitForMessage(double seconds);

// From any thread, a signal handler's watcher included: ends the wait under way, or the next
// one when none is.
void Wake();

// Test seam: queues a message as if the window system had sent it.
void PostMessage(const Message& message);
} // namespace Window
