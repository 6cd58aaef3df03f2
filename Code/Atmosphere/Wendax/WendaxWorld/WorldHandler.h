// The "World" library and script type of the governor's scripts (the boot script and the
// governor agents): worlds are made, destroyed, opened, paused and timed through it.
#pragma once

#include "Atmosphere/Wendax/WendaxWorld/BasicWorldHandler.h"

class WorldHandler : public BasicWorldHandler
{
public:
    // Takes the fixed agent part id of the world's visual streams.
    WorldHandler();

    void Register() override;

    static int Create(lua_State* L);
    static int Destroy(lua_State* L);
    static int OpenAccess(lua_State* L);
    static int CloseAccess(lua_State* L);
    static int IsOpen(lua_State* L);
    static int GetActive(lua_State* L);
    static int IsValid(lua_State* L);
    static int Pause(lua_State* L);
    static int Resume(lua_State* L);
    static int IsPaused(lua_State* L);
    static int SimTime(lua_State* L);
    static int GetFPS(lua_State* L);
    static int GetTotalFrames(lua_State* L);
    static int UpdateRemoteVisual(lua_State* L);
    static int EraseRemoteVisuals(lua_State* L);
    static int CreateProfile(lua_State* L);
    static int StartProfile(lua_State* L);
    static int StopProfile(lua_State* L);

    // The agent part id under which a container agent keeps its visual streams.
    static inline int ourWorldPartId = -1;
    // The visual log format version of the broadcast and of recordings.
    static constexpr int kVisualLogVersion = 4;
};
