#include "Core/Foundation/ErrorDialog.h"

#include "Core/Foundation/Config.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/Foundation/Exception.h"
#include "Platform/Dialogs/Dialogs.h"
#include "Platform/Host/Host.h"

#include <cstdarg>

namespace ErrorDialog
{
std::string ourTitle;
std::vector<ErrorDialogWindowInterface*> ourWindows;
} // namespace ErrorDialog

namespace
{
constexpr int kContinue = 0;
constexpr int kQuitEngine = 1;

Dialogs::Mode DialogMode()
{
    return GetConfigBool("error_dialogs", true) ? Dialogs::Mode::Automatic : Dialogs::Mode::NonInteractive;
}
} // namespace

bool ErrorDialogCanAsk()
{
    return Dialogs::CanAsk(DialogMode());
}

void ReportFatalError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string message = FormatV(kExceptionMessageSize, format, arguments);
    va_end(arguments);

    WriteErrorLogText(message.c_str());

    if (!ErrorDialog::ourWindows.empty() && ErrorDialog::ourWindows.back())
        ErrorDialog::ourWindows.back()->LeaveFullScreen();

    int result = Dialogs::ShowErrorBox(ErrorDialog::ourTitle + " Error", message,
                                       {{"&Ignore", kContinue, true, true}, {"&Quit Engine", kQuitEngine}},
                                       DialogMode());
    if (result == kQuitEngine)
        Host::TerminateProcess(-1);
    if (result < 0)
        ThrowException("Executable not compiled with dialog resources");
}
