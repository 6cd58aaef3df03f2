// One class definition as read from a class file or from script text: where it came from, its
// header (class, parent, qualifier, embedded components) and the whole text, header included.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/VM/ScriptHandlerBase.h"

#include <map>
#include <string>

// Components by registered name, ordered byte-wise.
using ComponentMap = std::map<std::string, GCPtr<ScriptHandlerBase>>;

// The class qualifiers of a header.
inline constexpr int kQualifierNone = 0;
inline constexpr int kQualifierAbstract = 1;
inline constexpr int kQualifierFinal = 2;

// Class files are named after their class with this extension.
inline constexpr const char* kClassFileExtension = ".sax";
// The parent name of a root class, and the name no class may take.
inline constexpr const char* kRootClassName = "Agent";

struct AgentClassDefinition
{
    // The folder of the class file, ending in "/"; empty for a class made from script text.
    std::string myDirectory;
    std::string myClassName;
    std::string myParentName;
    // The whole text, header line included; the compiler passes over the header.
    std::string myScriptText;
    // Empty for a class made from script text.
    std::string myFilePath;
    int myQualifier = kQualifierNone;
    ComponentMap myComponents;
};
