// TCP streams over IPv4, as the engine's line protocols use them. POSIX backend: sends never
// raise SIGPIPE, waits are bounded by poll, and every failure comes back as the system's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Net
{
// Connecting to an address that does not answer gives up after this long.
inline constexpr int kConnectTimeoutMilliseconds = 5000;

// The address in network byte order; false for anything but four dotted decimal numbers.
bool ParseIPv4(const std::string& text, std::uint32_t& out);

// Test seam: where the process's sockets go. While a route is set, every connect and every
// listen whose address and port are valid asks it first and goes to the address and port it
// leaves (a fuzzer keeps the engine's sockets on loopback ports it owns this way); a route that
// returns false refuses the socket with the reason it gave. Read by every thread that connects.
enum class RouteKind
{
    Connect,
    Listen
};
using Route = bool (*)(RouteKind kind, std::string& dottedAddress, int& port, std::string& error);
void SetRoute(Route route);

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
    // What can go out within the time: the number of bytes sent, 0 when the peer took nothing
    // in time (it does not read), -1 with the reason on an error.
    long SendSome(const void* data, std::size_t count, int timeoutMilliseconds, std::string& error);
    // Up to count bytes: the number read, 0 when the peer closed the stream, -1 on an error
    // or when nothing arrived within the time (a negative time waits without limit).
    int Receive(void* buffer, int count, int timeoutMilliseconds);
    // A send that cannot go on for this long fails instead of blocking further.
    void SetSendTimeout(int milliseconds);
    // Ends both directions but keeps the socket number taken until Close.
    void Shutdown();
    void Close();
    bool IsOpen() const { return mySocket >= 0; }
    // The socket number, unique among open streams; -1 when closed.
    int GetId() const { return mySocket; }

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
    // The same with a backlog; addressInUse tells a port that another socket holds.
    bool Listen(const std::string& dottedAddress, int port, int backlog, std::string& error,
                bool& addressInUse);
    int GetPort() const { return myPort; }
    // The next connection, or false when none came within the time.
    bool Accept(TcpStream& out, int timeoutMilliseconds);
    // The same, with the peer's dotted address.
    bool Accept(TcpStream& out, int timeoutMilliseconds, std::string& peerAddress);
    void Close();
    int GetId() const { return mySocket; }

private:
    int mySocket = -1;
    int myPort = 0;
};

// Waits until one of the sockets (stream or listener ids) can be read, or the time is up; ready
// gets the ids that can. A closed peer counts as readable. False on time-out or failure.
bool WaitReadable(const std::vector<int>& ids, int timeoutMilliseconds, std::vector<int>& ready);
} // namespace Net
