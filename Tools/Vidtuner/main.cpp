// Vidtuner: the video settings dialog. The command line names the settings file in the
// user's product folder ("Video.cfg" when it names none).
#include "Platform/Host/Host.h"
#include "ToolArguments.h"
#include "Vidtuner/GtkFrontEnd.h"
#include "Vidtuner/SdlVideoModes.h"
#include "Vidtuner/TestClicks.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace
{
const char kUsage[] =
    "usage: Vidtuner [FILE]\n"
    "Shows the video settings dialog for FILE (default Video.cfg) in the user's Tarvolin folder,\n"
    "$XDG_DATA_HOME/Tarvolin (by default ~/.local/share/Tarvolin); OK writes the file, Cancel\n"
    "leaves it as it was. FILE is a plain file name; the engine reads video.cfg there, or the\n"
    "file its -videocfg option names. With nobody to answer (no display, or CI set) the dialog\n"
    "is not shown and nothing is written.\n";
} // namespace

int main(int argc, char** argv)
{
    std::string commandLine = JoinCommandLine(argc, argv);
    if (argc == 2 && IsHelpArgument(argv[1]))
    {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (LooksLikeOption(commandLine))
    {
        std::fprintf(stderr, "Vidtuner: unknown option %s\n%s", argv[1], kUsage);
        return kExitUsage;
    }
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
