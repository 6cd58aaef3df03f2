/*
 * Lets an agent's script make a line server, a line client or a web client and drive it through
 * the agent's part slot. The functions that use a part look it up by the type they need, and a
 * missing line client raises a script error where a missing web client is only traced. Lines come
 * in the other way: UpdateServers runs the live servers, and ServerProcess::Process passes a line
 * on to its agent as a message. That pass depends on ServerProcess::ourLive, which the constructor
 * and destructor of ServerProcess keep up to date.
 */
#include "Vozeru/Components/SocketComponent.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/Networking/Bin.h"
#include "Core/Networking/SnaffleClient.h"
#include "Core/Networking/SockClient.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Core/VM/VM.h"
#include "Vozeru/ContainerAgent/CallingAgent.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace
{
const char* const kPartMissing = "Socket part not found";
const char* const kInvalidSnaffle = "Severe Error: Invalid snaffle";

// The slot may be empty or hold another kind of part, such as a web client when a line client is
// asked for, so callers must test the result with IsValid.
template <class Part>
GCPtr<Part> FindPart()
{
    GCPtr<Part> part;
    CallingAgent()->myContainer.GetPart(SocketComponent::ourPartId, part);
    return part;
}

void StorePart(const GCPtr<GCObject>& part)
{
    // The id is -1 until the component's constructor reserves one, and no part may be stored under
    // -1.
    if (SocketComponent::ourPartId < 0)
        ScriptError("Socket parts have no slot: the component was built after the first part was added.");
    CallingAgent()->myContainer.AddPart(part, SocketComponent::ourPartId);
}

void RequireType(lua_State* L, int index, int type)
{
    // The index counts from 0 and Lua's stack from 1, hence the + 1. The type must match exactly:
    // the string "80" is not taken for a number.
    if (index + 1 > lua_gettop(L) || lua_type(L, index + 1) != type)
        ScriptError(kInvalidArgument, index + 1);
}

std::string Text(lua_State* L, int index)
{
    RequireType(L, index, LUA_TSTRING);
    // The length is passed along so that zero bytes inside the text survive.
    return std::string(lua_tostring(L, index + 1), lua_strlen(L, index + 1));
}

// Whole numbers toward zero; a number no int can hold becomes -1, which names no port.
int Whole(lua_State* L, int index)
{
    RequireType(L, index, LUA_TNUMBER);
    double value = std::trunc(lua_tonumber(L, index + 1));
    // The test is negated so that a NaN, which fails both comparisons, also gives -1. For example,
    // 80.9 becomes 80 and 3000000000 becomes -1.
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()))
        return -1;
    return static_cast<int>(value);
}

double NumberArgument(lua_State* L, int index)
{
    RequireType(L, index, LUA_TNUMBER);
    return lua_tonumber(L, index + 1);
}

int PushFlag(lua_State* L, bool flag)
{
    // Lua takes the number 0 for true, so a failure has to be pushed as a real false.
    if (flag)
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 1;
}

int PushText(lua_State* L, const std::string& text)
{
    // An empty text gives the script no result at all, not an empty string.
    if (text.empty())
        return 0;
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

SockClient& RequireClient()
{
    // The returned reference stays good after this local pointer is gone because the agent's slot
    // still holds the client; it must not be kept once the slot is filled anew.
    GCPtr<SockClient> client = FindPart<SockClient>();
    if (!client.IsValid())
        ScriptError("%s", kPartMissing);
    return *client;
}
} // namespace

// Plain pointers that own nothing: an entry is good only because the destructor takes it out.
std::vector<ServerProcess*> ServerProcess::ourLive;

ServerProcess::ServerProcess(const GCPtr<ContainerAgent>& agent)
    : myAgent(agent), myMessage(GCPtr<VM>(agent), FixedString("SystemRecieve"))
{
    ourLive.push_back(this);
}

ServerProcess::~ServerProcess()
{
    ourLive.erase(std::remove(ourLive.begin(), ourLive.end(), this), ourLive.end());
    // The server can outlive this object, since UpdateServers holds its own pointers during a
    // pass. Detaching keeps it from calling a handler that is gone.
    if (myServer.IsValid())
        myServer->DetachHandler();
    myServer.Reset();
}

void ServerProcess::Process(int, const std::string& line, std::string&, GCPtr<SockServer>&)
{
    lua_State* L = VM::ourState;
    if (!L || !myAgent.IsValid())
        return;
    // The line crosses the Lua stack only to become a script value, and the pop leaves the stack
    // as it was found.
    lua_pushlstring(L, line.data(), line.size());
    ScriptValue argument;
    argument.Assign(CoreGetValue(L, -1), true);
    lua_pop(L, 1);
    myMessage.myArguments.push_back(argument);
    try
    {
        PublicVM::Message::SendIfHandled(&myMessage, false, PublicVM::ourNoValues);
    }
    catch (...)
    {
        // One message object serves all lines, so its argument must go on the failing path too;
        // otherwise the next line would arrive as the second argument.
        myMessage.myArguments.clear();
        throw;
    }
    myMessage.myArguments.clear();
}

