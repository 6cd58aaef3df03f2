// Engine exceptions turned into script errors, for native functions whose failures a script
// must be able to catch.
#pragma once

#include "Core/Foundation/Exception.h"
#include "Core/VM/ScriptErrors.h"

// Runs a native function's work; an engine exception it throws becomes a script error with the
// same text, so that the calling script can catch it and its report names the file and line.
template <class Work>
decltype(auto) AsScriptError(Work&& work)
{
    try
    {
        return work();
    }
    catch (const Exception& error)
    {
        ScriptError("%s", error.what());
    }
}
