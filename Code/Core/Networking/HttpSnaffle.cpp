/*
 * Builds one HTTP request at a time and runs it. Connect checks and stores the server, agent and
 * credentials; SendGet or BeginPost then fills myRequest through Prepare, and Perform sends it.
 * Failures found on the way leave as an Error::Wobbly thrown by Throw.
 */
#include "Core/Networking/HttpSnaffle.h"

#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace InstallLib
{
namespace Error
{
Wobbly::Wobbly(const char* message)
{
    std::size_t length = std::min(std::strlen(message), sizeof(myMessage) - 1);
    std::memcpy(myMessage, message, length);
    myMessage[length] = '\0';
}
} // namespace Error

void Throw(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char message[1024];
    VFormat(message, sizeof(message), format, arguments);
    va_end(arguments);
    throw Error::Wobbly(message);
}

void HttpSnaffle::Connect(const std::string& agent, const std::string& server, const std::string& user,
                          const std::string& password)
{
    // Cleared first, so that a refused server name leaves the object unconnected and Prepare
    // throws until a later Connect succeeds.
    myConnected = false;
    myServer = server;
    myAgent = agent;
    if (!Http::IsServerName(server))
        Throw("Failed to open HTTP connection - \"%s\" is no server name", server.c_str());
    myUser = user;
    myPassword = password;
    myConnected = true;
}

void HttpSnaffle::Reconnect()
{
    Connect(myAgent, myServer, GetConfigString("http_reconnect_user", kDefaultReconnectUser),
            GetConfigString("http_reconnect_password", kDefaultReconnectPassword));
}

void HttpSnaffle::Prepare(const std::string& method, std::string path)
{
    if (!myConnected)
        Throw("Failed to open HTTP request to %s - not connected", myServer.c_str());
    if (path.empty() || path[0] != '/')
        path.insert(0, "/");
    // The path goes into the request line as it is; a line end or blank there would start a
    // header or end the line.
    for (char c : path)
    {
        // Without the cast, bytes from 128 up would be negative where char is signed and be
        // refused as control characters.
        if (static_cast<unsigned char>(c) <= ' ' || c == 127)
            Throw("Failed to open HTTP request to %s - the path holds a control character or blank",
                  myServer.c_str());
    }
    // Starting from an empty request drops the headers and body of the previous one, so callers
    // add theirs after Prepare.
    myRequest = Http::Request();
    myRequest.myMethod = method;
    myRequest.myUrl = "http://" + myServer + path;
    myRequest.myUserAgent = myAgent;
    myRequest.myUser = myUser;
    myRequest.myPassword = myPassword;
}

void HttpSnaffle::SendGet(std::string path, bool noCache)
{
    Prepare("GET", std::move(path));
    if (noCache)
    {
        myRequest.myHeaders.push_back("Pragma: no-cache");
        myRequest.myHeaders.push_back("Cache-Control: no-cache");
    }
}

void HttpSnaffle::BeginPost(std::string path, const std::string& boundary, const void* data, unsigned size)
{
    // The boundary becomes part of a header, where a line end would start another header.
    for (char c : boundary)
    {
        if (c == '\r' || c == '\n')
            Throw("Failed to add no-cache headers in request to %s - the boundary holds a line end",
                  myServer.c_str());
    }
    Prepare("POST", std::move(path));
    myRequest.myHeaders.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
    // The whole body goes at once; no server here answers "100 Continue" first.
    myRequest.myHeaders.push_back("Expect:");
    // The body is copied with its explicit size: zero bytes survive, and the caller may release
    // its buffer once this returns.
    myRequest.myBody.assign(static_cast<const char*>(data), size);
}

long HttpSnaffle::Perform(const Http::BodySink& sink, const std::atomic<bool>* cancel)
{
    long status = 0;
    std::string error;
    if (!Http::Perform(myRequest, sink, cancel, status, error))
        Throw("Reading data from server failed - %s", error.c_str());
    // The status is judged after the transfer, so the sink may already have been given the body of
    // an error answer when this throws.
    if (myThrowOnHttpError && status != 200)
        Throw("Server returned error %d", static_cast<int>(status));
    return status;
}
} // namespace InstallLib
