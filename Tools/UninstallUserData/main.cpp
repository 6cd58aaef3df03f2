// UninstallUserData: asks whether the product's user-data folder (named on the command
// line) is to be removed or left, and removes it on "Remove".
#include "Platform/Host/Host.h"
#include "ToolArguments.h"
#include "UninstallUserData/UninstallUserData.h"
#include "Vidtuner/TestClicks.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace
{
// The dialog's response ids are the kRemoveResult and kLeaveResult values themselves, so the
// answer needs no translation. GTK must be initialised before either method runs; main sees to
// that.
class GtkQuestion : public UninstallQuestion
{
public:
    int Ask(const std::string& caption) override
    {
        GtkWidget* dialog = gtk_dialog_new();
        gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
        GtkWidget* text = gtk_label_new(kQuestionText);
        gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(text), kTextWidthChars);
        gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
        gtk_widget_set_margin_start(text, kBorder);
        gtk_widget_set_margin_end(text, kBorder);
        gtk_widget_set_margin_top(text, kBorder);
        gtk_widget_set_margin_bottom(text, kBorder);
        gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), text, TRUE, TRUE, 0);

        // Remove stands left of Leave; Leave is the default and comes first on the Tab key.
        GtkWidget* remove = gtk_dialog_add_button(GTK_DIALOG(dialog), "Remove", kRemoveResult);
        GtkWidget* leave = gtk_dialog_add_button(GTK_DIALOG(dialog), "Leave", kLeaveResult);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), kLeaveResult);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GList* chain = g_list_append(g_list_append(nullptr, leave), remove);
        // The chain belongs to the container that holds both buttons, reached here as the parent
        // of Leave. GTK copies the list, so it can be freed straight afterwards.
        gtk_container_set_focus_chain(GTK_CONTAINER(gtk_widget_get_parent(leave)), chain);
        g_list_free(chain);
        G_GNUC_END_IGNORE_DEPRECATIONS

        gtk_widget_show_all(dialog);
        // A focused button takes Enter for itself, so the default response alone would not keep an
        // early key press away from Remove.
        gtk_widget_grab_focus(leave);
        // Scripted steps press the real buttons and so take the same path as a click. Answering
        // false tells TestClicks that the word is unknown, which ends the program.
        TestClicks::Attach(dialog,
                           [remove, leave](const std::string& step)
                           {
                               if (step == "remove")
                                   gtk_button_clicked(GTK_BUTTON(remove));
                               else if (step == "leave")
                                   gtk_button_clicked(GTK_BUTTON(leave));
                               else
                                   return false;
                               return true;
                           });
        // Escape and the close box answer with neither button: the question stays until
        // one of them is pressed.
        int answer = GTK_RESPONSE_NONE;
        // GTK's own responses are negative (the close box gives GTK_RESPONSE_DELETE_EVENT, -4), so
        // they never equal 666 or 0 and the loop runs the same dialog again. gtk_dialog_run keeps
        // the window from being destroyed on a close request, which makes that possible.
        while (answer != kRemoveResult && answer != kLeaveResult)
            answer = gtk_dialog_run(GTK_DIALOG(dialog));
        // Destroying the window also unmaps it, and that takes it off the TestClicks list.
        gtk_widget_destroy(dialog);
        return answer;
    }

    // Prints first, so the text is out before the box blocks. The response is ignored: however the
    // box is closed, the call returns.
    void Tell(const std::string& text) override
    {
        std::fprintf(stderr, "UninstallUserData: %s\n", text.c_str());
        // The text goes in as an argument of "%s", so a percent sign in it is shown as it stands
        // and not read as a format.
        GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                                "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(box), "Uninstall User Data");
        TestClicks::Attach(box,
                           [box](const std::string& step)
                           {
                               if (step != "ok")
                                   return false;
                               gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
                               return true;
                           });
        gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
    }

private:
    static constexpr int kTextWidthChars = 48;
    static constexpr int kBorder = 12;
};

// Nobody can answer (a CI run): the default button, "Leave", is the answer.
class ConsoleQuestion : public UninstallQuestion
{
public:
    // Reads no input and so cannot block an unattended run.
    int Ask(const std::string& caption) override
    {
        std::fprintf(stderr, "UninstallUserData: %s: nobody can answer here; the user data is left.\n",
                     caption.c_str());
        return kLeaveResult;
    }
    void Tell(const std::string& text) override
    {
        std::fprintf(stderr, "UninstallUserData: %s\n", text.c_str());
    }
};

const char kUsage[] =
    "usage: UninstallUserData [--] NAME\n"
    "Asks whether the user-data folder NAME in the application-data folder, $XDG_DATA_HOME (by\n"
    "default ~/.local/share), is to be removed with the saved Vibbets in it, or left. NAME is one\n"
    "folder name (all the arguments, joined by spaces); after \"--\" it may begin with \"-\". With\n"
    "nobody to answer (no display, or CI set) it is left. Exit code: 0 once answered, 1 when the\n"
    "name is refused or not all of the folder could be removed, 2 for an unknown option.\n";
} // namespace

// Settles the name and the complaints about the command line before anything touches a display, so
// the help and the usage errors work without one.
int main(int argc, char** argv)
{
    // "--" ends the options: what follows is the name, even one that begins with "-".
    const bool namedAfterOptions = argc >= 2 && std::string(argv[1]) == "--";
    // JoinCommandLine skips its first argument as the program's name. Moving on by one puts "--"
    // in that place: the arguments "--", "-My" and "Data" give the name "-My Data".
    std::string name = namedAfterOptions ? JoinCommandLine(argc - 1, argv + 1) : JoinCommandLine(argc, argv);
    // A help argument counts only when it stands alone; with more words beside it, it goes on to
    // the name and option checks.
    if (argc == 2 && IsHelpArgument(argv[1]))
    {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (name.empty() || (!namedAfterOptions && LooksLikeOption(name)))
    {
        // A name that is not empty proves there was at least one argument, so argv[1] can be
        // printed.
        if (!name.empty())
            std::fprintf(stderr, "UninstallUserData: unknown option %s\n", argv[1]);
        std::fputs(kUsage, stderr);
        // A lone "--" also ends here, with an empty name and exit code 1.
        return name.empty() ? kExitFailed : kExitUsage;
    }
    // Scripted steps can answer where no person can, so while some are pending the GTK dialog is
    // used even in a non-interactive run.
    if (Host::IsNonInteractive() && !TestClicks::IsActive())
    {
        ConsoleQuestion console;
        return RunUninstall(name, console);
    }
    // GTK is not handed the arguments: all of them make up the folder name.
    if (!gtk_init_check(nullptr, nullptr))
    {
        // gtk_init_check reports a missing display through its result, where gtk_init would end
        // the program by itself. Nothing has been removed at this point.
        std::fprintf(stderr, "UninstallUserData: no display can be opened.\n");
        return kExitFailed;
    }
    GtkQuestion question;
    return RunUninstall(name, question);
}
