#include "Core/Networking/SprockInjection.h"

#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptInterrupt.h"

#include <cstdio>

int SprockInjection::ourPendingRole = 0;
bool SprockInjection::ourRoleChanged = false;
bool SprockInjection::ourAtBreak = false;
bool SprockInjection::ourInTick = false;
bool SprockInjection::ourNoBreaks = false;
bool SprockInjection::ourDebuggerAttached = false;
void (*SprockInjection::ourSetPauseWhenInactive)(bool pause) = nullptr;

namespace
{
constexpr std::size_t kTimeLimitMessageSize = 160;
constexpr const char* kInjectedLineName = "injected line";

// Restores what a line's run changed, however the run ends.
class RunScope
{
public:
    explicit RunScope(bool noBreaks) : mySetsNoBreaks(noBreaks)
    {
        if (mySetsNoBreaks)
            SprockInjection::ourNoBreaks = true;
    }
    ~RunScope()
    {
        if (mySetsNoBreaks)
            SprockInjection::ourNoBreaks = false;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    bool mySetsNoBreaks;
};

// Error dialogs stay off while the sink collects a reply.
class QuietSink : public SprockInjectionTrace
{
public:
    QuietSink() { BuiltinTrace::ErrorDialogsEnabled() = false; }
    ~QuietSink() override { BuiltinTrace::ErrorDialogsEnabled() = true; }
};
} // namespace

SprockInjection::SprockInjection(const GCPtr<VM>& bootVM) : myBootVM(bootVM) {}

SprockInjection::~SprockInjection()
{
    // A session VM that a debugger registered would otherwise outlive its session in the
    // debugged list.
    for (auto& [socket, session] : mySessions)
    {
        if (session.IsValid() && session->IsDebugged())
            VM::SetDebugged(false, GCPtr<VM>(session));
    }
    myRoles.clear();
    mySessions.clear();
    myBootVM.Reset();
}

void SprockInjection::OnConnect(int socket)
{
    GCPtr<PublicVM> session;
    PublicVM::Create(session);
    mySessions[socket] = session;
    if (!session.IsValid())
        ThrowException("Bad GCPtr dereference");
    session->InheritFrom(myBootVM, "InitVars");
    myRoles[socket] = kRoleBoth;
    UpdateDebuggerAttached();
}

void SprockInjection::Process(int socket, const std::string& line, std::string& reply)
{
    int role = myRoles[socket];
    RunScope scope(role != kRoleIdler && role != kRoleBoth);
    auto found = mySessions.find(socket);
    if (found == mySessions.end())
        ThrowException("SprockInjection::Process session store inconsistency");
    GCPtr<PublicVM> session = found->second;
    QuietSink sink;
    if (!session.IsValid())
        ThrowException("Bad GCPtr dereference");
    {
        // A line that would run for ever must not hold the engine: past the limit it is stopped
        // with an error, which becomes its reply, and the engine goes on.
        double seconds = Config::GetValue<double>(kInjectionTimeLimitSetting, kDefaultInjectionTimeLimit);
        if (!(seconds > 0.0))
            seconds = kDefaultInjectionTimeLimit;
        char message[kTimeLimitMessageSize];
        std::snprintf(message, sizeof message, "Injected script stopped: it ran past its limit of %g s (%s).",
                      seconds, kInjectionTimeLimitSetting);
        ScriptInterrupt::TimeLimit limit(seconds, message);
        // The line's errors name the line, not the boot script that waits in the main loop.
        session->ExecuteStringAs(line, kInjectedLineName);
    }
    reply = sink.myText;
    if (ourRoleChanged)
    {
        myRoles[socket] = ourPendingRole;
        UpdateDebuggerAttached();
    }
    ourRoleChanged = false;
}

bool SprockInjection::IsReady(int socket)
{
    switch (myRoles[socket])
    {
    case kRoleIdler:
        return ourInTick;
    case kRoleDebugger:
        return ourAtBreak;
    default:
        return true;
    }
}

void SprockInjection::OnDisconnect(int socket)
{
    GCPtr<PublicVM>& session = mySessions[socket];
    if (session.IsValid())
    {
        if (session->IsDebugged())
            VM::SetDebugged(false, GCPtr<VM>(session));
        // A VM whose script is still running (a line stopped in the debugger) is only let go;
        // it goes when that script returns.
        bool running = false;
        for (const GCPtr<VM>& active : VM::ourActiveStack)
            running = running || active.Get() == session.Get();
        if (!running)
            session.DeleteObject();
    }
    mySessions.erase(socket);
    UpdateDebuggerAttached();
}

void SprockInjection::UpdateDebuggerAttached()
{
    bool attached = false;
    for (const auto& [socket, session] : mySessions)
    {
        int role = myRoles[socket];
        if (role == kRoleDebugger || role == kRoleBoth)
        {
            attached = true;
            break;
        }
    }
    ourDebuggerAttached = attached;
    if (ourSetPauseWhenInactive)
        ourSetPauseWhenInactive(!attached);
}

void SprockInjectionTrace::Trace(const AttributeCollection& channels, const char* text)
{
    if (!channels.Contains("sprock"))
    {
        myText += channels.ToString();
        myText += ' ';
    }
    myText += text;
    if (channels.Contains("error") && (myText.empty() || myText.back() != '\n'))
        myText += '\n';
}
