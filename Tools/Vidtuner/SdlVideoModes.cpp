/*
 * Lists the distinct full-screen modes of the primary display through SDL's video subsystem. Start
 * must succeed before GetModes, which otherwise answers an empty list, and Stop or the destructor
 * shuts SDL down again. The started flag ties them together, so a repeated Start or Stop does
 * nothing.
 */
#include "Vidtuner/SdlVideoModes.h"

#include <SDL.h>

#include <algorithm>

namespace
{
// SDL's primary display stands for the display adapter.
constexpr int kDisplay = 0;
} // namespace

int ColourDepthOf(int bitsPerPixel)
{
    if (bitsPerPixel == 24)
        return 32;
    if (bitsPerPixel == 15)
        return 16;
    return bitsPerPixel;
}

SdlVideoModes::~SdlVideoModes()
{
    Stop();
}

bool SdlVideoModes::Start()
{
    if (myStarted)
        return true;
    // The dialog's own toolkit handles Ctrl+C and the end of the session.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        // Copied at once, because later SDL calls can overwrite the error text.
        myError = SDL_GetError();
        return false;
    }
    myStarted = true;
    return true;
}

std::vector<VideoMode> SdlVideoModes::GetModes()
{
    std::vector<VideoMode> modes;
    if (!myStarted)
        return modes;
    // A failure gives a negative count, which skips the loop and leaves the list empty.
    int count = SDL_GetNumDisplayModes(kDisplay);
    for (int index = 0; index < count; ++index)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(kDisplay, index, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
            continue;
        VideoMode listed;
        listed.myWidth = mode.w;
        listed.myHeight = mode.h;
        listed.myDepth = ColourDepthOf(static_cast<int>(SDL_BITSPERPIXEL(mode.format)));
        listed.myFullScreen = true;
        // 1920x1080 at 60 Hz and at 144 Hz look the same here, so only the first is kept.
        bool known = std::any_of(modes.begin(), modes.end(),
                                 [&](const VideoMode& other)
                                 {
                                     return other.myWidth == listed.myWidth &&
                                            other.myHeight == listed.myHeight &&
                                            other.myDepth == listed.myDepth;
                                 });
        if (!known)
            modes.push_back(listed);
    }
    return modes;
}

void SdlVideoModes::Stop()
{
    if (!myStarted)
        return;
    // SDL_Quit ends all SDL subsystems, so nothing else in the process may still need SDL.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    myStarted = false;
}
