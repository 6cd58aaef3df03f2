/*
 * Runs a line client in which two worker threads and the calling thread share one stream. The
 * receive thread appends what it reads to myIncoming, from which WaitForReply cuts one reply at a
 * time; Send either writes straight to the stream or leaves text in myOutgoing for the send
 * thread. The stream pointer, the state flags and the two texts each have their own lock, and no
 * method here holds two of them at once. When the socket fails, the worker threads come to
 * Reconnect, which replaces the stream while both loops go on.
 */
#include "Core/Networking/SockClient.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/Exception.h"
#include "Platform/Files/Files.h"
#include "Platform/Host/Host.h"
#include "Platform/Net/Net.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace
{
const char* const kSocketLogDefault = "%HOME%/SocketLog.txt";

// The receive log, shared by every client; opened by the first receive thread when the log is
// wanted ("socket_log"), at the path of the setting "socket_log_file".
std::FILE* SocketLog()
{
    static std::once_flag opened;
    static std::FILE* file = nullptr;
    // Receive threads of several clients may arrive together; one opens the file and the others
    // wait for it. A null result is kept as well, so a log that did not open is not tried again.
    std::call_once(opened,
                   []
                   {
                       std::string setting = GetConfigString("socket_log_file", kSocketLogDefault);
                       std::string path;
                       if (!FileSystem::ExpandPath(setting, path))
                           path = "SocketLog.txt";
                       file = Files::OpenStream(path, "wb");
                   });
    return file;
}

std::string DottedText(std::uint32_t address)
{
    char text[INET_ADDRSTRLEN] = "";
    in_addr value;
    value.s_addr = address;
    inet_ntop(AF_INET, &value, text, sizeof(text));
    return text;
}
} // namespace

SockClient::SockClient(int port, std::uint32_t address)
{
    Init(port, address);
}

SockClient::SockClient(int port, const std::string& address)
{
    std::uint32_t value = 0xFFFFFFFFu;
    bool parsed = Net::ParseIPv4(address, value);
    Init(port, value);
    // A connect then fails naming the text, not the address the parser left.
    if (!parsed)
        myAddressText = address;
}

void SockClient::Init(int port, std::uint32_t address)
{
    myIncoming.reserve(kReadSize);
    myAddress = address;
    myAddressText = DottedText(address);
    // Only a negative port is replaced. Port 0 is kept, and with it Send and WaitForReply return
    // an empty text at once.
    if (port < 0)
        port = Config::GetValue<int>("injection_send_port", kDefaultPort);
    myPort = port;
}

SockClient::~SockClient()
{
    try
    {
        Disconnect(false);
    }
    catch (...)
    {
        // The destructor must end both threads whatever the socket did.
    }
    // Still needed after a Disconnect that did not throw: it returns early when there is no
    // stream, which is the case after a failed reconnect, while both threads are still running.
    StopThreads();
}

std::shared_ptr<Net::TcpStream> SockClient::CurrentSocket()
{
    // The copy keeps the stream alive for the caller even if another thread resets mySocket right
    // after, so the slow socket calls can run without the lock.
    MutexLock lock(mySocketLock);
    return mySocket;
}

void SockClient::StopThreads()
{
    if (!mySendThread.IsCurrent())
        mySendThread.Stop();
    if (!myReceiveThread.IsCurrent())
        myReceiveThread.Stop();
}

void SockClient::Connect(bool quiet)
{
    // The flag is passed on because a quiet connect comes from one of the two threads and must
    // leave both running, while the other kind ends them before it starts them again below.
    if (CurrentSocket())
        Disconnect(quiet);
    {
        // Set before the attempt, so it is on even if the connect fails; only ClearNewConnection
        // turns it off.
        MutexLock lock(myStateLock);
        myIsNewConnection = true;
    }
    {
        // Held through the whole attempt. If both threads reconnect at once, the second waits
        // here, then finds the stream of the first and returns.
        MutexLock lock(mySocketLock);
        if (mySocket)
            return;
        auto stream = std::make_shared<Net::TcpStream>();
        std::string error;
        if (!stream->Connect(myAddressText, myPort, error))
        {
            if (quiet)
                return;
            ThrowException("Injection client failed to connect on port %d\n%s", myPort, error.c_str());
        }
        stream->SetSendTimeout(kDirectSendTimeoutMilliseconds);
        // Stored only once connected, so no other thread can pick up a half-made stream.
        mySocket = stream;
    }
    {
        MutexLock lock(myStateLock);
        myIsConnected = true;
    }
    if (!quiet)
    {
        myIsLogging = GetConfigBool("socket_log", false);
        myIsExclusive = GetConfigBool("exclusive", false);
        mySendThread.Start(this, &SockClient::SendLoop);
        myReceiveThread.Start(this, &SockClient::ReceiveLoop);
    }
}

