// The engine's client of the line servers: connects to a host and port, sends lines ended by a
// carriage return and line feed, and collects what the peer sends for the main thread to take up
// to the IDE server's prompt. Once connected, a receive thread fills the incoming text and a
// send thread sends what was queued; both reconnect by themselves, at most once per reconnect
// interval. Both watch their die-now events, so a disconnect or the destructor ends them.
//
// A peer cannot make the client hold without limit: the receive thread stops reading while the
// text not yet taken has reached kMaxIncoming bytes, and text queued while kMaxOutgoing bytes
// wait for a peer that does not read is dropped and counted, so the caller never blocks.
//
// A fault inside a thread's pass is reported through the fatal-error report (unless the setting
// "exclusive" is on) and the thread goes on; one that strikes while received bytes are being
// kept ends the process with -1, since the incoming text can no longer be trusted.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Networking/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Net
{
class TcpStream;
} // namespace Net

class SockClient : public GCObject
{
public:
    static constexpr int kDefaultPort = 3030;
    static constexpr int kReadSize = 65536;
    static constexpr std::size_t kMaxIncoming = 16u << 20;
    static constexpr std::size_t kMaxOutgoing = 4u << 20;
    static constexpr int kPollMilliseconds = 20;
    // A direct send that a peer does not take for this long fails instead of holding the caller.
    static constexpr int kDirectSendTimeoutMilliseconds = 2000;
    static constexpr const char* kPrompt = "\nooo# ";

    // The address in network byte order, or as dotted text; a negative port takes
    // "injection_send_port" (3030 without it).
    SockClient(int port, std::uint32_t address);
    SockClient(int port, const std::string& address);
    ~SockClient() override;

    // Not quiet: failures throw and the two threads start. Quiet: silent, and no thread starts.
    void Connect(bool quiet);
    void Disconnect(bool quiet);
    // Sends the text with "\r\n"; queued hands it to the send thread. Nothing is sent while not
    // connected. With wantReply the reply is waited for (see WaitForReply). A queued text that
    // does not fit below kMaxOutgoing is dropped.
    std::string Send(const std::string& text, bool wantReply, bool queued);
    // What has arrived up to the first prompt (the rest stays), or everything when there is no
    // prompt in it; waits for the first bytes up to the timeout (negative: as long as the client
    // stays connected). Text that arrived before a connection broke is still handed out.
    std::string WaitForReply(double timeout);
    void PushFront(const std::string& text);

    bool IsConnected();
    bool IsNewConnection();
    void ClearNewConnection();
    int GetPort() const { return myPort; }
    // The number of queued texts dropped since the last call.
    std::size_t TakeDroppedCount();

    void ReceiveLoop();
    void SendLoop();

    // Test seam: called in every pass of the threads with "receive", "append" or "send"; what it
    // throws is a fault of that pass. A test sets it while the threads run, hence atomic.
    static inline std::atomic<void (*)(const char* stage)> ourPassHook{nullptr};

private:
    void Init(int port, std::uint32_t address);
    std::shared_ptr<Net::TcpStream> CurrentSocket();
    // Reconnects quietly unless the last automatic reconnect was too recent.
    void Reconnect();
    void StopThreads();
    std::string TakeIncoming();
    void ReceivePass(std::vector<char>& buffer);
    // Sends the text unless the send thread is told to end; a failed send reconnects.
    void SendPending(const std::string& pending);

    int myPort = 0;
    std::uint32_t myAddress = 0;
    std::string myAddressText;
    std::shared_ptr<Net::TcpStream> mySocket;
    Thread<SockClient> myReceiveThread;
    Thread<SockClient> mySendThread;
    Win32Mutex mySocketLock;
    Win32Mutex myStateLock;
    Win32Mutex myOutgoingLock;
    Win32Mutex myIncomingLock;
    std::string myIncoming;
    std::string myOutgoing;
    std::size_t myDroppedCount = 0;
    // Read from the settings by the connect that starts the threads, which never read them.
    bool myIsLogging = false;
    bool myIsExclusive = false;
    bool myIsNewConnection = true;
    double myReconnectInterval = 0.1;
    double myLastReconnect = 0.0; // under myStateLock
    bool myIsConnected = false;
};
