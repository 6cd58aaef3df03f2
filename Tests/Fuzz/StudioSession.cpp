#include "StudioSession.h"
#include "ScratchFolder.h"

#include "Core/Foundation/Config.h"
#include "Core/Foundation/Trace.h"
#include "Core/Networking/SockServerIDE.h"
#include "Core/Networking/SprockInjection.h"
#include "Core/Networking/StudioToken.h"
#include "Core/VM/PublicVM.h"
#include "Vozeru/Libraries/DebugLibrary.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

namespace StudioFuzzing
{
namespace
{
// A line that loops is stopped this soon, so that such inputs cost little.
constexpr double kTimeLimitSeconds = 0.01;
// The server answers within its update, on this same thread: a reply is read at once after the
// update that sent it, and a read that waits (each wait a millisecond at least, most of an
// input's time when every read waited) only once updates have gone by with nothing to read.
constexpr int kReadMilliseconds = 1;
constexpr int kUpdatesBeforeWaiting = 4;
// A session whose replies have not all come this long after its opening is given up (the server
// stays sound): a guard that ends well within the fuzzer's time-out for one input on a busy
// machine, which would count the wait as a hang.
constexpr std::chrono::seconds kSessionPatience{4};

class Store : public Config::VariablesInterface
{
public:
    VariantMap::Variant* GetVariable(const std::string& name) override
    {
        auto found = myValues.find(name);
        return found == myValues.end() ? nullptr : found->second.get();
    }
    void SetVariable(const std::string& name, const VariantMap::Variant& value) override
    {
        myValues[name].reset(value.Clone());
    }

private:
    std::map<std::string, std::unique_ptr<VariantMap::Variant>> myValues;
};

struct Studio
{
    Store myStore;
    std::string myFolder;
    std::string myToken;
    GCPtr<PublicVM> myBoot;
    GCPtr<SprockInjection> myRunner;
    std::unique_ptr<SockServerIDE> myServer;
};

Studio* ourStudio = nullptr;

std::size_t CountPrompts(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(SockServerIDE::kPrompt); at != std::string::npos;
         at = text.find(SockServerIDE::kPrompt, at + 1))
        count++;
    return count;
}
} // namespace

void Start()
{
    if (ourStudio)
        return;
    ourStudio = new Studio;
    BuiltinTrace::EnsureExists();
    TraceInterface::GetSinks().clear();
    ourStudio->myFolder = FuzzScratch::MakeFolder("studio");
    setenv("XDG_DATA_HOME", ourStudio->myFolder.c_str(), 1);
    Config::ourCurrentInterface = &ourStudio->myStore;
    Config::SetValue<double>(kInjectionTimeLimitSetting, kTimeLimitSeconds);
    ourStudio->myToken = StudioToken::Make();
    PublicVM::Create(ourStudio->myBoot);
    ourStudio->myBoot->AddHandler(GCPtr<ScriptHandlerBase>(new DebugLibrary));
    ourStudio->myRunner = GCPtr<SprockInjection>(new SprockInjection(GCPtr<VM>(ourStudio->myBoot)));
    ourStudio->myServer =
        std::make_unique<SockServerIDE>(ourStudio->myRunner.Get(), 0, true, ourStudio->myToken);
    // Gone before the language state's own statics are.
    std::atexit(
        []
        {
            ourStudio->myServer.reset();
            ourStudio->myRunner.Reset();
            ourStudio->myBoot.Reset();
            std::filesystem::remove_all(ourStudio->myFolder);
        });
}

GCPtr<PublicVM>& GetBootVM()
{
    Start();
    return ourStudio->myBoot;
}

Session::Session()
{
    Start();
    myGiveUpAt = std::chrono::steady_clock::now() + kSessionPatience;
    std::string error;
    std::string opening = ourStudio->myToken + "\nDebug.BecomeProber()\n";
    myOpen = myStream.Connect("127.0.0.1", ourStudio->myServer->GetPort(), error) &&
             myStream.SendAll(opening.data(), opening.size(), error);
    // The welcome and the reply to the role's line are awaited before any input goes: the server
    // applies a backspace to whatever one read brought, so an input read together with the
    // opening could erase the role's line, and the replies counted on would never come.
    myExpected = 2;
    myOpen = myOpen && AwaitPrompts(myExpected);
}

Session::~Session()
{
    myStream.Close();
    // The listener sees the close and the next update lets the session go.
    while (!ourStudio->myServer->GetSessions().empty())
    {
        ourStudio->myServer->Update();
        std::this_thread::yield();
    }
    // As the governor's tick collects after serving the servers: what the input left behind goes,
    // and the inputs after it begin with the memory this one began with.
    VM::CollectGarbage(false);
}

void Session::Exchange(const std::string& bytes, std::size_t lines)
{
    std::string error;
    if (!myOpen || !myStream.SendAll(bytes.data(), bytes.size(), error))
        return;
    myExpected += lines;
    AwaitPrompts(myExpected);
}

bool Session::AwaitPrompts(std::size_t count)
{
    char buffer[4096];
    int idle = 0;
    while (myPrompts < count && std::chrono::steady_clock::now() < myGiveUpAt)
    {
        ourStudio->myServer->Update();
        int got =
            myStream.Receive(buffer, sizeof buffer, idle < kUpdatesBeforeWaiting ? 0 : kReadMilliseconds);
        idle = got > 0 ? 0 : idle + 1;
        if (got == 0)
        {
            myOpen = false;
            return false;
        }
        if (got > 0)
        {
            // A prompt may arrive cut in two: the tail of what came is kept for the next read. No
            // prompt can begin inside the tail of another, so none is counted twice.
            std::string text = myReceived + std::string(buffer, static_cast<std::size_t>(got));
            myPrompts += CountPrompts(text);
            std::size_t keep = std::min(text.size(), std::strlen(SockServerIDE::kPrompt) - 1);
            myReceived = text.substr(text.size() - keep);
        }
    }
    return myPrompts >= count;
}
} // namespace StudioFuzzing
