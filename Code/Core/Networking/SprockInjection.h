// The handler that runs script text received by the injection server in a virtual machine.
// Until networking is built it cannot be made: the constructor throws
// "Script injection is not available yet.".
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"

class VM;

class SprockInjection : public GCObject
{
public:
    explicit SprockInjection(const GCPtr<VM>& vm);
};
