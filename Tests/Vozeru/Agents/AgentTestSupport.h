// What the agent tests share: a folder of enciphered class files per test, a trace recorder,
// a configuration store, a driver VM with the governor-side Agent library, and a probe library
// through which scripts report to the test.
#pragma once

#include "Core/Foundation/Trace.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptHandlerBase.h"
#include "Support/TestSupport.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct TraceRecorder : TraceInterface
{
    void Trace(const AttributeCollection& channels, const char* text) override;
    std::vector<std::string> On(const std::string& channel) const;
    std::string Errors() const;
    // The first line of the message of the first "Sprock agent error" on the error channel.
    std::optional<std::string> AgentScriptError() const;
    bool Has(const std::string& text) const;
    int Count(const std::string& text) const;
    void Clear() { myLines.clear(); }

    struct Line
    {
        AttributeCollection myChannels;
        std::string myText;
    };
    std::vector<Line> myLines;
};

// "Probe": Probe.Log(text) records a line, Probe.Now() is the current manager's time, and
// Probe.Time() the time of the agent's own manager; Probe.Stamp(label) logs the label and
// that time with four decimals.
class ProbeHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static std::vector<std::string> ourLog;
};

// A component with a name of its own and nothing to register.
class NamedComponent : public ScriptHandlerBase
{
public:
    explicit NamedComponent(const std::string& name) : myName(name) {}
    const std::string& GetName() override { return myName; }

private:
    std::string myName;
};

class AgentTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& relative) const { return (myFolder / relative).string(); }
    // Enciphers the text with the build's key into the test folder.
    void WriteClass(const std::string& relative, const std::string& text) const;
    void WritePlain(const std::string& relative, const std::string& bytes) const;
    // AGENTS names the folder (relative to the test folder), ending in "/".
    void SetAgentsFolder(const std::string& relative) const;

    // A manager whose libraries are the probe and the Attributes library; made current.
    GCPtr<AgentManager> NewManager();
    GCPtr<AgentManager> LoadTree(const std::string& relative);
    bool Define(const GCPtr<AgentManager>& manager, const std::string& text);

    // A PublicVM with the governor-side Agent library, the Attributes library and the probe.
    GCPtr<PublicVM> Driver();
    // Runs the text in the driver; false on a script error.
    bool Run(const std::string& text);
    // A global of a VM as text: "nil", "false", numbers with %.14g, strings as they are, user
    // data through tostring.
    static std::string Global(const GCPtr<VM>& vm, const std::string& name);
    std::string DriverGlobal(const std::string& name) { return Global(GCPtr<VM>(Driver()), name); }
    // The agent held in a global of the driver.
    GCPtr<Agent> DriverAgent(const std::string& name);

    TraceRecorder myTraces;
    Testing::ScopedStore myConfig;

private:
    std::filesystem::path myFolder;
    GCPtr<PublicVM> myDriver;
};
