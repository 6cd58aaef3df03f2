/*
 * Turns an SDL key event into a Win32 virtual-key code by trying rules in order: Ctrl with Pause,
 * letters and digits by the layout's keycode, function keys by arithmetic on the scancode, and
 * last a table of scancodes. The first rule that fits decides, and a key that none covers gives 0.
 */
#include "Platform/Window/VirtualKeys.h"

#include <unordered_map>

namespace Window
{
namespace
{
// Keys whose codes do not depend on the keyboard layout, by position.
const std::unordered_map<int, std::uint32_t>& ScancodeTable()
{
    // Left and right Shift, Ctrl and Alt share one code each, as do the two Enter keys, so a
    // caller cannot tell them apart; the two GUI keys stay distinct.
    static const std::unordered_map<int, std::uint32_t> ourTable = {
        {SDL_SCANCODE_BACKSPACE, 0x08},    {SDL_SCANCODE_TAB, 0x09},
        {SDL_SCANCODE_RETURN, 0x0D},       {SDL_SCANCODE_KP_ENTER, 0x0D},
        {SDL_SCANCODE_LSHIFT, 0x10},       {SDL_SCANCODE_RSHIFT, 0x10},
        {SDL_SCANCODE_LCTRL, 0x11},        {SDL_SCANCODE_RCTRL, 0x11},
        {SDL_SCANCODE_LALT, 0x12},         {SDL_SCANCODE_RALT, 0x12},
        {SDL_SCANCODE_PAUSE, 0x13},        {SDL_SCANCODE_CAPSLOCK, 0x14},
        {SDL_SCANCODE_ESCAPE, 0x1B},       {SDL_SCANCODE_SPACE, 0x20},
        {SDL_SCANCODE_PAGEUP, 0x21},       {SDL_SCANCODE_PAGEDOWN, 0x22},
        {SDL_SCANCODE_END, 0x23},          {SDL_SCANCODE_HOME, 0x24},
        {SDL_SCANCODE_LEFT, 0x25},         {SDL_SCANCODE_UP, 0x26},
        {SDL_SCANCODE_RIGHT, 0x27},        {SDL_SCANCODE_DOWN, 0x28},
        {SDL_SCANCODE_PRINTSCREEN, 0x2C},  {SDL_SCANCODE_INSERT, 0x2D},
        {SDL_SCANCODE_DELETE, 0x2E},       {SDL_SCANCODE_LGUI, 0x5B},
        {SDL_SCANCODE_RGUI, 0x5C},         {SDL_SCANCODE_APPLICATION, 0x5D},
        {SDL_SCANCODE_KP_0, 0x60},         {SDL_SCANCODE_KP_1, 0x61},
        {SDL_SCANCODE_KP_2, 0x62},         {SDL_SCANCODE_KP_3, 0x63},
        {SDL_SCANCODE_KP_4, 0x64},         {SDL_SCANCODE_KP_5, 0x65},
        {SDL_SCANCODE_KP_6, 0x66},         {SDL_SCANCODE_KP_7, 0x67},
        {SDL_SCANCODE_KP_8, 0x68},         {SDL_SCANCODE_KP_9, 0x69},
        {SDL_SCANCODE_KP_MULTIPLY, 0x6A},  {SDL_SCANCODE_KP_PLUS, 0x6B},
        {SDL_SCANCODE_KP_MINUS, 0x6D},     {SDL_SCANCODE_KP_PERIOD, 0x6E},
        {SDL_SCANCODE_KP_DIVIDE, 0x6F},    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
        {SDL_SCANCODE_SCROLLLOCK, 0x91},   {SDL_SCANCODE_SEMICOLON, 0xBA},
        {SDL_SCANCODE_EQUALS, 0xBB},       {SDL_SCANCODE_COMMA, 0xBC},
        {SDL_SCANCODE_MINUS, 0xBD},        {SDL_SCANCODE_PERIOD, 0xBE},
        {SDL_SCANCODE_SLASH, 0xBF},        {SDL_SCANCODE_GRAVE, 0xC0},
        {SDL_SCANCODE_LEFTBRACKET, 0xDB},  {SDL_SCANCODE_BACKSLASH, 0xDC},
        {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_APOSTROPHE, 0xDE},
    };
    return ourTable;
}
} // namespace

// The Pause test has to come before the table, which would give 0x13 whatever the modifiers. For
// letters the keycode counts, not the position: the key that types q gives 'A' + 16, which is
// 0x51, wherever the layout puts it.
std::uint32_t VirtualKeyFromSdl(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers)
{
    // Ctrl+Break is its own key on Windows, the cancel key.
    if (scancode == SDL_SCANCODE_PAUSE && (modifiers & KMOD_CTRL))
        return kVirtualKeyCancel;
    // Letters and digits follow the layout, as Windows' codes do.
    if (keycode >= SDLK_a && keycode <= SDLK_z)
        return static_cast<std::uint32_t>('A' + (keycode - SDLK_a));
    // Keypad digits have keycodes of their own outside this range, so they pass on to the table
    // and get 0x60 to 0x69.
    if (keycode >= SDLK_0 && keycode <= SDLK_9)
        return static_cast<std::uint32_t>('0' + (keycode - SDLK_0));
    // SDL numbers F1 to F12 and F13 to F24 in two separate runs, hence two ranges, though the
    // results join up: F12 gives 0x7B and F13 gives 0x7C.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return 0x70 + static_cast<std::uint32_t>(scancode - SDL_SCANCODE_F1);
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return 0x7C + static_cast<std::uint32_t>(scancode - SDL_SCANCODE_F13);
    auto entry = ScancodeTable().find(scancode);
    return entry == ScancodeTable().end() ? 0 : entry->second;
}
} // namespace Window
