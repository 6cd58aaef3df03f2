// The "Sound" script library: Sound.Play(name) and Sound.Stream(name) hand a sound file to
// the sound back end.
#pragma once

#include "Core/VM/ScriptHandlerBase.h"

#include <string>

class SoundComponent : public ScriptHandlerBase
{
public:
    SoundComponent();

    void Register() override;
    const std::string& GetName() override;

    static int Play(lua_State* L);
    static int Stream(lua_State* L);

    // The library keeps no parts; its id is reserved so that the ids of the others stay put.
    static inline int ourPartId = -1;
};
