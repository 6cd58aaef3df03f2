// Prints every native function that a script can reach, as the engine registers them, in the
// boot script ("function boot Agent.Create"), a governor agent ("function governor ...") and a
// world agent ("function world ..."), and the components an agent class of each level can embed
// ("component world Karma"). The every-function walk of the content tests takes its list from
// here, so that a library or component registered later is walked too.
#include "../Fuzz/ScriptCalls/ScriptCallStage.h"

#include <cstdio>

int main()
{
    using ScriptCallFuzzing::Place;
    const struct
    {
        Place myPlace;
        const char* myName;
    } places[] = {
        {Place::Boot, "boot"}, {Place::GovernorMessage, "governor"}, {Place::WorldMessage, "world"}};
    for (const auto& place : places)
    {
        for (const std::string& name : ScriptCallFuzzing::FunctionsOf(place.myPlace))
            std::printf("function %s %s\n", place.myName, name.c_str());
        for (const std::string& name : ScriptCallFuzzing::ComponentsOf(place.myPlace))
            std::printf("component %s %s\n", place.myName, name.c_str());
    }
    return 0;
}
