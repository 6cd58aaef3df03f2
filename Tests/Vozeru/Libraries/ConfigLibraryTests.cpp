// The Config library: variables typed by the script value, read back only in their own kind
// (false reading numbers as flags), and nothing stored or read without a current store.
#include "LibrariesTestSupport.h"

#include "Core/Foundation/Config.h"
#include "Core/Networking/SockServer.h"
#include "Support/TestSupport.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Libraries/ConfigLibrary.h"

#include <fstream>
#include <sstream>

namespace
{
// Runs short script expressions against the Config library and compares the result, or the
// reported error, with a table; SetGet writes a value and reads it straight back with a fallback.
// The fallback's type decides which kind of value Config.Get looks for, so a stored value of
// another kind gives the fallback. The remaining tests write from script and read through the C++
// side, or the reverse, by way of the global Config::ourCurrentInterface, which they also empty or
// swap. The last test checks which address a server listens on, since closed settings decide that.
const char* const kConfigHelpers = R"(
function SetGet(name, value, fallback) Config.Set(name, value) return Config.Get(name, fallback) end
)";

// Each row holds an expression, its expected text and its expected error, and one of the last two
// is null. With 2.5 stored, fallback 5 gives 2.5, fallback 'a' gives a, and fallback false reads
// the number as a flag, shown as 1. The reverse does not hold: a stored false read with fallback 7
// gives 7. Strings are not converted either, so '12' read with fallback 1 gives 1.
const ScriptCase kConfigCases[] = {
    {"Config.Get('x', 5)", "5", nullptr},
    {"SetGet('x', 2.5, 5)", "2.5", nullptr},
    {"SetGet('x', 2.5, 'a')", "a", nullptr},
    {"SetGet('x', 2.5, false)", "1", nullptr},
    {"SetGet('x', 0, false)", "false", nullptr},
    {"SetGet('x', false, false)", "false", nullptr},
    {"SetGet('x', false, 7)", "7", nullptr},
    {"SetGet('x', 'text', 'a')", "text", nullptr},
    {"SetGet('x', 'text', 1)", "1", nullptr},
    {"SetGet('x', '12', 1)", "1", nullptr},
    {"Vec(SetGet('v', Vector.New(1, 2, 3), Vector.New()))", "1 2 3", nullptr},
    {"Vec(SetGet('v', 4, Vector.New(7, 8, 9)))", "7 8 9", nullptr},
    {"Quat(SetGet('q', Quatn.New(0.5, 0.5, 0.5, 0.5), Quatn.New()))", "0.5 0.5 0.5 0.5", nullptr},
    {"Quat(SetGet('q', Vector.New(), Quatn.New()))", "1 0 0 0", nullptr},
    {"Attributes.DumpString(SetGet('a', Attributes.New('y', 'x'), Attributes.New()))", "[ x y ]", nullptr},
    {"Attributes.DumpString(SetGet('a', 1, Attributes.New('z')))", "[ z ]", nullptr},
    {"type(SetGet('g', Agent.Null(), Agent.Null()))", "class GCPtr<class Agent>", nullptr},

    {"Config.Get(3, 1)", nullptr, "Invalid argument 1."},
    {"Config.Get('x')", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"Config.Get('x', nil)", nullptr, "Type not yet supported by Config.Get"},
    {"Config.Get('x', {})", nullptr, "Type not yet supported by Config.Get"},
    {"Config.Get('x', Spot.New())", nullptr, "Type not yet supported by Config.Get"},
    {"Config.Set('x', {})", nullptr, "Type not yet supported by Config.Set"},
    {"Config.Set('x', nil)", nullptr, "Type not yet supported by Config.Set"},
    {"Config.Set(1, 1)", nullptr, "Invalid argument 1."},
    {"Config.Set('x', 1, 2)", nullptr, "Invalid number of arguments, 2 expected, 3 got."},
};

// Adds nothing to its base; the type gives the table its own suite name, which TEST_P and the
// instantiation must share.
class ConfigCases : public LibraryCaseTest
{
};

