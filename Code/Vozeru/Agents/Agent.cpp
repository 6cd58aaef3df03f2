/*
 * Carries a scripted agent from construction to destruction. The constructor takes a copy of the
 * class's globals, RunInitialize runs the chain's Initialize functions from the root down, and
 * RunFinalize runs the Finalize functions from the class back up before the agent leaves its
 * class's instance list. Functions are looked up in the class's handler table, where an ancestor's
 * overridden function sits under a prefixed name such as Base__Initialize. RunInitialize reads its
 * arguments from the native script call that is creating the agent, so it has to run inside that
 * call.
 */
#include "Vozeru/Agents/Agent.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/MemoryManager.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/AddressText.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptErrors.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Agents/AgentManager.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Descriptions are cut to this many characters.
constexpr std::size_t kDescriptionSize = 1024;

const char kInitialize[] = "Initialize";
const char kFinalize[] = "Finalize";
const char kInheritanceSeparator[] = "__";

// The ancestors of a class, root first; the class itself is not among them.
std::vector<GCPtr<AgentClass>> AncestorsRootFirst(const AgentClass& agentClass)
{
    // The walk goes from the parent upwards and puts each class in front of the earlier ones: for
    // C under B under A it meets B, then A, and returns A, B.
    std::vector<GCPtr<AgentClass>> ancestors;
    for (GCPtr<AgentClass> ancestor = agentClass.GetParent(); ancestor.IsValid();
         ancestor = ancestor->GetParent())
        ancestors.insert(ancestors.begin(), ancestor);
    return ancestors;
}

const char kAgentWentAway[] = "The agent went away during its Initialize.";

std::string CountOf(int count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Why an Initialize of a chain does not fit: after another one ran, it must take at least that
// one's parameters and no more than were given.
std::string ParameterRange(const std::string& which, int declared, int least, int given)
{
    return which + " declares " + CountOf(declared, "parameter") + "; it must declare at least " +
           std::to_string(least) + " (as many as the Initialize before it) and at most " +
           std::to_string(given) + " (the values given after the class name).";
}

// Must spell names as AgentClass::MakeInheritanceName does for functions that do not start with
// "Message", or the lookups for overridden ancestors find nothing.
FixedString PrefixedName(const AgentClass& ancestor, const char* function)
{
    FixedString name(ancestor.GetName());
    name += kInheritanceSeparator;
    name += function;
    return name;
}
} // namespace

double Agent::ourMinimumDelay = 0.0001;
Agent::ErrorInterface* Agent::ourErrorInterface = nullptr;
// Never destroyed: agents freed while the program exits still find it.
MemoryManager& Agent::ourPool = *new MemoryManager(sizeof(Agent), 0, "Agent");

void* Agent::operator new(std::size_t size) noexcept
{
    // An exception that left this noexcept function would end the program, so a failed allocation
    // becomes the null that makes the new-expression skip the constructor.
    try
    {
        // A derived class without a pool of its own takes a block of its own size.
        if (size > ourPool.GetBlockSize())
            return MemoryManager::AllocUnowned(size);
        return ourPool.Alloc(static_cast<unsigned int>(size));
    }
    catch (...)
    {
        return nullptr;
    }
}

void Agent::operator delete(void* block)
{
    ourPool.Free(block);
}

Agent::Agent(const GCPtr<AgentClass>& agentClass) : PublicVM(false), myClass(agentClass)
{
    AgentClass& owner = *myClass; // a gone class throws "Bad GCPtr dereference"
    TObject globals;
    owner.CloneGlobals(globals);
    AdoptGlobals(globals);
    ourGlobalsCount++;
    myTraceChannels = owner.GetClassifiers();
    myTraceChannels.Add(GetDescription(this));
}

Agent::~Agent()
{
    // Destructors are noexcept by default, so a std::exception from a Finalize is traced here
    // rather than ending the program.
    try
    {
        RunFinalize();
    }
    catch (const std::exception& error)
    {
        TraceError("Agent: error while finalizing %s: %s", GetDescription(this).c_str(), error.what());
    }
    // The timers go only after RunFinalize, so the Finalize functions still find the agent's queue
    // in place.
    for (TimerEntry& entry : myTimers)
        delete entry.myMessage;
    myTimers.clear();
    myTimerNames.clear();
}

