/*
 * Puts a fixed heading before an escaped exception's text and reports it.
 */
#include "Core/Networking/Thread.h"

#include <string>

void ReportThreadException(const char* what)
{
    std::string text = "Exception caught in Thread::StaticMain\n\n";
    text += what;
    ReportFatalError("%s", text.c_str());
}
