/*
 * Carries a call by name into another VM and brings its results back. SetArguments finds the
 * function and copies the caller's arguments off the stack; Deliver then enters the receiver
 * through a DeliveryScope, pushes function and arguments, calls, and copies the results out before
 * the scope clears the stack. SendIfHandled is the short way for a message whose arguments are
 * already stored. Failure of the script shows in the shared VM::ourErrorFlag, which Deliver clears
 * again.
 */
#include "Core/Foundation/MemoryManager.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/AddressText.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/Lua/lauxlib.h"
#include "Core/VM/NativeFailure.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptErrors.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

namespace
{
// Restores what a delivery changed, whichever way it ends.
class DeliveryScope
{
public:
    DeliveryScope(const GCPtr<VM>& receiver, PublicVM::Message* message)
    {
        VM::SystemManagerInterface* manager = receiver->GetSystemManager();
        if (manager)
            myPrevious = manager->Activate();
        // When a constructor throws, its destructor does not run, so the system manager switched
        // above must be put back here.
        try
        {
            VM::PushActive(receiver);
        }
        catch (...)
        {
            if (myPrevious)
                myPrevious->Activate();
            throw;
        }
        // Deliveries can nest: each scope keeps the outer message and restores it, so the saved
        // pointers form a stack.
        mySavedMessage = PublicVM::ourCurrentMessage;
        // Taken after the receiver became active and before anything is pushed, so whatever lies
        // above it belongs to this call.
        myTop = lua_gettop(VM::ourState);
        PublicVM::ourCurrentMessage = message;
    }

    ~DeliveryScope()
    {
        // The steps are undone in reverse order: the stack is cut back while the receiver is still
        // active, then the VM is left, then the manager is restored.
        if (VM::ourState)
            lua_settop(VM::ourState, myTop);
        PublicVM::ourCurrentMessage = mySavedMessage;
        // An exception leaving a destructor would end the program, so it is traced and the manager
        // below is still restored.
        try
        {
            VM::PopActive();
        }
        catch (const std::exception& error)
        {
            TraceError("PublicVM: Error leaving the receiving VM: %s", error.what());
        }
        catch (...)
        {
            TraceError("PublicVM: Unknown error leaving the receiving VM.");
        }
        if (myPrevious)
            myPrevious->Activate();
    }

    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

    int GetTop() const { return myTop; }

private:
    VM::SystemManagerInterface* myPrevious = nullptr;
    PublicVM::Message* mySavedMessage = nullptr;
    int myTop = 0;
};

std::string Parameters(int count)
{
    return std::to_string(count) + (count == 1 ? " parameter" : " parameters");
}

// A handler that never runs because it does not fit its event would otherwise look like an event
// that never comes; said once for each class and handler, as every agent of the class shares it.
void TraceUnfitHandler(const PublicVM& receiver, const FixedString& name, int declared, int given)
{
    static std::set<std::string> ourTraced;
    const std::string owner = receiver.GetHandlerOwner();
    // The line break keeps owner and name apart; without it "ab" with "c" and "a" with "bc" would
    // share one entry.
    if (!ourTraced.insert(owner + '\n' + name.c_str()).second)
        return;
    const std::string handler =
        owner.empty() ? std::string(name.c_str()) : std::string(name.c_str()) + " of class " + owner;
    if (declared < 0)
        TraceRelease("%s is not a script function; its event gives %d values, and it is passed over.",
                     handler.c_str(), given);
    else
        TraceRelease("%s declares %s; its event gives %d, so it is passed over.", handler.c_str(),
                     Parameters(declared).c_str(), given);
}
} // namespace

PublicVM::Message::Message(const GCPtr<VM>& receiver, const FixedString& name)
    : myReceiver(receiver), myName(name)
{
    setnilvalue(&myFunction);
}

PublicVM::Message::~Message() = default;

void PublicVM::Message::SetSender(const GCPtr<VM>& sender)
{
    mySender = sender;
    mySenderSet = true;
}

