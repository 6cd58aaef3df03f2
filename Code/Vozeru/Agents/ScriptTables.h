// Small table operations of the class builder, on raw values of the shared language state.
#pragma once

#include "Core/VM/Lua/lobject.h"

#include <utility>
#include <vector>

class ScriptHandlerBase;

// A new empty table; nothing holds it yet.
TObject NewScriptTable();
// Stores every entry of from whose value is not nil into to, replacing entries of the same key.
void CopyTableEntries(const TObject& from, const TObject& to);
void SetTableEntries(const TObject& table, const std::vector<std::pair<TObject, TObject>>& entries);
// Runs the handler's Register in a protected call, into the globals in force; a failure (reported
// through the error hook) throws Exception.
void RegisterHandlerFunctions(ScriptHandlerBase& handler);
// The collection step that follows each class script.
void CollectAfterClassScript();
