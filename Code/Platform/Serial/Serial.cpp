#include "Platform/Serial/Serial.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace Serial
{
namespace
{
bool SpeedOf(int baud, speed_t& out)
{
    struct Pair
    {
        int myBaud;
        speed_t mySpeed;
    };
    static const Pair kSpeeds[] = {{1200, B1200},   {2400, B2400},     {4800, B4800},
                                   {9600, B9600},   {19200, B19200},   {38400, B38400},
                                   {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const Pair& each : kSpeeds)
        if (each.myBaud == baud)
        {
            out = each.mySpeed;
            return true;
        }
    return false;
}

tcflag_t DataBitsFlag(int bits)
{
    switch (bits)
    {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}
} // namespace

Port::~Port()
{
    Close();
}

bool Port::Open(const std::string& path, const LineSettings& settings, std::string& error)
{
    Close();
    speed_t speed;
    if (!SpeedOf(settings.baud, speed))
    {
        error = "unsupported baud rate " + std::to_string(settings.baud);
        return false;
    }
    int descriptor = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // Not shared: a second opening of the device fails while this one holds it.
    ::ioctl(descriptor, TIOCEXCL);
    termios line;
    if (::tcgetattr(descriptor, &line) != 0)
    {
        error = "cannot read the line settings of " + path + ": " + std::strerror(errno);
        ::close(descriptor);
        return false;
    }
    ::cfmakeraw(&line);
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    line.c_cflag |= DataBitsFlag(settings.dataBits) | CREAD | CLOCAL;
    if (settings.parity != Parity::None)
    {
        line.c_cflag |= PARENB;
        if (settings.parity == Parity::Odd)
            line.c_cflag |= PARODD;
        line.c_iflag |= INPCK;
    }
    if (settings.stopBits == 2)
        line.c_cflag |= CSTOPB;
    line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    ::cfsetispeed(&line, speed);
    ::cfsetospeed(&line, speed);
    bool set = ::tcsetattr(descriptor, TCSANOW, &line) == 0;
    if (!set && errno == EINVAL && (line.c_cflag & PARENB))
    {
        // A pseudo-terminal carries no parity and, once it has dropped the parity bits of an
        // earlier setting, refuses them; such a line is taken as it is.
        line.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
        line.c_iflag &= ~static_cast<tcflag_t>(INPCK);
        set = ::tcsetattr(descriptor, TCSANOW, &line) == 0;
    }
    if (!set)
    {
        error = "cannot set the line of " + path + ": " + std::strerror(errno);
        ::close(descriptor);
        return false;
    }
    // A pseudo-terminal has no modem lines; their failure is no failure of the port.
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    ::ioctl(descriptor, TIOCMBIS, &dtr);
    ::ioctl(descriptor, TIOCMBIC, &rts);
    ::tcflush(descriptor, TCIOFLUSH);
    myDescriptor = descriptor;
    return true;
}

bool Port::Close()
{
    if (myDescriptor < 0)
        return false;
    // Exclusive use belongs to the terminal, not to this descriptor: it is given up first, so
    // that the port opens again while another descriptor holds the terminal.
    ::ioctl(myDescriptor, TIOCNXCL);
    int result = ::close(myDescriptor);
    myDescriptor = -1;
    return result == 0;
}

int Port::BytesWaiting() const
{
    int waiting = 0;
    if (myDescriptor < 0 || ::ioctl(myDescriptor, FIONREAD, &waiting) != 0)
        return -1;
    return waiting;
}

int Port::Read(void* buffer, int size, int& errorNumber)
{
    errorNumber = 0;
    if (myDescriptor < 0)
    {
        errorNumber = EBADF;
        return -1;
    }
    if (size <= 0)
        return 0;
    ssize_t count = ::read(myDescriptor, buffer, static_cast<size_t>(size));
    if (count < 0)
    {
        if (errno == EAGAIN || errno == EINTR)
            return 0;
        errorNumber = errno;
        return -1;
    }
    return static_cast<int>(count);
}

bool Port::WaitReadable(int timeoutMilliseconds) const
{
    if (myDescriptor < 0)
        return false;
    pollfd entry{myDescriptor, POLLIN, 0};
    int result = ::poll(&entry, 1, timeoutMilliseconds);
    return result > 0 && (entry.revents & POLLIN);
}
} // namespace Serial
