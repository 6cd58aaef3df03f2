// The sound hooks of the main window: made when the window is made, and at shut-down.
#pragma once

#include "Platform/Window/Window.h"

void InitialiseSound(Window::Handle window);
void ShutdownSound();
