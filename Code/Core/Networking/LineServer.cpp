/*
 * Runs a listener thread that turns socket traffic into lines for the main thread. Listen polls
 * the sockets; Accept puts a new connection into myWaiting or, without a token, straight into the
 * session tables through Open; Receive passes bytes to ReceiveAdmission or to the session's
 * LineAssembler. myReading and myWaiting are used by the listener without a lock, while the
 * session tables are shared and need myLock. A session ends in two steps: the listener marks it
 * closed and shuts it down, and Forget later erases it and frees its number.
 */
#include "Core/Networking/LineServer.h"

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/Networking/StudioToken.h"
#include "Platform/Net/Net.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kBacklog = 64;
constexpr int kHighestPort = 65535;
const char* const kLoopback = "127.0.0.1";
const char* const kAnyAddress = "0.0.0.0";

double Now()
{
    return LineServer::ourClock ? LineServer::ourClock() : GetHighResolutionTime();
}

std::size_t QueuedBytes(const std::vector<std::string>& lines)
{
    std::size_t total = 0;
    for (const std::string& line : lines)
        total += line.size();
    return total;
}
} // namespace

LineServer::LineServer(int port, bool secure, Admission admission)
    : myPort(port), myIsSecure(secure), myAdmission(std::move(admission))
{
    bool opened;
    if (myPort < 0)
    {
        myPort = Config::GetValue<int>("injection_listen_port", kDefaultPort);
        myIsSecure = GetConfigBool("injection_secure", true);
        opened = !myIsSecure;
    }
    else
        opened = !myIsSecure && GetConfigBool("network_servers_open", false);
    // A negative port from the settings means no server: neither socket nor thread exists then,
    // which is why StopListening checks myListenSocket for null.
    if (myPort < 0)
        return;
    double bound = Config::GetValue<double>(kAdmissionTimeLimitSetting, kDefaultAdmissionSeconds);
    // A limit that is zero, negative, infinite or not a number leaves the default of 10 seconds in
    // place.
    if (std::isfinite(bound) && bound > 0.0)
        myAdmissionSeconds = bound;

    myListenSocket = std::make_unique<Net::TcpListener>();
    const char* address = opened ? kAnyAddress : kLoopback;
    // A port in use moves the search one up: with 3030 and 3031 taken, 3032 is bound. Another
    // error, or 65535 being in use, ends it with an exception.
    for (;;)
    {
        std::string error;
        bool inUse = false;
        if (myListenSocket->Listen(address, myPort, kBacklog, error, inUse))
            break;
        if (!inUse || myPort >= kHighestPort)
            ThrowException("Failed to bind injection server to socket on port %d with\n%s", myPort,
                           error.c_str());
        myPort++;
    }
    // Port 0 lets the system choose, so the real number is read back from the socket.
    myPort = myListenSocket->GetPort();
    TraceRelease("Injection server bound to port %d\n", myPort);
    // Started last, because Listen uses the socket and the time limit set above.
    myListener.Start(this, &LineServer::Listen);
}

LineServer::~LineServer()
{
    // The listener has to stop before the maps are walked, since it changes myWaiting without a
    // lock.
    StopListening();
    for (auto& [socket, stream] : myStreams)
        stream->Close();
    for (auto& [socket, waiting] : myWaiting)
        waiting.myStream->Close();
}

void LineServer::StopListening()
{
    // The thread is stopped before its socket is closed, as Listen uses that socket in every
    // round.
    myListener.Stop();
    if (myListenSocket)
        myListenSocket->Close();
}

std::vector<int> LineServer::GetSessions()
{
    MutexLock lock(myLock);
    std::vector<int> sessions;
    for (const auto& [socket, state] : mySessionStates)
        sessions.push_back(socket);
    return sessions;
}

void LineServer::Listen()
{
    std::vector<int> ready;
    std::vector<int> watched;
    while (!myListener.IsDieNowSignalled())
    {
        // Before the wait, so that no socket it closes is among those found ready.
        RefuseLateConnections();
        watched.assign(1, myListenSocket->GetId());
        watched.insert(watched.end(), myReading.begin(), myReading.end());
        if (!Net::WaitReadable(watched, kListenerPollMilliseconds, ready))
            continue;
        for (int socket : ready)
        {
            if (socket == myListenSocket->GetId())
            {
                Accept();
                continue;
            }
            // A connection the accept crowded out of the waiting pool is gone already.
            if (std::find(myReading.begin(), myReading.end(), socket) == myReading.end())
                continue;
            if (Receive(socket))
                continue;
            // Receive has returned false, so the connection ends. A waiting one is unknown to the
            // main thread and can go at once; a session stays in the tables as closed until
            // Forget.
            auto waiting = myWaiting.find(socket);
            if (waiting != myWaiting.end())
            {
                waiting->second.myStream->Close();
                myWaiting.erase(waiting);
            }
            else
            {
                // CloseSession takes myLock again while it is held here, so the mutex must allow
                // the same thread to lock it twice.
                MutexLock lock(myLock);
                mySessionStates[socket] = kSessionClosed;
                CloseSession(socket);
            }
            // Needed in both cases: a socket left in myReading would be polled again and counted
            // by OpenSessionCount.
            StopReading(socket);
        }
    }
}

