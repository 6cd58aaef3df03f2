/*
 * Gives each test a scratch content folder, a governor started on it and a clock that stands still
 * until the test moves it. SetUp has to run first, because the Write helpers go through the tree
 * it makes. Start then puts the command line and boot script in place and creates the governor,
 * and Run makes the test's own virtual machine on its first call. Global and AgentGlobal read that
 * machine, so they need an earlier Run. TearDown lets go of the machine, then the governor, then
 * resets process-wide state for the next test.
 */
#include "Governor/GovernorTestSupport.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptLoader.h"
#include "Governor/ScratchEngine.h"
#include "Support/ScriptGlobals.h"
#include "Vozeru/Agents/Agent.h"

#include <cstdio>
#include <cstdlib>

double GovernorTest::ourNow = 0.0;

void GovernorTest::SetUp()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string label = std::string("crust-") + test->test_suite_name() + "-" + test->name();
    // Names of parameterized tests contain slashes, which would nest folders: Roads/FinalizeTest
    // and FindsTheScene/Zap become crust-Roads-FinalizeTest-FindsTheScene-Zap.
    for (char& c : label)
    {
        if (c == '/')
            c = '-';
    }
    myTree = std::make_unique<Testing::ContentTree>(label);
    myPreviousFolder = std::filesystem::current_path();
    Testing::MakeScratchHome(*myTree, WENDAX_TEST_KEY_FILE);
    WriteBoot("test", "booted = 1");

    myDialogs = std::make_unique<Testing::DialogRecorder>();
    Testing::ResetEngineStatics();
    ourNow = 0.0;
}

void GovernorTest::TearDown()
{
    myDriver.Reset();
    Governor::DestroyInstance();
    // A static outlives the test, so a value changed by one test would carry over into the next.
    Agent::ourMinimumDelay = 0.0001;
    FileSystem::ResetForTesting();
    ResetScriptLoaderForTesting();
    ErrorLog::ResetForTesting();
    myDialogs.reset();
    std::filesystem::current_path(myPreviousFolder);
}

void GovernorTest::WriteBoot(const std::string& name, const std::string& text) const
{
    myTree->WriteEnciphered("Scripts/Boot/" + name + ".ssx", text, WENDAX_TEST_PUBLIC_KEY_FILE);
}

void GovernorTest::WriteGovernorClass(const std::string& name, const std::string& text) const
{
    myTree->WriteEnciphered("Agents/Governor/Test/" + name + ".sax", text, WENDAX_TEST_PUBLIC_KEY_FILE);
}

void GovernorTest::WriteWorldClass(const std::string& name, const std::string& text) const
{
    myTree->WriteEnciphered("Agents/World/Test/" + name + ".sax", text, WENDAX_TEST_PUBLIC_KEY_FILE);
}

void GovernorTest::WriteVideoSettings(const std::string& name, const std::string& text) const
{
    myTree->WritePlain("User/AppData/Tarvolin/" + name, text);
}

Governor& GovernorTest::Start(const std::string& commandLine, const std::string& boot)
{
    // With no text given, the script that SetUp wrote under the same name stays in place.
    if (!boot.empty())
        WriteBoot("test", boot);
    Governor::ourCommandLine = commandLine;
    Governor& governor = Governor::Instance();
    governor.SetClock(&GovernorTest::Now);
    return governor;
}

bool GovernorTest::Run(const std::string& text)
{
    // The machine is kept between calls, so a global set by one Run can be used by the next.
    if (!myDriver.IsValid())
    {
        PublicVM::Create(myDriver);
        Governor::Instance().SetUpVM(GCPtr<VM>(myDriver));
    }
    return myDriver->ExecuteString(text);
}

std::string GovernorTest::Global(const std::string& name)
{
    return Testing::GlobalText(GCPtr<VM>(myDriver), name);
}

std::string GovernorTest::Variable(const std::string& name)
{
    const VariantMap::Variant* variant = Governor::Instance().GetVariable(name);
    if (!variant)
        return "absent";
    // The order of the attempts decides the text: bool by exact type, then whatever reads as a
    // double, and int only after that.
    if (auto flag = dynamic_cast<const VariantMap::NonVariant<bool>*>(variant))
        return flag->myValue ? "bool true" : "bool false";
    double number = 0.0;
    if (variant->GetValue(number))
    {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "double %g", number);
        return buffer;
    }
    int integer = 0;
    if (variant->GetValue(integer))
        return "int " + std::to_string(integer);
    std::string text;
    if (variant->GetValue(text))
        return "string " + text;
    return "other";
}

GCPtr<Agent> GovernorTest::AgentGlobal(const std::string& name)
{
    TObject value = CoreRawGetString(VM::ourState, myDriver->GetGlobals(), name);
    // A missing global or a plain value gives an empty pointer. The cast below takes userdata for
    // an agent pointer, so the name must be that of an agent.
    if (ttype(&value) != LUA_TUSERDATA || !CoreUserDataPointer(value))
        return GCPtr<Agent>();
    return *static_cast<GCPtr<Agent>*>(CoreUserDataPointer(value));
}

std::string GovernorTest::AgentVariable(const GCPtr<Agent>& agent, const std::string& name)
{
    return Testing::GlobalText(GCPtr<VM>(agent), name);
}

void GovernorTest::TickAt(double seconds)
{
    // The clock moves first, because the tick reads the time through Now.
    ourNow = seconds;
    Governor::Instance().Tick();
}
