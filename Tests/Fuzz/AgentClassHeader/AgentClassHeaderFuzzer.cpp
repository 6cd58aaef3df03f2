// The class-definition header reader over arbitrary text: it must end, and never read outside
// the text, whatever the bytes.
#include "Vozeru/Agents/AgentClass.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
class Component : public ScriptHandlerBase
{
public:
    explicit Component(const char* name) : myName(name) {}
    const std::string& GetName() override { return myName; }

private:
    std::string myName;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ComponentMap ourComponents = []
    {
        ComponentMap components;
        components["Log"] = GCPtr<ScriptHandlerBase>(new Component("Log"));
        components["Karma"] = GCPtr<ScriptHandlerBase>(new Component("Karma"));
        return components;
    }();
    AgentClassDefinition definition;
    definition.myScriptText.assign(reinterpret_cast<const char*>(data), size);
    std::string error;
    AgentClass::ParseDefinition(definition, ourComponents, error);
    return 0;
}
