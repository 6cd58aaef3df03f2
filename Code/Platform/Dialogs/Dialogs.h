// Message boxes. Interactive boxes are SDL message boxes; when nobody can answer (no
// display, a CI run, or the caller asks for it) the text goes to standard error and the
// default answer comes back at once. Nothing here blocks a test or throws.
#pragma once

#include <string>
#include <vector>

namespace Dialogs
{
struct Button
{
    std::string caption;    // "&" marks the access key, as in "&Quit Engine"; it is not shown
    int result;             // returned when the button is chosen
    bool isEscape = false;  // chosen by the Escape key
    bool isDefault = false; // chosen by Return, and the non-interactive answer
};

enum class Mode
{
    Automatic,      // interactive when a display exists and the CI variable is not set
    NonInteractive, // always the default answer
};

// Whether a box shown in this mode is put to someone who can answer it; when not, its text
// goes to standard error.
bool CanAsk(Mode mode);

// Whether the caller has put the box's text on standard error already (an error that was traced
// before its box is shown): then a box that is not shown writes nothing more there.
enum class OnStandardError
{
    NotYet,
    Already,
};

// Shows a modal error box and returns the chosen button's result. With no button marked
// default, the non-interactive answer is the escape button's, else the first button's.
// Standard error gets the text once, unless the caller wrote it there: before the box is shown,
// or in its place when nobody can answer. A non-empty terminalText goes there alone, in place of
// the caption and the text: what a reader of the terminal can use of the box.
int ShowErrorBox(const std::string& title, const std::string& text, const std::vector<Button>& buttons,
                 Mode mode = Mode::Automatic, const std::string& terminalText = std::string(),
                 OnStandardError written = OnStandardError::NotYet);

// How many boxes so far went to standard error, answered without asking (nobody could answer,
// or the box could not be shown).
int CountAnsweredWithoutAsking();

// Test seam: every box shown from now on is also reported here (title, text), and
// answered with `answer` instead of being shown, when `answer` is not negative.
using Observer = void (*)(const std::string& title, const std::string& text);
void SetObserver(Observer observer, int answer);
} // namespace Dialogs