SocketComponent::SocketComponent()
{
    PartContainer<ContainerAgent>::ReserveId(ourPartId);
}

const std::string& SocketComponent::GetName()
{
    static const std::string name = "Socket";
    return name;
}

void SocketComponent::Register()
{
    RegisterFunction("CreateServer", CreateServer);
    RegisterFunction("CreateClient", CreateClient);
    RegisterFunction("Connect", Connect);
    RegisterFunction("IsConnected", IsConnected);
    RegisterFunction("Disconnect", Disconnect);
    RegisterFunction("Inject", Inject);
    RegisterFunction("Recieve", Recieve);
    RegisterFunction("HttpCreate", HttpCreate);
    RegisterFunction("HttpRequestRecieve", HttpRequestRecieve);
    RegisterFunction("HttpRecieve", HttpRecieve);
    RegisterFunction("HttpComplete", HttpComplete);
    RegisterFunction("HttpError", HttpError);
    RegisterFunction("HttpRequestSend", HttpRequestSend);
}

GCPtr<SockClient> SocketComponent::FindCallerClient()
{
    GCPtr<SockClient> client;
    GCPtr<ContainerAgent> agent = VM::GetCurrentAs<ContainerAgent>();
    // The agent is tested here because a script without a container agent may call, where FindPart
    // relies on there being one.
    if (agent.IsValid() && ourPartId >= 0)
        agent->myContainer.GetPart(ourPartId, client);
    return client;
}

