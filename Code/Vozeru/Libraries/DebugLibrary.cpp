#include "Vozeru/Libraries/DebugLibrary.h"

#include "Core/Foundation/Exception.h"

void DebugLibrary::WaitForDebugger()
{
    ThrowException("The script debugger is not available yet.");
}
