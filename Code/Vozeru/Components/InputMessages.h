// The system messages of the input managers: a named call of the agent's script handler with
// held copies of the arguments, run at once when the agent handles it with that many
// parameters.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/VM/ScriptValue.h"

#include <vector>

class Agent;
class Vector;

ScriptValue NumberValue(double value);
// Null when the Vector type is not registered in the language state.
bool VectorValue(const Vector& value, ScriptValue& out);
void SendInputMessage(const GCPtr<Agent>& agent, const char* name, const std::vector<ScriptValue>& arguments);
