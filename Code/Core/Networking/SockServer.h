// The TCP server of the visual broadcast (studio mode). Until networking is built a server
// cannot be made: the constructor throws "The socket server is not available yet.".
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"

class SockServer : public GCObject
{
public:
    SockServer(const GCPtr<GCObject>& handler, int port, bool secure);

    void Update();
    void Shutdown();
};