// Call SetSender first if the caller's stack is to be read. Arguments already stored come first,
// and those from the stack follow: with one stored, five on the stack and startIndex 2, three are
// supplied and myCount becomes 4.
int PublicVM::Message::SetArguments(int startIndex, int expected)
{
    PublicVM* receiver = dynamic_cast<PublicVM*>(myReceiver.Get());
    if (!myReceiver.IsValid())
        return kReceiverGone;
    int supplied = 0;
    // Without a sender the stack is left alone; ScriptArgCount would throw if no script state
    // existed.
    if (mySender.IsValid() || mySenderSet)
        supplied = std::max(0, ScriptArgCount() - startIndex);
    int present = static_cast<int>(myArguments.size());
    myCount = present + supplied;
    int parameters = 0;
    if (!receiver || !receiver->FindFunction(myName, myFunction, &parameters))
        return kNoFunction;
    // A minimum of 1 with 3 arguments at hand accepts functions declaring 1 to 3 parameters, and
    // refuses 0 or 4.
    bool fits = expected == kAnyCount || (expected == kExactCount && parameters == myCount) ||
                (expected >= 0 && expected <= parameters && parameters <= myCount);
    // From here the function's declared count rules: surplus arguments are not copied, and Deliver
    // pushes just this many.
    myCount = parameters;
    if (!fits)
        return kArgumentsDoNotFit;
    lua_State* L = VM::ourState;
    for (int i = present; i < parameters; i++)
    {
        // Stack positions start at 1: with startIndex 2 and one stored argument, i = 1 reads
        // position 3.
        int position = startIndex + 1 + (i - present);
        ScriptValue argument;
        // Parameters beyond the supplied arguments get a default ScriptValue, which can happen
        // only with kAnyCount, as the other modes refuse a function that declares more than is at
        // hand.
        if (i - present < supplied)
        {
            ScriptValue source;
            source.Assign(CoreGetValue(L, position), false);
            VM::Clone(source, argument, true);
        }
        myArguments.push_back(std::move(argument));
    }
    return kReady;
}

// Returns false on a reported script error or on an exception from the call, and neither passes to
// the caller; only an invalid receiver at the start throws. A script error leaves results as it
// was.
bool PublicVM::Message::Deliver(bool wantResults, std::vector<ScriptValue>& results)
{
    if (!myReceiver.IsValid())
        ThrowException("Bad GCPtr dereference");
    // The receiver's address for the traces, taken now: the call may destroy it.
    unsigned int receiverAddress = LowAddress(myReceiver.Get());
    GCPtr<VM> receiver = myReceiver;
    bool result = false;
    try
    {
        DeliveryScope scope(receiver, this);
        lua_State* L = VM::ourState;
        // Room for the function and its arguments: the function goes in first, then the arguments
        // from left to right, as lua_call expects.
        luaL_checkstack(L, myCount + 1, "too many arguments");
        CorePushValue(L, myFunction);
        for (int i = 0; i < myCount; i++)
        {
            if (i < static_cast<int>(myArguments.size()))
                myArguments[static_cast<std::size_t>(i)].Push();
            else
                lua_pushnil(L);
        }
        lua_call(L, myCount, wantResults ? LUA_MULTRET : 0);
        // Cleared once seen, or the next delivery would take this failure for its own.
        if (VM::ourErrorFlag)
            VM::ourErrorFlag = false;
        else
        {
            if (wantResults)
            {
                results.clear();
                // The call has removed the function and its arguments, so results start just above
                // the saved top: with top 4 and three results, they are 5 to 7.
                for (int i = scope.GetTop() + 1; i <= lua_gettop(L); i++)
                {
                    results.emplace_back();
                    results.back().Assign(CoreGetValue(L, i), true);
                }
            }
            result = true;
        }
    }
    catch (const Exception& error)
    {
        // The scope has already been destroyed here, so the stack, active VM and current message
        // are the caller's again.
        VM::ourErrorFlag = false;
        // The handler, its class file and line: the exception itself knows only the engine's.
        const std::string place = TakeNativeFailurePlace();
        // The address is a plain number, not followed as a pointer, and is shown as 0 once the
        // receiver is gone.
        TraceError("PublicVM: %x. Error executing script: %s%s in %s",
                   myReceiver.IsValid() ? receiverAddress : 0u, error.what(), place.c_str(), myName.c_str());
    }
    catch (...)
    {
        VM::ourErrorFlag = false;
        TraceError("VM::Unknown error in function %s, from PublicVM: %x, Bailing message handler.",
                   myName.c_str(), myReceiver.IsValid() ? receiverAddress : 0u);
    }
    return result;
}

bool PublicVM::Message::SendIfHandled(Message* message, bool wantResults, std::vector<ScriptValue>& results)
{
    PublicVM* receiver = dynamic_cast<PublicVM*>(message->myReceiver.Get());
    if (!receiver)
        return false;
    int parameters = 0;
    // Looked up anew for each send, so a handler the script has since replaced or removed is
    // respected.
    if (!receiver->FindFunction(message->myName, message->myFunction, &parameters))
        return false;
    const int given = static_cast<int>(message->myArguments.size());
    if (given != parameters)
    {
        TraceUnfitHandler(*receiver, message->myName, parameters, given);
        return false;
    }
    // Deliver pushes myCount values, and this path never goes through SetArguments, which would
    // otherwise set it.
    message->myCount = parameters;
    return message->Deliver(wantResults, results);
}

void* PublicVM::Message::operator new(std::size_t size)
{
    return GetPool().Alloc(static_cast<unsigned int>(size));
}

// Blocks must go back to the pool that operator new took them from.
void PublicVM::Message::operator delete(void* block)
{
    GetPool().Free(block);
}

MemoryManager& PublicVM::Message::GetPool()
{
    // Lives to the end of the process, so a message freed during exit still finds it.
    static MemoryManager* ourPool = new MemoryManager(sizeof(Message), 0, "PublicVM::Message");
    return *ourPool;
}
