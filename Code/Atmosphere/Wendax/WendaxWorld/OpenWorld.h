// The world and the scene that the World functions act in. With no world open a governor-level
// script works in the Governor's context; a World function that needs a world then raises a
// script error naming itself, which `call` catches, instead of the engine's exception for an
// empty handle, which would end the script past its own error handling.
#pragma once

#include "Atmosphere/Wendax/WendaxWorld/World.h"

// The open world; "World.CALL: no world is open." when there is none.
GCPtr<World> RequireOpenWorld(const char* call);

// That a scene is active (an open world's); "World.CALL: no world is open." or
// "World.CALL: the open world has no scene." otherwise.
void RequireOpenScene(const char* call);
