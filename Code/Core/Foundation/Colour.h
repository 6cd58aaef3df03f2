/*
 * A plain value of four floats, each zero unless set.
 */
#pragma once

struct Colour
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};
