// The script injection and debugger server (studio mode). Until networking is built it cannot
// be made: the constructor throws "The script injection server is not available yet.".
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"

class SockServerIDE : public GCObject
{
public:
    // A negative port takes "injection_listen_port" and "injection_secure" from the settings.
    SockServerIDE(const GCPtr<GCObject>& handler, int port, bool secure);

    void Update();
};
