// TCP streams over IPv4, as the engine's line protocols use them. POSIX backend: sends never
// raise SIGPIPE, waits are bounded by poll, and every failure comes back as the system's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Net
{
// Connecting to an address that does not answer gives up after this long.
inline constexpr int kConnectTimeoutMilliseconds = 5000;

// The address in network byte order; false for anything but four dotted decimal numbers.
bool ParseIPv4(const std::string& text, std::uint32_t& out);

class TcpStream
{
public:
    TcpStream() = default;
    ~TcpStream();
    TcpStream(TcpStream&& other) noexcept;
    TcpStream& operator=(TcpStream&& other) noexcept;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Closes any earlier connection first; on failure the stream is closed and error holds
    // the reason.
    bool Connect(const std::string& dottedAddress, int port, std::string& error);
    // Every byte, or false with the reason; a peer that went away is an error, not a signal.
    bool SendAll(const void* data, std::size_t count, std::string& error);
    // Up to count bytes: the number read, 0 when the peer closed the stream, -1 on an error
    // or when nothing arrived within the time (a negative time waits without limit).
    int Receive(void* buffer, int count, int timeoutMilliseconds);
    void Close();
    bool IsOpen() const { return mySocket >= 0; }

private:
    friend class TcpListener;
    int mySocket = -1;
};

class TcpListener
{
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Port 0 takes any free port; GetPort tells which.
    bool Listen(const std::string& dottedAddress, int port, std::string& error);
    int GetPort() const { return myPort; }
    // The next connection, or false when none came within the time.
    bool Accept(TcpStream& out, int timeoutMilliseconds);
    void Close();

private:
    int mySocket = -1;
    int myPort = 0;
};
} // namespace Net
