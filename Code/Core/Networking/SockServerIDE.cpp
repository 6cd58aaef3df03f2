/*
 * Admits sessions by token and runs each admitted line through the handler, sending the reply with
 * the prompt behind it. Update does this under the lock, which it releases only while a line is
 * processed.
 */
#include "Core/Networking/SockServerIDE.h"

#include "Core/Foundation/Exception.h"

#include <vector>

SockServerIDE* SockServerIDE::ourInstance = nullptr;

namespace
{
LineServer::Admission StudioAdmission(const std::string& token)
{
    // A server that runs whatever it is sent is never opened without its key.
    if (token.empty())
        ThrowException("The IDE server needs the studio token.");
    return {token, std::string("\n") + SockServerIDE::kPrompt, SockServerIDE::kRefusal};
}
} // namespace

// StudioAdmission runs before the base is constructed, so an empty token throws before there is
// any server.
SockServerIDE::SockServerIDE(ProcessInterface* handler, int port, bool secure, const std::string& token)
    : LineServer(port, secure, StudioAdmission(token)), myHandler(handler)
{
    ourInstance = this;
}

SockServerIDE::~SockServerIDE()
{
    StopListening();
    // A newer server may have taken the place since; it must stay reachable.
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
            // Moved to a local list, so lines that arrive while the lock is released cannot
            // disturb the loop; they wait for the next pass.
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
        // Comes after the lines, so what a session sent before closing can still run.
        if (found == kSessionClosed)
        {
            myHandler->OnDisconnect(socket);
            Forget(socket);
        }
    }
}
