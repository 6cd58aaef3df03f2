// Fuzzed HTTP replies from a loopback server of the fuzzer's own, read by the scripts' HTTP
// client: a reply gives its status and a body no longer than what the server sent, or the
// client's error; never a crash, never a wait beyond the client's own time limits.
#include "Core/Networking/HttpSnaffle.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace
{
int ourPort = 0;
std::mutex ourLock;
std::string ourReply;

// Answers every connection with the reply of the input being run, after its request.
void Serve(int listener)
{
    for (;;)
    {
        int session = accept(listener, nullptr, nullptr);
        if (session < 0)
            continue;
        std::string request;
        char buffer[4096];
        pollfd ready{session, POLLIN, 0};
        while (request.find("\r\n\r\n") == std::string::npos && poll(&ready, 1, 1000) > 0)
        {
            ssize_t got = recv(session, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        std::string reply;
        {
            std::lock_guard<std::mutex> hold(ourLock);
            reply = ourReply;
        }
        send(session, reply.data(), reply.size(), MSG_NOSIGNAL);
        shutdown(session, SHUT_WR);
        close(session);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0)
        std::abort();
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    ourPort = ntohs(address.sin_port);
    std::thread(Serve, listener).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::lock_guard<std::mutex> hold(ourLock);
        ourReply.assign(reinterpret_cast<const char*>(data), size);
    }
    std::size_t received = 0;
    try
    {
        InstallLib::HttpSnaffle client;
        client.Connect("fuzz", "127.0.0.1:" + std::to_string(ourPort), "", "");
        client.SendGet("/reply", true);
        client.Perform([&](const char*, std::size_t count) { received += count; }, nullptr);
    }
    catch (const InstallLib::Error::Wobbly&)
    {
    }
    // Chunked and compressed bodies are decoded, so the body may not outgrow the reply many times.
    if (received > size * 1024 + 1024)
        std::abort();
    return 0;
}
