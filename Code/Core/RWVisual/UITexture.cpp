/*
 * Keeps one shared texture handle in a function-local static. The loaded flag is set even when the
 * handle comes back empty, so a failed load is not repeated until ReleaseUITexture clears it.
 */
#include "Core/RWVisual/UITexture.h"

#include "Core/Foundation/Config.h"

namespace
{
struct SharedTexture
{
    Texture myTexture;
    bool myLoaded = false;
};

SharedTexture& Shared()
{
    static SharedTexture ourShared;
    return ourShared;
}
} // namespace

Texture GetUITexture()
{
    SharedTexture& shared = Shared();
    if (!shared.myLoaded)
    {
        shared.myTexture = Texture::Load("UI/" + GetConfigString("ui_texture", "UI.png"), "");
        shared.myLoaded = true;
    }
    return shared.myTexture;
}

void ReleaseUITexture()
{
    SharedTexture& shared = Shared();
    shared.myTexture = Texture();
    shared.myLoaded = false;
}
