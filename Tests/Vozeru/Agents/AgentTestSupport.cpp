/*
 * Gives each agent test a fresh world and removes it afterwards. SetUp resets the process-wide
 * state and makes a folder for the test; TearDown deletes the managers and checks that no VM is
 * left. In between, classes come from strings or enciphered files, and one driver VM runs the
 * script text. Results reach the test as globals read from a VM, as lines that scripts send to the
 * probe, and as recorded traces. Much of this state is static, so a fixture that overrides SetUp
 * has to call the base version before it makes managers or classes.
 */
#include "AgentTestSupport.h"

#include "Core/File/Encipher.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/Foundation/Random.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/ScriptLoader.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/Libraries/AttributeCollectionHandler.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

namespace
{
// The folder is made on the first call and shared by all tests of the process. The clock count in
// its name keeps separate runs apart.
std::filesystem::path RunFolder()
{
    static std::filesystem::path ourFolder = []
    {
        std::filesystem::path folder =
            std::filesystem::temp_directory_path() /
            ("wendax-agents-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder);
        return folder;
    }();
    return ourFolder;
}

// The error log is given a plain function as its source, so the current test's folder has to reach
// it through this variable.
std::string ourHome;
std::string HomeSource()
{
    return ourHome;
}

std::string Encipher(const std::string& text)
{
    // The key is loaded on first use and kept for the rest of the process.
    static std::unique_ptr<EncryptionKey> ourKey = LoadEncryptionKey(WENDAX_TEST_PUBLIC_KEY_FILE);
    return ourKey->EncryptBuffer(text);
}

int ProbeLog(lua_State* L)
{
    // Lua counts numbers as strings here, so they are logged as text; any other value becomes "?".
    ProbeHandler::ourLog.emplace_back(lua_isstring(L, 1) ? lua_tostring(L, 1) : "?");
    return 0;
}

// Logs the label with the time of the running agent's own manager, to four decimals.
int ProbeStamp(lua_State* L)
{
    // The driver is no agent, so a stamp from driver text shows -1.0000.
    GCPtr<Agent> agent = VM::GetCurrentAs<Agent>();
    double now = agent.IsValid() ? agent->GetClass()->GetManager()->GetCurrentTime() : -1.0;
    char text[128];
    std::snprintf(text, sizeof(text), "%s %.4f", lua_isstring(L, 1) ? lua_tostring(L, 1) : "?", now);
    ProbeHandler::ourLog.emplace_back(text);
    return 0;
}

// Follows ourCurrentManager, whoever is running, whereas ProbeTime goes through the running
// agent's class to its manager. The two can differ once a test has several managers.
int ProbeNow(lua_State* L)
{
    lua_pushnumber(L, AgentManager::ourCurrentManager.IsValid()
                          ? AgentManager::ourCurrentManager->GetCurrentTime()
                          : -1.0);
    return 1;
}

int ProbeTime(lua_State* L)
{
    GCPtr<Agent> agent = VM::GetCurrentAs<Agent>();
    lua_pushnumber(L, agent.IsValid() ? agent->GetClass()->GetManager()->GetCurrentTime() : -1.0);
    return 1;
}
} // namespace

// Shared by all probe instances, so lines from agents and from the driver land in one list in the
// order they ran.
std::vector<std::string> ProbeHandler::ourLog;

void ProbeHandler::Register()
{
    RegisterFunction("Log", ProbeLog);
    RegisterFunction("Now", ProbeNow);
    RegisterFunction("Stamp", ProbeStamp);
    RegisterFunction("Time", ProbeTime);
}

const std::string& ProbeHandler::GetName()
{
    static const std::string ourName = "Probe";
    return ourName;
}

void TraceRecorder::Trace(const AttributeCollection& channels, const char* text)
{
    myLines.push_back({channels, text});
}

// Lines come in the order of arrival, and a line sent to several channels is found under each of
// them.
std::vector<std::string> TraceRecorder::On(const std::string& channel) const
{
    std::vector<std::string> lines;
    for (const Line& line : myLines)
    {
        if (line.myChannels.Contains(channel))
            lines.push_back(line.myText);
    }
    return lines;
}

std::optional<std::string> TraceRecorder::AgentScriptError() const
{
    static const std::string ourHeader = "Sprock agent error\n";
    for (const std::string& line : On("error"))
    {
        std::size_t at = line.find(ourHeader);
        if (at != std::string::npos)
        {
            std::string rest = line.substr(at + ourHeader.size());
            // For "Sprock agent error\nbad call\nmore" this gives "bad call". Without a further
            // line break, find returns npos and the whole rest is taken.
            return rest.substr(0, rest.find('\n'));
        }
    }
    return std::nullopt;
}

// Empty when nothing was reported, which tests rely on when they compare with "".
std::string TraceRecorder::Errors() const
{
    std::string text;
    for (const std::string& line : On("error"))
        text += line + "\n";
    return text;
}

bool TraceRecorder::Has(const std::string& text) const
{
    return Count(text) > 0;
}

// Counts lines, not occurrences: a line that contains the text twice adds one.
int TraceRecorder::Count(const std::string& text) const
{
    int count = 0;
    for (const Line& line : myLines)
    {
        if (line.myText.find(text) != std::string::npos)
            count++;
    }
    return count;
}

void AgentTest::SetUp()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    for (char& c : name)
    {
        // Parameterized tests have slashes in their names, which would otherwise turn into nested
        // folders.
        if (c == '/')
            c = '-';
    }
    myFolder = RunFolder() / name;
    // A test repeated in the same process gets the same folder, so the files of the earlier round
    // have to go.
    std::filesystem::remove_all(myFolder);
    std::filesystem::create_directories(myFolder);
    ourHome = myFolder.string();
    ErrorLog::SetHomeFolderSource(&HomeSource);
    ErrorLog::ResetForTesting();
    BuiltinTrace::ErrorDialogsEnabled() = false;
    Config::SetValue<std::string>(kKeyFileSetting, WENDAX_TEST_KEY_FILE);
    FileSystem::ResetForTesting();
    ResetScriptLoaderForTesting();
    ProbeHandler::ourLog.clear();
    // A fixed seed gives each test the same random sequence, whichever tests ran before it.
    SeedRandom(1);
}

