/*
 * Shows a modal GTK dialog for one file and returns its path, or an empty string when there is no
 * answer. A call goes first to the observer, then past the checks for someone to answer, and only
 * then starts the toolkit, so a run without a display never initialises GTK. The dialog lives
 * within the one call.
 */
#include "Platform/Dialogs/FileChooser.h"

#include "Platform/Host/Host.h"

#include <gtk/gtk.h>

#include <cctype>

namespace Dialogs
{
namespace
{
FileChooserObserver ourObserver = nullptr;

// Initialises GTK once and remembers the outcome: after a failure, later calls get false without
// another attempt.
bool StartToolkit()
{
    static const bool ourStarted = []
    {
        // The toolkit would switch the process to the user's locale, and with it the decimal
        // point of every number the engine prints and reads.
        gtk_disable_setlocale();
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ourStarted;
}

// GTK matches patterns with their letter case, so each is given in the three usual forms.
void AddPattern(GtkFileFilter* filter, std::string pattern)
{
    // To GTK "*.*" demands a dot, which would hide names without an extension.
    if (pattern == "*.*")
        pattern = "*";
    std::string lower = pattern;
    std::string upper = pattern;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // "*.Tga" is added as "*.Tga", "*.tga" and "*.TGA"; "*" has no letters and is added once.
    gtk_file_filter_add_pattern(filter, pattern.c_str());
    if (lower != pattern)
        gtk_file_filter_add_pattern(filter, lower.c_str());
    if (upper != pattern && upper != lower)
        gtk_file_filter_add_pattern(filter, upper.c_str());
}

void AddFilter(GtkFileChooser* chooser, const FileFilter& entry)
{
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, entry.myName.c_str());
    std::size_t start = 0;
    // "*.tga;*.dds" gives characters 0 to 5, then 6 to 11; start becomes 12, past the size of 11,
    // and the loop ends. Empty pieces, as after a trailing ";", are skipped.
    while (start <= entry.myPattern.size())
    {
        std::size_t end = entry.myPattern.find(';', start);
        if (end == std::string::npos)
            end = entry.myPattern.size();
        if (end > start)
            AddPattern(filter, entry.myPattern.substr(start, end - start));
        start = end + 1;
    }
    gtk_file_chooser_add_filter(chooser, filter);
}

void FinishPendingEvents()
{
    while (gtk_events_pending())
        gtk_main_iteration();
}
} // namespace

std::string ChooseFile(const FileChooserOptions& options)
{
    if (ourObserver)
        return ourObserver(options);
    if (Host::IsNonInteractive() || !Host::HasDisplay() || !StartToolkit())
        return std::string();

    GtkFileChooserAction action =
        options.myMustExist ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SAVE;
    const char* title =
        options.myTitle.empty() ? (options.myMustExist ? "Open" : "Save As") : options.myTitle.c_str();
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                    options.myMustExist ? "_Open" : "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, !options.myMustExist);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!options.myFolder.empty())
        gtk_file_chooser_set_current_folder(chooser, options.myFolder.c_str());
    for (const FileFilter& filter : options.myFilters)
        AddFilter(chooser, filter);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);

    std::string chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT)
    {
        // The name can be null even after acceptance, which leaves the answer empty; otherwise the
        // caller owns it and must free it.
        if (char* name = gtk_file_chooser_get_filename(chooser))
        {
            chosen = name;
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    // No GTK main loop runs after this call, so the dialog could stay on screen unless its closing
    // events are handled now.
    FinishPendingEvents();
    return chosen;
}

void SetFileChooserObserver(FileChooserObserver observer)
{
    ourObserver = observer;
}
} // namespace Dialogs
