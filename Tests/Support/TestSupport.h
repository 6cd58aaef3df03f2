// Helpers every test program may use: the text of an expected exception, a
// configuration store made current for the length of a test, and a program run through
// the shell with its output.
#pragma once

#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"

#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>

namespace Testing
{
// The message of the Exception that the action throws, or "(no exception)".
inline std::string MessageOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const Exception& error)
    {
        return error.what();
    }
    return "(no exception)";
}

// A plain configuration store that is current while it lives; the previous store comes
// back afterwards.
class ScopedStore : public Config::VariablesInterface
{
public:
    ScopedStore() : myPrevious(Config::ourCurrentInterface) { Config::ourCurrentInterface = this; }
    ~ScopedStore() override { Config::ourCurrentInterface = myPrevious; }
    ScopedStore(const ScopedStore&) = delete;
    ScopedStore& operator=(const ScopedStore&) = delete;

    VariantMap::Variant* GetVariable(const std::string& name) override { return myStore.Get(name); }
    void SetVariable(const std::string& name, const VariantMap::Variant& value) override
    {
        myStore.Set(name, value);
    }

private:
    Config::VariablesInterface* myPrevious;
    Config::VariableStore myStore;
};

struct CommandRun
{
    int myExitCode = -1; // -1 when the command did not end by itself
    std::string myOutput;
};

// Runs a shell command line and collects what it writes to standard output (add "2>&1"
// for standard error).
inline CommandRun RunCommand(const std::string& command)
{
    CommandRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        run.myOutput.append(buffer, count);
    int status = pclose(pipe);
    run.myExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
} // namespace Testing
