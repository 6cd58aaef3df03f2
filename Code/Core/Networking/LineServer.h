// What the two line servers share: a listening socket on a port, a listener thread that accepts
// sessions and cuts what they send into lines, and the session tables that the main thread
// serves from them. A session is named by its socket number.
//
// A server listens on loopback unless it is not secure and a setting opens it: the security
// taken from "injection_secure", or "network_servers_open" for the servers whose security is
// given. A secure server still takes connections from 127.0.0.1 only.
//
// A server given an admission token keeps every new connection out of the session tables until
// its first line is that token: the listener answers the token with a welcome, anything else
// with a refusal, and closes the connection then. Nothing a refused peer sent reaches the main
// thread. A connection that has not sent its first line within "injection_token_time_limit"
// seconds of its accept is refused the same way. Connections that wait for their first line have
// a small pool of their own, apart from the places of the sessions: when it is full, a new
// connection takes the place of the one that has waited longest, so that connections that never
// speak can neither take a session's place nor keep the user's own client from sending the token.
#pragma once

#include "Core/Networking/LineAssembler.h"
#include "Core/Networking/Thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Net
{
class TcpListener;
class TcpStream;
} // namespace Net

enum SessionState
{
    kSessionNew = 0,
    kSessionOpen = 1,
    kSessionClosed = 2,
};

class LineServer
{
public:
    static constexpr int kDefaultPort = 3030;
    // Sessions read at a time (the listening socket makes the 64th).
    static constexpr int kMaxSessions = 63;
    // Connections that may wait for their first line at a time, beside the sessions.
    static constexpr int kMaxWaiting = 16;
    static constexpr int kReadSize = 65536;
    // Lines waiting for the handler beyond this many bytes close the session.
    static constexpr std::size_t kMaxQueuedBytes = 16u << 20;
    static constexpr int kSendTimeoutMilliseconds = 5000;
    static constexpr int kListenerPollMilliseconds = 20;
    // A connection that sends more than this without a line feed before it is admitted is
    // refused.
    static constexpr std::size_t kMaxAdmissionLine = 1024;
    static constexpr const char* kAdmissionTimeLimitSetting = "injection_token_time_limit";
    static constexpr double kDefaultAdmissionSeconds = 10.0;
    // What a connection that sent the token hears when every session's place is taken, and what
    // one that has not yet sent it hears when newer ones crowd it out of the waiting pool.
    static constexpr const char* kFullRefusal = "Session refused: 63 sessions are open already.\n";
    static constexpr const char* kCrowdedOutRefusal =
        "Session refused: it sent no first line while 16 newer connections waited to send theirs.\n";

    // Test seam: the clock, in seconds, that the admission bound is measured on; null is the
    // engine's real-time clock. Read by the listener thread, so set it only while no server is.
    static inline double (*ourClock)() = nullptr;

    // What a connection must send first, and what it hears back; no token admits everyone.
    struct Admission
    {
        std::string myToken;
        std::string myWelcome;
        std::string myRefusal;
    };

    // A negative port takes the port and the security from the settings; the port is bound
    // (the next free one upwards when it is taken) and listened on before this returns.
    LineServer(int port, bool secure, Admission admission = Admission());
    virtual ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    int GetPort() const { return myPort; }
    bool IsSecure() const { return myIsSecure; }
    // The sessions in the tables now, in ascending order.
    std::vector<int> GetSessions();

protected:
    // Stops the listener; sessions stay in the tables.
    void StopListening();
    // Ends a session's connection; its socket number stays taken until Forget.
    void CloseSession(int socket);
    // Erases the session's entries and frees its socket.
    void Forget(int socket);
    void SendAll(int socket, const std::string& text);
    // The session after the given one (-1: the first), or -1.
    int NextSession(int after);

    // Releases the lock for a scope and takes it back, also when the scope is left by an
    // exception.
    class Unlocked
    {
    public:
        explicit Unlocked(Win32Mutex& mutex) : myMutex(mutex) { myMutex.Release(); }
        ~Unlocked() { myMutex.Lock(); }
        Unlocked(const Unlocked&) = delete;
        Unlocked& operator=(const Unlocked&) = delete;

    private:
        Win32Mutex& myMutex;
    };

    int myPort;
    bool myIsSecure;
    Thread<LineServer> myListener;
    Win32Mutex myLock;
    std::map<int, SessionState> mySessionStates;
    std::map<int, std::vector<std::string>> mySessionLines;
    std::map<int, LineAssembler> mySessionPartials;
    std::map<int, std::shared_ptr<Net::TcpStream>> myStreams;

private:
    // A connection that has not yet sent the token; the listener's own.
    struct Waiting
    {
        std::shared_ptr<Net::TcpStream> myStream;
        LineAssembler myLines{kMaxAdmissionLine};
        double myAcceptedAt = 0.0;
        // Accepts counted from the first: the order in which they came, whatever the clock says.
        std::uint64_t myArrival = 0;
    };

    void Listen();
    void Accept();
    bool Receive(int socket);
    // Admits the session when its first line is the token; false when it is refused.
    bool ReceiveAdmission(int socket, Waiting& waiting, const char* bytes, std::size_t count);
    // Refuses and closes every waiting connection whose time to send the token has run out.
    void RefuseLateConnections();
    void Refuse(Waiting& waiting, const std::string& refusal);
    // Makes room in the pool of waiting connections by refusing the one that came first.
    void DropLongestWaiting();
    void StopReading(int socket);
    // The sessions the listener reads, the waiting connections left out.
    int OpenSessionCount() const;
    void Open(int socket, const std::shared_ptr<Net::TcpStream>& stream, std::vector<std::string> lines,
              LineAssembler partial);

    std::unique_ptr<Net::TcpListener> myListenSocket;
    // Every read lands here: one buffer for the listener's life, not one made and cleared per read.
    std::vector<char> myReadBuffer = std::vector<char>(kReadSize);
    Admission myAdmission;
    double myAdmissionSeconds = kDefaultAdmissionSeconds;
    // The listener's own: every socket it reads, of sessions and of waiting connections.
    std::vector<int> myReading;
    std::map<int, Waiting> myWaiting;
    std::uint64_t myArrivals = 0;
};
