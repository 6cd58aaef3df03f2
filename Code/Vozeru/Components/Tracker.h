// A camera-tracking head on a serial port: frames its messages out of the byte stream and
// decodes free-d D1 messages (and the shorter 0xA0 pan and tilt messages) into samples.
#pragma once

#include "Platform/Serial/Serial.h"

#include <cstdint>
#include <string>

// One decoded message; angles in degrees, positions in metres in the engine's frame (y up).
struct CameraSample
{
    double myTime = 0.0;
    double myPan = 0.0;
    double myTilt = 0.0;
    double myRoll = 0.0;
    double myX = 0.0;
    double myY = 0.0;
    double myZ = 0.0;
    int myZoom = 0;
    int myFocus = 0;
};

// Where the tracker takes its bytes from: its serial port, or (to try the framing on bytes of
// one's own) anything else that hands out what has arrived.
class TrackerInput
{
public:
    virtual ~TrackerInput() = default;
    // -1 when the input cannot be asked.
    virtual int BytesWaiting() const = 0;
    // The bytes read (0 when none are waiting), or -1 with the system's error number.
    virtual int Read(void* buffer, int size, int& errorNumber) = 0;
    virtual bool WaitReadable(int timeoutMilliseconds) const = 0;
};

class Tracker
{
public:
    static constexpr int kOk = 0;
    static constexpr int kChecksumFailed = -3;
    static constexpr int kNoMessage = -4;
    static constexpr int kNotOpen = -5;
    static constexpr int kOpenFailed = -7;

    static constexpr std::uint8_t kFreeD = 0xD1;
    static constexpr int kFreeDLength = 29;
    static constexpr std::uint8_t kPanTilt = 0xA0;
    static constexpr int kPanTiltLength = 15;
    static constexpr int kBufferSize = 41;
    static constexpr int kBaud = 38400;

    struct MessageKind
    {
        std::uint8_t myStart;
        int myLength;
    };

    // With readLatest a read returns the newest complete message that has arrived; with wait
    // it waits for one when none has.
    Tracker(bool readLatest = true, bool wait = false, bool verbose = true);

    // kOk, or kOpenFailed with the reason in error.
    int Open(const std::string& port, std::string& error);
    void Close();
    bool IsOpen() const { return myPort.IsOpen(); }
    // kOk with the sample's angles, position, zoom and focus (not its time), or one of the
    // failure statuses.
    int Read(CameraSample& sample);
    // Takes the bytes waiting; true when a complete message of one of the kinds came in.
    bool ReadMessage(const MessageKind* kinds, int kindCount);
    // Read and ReadMessage on bytes from another input than the port, which need not be open.
    int ReadFrom(TrackerInput& input, CameraSample& sample);
    bool ReadMessageFrom(TrackerInput& input, const MessageKind* kinds, int kindCount);
    // Waits at most that long for a byte; true when one is waiting.
    bool WaitForInput(int milliseconds) const { return myPort.WaitReadable(milliseconds); }

    // Checks and decodes one whole message (its first byte says its kind).
    static int Decode(const std::uint8_t* message, int length, CameraSample& out);
    // The checksum byte a message of that many bytes before it should end with.
    static std::uint8_t Checksum(const std::uint8_t* message, int length);

private:
    Serial::Port myPort;
    bool myReadLatest;
    bool myWait;
    bool myVerbose;
    std::uint8_t myBuffers[2][kBufferSize] = {};
    std::uint8_t* myLast;
    std::uint8_t* myFilling;
    int myFill = 0;
    int myLength = 0;
    int myLastLength = 0;
};
