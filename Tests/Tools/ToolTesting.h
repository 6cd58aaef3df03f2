// What the tests of the companion programs share: a user-data folder of their own, and
// the command lines that run a built program as a user would, with no display or under
// Xvfb with automatic answers to its dialogs.
#pragma once

#include "Support/ContentTree.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ToolTesting
{
inline std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh application-data folder ($XDG_DATA_HOME) for each test, inside a folder that
// also serves as the home folder of the programs the test runs.
class UserDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string label = std::string(test->test_suite_name()) + "-" + test->name();
        for (char& c : label)
            if (c == '/')
                c = '-';
        myTree = std::make_unique<Testing::ContentTree>(label);
        myHome = myTree->GetFolder();
        myData = myHome / "data";
        std::filesystem::create_directories(myData);
        const char* previous = std::getenv("XDG_DATA_HOME");
        myPrevious = previous ? previous : "";
        myHadPrevious = previous != nullptr;
        setenv("XDG_DATA_HOME", myData.c_str(), 1);
    }

    void TearDown() override
    {
        if (myHadPrevious)
            setenv("XDG_DATA_HOME", myPrevious.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    // Runs the program with its own folders, no display and nobody to answer.
    Testing::CommandRun RunWithoutDisplay(const std::string& program,
                                          const std::vector<std::string>& arguments)
    {
        return Testing::RunCommand(
            "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u WENDAX_TEST_CLICKS CI=1 " +
            Environment() + " " + Quote(program) + Join(arguments) + " 2>&1");
    }

    // Runs the program on a fresh Xvfb display; its dialogs take the clicks.
    Testing::CommandRun RunUnderXvfb(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& clicks, const std::string& extra = "")
    {
        return Testing::RunCommand(std::string(WENDAX_XVFB_RUN) +
                                   " -a -s '-screen 0 1280x1024x24' env -u CI -u SDL_VIDEODRIVER "
                                   "WENDAX_TEST_CLICKS=" +
                                   Quote(clicks) + " " + Environment() + " " + extra + " " + Quote(program) +
                                   Join(arguments) + " 2>&1");
    }

    static bool HasXvfb() { return !std::string(WENDAX_XVFB_RUN).empty(); }

    std::unique_ptr<Testing::ContentTree> myTree;
    std::filesystem::path myHome;
    std::filesystem::path myData;

private:
    std::string Environment() const
    {
        // GTK's and GLib's own allocations that live until the process ends are no leaks of ours.
        return "HOME=" + Quote(myHome.string()) + " XDG_DATA_HOME=" + Quote(myData.string()) +
               " XDG_CONFIG_HOME=" + Quote((myHome / "config").string()) +
               " XDG_CACHE_HOME=" + Quote((myHome / "cache").string()) +
               " NO_AT_BRIDGE=1 GTK_A11Y=none LSAN_OPTIONS=" +
               Quote(std::string("suppressions=") + WENDAX_TOOLS_LSAN_SUPPRESSIONS + ":print_suppressions=0");
    }

    static std::string Join(const std::vector<std::string>& arguments)
    {
        std::string text;
        for (const std::string& argument : arguments)
            text += " " + Quote(argument);
        return text;
    }

    std::string myPrevious;
    bool myHadPrevious = false;
};
} // namespace ToolTesting
