// Fuzzed injection sessions: bytes as a peer sends them, cut into lines as the IDE server cuts
// them, each line run by the injection sessions in a session's own virtual machine (which has the
// debugger's library, so editor lines run too) and answered with what it traced. Every line
// ends within the injection time limit and gets a reply; nothing crashes.
//
// The session is a Prober, whose lines never stop at a break, and lines that would change the
// role are skipped: a stopped line waits for a debugger that is not there. Lines that build a
// repeated string are skipped too: how long a string a script may ask for is not this target's
// subject.
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Trace.h"
#include "Core/Networking/LineAssembler.h"
#include "Core/Networking/SprockInjection.h"
#include "Core/VM/PublicVM.h"
#include "Vozeru/Libraries/DebugLibrary.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kSession = 7;
constexpr std::size_t kMaxLine = 4096;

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

Store ourStore;
GCPtr<PublicVM> ourBoot;
GCPtr<SprockInjection> ourRunner;
std::string ourFolder;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    BuiltinTrace::EnsureExists();
    TraceInterface::GetSinks().clear();
    char pattern[] = "/tmp/wendax-fuzz-injection-XXXXXX";
    ourFolder = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", ourFolder.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(ourFolder); });
    Config::ourCurrentInterface = &ourStore;
    Config::SetValue<double>(kInjectionTimeLimitSetting, 0.05);
    PublicVM::Create(ourBoot);
    ourBoot->AddHandler(GCPtr<ScriptHandlerBase>(new DebugLibrary));
    ourRunner = GCPtr<SprockInjection>(new SprockInjection(GCPtr<VM>(ourBoot)));
    // Gone before the language state's own statics are.
    std::atexit(
        []
        {
            ourRunner.Reset();
            ourBoot.Reset();
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LineAssembler assembler(kMaxLine);
    std::vector<std::string> lines;
    if (!assembler.Add(reinterpret_cast<const char*>(data), size, lines))
        return 0;
    ourRunner->OnConnect(kSession);
    std::string reply;
    ourRunner->Process(kSession, "Debug.BecomeProber()", reply);
    for (const std::string& line : lines)
    {
        if (line.find("Become") != std::string::npos || line.find("rep") != std::string::npos)
            continue;
        if (ourRunner->IsReady(kSession))
            ourRunner->Process(kSession, line, reply);
    }
    ourRunner->OnDisconnect(kSession);
    DebugLibrary::ourBreakpoints.clear();
    DebugLibrary::RemoveHook();
    return 0;
}
