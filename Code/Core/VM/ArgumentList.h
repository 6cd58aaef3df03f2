// A message's copied arguments, the first two held in the message itself. Messages are posted
// by the hundred thousand a tick with one or two arguments each: a list of their own on the
// heap would be one more block to take and give back for every message, and, once the heap's
// free blocks have been reused for a while, one more wait on memory at every delivery.
#pragma once

#include "Core/VM/ScriptValue.h"

#include <cstddef>
#include <vector>

class ArgumentList
{
public:
    // Most posted messages carry one or two; a message of two is no larger than a message
    // and a list of its own on the heap were together.
    static constexpr std::size_t kInlineCount = 2;

    ArgumentList() = default;
    ~ArgumentList();
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;
    ArgumentList& operator=(const std::vector<ScriptValue>& values);

    std::size_t size() const { return mySize; }
    bool empty() const { return mySize == 0; }
    ScriptValue* data() { return myItems; }
    const ScriptValue* data() const { return myItems; }
    ScriptValue& operator[](std::size_t i) { return myItems[i]; }
    const ScriptValue& operator[](std::size_t i) const { return myItems[i]; }
    ScriptValue* begin() { return myItems; }
    ScriptValue* end() { return myItems + mySize; }
    const ScriptValue* begin() const { return myItems; }
    const ScriptValue* end() const { return myItems + mySize; }

    ScriptValue& back() { return myItems[mySize - 1]; }

    void push_back(const ScriptValue& value);
    void push_back(ScriptValue&& value);
    // A nil value at the end.
    ScriptValue& emplace_back();
    // Nil values added at the end, or the last ones taken off, to count values.
    void resize(std::size_t count);
    void clear();

private:
    void MakeRoom();
    ScriptValue* Inline() { return reinterpret_cast<ScriptValue*>(myInline); }

    alignas(ScriptValue) unsigned char myInline[kInlineCount * sizeof(ScriptValue)];
    ScriptValue* myItems = Inline();
    std::size_t mySize = 0;
    std::size_t myCapacity = kInlineCount;
};
