#include "Platform/Window/Cursor.h"

#include <SDL.h>

namespace Window
{
namespace
{
int ourDisplayCounter = 0;
} // namespace

int ShowCursor(bool show)
{
    ourDisplayCounter += show ? 1 : -1;
    // Without the video backend there is no cursor to show; the counter still counts.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(ourDisplayCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return ourDisplayCounter;
}
} // namespace Window
