#include "Crust/VisualBroadcast.h"

#include "Core/Foundation/Exception.h"

VisualBroadcast::VisualBroadcast()
{
    ThrowException("The visual broadcast is not available yet.");
}

bool UpdateRemoteVisual(double, int)
{
    ThrowException("The visual broadcast receiver is not available yet.");
}

void EraseRemoteVisuals()
{
    ThrowException("The visual broadcast receiver is not available yet.");
}
