// A peer on the loopback interface for the server and client tests: a plain TCP connection that
// sends text and reads until a marker arrives, and a helper that keeps a main-thread update
// going until a condition holds. Every wait is bounded, so a fault fails a test, never hangs it.
#pragma once

#include "Platform/Net/Net.h"
#include "Platform/Threads/Threads.h"

#include <chrono>
#include <functional>
#include <string>

namespace Testing
{
// A guard against hangs, not a measure: every wait ends as soon as its event comes, so only a
// fault waits this long, and a busy machine's slow start of a child still fits.
inline constexpr int kPatienceMilliseconds = 30000;

// Calls step until done answers true; false when the patience ran out first.
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
                      int patienceMilliseconds = kPatienceMilliseconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMilliseconds);
    for (;;)
    {
        if (step)
            step();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        Threads::Sleep(1);
    }
}

class LoopbackPeer
{
public:
    bool Connect(int port)
    {
        std::string error;
        return myStream.Connect("127.0.0.1", port, error);
    }
    // Connects to an IDE server and is admitted with the token: true once the server answered
    // the token line with its prompt.
    bool ConnectWithToken(int port, const std::string& token)
    {
        const std::string prompt = "\nooo# ";
        return Connect(port) && Send(token + "\n") && ReadUntil(prompt) == prompt;
    }
    bool Send(const std::string& text)
    {
        std::string error;
        return myStream.SendAll(text.data(), text.size(), error);
    }
    // Reads until the received text holds the marker or the step-and-wait loop gives up; calls
    // step between reads (the server's update). Returns and removes the text up to and with the
    // marker, or everything read when it never came.
    std::string ReadUntil(const std::string& marker, const std::function<void()>& step = nullptr,
                          int patienceMilliseconds = kPatienceMilliseconds)
    {
        PumpUntil(
            [&]
            {
                if (step)
                    step();
                ReadSome(1);
            },
            [&] { return myReceived.find(marker) != std::string::npos || myClosed; }, patienceMilliseconds);
        std::size_t at = myReceived.find(marker);
        std::string taken = at == std::string::npos ? myReceived : myReceived.substr(0, at + marker.size());
        myReceived.erase(0, taken.size());
        return taken;
    }
    // Whatever arrives within the time.
    std::string ReadFor(int milliseconds, const std::function<void()>& step = nullptr)
    {
        PumpUntil(
            [&]
            {
                if (step)
                    step();
                ReadSome(1);
            },
            [] { return false; }, milliseconds);
        std::string taken = myReceived;
        myReceived.clear();
        return taken;
    }
    bool IsClosedByPeer(const std::function<void()>& step = nullptr)
    {
        PumpUntil(
            [&]
            {
                if (step)
                    step();
                ReadSome(1);
            },
            [&] { return myClosed; });
        return myClosed;
    }
    void Close() { myStream.Close(); }
    Net::TcpStream& Stream() { return myStream; }

private:
    void ReadSome(int timeoutMilliseconds)
    {
        if (myClosed)
            return;
        char buffer[4096];
        int got = myStream.Receive(buffer, sizeof(buffer), timeoutMilliseconds);
        if (got == 0)
            myClosed = true;
        else if (got > 0)
            myReceived.append(buffer, static_cast<std::size_t>(got));
    }

    Net::TcpStream myStream;
    std::string myReceived;
    bool myClosed = false;
};
} // namespace Testing
