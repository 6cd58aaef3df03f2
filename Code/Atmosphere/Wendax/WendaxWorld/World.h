// A world: a simulated space with its own agents, clock and configuration variables.
// Its variables hide the governor's of the same name while the world is current.
#pragma once

#include "Core/Foundation/Config.h"
#include "Core/Foundation/GCObject.h"

#include <string>

class World : public GCObject, public Config::VariablesInterface
{
public:
    // The new world's variables become the current store.
    World();
    // The current store is cleared if it was this world's.
    ~World() override;

    // The world's own value when it has one, otherwise the governor's answer.
    VariantMap::Variant* GetVariable(const std::string& name) override;
    // Always into the world's own variables.
    void SetVariable(const std::string& name, const VariantMap::Variant& value) override;

    // The store that answers for names a world does not hold: the governor's. Set by the
    // governor when it is made, so that worlds need not know the program above them.
    static void SetFallbackVariables(Config::VariablesInterface* fallback);

private:
    static Config::VariablesInterface* ourFallbackVariables;

    Config::VariableStore myVariables;
};
