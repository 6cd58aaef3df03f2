/*
 * Gathers bytes from a serial port into whole tracking messages and turns them into camera
 * samples. Read wraps the open port as a TrackerInput; ReadMessageFrom finds a start byte and
 * collects the rest of that message, and Decode tests the checksum and converts the fields. The
 * fill count and the buffer being filled outlive a call, so a message may arrive in pieces over
 * several reads.
 */
#include "Vozeru/Components/Tracker.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace
{
// free-d units: angles in 1/32768 degree, positions in 1/64 mm.
constexpr double kAngleUnit = 32768.0;
// There are 64 counts to a millimetre, so a raw 64000 becomes 1.0 metre.
constexpr double kPositionUnit = 64000.0;
// The 0xA0 message gives pan and tilt as 20-bit counts of 1/900 degree about this middle.
constexpr double kPanTiltMiddle = 524287.0;
constexpr double kPanTiltUnit = 900.0;
// Sums of the bytes before the checksum are taken from this.
constexpr std::uint8_t kChecksumBase = 0x40;

std::uint32_t Unsigned24(const std::uint8_t* bytes)
{
    // The most significant byte comes first: 01 02 03 gives 0x010203.
    return static_cast<std::uint32_t>(bytes[0]) << 16 | static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2];
}

int Signed24(const std::uint8_t* bytes)
{
    std::uint32_t value = Unsigned24(bytes);
    // Bit 23 is the sign, so FF FF FF is 16777215 - 16777216 = -1.
    return value & 0x800000u ? static_cast<int>(value) - 0x1000000 : static_cast<int>(value);
}

// Lens encoders send 18 significant bits; bit 17 is the sign and the top six bits are not used.
int Signed18(const std::uint8_t* bytes)
{
    std::uint32_t value = Unsigned24(bytes) & 0x3FFFFu;
    return value & 0x20000u ? static_cast<int>(value) - 0x40000 : static_cast<int>(value);
}

// Brings an angle into -180 to 180, both ends included. A raw pan of 0 decodes to about 582.54,
// which becomes 222.54 and then -137.46.
double Wrapped(double degrees)
{
    while (degrees > 180.0)
        degrees -= 360.0;
    while (degrees < -180.0)
        degrees += 360.0;
    return degrees;
}
} // namespace

Tracker::Tracker(bool readLatest, bool wait, bool verbose)
    : myReadLatest(readLatest), myWait(wait), myVerbose(verbose), myLast(myBuffers[0]),
      myFilling(myBuffers[1])
{
}

int Tracker::Open(const std::string& port, std::string& error)
{
    Serial::LineSettings line;
    line.baud = kBaud;
    line.dataBits = 8;
    line.parity = Serial::Parity::Odd;
    line.stopBits = 1;
    if (!myPort.Open(port, line, error))
    {
        std::fprintf(stderr, "Tracker:open: Could not open Port\n");
        return kOpenFailed;
    }
    // Drops a message left half read by an earlier connection, so the first byte from the new one
    // is tested as a start byte.
    myFill = 0;
    return kOk;
}

void Tracker::Close()
{
    if (myPort.IsOpen() && !myPort.Close())
        std::fprintf(stderr, "Tracker: Serial Port NOT Closed Successfully\n");
}

namespace
{
class PortInput : public TrackerInput
{
public:
    // Keeps only a reference, so the port must outlive it; the tracker makes one on the stack for
    // each call.
    explicit PortInput(Serial::Port& port) : myPort(port) {}
    int BytesWaiting() const override { return myPort.BytesWaiting(); }
    int Read(void* buffer, int size, int& errorNumber) override
    {
        return myPort.Read(buffer, size, errorNumber);
    }
    bool WaitReadable(int timeoutMilliseconds) const override
    {
        return myPort.WaitReadable(timeoutMilliseconds);
    }

private:
    Serial::Port& myPort;
};

const Tracker::MessageKind kKinds[] = {{Tracker::kFreeD, Tracker::kFreeDLength},
                                       {Tracker::kPanTilt, Tracker::kPanTiltLength}};
} // namespace

bool Tracker::ReadMessage(const MessageKind* kinds, int kindCount)
{
    PortInput input(myPort);
    return ReadMessageFrom(input, kinds, kindCount);
}