void SockClient::Disconnect(bool quiet)
{
    if (!CurrentSocket())
        return;
    // Must come before mySocketLock is taken: both loops take that lock themselves and could not
    // get to their die-now check while it is held here.
    if (!quiet)
        StopThreads();
    {
        MutexLock lock(mySocketLock);
        // Asked again under the lock, since another thread may have dropped the stream after the
        // first look.
        if (!mySocket)
            return;
        // The threads may still hold the stream; shutting it down ends their use of it, and the
        // socket itself closes with the last holder.
        mySocket->Shutdown();
        mySocket.reset();
    }
    MutexLock lock(myStateLock);
    myIsNewConnection = true;
    myIsConnected = false;
}

std::string SockClient::Send(const std::string& text, bool wantReply, bool queued)
{
    if (myPort <= 0 || !IsConnected())
        return "";
    std::string message = text + "\r\n";
    // A text that wants a reply goes the direct way even if queued is set, and may so overtake
    // texts still waiting in the queue.
    if (queued && !wantReply)
    {
        {
            MutexLock lock(myOutgoingLock);
            // A text is queued whole or not at all, so no line is cut. With 4194300 bytes waiting,
            // "hi" and its line end (4 bytes) just fit the limit of 4194304; "hey" (5 bytes) is
            // dropped.
            if (myOutgoing.size() + message.size() > kMaxOutgoing)
            {
                myDroppedCount++;
                return "";
            }
            myOutgoing += message;
        }
        mySendThread.myNewWorkEvent.Signal();
        return "";
    }
    std::shared_ptr<Net::TcpStream> socket = CurrentSocket();
    std::string error = "Not connected";
    if (!socket || !socket->SendAll(message.data(), message.size(), error))
    {
        Disconnect(false);
        ThrowException("Injection client failed to send at all\n%s", error.c_str());
    }
    return wantReply ? WaitForReply(-1) : "";
}

std::string SockClient::TakeIncoming()
{
    MutexLock lock(myIncomingLock);
    std::string taken;
    taken.swap(myIncoming);
    return taken;
}

std::string SockClient::WaitForReply(double timeout)
{
    if (myPort <= 0)
        return "";
    double start = GetHighResolutionTime();
    std::string text;
    for (;;)
    {
        // Taking comes before the connection and timeout checks, so a timeout of 0 still looks
        // once.
        text = TakeIncoming();
        if (!text.empty())
            break;
        if (!IsConnected())
            return "";
        if (timeout >= 0 && GetHighResolutionTime() - start >= timeout)
            return "";
        Threads::Sleep(1);
    }
    // If "5\nooo# 7\nooo# " has arrived, the prompt is found at 1: "5" is returned, the prompt is
    // discarded and "7\nooo# " goes back for the next call.
    std::size_t prompt = text.find(kPrompt);
    if (prompt == std::string::npos)
        return text;
    PushFront(text.substr(prompt + std::char_traits<char>::length(kPrompt)));
    return text.substr(0, prompt);
}

void SockClient::PushFront(const std::string& text)
{
    MutexLock lock(myIncomingLock);
    // Goes in front because the receive thread may have appended newer bytes since the text was
    // taken.
    myIncoming.insert(0, text);
}

bool SockClient::IsConnected()
{
    MutexLock lock(myStateLock);
    return myIsConnected;
}

bool SockClient::IsNewConnection()
{
    MutexLock lock(myStateLock);
    return myIsNewConnection;
}

void SockClient::ClearNewConnection()
{
    MutexLock lock(myStateLock);
    myIsNewConnection = false;
}

std::size_t SockClient::TakeDroppedCount()
{
    MutexLock lock(myOutgoingLock);
    std::size_t count = myDroppedCount;
    myDroppedCount = 0;
    return count;
}

void SockClient::Reconnect()
{
    // The send and the receive thread both come here when the socket fails; the time of the last
    // attempt is theirs together.
    bool tooSoon = false;
    {
        // Test and update share one lock, so only one of two threads failing together gets
        // through. With the interval of 0.1 s, an attempt at 10.00 rules out another at 10.05 but
        // not at 10.20.
        MutexLock lock(myStateLock);
        double now = GetHighResolutionTime();
        tooSoon = now - myLastReconnect < myReconnectInterval;
        if (!tooSoon)
            myLastReconnect = now;
    }
    if (tooSoon)
    {
        // Keeps the calling loop from spinning while there is no stream to wait on.
        Threads::Sleep(1);
        return;
    }
    Connect(true);
}

