/*
 * Gives each test its own content tree and world, and runs script text in the agents of that
 * world. SetUp opens the worlds, the test then writes its classes with Define, and StartWorld
 * creates the world that Make, the script helpers and Step dereference. Number and String store an
 * expression in the agent's global r through Run, which relies on ErrorOf to execute the text and
 * turn a failure into a message. The log of ProbeHandler and the grass layers are static, so they
 * are cleared between tests.
 */
#include "KarmaWorldTest.h"

#include "Atmosphere/Wendax/WendaxWorld/BasicWorldHandler.h"
#include "Atmosphere/Wendax/WendaxWorld/WendaxWorld.h"
#include "Core/File/FileSystem.h"
#include "Core/VM/CoreAccess.h"
#include "Support/StandInOwner.h"
#include "Support/WorldStage.h"
#include "Vozeru/Agents/AgentHandlers.h"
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
} // namespace

namespace KarmaTesting
{
void KarmaWorldTest::SetUp()
{
    myTree = std::make_unique<Testing::ContentTree>(
        std::string("karma-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    myOwner = std::make_unique<Testing::StandInOwner>();
    // The libraries are created anew for each test, while the four components are the handles
    // shared by the whole run.
    Testing::OpenWorlds(
        *myOwner, myTree->Path("Agents/World/"), WENDAX_TEST_KEY_FILE,
        {GCPtr<ScriptHandlerBase>(new InternalAgentHandler), GCPtr<ScriptHandlerBase>(new BasicWorldHandler),
         GCPtr<ScriptHandlerBase>(new VectorHandler), GCPtr<ScriptHandlerBase>(new QuatnHandler),
         GCPtr<ScriptHandlerBase>(new ProbeHandler), GCPtr<ScriptHandlerBase>(new SegmentLibrary)},
        {ourKarma, ourGenome, ourNeural, ourVisual});
    FileSystem::AddValidReadPath(myTree->Path(""));
    ProbeHandler::ourLog.clear();
}

void KarmaWorldTest::TearDown()
{
    // The handle to the world goes first, while the owner that created the world still exists.
    myWorld.Reset();
    Testing::CloseWorlds();
    KarmaComponent::ourGrassLayers.clear();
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
    GCPtr<ContainerAgent> agent;
    agent.DynamicCast(Testing::MakeAgentIn(*myWorld, *myOwner, className));
    // A function that returns a value can't use ASSERT_TRUE, so a failed creation is recorded here
    // and the invalid handle still reaches the caller.
    EXPECT_TRUE(agent.IsValid()) << className << "\n" << myTraces.Errors();
    return agent;
}

std::string KarmaWorldTest::ErrorOf(const GCPtr<ContainerAgent>& agent, const std::string& text)
{
    // Old traces are dropped so that the error returned below belongs to this text.
    myTraces.Clear();
    bool ran = false;
    {
        // The world is active only inside this block, while the text runs.
        Testing::ActiveWorld active(*myWorld, *myOwner);
        ran = agent->ExecuteString(text);
    }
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
    // Each call overwrites the agent's global r, so test scripts can't keep a value of their own
    // there.
    Run(agent, "r = " + expression);
    TObject value = CoreRawGetString(VM::ourState, agent->GetGlobals(), "r");
    // The raw type is compared without conversion: the string '5' gives -999, not 5.
    return ttype(&value) == LUA_TNUMBER ? nvalue(&value) : -999.0;
}

std::string KarmaWorldTest::String(const GCPtr<ContainerAgent>& agent, const std::string& expression)
{
    // With tostring in the script, nil and numbers can be compared as text too.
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
