/*
 * Holds a script value together with an optional reference that keeps it from being collected.
 * Copies and assignments go through Release and Lock, so each locked holder gives back its own
 * reference once. The serial stored by Lock decides in Release whether the reference still belongs
 * to the open state.
 */
#include "Core/VM/ScriptValue.h"

#include "Core/VM/CoreAccess.h"
#include "Core/VM/VM.h"

namespace
{
// Values locked on a state that has been closed since are simply forgotten.
bool StateMatches(unsigned int serial)
{
    return VM::ourState && serial == VM::ourStateSerial;
}
} // namespace

ScriptValue::ScriptValue()
{
    setnilvalue(&myValue);
}

ScriptValue::ScriptValue(const ScriptValue& other) : myValue(other.myValue)
{
    if (other.myRef != -1)
        Lock();
}

ScriptValue& ScriptValue::operator=(const ScriptValue& other)
{
    if (this == &other)
        return *this;
    // The old reference must go first: Lock does nothing while myRef still holds an ordinary
    // reference.
    Release();
    myValue = other.myValue;
    if (other.myRef != -1)
        Lock();
    return *this;
}

ScriptValue::ScriptValue(ScriptValue&& other) noexcept
    : myValue(other.myValue), myRef(other.myRef), myStateSerial(other.myStateSerial)
{
    // Without this, both destructors would give back the same reference.
    other.myRef = -1;
}

ScriptValue& ScriptValue::operator=(ScriptValue&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    myValue = other.myValue;
    myRef = other.myRef;
    myStateSerial = other.myStateSerial;
    other.myRef = -1;
    return *this;
}

ScriptValue::~ScriptValue()
{
    Release();
}

void ScriptValue::Assign(const TObject& value, bool lock)
{
    Release();
    myValue = value;
    if (lock)
        Lock();
}

void ScriptValue::Lock()
{
    if ((myRef != -1 && myRef != -2) || !VM::ourState)
        return;
    // lua_ref takes the value from the stack top and pops it, so the stack ends level.
    CorePushValue(VM::ourState, myValue);
    myRef = lua_ref(VM::ourState, 1);
    myStateSerial = VM::ourStateSerial;
}

void ScriptValue::Release()
{
    if (myRef == -1)
        return;
    if (StateMatches(myStateSerial))
        lua_unref(VM::ourState, myRef);
    myRef = -1;
}

void ScriptValue::Push() const
{
    CorePushValue(VM::ourState, myValue);
}