void SockClient::ReceiveLoop()
{
    std::vector<char> buffer(kReadSize);
    while (!myReceiveThread.IsDieNowSignalled())
    {
        try
        {
            ReceivePass(buffer);
        }
        catch (...)
        {
            if (!myIsExclusive)
                ReportFatalError("Unknown Error: caught in socket client RECIEVE thread");
            Reconnect();
        }
    }
}

void SockClient::ReceivePass(std::vector<char>& buffer)
{
    if (auto hook = ourPassHook.load())
        hook("receive");
    std::size_t held;
    {
        MutexLock lock(myIncomingLock);
        held = myIncoming.size();
    }
    // Checked before the read, so the text can pass the limit by one read: with 16777215 bytes
    // held, up to 65536 more still come in.
    if (held >= kMaxIncoming)
    {
        Threads::Sleep(1);
        return;
    }
    std::shared_ptr<Net::TcpStream> socket = CurrentSocket();
    if (!socket)
    {
        Reconnect();
        return;
    }
    std::vector<int> ready;
    // The short wait brings the loop back to its die-now check even when the peer is silent.
    if (!Net::WaitReadable({socket->GetId()}, kPollMilliseconds, ready))
        return;
    int got = socket->Receive(buffer.data(), kReadSize, 0);
    // Taken at once: opening the log may change it.
    int failure = errno;
    if (std::FILE* log = myIsLogging ? SocketLog() : nullptr)
    {
        std::fprintf(log, "recv = %d current buffer = %zu\n", got, held);
        if (got < 0)
            std::fprintf(log, "Error = %d\n", failure);
        std::fflush(log);
    }
    // A peer that closed the stream is a lost connection like a failed read.
    if (got <= 0)
    {
        // The send thread may have reconnected during the read; the failure of the old stream must
        // not mark the new one as lost.
        if (socket == CurrentSocket())
        {
            MutexLock lock(myStateLock);
            myIsConnected = false;
        }
        Reconnect();
        return;
    }
    try
    {
        if (auto hook = ourPassHook.load())
            hook("append");
        MutexLock lock(myIncomingLock);
        myIncoming.append(buffer.data(), static_cast<std::size_t>(got));
    }
    catch (...)
    {
        // Part of the bytes may be in and part lost: nothing read from now on could be trusted.
        if (!myIsExclusive)
            ReportFatalError("Exception caught in RECIEVE thread whilst SWAPPING BUFFER!!!");
        // Ends the process here rather than letting the exception out, because ReceiveLoop would
        // catch it, reconnect and carry on with the damaged text.
        Host::TerminateProcess(-1);
    }
}

void SockClient::SendLoop()
{
    for (;;)
    {
        if (mySendThread.WaitForEvents(-1) == 0)
            return;
        try
        {
            if (auto hook = ourPassHook.load())
                hook("send");
            std::string pending;
            {
                MutexLock lock(myOutgoingLock);
                // Takes everything queued so far, so one pass can serve several signals. Send can
                // queue again at once, and its limit does not count the text taken here.
                pending.swap(myOutgoing);
            }
            SendPending(pending);
        }
        catch (const std::exception& error)
        {
            ReportFatalError("Exception caught in socket client SEND thread: \n%s", error.what());
            Reconnect();
        }
        catch (...)
        {
            ReportFatalError("Unknown Error: caught in socket client SEND thread");
            Reconnect();
        }
        Threads::YieldSlice();
    }
}

void SockClient::SendPending(const std::string& pending)
{
    // The count outlives a reconnect: if 300 of 1000 bytes went out before the failure, the next
    // stream gets the other 700. A count of 0 just tries again, after another look at the die-now
    // event; what is unsent when that event comes is discarded.
    std::size_t sent = 0;
    while (sent < pending.size() && !mySendThread.IsDieNowSignalled())
    {
        std::shared_ptr<Net::TcpStream> socket = CurrentSocket();
        std::string error;
        // A peer that does not read holds the send here, never the caller, and never beyond
        // the die-now event.
        long count =
            socket ? socket->SendSome(pending.data() + sent, pending.size() - sent, kPollMilliseconds, error)
                   : -1;
        if (count > 0)
            sent += static_cast<std::size_t>(count);
        else if (count < 0)
            Reconnect();
    }
}
