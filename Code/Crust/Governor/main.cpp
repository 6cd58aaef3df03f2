// WendaxEngine: the engine program.
#include "Crust/Governor/BuildIdentity.h"
#include "Crust/Governor/CommandLine.h"
#include "Crust/Governor/ProgramEntry.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/Termination.h"

namespace
{
// Before the program's static objects are made and long before main: every thread, the
// libraries' too, must inherit the block of the signals that only the watcher takes.
[[gnu::constructor(101)]] void BlockTerminationSignalsFirst()
{
    Host::BlockTerminationSignals();
}
} // namespace

int main(int argc, char** argv)
{
    Host::TerminateProcess(RunProgram(JoinCommandLine(argc, argv), kBuildIdentity));
}