void AgentTest::TearDown()
{
    // The driver is a VM as well and has to be released before the check below that no Lua state
    // is left.
    myDriver.Reset();
    while (!AgentManager::ourManagers.empty())
    {
        // The loop ends because deleting a manager takes it off the list. The copy keeps the
        // pointer usable while its list entry disappears.
        GCPtr<AgentManager> manager = AgentManager::ourManagers.back();
        manager.DeleteObject();
    }
    AgentManager::ourCurrentManager.Reset();
    EXPECT_EQ(VM::ourState, nullptr) << "a VM or class outlived its test";
    EXPECT_EQ(VM::GetActiveLevel(), 0);
    // These are static settings that a test may have changed; they are put back so that the next
    // test does not inherit them.
    Agent::ourMinimumDelay = 0.0001;
    Agent::SetErrorInterface(nullptr);
    BasicAgentHandler::ourSentOK = false;
    VM::ourTraceFilter.Reset();
}

void AgentTest::WritePlain(const std::string& relative, const std::string& bytes) const
{
    std::filesystem::path path = myFolder / relative;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends as given, and the temporary stream closes at the end of the
    // statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary) << bytes;
}

void AgentTest::WriteClass(const std::string& relative, const std::string& text) const
{
    WritePlain(relative, Encipher(text));
}

void AgentTest::SetAgentsFolder(const std::string& relative) const
{
    FileSystem::DefinePathAlias("AGENTS", (myFolder / relative).string() + "/");
}

GCPtr<AgentManager> AgentTest::NewManager()
{
    GCPtr<AgentManager> manager = AgentManager::Create();
    manager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new ProbeHandler));
    manager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new AttributeCollectionHandler));
    AgentManager::ourCurrentManager = manager;
    return manager;
}

GCPtr<AgentManager> AgentTest::LoadTree(const std::string& relative)
{
    GCPtr<AgentManager> manager = NewManager();
    // The alias has to name the folder before LoadClasses looks for the class files.
    SetAgentsFolder(relative);
    manager->LoadClasses(true);
    return manager;
}

bool AgentTest::Define(const GCPtr<AgentManager>& manager, const std::string& text)
{
    // The text must start with "#", the class name and a space: in "#Cat specializes Animal" the
    // space is at 4, so the three characters from 1 give "Cat". The lookup confirms that the class
    // really is in the manager.
    return manager->CreateClassFromString(text) &&
           manager->GetClass(text.substr(1, text.find(' ') - 1)).IsValid();
}

GCPtr<PublicVM> AgentTest::Driver()
{
    // Made on first use and kept until TearDown, so globals set by one Run are there for the next.
    if (!myDriver.IsValid())
    {
        PublicVM::Create(myDriver);
        myDriver->AddHandler(GCPtr<ScriptHandlerBase>(new AgentHandler));
        myDriver->AddHandler(GCPtr<ScriptHandlerBase>(new AttributeCollectionHandler));
        myDriver->AddHandler(GCPtr<ScriptHandlerBase>(new ProbeHandler));
    }
    return myDriver;
}

bool AgentTest::Run(const std::string& text)
{
    return Driver()->ExecuteString(text);
}

std::string AgentTest::Global(const GCPtr<VM>& vm, const std::string& name)
{
    lua_State* L = VM::ourState;
    TObject value = CoreRawGetString(L, vm->GetGlobals(), name);
    char buffer[64];
    switch (ttype(&value))
    {
    case LUA_TNIL:
        return "nil";
    case LUA_TFALSE:
        return "false";
    case LUA_TNUMBER:
        std::snprintf(buffer, sizeof(buffer), "%.14g", nvalue(&value));
        return buffer;
    case LUA_TSTRING:
        // Built with the stored length, so a string with a zero byte inside is not cut short.
        return std::string(svalue(&value), tsvalue(&value)->len);
    case LUA_TUSERDATA:
    {
        std::string text;
        if (VM::UserDataText(value, text))
            return text;
        return "userdata";
    }
    case LUA_TTABLE:
        return "table";
    default:
        return "function";
    }
}

GCPtr<Agent> AgentTest::DriverAgent(const std::string& name)
{
    // The tag is compared before the cast below, since user data of another type must not be read
    // as an agent pointer. A missing global or another kind of value gives a null pointer.
    TObject value = CoreRawGetString(VM::ourState, Driver()->GetGlobals(), name);
    if (ttype(&value) != LUA_TUSERDATA || CoreTagOf(value) != UserDataTypeHandler<GCPtr<Agent>>::ourTag)
        return GCPtr<Agent>();
    return *static_cast<GCPtr<Agent>*>(CoreUserDataPointer(value));
}
