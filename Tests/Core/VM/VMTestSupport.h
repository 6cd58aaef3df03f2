// What the VM tests share: a trace recorder, a configuration store, enciphered script files
// made with a key pair of the run's own, and small helpers to run script text.
#pragma once

#include "Core/Foundation/Config.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/PublicVM.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

struct TraceRecorder : TraceInterface
{
    void Trace(const AttributeCollection& channels, const char* text) override;
    // Lines whose channels hold the name.
    std::vector<std::string> On(const std::string& channel) const;
    // The lines on the error channel, joined.
    std::string Errors() const;
    bool Has(const std::string& text) const;
    void Clear() { myLines.clear(); }

    struct Line
    {
        AttributeCollection myChannels;
        std::string myText;
    };
    std::vector<Line> myLines;
};

class TestConfigStore : public Config::VariablesInterface
{
public:
    VariantMap::Variant* GetVariable(const std::string& name) override { return myStore.Get(name); }
    void SetVariable(const std::string& name, const VariantMap::Variant& value) override
    {
        myStore.Set(name, value);
    }

private:
    Config::VariableStore myStore;
};

// Each test gets a folder of its own, the run's key file, a configuration store that names it,
// dialogs that answer at once, and a check that no VM outlives it.
class VMTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path Folder() const { return myFolder; }
    std::string Path(const std::string& name) const { return (myFolder / name).string(); }
    // Writes the text enciphered with the run's key.
    void WriteScript(const std::string& name, const std::string& text) const;
    void WritePlain(const std::string& name, const std::string& bytes) const;

    static GCPtr<PublicVM> NewVM();
    // Runs the text in the VM and returns the global "r" as text ("nil", "false", numbers
    // with %.14g, strings as they are, user data through tostring).
    static std::string Eval(const GCPtr<PublicVM>& vm, const std::string& expression);
    // A global of the VM as text, as Eval gives it.
    static std::string GlobalText(const GCPtr<VM>& vm, const std::string& name);

    TraceRecorder myTraces;
    TestConfigStore myConfig;

public:
    static std::vector<std::string> ourDialogTexts;

private:
    std::filesystem::path myFolder;
};

// The run's key pair, made once.
const std::string& TestPrivateKeyFile();
const std::string& TestPublicKeyFile();
std::string EncipherForTest(const std::string& text);
