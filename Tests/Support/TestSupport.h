// Helpers every test program may use: the text of an expected exception, and a
// configuration store made current for the length of a test.
#pragma once

#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"

#include <functional>
#include <string>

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
} // namespace Testing
