/*
 * Wraps a caller's pixels in a temporary SDL surface and gives that to SDL as a window icon or as
 * the mouse cursor. Both setters first check that the byte count fits the dimensions, because the
 * surface borrows the pixels and knows nothing of their length. The cursor in use is kept in one
 * variable for all windows, so that the next one can replace and free it.
 */
#include "Platform/Window/WindowLook.h"

#include "Platform/Window/WindowBackend.h"

namespace Window
{
namespace
{
SDL_Cursor* ourClassCursor = nullptr;

bool IsWhole(const Picture& picture)
{
    // Converting to size_t before multiplying keeps large dimensions from overflowing int; a 32 by
    // 32 picture must hold 4096 bytes.
    return picture.width > 0 && picture.height > 0 &&
           picture.rgba.size() == static_cast<std::size_t>(picture.width) * picture.height * 4;
}

// A surface over the picture's own pixels: it must not outlive the picture.
SDL_Surface* SurfaceOf(const Picture& picture)
{
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(picture.rgba.data()), picture.width,
                                              picture.height, 32, picture.width * 4, SDL_PIXELFORMAT_RGBA32);
}
} // namespace

bool SetIcon(Handle window, const Picture& picture)
{
    SDL_Window* sdlWindow = GetSdlWindow(window);
    if (!sdlWindow || !IsWhole(picture))
        return false;
    SDL_Surface* surface = SurfaceOf(picture);
    if (!surface)
        return false;
    // SDL copies the pixels.
    SDL_SetWindowIcon(sdlWindow, surface);
    SDL_FreeSurface(surface);
    return true;
}

bool SetClassCursor(const Picture& picture, int hotX, int hotY)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) || IsOffscreen() || !IsWhole(picture) || hotX < 0 || hotY < 0 ||
        hotX >= picture.width || hotY >= picture.height)
        return false;
    SDL_Surface* surface = SurfaceOf(picture);
    if (!surface)
        return false;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_FreeSurface(surface);
    if (!cursor)
        return false;
    SDL_SetCursor(cursor);
    // The old cursor is freed only after the new one is set, since SDL falls back to its default
    // when the cursor in use is freed.
    if (ourClassCursor)
        SDL_FreeCursor(ourClassCursor);
    ourClassCursor = cursor;
    return true;
}

const void* GetClassCursor()
{
    return ourClassCursor;
}
} // namespace Window
