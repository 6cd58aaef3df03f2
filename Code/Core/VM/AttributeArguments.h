// Script arguments that add names and whole collections to an attribute collection, shared by
// the Attributes and Agent libraries.
#pragma once

class AttributeCollection;
struct lua_State;

// From the 1-based firstPosition to the last argument: a string is one name, an Attributes
// value all its members; anything else raises "Invalid argument %d." with its position, after
// the arguments before it have taken effect.
void AddAttributeArguments(lua_State* L, AttributeCollection& collection, int firstPosition);
void RemoveAttributeArguments(lua_State* L, AttributeCollection& collection, int firstPosition);
