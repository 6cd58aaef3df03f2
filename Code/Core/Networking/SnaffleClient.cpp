/*
 * Runs one HTTP request at a time on a worker thread. RequestGet and RequestSend prepare it on the
 * caller's thread, Work performs it and appends the body to myResponse, and TakeResponse hands
 * over what has arrived. myStateLock guards the response and the busy flag.
 */
#include "Core/Networking/SnaffleClient.h"

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Trace.h"

namespace
{
constexpr int kNotFound = 404;
} // namespace

SnaffleClient::SnaffleClient(const std::string& server)
{
    // Other statuses than 200 must come back from Perform as numbers, so that Work can recognize a
    // 404.
    myThrowOnHttpError = false;
    myResponse.reserve(65536);
    Connect(kUserAgent, server, GetConfigString("http_user", kDefaultUser),
            GetConfigString("http_password", kDefaultPassword));
}

SnaffleClient::~SnaffleClient()
{
    // A request still running is cut short rather than waited for until the server is done.
    myCancel = true;
    myWorker.Stop();
}

bool SnaffleClient::Start()
{
    {
        MutexLock lock(myStateLock);
        // Set before the worker starts; set afterwards, it could overwrite the false of a request
        // that has already finished.
        myIsBusy = true;
    }
    myWorker.Start(this, &SnaffleClient::Work);
    return true;
}

bool SnaffleClient::RequestGet(const std::string& path)
{
    // This also protects myRequest, which the worker reads while a request runs.
    if (IsBusy())
        return false;
    if (!IsConnected())
        Reconnect();
    SendGet(path, true);
    return Start();
}

bool SnaffleClient::RequestSend(const std::string& path, const std::string& boundary, const void* data,
                                unsigned size)
{
    if (IsBusy())
        return false;
    if (!IsConnected())
        Reconnect();
    BeginPost(path, boundary, data, size);
    return Start();
}

void SnaffleClient::Work()
{
    myError = 0;
    int error = 0;
    try
    {
        MutexLock lock(myConnectionLock);
        long status = Perform(
            [this](const char* bytes, std::size_t count)
            {
                MutexLock state(myStateLock);
                myResponse.append(bytes, count);
            },
            &myCancel);
        // A 404 is stored as -404, while another status, such as 500, leaves 0.
        error = status == kNotFound ? -kNotFound : 0;
    }
    catch (const std::exception& failure)
    {
        // The request ends here; the next one connects again with the reconnection pair.
        TraceRelease("%s\n", failure.what());
        error = kTransportError;
        myConnected = false;
    }
    // Stored before the busy flag falls, so a caller that sees the client idle finds the final
    // result.
    myError = error;
    MutexLock state(myStateLock);
    myIsBusy = false;
}

std::string SnaffleClient::TakeResponse(double timeout)
{
    {
        MutexLock lock(myStateLock);
        if (!IsConnected() && myResponse.empty() && !myIsBusy)
            return "";
    }
    double start = GetHighResolutionTime();
    for (;;)
    {
        std::string taken;
        bool busy;
        {
            MutexLock lock(myStateLock);
            // Text and flag are read under one lock: an empty text with busy false then proves
            // that no last piece was missed.
            taken.swap(myResponse);
            busy = myIsBusy;
        }
        if (!taken.empty())
            return taken;
        // Nothing more can come once the request has ended (or when none was made), however
        // long the caller would wait.
        if (!busy)
            return "";
        // A negative timeout waits until data comes or the request ends; zero returns after one
        // look.
        if (timeout >= 0 && GetHighResolutionTime() - start >= timeout)
            return "";
        Threads::Sleep(1);
    }
}

bool SnaffleClient::IsBusy()
{
    MutexLock lock(myStateLock);
    return myIsBusy;
}