TEST_P(ConfigCases, Case)
{
    // The helpers go along because the rows call SetGet, which is a script function and no part of
    // the library.
    CheckCase(GetParam(), kConfigHelpers);
}

// Each row becomes a test named by its index, so a row put in the middle renumbers the ones after
// it.
INSTANTIATE_TEST_SUITE_P(Config, ConfigCases, ::testing::ValuesIn(kConfigCases));

class ConfigTest : public LibraryTest
{
};

TEST_F(ConfigTest, ValuesAreStoredInTheirOwnKinds)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    // An ASSERT, because the lines below dereference what GetVariable returns, and that is null
    // for a name that was not stored.
    ASSERT_TRUE(vm->ExecuteString("Config.Set('n', 3) Config.Set('s', 'x') Config.Set('f', false)"
                                  " Config.Set('a', Attributes.New('p')) Config.Set('g', Agent.Null())"));
    // Starts at a value other than the expected one, as the flag below does, so the comparison
    // also proves that GetValue wrote to it.
    double number = 0;
    EXPECT_TRUE(Config::ourCurrentInterface->GetVariable("n")->GetValue(number));
    EXPECT_EQ(number, 3);
    EXPECT_EQ(GetConfigString("s", ""), "x");
    bool flag = true;
    EXPECT_TRUE(Config::ourCurrentInterface->GetVariable("f")->GetValue(flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(GetConfigAttributeCollection("a", AttributeCollection()).ToString(), "[ p ]");
    // "n" holds a number, so the read as attributes falls back to the empty collection.
    EXPECT_EQ(GetConfigAttributeCollection("n", AttributeCollection()).ToString(), "[ ]");
    GCPtr<Agent> agent = GetConfigAgent("g", GCPtr<Agent>());
    EXPECT_FALSE(agent.IsValid());
    // GetValue does not convert: engine code that wants a number set by a script must ask for a
    // double.
    int integer = 0;
    EXPECT_FALSE(Config::ourCurrentInterface->GetVariable("n")->GetValue(integer)) << "numbers are doubles";
}

// The opposite direction: the engine stores a bool and an int, and the script reads them. A number
// fallback looks for a double, so it finds neither and comes back itself, as 0 and as 9.
TEST_F(ConfigTest, FlagsKeptByTheEngineReadOnlyAsFlags)
{
    SetConfigBool("studio_mode", true);
    Config::SetValue<int>("count", 4);
    GCPtr<PublicVM> vm = LibrariesVM();
    EXPECT_EQ(Eval(vm, "Config.Get('studio_mode', 0)"), "0");
    EXPECT_EQ(Eval(vm, "Config.Get('studio_mode', false)"), "1");
    EXPECT_EQ(Eval(vm, "Config.Get('count', 9)"), "9") << "an int is no double";
}

TEST_F(ConfigTest, WithoutAStoreDefaultsComeBackAndNothingIsStored)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    // Kept so that the same store can be put back. An ASSERT that failed before that point would
    // leave the test with the global still null.
    Config::VariablesInterface* store = Config::ourCurrentInterface;
    Config::ourCurrentInterface = nullptr;
    // Without a store Config.Set is no error: it does nothing and returns nil.
    EXPECT_EQ(Eval(vm, "Config.Set('x', 1)"), "nil");
    EXPECT_EQ(Eval(vm, "Config.Get('x', 5)"), "5");
    EXPECT_EQ(Eval(vm, "Config.Get('x', 'a')"), "a");
    EXPECT_EQ(Eval(vm, "Config.Get('x', false)"), "false");
    EXPECT_EQ(Eval(vm, "Vec(Config.Get('x', Vector.New(1, 2, 3)))"), "1 2 3");
    Config::ourCurrentInterface = store;
    // Looks in the original store, to show that the value set in the meantime was not kept for it.
    EXPECT_EQ(store->GetVariable("x"), nullptr);
}

