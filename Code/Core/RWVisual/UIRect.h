// A rectangle of four floats x, y, width, height: an on-screen area in its parent's
// coordinates, or a texture rectangle in texture units.
#pragma once

struct UIRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool operator==(const UIRect& other) const = default;
};
