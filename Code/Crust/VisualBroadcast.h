// The network visual broadcast: the handler that serves the scenes of this engine to others, and
// the receiver that shows what another engine broadcasts. Until networking is built neither is
// available: making the handler and every receiver call throw "... is not available yet.".
#pragma once

#include "Core/Foundation/GCObject.h"

class VisualBroadcast : public GCObject
{
public:
    VisualBroadcast();
};

// Applies the newest received frame that is at least delay seconds old to the active scene;
// true when one was applied.
bool UpdateRemoteVisual(double delay, int version);
// Removes every remote visual from the active scene.
void EraseRemoteVisuals();
