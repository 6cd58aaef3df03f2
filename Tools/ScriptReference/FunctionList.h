// Every script function the engine's libraries and components register, found the way a script
// meets them: each handler is given to a virtual machine of its own, and the names it adds to
// that machine's globals are its functions.
#pragma once

#include <map>
#include <string>
#include <vector>

// Where a script runs, as bits.
enum ScriptPlace : unsigned
{
    kBootScript = 1,
    kGovernorAgents = 2,
    kWorldAgents = 4,
};

struct RegisteredFunction
{
    // The name a script calls it by: "Agent.Create", "UI.SingleFrame.Create", "Trace".
    std::string myName;
    // The library prefix ("" for the functions every script has).
    std::string myLibrary;
    // The places whose scripts have it: for a component's function, the agents whose class
    // embeds the component.
    unsigned myPlaces = 0;
    bool myIsComponent = false;
    // Registered as a stand-in that refuses every call: not built yet.
    bool myIsStandIn = false;
};

struct RegisteredLibrary
{
    std::string myName;
    unsigned myPlaces = 0;
    bool myIsComponent = false;
    // A library that is not built yet: every use of its prefix is refused.
    bool myIsStandIn = false;
};

struct Registrations
{
    // By name.
    std::map<std::string, RegisteredFunction> myFunctions;
    std::map<std::string, RegisteredLibrary> myLibraries;
};

// Fills the engine's handler lists (as the start-up does) and lists what they register. Needs
// no window and no content.
Registrations ListRegistrations();
