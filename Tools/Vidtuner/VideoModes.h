// The display modes that the dialog lists, and the graphics system it asks for them.
#pragma once

#include <string>
#include <vector>

struct VideoMode
{
    int myWidth = 0;
    int myHeight = 0;
    int myDepth = 0; // colour depth as the dialog names it: 16 or 32
    bool myFullScreen = false;
};

// Started once the dialog exists and stopped when it goes; modes are asked for while it runs.
class VideoModeSource
{
public:
    virtual ~VideoModeSource() = default;
    // False when the graphics system cannot start; GetError() then says why.
    virtual bool Start() = 0;
    virtual std::vector<VideoMode> GetModes() = 0;
    virtual void Stop() = 0;
    virtual std::string GetError() const = 0;
};
