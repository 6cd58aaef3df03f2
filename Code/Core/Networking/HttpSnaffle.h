// The HTTP protocol layer of the script sockets: a connection to one server with a user name and
// password, GET requests without caching and POST requests of multipart form data whose body the
// caller builds. Failures throw InstallLib::Error::Wobbly.
#pragma once

#include "Platform/Http/Http.h"

#include <atomic>
#include <exception>
#include <string>

namespace InstallLib
{
namespace Error
{
class Wobbly : public std::exception
{
public:
    explicit Wobbly(const char* message);
    const char* what() const noexcept override { return myMessage; }

private:
    char myMessage[1024];
};
} // namespace Error

// Formats (cut to 1023 characters) and throws a Wobbly.
[[noreturn]] void Throw(const char* format, ...) __attribute__((format(printf, 1, 2)));

class HttpSnaffle
{
public:
    // The credential pairs are settings: "http_user" and "http_password" for the first
    // connection, "http_reconnect_user" and "http_reconnect_password" for every reconnection.
    static constexpr const char* kDefaultUser = "kiv";
    static constexpr const char* kDefaultPassword = "zol";
    static constexpr const char* kDefaultReconnectUser = "quiet_harbours";
    static constexpr const char* kDefaultReconnectPassword = "mossy_lanterns";

    virtual ~HttpSnaffle() = default;

    // The server is a host name or address with an optional ":port" (80 without it).
    void Connect(const std::string& agent, const std::string& server, const std::string& user,
                 const std::string& password);
    void Reconnect();
    bool IsConnected() const { return myConnected; }
    // Prepares the request that Perform sends; a path without a leading "/" gets one.
    void SendGet(std::string path, bool noCache);
    void BeginPost(std::string path, const std::string& boundary, const void* data, unsigned size);
    // Runs the prepared request, handing the body over as it arrives; returns the status.
    long Perform(const Http::BodySink& sink, const std::atomic<bool>* cancel);
    // The request line's path of the prepared request, for tests and traces.
    const Http::Request& GetRequest() const { return myRequest; }

protected:
    std::string myServer;
    std::string myAgent;
    std::atomic<bool> myConnected{false};
    bool myThrowOnHttpError = false;

private:
    void Prepare(const std::string& method, std::string path);

    std::string myUser;
    std::string myPassword;
    Http::Request myRequest;
};
} // namespace InstallLib
