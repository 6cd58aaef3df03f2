// WendaxEngine: the engine program.
#include "Crust/Governor/CommandLine.h"
#include "Crust/Governor/ProgramEntry.h"
#include "Platform/Host/Host.h"

int main(int argc, char** argv)
{
    Host::TerminateProcess(RunProgram(JoinCommandLine(argc, argv)));
}
