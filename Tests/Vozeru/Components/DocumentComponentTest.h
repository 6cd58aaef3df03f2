// What the XML and Genome component tests share: both components, built before any test as
// at start-up, and a container agent whose class embeds them, with a folder of documents that
// scripts may read and write.
#pragma once

#include "ComponentTableDump.h"
#include "Vozeru/Agents/AgentTestSupport.h"

#include "Core/File/FileSystem.h"
#include "Vozeru/Components/GenomeComponent.h"
#include "Vozeru/Components/XMLComponent.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"
#include "Vozeru/Libraries/QuatnHandler.h"
#include "Vozeru/Libraries/VectorHandler.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline XMLComponent& ourXML = *new XMLComponent;
inline const GCPtr<ScriptHandlerBase> ourXMLHandle(&ourXML);
inline GenomeComponent& ourGenome = *new GenomeComponent;
inline const GCPtr<ScriptHandlerBase> ourGenomeHandle(&ourGenome);

inline std::string ReadFile(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    return text.str();
}

class DocumentComponentTest : public AgentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        myManager = ContainerAgentManager::Create();
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new TableDumpHandler));
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new VectorHandler));
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new QuatnHandler));
        myManager->RegisterComponent(ourXMLHandle);
        myManager->RegisterComponent(ourGenomeHandle);
        AgentManager::ourCurrentManager = myManager;
        ASSERT_TRUE(Define(myManager, "#Holder specializes Agent embeds XML,Genome\n"));
        ASSERT_TRUE(myAgent.DynamicCast(myManager->CreateAgent("Holder")));
        myRoot = Path("docs") + "/";
        std::filesystem::create_directories(myRoot);
        FileSystem::AddValidReadPath(myRoot);
        FileSystem::AddValidWritePath(myRoot);
    }

    void TearDown() override
    {
        myAgent.Reset();
        myManager.Reset();
        AgentTest::TearDown();
    }

    std::string Doc(const std::string& name) const { return myRoot + name; }
    std::string Quoted(const std::string& name) const { return "'" + Doc(name) + "'"; }
    void WriteDoc(const std::string& name, const std::string& text) const
    {
        std::ofstream(Doc(name), std::ios::binary) << text;
    }

    // The message of the script error the script raised, or "(no error)".
    std::string ErrorOf(const std::string& script)
    {
        myTraces.Clear();
        if (myAgent->ExecuteString(script))
            return "(no error)";
        return myTraces.AgentScriptError().value_or("(no report)");
    }

    // The text of the engine exception that stopped the script, or "(no exception)".
    std::string ExceptionOf(const std::string& script)
    {
        myTraces.Clear();
        EXPECT_FALSE(myAgent->ExecuteString(script)) << script;
        static const std::string ourHeader = "VM: Error executing script: ";
        for (const std::string& line : myTraces.On("release"))
        {
            if (line.rfind(ourHeader, 0) == 0)
                return line.substr(ourHeader.size());
        }
        return "(no exception)";
    }

    void Run(const std::string& script) { ASSERT_EQ(ErrorOf(script), "(no error)") << script; }

    // The expression's value as Dump.Table gives it.
    std::string Dumped(const std::string& expression)
    {
        Run("r = Dump.Table(" + expression + ")");
        return Global(GCPtr<VM>(myAgent), "r");
    }

    GCPtr<ContainerAgentManager> myManager;
    GCPtr<ContainerAgent> myAgent;
    std::string myRoot;
};
