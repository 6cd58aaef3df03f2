// A VM that other VMs call by message: a named script function of it runs with copies of the
// caller's arguments and hands back copies of its results.
#pragma once

#include "Core/VM/ArgumentList.h"
#include "Core/VM/FixedString.h"
#include "Core/VM/ScriptValue.h"
#include "Core/VM/VM.h"

#include <vector>

class MemoryManager;

class PublicVM : public VM
{
public:
    class Message;

    PublicVM();

    static void Create(GCPtr<PublicVM>& out);

    void ReportError(const std::string& message) override;
    // Whether the globals hold a script function under name; out receives whatever they hold,
    // and for a function parameters its declared parameter count.
    virtual bool FindFunction(const char* name, TObject& out, int* parameters);
    bool HasFunction(const char* name, int* parameters);
    // Whose handlers these are, for the traces about them: an agent's class; "" for a plain VM.
    virtual std::string GetHandlerOwner() const { return std::string(); }

    // The message being delivered, innermost first; null outside delivery.
    static Message* ourCurrentMessage;
    // Passed where an argument or result list is not wanted.
    static std::vector<ScriptValue> ourNoValues;

protected:
    // An agent is built without globals and receives its table from its class.
    explicit PublicVM(bool withGlobals);
};

// One call of a named script function of another VM, with copies of its arguments.
class PublicVM::Message
{
public:
    // The statuses of SetArguments.
    static constexpr int kReady = 0;
    static constexpr int kNoFunction = 1;
    static constexpr int kArgumentsDoNotFit = 2;
    static constexpr int kReceiverGone = 3;
    // The expected counts of SetArguments beside an exact minimum.
    static constexpr int kAnyCount = -2;
    static constexpr int kExactCount = -1;

    Message(const GCPtr<VM>& receiver, const FixedString& name);
    ~Message();
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    void SetSender(const GCPtr<VM>& sender);
    // Captures the running native function's arguments from the 0-based startIndex on.
    int SetArguments(int startIndex, int expected);
    // True when the call ran without a reported script error.
    bool Deliver(bool wantResults, std::vector<ScriptValue>& results);
    // Delivers a system event at once, only when the receiver has a function of the message's
    // name for exactly as many arguments as the message holds; the caller keeps the message.
    static bool SendIfHandled(Message* message, bool wantResults, std::vector<ScriptValue>& results);

    static void* operator new(std::size_t size);
    static void operator delete(void* block);
    // The pool messages live in; "System.SetMessagePoolSize" reserves blocks in it.
    static MemoryManager& GetPool();

    GCPtr<VM> myReceiver;
    FixedString myName;
    TObject myFunction;
    int myCount = 0;
    ArgumentList myArguments;
    // Seconds between the firings of a timer message; 0 for every other message.
    double myPeriod = 0.0;
    GCPtr<VM> mySender;
    bool mySenderSet = false;
};
