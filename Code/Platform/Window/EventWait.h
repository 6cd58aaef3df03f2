// The window backend's sleep between passes of the main loop: one poll of the window system's
// connection and of a signal that wake-ups and events pushed from other threads raise. SDL's
// own wait pumps its events several times a pass; this one lets the loop's own pump (the look
// for messages just before it) stand, so that an idle pass costs a single system call to sleep.
// Internal to the backend: it knows no messages, only SDL's events.
#pragma once

#include <SDL.h>

namespace EventWait
{
enum class Outcome
{
    Ready,   // a message is queued
    Woken,   // Wake was called
    TimedOut // the time passed, or the wait cannot sleep by itself (see CanWait)
};

// At the video backend's start, on the main thread: the signal and the watch of pushed events.
void Start(bool offscreen);
// A window was made: with the X11 backend its display's connection is what the wait watches.
void WatchDisplayOf(SDL_Window* window);
// True when Wait can sleep by itself: offscreen, or on an X display. Otherwise SDL's wait serves.
bool CanWait();

// SDL's queue was pumped and found empty on the main thread; the next wait needs no pump first.
void NoteDrained();
// True once after a wait whose time ran out with nothing come on the connection or the signal
// since its last look: the look that follows needs only SDL's queue, not a pump.
bool TakeQuiet();

// Sleeps until `takeEvents` (which moves SDL's events into the caller's queue and says whether
// a message is queued) finds a message, Wake is called, or the seconds have passed.
Outcome Wait(double seconds, bool (*takeEvents)());

// From any thread: ends the wait under way, or the next one when none is.
void Wake();
} // namespace EventWait