bool Tracker::ReadMessageFrom(TrackerInput& input, const MessageKind* kinds, int kindCount)
{
    bool got = false;
    for (;;)
    {
        int waiting = input.BytesWaiting();
        if (waiting <= 0)
        {
            // A negative count ends the call even in wait mode. Once a message is in hand, an
            // empty input ends it too.
            if (!myWait || got || waiting < 0)
                return got;
            // The result is not needed, as the loop asks for the count again. Waiting has no
            // overall time limit here.
            input.WaitReadable(1);
            continue;
        }
        int errorNumber = 0;
        if (myFill == 0)
        {
            std::uint8_t start = 0;
            int count = input.Read(&start, 1, errorNumber);
            if (count < 0)
            {
                std::fprintf(stderr, "ReadFile returned error %d\n", errorNumber);
                return got;
            }
            if (count == 0)
                return got;
            int kind = 0;
            while (kind < kindCount && kinds[kind].myStart != start)
                kind++;
            // The upper bound keeps later reads inside myFilling; the lower one leaves at least
            // one byte to fetch after the start byte.
            if (kind == kindCount || kinds[kind].myLength < 2 || kinds[kind].myLength > kBufferSize)
            {
                if (myVerbose)
                    std::fprintf(stderr, "Tracker: skipped byte 0x%02X\n", start);
                continue;
            }
            myFilling[0] = start;
            myLength = kinds[kind].myLength;
            myFill = 1;
            continue;
        }
        // Stops at the end of this message, so the next start byte stays in the input. With 10 of
        // 29 bytes held and 50 waiting, it asks for 19.
        int wanted = std::min(waiting, myLength - myFill);
        int count = input.Read(myFilling + myFill, wanted, errorNumber);
        if (count < 0)
        {
            std::fprintf(stderr, "ReadFile returned error %d\n", errorNumber);
            return got;
        }
        if (count == 0)
            return got;
        myFill += count;
        if (myFill < myLength)
            continue;
        if (got && myVerbose)
            std::fprintf(stderr, "Tracker: an older message was overrun\n");
        // Swapping pointers keeps the finished message whole in myLast while the next one fills
        // the other buffer.
        std::swap(myLast, myFilling);
        myLastLength = myLength;
        myFill = 0;
        got = true;
        // With readLatest the loop goes on emptying the input, and each complete message replaces
        // the one before. A trailing part stays for the next call.
        if (!myReadLatest)
            return got;
    }
}

int Tracker::Read(CameraSample& sample)
{
    if (!myPort.IsOpen())
        return kNotOpen;
    PortInput input(myPort);
    return ReadFrom(input, sample);
}

int Tracker::ReadFrom(TrackerInput& input, CameraSample& sample)
{
    if (!ReadMessageFrom(input, kKinds, 2))
        return kNoMessage;
    return Decode(myLast, myLastLength, sample);
}

std::uint8_t Tracker::Checksum(const std::uint8_t* message, int length)
{
    // The sum wraps at 256. For the two bytes D1 01 it is 0xD2, and 0x40 - 0xD2 gives 0x6E.
    std::uint8_t sum = 0;
    for (int i = 0; i < length; i++)
        sum = static_cast<std::uint8_t>(sum + message[i]);
    return static_cast<std::uint8_t>(kChecksumBase - sum);
}

// The sample is written only after the length and checksum match, so a failure leaves it as it
// was. myTime is not touched.
int Tracker::Decode(const std::uint8_t* message, int length, CameraSample& out)
{
    if (length < 1)
        return kNoMessage;
    if (message[0] == kFreeD && length == kFreeDLength)
    {
        if (Checksum(message, kFreeDLength - 1) != message[kFreeDLength - 1])
            return kChecksumFailed;
        out.myPan = -Signed24(message + 2) / kAngleUnit;
        out.myTilt = Signed24(message + 5) / kAngleUnit;
        out.myRoll = -Signed24(message + 8) / kAngleUnit;
        // The head's Z is its height, the engine's y; its Y runs along the engine's -z.
        out.myX = Signed24(message + 11) / kPositionUnit;
        out.myY = Signed24(message + 17) / kPositionUnit;
        out.myZ = -Signed24(message + 14) / kPositionUnit;
        out.myZoom = Signed18(message + 20);
        out.myFocus = Signed18(message + 23);
        return kOk;
    }
    if (message[0] == kPanTilt && length == kPanTiltLength)
    {
        if (Checksum(message, kPanTiltLength - 1) != message[kPanTiltLength - 1])
            return kChecksumFailed;
        double pan = static_cast<double>(Unsigned24(message + 2) & 0xFFFFFu);
        double tilt = static_cast<double>(Unsigned24(message + 5) & 0xFFFFFu);
        out.myPan = Wrapped((pan - kPanTiltMiddle) * -1.0 / kPanTiltUnit);
        out.myTilt = Wrapped((tilt - kPanTiltMiddle) * -1.0 / kPanTiltUnit);
        // This message carries neither roll nor position; clearing them keeps old values out of a
        // reused sample.
        out.myRoll = out.myX = out.myY = out.myZ = 0.0;
        out.myZoom = Signed18(message + 8);
        out.myFocus = Signed18(message + 11);
        return kOk;
    }
    return kNoMessage;
}