void SocketComponent::UpdateServers()
{
    // A line's script may make or end servers, its own included: the pass is over the servers
    // there were when it began, each kept alive for it.
    std::vector<GCPtr<SockServer>> servers;
    for (ServerProcess* process : ServerProcess::ourLive)
    {
        // A process is listed from its constructor on, before CreateServer has given it a server.
        if (process->myServer.IsValid())
            servers.push_back(process->myServer);
    }
    std::exception_ptr failure;
    for (const GCPtr<SockServer>& server : servers)
    {
        try
        {
            server->Update();
        }
        catch (...)
        {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

int SocketComponent::CreateServer(lua_State* L)
{
    CheckArgCount(1);
    int port = Whole(L, 0);
    GCPtr<ContainerAgent> agent = CallingAgent();
    // The process comes first because the server needs it as its handler. The slot is filled last,
    // so if the server cannot be made the agent keeps the part it had.
    GCPtr<ServerProcess> process(new ServerProcess(agent));
    process->myServer = GCPtr<SockServer>(new SockServer(process.Get(), port, false));
    StorePart(GCPtr<GCObject>(process));
    return 0;
}

int SocketComponent::CreateClient(lua_State* L)
{
    static const int kCounts[] = {1, 2};
    int count = CheckArgCountOneOf(kCounts, 2);
    int port = Whole(L, 0);
    // A missing address and an empty one mean the same: the loopback address.
    std::string address = count == 2 ? Text(L, 1) : std::string();
    if (address.empty())
        address = "127.0.0.1";
    StorePart(GCPtr<GCObject>(new SockClient(port, address)));
    return 0;
}

int SocketComponent::Connect(lua_State* L)
{
    CheckArgCount(0);
    // This stands outside the try block, so a missing client is an error, while a connection that
    // fails is traced and returned as false.
    SockClient& client = RequireClient();
    try
    {
        client.Connect(false);
    }
    catch (const Exception& error)
    {
        TraceRelease("%s", error.what());
        return PushFlag(L, false);
    }
    return PushFlag(L, true);
}

int SocketComponent::IsConnected(lua_State* L)
{
    CheckArgCount(0);
    return PushFlag(L, RequireClient().IsConnected());
}

int SocketComponent::Disconnect(lua_State*)
{
    CheckArgCount(0);
    RequireClient().Disconnect(false);
    return 0;
}

int SocketComponent::Inject(lua_State* L)
{
    CheckArgCount(2);
    std::string text = Text(L, 0);
    double wait = NumberArgument(L, 1);
    SockClient& client = RequireClient();
    try
    {
        // The sign of the wait picks the behaviour. Above 0 the call sends and returns the reply,
        // or nothing if that is empty; at 0 it sends and returns 0; below 0 it also returns 0, but
        // gives Send true as its last argument.
        client.Send(text, false, wait < 0);
        if (wait > 0)
            return PushText(L, client.WaitForReply(wait));
    }
    catch (const Exception& error)
    {
        TraceRelease("%s", error.what());
        return PushFlag(L, false);
    }
    lua_pushnumber(L, 0);
    return 1;
}

int SocketComponent::Recieve(lua_State* L)
{
    CheckArgCount(2);
    // Called for its type check alone: the first argument must be a string, but its text plays no
    // part in the wait.
    Text(L, 0);
    double wait = NumberArgument(L, 1);
    SockClient& client = RequireClient();
    std::string reply;
    try
    {
        reply = client.WaitForReply(wait);
    }
    catch (const Exception& error)
    {
        // A failed wait is raised as a script error here, whereas Inject returns false for it.
        ScriptError("%s", error.what());
    }
    return PushText(L, reply);
}

int SocketComponent::HttpCreate(lua_State* L)
{
    static const int kCounts[] = {1, 2};
    CheckArgCountOneOf(kCounts, 2);
    std::string server = Text(L, 0);
    if (server.empty())
        ScriptError("Invalid server %s.", server.c_str());
    try
    {
        StorePart(GCPtr<GCObject>(new SnaffleClient(server)));
    }
    catch (const std::exception& error)
    {
        // The slot keeps what it held; the reason goes to the trace only.
        TraceRelease("%s\n", error.what());
    }
    return 0;
}

int SocketComponent::HttpRequestRecieve(lua_State* L)
{
    CheckArgCount(1);
    std::string path = Text(L, 0);
    GCPtr<SnaffleClient> http = FindPart<SnaffleClient>();
    if (!http.IsValid())
    {
        TraceRelease("%s", kInvalidSnaffle);
        return 0;
    }
    try
    {
        // The script gets 1 only if the request was accepted. A refusal, an exception and a
        // missing web client all return nothing; the body is fetched later through HttpRecieve.
        if (http->RequestGet(path))
            return PushFlag(L, true);
    }
    catch (const std::exception& error)
    {
        TraceRelease("%s", error.what());
    }
    return 0;
}

int SocketComponent::HttpRecieve(lua_State* L)
{
    CheckArgCount(1);
    double timeout = NumberArgument(L, 0);
    GCPtr<SnaffleClient> http = FindPart<SnaffleClient>();
    if (!http.IsValid())
    {
        TraceRelease("%s", kInvalidSnaffle);
        return 0;
    }
    // Zero, negative and NaN timeouts all end here, before the response is touched.
    if (!(timeout > 0))
        return 0;
    std::string body;
    try
    {
        body = http->TakeResponse(timeout);
    }
    catch (const std::exception& error)
    {
        ScriptError("%s", error.what());
    }
    if (body.empty())
        return 0;
    GCPtr<Bin> bin(new Bin);
    bin->Append(body.data(), static_cast<int>(body.size()));
    UserDataTypeHandler<GCPtr<Bin>>::Push(L, bin);
    return 1;
}

int SocketComponent::HttpComplete(lua_State* L)
{
    GCPtr<SnaffleClient> http = FindPart<SnaffleClient>();
    if (!http.IsValid())
    {
        TraceRelease("%s", kInvalidSnaffle);
        // A missing web client looks the same as a busy one to the script; HttpError answers -1 in
        // this case.
        return PushFlag(L, false);
    }
    return PushFlag(L, !http->IsBusy());
}

int SocketComponent::HttpError(lua_State* L)
{
    GCPtr<SnaffleClient> http = FindPart<SnaffleClient>();
    if (!http.IsValid())
    {
        TraceRelease("%s", kInvalidSnaffle);
        lua_pushnumber(L, -1);
        return 1;
    }
    lua_pushnumber(L, http->GetError());
    return 1;
}

int SocketComponent::HttpRequestSend(lua_State* L)
{
    CheckArgCount(3);
    std::string path = Text(L, 0);
    std::string boundary = Text(L, 1);
    GCPtr<Bin>* data = nullptr;
    // This index counts from 0, so 2 is the third argument.
    UserDataTypeHandler<GCPtr<Bin>>::GetArgument(L, 2, data);
    GCPtr<SnaffleClient> http = FindPart<SnaffleClient>();
    if (!http.IsValid())
    {
        TraceRelease("%s", kInvalidSnaffle);
        return 0;
    }
    // The script's value can be a Bin pointer that holds nothing, so it is tested before use. The
    // web client is looked up first: without one, an empty pointer raises no error.
    if (!data->IsValid())
        ThrowException("Bad GCPtr dereference");
    Bin& bin = **data;
    try
    {
        if (http->RequestSend(path, boundary, bin.myData, static_cast<unsigned>(bin.myLength)))
            return PushFlag(L, true);
    }
    catch (const std::exception& error)
    {
        TraceRelease("%s", error.what());
    }
    return 0;
}
