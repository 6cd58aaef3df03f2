// Win32 virtual-key codes of the keys the engine sees, made from SDL key events by a
// fixed table (backend-private: included only by the SDL backends and their tests).
#pragma once

#include <SDL.h>

#include <cstdint>

namespace Window
{
inline constexpr std::uint32_t kVirtualKeyCancel = 0x03; // Ctrl+Break

// 0 for keys that have no virtual-key code.
std::uint32_t VirtualKeyFromSdl(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers);
} // namespace Window
