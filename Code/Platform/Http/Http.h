// One HTTP request at a time, plain HTTP only. Backend: libcurl. The body arrives in pieces as
// the server sends it; credentials are offered only when the server asks for them, and a
// request can be cancelled from another thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Http
{
struct Request
{
    std::string myMethod = "GET";
    // "http://" followed by host, optional ":port" and path.
    std::string myUrl;
    std::vector<std::string> myHeaders;
    std::string myBody;
    std::string myUserAgent;
    std::string myUser;
    std::string myPassword;
};

using BodySink = std::function<void(const char* bytes, std::size_t count)>;

// True with the final status when the exchange completed (any status); false with the
// reason when it failed or was cancelled.
bool Perform(const Request& request, const BodySink& sink, const std::atomic<bool>* cancel, long& status,
             std::string& error);

// Test seam: while an exchange is set, every request goes to it in place of the network, and
// what it returns is the request's outcome, as Perform gives it (a fuzzer answers the engine's
// requests itself this way). Read by every thread that performs a request.
using Exchange = bool (*)(const Request& request, const BodySink& sink, long& status, std::string& error);
void SetExchange(Exchange exchange);

// Whether the text is a host name or dotted address with an optional ":port", and nothing else.
bool IsServerName(const std::string& text);
} // namespace Http
