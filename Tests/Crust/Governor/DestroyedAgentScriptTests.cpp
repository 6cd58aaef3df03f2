// A script whose agent is destroyed while it runs goes on to the end of its function in its own
// globals, whatever it runs after that: another script machine (a text or a file), a message to
// another agent, a message that comes back to it, nested to any depth, an error inside call. The
// agent is gone for everyone else at once (finalized once, out of its class's list, messages to
// it fail), and its globals go once the last script running in them returns.
#include "Governor/GovernorTestSupport.h"

#include <random>
#include <sstream>
#include <tuple>

namespace
{
// The steps are letters, run in turn, with each step followed by a check of the agent's own
// names; a group in brackets runs nested, in a message to the agent that the aide sends back to
// it (it does not run when the agent is gone by then).
//   D  Agent.Destroy() of the running agent (when it is still there)
//   S  ExecuteString          F  Execute of a script file       E  an error inside call after S
//   O  a message to the aide  I  a message to the agent itself once it is gone
//   M  the machine ExecuteString runs destroys the agent
//   K  the aide destroys the agent      P  another agent of the class destroys it
// An agent destroys only itself, so the aide and the others go through a machine of their own.
const char kQuitter[] = R"script(#Quitter specializes Agent
function Walk() end
function Initialize(id, aide, steps)
    me = id
    mine = 'own ' .. id
    helper = aide
    myself = Agent.Me()
    if steps ~= '' then MessageGo(steps) end
end
function Finalize() Trace('fin ' .. me .. '.') end
function Keep(message) caught = message end
-- Who runs is a local of the script, what it sees are its globals.
function Check(who)
    Trace('check ' .. who .. ': ' .. tostring(me) .. ' ' .. type(Walk) .. ' ' .. tostring(mine) .. '.')
end
function MessageGo(steps)
    local who = me
    Run(steps, who)
    Trace('done ' .. who .. '.')
end
function MessageNested(steps) Run(steps, me) end
function MessageKill(victim)
    ExecuteString("function main(a) if Agent.IsValid(a) then Agent.Destroy(a) end end", victim)
    ExecuteString("Trace('inner')")
end
function MessagePing() Trace('ping ' .. me .. '.') end
function Run(steps, who)
    local i = 1
    local n = String.strlen(steps)
    while i <= n do
        local c = String.strsub(steps, i, i)
        if c == '[' then
            local depth = 1
            local j = i
            while depth > 0 do
                j = j + 1
                local d = String.strsub(steps, j, j)
                if d == '[' then depth = depth + 1 elseif d == ']' then depth = depth - 1 end
            end
            Agent.SendMessage('Bounce', helper, myself, String.strsub(steps, i + 1, j - 1))
            i = j
        else
            Step(c)
        end
        Check(who)
        i = i + 1
    end
end
function Step(c)
    if c == 'D' then
        if Agent.IsValid(myself) then Agent.Destroy() end
    elseif c == 'S' then
        ExecuteString("Trace('inner')")
    elseif c == 'F' then
        Execute('Inner')
    elseif c == 'E' then
        call(function() ExecuteString("Trace('inner')") error('late') end, {}, 'x', Keep)
    elseif c == 'O' then
        Agent.SendMessage('Ping', helper)
    elseif c == 'I' then
        if not Agent.IsValid(myself) then
            Agent.SendMessage('Ping', myself)
            if Agent.SentOK() then Trace('the gone ' .. me .. ' was reached') end
        end
    elseif c == 'M' then
        ExecuteString("function main(a) if Agent.IsValid(a) then Agent.Destroy(a) end end", myself)
    elseif c == 'K' then
        Agent.SendMessage('Kill', helper, myself)
    elseif c == 'P' then
        -- The agent itself is among them while it is there: a message to itself is refused.
        for k, peer in Agent.GetAgentsOfClass('Quitter') do
            if Agent.IsValid(myself) then call(Agent.SendMessage, {'Kill', peer, myself}, 'x', Keep) end
        end
    end
end
)script";

const char kAide[] = R"script(#Aide specializes Agent
function MessagePing() Trace('ping aide') end
function MessageBounce(agent, steps)
    if Agent.IsValid(agent) then Agent.SendMessage('Nested', agent, steps) end
end
function MessageKill(victim)
    ExecuteString("function main(a) if Agent.IsValid(a) then Agent.Destroy(a) end end", victim)
    ExecuteString("Trace('inner')")
end
)script";

struct Program
{
    const char* myName;
    const char* mySteps;
    bool myInInitialize; // the steps run in Initialize rather than in a later message
};

const Program kPrograms[] = {
    {"ExecuteStringInInitialize", "DS", true},
    {"ExecuteString", "DS", false},
    {"ExecuteFile", "DF", false},
    {"MessageToAnotherAgent", "DO", false},
    {"MessageToItselfOnceGone", "DI", false},
    {"DestroyedInItsOwnMessage", "[DS]O", false},
    {"NestedTwoDeep", "[[DS]S]S", false},
    {"NestedTwoDeepInInitialize", "[[DS]S]S", true},
    {"DestroyedByTheMachineItRuns", "MS", false},
    {"DestroyedByAnotherAgent", "KS", false},
    {"DestroyedByAnotherOfItsClass", "PS", false},
    {"ErrorInsideCallAfterDestroy", "DE", false},
};

class DestroyedAgentScriptTest : public GovernorTest
{
protected:
    void SetUp() override
    {
        GovernorTest::SetUp();
        WriteGovernorClass("Quitter", kQuitter);
        WriteGovernorClass("Aide", kAide);
        myTree->WriteEnciphered("Scripts/Inner.ssx", "Trace('inner')", WENDAX_TEST_PUBLIC_KEY_FILE);
        Start();
        ASSERT_TRUE(Run("aide = Agent.Create('Aide')")) << myTraces.On("error");
    }

