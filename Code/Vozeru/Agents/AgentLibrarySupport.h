// What the Agent library functions share: strict argument readers, agent tables, the sender
// of the message being run, and class names from paths.
#pragma once

#include "Core/Foundation/GCPtr.h"

#include <string>
#include <vector>

class Agent;
class VM;
struct lua_State;

// Drops everything up to and including the last backslash, then everything from the last ".".
void StripPathAndExtension(std::string& text);

// Arguments by 1-based position; the wrong type raises "Invalid argument %d.".
std::string GetStringArgument(lua_State* L, int position);
double GetNumberArgumentStrict(lua_State* L, int position);
// The Agent value itself (it may be null or name a destroyed agent).
GCPtr<Agent>& GetAgentArgument(lua_State* L, int position);

// A new table with the agents under 1 to n.
void PushAgentTable(lua_State* L, const std::vector<GCPtr<Agent>>& agents);
void PushAgent(lua_State* L, const GCPtr<Agent>& agent);
// The sender of the message being run while it lives, otherwise the VM that called into the
// running one; null when that is no agent.
GCPtr<Agent> GetSenderAgent();
// The low address of the running agent, or of the running VM, or 0.
unsigned int GetMessengerAddress();
bool ConfigFlag(const char* name);