void LineServer::Accept()
{
    auto stream = std::make_shared<Net::TcpStream>();
    std::string peer;
    if (!myListenSocket->Accept(*stream, 0, peer))
    {
        TraceRelease("Failed to accept remote connection\n");
        return;
    }
    if (myIsSecure && peer != kLoopback)
    {
        TraceRelease("Remote connection attempt from %s ignored, only localhost allowed", peer.c_str());
        return;
    }
    const bool admits = !myAdmission.myToken.empty();
    // A connection that must first send the token waits in a pool of its own: it takes no
    // session's place until it has sent the token.
    if (!admits && OpenSessionCount() >= kMaxSessions)
    {
        TraceRelease("Connection from %s refused, %d sessions are open already\n", peer.c_str(),
                     kMaxSessions);
        return;
    }
    stream->SetSendTimeout(kSendTimeoutMilliseconds);
    int socket = stream->GetId();
    if (!admits)
    {
        myReading.push_back(socket);
        Open(socket, stream, {}, LineAssembler());
        return;
    }
    // Room is made before the new connection is entered, so the pool never exceeds kMaxWaiting and
    // the newcomer cannot be the one dropped.
    if (static_cast<int>(myWaiting.size()) >= kMaxWaiting)
        DropLongestWaiting();
    myReading.push_back(socket);
    Waiting& waiting = myWaiting[socket];
    waiting.myStream = stream;
    waiting.myAcceptedAt = Now();
    waiting.myArrival = myArrivals++;
}

int LineServer::OpenSessionCount() const
{
    // A waiting socket is in myReading as well as in myWaiting, so the difference is the sessions:
    // 10 read and 3 waiting make 7. Code that changes one container must keep the other in step.
    return static_cast<int>(myReading.size() - myWaiting.size());
}

void LineServer::DropLongestWaiting()
{
    auto longest = std::min_element(myWaiting.begin(), myWaiting.end(),
                                    [](const auto& a, const auto& b)
                                    { return a.second.myArrival < b.second.myArrival; });
    if (longest == myWaiting.end())
        return;
    // The number is copied because erasing the entry invalidates the iterator, and StopReading
    // still needs it.
    int socket = longest->first;
    TraceRelease("Connection on socket %d refused: %d newer connections wait to send their first line\n",
                 socket, kMaxWaiting);
    Refuse(longest->second, kCrowdedOutRefusal);
    longest->second.myStream->Close();
    myWaiting.erase(longest);
    StopReading(socket);
}

void LineServer::StopReading(int socket)
{
    myReading.erase(std::remove(myReading.begin(), myReading.end(), socket), myReading.end());
}

void LineServer::Open(int socket, const std::shared_ptr<Net::TcpStream>& stream,
                      std::vector<std::string> lines, LineAssembler partial)
{
    // One lock covers all four tables, so the main thread cannot find a session that is only
    // partly entered.
    MutexLock lock(myLock);
    myStreams[socket] = stream;
    mySessionStates[socket] = kSessionNew;
    mySessionLines[socket] = std::move(lines);
    mySessionPartials[socket] = std::move(partial);
}

bool LineServer::ReceiveAdmission(int socket, Waiting& waiting, const char* bytes, std::size_t count)
{
    std::vector<std::string> lines;
    bool refused = !waiting.myLines.Add(bytes, count, lines);
    // No full line yet: the connection keeps waiting, and its time limit still counts from the
    // accept.
    if (!refused && lines.empty())
        return true;
    // The refusal is tested first because lines is empty then and front() would be invalid.
    if (refused || !StudioToken::Matches(lines.front(), myAdmission.myToken))
    {
        TraceRelease("Connection on socket %d refused: its first line was not the token\n", socket);
        Refuse(waiting, myAdmission.myRefusal);
        return false;
    }
    // Sessions may have filled up while this connection waited. It still counts as waiting itself,
    // so 62 open sessions let it in and 63 do not.
    if (OpenSessionCount() >= kMaxSessions)
    {
        TraceRelease("Connection on socket %d refused, %d sessions are open already\n", socket, kMaxSessions);
        Refuse(waiting, kFullRefusal);
        return false;
    }
    // The token is removed so that it is not served as a script line; lines that came in the same
    // read become the session's first ones.
    lines.erase(lines.begin());
    std::string error;
    // The peer hears the welcome before any reply of the main thread can reach it.
    if (!waiting.myStream->SendAll(myAdmission.myWelcome.data(), myAdmission.myWelcome.size(), error))
        return false;
    // The waiting assembler is limited to kMaxAdmissionLine, so the session gets a new one with
    // the normal limit, and the unfinished rest moves over. That rest holds no line feed, so none
    // stays empty.
    LineAssembler partial;
    std::vector<std::string> none;
    partial.Add(waiting.myLines.GetPending().data(), waiting.myLines.GetPending().size(), none);
    Open(socket, waiting.myStream, std::move(lines), std::move(partial));
    // Erased last, since waiting refers to this entry. The socket stays in myReading, which is
    // what makes it count as a session from here on.
    myWaiting.erase(socket);
    return true;
}