// One VM is used throughout, so the changing results show that the library looks up the current
// store on each call.
TEST_F(ConfigTest, EachStoreKeepsItsOwnValue)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(vm->ExecuteString("Config.Set('g', 1)"));
    {
        // Becomes the current store until the block ends. It starts without 'g' and does not pass
        // the lookup on to the outer store, hence the 0 below.
        Testing::ScopedStore world;
        EXPECT_EQ(Eval(vm, "Config.Get('g', 0)"), "0");
        ASSERT_TRUE(vm->ExecuteString("Config.Set('g', 2)"));
        EXPECT_EQ(Eval(vm, "Config.Get('g', 0)"), "2");
    }
    EXPECT_EQ(Eval(vm, "Config.Get('g', 0)"), "1");
}
// The address a listening socket of this process is bound to, from the kernel's own table.
std::string ListeningAddress(int port)
{
    // The table lists IPv4 sockets and exists on Linux only; where it can't be opened, the loops
    // end at once and the result is "(not listening)".
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // Drops the line of column titles.
    std::getline(table, line);
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        fields >> slot >> local;
        // The local field is address and port in hexadecimal, so 0100007F:1F90 is port 8080. The
        // test for a missing colon comes first, because stoi throws on text that is no number.
        std::size_t colon = local.find(':');
        if (colon == std::string::npos || std::stoi(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        // On a little-endian machine the first part of the address is the lowest byte: 0100007F
        // gives 7F, 00, 00, 01, which is 127.0.0.1.
        unsigned long address = std::stoul(local.substr(0, colon), nullptr, 16);
        return std::to_string(address & 0xFF) + "." + std::to_string((address >> 8) & 0xFF) + "." +
               std::to_string((address >> 16) & 0xFF) + "." + std::to_string(address >> 24);
    }
    return "(not listening)";
}

// A handler that ignores its calls; the test needs one to make a server but sends it nothing.
class NoLines : public SockServer::ProcessInterface
{
public:
    void OnConnect(int, GCPtr<SockServer>&) override {}
    void Process(int, const std::string&, std::string&, GCPtr<SockServer>&) override {}
    void OnDisconnect(int, GCPtr<SockServer>&) override {}
};

// The settings that open the engine to others come from the settings files and the command line:
// a script may read them but never set them, in any store, and a server it then makes stays on
// the loopback address.
TEST_F(ConfigTest, ScriptsCannotOpenTheEngineToOthers)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    // Gives one closed setting a value from the engine's side, so that reading it from a script
    // can be checked after the refusals.
    SetConfigBool("injection_secure", true);
    for (const std::string& name : Config::GetClosedSettings())
    {
        SCOPED_TRACE(name);
        // A number, a string and a flag are tried, as the refusal must not depend on the kind of
        // value.
        for (const char* value : {"1", "0", "'0.0.0.0'", "false"})
        {
            EXPECT_FALSE(vm->ExecuteString("Config.Set('" + name + "', " + value + ")"));
            EXPECT_TRUE(Reported(
                "Config.Set: \"" + name +
                "\" is not set by scripts; it comes from the settings files and the command line only."))
                << AllTraces();
        }
        Testing::ScopedStore world;
        EXPECT_FALSE(vm->ExecuteString("Config.Set('" + name + "', 1)"));
        // Null means the refused call left no entry behind, not even an empty one.
        EXPECT_EQ(world.GetVariable(name), nullptr);
    }
    EXPECT_EQ(Eval(vm, "Config.Get('injection_secure', false)"), "1") << "they can still be read";
    EXPECT_EQ(Config::ourCurrentInterface->GetVariable("network_servers_open"), nullptr);

    // Declared before both servers, so it is destroyed after them.
    NoLines handler;
    {
        // Port 0 lets the system choose a free port, which GetPort then gives for the lookup.
        SockServer server(&handler, 0, false);
        EXPECT_EQ(ListeningAddress(server.GetPort()), "127.0.0.1");
    }
    // The settings file's value (stored by the engine itself) does open them.
    SetConfigBool("network_servers_open", true);
    SockServer opened(&handler, 0, false);
    EXPECT_EQ(ListeningAddress(opened.GetPort()), "0.0.0.0");
}
} // namespace