GCPtr<Agent> Agent::SelfAgent()
{
    RELEASE_ASSERT(GetRefBlock()->myCount > 0);
    return GCPtr<Agent>(this);
}

std::string Agent::GetDescription(const Agent* agent)
{
    char text[kDescriptionSize];
    // An agent whose class pointer is null is still described, with an empty class name between
    // two spaces.
    const AgentClass* agentClass = agent ? agent->myClass.Get() : nullptr;
    if (agent && agentClass)
        std::snprintf(text, sizeof(text), "agent %s %x", agentClass->GetName().c_str(), LowAddress(agent));
    else if (agent)
        std::snprintf(text, sizeof(text), "agent %s %x", "", LowAddress(agent));
    else
        std::snprintf(text, sizeof(text), "agent null %x", 0u);
    return text;
}

AttributeCollection Agent::GetClassifiers()
{
    return myClass->GetClassifiers();
}

bool Agent::FindFunction(const char* name, TObject& out, int* parameters)
{
    int count = 0;
    myClass->GetManager().operator->(); // a gone manager throws as a gone class does
    // FindHandler writes its outputs only on success, so out and the parameter count keep their
    // old values when the function is missing.
    if (!myClass->FindHandler(name, out, count))
        return false;
    if (parameters)
        *parameters = count;
    return true;
}

std::string Agent::GetHandlerOwner() const
{
    return myClass.IsValid() ? myClass->GetName() : std::string();
}

VM::SystemManagerInterface* Agent::GetSystemManager()
{
    return myClass->GetManager()->GetSystemManager();
}

void Agent::OnLeave(bool leaving)
{
    if (leaving || !myHooksPending)
        return;
    myClass->GetManager().operator->();
    // Cleared before the hooks run, so that a request made by a hook is kept for the next time and
    // a nested call does not run them again.
    myHooksPending = false;
    myClass->RunComponentHooks();
}

bool Agent::ExecuteString(const std::string& text)
{
    // This is a plain substring search, so the word also counts inside a string or a longer word
    // such as "malfunction".
    if (text.find("function") != std::string::npos)
    {
        TraceError(
            "AgentClass::Can not execute injected scripts in an AgentClass that have funcitons specified in "
            "them.");
        return false;
    }
    return VM::ExecuteString(text);
}

void Agent::ReportError(const std::string& message)
{
    std::string report = "Sprock agent error\n" + message;
    FormatErrorReport(report);
    report += "\n\n";
    report += "Message being handled: ";
    if (ourCurrentMessage)
        report += ourCurrentMessage->myName.c_str();
    report += "\n";
    std::string className = myClass.IsValid() ? myClass->GetName() : std::string();
    report += "Receiving class: " + className + "\n";
    GCPtr<Agent> running = GetCurrentAs<Agent>();
    GCPtr<VM> top = GetCurrentVM();
    char line[64];
    if (running.IsValid())
    {
        std::snprintf(line, sizeof(line), "Receiving agent: %x\n", LowAddress(running.Get()));
        report += line;
    }
    else if (top.IsValid())
    {
        std::snprintf(line, sizeof(line), "Receiving VM: %x\n", LowAddress(top.Get()));
        report += line;
    }
    // The interface needs an agent to attach the report to; with only a plain VM running, or no
    // interface set, the report goes to the trace.
    if (running.IsValid() && ourErrorInterface)
        ourErrorInterface->ReportAgentError(report, running, className);
    else
        TraceError("%s", report.c_str());
    ourErrorFlag = true;
}

