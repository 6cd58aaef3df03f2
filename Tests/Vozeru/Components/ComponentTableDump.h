// "Dump": Dump.Table(value) gives a script value as one line of text, so that tests compare whole
// tables at once: keys in sorted order, number keys in brackets, strings quoted, numbers with
// %.14g, "(nothing)" for no value at all; for example {a="x",children={[1]={...}}}.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

#include <string>

class TableDumpHandler : public ScriptHandlerBase
{
public:
    void Register() override;
    const std::string& GetName() override;

    static std::string Dump(lua_State* L, int index);
};
