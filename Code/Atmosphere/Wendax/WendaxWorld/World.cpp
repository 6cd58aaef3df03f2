#include "Atmosphere/Wendax/WendaxWorld/World.h"

Config::VariablesInterface* World::ourFallbackVariables = nullptr;

World::World()
{
    Config::ourCurrentInterface = this;
}

World::~World()
{
    if (Config::ourCurrentInterface == this)
        Config::ourCurrentInterface = nullptr;
}

VariantMap::Variant* World::GetVariable(const std::string& name)
{
    if (VariantMap::Variant* own = myVariables.Get(name))
        return own;
    return ourFallbackVariables ? ourFallbackVariables->GetVariable(name) : nullptr;
}

void World::SetVariable(const std::string& name, const VariantMap::Variant& value)
{
    myVariables.Set(name, value);
}

void World::SetFallbackVariables(Config::VariablesInterface* fallback)
{
    ourFallbackVariables = fallback;
}
