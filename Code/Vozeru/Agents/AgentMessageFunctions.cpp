// Agent.SendMessage, Agent.SentOK, Agent.PostMessage, Agent.CallStatic, Agent.SetTimer and
// Agent.StopTimer.
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Random.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/AddressText.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/Agents/AgentLibrarySupport.h"
#include "Vozeru/Agents/AgentManager.h"

#include <cmath>
#include <memory>

namespace
{
// A period may fall short of the minimum delay by this much (rounding of script arithmetic).
constexpr double kPeriodTolerance = 1e-07;

// How a script writes the value back: no sign on a NaN, which the processor's 0/0 carries.
const char* NonFiniteText(double value)
{
    // Tested first because every comparison with a NaN is false, so it would otherwise come out as
    // "-inf".
    if (std::isnan(value))
        return "nan";
    return value > 0 ? "inf" : "-inf";
}

// An agent that is gone becomes an empty receiver instead of an error here, so the callers go on
// and let the status from SetArguments decide what the script gets.
GCPtr<VM> ReceiverOf(const GCPtr<Agent>& agent)
{
    return agent.IsValid() ? GCPtr<VM>(agent) : GCPtr<VM>();
}

// The prefix keeps the kinds of handler apart: the script's "Open" turns into "MessageOpen",
// "StaticOpen" or "TimerOpen", depending on the caller.
FixedString ComposeName(const char* prefix, const std::string& name)
{
    FixedString composed(prefix);
    composed += name;
    return composed;
}

void PushClonedResults(const std::vector<ScriptValue>& results)
{
    // Pushed in order, so the first result lies deepest and is the first value the calling script
    // receives.
    for (const ScriptValue& result : results)
    {
        ScriptValue copy;
        VM::Clone(result, copy, false);
        copy.Push();
    }
}

// Serves only the text of SendMessage's errors, so a missing manager gives time 0 rather than a
// second failure.
double CurrentManagerTime()
{
    return AgentManager::ourCurrentManager.IsValid() ? AgentManager::ourCurrentManager->GetCurrentTime()
                                                     : 0.0;
}
} // namespace

// Of the functions here only SendMessage writes this flag; PostMessage and CallStatic leave it as
// it was.
int BasicAgentHandler::SentOK(lua_State* L)
{
    if (ourSentOK)
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 1;
}

int BasicAgentHandler::SendMessage(lua_State* L)
{
    // The count takes in the name and the target. The 2 given to SetArguments and the count - 2 in
    // the error text both leave them out: a call with 5 arguments offers 3 to the handler.
    int count = CheckArgCountAtLeast(2);
    FixedString name = ComposeName("Message", GetStringArgument(L, 1));
    GCPtr<Agent>& target = GetAgentArgument(L, 2);
    GCPtr<VM> sender = VM::GetCurrentVM();
    GCPtr<VM> receiver = ReceiverOf(target);
    // Validity is asked first so that an empty receiver is not taken for an equally empty sender;
    // it is left to the status check below.
    if (receiver.IsValid() && receiver == sender)
        ScriptError("Can not SendMessage on ones self. Message function must be called directly.");

    PublicVM::Message message(receiver, name);
    message.SetSender(sender);
    int status = message.SetArguments(2, PublicVM::Message::kExactCount);
    if (status == PublicVM::Message::kReady)
    {
        // Set before the delivery, so the handler already runs with the flag true.
        ourSentOK = true;
        std::vector<ScriptValue> results;
        message.Deliver(true, results);
        // Measured after the delivery and just before the pushes, so the difference returned is
        // exactly the number of results: two pushed values give 2.
        int top = lua_gettop(L);
        PushClonedResults(results);
        return lua_gettop(L) - top;
    }

    ourSentOK = false;
    // With throw_bad_messages off, a failed send shows only as this nil and a false SentOK. With
    // it on, one of the script errors below ends the call instead.
    lua_pushnil(L);
    if (!ConfigFlag("throw_bad_messages"))
        return 1;
    unsigned int from = LowAddress(sender.Get());
    unsigned int to = receiver.IsValid() ? LowAddress(receiver.Get()) : 0u;
    double now = CurrentManagerTime();
    if (status == PublicVM::Message::kArgumentsDoNotFit)
        ScriptError("Invalid number of arguments, %d expected, %d got.\nSender: %x sent message %s to Agent: "
                    "%x at %f.",
                    message.myCount, count - 2, from, name.c_str(), to, now);
    if (status == PublicVM::Message::kNoFunction)
        ScriptError("Function not found.\nSender: %x sent message %s to Agent: %x at %f.", from, name.c_str(),
                    to, now);
    ScriptError("Message could not be recieved.\nSender: %x sent message %s to Agent: %x at %f.", from,
                name.c_str(), to, now);
}

