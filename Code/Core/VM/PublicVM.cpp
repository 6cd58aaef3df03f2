/*
 * Looks up script functions in a VM's globals and writes its script errors to the trace. A lookup
 * makes the VM active only while the global is read. An error report also raises the shared error
 * flag, from which a message delivery learns that its call failed.
 */
#include "Core/VM/PublicVM.h"

#include "Core/Foundation/Trace.h"
#include "Core/VM/AddressText.h"
#include "Core/VM/CoreAccess.h"

#include <cstdio>

PublicVM::Message* PublicVM::ourCurrentMessage = nullptr;
std::vector<ScriptValue> PublicVM::ourNoValues;

PublicVM::PublicVM() : VM(true) {}

PublicVM::PublicVM(bool withGlobals) : VM(withGlobals) {}

void PublicVM::Create(GCPtr<PublicVM>& out)
{
    out = GCPtr<PublicVM>(new PublicVM);
}

bool PublicVM::FindFunction(const char* name, TObject& out, int* parameters)
{
    GCPtr<VM> self = Self();
    PushActive(self);
    TObject value = CoreRawGetString(ourState, GetGlobals(), name);
    PopActive();
    // Written before the check, so out changes even when the result is false, while parameters is
    // set only on success.
    out = value;
    int count = CoreParameterCount(value);
    if (count < 0)
        return false;
    if (parameters)
        *parameters = count;
    return true;
}

bool PublicVM::HasFunction(const char* name, int* parameters)
{
    TObject scratch;
    return FindFunction(name, scratch, parameters);
}

void PublicVM::ReportError(const std::string& message)
{
    std::string text = "Sprock script error\n" + message;
    FormatErrorReport(text);
    text += "\n";
    GCPtr<VM> top = GetCurrentVM();
    char line[64];
    if (top.IsValid())
    {
        std::snprintf(line, sizeof(line), "Receiving VM: %x\n", LowAddress(top.Get()));
        text += line;
    }
    std::snprintf(line, sizeof(line), "Sending VM: %x\n", LowAddress(top.Get()));
    text += line;
    TraceError("%s", text.c_str());
    // The script call itself returns normally to its native caller; this flag is what marks the
    // failure.
    ourErrorFlag = true;
}
