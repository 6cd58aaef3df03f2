#include "KarmaWorldTest.h"

#include "Atmosphere/Wendax/WendaxWorld/BasicWorldHandler.h"
#include "Atmosphere/Wendax/WendaxWorld/WendaxWorld.h"
#include "Core/File/Encipher.h"
#include "Core/File/FileSystem.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptLoader.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/Agents/AgentManager.h"
#include "Vozeru/Components/GenomeComponent.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/Components/NeuralComponent.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/Libraries/QuatnHandler.h"
#include "Vozeru/Libraries/SegmentLibrary.h"
#include "Vozeru/Libraries/VectorHandler.h"

#include <cstdio>

namespace
{
// Built before any test runs, as start-up builds them: their part slots are fixed once.
const GCPtr<ScriptHandlerBase> ourKarma(new KarmaComponent);
const GCPtr<ScriptHandlerBase> ourGenome(new GenomeComponent);
const GCPtr<ScriptHandlerBase> ourNeural(new NeuralComponent);
const GCPtr<ScriptHandlerBase> ourVisual(new RWVisualComponent);

// The governor's part: the worlds' fallback store and their context between steps.
class Owner : public WorldOwnerInterface, public Config::VariablesInterface
{
public:
    VariantMap::Variant* GetVariable(const std::string& name) override { return myStore.Get(name); }
    void SetVariable(const std::string& name, const VariantMap::Variant& value) override
    {
        myStore.Set(name, value);
    }
    Config::VariablesInterface& GetOwnerVariables() override { return *this; }
    GCPtr<World> CreateWorld(std::uint32_t flags) override
    {
        GCPtr<World> world = World::Create(flags);
        MakeCurrent();
        return world;
    }
    bool DestroyWorld(const GCPtr<World>&) override { return false; }
    void Zap() override {}
    void MakeCurrent() override
    {
        VM::ourSystemManager = nullptr;
        Config::ourCurrentInterface = this;
    }
    double GetAverageFPS() override { return 0.0; }
    int GetFramesRendered() override { return 0; }
    bool UpdateRemoteVisual(double, int) override { return false; }
    void EraseRemoteVisuals() override {}

private:
    Config::VariableStore myStore;
};
} // namespace

namespace KarmaTesting
{
void KarmaWorldTest::SetUp()
{
    myTree = std::make_unique<Testing::ContentTree>(
        std::string("karma-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    FileSystem::ResetForTesting();
    ResetScriptLoaderForTesting();
    FileSystem::DefinePathAlias("WORLDAGENTS", myTree->Path("Agents/World/"));
    FileSystem::AddValidReadPath(myTree->Path(""));
    myOwner = std::make_unique<Owner>();
    World::SetOwner(myOwner.get());
    myOwner->MakeCurrent();
    Config::SetValue<std::string>(kKeyFileSetting, WENDAX_TEST_KEY_FILE);
    World::ourFactory = WendaxWorld::Create;
    World::ourLibraries = {
        GCPtr<ScriptHandlerBase>(new InternalAgentHandler), GCPtr<ScriptHandlerBase>(new BasicWorldHandler),
        GCPtr<ScriptHandlerBase>(new VectorHandler),        GCPtr<ScriptHandlerBase>(new QuatnHandler),
        GCPtr<ScriptHandlerBase>(new ProbeHandler),         GCPtr<ScriptHandlerBase>(new SegmentLibrary)};
    World::ourComponents = {ourKarma, ourGenome, ourNeural, ourVisual};
    ProbeHandler::ourLog.clear();
}

void KarmaWorldTest::TearDown()
{
    myWorld.Reset();
    World::DestroyAll();
    KarmaComponent::ourGrassLayers.clear();
    World::SetOwner(nullptr);
    World::ourLibraries.clear();
    World::ourComponents.clear();
    Config::ourCurrentInterface = nullptr;
    VM::ourSystemManager = nullptr;
    AgentManager::ourCurrentManager.Reset();
    while (!AgentManager::ourManagers.empty())
    {
        GCPtr<AgentManager> manager = AgentManager::ourManagers.back();
        manager.DeleteObject();
    }
    FileSystem::ResetForTesting();
    ResetScriptLoaderForTesting();
    myOwner.reset();
}

void KarmaWorldTest::Define(const std::string& name, const std::string& text)
{
    myTree->WriteEnciphered("Agents/World/Test/" + name + ".sax", text, WENDAX_TEST_PUBLIC_KEY_FILE);
}

void KarmaWorldTest::WritePlain(const std::string& relative, const std::string& bytes)
{
    myTree->WritePlain(relative, bytes);
}

void KarmaWorldTest::StartWorld()
{
    myWorld = myOwner->CreateWorld(GetNormalCreationFlags());
}

GCPtr<ContainerAgent> KarmaWorldTest::Make(const std::string& className)
{
    myWorld->ActivateWorld();
    GCPtr<ContainerAgent> agent;
    agent.DynamicCast(myWorld->GetAgentManager()->CreateAgent(className));
    myWorld->Deactivate();
    myOwner->MakeCurrent();
    EXPECT_TRUE(agent.IsValid()) << className << "\n" << myTraces.Errors();
    return agent;
}

std::string KarmaWorldTest::ErrorOf(const GCPtr<ContainerAgent>& agent, const std::string& text)
{
    myTraces.Clear();
    myWorld->ActivateWorld();
    bool ran = agent->ExecuteString(text);
    myWorld->Deactivate();
    myOwner->MakeCurrent();
    if (ran)
        return "(no error)";
    return myTraces.AgentScriptError().value_or("(no report)");
}

void KarmaWorldTest::Run(const GCPtr<ContainerAgent>& agent, const std::string& text)
{
    EXPECT_EQ(ErrorOf(agent, text), "(no error)") << text << "\n" << myTraces.Errors();
}

double KarmaWorldTest::Number(const GCPtr<ContainerAgent>& agent, const std::string& expression)
{
    Run(agent, "r = " + expression);
    TObject value = CoreRawGetString(VM::ourState, agent->GetGlobals(), "r");
    return ttype(&value) == LUA_TNUMBER ? nvalue(&value) : -999.0;
}

std::string KarmaWorldTest::String(const GCPtr<ContainerAgent>& agent, const std::string& expression)
{
    Run(agent, "r = tostring(" + expression + ")");
    TObject value = CoreRawGetString(VM::ourState, agent->GetGlobals(), "r");
    return ttype(&value) == LUA_TSTRING ? svalue(&value) : "(not a string)";
}

void KarmaWorldTest::Step(int updates)
{
    for (int i = 0; i < updates; i++)
        myWorld->Tick();
}
} // namespace KarmaTesting
