// The engine's one main window: its creation together with the desktop that draws into it, its
// window messages, and the message loop whose idle branch ticks the installed idle handler.
// Main thread only; every state is process-wide.
#pragma once

#include "Platform/Window/Window.h"
#include "Vozeru/WindowMaker/IdleInterface.h"

#include <string>

class UIDesktop;

class SingleFrame
{
public:
    using ExitCallback = void (*)();

    // Once, by the program entry, before anything else of the window is used.
    static void RegisterClass(void* instance);
    // Makes the window and its desktop; preCreate marks the window the start-up made, which a
    // script's later request to create it then leaves as it is.
    static void Create(bool preCreate);
    static void Destroy();
    static void Shutdown();
    static void SetTitle(const std::string& text);
    static void SetAsDefault();
    static void RequestExit() { ourExitRequested = true; }
    static void SetPauseWhenInactive(bool pause) { ourPauseWhenInactive = pause; }
    static void SetExitCallback(ExitCallback callback) { ourOnClose = callback; }
    static void SetIdleHandler(IdleInterface* handler) { ourIdleHandler = handler; }
    static IdleInterface* GetIdleHandler() { return ourIdleHandler; }

    // Handles one message of the main window.
    static void WindowProc(const Window::Message& message);

    static bool HasWindow() { return ourWindow != nullptr; }
    static Window::Handle GetWindow() { return ourWindow; }
    static UIDesktop* GetDesktop() { return ourDesktop; }
    static bool IsExitRequested() { return ourExitRequested; }
    static bool IsActive() { return ourActive; }
    static bool IsPreCreated() { return ourPreCreated; }
    static int GetButtonCount() { return ourButtonCount; }
    static bool IsPausedWhenInactive() { return ourPauseWhenInactive; }

    static inline void* ourInstance = nullptr;
    static inline Window::Handle ourWindow = nullptr;
    static inline UIDesktop* ourDesktop = nullptr;
    static inline bool ourPreCreated = false;
    static inline bool ourActive = true;
    static inline bool ourPauseWhenInactive = true;
    static inline bool ourExitRequested = true;
    static inline bool ourMouseMotion = false;
    static inline int ourButtonCount = 0;
    static inline ExitCallback ourOnClose = nullptr;
    static inline IdleInterface* ourIdleHandler = nullptr;
};

// Runs the message loop until it is asked to end; returns at once when a loop is running.
void MainLoop();
