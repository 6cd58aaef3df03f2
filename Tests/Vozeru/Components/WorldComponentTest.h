// What the Visual and Camera library tests share: a manager with the value types, the Agent
// library and the probe, and an active scene.
#pragma once

#include "Vozeru/Components/ContainerAgentTest.h"

#include "Core/File/FileSystem.h"

#include "Core/RWVisual/Scene.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"
#include "Vozeru/Libraries/MatrixHandler.h"
#include "Vozeru/Libraries/QuatnHandler.h"
#include "Vozeru/Libraries/VectorHandler.h"

#include <filesystem>
#include <initializer_list>
#include <string>

class WorldComponentTest : public ContainerAgentTest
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
        // As in the engine, the program's folder (here the test's) is readable.
        FileSystem::AddValidReadPath(std::filesystem::current_path().string());
        AgentManager::ourCurrentManager = myManager;
        for (const char* text : classes)
            ASSERT_TRUE(Define(myManager, text)) << text;
    }

    void TearDownWorld()
    {
        FileSystem::ResetForTesting();
        myManager.Reset();
        AgentManager::ourCurrentManager.Reset();
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
    }

    GCPtr<Scene> myScene;
};
