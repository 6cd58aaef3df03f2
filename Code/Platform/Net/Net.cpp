/*
 * Opens, accepts and drives IPv4 TCP sockets for the stream and listener classes, each of which
 * owns one descriptor and holds -1 when closed. Connecting and listening both turn their text
 * address into a socket address through the same helper, which also consults the process-wide
 * route. Timed operations wait in poll first and touch the socket only once it reports an event.
 * Calls interrupted by a signal are repeated, so callers do not see EINTR from sending, receiving
 * or waiting.
 */
#include "Platform/Net/Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace Net
{
namespace
{
// Atomic because connecting threads read it while another may set it; null means no route.
std::atomic<Route> ourRoute{nullptr};

std::string ErrorText(int code)
{
    return std::strerror(code);
}

bool MakeAddress(const std::string& dottedAddress, int port, sockaddr_in& out, std::string& error)
{
    std::memset(&out, 0, sizeof(out));
    out.sin_family = AF_INET;
    if (port < 0 || port > 65535)
    {
        error = "Invalid port " + std::to_string(port);
        return false;
    }
    out.sin_port = htons(static_cast<std::uint16_t>(port));
    std::uint32_t address = 0;
    if (!ParseIPv4(dottedAddress, address))
    {
        error = "Invalid address " + dottedAddress;
        return false;
    }
    out.sin_addr.s_addr = address;
    return true;
}

bool SetBlocking(int socket, bool blocking)
{
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(socket, F_SETFL, flags) == 0;
}

// The address the socket goes to: the one named, checked first, or where a route sends it.
bool RoutedAddress(RouteKind kind, const std::string& dottedAddress, int port, sockaddr_in& out,
                   std::string& error)
{
    // The caller's own address is checked before the route is asked, so a bad one fails the same
    // way with or without a route.
    if (!MakeAddress(dottedAddress, port, out, error))
        return false;
    // Loaded once, so the pointer tested is the pointer called even if the route changes
    // meanwhile.
    Route route = ourRoute.load();
    if (!route)
        return true;
    std::string routedAddress = dottedAddress;
    int routedPort = port;
    // The route works on copies, and its answer is checked and converted again, replacing the
    // address made above.
    return route(kind, routedAddress, routedPort, error) &&
           MakeAddress(routedAddress, routedPort, out, error);
}

// Waits for the events; the poll result (0 on time-out).
int Wait(int socket, short events, int timeoutMilliseconds)
{
    pollfd entry{socket, events, 0};
    int result;
    do
        result = poll(&entry, 1, timeoutMilliseconds);
    while (result < 0 && errno == EINTR);
    return result;
}
} // namespace

bool ParseIPv4(const std::string& text, std::uint32_t& out)
{
    int parts = 0;
    std::uint32_t value = 0;
    std::size_t i = 0;
    while (parts < 4)
    {
        std::size_t start = i;
        unsigned int part = 0;
        // At most three digits are taken, so a part cannot overflow: 999 is the largest value
        // reached, and the check below refuses it. With 1234 the fourth digit is left over and
        // fails as a missing dot or as trailing text.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
            part = part * 10 + static_cast<unsigned int>(text[i++] - '0');
        if (i == start || part > 255)
            return false;
        value = (value << 8) | part;
        ++parts;
        if (parts < 4)
        {
            if (i >= text.size() || text[i] != '.')
                return false;
            ++i;
        }
    }
    if (i != text.size())
        return false;
    out = htonl(value);
    return true;
}

void SetRoute(Route route)
{
    ourRoute = route;
}

TcpStream::~TcpStream()
{
    Close();
}

// The source is left at -1, so its destructor does not close the socket that moved.
TcpStream::TcpStream(TcpStream&& other) noexcept : mySocket(std::exchange(other.mySocket, -1)) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept
{
    // Without this test, moving a stream onto itself would close its own connection.
    if (this != &other)
    {
        Close();
        mySocket = std::exchange(other.mySocket, -1);
    }
    return *this;
}

bool TcpStream::Connect(const std::string& dottedAddress, int port, std::string& error)
{
    Close();
    sockaddr_in address;
    if (!RoutedAddress(RouteKind::Connect, dottedAddress, port, address, error))
        return false;
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
    {
        error = ErrorText(errno);
        return false;
    }
    // Connected without blocking, so that an address nobody answers costs a bounded wait.
    SetBlocking(socket, false);
    int result = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // A non-blocking connect normally reports EINPROGRESS; any other failure goes straight to the
    // error path.
    if (result < 0 && errno == EINPROGRESS)
    {
        int ready = Wait(socket, POLLOUT, kConnectTimeoutMilliseconds);
        // Stands when the wait runs out; otherwise the socket's own result replaces it.
        int code = ETIMEDOUT;
        if (ready > 0)
        {
            socklen_t length = sizeof(code);
            // Becoming writable only means the attempt has ended. SO_ERROR tells how: 0 for
            // connected, else the error code.
            if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &code, &length) < 0)
                code = errno;
        }
        result = code == 0 ? 0 : -1;
        // Put back into errno so that the shared failure path below reads one place for both kinds
        // of failure.
        errno = code;
    }
    if (result < 0)
    {
        error = ErrorText(errno);
        ::close(socket);
        return false;
    }
    // The other methods expect a blocking socket and ask for non-blocking behaviour per call where
    // they need it.
    SetBlocking(socket, true);
    int on = 1;
    // Turns off the gathering of small writes, so short messages go out at once.
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    mySocket = socket;
    return true;
}

