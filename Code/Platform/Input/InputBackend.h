// For the input backend's tests: the scan code an SDL key is read as.
#pragma once

#include <SDL.h>

namespace Input
{
// 0 for keys that have no scan code in the keyboard table.
int ScanCodeFromSdl(SDL_Scancode scancode);
// The joystick reading of an SDL axis value (-32768 ... 32767).
int RangeAxis(Sint16 value);
} // namespace Input
