// What the Visual and Camera library tests share: a manager with the value types, the Agent
// library and the probe, an active scene, and the script runners that report an agent's error.
#pragma once

#include "Vozeru/Agents/AgentTestSupport.h"

#include "Core/RWVisual/Scene.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"
#include "Vozeru/Libraries/MatrixHandler.h"
#include "Vozeru/Libraries/QuatnHandler.h"
#include "Vozeru/Libraries/VectorHandler.h"

#include <initializer_list>
#include <string>

class WorldComponentTest : public AgentTest
{
protected:
    // The components are registered in the manager; classes embed them by name.
    void SetUpWorld(std::initializer_list<GCPtr<ScriptHandlerBase>> components,
                    std::initializer_list<const char*> classes)
    {
        myScene = GCPtr<Scene>(new Scene);
        Scene::SetActive(myScene.Get());
        myManager = ContainerAgentManager::Create();
        for (ScriptHandlerBase* library : {static_cast<ScriptHandlerBase*>(new ProbeHandler),
                                           static_cast<ScriptHandlerBase*>(new VectorHandler),
                                           static_cast<ScriptHandlerBase*>(new QuatnHandler),
                                           static_cast<ScriptHandlerBase*>(new MatrixHandler),
                                           static_cast<ScriptHandlerBase*>(new InternalAgentHandler)})
            myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(library));
        for (const GCPtr<ScriptHandlerBase>& component : components)
            myManager->RegisterComponent(component);
        AgentManager::ourCurrentManager = myManager;
        for (const char* text : classes)
            ASSERT_TRUE(Define(myManager, text)) << text;
    }

    void TearDownWorld()
    {
        myManager.Reset();
        AgentManager::ourCurrentManager.Reset();
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
    }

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

    // The results of the call as text, joined by blanks (up to the first nil).
    std::string Values(const GCPtr<ContainerAgent>& agent, const std::string& call)
    {
        Run(agent, "r1, r2, r3, r4, r5, r6 = " + call);
        std::string text;
        for (int i = 1; i <= 6; i++)
        {
            std::string value = Global(GCPtr<VM>(agent), "r" + std::to_string(i));
            if (value == "nil")
                break;
            text += (text.empty() ? "" : " ") + value;
        }
        return text;
    }

    GCPtr<Scene> myScene;
    GCPtr<AgentManager> myManager;
};
