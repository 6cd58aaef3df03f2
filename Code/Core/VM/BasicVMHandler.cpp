/*
 * Registers global script functions and implements them over the static services of VM. Execute
 * and ExecuteString check their first argument and hand the actual run to RunInNewVM as a
 * callback. Script errors arrive at ErrorMessage, which decides whether they are dropped, told
 * once or reported by the current VM. Error and Trace share a configuration switch that is read
 * anew at each call.
 */
#include "Core/VM/BasicVMHandler.h"

#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/ErrorDialog.h"
#include "Core/VM/CoreAccess.h"
#include "Core/VM/Lua/lauxlib.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptInterrupt.h"
#include "Core/VM/UserDataTypeHandler.h"

#include <cstring>
#include <functional>

namespace
{
// "sprock_trace" switches Trace and Error off when it is false or 0; anything else, or
// nothing, leaves them on.
bool ScriptTracingOn()
{
    if (!Config::ourCurrentInterface)
        return true;
    const VariantMap::Variant* value = Config::ourCurrentInterface->GetVariable("sprock_trace");
    if (!value)
        return true;
    // The variable may be stored as any of several types, so each is tried in turn: an int 0
    // switches tracing off, a float 0.5 leaves it on, and a type not tried here falls through to
    // true.
    if (auto flag = dynamic_cast<const VariantMap::NonVariant<bool>*>(value))
        return flag->myValue;
    if (auto number = dynamic_cast<const VariantMap::NonVariant<double>*>(value))
        return number->myValue != 0;
    if (auto number = dynamic_cast<const VariantMap::NonVariant<float>*>(value))
        return number->myValue != 0;
    if (auto number = dynamic_cast<const VariantMap::NonVariant<int>*>(value))
        return number->myValue != 0;
    return true;
}

// Refuses a leading slash or backslash, a colon anywhere and two dots in a row anywhere. "ai/walk"
// passes, while "../walk" is refused, and so is "a..b", though it climbs nowhere.
bool IsRefusedScriptPath(const std::string& path)
{
    return (!path.empty() && (path[0] == '\\' || path[0] == '/')) || path.find(':') != std::string::npos ||
           path.find("..") != std::string::npos;
}

// Runs a script in a new VM that inherits the libraries and search paths of the outermost VM
// of the running chain, then calls its main with the arguments after the first and pushes
// copies of main's results.
int RunInNewVM(lua_State* L, const std::function<void(PublicVM&)>& run)
{
    GCPtr<PublicVM> vm;
    PublicVM::Create(vm);
    GCPtr<VM> outermost = VM::GetActiveVM(1);
    if (outermost.IsValid())
        vm->InheritFrom(outermost, "");
    // Inheriting comes before this, so code that runs while the script loads already finds the
    // libraries and search paths.
    run(*vm);
    std::vector<ScriptValue> results;
    {
        PublicVM::Message message(vm, "main");
        message.SetSender(VM::GetCurrentVM());
        // By now the script itself has run; if main cannot be made ready, the caller just gets no
        // results.
        if (message.SetArguments(1, PublicVM::Message::kAnyCount) != PublicVM::Message::kReady)
            return 0;
        message.Deliver(true, results);
    }
    // The number of results is up to the script, so stack room is secured before the first push.
    luaL_checkstack(L, static_cast<int>(results.size()), "too many results");
    for (const ScriptValue& result : results)
    {
        ScriptValue copy;
        VM::Clone(result, copy, false);
        copy.Push();
    }
    return static_cast<int>(results.size());
}
} // namespace

const std::string& BasicVMHandler::GetName()
{
    static const std::string ourName;
    return ourName;
}

void BasicVMHandler::Register()
{
    UserDataTypeHandler<GCPtr<VM>>::Register();
    RegisterFunction("_ERRORMESSAGE", ErrorMessage);
    RegisterFunction("SetPoolSize", SetPoolSize);
    RegisterFunction("Execute", Execute);
    RegisterFunction("ExecuteString", ExecuteString);
    RegisterFunction("Clone", Clone);
    RegisterFunction("Equals", Equals);
    RegisterFunction("FilterTrace", FilterTrace);
    RegisterFunction("Error", Error);
    RegisterFunction("Trace", Trace);
}

