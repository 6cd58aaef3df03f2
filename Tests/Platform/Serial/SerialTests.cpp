// The termios serial port over a pseudo-terminal: opening, waiting, counting and reading.
#include "Platform/Serial/Serial.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

namespace
{
TEST(SerialTest, BytesWrittenToThePeerAreWaitingAndRead)
{
    // The port opens the slave end by name as if it were a serial line, and the test plays the
    // device at the master end.
    int master = -1;
    int slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    Serial::Port port;
    std::string error;
    ASSERT_TRUE(port.Open(name, Serial::LineSettings(), error)) << error;
    EXPECT_TRUE(port.IsOpen());
    // An open line with nothing to read gives 0; -1 is kept for a closed port, as checked at the
    // end.
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_FALSE(port.WaitReadable(1));
    int errorNumber = 0;
    char buffer[16];
    EXPECT_EQ(port.Read(buffer, sizeof(buffer), errorNumber), 0) << "a read never blocks";

    // Includes a zero byte, line feed and carriage return, and 0x11 and 0x13, the XON and XOFF
    // characters, which a terminal line in its usual mode would alter or swallow.
    const unsigned char bytes[] = {0xD1, 0x00, 0x0A, 0x0D, 0x11, 0x13, 0xFF};
    ASSERT_EQ(::write(master, bytes, sizeof(bytes)), static_cast<ssize_t>(sizeof(bytes)));
    ASSERT_TRUE(port.WaitReadable(1000));
    // Raw line: no byte is translated or taken as flow control.
    int total = 0;
    unsigned char read[16];
    // The bytes may arrive in several pieces, so each read goes on behind the last with the room
    // that is left. A wait that times out ends the loop, and the count check then fails instead of
    // the test hanging.
    while (total < static_cast<int>(sizeof(bytes)) && port.WaitReadable(1000))
        total += port.Read(read + total, static_cast<int>(sizeof(read)) - total, errorNumber);
    ASSERT_EQ(total, static_cast<int>(sizeof(bytes)));
    EXPECT_EQ(std::vector<unsigned char>(read, read + total),
              std::vector<unsigned char>(bytes, bytes + total));

    EXPECT_TRUE(port.Close());
    // Closing twice does no harm, but the second call reports that there was nothing to close.
    EXPECT_FALSE(port.Close());
    EXPECT_EQ(port.BytesWaiting(), -1);
    EXPECT_EQ(port.Read(buffer, 1, errorNumber), -1);
    ::close(master);
    ::close(slave);
}

TEST(SerialTest, PortsThatCannotBeOpenedSayWhy)
{
    Serial::Port port;
    std::string error;
    EXPECT_FALSE(port.Open("/nonexistent/ttyS9", Serial::LineSettings(), error));
    EXPECT_NE(error.find("/nonexistent/ttyS9"), std::string::npos) << error;
    // This path exists and can be opened, but it does not take terminal settings, so Open has to
    // fail at a later step than for a missing path.
    EXPECT_FALSE(port.Open("/dev/null", Serial::LineSettings(), error)) << "not a terminal";
    Serial::LineSettings odd;
    // Not a standard line speed. The message must name the rate, even though this path would be
    // refused anyway.
    odd.baud = 12345;
    EXPECT_FALSE(port.Open("/dev/null", odd, error));
    EXPECT_NE(error.find("12345"), std::string::npos) << error;
    EXPECT_FALSE(port.IsOpen());
}
} // namespace
