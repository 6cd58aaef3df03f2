// Camera-tracking messages made byte by byte, and a pseudo-terminal pair that stands in for
// the serial port: the test writes to the master, the tracker reads the slave.
#pragma once

#include <cstdint>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace Testing
{
// Builds camera-tracking messages from plain numbers and carries bytes to a reader through a
// pseudo-terminal. A caller fills the fields as raw counts, D1 or A0 lays them out as big-endian
// 24-bit values behind a two-byte header, and Seal comes last because its checksum covers the
// bytes already there. PtyPair writes such bytes to its master end, while the code under test
// opens the slave by name.
struct FreeD
{
    int pan = 0;
    int tilt = 0;
    int roll = 0;
    int x = 0;
    int y = 0;
    int z = 0;
    std::uint32_t zoom = 0;
    std::uint32_t focus = 0;
};

inline void Put24(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// free-d: the checksum is 0x40 minus the sum of every byte before it.
inline void Seal(std::vector<std::uint8_t>& message)
{
    unsigned sum = 0;
    for (std::uint8_t byte : message)
        sum += byte;
    message.push_back(static_cast<std::uint8_t>((0x40u - sum) & 0xFFu));
}

inline std::vector<std::uint8_t> D1(const FreeD& fields)
{
    std::vector<std::uint8_t> message = {0xD1, 0x01};
    // Negative counts go out in two's complement: -32768 becomes FF 80 00.
    for (int value : {fields.pan, fields.tilt, fields.roll, fields.x, fields.y, fields.z})
        Put24(message, static_cast<std::uint32_t>(value) & 0xFFFFFFu);
    Put24(message, fields.zoom);
    Put24(message, fields.focus);
    // Two zero bytes come before the checksum, which makes 2 + 18 + 6 + 2 + 1 = 29 bytes.
    message.push_back(0);
    message.push_back(0);
    Seal(message);
    return message;
}

inline std::vector<std::uint8_t> A0(std::uint32_t pan, std::uint32_t tilt, std::uint32_t zoom,
                                    std::uint32_t focus)
{
    std::vector<std::uint8_t> message = {0xA0, 0x00};
    for (std::uint32_t value : {pan, tilt, zoom, focus})
        Put24(message, value);
    Seal(message);
    return message;
}

class PtyPair
{
public:
    PtyPair()
    {
        char name[128] = {};
        // The name is set only on success, so an empty name is what IsOpen takes for failure.
        if (::openpty(&myMaster, &mySlave, name, nullptr, nullptr) == 0)
            mySlaveName = name;
    }
    ~PtyPair()
    {
        if (myMaster >= 0)
            ::close(myMaster);
        if (mySlave >= 0)
            ::close(mySlave);
    }
    // A copy would close the same two descriptors a second time.
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool IsOpen() const { return !mySlaveName.empty(); }
    const std::string& SlaveName() const { return mySlaveName; }
    bool Write(const std::vector<std::uint8_t>& bytes) const
    {
        // A partial write counts as failure too.
        return ::write(myMaster, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

private:
    int myMaster = -1;
    int mySlave = -1;
    std::string mySlaveName;
};
} // namespace Testing
