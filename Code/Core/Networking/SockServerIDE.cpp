#include "Core/Networking/SockServerIDE.h"

#include <vector>

SockServerIDE* SockServerIDE::ourInstance = nullptr;

SockServerIDE::SockServerIDE(ProcessInterface* handler, int port, bool secure)
    : LineServer(port, secure), myHandler(handler)
{
    ourInstance = this;
}

SockServerIDE::~SockServerIDE()
{
    StopListening();
    if (ourInstance == this)
        ourInstance = nullptr;
}

void SockServerIDE::Update()
{
    MutexLock lock(myLock);
    for (int socket = NextSession(-1); socket != -1; socket = NextSession(socket))
    {
        SessionState found = mySessionStates[socket];
        if (found == kSessionNew)
        {
            myHandler->OnConnect(socket);
            mySessionStates[socket] = kSessionOpen;
        }
        std::vector<std::string>& queue = mySessionLines[socket];
        if (!queue.empty() && myHandler->IsReady(socket))
        {
            std::vector<std::string> lines = std::move(queue);
            mySessionLines[socket].clear();
            for (const std::string& line : lines)
            {
                std::string reply;
                {
                    Unlocked unlocked(myLock);
                    myHandler->Process(socket, line, reply);
                }
                SendAll(socket, reply + "\n" + kPrompt);
            }
        }
        if (found == kSessionClosed)
        {
            myHandler->OnDisconnect(socket);
            Forget(socket);
        }
    }
}
