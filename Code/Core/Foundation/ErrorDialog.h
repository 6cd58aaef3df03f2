// The fatal-error dialog: shows a message with "&Quit Engine" and a way to continue.
#pragma once

#include <string>
#include <vector>

// The part of a top-level window that the dialog needs: leaving full screen so that the
// dialog can be seen. The window is left open, so the engine can carry on after it.
class ErrorDialogWindowInterface
{
public:
    virtual ~ErrorDialogWindowInterface() = default;
    virtual void LeaveFullScreen() = 0;
};

namespace ErrorDialog
{
// Set by the main-window code: the main window's title, and its top-level windows
// (newest last). A window removes itself when it is destroyed.
extern std::string ourTitle;
extern std::vector<ErrorDialogWindowInterface*> ourWindows;
} // namespace ErrorDialog

// Formats the message (cut to 1023 characters), writes it to the error log and shows the
// dialog. Returns when the user continues; "&Quit Engine" ends the process with -1.
// With nobody to answer (no display, CI set, or "error_dialogs" set to false) the text
// goes to standard error and the call returns at once. The same message again is only
// counted (ErrorRepeats): one report per distinct error.
void ReportFatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The dialog of ReportFatalError for a report already checked for repeats, written to the
// error log first unless the caller wrote it there already. A report that the caller traced to
// standard error already (as the trace does while a dialog can be asked) is not written there a
// second time when its box cannot be shown.
enum class ErrorLogged
{
    No,
    Already
};
enum class ErrorTraced
{
    No,
    ToStandardError
};
void ShowErrorReport(const std::string& message, ErrorLogged logged, ErrorTraced traced = ErrorTraced::No);

// ReportFatalError of a finished text, which the caller may have traced to standard error.
void ReportFatalErrorText(const std::string& text, ErrorTraced traced);

// At the end of a run: says once, on the trace and in the error log, how often each error that
// repeated was reported.
void ReportErrorRepeats();

// Whether ReportFatalError would show its dialog to someone rather than write the text to
// standard error.
bool ErrorDialogCanAsk();
