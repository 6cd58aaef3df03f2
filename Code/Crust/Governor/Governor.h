// The single application object of the engine. It holds the program-wide configuration
// variables, which every world falls back to.
#pragma once

#include "Core/Foundation/Config.h"

#include <string>

class Governor : public Config::VariablesInterface
{
public:
    // Made on first use and kept until the process ends.
    static Governor& Instance();

    VariantMap::Variant* GetVariable(const std::string& name) override;
    void SetVariable(const std::string& name, const VariantMap::Variant& value) override;

    // Makes the governor's variables the current store again after a world ran.
    void MakeCurrent();

private:
    Governor();
    ~Governor() override = default;

    Config::VariableStore myVariables;
};
