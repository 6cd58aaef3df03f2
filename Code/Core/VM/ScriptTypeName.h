// The names scripts see for the engine's value types ("class Vector"): one explicit table in
// the style of the original compiler's type names, never the run-time type information.
#pragma once

#include "Core/Foundation/GCPtr.h"

#include <string>

template <class T>
struct ScriptTypeName; // a type without an entry here cannot be a script value type

template <class T>
struct ScriptTypeName<GCPtr<T>>
{
    static std::string Get() { return "class GCPtr<" + ScriptTypeName<T>::Get() + ">"; }
};

#define WENDAX_SCRIPT_TYPE_NAME(Type, Text)                                                                  \
    template <>                                                                                              \
    struct ScriptTypeName<Type>                                                                              \
    {                                                                                                        \
        static std::string Get() { return Text; }                                                            \
    };

class Agent;
class AttributeCollection;
class Bin;
class ContainerAgent;
class Matrix;
class PublicVM;
class Quatn;
class Spot;
class Vector;
class VM;
class World;

WENDAX_SCRIPT_TYPE_NAME(Agent, "class Agent")
WENDAX_SCRIPT_TYPE_NAME(AttributeCollection, "class AttributeCollection")
WENDAX_SCRIPT_TYPE_NAME(Bin, "class Bin")
WENDAX_SCRIPT_TYPE_NAME(ContainerAgent, "class ContainerAgent")
WENDAX_SCRIPT_TYPE_NAME(Matrix, "class Matrix")
WENDAX_SCRIPT_TYPE_NAME(PublicVM, "class PublicVM")
WENDAX_SCRIPT_TYPE_NAME(Quatn, "class Quatn")
WENDAX_SCRIPT_TYPE_NAME(Spot, "class Spot")
WENDAX_SCRIPT_TYPE_NAME(Vector, "class Vector")
WENDAX_SCRIPT_TYPE_NAME(VM, "class VM")
WENDAX_SCRIPT_TYPE_NAME(World, "class World")
WENDAX_SCRIPT_TYPE_NAME(double, "double")
WENDAX_SCRIPT_TYPE_NAME(float, "float")
WENDAX_SCRIPT_TYPE_NAME(int, "int")
