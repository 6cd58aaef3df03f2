// The file chooser: a modal dialog in which the user picks one file. GTK 3 backend; with
// nobody to answer (no display, a CI run) it is not shown and the answer is "", as when the
// user cancels.
#pragma once

#include <string>
#include <vector>

namespace Dialogs
{
struct FileFilter
{
    std::string myName;
    // Patterns separated by ";", matched without regard to case; "*.*" matches every name.
    std::string myPattern;
};

struct FileChooserOptions
{
    std::string myFolder;              // where the dialog opens; the current folder when empty
    std::string myTitle;               // the toolkit's own title when empty
    std::vector<FileFilter> myFilters; // the first is selected
    // The chosen file must exist; otherwise a new name may be typed and an existing file
    // is only taken after the user agreed to replace it.
    bool myMustExist = true;
};

// The full path of the chosen file, or "".
std::string ChooseFile(const FileChooserOptions& options);

// Test seam: while set, the observer answers in place of the dialog.
using FileChooserObserver = std::string (*)(const FileChooserOptions& options);
void SetFileChooserObserver(FileChooserObserver observer);
} // namespace Dialogs
