#include "NetworkInside.h"

#include "Platform/Http/Http.h"
#include "Platform/Net/Net.h"
#include "Platform/Threads/Threads.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ScriptCallFuzzing
{
namespace
{
constexpr int kPassMilliseconds = 5;
// Connections the peer keeps at a time; the oldest goes first.
constexpr std::size_t kMaxConnections = 64;
// A line and the prompt after it, as the engine's script server answers.
const std::string kReply = "fuzz reply\nooo# ";
// A request's address goes into its answer this far.
constexpr std::size_t kAnsweredAddress = 80;

std::atomic<int> ourPeerPort{0};

bool KeepInside(Net::RouteKind kind, std::string& address, int& port, std::string&)
{
    address = "127.0.0.1";
    port = kind == Net::RouteKind::Connect ? ourPeerPort.load() : 0;
    return true;
}

// A path that names something missing is not found, as on a server; every other one is.
bool AnswerInside(const Http::Request& request, const Http::BodySink& sink, long& status, std::string&)
{
    std::string body = request.myMethod + " " + request.myUrl.substr(0, kAnsweredAddress) + " " +
                       std::to_string(request.myBody.size()) + " bytes\n";
    sink(body.data(), body.size());
    status = request.myUrl.find("missing") == std::string::npos ? 200 : 404;
    return true;
}

void Serve(const std::shared_ptr<Net::TcpListener>& listener)
{
    std::vector<Net::TcpStream> connections;
    char buffer[4096];
    for (;;)
    {
        Net::TcpStream accepted;
        while (listener->Accept(accepted, 0))
        {
            connections.push_back(std::move(accepted));
            if (connections.size() > kMaxConnections)
                connections.erase(connections.begin());
        }
        for (std::size_t i = 0; i < connections.size();)
        {
            int got;
            while ((got = connections[i].Receive(buffer, sizeof buffer, 0)) > 0)
            {
            }
            std::string error;
            bool closed = got == 0 || connections[i].SendSome(kReply.data(), kReply.size(), 0, error) < 0;
            if (closed)
                connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
            else
                i++;
        }
        Threads::Sleep(kPassMilliseconds);
    }
}
} // namespace

void KeepNetworkInside()
{
    auto listener = std::make_shared<Net::TcpListener>();
    std::string error;
    if (!listener->Listen("127.0.0.1", 0, error))
        throw std::runtime_error("the fuzzer's loopback peer cannot listen: " + error);
    ourPeerPort = listener->GetPort();
    Net::SetRoute(&KeepInside);
    Http::SetExchange(&AnswerInside);
    std::thread([listener] { Serve(listener); }).detach();
}
} // namespace ScriptCallFuzzing