bool TcpStream::SendAll(const void* data, std::size_t count, std::string& error)
{
    if (mySocket < 0)
    {
        error = "Not connected";
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (count > 0)
    {
        ssize_t sent = ::send(mySocket, bytes, count, MSG_NOSIGNAL);
        if (sent < 0)
        {
            if (errno == EINTR)
                continue;
            error = ErrorText(errno);
            return false;
        }
        // The kernel may take only part of the data, so the loop goes on from the first byte not
        // yet taken.
        bytes += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

long TcpStream::SendSome(const void* data, std::size_t count, int timeoutMilliseconds, std::string& error)
{
    if (mySocket < 0)
    {
        error = "Not connected";
        return -1;
    }
    if (count == 0)
        return 0;
    int ready = Wait(mySocket, POLLOUT, timeoutMilliseconds);
    if (ready < 0)
    {
        error = ErrorText(errno);
        return -1;
    }
    if (ready == 0)
        return 0;
    ssize_t sent;
    // MSG_DONTWAIT is needed although poll said writable: on a blocking socket, a count larger
    // than the free buffer space would otherwise wait past the time limit.
    do
        sent = ::send(mySocket, data, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
    {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        error = ErrorText(errno);
        return -1;
    }
    return static_cast<long>(sent);
}

int TcpStream::Receive(void* buffer, int count, int timeoutMilliseconds)
{
    // A count of 0 is refused because a 0 result is kept for a closed peer.
    if (mySocket < 0 || count <= 0)
        return -1;
    if (Wait(mySocket, POLLIN, timeoutMilliseconds) <= 0)
        return -1;
    ssize_t got;
    do
        got = ::recv(mySocket, buffer, static_cast<std::size_t>(count), 0);
    while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<int>(got);
}

void TcpStream::SetSendTimeout(int milliseconds)
{
    if (mySocket < 0)
        return;
    // Split into seconds and microseconds: 1500 gives 1 s and 500000 µs.
    timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(mySocket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

void TcpStream::Shutdown()
{
    if (mySocket >= 0)
        ::shutdown(mySocket, SHUT_RDWR);
}

void TcpStream::Close()
{
    if (mySocket >= 0)
    {
        ::shutdown(mySocket, SHUT_RDWR);
        ::close(mySocket);
        mySocket = -1;
    }
}

TcpListener::~TcpListener()
{
    Close();
}

bool TcpListener::Listen(const std::string& dottedAddress, int port, std::string& error)
{
    bool addressInUse = false;
    return Listen(dottedAddress, port, 8, error, addressInUse);
}

bool TcpListener::Listen(const std::string& dottedAddress, int port, int backlog, std::string& error,
                         bool& addressInUse)
{
    addressInUse = false;
    Close();
    sockaddr_in address;
    if (!RoutedAddress(RouteKind::Listen, dottedAddress, port, address, error))
        return false;
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
    {
        error = ErrorText(errno);
        return false;
    }
    int on = 1;
    // Lets a port be bound again while old connections to it are still in TIME_WAIT.
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) < 0 ||
        ::listen(socket, backlog) < 0)
    {
        // Both uses of errno come before the close, which could change it.
        addressInUse = errno == EADDRINUSE;
        error = ErrorText(errno);
        ::close(socket);
        return false;
    }
    // The bound port is read back from the system, since asking for port 0 leaves the choice to
    // it.
    sockaddr_in bound;
    socklen_t length = sizeof(bound);
    getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length);
    myPort = ntohs(bound.sin_port);
    mySocket = socket;
    return true;
}

bool TcpListener::Accept(TcpStream& out, int timeoutMilliseconds)
{
    std::string peerAddress;
    return Accept(out, timeoutMilliseconds, peerAddress);
}

bool TcpListener::Accept(TcpStream& out, int timeoutMilliseconds, std::string& peerAddress)
{
    if (mySocket < 0 || Wait(mySocket, POLLIN, timeoutMilliseconds) <= 0)
        return false;
    sockaddr_in peer;
    socklen_t length = sizeof(peer);
    std::memset(&peer, 0, sizeof(peer));
    int socket = ::accept4(mySocket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (socket < 0)
        return false;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
    peerAddress = text;
    int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // The stream's earlier connection is dropped only once a new one has been accepted; on a
    // failure the stream and the peer address stay as they were.
    out.Close();
    out.mySocket = socket;
    return true;
}

void TcpListener::Close()
{
    if (mySocket >= 0)
    {
        ::close(mySocket);
        mySocket = -1;
    }
}

bool WaitReadable(const std::vector<int>& ids, int timeoutMilliseconds, std::vector<int>& ready)
{
    ready.clear();
    std::vector<pollfd> entries;
    entries.reserve(ids.size());
    for (int id : ids)
        entries.push_back(pollfd{id, POLLIN, 0});
    int result;
    do
        result = poll(entries.data(), entries.size(), timeoutMilliseconds);
    while (result < 0 && errno == EINTR);
    if (result <= 0)
        return false;
    for (const pollfd& entry : entries)
    {
        // Any event counts, not just POLLIN: poll also reports hang-ups and errors unasked, and
        // reading the socket is how the caller learns of them. Negative ids are skipped by poll
        // and never become ready.
        if (entry.revents != 0)
            ready.push_back(entry.fd);
    }
    return !ready.empty();
}
} // namespace Net
