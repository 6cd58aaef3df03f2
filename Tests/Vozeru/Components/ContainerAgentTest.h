// What the tests of components share that run container agents' scripts: a manager of the
// test's own (made by the test), the agents it makes, and the script runners that report an
// agent's error.
#pragma once

#include "Vozeru/Agents/AgentTestSupport.h"

#include "Vozeru/ContainerAgent/ContainerAgent.h"

#include <string>

class ContainerAgentTest : public AgentTest
{
protected:
    GCPtr<ContainerAgent> Make(const std::string& className)
    {
        GCPtr<ContainerAgent> agent;
        EXPECT_TRUE(agent.DynamicCast(myManager->CreateAgent(className)));
        return agent;
    }

    // The message of the script error the text raised in the agent, or "(no error)".
    std::string ErrorOf(const GCPtr<ContainerAgent>& agent, const std::string& script)
    {
        myTraces.Clear();
        if (agent->ExecuteString(script))
            return "(no error)";
        return myTraces.AgentScriptError().value_or("(no report)");
    }

    void Run(const GCPtr<ContainerAgent>& agent, const std::string& script)
    {
        ASSERT_EQ(ErrorOf(agent, script), "(no error)") << script;
    }

    // The results of the call as text, joined by blanks (up to the first nil, seven at most).
    std::string Values(const GCPtr<ContainerAgent>& agent, const std::string& call)
    {
        Run(agent, "r1, r2, r3, r4, r5, r6, r7 = " + call);
        std::string text;
        for (int i = 1; i <= 7; i++)
        {
            std::string value = Global(GCPtr<VM>(agent), "r" + std::to_string(i));
            if (value == "nil")
                break;
            text += (text.empty() ? "" : " ") + value;
        }
        return text;
    }

    GCPtr<AgentManager> myManager;
};
