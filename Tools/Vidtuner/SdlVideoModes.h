// The display modes of the first display, from SDL's video subsystem. Only the list is
// read: no window is opened and no mode is set.
#pragma once

#include "Vidtuner/VideoModes.h"

class SdlVideoModes : public VideoModeSource
{
public:
    SdlVideoModes() = default;
    ~SdlVideoModes() override;
    SdlVideoModes(const SdlVideoModes&) = delete;
    SdlVideoModes& operator=(const SdlVideoModes&) = delete;

    bool Start() override;
    // Every mode SDL lists is a full-screen mode; sizes repeated at other refresh rates are
    // listed once.
    std::vector<VideoMode> GetModes() override;
    void Stop() override;
    std::string GetError() const override { return myError; }

private:
    bool myStarted = false;
    std::string myError;
};

// True-colour pixels hold 24 bits of colour in 4 bytes; the dialog calls both 32 bit.
// 15- and 16-bit pixels are its 16 bit. Other depths keep their number.
int ColourDepthOf(int bitsPerPixel);
