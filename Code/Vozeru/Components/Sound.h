// The sound back end of the main window and the Sound library: the device opens with the
// main window and closes at shut-down; a sound file is played (or streamed) once. Only
// uncompressed PCM wave files play; a file that cannot be played is traced, never raised.
#pragma once

#include "Platform/Window/Window.h"

#include <string>

void InitialiseSound(Window::Handle window);
void ShutdownSound();
// The number after the name is kept from the script call; it means nothing here.
void PlaySoundFile(const std::string& name, int flags);
void StreamSoundFile(const std::string& name, int flags);
