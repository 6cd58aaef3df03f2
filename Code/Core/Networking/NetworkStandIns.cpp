// The servers and the injection runner of studio mode, until networking is built.
#include "Core/Foundation/Exception.h"
#include "Core/Networking/SockServer.h"
#include "Core/Networking/SockServerIDE.h"
#include "Core/Networking/SprockInjection.h"

SockServer::SockServer(const GCPtr<GCObject>&, int, bool)
{
    ThrowException("The socket server is not available yet.");
}

void SockServer::Update() {}

void SockServer::Shutdown() {}

SockServerIDE::SockServerIDE(const GCPtr<GCObject>&, int, bool)
{
    ThrowException("The script injection server is not available yet.");
}

void SockServerIDE::Update() {}

SprockInjection::SprockInjection(const GCPtr<VM>&)
{
    ThrowException("Script injection is not available yet.");
}
