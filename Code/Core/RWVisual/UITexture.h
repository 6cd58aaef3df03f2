// The texture that frames, carets, highlights and slider parts are cut from: "UI/" followed by
// the configuration string "ui_texture" (default "UI.png"), loaded on first use.
#pragma once

#include "Core/RWVisual/Texture.h"

// A counted copy of the shared handle (empty when the image cannot be read).
Texture GetUITexture();
// Lets go of the shared texture before its renderer goes; the next use loads it again for the
// renderer in force then.
void ReleaseUITexture();
