// The "Log" script component: Log.Filter(attributes, mode) gives the calling agent a log part
// that forwards every trace line whose channels pass the filter to the agent as "SystemLog"
// (text, channels). An agent has one filter at most; a new call replaces the old one.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

#include <string>

class LogComponent : public ScriptHandlerBase
{
public:
    // Reserves the agent part slot; built at start-up, before any agent exists.
    LogComponent();

    void Register() override;
    const std::string& GetName() override;

    static int Filter(lua_State* L);

    static inline int ourPartId = -1;
};
