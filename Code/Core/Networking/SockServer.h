// The line server of scripts and of the visual broadcast: every line a session sends goes to
// the handler on the main thread, and the handler's reply is sent back exactly as written.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Networking/LineServer.h"

#include <string>
#include <vector>

class SockServer : public GCObject, public LineServer
{
public:
    class ProcessInterface : public GCObject
    {
    public:
        virtual void OnConnect(int socket, GCPtr<SockServer>& server) = 0;
        virtual void Process(int socket, const std::string& line, std::string& reply,
                             GCPtr<SockServer>& server) = 0;
        virtual bool IsReady(int socket) { return true; }
        virtual void OnDisconnect(int socket, GCPtr<SockServer>& server) = 0;
    };

    // The handler must outlive the server. A negative port takes port and security from the
    // settings.
    SockServer(ProcessInterface* handler, int port, bool secure);
    ~SockServer() override;

    // Main thread: announces new sessions, hands over their lines, removes closed sessions.
    void Update();
    // Closes every session (the handler hears of each) and stops listening.
    void Shutdown();
    // Puts a line in the session's queue unless an equal one waits there already.
    void QueueLine(int socket, const std::string& line);
    // Drops the session's waiting lines and the rest of the batch being processed.
    void ClearQueues(int socket);
    // The handler is going: nothing more is handed to it.
    void DetachHandler() { myHandler = nullptr; }

private:
    void RemoveSession(int socket);

    ProcessInterface* myHandler;
    std::string myReply;
    std::vector<std::string> myBatch;
    bool myIsShutDown = false;
};
