#include "Platform/Window/DisplayLoss.h"

#include "Platform/Host/Termination.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

// The X library's display, known here only by pointer: its header's names (Window among them)
// would clash with the program's own.
struct _XDisplay;

namespace Window
{
namespace
{
using DisplayName = char* (*)(_XDisplay*);
using IOErrorHandler = int (*)(_XDisplay*);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);

pid_t ourProgram = 0;
DisplayName ourDisplayName = nullptr;
std::atomic<bool> ourEnding{false};
// Written once, by the one thread that ends the program; the end's own thread prints it.
char ourMessage[256];

int OnDisplayLost(_XDisplay* display)
{
    // SDL shows a message box from a child process, which inherits this handler. The child leaves
    // at once: its parent, finding that the box failed, gives the message as text, and what the
    // child's copies of the streams buffer is the parent's to write.
    if (getpid() != ourProgram)
        syscall(SYS_exit_group, 1);
    // Every thread that drew on the display finds it gone; the first one ends the program.
    if (ourEnding.exchange(true))
        for (;;)
            pause();
    const char* name = display && ourDisplayName ? ourDisplayName(display) : nullptr;
    std::snprintf(ourMessage, sizeof ourMessage,
                  "Window: the connection to the display %s was lost; the program ends\n",
                  name && *name ? name : "(unnamed)");
    Host::EndAtOnce(1, ourMessage);
}
} // namespace

void EndOnDisplayLoss()
{
    // SDL opens the X library itself; the handler is set in that same library, for every
    // connection the process makes, SDL's, the OpenGL driver's and the message boxes'.
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return;
    if (auto set = reinterpret_cast<SetIOErrorHandler>(dlsym(library, "XSetIOErrorHandler")))
    {
        ourProgram = getpid();
        ourDisplayName = reinterpret_cast<DisplayName>(dlsym(library, "XDisplayString"));
        set(&OnDisplayLost);
    }
    dlclose(library);
}
} // namespace Window
