// Vidtuner: the video settings dialog. The command line names the settings file in the
// user's product folder ("Video.cfg" when it names none).
#include "Platform/Host/Host.h"
#include "Vidtuner/GtkFrontEnd.h"
#include "Vidtuner/SdlVideoModes.h"
#include "Vidtuner/TestClicks.h"

#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv)
{
    std::string commandLine = JoinCommandLine(argc, argv);
    SdlVideoModes modes;
    int exitCode = kExitFailed;
    if (Host::IsNonInteractive() && !TestClicks::IsActive())
    {
        ConsoleFrontEnd console;
        exitCode = CVidtunerApp(console, modes).InitInstance(commandLine);
    }
    // GTK is not handed the arguments: all of them name the settings file.
    else if (!gtk_init_check(nullptr, nullptr))
    {
        std::fprintf(stderr, "Vidtuner: no display can be opened.\n");
    }
    else
    {
        GtkFrontEnd frontEnd;
        exitCode = CVidtunerApp(frontEnd, modes).InitInstance(commandLine);
    }
    if (exitCode != kExitDone && !modes.GetError().empty())
        std::fprintf(stderr, "Vidtuner: the video system says: %s\n", modes.GetError().c_str());
    return exitCode;
}
