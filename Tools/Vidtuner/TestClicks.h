// Automatic answers for tests that run the dialogs on a display nobody watches. When the
// variable WENDAX_TEST_CLICKS holds steps (separated by blanks), each is carried out in
// turn, a moment apart, on the dialog that is on screen: a control's name, or "escape",
// "return" (the default button) or "close" (the window's close box). A dialog still
// waiting when the steps have run out, or an unknown step, ends the program with
// kExitTestStuck, so that a test never waits for a person.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace TestClicks
{
inline constexpr const char* kVariable = "WENDAX_TEST_CLICKS";
inline constexpr int kExitTestStuck = 3;

bool IsActive();
// The dialog's own steps: answers false for a name it does not know. The dialog takes
// the steps from the moment it is shown until it is hidden.
using Action = std::function<bool(const std::string& step)>;
void Attach(GtkWidget* dialog, Action action);
} // namespace TestClicks