void LineServer::Refuse(Waiting& waiting, const std::string& refusal)
{
    std::string error;
    // A failed send is ignored, because the connection is closed next in any case.
    waiting.myStream->SendAll(refusal.data(), refusal.size(), error);
}

void LineServer::RefuseLateConnections()
{
    if (myWaiting.empty())
        return;
    double now = Now();
    for (auto it = myWaiting.begin(); it != myWaiting.end();)
    {
        // With a limit of 10 seconds, a connection accepted at 100 is kept at 109.9 and refused at
        // 110.
        if (now - it->second.myAcceptedAt < myAdmissionSeconds)
        {
            ++it;
            continue;
        }
        int socket = it->first;
        TraceRelease("Connection on socket %d refused: no first line within %g s (%s)\n", socket,
                     myAdmissionSeconds, kAdmissionTimeLimitSetting);
        Refuse(it->second, myAdmission.myRefusal);
        it->second.myStream->Close();
        // Erasing yields the next valid iterator, so the loop does not advance again.
        it = myWaiting.erase(it);
        StopReading(socket);
    }
}

bool LineServer::Receive(int socket)
{
    std::shared_ptr<Net::TcpStream> stream;
    auto waiting = myWaiting.find(socket);
    if (waiting != myWaiting.end())
        stream = waiting->second.myStream;
    else
    {
        // The shared pointer is copied under the lock, so the stream object outlives a Forget on
        // another thread during the read below.
        MutexLock lock(myLock);
        auto found = myStreams.find(socket);
        if (found != myStreams.end())
            stream = found->second;
    }
    std::vector<char>& buffer = myReadBuffer;
    // A socket without a stream counts as a failed read, and zero bytes mean that the peer has
    // closed; both end the connection.
    int got = stream ? stream->Receive(buffer.data(), kReadSize, 0) : -1;
    if (got < 1)
    {
        TraceRelease("[S] Nothing recved on socket %d -- closing connection\n", socket);
        return false;
    }
    if (waiting != myWaiting.end())
        return ReceiveAdmission(socket, waiting->second, buffer.data(), static_cast<std::size_t>(got));
    MutexLock lock(myLock);
    std::vector<std::string>& lines = mySessionLines[socket];
    if (!mySessionPartials[socket].Add(buffer.data(), static_cast<std::size_t>(got), lines))
    {
        TraceRelease("Line of more than %zu bytes on socket %d -- closing connection\n", kMaxLineLength,
                     socket);
        return false;
    }
    // Measured after the new lines are added, over everything the main thread has not yet taken.
    if (QueuedBytes(lines) > kMaxQueuedBytes)
    {
        TraceRelease("More than %zu bytes waiting on socket %d -- closing connection\n", kMaxQueuedBytes,
                     socket);
        return false;
    }
    return true;
}

// The stream stays in the table, so the system cannot give its number to a new connection while
// the old session's entries still use it as their key.
void LineServer::CloseSession(int socket)
{
    MutexLock lock(myLock);
    auto found = myStreams.find(socket);
    if (found != myStreams.end())
        found->second->Shutdown();
}

void LineServer::Forget(int socket)
{
    // Held across the erasing and the closing: once the number can be reused, no lines or state of
    // the old session are left under it.
    MutexLock lock(myLock);
    mySessionStates.erase(socket);
    mySessionLines.erase(socket);
    mySessionPartials.erase(socket);
    auto found = myStreams.find(socket);
    if (found != myStreams.end())
    {
        found->second->Close();
        myStreams.erase(found);
    }
}

void LineServer::SendAll(int socket, const std::string& text)
{
    if (text.empty())
        return;
    std::shared_ptr<Net::TcpStream> stream;
    {
        // The lock covers the lookup alone. Sending to a slow peer may block for seconds, which
        // would hold up the listener and other users of the tables.
        MutexLock lock(myLock);
        auto found = myStreams.find(socket);
        if (found != myStreams.end())
            stream = found->second;
    }
    std::string error = "No such session";
    if (!stream || !stream->SendAll(text.data(), text.size(), error))
        TraceRelease("Failed to send anything on server injection socket\n%s\n", error.c_str());
}

int LineServer::NextSession(int after)
{
    MutexLock lock(myLock);
    // Searching for the next greater key works even when the given session has been forgotten
    // meanwhile. With sessions 5 and 9, -1 gives 5, 5 gives 9 and 9 gives -1.
    auto next = mySessionStates.upper_bound(after);
    return next == mySessionStates.end() ? -1 : next->first;
}
