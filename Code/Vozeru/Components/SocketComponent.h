// The "Socket" script component: an agent's script runs a line server, talks to a line server
// as a client, or fetches from and posts to a web server. Whichever it makes fills the agent's
// one socket part slot, replacing (and so destroying) what was there. Lines that reach an agent's
// server arrive as "SystemRecieve" with the line as its argument.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/Networking/SockServer.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptHandlerBase.h"

#include <string>
#include <vector>

class ContainerAgent;
class SockClient;

// The server part of an agent: delivers every line to the agent. Every live one is listed, so
// that the governor's tick serves its server.
class ServerProcess : public SockServer::ProcessInterface
{
public:
    explicit ServerProcess(const GCPtr<ContainerAgent>& agent);
    ~ServerProcess() override;

    void OnConnect(int, GCPtr<SockServer>&) override {}
    void Process(int socket, const std::string& line, std::string& reply, GCPtr<SockServer>& server) override;
    void OnDisconnect(int, GCPtr<SockServer>&) override {}

    GCPtr<ContainerAgent> myAgent;
    GCPtr<SockServer> myServer;
    PublicVM::Message myMessage;

    static std::vector<ServerProcess*> ourLive;
};

class SocketComponent : public ScriptHandlerBase
{
public:
    // Reserves the agent part slot; built at start-up, before any agent exists.
    SocketComponent();

    void Register() override;
    const std::string& GetName() override;

    // The calling agent's client; null when the running script is no container agent (the boot
    // script) or the agent holds no client.
    static GCPtr<SockClient> FindCallerClient();
    // Serves every server that scripts made, once, on the main thread; lines that reached them
    // go to their agents as "SystemRecieve". A server that throws does not keep the others
    // from their turn: the first exception is thrown again when all had it.
    static void UpdateServers();

    static int CreateServer(lua_State* L);
    static int CreateClient(lua_State* L);
    static int Connect(lua_State* L);
    static int IsConnected(lua_State* L);
    static int Disconnect(lua_State* L);
    static int Inject(lua_State* L);
    static int Recieve(lua_State* L);
    static int HttpCreate(lua_State* L);
    static int HttpRequestRecieve(lua_State* L);
    static int HttpRecieve(lua_State* L);
    static int HttpComplete(lua_State* L);
    static int HttpError(lua_State* L);
    static int HttpRequestSend(lua_State* L);

    static inline int ourPartId = -1;
};
