// A serial port opened for reading: line settings, the count of bytes waiting, reads that
// never block, and a bounded wait for input. termios backend; a pseudo-terminal stands in
// for the port in tests.
#pragma once

#include <string>

namespace Serial
{
enum class Parity
{
    None,
    Odd,
    Even,
};

struct LineSettings
{
    int baud = 38400;
    int dataBits = 8;
    Parity parity = Parity::Odd;
    int stopBits = 1;
};

class Port
{
public:
    Port() = default;
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Opens the device for this process alone, sets the line (no flow control, DTR on, RTS
    // off) and discards whatever was queued; false with the reason in error.
    bool Open(const std::string& path, const LineSettings& settings, std::string& error);
    // False when the port was not open or did not close cleanly.
    bool Close();
    bool IsOpen() const { return myDescriptor >= 0; }

    // -1 when the port cannot be asked.
    int BytesWaiting() const;
    // The bytes read (0 when none are waiting), or -1 with the system's error number in
    // errorNumber.
    int Read(void* buffer, int size, int& errorNumber);
    // Waits at most timeoutMilliseconds for a byte to arrive; true when one is waiting.
    bool WaitReadable(int timeoutMilliseconds) const;

private:
    int myDescriptor = -1;
};
} // namespace Serial
