/*
 * Drives an agent engine through random script steps and keeps a small model beside it that
 * predicts which agents live, finalize, tick and get messages. RunScenario makes a Scenario, whose
 * steps are picked by a seeded generator, applied to the model and sent to the Host as script
 * text. Check then counts the lines the agents traced, asks the engine which agents are valid and
 * compares both with the model. The first step that differs ends the run with the seed, the step
 * and the log. Agents and worlds are numbered from 1, in the model's vectors and in the script
 * tables A and W alike.
 */
#include "Governor/AgentLifecycleModel.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace AgentLifecycle
{
namespace
{
// Every class runs the same script; the scenario tells the agents apart by the number it gives
// each one. A friend is an agent that goes when this one does: its Finalize tells the friend to
// destroy itself.
const char kScript[] = R"(
function Initialize(id, friend)
    me = id
    buddy = friend
end
function Finalize()
    Trace('fin ' .. me .. '.')
    if buddy ~= 0 then
        if Agent.IsValid(buddy) then Agent.SendMessage('Die', buddy) end
    end
end
function Keep(message) caught = message end
function MessageArm(period)
    armed = call(Agent.SetTimer, {'Tick', Agent.Me(), 't', period}, 'x', Keep)
end
function MessageDisarm() Agent.StopTimer(Agent.Me(), 't') end
function TimerTick() Trace('tick ' .. me .. '.') end
function MessagePing() Trace('ping ' .. me .. '.') end
function MessageDie()
    Agent.Destroy()
    Trace('after ' .. me .. '.')
end
function MessageDoom() Agent.SetTimer('Death', Agent.Me(), 'death', 0.05, 0) end
function TimerDeath() Agent.Destroy() end
)";

// A class and one that specializes it, for the governor agents and for the worlds, and a third
// world class beside them. Destroying a class takes the one that specializes it too.
struct ClassInfo
{
    const char* myName;
    const char* myParent;
    bool myForWorlds;
};
// WithDescendants looks only one level down, so a class that specializes Sentry or Settler would
// need a deeper search there.
const ClassInfo kClasses[] = {
    {"Guard", "Agent", false},    {"Sentry", "Guard", false}, {"Dweller", "Agent", true},
    {"Settler", "Dweller", true}, {"Roamer", "Agent", true},
};

const char* const kGoodPeriods[] = {"0.05", "0.1", "0.2"};
// These are script expressions, worked out when the step's text runs: 0/0 gives not-a-number and
// 1/0 infinity.
const char* const kHostilePeriods[] = {"0/0", "1/0", "-1/0", "-1", "0"};
const char* const kGoodDelays[] = {"0", "0.01", "0.1", "-1"};
const char* const kHostileDelays[] = {"0/0", "1/0"};

// The limit on worlds counts the living ones; the limit on agents counts all that were ever asked
// for, as dead ones keep their number.
constexpr int kMaxWorlds = 4;
constexpr int kMaxAgents = 60;
// A tick step moves the clock by a few of the worlds' steps; a tick step's window is long
// enough for every timer the scenario sets to fire at least twice, and every posted message.
constexpr double kTickSeconds = 0.02;
// 30 ticks of 0.02 make a window of 0.6 seconds: the longest good period, 0.2, fits about three
// times, and the longest good delay is 0.1.
constexpr int kTicksPerStep = 30;

constexpr int kGovernor = -1;

struct ModelAgent
{
    int myPlace = kGovernor;
    std::string myClass;
    // False when the class was already destroyed in that place. The script still runs then, but no
    // agent comes of it, so Check expects neither validity nor a Finalize.
    bool myCreated = false;
    bool myAlive = false;
    int myFriend = 0;
    bool myArmed = false;
    // Its 0.05 second death timer is set. The agent stays alive and can be sent messages until the
    // next tick step, and Disarm does not save it, as that stops only the timer 't'.
    bool myDoomed = false;
    int myPings = 0;
    int myPending = 0;
};

struct ModelWorld
{
    bool myAlive = true;
    std::set<std::string> myGoneClasses;
};

struct Counts
{
    // Running totals by agent number, never set back. What happened in one step is the difference
    // from the copy Step takes at its start.
    std::map<int, int> myFinalized, myTicks, myPings, myAfter;
};

bool ParseTrace(const std::string& line, Counts& counts)
{
    char word[16];
    int id = 0;
    char dot = 0;
    // All three parts must be there, the full stop included: "tick 12." gives the word tick and
    // the number 12. The width of 15 leaves room in word for the closing zero.
    if (std::sscanf(line.c_str(), "%15s %d%c", word, &id, &dot) != 3 || dot != '.')
        return false;
    std::string kind = word;
    if (kind == "fin")
        counts.myFinalized[id]++;
    else if (kind == "tick")
        counts.myTicks[id]++;
    else if (kind == "ping")
        counts.myPings[id]++;
    else if (kind == "after")
        counts.myAfter[id]++;
    else
        return false;
    return true;
}

int Get(const std::map<int, int>& counts, int id)
{
    auto found = counts.find(id);
    return found == counts.end() ? 0 : found->second;
}

class Scenario
{
public:
    Scenario(Host& host, std::uint32_t seed) : myHost(host), myRandom(seed), mySeed(seed) {}

    std::string Run(int steps)
    {
        if (!myHost.Run("A = {} W = {}"))
            return "the scenario's tables could not be made";
        myHost.TickAt(0.0);
        for (int step = 0; step < steps; step++)
        {
            std::string fault = Step();
            if (!fault.empty())
                return "seed " + std::to_string(mySeed) + ", step " + std::to_string(step) + ": " + fault +
                       "\nsteps:\n" + myLog;
        }
        return std::string();
    }

private:
    // Gives 0 to count - 1, so count must be at least 1; callers check lists that may be empty
    // first. The standard fixes the generator's numbers but not how the distribution uses them, so
    // a seed may give other steps with another standard library.
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(myRandom); }
    template <class T, std::size_t N>
    const T& PickOf(const T (&items)[N])
    {
        return items[Pick(static_cast<int>(N))];
    }

    std::vector<int> AliveAgents() const
    {
        std::vector<int> alive;
        for (std::size_t i = 0; i < myAgents.size(); i++)
            if (myAgents[i].myAlive)
                alive.push_back(static_cast<int>(i) + 1);
        return alive;
    }

    std::vector<int> AliveWorlds() const
    {
        std::vector<int> alive;
        for (std::size_t k = 0; k < myWorlds.size(); k++)
            if (myWorlds[k].myAlive)
                alive.push_back(static_cast<int>(k) + 1);
        return alive;
    }

    // The number must be 1 or more. The reference is good only until an agent is added, since
    // myAgents may then move.
    ModelAgent& AgentOf(int id) { return myAgents[static_cast<std::size_t>(id) - 1]; }

    // The agent goes, and its friend with it when the friend is still there.
    void Kill(int id)
    {
        // Mirrors Finalize: a friend already gone is passed over, as the script's IsValid test
        // does. With 3 the friend of none, 2 the friend of 3 and 1 the friend of 2, killing 3
        // takes all of them. A friend is chosen among older living agents, so the chain runs to
        // lower numbers and ends.
        ModelAgent& agent = AgentOf(id);
        if (!agent.myAlive)
            return;
        agent.myAlive = false;
        agent.myArmed = false;
        agent.myPending = 0;
        myDiedThisStep.insert(id);
        if (agent.myFriend != 0)
            Kill(agent.myFriend);
    }

    bool ClassGone(int place, const std::string& name) const
    {
        const std::set<std::string>& gone = place == kGovernor
                                                ? myGoneGovernorClasses
                                                : myWorlds[static_cast<std::size_t>(place) - 1].myGoneClasses;
        return gone.count(name) != 0;
    }

    // The class and those that specialize it, for destruction.
    static std::vector<std::string> WithDescendants(const std::string& name)
    {
        std::vector<std::string> names{name};
        for (const ClassInfo& info : kClasses)
            if (name == info.myParent)
                names.push_back(info.myName);
        return names;
    }

    std::string Access(int place, const std::string& text) const
    {
        // CloseAccess is not reached when the text raises an error, so only texts that are
        // expected to run may be wrapped.
        if (place == kGovernor)
            return text;
        return "World.OpenAccess(W[" + std::to_string(place) + "]) " + text + " World.CloseAccess()";
    }

    // Runs the step's script and checks the engine's answer.
    std::string Perform(const std::string& text, bool succeeds)
    {
        myLog += "  " + text + "\n";
        bool ran = myHost.Run(text);
        if (ran != succeeds)
            return std::string("the script ") + (ran ? "ran" : "failed") + " where the model says it " +
                   (succeeds ? "runs" : "fails") + ": " + text;
        return std::string();
    }

    std::string Step()
    {
        myDiedThisStep.clear();
        Counts before = myCounts;
        std::vector<int> agents = AliveAgents();
        std::vector<int> worlds = AliveWorlds();
        std::string fault;
        bool ticked = false;
        // The bounds are cumulative: 46 to 77 sends a message, 78 to 99 ticks. A branch whose
        // second condition fails passes its numbers on: with four worlds alive, 0 to 5 destroys
        // one instead of making a fifth, and with no agent alive, 46 to 77 ticks.
        int choice = Pick(100);
        if (choice < 6 && worlds.size() < kMaxWorlds)
        {
            myWorlds.push_back(ModelWorld());
            fault = Perform("W[" + std::to_string(myWorlds.size()) + "] = World.Create()", true);
        }
        else if (choice < 10 && !worlds.empty())
        {
            int world = worlds[static_cast<std::size_t>(Pick(static_cast<int>(worlds.size())))];
            myWorlds[static_cast<std::size_t>(world) - 1].myAlive = false;
            for (std::size_t i = 0; i < myAgents.size(); i++)
                if (myAgents[i].myPlace == world)
                    Kill(static_cast<int>(i) + 1);
            fault = Perform("World.Destroy(W[" + std::to_string(world) + "])", true);
        }
        else if (choice < 40 && myAgents.size() < kMaxAgents)
            fault = Create(worlds, agents);
        else if (choice < 42)
        {
            // Zap takes every world and every agent, but the classes destroyed on the governor
            // stay gone in the model.
            for (ModelWorld& world : myWorlds)
                world.myAlive = false;
            for (std::size_t i = 0; i < myAgents.size(); i++)
                Kill(static_cast<int>(i) + 1);
            fault = Perform("Agent.Zap()", true);
        }
        else if (choice < 46)
            fault = DestroyClass(worlds);
        else if (choice < 78 && !agents.empty())
            fault = Message(agents[static_cast<std::size_t>(Pick(static_cast<int>(agents.size())))]);
        else
        {
            ticked = true;
            Tick();
        }
        if (!fault.empty())
            return fault;
        return Check(before, ticked);
    }

    std::string Create(const std::vector<int>& worlds, const std::vector<int>& agents)
    {
        int place = kGovernor;
        if (!worlds.empty() && Pick(3) != 0)
            place = worlds[static_cast<std::size_t>(Pick(static_cast<int>(worlds.size())))];
        std::vector<const ClassInfo*> candidates;
        for (const ClassInfo& info : kClasses)
            if (info.myForWorlds == (place != kGovernor))
                candidates.push_back(&info);
        const ClassInfo& chosen =
            *candidates[static_cast<std::size_t>(Pick(static_cast<int>(candidates.size())))];
        ModelAgent agent;
        agent.myPlace = place;
        agent.myClass = chosen.myName;
        if (!agents.empty() && Pick(2) == 0)
            agent.myFriend = agents[static_cast<std::size_t>(Pick(static_cast<int>(agents.size())))];
        // Asking for a destroyed class is no script error, so Perform expects success either way.
        // The agent is added even so, to keep the model's numbers in step with the script's.
        agent.myCreated = !ClassGone(place, agent.myClass);
        agent.myAlive = agent.myCreated;
        myAgents.push_back(agent);
        std::string id = std::to_string(myAgents.size());
        std::string friendText = agent.myFriend ? "A[" + std::to_string(agent.myFriend) + "]" : "0";
        return Perform(Access(place, "A[" + id + "] = Agent.Create('" + agent.myClass + "', " + id + ", " +
                                         friendText + ")"),
                       true);
    }

    std::string DestroyClass(const std::vector<int>& worlds)
    {
        int place = kGovernor;
        if (!worlds.empty() && Pick(2) != 0)
            place = worlds[static_cast<std::size_t>(Pick(static_cast<int>(worlds.size())))];
        std::vector<const ClassInfo*> candidates;
        for (const ClassInfo& info : kClasses)
            if (info.myForWorlds == (place != kGovernor))
                candidates.push_back(&info);
        std::string name =
            candidates[static_cast<std::size_t>(Pick(static_cast<int>(candidates.size())))]->myName;
        // The classes go in this place only; other worlds keep theirs. Friends of the agents
        // killed may live anywhere and go too. Destroying a class a second time changes nothing
        // and must still run.
        for (const std::string& gone : WithDescendants(name))
        {
            if (place == kGovernor)
                myGoneGovernorClasses.insert(gone);
            else
                myWorlds[static_cast<std::size_t>(place) - 1].myGoneClasses.insert(gone);
            for (std::size_t i = 0; i < myAgents.size(); i++)
                if (myAgents[i].myPlace == place && myAgents[i].myClass == gone)
                    Kill(static_cast<int>(i) + 1);
        }
        return Perform(Access(place, "Agent.DestroyClass('" + name + "')"), true);
    }

    std::string Message(int id)
    {
        ModelAgent& agent = AgentOf(id);
        std::string target = "A[" + std::to_string(id) + "]";
        switch (Pick(7))
        {
        case 0:
        {
            // A bad period does not fail the step, because MessageArm makes the call through call
            // with Keep as its error handler. myArmed is left as it was: a timer set earlier with
            // a good period must go on firing.
            bool hostile = Pick(3) == 0;
            std::string period = hostile ? PickOf(kHostilePeriods) : PickOf(kGoodPeriods);
            if (!hostile)
                agent.myArmed = true;
            return Perform("Agent.SendMessage('Arm', " + target + ", " + period + ")", true);
        }
        case 1:
            agent.myArmed = false;
            return Perform("Agent.SendMessage('Disarm', " + target + ")", true);
        case 2:
            agent.myPings++;
            return Perform("Agent.SendMessage('Ping', " + target + ")", true);
        case 3:
        {
            // Here a bad delay does fail the script, as nothing catches the error, and no message
            // may arrive. A good one, -1 included, is pending until the next tick step.
            bool hostile = Pick(4) == 0;
            std::string delay = hostile ? PickOf(kHostileDelays) : PickOf(kGoodDelays);
            if (!hostile)
                agent.myPending++;
            return Perform("Agent.PostMessage('Ping', " + target + ", " + delay + ")", !hostile);
        }
        case 4:
        {
            // The handler destroys its own agent and then traces once more, so the rest of a
            // handler must still run after Agent.Destroy. An agent dies only once, so a count of 0
            // means that line has not been read yet.
            Kill(id);
            std::string fault = Perform("Agent.SendMessage('Die', " + target + ")", true);
            if (fault.empty() && Get(myCounts.myAfter, id) == 0 && !SeeAfter(id))
                fault =
                    "the lines after Agent.Destroy in agent " + std::to_string(id) + "'s handler did not run";
            return fault;
        }
        case 5:
            agent.myDoomed = true;
            return Perform("Agent.SendMessage('Doom', " + target + ")", true);
        default:
            Kill(id);
            return Perform("Agent.Destroy(" + target + ")", true);
        }
    }

    // Reads the traces now, so that the check of one agent's handler sees its own lines.
    bool SeeAfter(int id)
    {
        Absorb();
        return Get(myCounts.myAfter, id) > 0;
    }

    void Tick()
    {
        myLog += "  (ticks to " + std::to_string(myNow + kTicksPerStep * kTickSeconds) + ")\n";
        for (int i = 0; i < kTicksPerStep; i++)
        {
            myNow += kTickSeconds;
            myHost.TickAt(myNow);
        }
        // Taken before the kills, because Kill sets myPending to 0. A doomed agent with 3 messages
        // counted and 2 pending keeps a slack of 2, so Check accepts 3 to 5. The loop after the
        // kills then credits pending messages to the survivors only.
        mySlack.clear();
        for (std::size_t i = 0; i < myAgents.size(); i++)
            mySlack[static_cast<int>(i) + 1] = myAgents[i].myPending;
        for (std::size_t i = 0; i < myAgents.size(); i++)
            if (myAgents[i].myAlive && myAgents[i].myDoomed)
                Kill(static_cast<int>(i) + 1);
        for (ModelAgent& agent : myAgents)
        {
            agent.myPings += agent.myPending;
            agent.myPending = 0;
        }
    }

    void Absorb()
    {
        for (const std::string& line : myHost.TakeTraces())
            ParseTrace(line, myCounts);
    }

    std::string Check(const Counts& before, bool ticked)
    {
        Absorb();
        std::size_t count = myAgents.size();
        // One character per agent, so a single script run answers for all: "101" means that agent
        // 2 is not valid. The nil test comes first, for an agent that was never made.
        std::string validity =
            "V = '' for i = 1, " + std::to_string(count) +
            " do if A[i] ~= nil and Agent.IsValid(A[i]) then V = V .. '1' else V = V .. '0' "
            "end end";
        if (!myHost.Run(validity))
            return "the validity of the agents could not be read";
        std::string valid = myHost.Global("V");
        std::ostringstream faults;
        for (std::size_t i = 0; i < count; i++)
        {
            int id = static_cast<int>(i) + 1;
            ModelAgent& agent = myAgents[i];
            const bool died = myDiedThisStep.count(id) != 0;
            char expected = agent.myAlive ? '1' : '0';
            if (i >= valid.size() || valid[i] != expected)
                faults << "agent " << id << " (" << agent.myClass
                       << ") valid: " << (i < valid.size() ? valid[i] : '?') << ", model " << expected
                       << "\n";
            int finalized = Get(myCounts.myFinalized, id);
            // Exactly one Finalize for an agent that was made and is gone, however it went; two
            // are as wrong as none.
            int wanted = agent.myCreated && !agent.myAlive ? 1 : 0;
            if (finalized != wanted)
                faults << "agent " << id << " (" << agent.myClass << ") finalized " << finalized
                       << " times, model " << wanted << "\n";
            int pings = Get(myCounts.myPings, id);
            // Messages due in the window in which their receiver went may or may not have come.
            int slack = died && ticked ? Get(mySlack, id) : 0;
            if (pings < agent.myPings || pings > agent.myPings + slack)
                faults << "agent " << id << " had " << pings << " messages, model " << agent.myPings << "\n";
            // From now on the model knows how many did.
            agent.myPings = pings;
            int ticks = Get(myCounts.myTicks, id) - Get(before.myTicks, id);
            // One that went in the window may have fired before it went.
            if (ticked && died)
                continue;
            // A living, armed agent must fire at least once in a window. In a step without ticks
            // the clock stands still, so even an armed timer must stay silent.
            if (ticked && agent.myAlive && agent.myArmed)
            {
                if (ticks == 0)
                    faults << "agent " << id << "'s timer did not fire\n";
            }
            else if (ticks != 0)
                faults << "agent " << id << "'s timer fired " << ticks << " times, model none\n";
        }
        return faults.str();
    }

    Host& myHost;
    std::mt19937 myRandom;
    std::uint32_t mySeed;
    std::vector<ModelAgent> myAgents;
    std::vector<ModelWorld> myWorlds;
    std::set<std::string> myGoneGovernorClasses;
    std::set<int> myDiedThisStep;
    // Messages waiting for each agent when a tick window began.
    std::map<int, int> mySlack;
    Counts myCounts;
    double myNow = 0.0;
    std::string myLog;
};
} // namespace

std::vector<ClassFile> ClassFiles()
{
    std::vector<ClassFile> files;
    for (const ClassInfo& info : kClasses)
    {
        std::string header = std::string("#") + info.myName + " specializes " + info.myParent + "\n";
        // A class that specializes another inherits the script whole.
        files.push_back({info.myName, std::string(info.myParent) == "Agent" ? header + kScript : header,
                         info.myForWorlds});
    }
    return files;
}

std::string RunScenario(Host& host, std::uint32_t seed, int steps)
{
    // The new model starts with no agents, all classes present and the clock at 0, so the host
    // must be in that state too. An empty result means that engine and model agreed throughout.
    Scenario scenario(host, seed);
    return scenario.Run(steps);
}
} // namespace AgentLifecycle