int BasicVMHandler::ErrorMessage(lua_State* L)
{
    std::string message =
        lua_isstring(L, 1) ? std::string(lua_tostring(L, 1), lua_strlen(L, 1)) : "(no message)";
    // A bail ends a script quietly: nothing is reported and the error flag is not raised here.
    if (message == kBailMessage)
        return 0;
    // Every script still running when the engine ends stops with this error, hundreds of them at
    // once: the end is told once, and each stopped call still fails as an error does.
    if (ScriptInterrupt::IsStoppingError(message))
    {
        ScriptInterrupt::ReportStoppingOnce();
        // This branch returns before the reporting calls below, so it raises the flag itself.
        VM::ourErrorFlag = true;
        return 0;
    }
    // The pointer keeps the VM alive while it reports. With no VM current, the static reporter
    // takes the message.
    GCPtr<VM> vm = VM::GetCurrentVM();
    if (VM* running = vm.Get())
        running->ReportError(message);
    else
        VM::ReportBasicError(message);
    return 0;
}

int BasicVMHandler::SetPoolSize(lua_State* L)
{
    return UserDataTypeHandler<GCPtr<VM>>::ScriptSetPoolSize(L);
}

int BasicVMHandler::Execute(lua_State* L)
{
    CheckArgCountAtLeast(1);
    // An exact type test: a number is refused here, though Lua could convert it to a string.
    if (lua_type(L, 1) != LUA_TSTRING)
        ScriptError(kInvalidArgument, 1);
    std::string path = std::string(lua_tostring(L, 1)) + VM::ourScriptExtension;
    if (IsRefusedScriptPath(path))
        ScriptError("Invalid script path %s: \nScripts must be within script path or subdirectory.\n"
                    "Drive \\ and .. not permitted.",
                    path.c_str());
    // Capturing path by reference works because RunInNewVM calls the function before it returns
    // and does not keep it.
    return RunInNewVM(L, [&path](PublicVM& vm) { vm.ExecuteFile(path); });
}

int BasicVMHandler::ExecuteString(lua_State* L)
{
    CheckArgCountAtLeast(1);
    if (lua_type(L, 1) != LUA_TSTRING)
        ScriptError(kInvalidArgument, 1);
    // Taken with its length, so text holding zero bytes arrives whole.
    std::string text(lua_tostring(L, 1), lua_strlen(L, 1));
    return RunInNewVM(L, [&text](PublicVM& vm) { vm.ExecuteString(text); });
}

int BasicVMHandler::Clone(lua_State* L)
{
    CheckArgCount(1);
    VM::PushDeepCopy(L, CoreGetValue(L, 1));
    return 1;
}

int BasicVMHandler::Equals(lua_State* L)
{
    CheckArgCount(2);
    // Equality is answered with the number 1, not with a boolean true.
    if (VM::DeepEqual(CoreGetValue(L, 1), CoreGetValue(L, 2)))
        lua_pushnumber(L, 1);
    else
        lua_pushfalse(L);
    return 1;
}

int BasicVMHandler::FilterTrace(lua_State* L)
{
    CheckArgCount(1);
    AttributeCollection* filter = nullptr;
    UserDataTypeHandler<AttributeCollection>::GetArgument(L, 0, filter);
    // The filter is a static of VM, so this replaces it for every VM and not just the calling one.
    VM::ourTraceFilter = *filter;
    return 0;
}

int BasicVMHandler::Error(lua_State* L)
{
    // Comes before the argument check, so with tracing off even a call without arguments passes
    // quietly.
    if (!ScriptTracingOn())
        return 0;
    CheckArgCountAtLeast(1);
    std::string text = VM::FormatArguments(1);
    // The text goes in as an argument, so a percent sign in it is not taken for a format.
    ReportFatalError("%s", text.c_str());
    return 0;
}

int BasicVMHandler::Trace(lua_State* L)
{
    if (!ScriptTracingOn())
        return 0;
    CheckArgCountAtLeast(1);
    // A leading string means no channels were given. Trace("hp", 5) prints from argument 1 with an
    // empty collection; Trace(channels, "hp", 5) prints from argument 2.
    if (lua_type(L, 1) == LUA_TSTRING)
    {
        VM::TraceArguments(AttributeCollection(), 1);
        return 0;
    }
    AttributeCollection* channels = nullptr;
    UserDataTypeHandler<AttributeCollection>::GetArgument(L, 0, channels);
    VM::TraceArguments(*channels, 2);
    return 0;
}
