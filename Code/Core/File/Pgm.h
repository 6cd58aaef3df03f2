// Greyscale images in the plain (ASCII, "P2") portable graymap format.
#pragma once

#include "Platform/Files/Beneath.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

inline constexpr int kPgmMaxDepth = 65536;
// Larger images are refused as absurd (a 4096 by 4096 height field is already large).
inline constexpr std::int64_t kPgmMaxSamples = 4096 * 4096;

class Pgm
{
public:
    Pgm() = default;

    // True on success; a failure is traced on the error channel and leaves the image
    // as it was before the call.
    bool Load(const std::string& fileName);
    // A place that a script's path was checked to reach, opened in one step.
    bool Load(const Files::Beneath& place);

    // Both coordinates wrap, a negative one counting from the far edge; 0 for an image
    // that was never loaded.
    int GetValue(int x, int y) const;

    int GetWidth() const { return myWidth; }
    int GetHeight() const { return myHeight; }
    int GetMaxValue() const { return myMaxValue; }
    const std::string& GetName() const { return myName; }

private:
    using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
    bool Read(FilePtr file, const std::string& full);

    int myWidth = 0;
    int myHeight = 0;
    int myMaxValue = 0;
    // Row by row from the top, left to right; samples missing from the file are 0.
    std::vector<std::int32_t> mySamples;
    std::string myName;
};
