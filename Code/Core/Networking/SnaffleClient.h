// The HTTP client that scripts own: each request runs on a worker thread that collects the
// response body for the main thread to take in pieces. One request at a time.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Networking/HttpSnaffle.h"
#include "Core/Networking/Thread.h"

#include <atomic>
#include <string>

class SnaffleClient : public GCObject, public InstallLib::HttpSnaffle
{
public:
    static constexpr const char* kUserAgent = "wendax";
    // myError of a request that failed before the server answered.
    static constexpr int kTransportError = -1;

    // Connects with the first credential pair; a bad server name throws.
    explicit SnaffleClient(const std::string& server);
    ~SnaffleClient() override;

    // False while a request runs; otherwise the request starts.
    bool RequestGet(const std::string& path);
    bool RequestSend(const std::string& path, const std::string& boundary, const void* data, unsigned size);
    // The response bytes that arrived since the last call; waits for the first up to the
    // timeout (negative: without limit) while a request runs, and not at all when none does.
    std::string TakeResponse(double timeout);
    bool IsBusy();
    int GetError() const { return myError; }

    void Work();

private:
    bool Start();

    Win32Mutex myConnectionLock;
    Thread<SnaffleClient> myWorker;
    Win32Mutex myStateLock;
    bool myIsBusy = false;
    std::atomic<int> myError{0};
    std::string myResponse;
    std::atomic<bool> myCancel{false};
};