int BasicAgentHandler::PostMessage(lua_State* L)
{
    int count = CheckArgCountAtLeast(3);
    FixedString name = ComposeName("Message", GetStringArgument(L, 1));
    // Script errors unwind as exceptions, so the record goes back to its pool on every path.
    std::unique_ptr<PublicVM::Message> message(new PublicVM::Message(GCPtr<VM>(), name));
    GCPtr<Agent>& target = GetAgentArgument(L, 2);
    message->myReceiver = ReceiverOf(target);
    double delay = GetNumberArgumentStrict(L, 3);
    // A delay of NaN would sit on top of the agent's heap of due messages and hold back every
    // message and timer after it; a negative one is delivered at the earliest time allowed.
    if (!std::isfinite(delay))
        ScriptError("Agent.PostMessage: the delay %s is not a finite number of seconds.",
                    NonFiniteText(delay));
    message->SetSender(VM::GetCurrentVM());
    int status = message->SetArguments(3, PublicVM::Message::kExactCount);
    // Wrong argument counts are an error here whatever throw_bad_messages says; the other failures
    // only answer false.
    if (status == PublicVM::Message::kArgumentsDoNotFit)
        ScriptError("Invalid number of arguments, %d expected, %d got.", message->myCount, count - 3);
    if (status != PublicVM::Message::kReady)
    {
        lua_pushfalse(L);
        return 1;
    }
    // The target is used only once the status is ready. At time 10 a delay of 2.5 gives 12.5;
    // QueueMessage raises anything earlier than the current time plus the minimum delay to that
    // time.
    double due = target->GetClass()->GetManager()->GetCurrentTime() + delay;
    // The agent's heap holds the message from here on and FireNextTimer deletes it, so the
    // unique_ptr has to let go.
    target->QueueMessage(message.release(), due);
    lua_pushnumber(L, 1);
    return 1;
}

int BasicAgentHandler::CallStatic(lua_State* L)
{
    CheckArgCountAtLeast(2);
    std::string function = GetStringArgument(L, 1);
    FixedString name = ComposeName("Static", function);
    std::string className = GetStringArgument(L, 2);
    // Changes the name in place, so the lookup and the failure trace both use the shortened form.
    StripPathAndExtension(className);
    GCPtr<VM> running = VM::GetCurrentVM();

    std::vector<ScriptValue> results;
    // Stays false when no VM is running or no manager is in force, so those cases end in the same
    // nil and trace line as a call that failed.
    bool called = false;
    if (running.IsValid() && AgentManager::ourCurrentManager.IsValid())
    {
        PublicVM::Message message(running, name);
        message.SetSender(running);
        called =
            AgentManager::ourCurrentManager->CallStatic(className, message, 2, true, results, true, false);
    }
    if (!called)
    {
        lua_pushnil(L);
        TraceError("Static message call to static function %s in class %s failed", function.c_str(),
                   className.c_str());
        return 1;
    }
    int top = lua_gettop(L);
    PushClonedResults(results);
    return lua_gettop(L) - top;
}

