// A script value held from native code. Locked, it keeps its value alive through a reference
// of the language state; a copy of a locked value takes a reference of its own, and a value
// moved from hands its reference over.
#pragma once

#include "Core/VM/Lua/lobject.h"

class ScriptValue
{
public:
    ScriptValue();
    ScriptValue(const ScriptValue& other);
    ScriptValue& operator=(const ScriptValue& other);
    ScriptValue(ScriptValue&& other) noexcept;
    ScriptValue& operator=(ScriptValue&& other) noexcept;
    ~ScriptValue();

    // Takes the value, after giving back any reference of its own; locks it when asked.
    void Assign(const TObject& value, bool lock);
    // References nil and false cost nothing: they come back as -1 and -2.
    void Lock();
    void Release();

    const TObject& GetValue() const { return myValue; }
    int GetRef() const { return myRef; }
    bool IsNil() const { return ttype(&myValue) == LUA_TNIL; }
    // Pushes the value on the shared state's stack.
    void Push() const;

private:
    TObject myValue;
    int myRef = -1;
    // The state the reference belongs to: a reference of a state that has been closed since
    // is forgotten, never given back to its successor.
    unsigned int myStateSerial = 0;
};