    // Runs the steps in agents firstId .. firstId + count - 1, one after another, and holds what
    // every observer sees afterwards to what the steps did; the text says which program it was.
    void RunAndCheck(const std::string& steps, bool inInitialize, int firstId, int count,
                     const std::string& what)
    {
        myTraces.Clear();
        const int globalsBefore = VM::ourGlobalsCount;
        std::ostringstream script;
        script << "quitters = {}\n"
               << "for i = 1, " << count << " do\n"
               << "    quitters[i] = Agent.Create('Quitter', " << firstId - 1 << " + i, aide, '"
               << (inInitialize ? steps : "") << "')\n"
               << "end\n";
        if (!inInitialize)
            script << "for i = 1, " << count << " do Agent.SendMessage('Go', quitters[i], '" << steps
                   << "') end\n";
        script << "alive = 0\n"
               << "for i = 1, " << count << " do\n"
               << "    if Agent.IsValid(quitters[i]) then alive = alive + 1 end\n"
               << "end\n"
               << "listed = 0\n"
               << "for k, v in Agent.GetAgentsOfClass('Quitter') do listed = listed + 1 end\n"
               << "for i = 1, " << count << " do\n"
               << "    if Agent.IsValid(quitters[i]) then Agent.Destroy(quitters[i]) end\n"
               << "end\n";
        ASSERT_TRUE(Run(script.str())) << what << "\n" << myTraces.On("error");

        const std::string traces = Traces();
        EXPECT_EQ(Global("alive"), Global("listed")) << what << "\n" << traces;
        // The run ended and destroyed whatever the steps left, so every agent was finalized once.
        for (int id = firstId; id < firstId + count; id++)
        {
            const std::string number = std::to_string(id);
            EXPECT_EQ(myTraces.Count("done " + number + "."), 1) << what << ", agent " << id << "\n"
                                                                 << traces;
            EXPECT_EQ(myTraces.Count("fin " + number + "."), 1) << what << ", agent " << id << "\n" << traces;
        }
        for (const Testing::TraceRecorder::Line& line : myTraces.myLines)
        {
            if (line.myText.find("check ") == std::string::npos)
                continue;
            bool own = false;
            for (int id = firstId; id < firstId + count; id++)
            {
                const std::string number = std::to_string(id);
                own = own || line.myText.find("check " + number + ": " + number + " function own " + number +
                                              ".") != std::string::npos;
            }
            EXPECT_TRUE(own) << what << ": " << line.myText << "\n" << traces;
        }
        for (const char* fault : {"was reached", "Bad GCPtr", "Sprock agent error", "Sprock script error",
                                  "Error executing script", "Unknown error", "Bailing"})
            EXPECT_FALSE(myTraces.Has(fault)) << what << ": " << fault << "\n" << traces;
        // The globals of every agent have gone, the kept ones too.
        EXPECT_EQ(VM::ourGlobalsCount, globalsBefore) << what;
    }

    std::string Traces() const
    {
        std::string joined;
        for (const Testing::TraceRecorder::Line& line : myTraces.myLines)
            joined += line.myText + "\n";
        return joined;
    }
};

class DestroyedAgentProgramTest : public DestroyedAgentScriptTest,
                                  public ::testing::WithParamInterface<std::tuple<Program, int>>
{
};

TEST_P(DestroyedAgentProgramTest, TheScriptGoesOnInItsOwnGlobals)
{
    const auto& [program, count] = GetParam();
    RunAndCheck(program.mySteps, program.myInInitialize, 1, count, program.myName);
    if (std::string(program.mySteps).find('O') != std::string::npos)
    {
        EXPECT_EQ(myTraces.Count("ping aide"), count) << Traces();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, DestroyedAgentProgramTest,
                         ::testing::Combine(::testing::ValuesIn(kPrograms), ::testing::Values(1, 2, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<Program, int>>& info) {
                             return std::string(std::get<0>(info.param).myName) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Steps of up to three levels of nesting, drawn from every letter, for one to three agents.
std::string RandomSteps(std::mt19937& random, int depth)
{
    static const char kLetters[] = "DSFEOIMKP";
    std::uniform_int_distribution<int> length(1, 4);
    std::uniform_int_distribution<int> letter(0, static_cast<int>(sizeof(kLetters)) - 2);
    std::uniform_int_distribution<int> nest(0, 4);
    std::string steps;
    for (int n = length(random); n > 0; n--)
    {
        if (depth < 3 && nest(random) == 0)
            steps += "[" + RandomSteps(random, depth + 1) + "]";
        else
            steps += kLetters[letter(random)];
    }
    return steps;
}

TEST_F(DestroyedAgentScriptTest, RandomStepsKeepEveryScriptInItsOwnGlobals)
{
    for (unsigned int seed = 1; seed <= 40; seed++)
    {
        std::mt19937 random(seed);
        const std::string steps = RandomSteps(random, 0);
        const bool inInitialize = std::uniform_int_distribution<int>(0, 2)(random) == 0;
        const int count = std::uniform_int_distribution<int>(1, 3)(random);
        RunAndCheck(steps, inInitialize, static_cast<int>(seed) * 10, count,
                    "seed " + std::to_string(seed) + ": " + steps + (inInitialize ? " in Initialize" : "") +
                        ", " + std::to_string(count) + " agents");
        if (HasFailure())
            break;
    }
}
} // namespace
