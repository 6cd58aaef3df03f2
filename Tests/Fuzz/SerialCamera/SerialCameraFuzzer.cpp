// What the studio camera's reader thread reads: the tracker's byte stream, framed into messages
// and decoded as it arrives in bursts (the first byte chooses the newest-message mode, waiting
// for input and the burst size), and the end-stop file (the first byte's top bit).
#include "../ScratchFolder.h"
#include "Vozeru/Components/LensCalibration.h"
#include "Vozeru/Components/Tracker.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
std::string ourFolder;

// Hands the bytes out a burst at a time, as a serial line does; after the last, -1 (the port
// gone), so that a tracker that waits for input returns.
class Bursts : public TrackerInput
{
public:
    Bursts(const std::uint8_t* data, std::size_t size, int burst) : myData(data), mySize(size), myBurst(burst)
    {
    }
    int BytesWaiting() const override
    {
        return myAt == mySize ? -1 : static_cast<int>(std::min<std::size_t>(mySize - myAt, myBurst));
    }
    int Read(void* buffer, int size, int&) override
    {
        int count = std::min(size, std::max(BytesWaiting(), 0));
        std::memcpy(buffer, myData + myAt, static_cast<std::size_t>(count));
        myAt += static_cast<std::size_t>(count);
        return count;
    }
    bool WaitReadable(int) const override { return myAt < mySize; }
    bool AtEnd() const { return myAt == mySize; }

private:
    const std::uint8_t* myData;
    std::size_t mySize;
    std::size_t myBurst;
    std::size_t myAt = 0;
};

void CheckSample(const CameraSample& sample)
{
    for (double value : {sample.myPan, sample.myTilt, sample.myRoll, sample.myX, sample.myY, sample.myZ})
        if (!std::isfinite(value))
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ourFolder = FuzzScratch::MakeFolder("camera");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    std::uint8_t mode = data[0];
    if (mode & 0x80)
    {
        std::string path = ourFolder + "/endstops.txt";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
        std::string error;
        if (!ReadEndStops(path, error) && error.find(path) == std::string::npos)
            std::abort();
        return 0;
    }
    Tracker tracker((mode & 1) != 0, (mode & 2) != 0, false);
    Bursts input(data + 1, size - 1, 1 + (mode >> 2) % Tracker::kBufferSize);
    // Every call takes a byte at least, or reports that no message came.
    for (std::size_t calls = 0; calls <= size; calls++)
    {
        CameraSample sample;
        int status = tracker.ReadFrom(input, sample);
        if (status == Tracker::kOk)
            CheckSample(sample);
        else if (status == Tracker::kNoMessage && input.AtEnd())
            return 0;
    }
    std::abort();
}
