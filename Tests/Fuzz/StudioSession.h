// Shared by the injection and debugger protocol targets: one IDE server per process, over the
// injection sessions of a boot VM that has the debugger's library, served on loopback as the
// governor serves it; and sessions that a peer opens on it as the script editor does: the token
// first, then its lines, each awaited until its reply came.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Platform/Net/Net.h"

#include <chrono>
#include <cstddef>
#include <string>

class PublicVM;

namespace StudioFuzzing
{
// Made on the first call: the server, its handler, the boot VM and a settings store whose
// injection time limit is short.
void Start();
GCPtr<PublicVM>& GetBootVM();

// A session from admission to its end. The session is a Prober, so that no line of it stops at
// a breakpoint and waits for a debugger that is not there.
class Session
{
public:
    Session();
    // Closes the connection and serves the server until it has let the session go.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends the bytes and serves the server until the lines they hold have their replies, the
    // server closed the session, or the session's patience ran out.
    void Exchange(const std::string& bytes, std::size_t lines);

private:
    bool AwaitPrompts(std::size_t count);

    Net::TcpStream myStream;
    bool myOpen = false;
    std::string myReceived;
    std::size_t myPrompts = 0;
    std::size_t myExpected = 0;
    std::chrono::steady_clock::time_point myGiveUpAt;
};
} // namespace StudioFuzzing
