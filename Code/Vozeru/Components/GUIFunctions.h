// The GUI component's functions that read and change what a widget shows (values, texts,
// colours, list lines, button looks, images), bound beside the creation functions.
#pragma once

class ScriptHandlerBase;

void RegisterValueFunctions(ScriptHandlerBase& component);
