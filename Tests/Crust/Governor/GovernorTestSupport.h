// What the governor tests share: a content tree made current as the program's folder (with the
// build's key beside it, class files and boot scripts enciphered), user folders inside it, the
// dialogs and traces of the run, a clock the test moves, and the start of a governor on it.
#pragma once

#include "Core/VM/PublicVM.h"
#include "Crust/Governor/Governor.h"
#include "Support/ContentTree.h"
#include "Support/DialogRecorder.h"
#include "Support/TraceRecorder.h"
#include "Vozeru/Agents/Agent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

class GovernorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& relative) const { return myTree->Path(relative); }
    void WriteBoot(const std::string& name, const std::string& text) const;
    // Class files in a subfolder of the governor's or the worlds' agent folder.
    void WriteGovernorClass(const std::string& name, const std::string& text) const;
    void WriteWorldClass(const std::string& name, const std::string& text) const;
    // A video settings file in the user's settings folder.
    void WriteVideoSettings(const std::string& name, const std::string& text) const;

    // Starts the governor with the command line; the boot script "test" is written first when
    // the text is given. The governor's tick reads the test clock.
    Governor& Start(const std::string& commandLine = "-init test", const std::string& boot = "");
    // Runs script text in a governor virtual machine of the test's own; false on a script error.
    bool Run(const std::string& text);
    std::string Global(const std::string& name);
    // A configuration value of the governor as text ("absent" when it has none).
    std::string Variable(const std::string& name);

    // The agent held in a global of the test's virtual machine.
    GCPtr<Agent> AgentGlobal(const std::string& name);
    // A global of an agent's own globals as text.
    static std::string AgentVariable(const GCPtr<Agent>& agent, const std::string& name);

    // Moves the test clock and ticks once.
    void TickAt(double seconds);

    static double ourNow;
    static double Now() { return ourNow; }

    std::unique_ptr<Testing::ContentTree> myTree;
    std::unique_ptr<Testing::DialogRecorder> myDialogs;
    Testing::TraceRecorder myTraces;
    GCPtr<PublicVM> myDriver;

private:
    std::filesystem::path myPreviousFolder;
};
