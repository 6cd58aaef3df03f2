// The script injection and debugger server: like SockServer, but every reply is followed by a
// line feed and the prompt "ooo# ", also an empty one. The governor makes one in studio mode;
// the script debugger reaches it through Instance.
//
// Every line it takes runs as script, so a session is taken only once its first line is the
// studio token (StudioToken.h): that line is answered like an empty reply, anything else, or no
// line within the admission time (LineServer.h), with kRefusal, and the connection is closed then.
// The handler hears only of admitted sessions.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Networking/LineServer.h"

#include <string>

class SockServerIDE : public GCObject, public LineServer
{
public:
    class ProcessInterface
    {
    public:
        virtual void OnConnect(int socket) = 0;
        virtual void Process(int socket, const std::string& line, std::string& reply) = 0;
        virtual bool IsReady(int socket) { return true; }
        virtual void OnDisconnect(int socket) = 0;

    protected:
        ~ProcessInterface() = default;
    };

    static constexpr const char* kPrompt = "ooo# ";
    static constexpr const char* kRefusal =
        "Session refused: its first line must be the studio token, which the engine writes at each "
        "studio start to Tarvolin/injection.token in the user's data folder.\n";

    // A negative port takes "injection_listen_port" and "injection_secure" from the settings. The
    // token must not be empty.
    SockServerIDE(ProcessInterface* handler, int port, bool secure, const std::string& token);
    ~SockServerIDE() override;

    void Update();

    // The newest IDE server, or null.
    static SockServerIDE* Instance() { return ourInstance; }

private:
    ProcessInterface* myHandler;
    static SockServerIDE* ourInstance;
};
