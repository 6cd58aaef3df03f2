#include "Core/Foundation/ErrorDialog.h"

#include "Core/Foundation/Config.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/Foundation/ErrorRepeats.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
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

// What a terminal shows of a report: no caption, no addresses. A report that does not say
// what it is (a script error's kind, an error line's channels) is marked as an error.
std::string TerminalText(const std::string& message)
{
    std::string text = ErrorRepeats::WithoutAddressLines(message);
    if (text.rfind("[ ", 0) != 0 && text.rfind("Sprock ", 0) != 0)
        text = "Error: " + text;
    return text;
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
    ReportFatalErrorText(message, ErrorTraced::No);
}

void ReportFatalErrorText(const std::string& text, ErrorTraced traced)
{
    std::string message = text.substr(0, kExceptionMessageSize - 1);
    if (ErrorRepeats::IsFirst(message))
        ShowErrorReport(message, ErrorLogged::No, traced);
}

void ShowErrorReport(const std::string& message, ErrorLogged logged, ErrorTraced traced)
{
    if (logged == ErrorLogged::No)
        WriteErrorLogText(message.c_str());
    if (!ErrorDialog::ourWindows.empty() && ErrorDialog::ourWindows.back())
        ErrorDialog::ourWindows.back()->LeaveFullScreen();

    // A box that nobody can answer, or that cannot be shown, goes to standard error: then the
    // error counts as one nobody saw.
    int unasked = Dialogs::CountAnsweredWithoutAsking();
    int result =
        Dialogs::ShowErrorBox(ErrorDialog::ourTitle + " Error", message,
                              {{"&Ignore", kContinue, true, true}, {"&Quit Engine", kQuitEngine}},
                              DialogMode(), TerminalText(message),
                              traced == ErrorTraced::ToStandardError ? Dialogs::OnStandardError::Already
                                                                     : Dialogs::OnStandardError::NotYet);
    if (Dialogs::CountAnsweredWithoutAsking() != unasked)
        ErrorRepeats::NoteUnanswered();
    if (result == kQuitEngine)
        Host::TerminateProcess(-1);
    if (result < 0)
        ThrowException("Executable not compiled with dialog resources");
}

void ReportErrorRepeats()
{
    std::string summary = ErrorRepeats::TakeSummary();
    if (summary.empty())
        return;
    summary.pop_back();
    WriteErrorLogText(summary.c_str());
    TraceRelease("%s\n", summary.c_str());
}
