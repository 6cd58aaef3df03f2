// For the other SDL backends only (graphics, input): the SDL window behind a handle.
#pragma once

#include "Platform/Window/Window.h"

#include <SDL.h>

namespace Window
{
SDL_Window* GetSdlWindow(Handle window);

// Turns one SDL event into the messages it stands for (a text event may carry several
// characters). Exposed for the backend's tests.
void TranslateEvent(const SDL_Event& event, void (*emit)(const Message&));
} // namespace Window
