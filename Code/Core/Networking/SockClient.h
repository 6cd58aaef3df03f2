// The engine's client of the line servers: connects to a host and port, sends lines ended by a
// carriage return and line feed, and collects what the peer sends for the main thread to take up
// to the IDE server's prompt. Once connected, a receive thread fills the incoming text and a
// send thread sends what was queued; both reconnect by themselves, at most once per reconnect
// interval. Both watch their die-now events, so a disconnect or the destructor ends them.
//
// A peer cannot make the client hold without limit: the receive thread stops reading while the
// text not yet taken has reached kMaxIncoming bytes.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Networking/Thread.h"

#include <cstdint>
#include <memory>
#include <string>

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
    static constexpr int kPollMilliseconds = 20;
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
    // connected. With wantReply the reply is waited for (see WaitForReply).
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

    void ReceiveLoop();
    void SendLoop();

private:
    void Init(int port, std::uint32_t address);
    std::shared_ptr<Net::TcpStream> CurrentSocket();
    // Reconnects quietly unless the last automatic reconnect was too recent.
    void Reconnect();
    void StopThreads();
    std::string TakeIncoming();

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
    bool myIsNewConnection = true;
    double myReconnectInterval = 0.1;
    double myLastReconnect = 0.0;
    bool myIsConnected = false;
};