bool Agent::RunInitialize(std::string* whyNot)
{
    auto fail = [whyNot](const std::string& reason)
    {
        if (whyNot)
            *whyNot = reason;
        return false;
    };
    std::vector<GCPtr<AgentClass>> ancestors = AncestorsRootFirst(*myClass);
    PublicVM::Message message(SelfAgent(), FixedString(kInitialize));
    message.SetSender(GetCurrentVM());
    // The first script argument is the class name, so a call with the name and two values gives 2.
    // The lower bound of zero covers creation without script arguments.
    const int given = std::max(0, ScriptArgCount() - 1);

    int lastDeclared = 0;
    std::string lastRan;
    // Overridden functions alone carry a prefixed name, so an ancestor whose Initialize nobody
    // overrides is not found here and is reached by the plain name below. Ancestors without one
    // are passed over until the first has run; after that a gap is an error. With three values
    // given, an ancestor that declares one parameter leaves the next class free to declare one to
    // three.
    for (const GCPtr<AgentClass>& ancestor : ancestors)
    {
        message.myName = PrefixedName(*ancestor, kInitialize);
        int status = message.SetArguments(1, lastDeclared);
        if (status == PublicVM::Message::kReady)
        {
            if (!message.Deliver(false, ourNoValues))
                return fail("The Initialize of " + ancestor->GetName() + " stopped with a script error.");
            lastDeclared = message.myCount;
            lastRan = ancestor->GetName();
            // The same message serves the next ancestor, which must capture its arguments afresh.
            message.myArguments.clear();
        }
        else if (status == PublicVM::Message::kArgumentsDoNotFit)
            return fail(ParameterRange("The Initialize of " + ancestor->GetName(), message.myCount,
                                       lastDeclared, given));
        else if (status == PublicVM::Message::kNoFunction && !lastRan.empty())
            return fail("The class " + ancestor->GetName() +
                        " has no Initialize of its own, though the Initialize of " + lastRan +
                        " ran before it: every class below one whose Initialize is overridden needs one.");
        else if (status == PublicVM::Message::kReceiverGone)
            return fail(kAgentWentAway);
    }
    message.myName = FixedString(kInitialize);
    // If no earlier Initialize took parameters, the count must match the given values exactly;
    // otherwise it may lie between lastDeclared and given.
    int expected = lastDeclared != 0 ? lastDeclared : PublicVM::Message::kExactCount;
    int status = message.SetArguments(1, expected);
    // A chain without any Initialize is accepted, whatever values were given.
    if (status == PublicVM::Message::kNoFunction)
        return true;
    if (status == PublicVM::Message::kReady)
        return message.Deliver(false, ourNoValues) || fail("Its Initialize stopped with a script error.");
    if (status == PublicVM::Message::kReceiverGone)
        return fail(kAgentWentAway);
    if (expected == PublicVM::Message::kExactCount)
        return fail("Its Initialize declares " + CountOf(message.myCount, "parameter") + "; " +
                    CountOf(given, "value") + (given == 1 ? " was" : " were") +
                    " given after the class name, and the two counts must be equal.");
    return fail(ParameterRange("Its Initialize", message.myCount, lastDeclared, given));
}

void Agent::RunFinalize()
{
    if (myFinalized)
        return;
    // Set before any script runs: a Finalize can lead back here, and the destructor calls this
    // again after an explicit call.
    myFinalized = true;
    GCPtr<Agent> self = SelfAgent();
    if (!myClass.IsValid())
        return;
    std::vector<GCPtr<AgentClass>> ancestors = AncestorsRootFirst(*myClass);
    // For C under B under A the order is Finalize, B__Finalize, A__Finalize. A name that is not
    // found is skipped, so gaps in the chain do no harm.
    std::vector<FixedString> names{FixedString(kFinalize)};
    for (auto ancestor = ancestors.rbegin(); ancestor != ancestors.rend(); ++ancestor)
        names.push_back(PrefixedName(**ancestor, kFinalize));

    PublicVM::Message message(self, FixedString(kFinalize));
    message.SetSender(GetCurrentVM());
    for (const FixedString& name : names)
    {
        // Finalize functions take no parameters, so none are captured from whatever native call
        // is destroying the agent.
        message.myName = name;
        int parameters = 0;
        if (!FindFunction(name, message.myFunction, &parameters) || parameters != 0)
            continue;
        message.myCount = 0;
        // The result is not used, so a Finalize that stops with a script error does not keep the
        // ancestors' functions from running.
        message.Deliver(false, ourNoValues);
    }
    // Comes last, so components and libraries hear of the departure after the Finalize functions
    // have run.
    myClass->RemoveInstance(self);
}
