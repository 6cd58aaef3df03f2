#include "Crust/Governor/Governor.h"

#include "Atmosphere/Wendax/WendaxWorld/World.h"

Governor& Governor::Instance()
{
    // Never destroyed: the process ends without running destructors.
    static Governor* ourInstance = new Governor;
    return *ourInstance;
}

Governor::Governor()
{
    World::SetFallbackVariables(this);
    Config::ourCurrentInterface = this;
}

VariantMap::Variant* Governor::GetVariable(const std::string& name)
{
    return myVariables.Get(name);
}

void Governor::SetVariable(const std::string& name, const VariantMap::Variant& value)
{
    myVariables.Set(name, value);
}

void Governor::MakeCurrent()
{
    Config::ourCurrentInterface = this;
}
