// The script reference as text: the hand-written descriptions (one line for each library and
// each function), what the descriptions miss or hold in excess against what the libraries
// register, and the reference page made of both.
#pragma once

#include "ScriptReference/FunctionList.h"

#include <map>
#include <string>
#include <vector>

// The key of the functions without a library prefix in the descriptions.
inline constexpr const char* kBasicFunctionsKey = "*";

struct Description
{
    std::string myName;
    // For a function: its argument list in parentheses, and " -> results" when it has any.
    std::string mySignature;
    std::string myText;
    int myLine = 0;
};

struct DescriptionFile
{
    std::map<std::string, Description> myLibraries;
    std::map<std::string, Description> myFunctions;
    // "line N: ..." for every line that cannot be read.
    std::vector<std::string> myErrors;
};

// Lines "NAME(ARGUMENTS) [-> RESULTS] | WHAT IT DOES" for functions, "LIBRARY | WHAT IT IS" for
// libraries ("*" for the functions without a prefix); blank lines and lines that begin with "#"
// are skipped.
DescriptionFile ParseDescriptions(const std::string& text);

// The lines to add to the descriptions, in their form with "?" to fill in: one for every library
// and every function that is registered and not described.
std::vector<std::string> FindUndescribed(const Registrations& registrations,
                                         const DescriptionFile& descriptions);
// The names described that nothing registers any more.
std::vector<std::string> FindStale(const Registrations& registrations, const DescriptionFile& descriptions);

// One line for every argument of a function that is not written "name: type" with a known type
// (number, string, flag, table, function, nil, false, any and the script types Vector, Quatn,
// Matrix, Spot, Agent, World, Attributes, Bin; "A|B" for either; "..." needs none), and for every
// result that is neither that, a bare type, nor a fixed value ("1 or false", "-1, 0 or 1").
// "or" separates the forms a function takes: "([m: Matrix] or [scale: Vector, ...])".
std::vector<std::string> FindUntypedArguments(const DescriptionFile& descriptions);

// The reference page: the conventions text, the list of libraries, then each library's functions.
std::string RenderReference(const Registrations& registrations, const DescriptionFile& descriptions,
                            const std::string& conventions);