int InternalAgentHandler::SetTimer(lua_State* L)
{
    // Name, target and timer name are required; a fourth argument is the period and a fifth the
    // phase.
    static const int kCounts[] = {3, 4, 5};
    int count = CheckArgCountOneOf(kCounts, 3);
    std::unique_ptr<PublicVM::Message> message(new PublicVM::Message(GCPtr<VM>(), FixedString()));
    GCPtr<Agent> running = VM::GetCurrentAs<Agent>();
    message->SetSender(running);
    message->myName = ComposeName("Timer", GetStringArgument(L, 1));
    GCPtr<Agent>& target = GetAgentArgument(L, 2);
    message->myReceiver = ReceiverOf(target);
    std::string timerName = GetStringArgument(L, 3);

    double period = Agent::ourMinimumDelay;
    double phase = 0.0;
    if (count >= 4)
    {
        // The five-argument form takes its period from argument 4 as the four-argument one does.
        period = GetNumberArgumentStrict(L, 4);
        // NaN or infinite periods would make due times that no time reaches and that no heap
        // can order, and every later timer of the manager would wait behind them.
        if (!std::isfinite(period))
            ScriptError("Agent.SetTimer: the period %s is not a finite number of seconds.",
                        NonFiniteText(period));
        // Were the minimum 0.1, a period of 0.09999995 would pass, being short by 5e-08, while
        // 0.0999 would be refused.
        if (period - Agent::ourMinimumDelay < -kPeriodTolerance)
            ScriptError("Timer delay must be greater than %f.", Agent::ourMinimumDelay);
    }
    // The phase is the fraction of a period by which firings are shifted. Without one it is
    // random, so timers of equal period that are set together need not fire together.
    if (count == 5)
    {
        phase = GetNumberArgumentStrict(L, 5);
        if (!std::isfinite(phase))
            ScriptError("Agent.SetTimer: the phase %s is not a finite number.", NonFiniteText(phase));
        if (phase < 0 || phase > 1)
            ScriptError("Timer phase must be a value between 0 and 1");
    }
    else
        phase = static_cast<double>(NextRandom()) / kRandomMaximum;
    message->myPeriod = period;

    double now = AgentManager::ourCurrentManager->GetCurrentTime();
    // Firings lie on a grid of whole periods counted from time zero, not from the moment of the
    // call. At time 10.3 with period 2 and phase 0.25, five whole periods have passed and the
    // timer is due at 10 + 0.5 = 10.5.
    double periods = now == 0.0 ? 0.0 : std::trunc(now / period);
    double due = periods * period + phase * period;
    // With phase 0.1 the same example gives 10.2, already past, so the first firing moves to 12.2.
    // One period is enough, as the grid point lies less than a period back.
    if (due < now)
        due += period;

    // Skipping all the arguments leaves none for the handler, so one that expects any does not
    // fit.
    int status = message->SetArguments(count, PublicVM::Message::kExactCount);
    Agent& owner = *target;
    // A timer needs a running agent as its sender, because RemoveTimer later compares the
    // requester with it.
    if (!running.IsValid())
        ThrowException("Bad GCPtr dereference");
    if (status == PublicVM::Message::kArgumentsDoNotFit)
        ScriptError("Specified timer handler %s recieves arguments when timer handlers may not recieve any "
                    "arguments.",
                    message->myName.c_str());
    // AddTimer refuses a timer name the target already uses. The message is only lent to it here
    // and released after success, so a refusal lets the unique_ptr delete it.
    if (status != PublicVM::Message::kReady || !owner.AddTimer(timerName, message.get(), due))
    {
        lua_pushfalse(L);
        return 1;
    }
    message.release();
    lua_pushnumber(L, 1);
    return 1;
}

int InternalAgentHandler::StopTimer(lua_State* L)
{
    CheckArgCount(2);
    GCPtr<Agent>& target = GetAgentArgument(L, 1);
    std::string timerName = GetStringArgument(L, 2);
    Agent& owner = *target;
    GCPtr<VM> requester = VM::GetCurrentAs<Agent>();
    // RemoveTimer gives way only to the timer's sender or its receiver, so false means either an
    // unknown name or a requester that is neither.
    if (owner.RemoveTimer(timerName, requester))
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 1;
}
