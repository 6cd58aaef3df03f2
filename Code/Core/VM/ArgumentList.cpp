/*
 * Keeps script values in raw storage, built by placement new and ended by explicit destructor
 * calls. Slots below mySize hold live values and the rest is bare memory, so growth goes through
 * push_back and shrinking through resize.
 */
#include "Core/VM/ArgumentList.h"

#include <new>
#include <utility>

ArgumentList::~ArgumentList()
{
    // The values must end first, as operator delete gives back only bytes.
    clear();
    if (myItems != Inline())
        ::operator delete(myItems);
}

ArgumentList& ArgumentList::operator=(const std::vector<ScriptValue>& values)
{
    clear();
    for (const ScriptValue& value : values)
        push_back(value);
    return *this;
}

void ArgumentList::MakeRoom()
{
    if (mySize < myCapacity)
        return;
    // Capacity starts at kInlineCount and so is never 0: it goes 2, 4, 8, and the inline buffer is
    // not used again.
    std::size_t capacity = 2 * myCapacity;
    auto* items = static_cast<ScriptValue*>(::operator new(capacity * sizeof(ScriptValue)));
    for (std::size_t i = 0; i < mySize; i++)
    {
        new (items + i) ScriptValue(std::move(myItems[i]));
        myItems[i].~ScriptValue();
    }
    if (myItems != Inline())
        ::operator delete(myItems);
    myItems = items;
    myCapacity = capacity;
}

void ArgumentList::push_back(const ScriptValue& value)
{
    // The copy first: it may fail (a reference of the state), and value may lie in this list.
    ScriptValue copy(value);
    push_back(std::move(copy));
}

void ArgumentList::push_back(ScriptValue&& value)
{
    MakeRoom();
    new (myItems + mySize) ScriptValue(std::move(value));
    mySize++;
}

ScriptValue& ArgumentList::emplace_back()
{
    push_back(ScriptValue());
    return back();
}

void ArgumentList::resize(std::size_t count)
{
    while (mySize > count)
        myItems[--mySize].~ScriptValue();
    while (mySize < count)
        emplace_back();
}

void ArgumentList::clear()
{
    resize(0);
}
