/*
 * Passes the sessions and lines gathered by LineServer to a handler, one session after another in
 * each Update. The lock is released only around Process, so lines can be queued, queues cleared or
 * the handler detached while a line is being handled.
 */
#include "Core/Networking/SockServer.h"

#include <algorithm>

SockServer::SockServer(ProcessInterface* handler, int port, bool secure)
    : LineServer(port, secure), myHandler(handler)
{
}

SockServer::~SockServer()
{
    Shutdown();
}

void SockServer::Update()
{
    // Held for the whole pass: a handler that drops the last other reference (a script making a
    // new server in its place) must not destroy this one under the pass.
    GCPtr<SockServer> self(this);
    MutexLock lock(myLock);
    for (int socket = NextSession(-1); socket != -1 && myHandler; socket = NextSession(socket))
    {
        // Read once per pass: a session that closes while its lines are handled is removed in a
        // later pass.
        SessionState found = mySessionStates[socket];
        if (found == kSessionNew)
        {
            myHandler->OnConnect(socket, self);
            mySessionStates[socket] = kSessionOpen;
        }
        std::vector<std::string>& queue = mySessionLines[socket];
        if (!queue.empty() && myHandler->IsReady(socket))
        {
            // The batch is a member so that ClearQueues, called from within Process, can empty it
            // and end the loop below.
            myBatch = std::move(queue);
            mySessionLines[socket].clear();
            while (!myBatch.empty() && myHandler)
            {
                // Moved out first, since the handler may clear the batch while it still uses the
                // line.
                std::string line = std::move(myBatch.front());
                myBatch.erase(myBatch.begin());
                myReply.clear();
                {
                    Unlocked unlocked(myLock);
                    myHandler->Process(socket, line, myReply, self);
                }
                SendAll(socket, myReply);
            }
        }
        if (found == kSessionClosed)
            RemoveSession(socket);
    }
}

void SockServer::Shutdown()
{
    if (myIsShutDown)
        return;
    myIsShutDown = true;
    StopListening();
    MutexLock lock(myLock);
    // Starts again from the first entry each time, because RemoveSession changes the map.
    while (!mySessionStates.empty())
    {
        int socket = mySessionStates.begin()->first;
        CloseSession(socket);
        RemoveSession(socket);
    }
}

void SockServer::RemoveSession(int socket)
{
    // Update and Shutdown already hold this lock, so the mutex must let its owner take it again.
    MutexLock lock(myLock);
    if (myHandler)
    {
        GCPtr<SockServer> self(this);
        myHandler->OnDisconnect(socket, self);
    }
    Forget(socket);
}

void SockServer::QueueLine(int socket, const std::string& line)
{
    MutexLock lock(myLock);
    std::vector<std::string>& queue = mySessionLines[socket];
    if (std::find(queue.begin(), queue.end(), line) == queue.end())
        queue.push_back(line);
}

void SockServer::ClearQueues(int socket)
{
    MutexLock lock(myLock);
    myBatch.clear();
    mySessionLines[socket].clear();
}
