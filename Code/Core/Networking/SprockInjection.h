// The handler behind the IDE server: every session gets a private script VM that inherits the
// boot VM's libraries, and every line it sends runs there as script source. What the line traces
// while it runs becomes the reply. Each session has a debug role that decides when its lines
// may run and whether the script debugger may stop inside them.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Foundation/Trace.h"
#include "Core/Networking/SockServerIDE.h"

#include <map>
#include <string>

class VM;
class PublicVM;

// An injected line that still runs after this many seconds is stopped with an error (the
// setting's value when it is a positive number).
inline constexpr const char* kInjectionTimeLimitSetting = "injection_time_limit";
inline constexpr double kDefaultInjectionTimeLimit = 5.0;

enum DebugRole
{
    kRoleIdler = 0,
    kRoleDebugger = 1,
    kRoleBoth = 2,
    kRoleProber = 3,
};

class SprockInjection : public GCObject, public SockServerIDE::ProcessInterface
{
public:
    explicit SprockInjection(const GCPtr<VM>& bootVM);
    ~SprockInjection() override;

    void OnConnect(int socket) override;
    void Process(int socket, const std::string& line, std::string& reply) override;
    bool IsReady(int socket) override;
    void OnDisconnect(int socket) override;

    // Whether some session is a Debugger or Both.
    void UpdateDebuggerAttached();
    int GetRole(int socket) { return myRoles[socket]; }

    static int ourPendingRole;
    static bool ourRoleChanged;
    static bool ourAtBreak;
    static bool ourInTick;
    static bool ourNoBreaks;
    static bool ourDebuggerAttached;
    // Set by the window layer: whether the main loop pauses while the window is inactive.
    static void (*ourSetPauseWhenInactive)(bool pause);

private:
    GCPtr<VM> myBootVM;
    std::map<int, GCPtr<PublicVM>> mySessions;
    std::map<int, int> myRoles;
};

// The reply of one injected line: every trace made while it lives. Lines not on the "sprock"
// channel carry their channels in front; error lines end with a line feed.
class SprockInjectionTrace : public TraceInterface
{
public:
    SprockInjectionTrace() = default;
    ~SprockInjectionTrace() override { StopReceiving(); }
    SprockInjectionTrace(const SprockInjectionTrace&) = delete;
    SprockInjectionTrace& operator=(const SprockInjectionTrace&) = delete;

    void Trace(const AttributeCollection& channels, const char* text) override;

    std::string myText;
};
