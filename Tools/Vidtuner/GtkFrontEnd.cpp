/*
 * Puts the video dialog on screen with GTK 3 and runs it for the logic in CVidtunerDlg. DoModal
 * builds the window, lets the logic fill the controls through the DialogControls interface,
 * connects the clicks and then blocks until the dialog is answered. Traffic runs both ways by
 * control id: the logic changes widgets through GtkControls, and a user's choice comes back
 * through OnToggled to OnClicked. A quiet flag shared by the two keeps the logic's own changes
 * from coming back as clicks. Where nobody can answer, the console variant prints to stderr and
 * reports the dialog as cancelled.
 */
#include "Vidtuner/GtkFrontEnd.h"

#include "Vidtuner/TestClicks.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace
{
constexpr const char* kCaption = "TARVOLIN Video Configuration";
constexpr const char* kIconName = "video-display";
constexpr const char* kAboutItem = "&About Vidtuner...";
// GDK numbers the mouse buttons 1 for left, 2 for middle and 3 for right.
constexpr int kRightButton = 3;

// "&" marks the access key in the dialog's texts; GTK marks it with "_".
std::string ToMnemonic(const char* text)
{
    // "&About Vidtuner..." becomes "_About Vidtuner...". An underscore already in the text is
    // doubled, because GTK shows "__" as one underscore and would take a single one for an access
    // key mark. The text must not be null.
    std::string out;
    for (const char* c = text; *c; ++c)
    {
        if (*c == '&')
            out += '_';
        else if (*c == '_')
            out += "__";
        else
            out += *c;
    }
    return out;
}

// Blocks in a nested main loop until the box is closed. It is reached from the context menu and
// from the scripted step "about", in both cases while the main dialog is still running.
void ShowAbout(GtkWindow* parent)
{
    GtkWidget* about = gtk_dialog_new_with_buttons(
        "About Vidtuner", parent,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "OK", GTK_RESPONSE_OK,
        nullptr);
    gtk_window_set_resizable(GTK_WINDOW(about), FALSE);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_icon_name(kIconName, GTK_ICON_SIZE_DIALOG), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("Vidtuner Version 1.0"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(about))), row, TRUE, TRUE, 0);
    gtk_widget_show_all(about);
    TestClicks::Attach(about,
                       [about](const std::string& step)
                       {
                           if (step != "ok")
                               return false;
                           // Answers the dialog directly without pressing its button;
                           // gtk_dialog_run returns the same way for both.
                           gtk_dialog_response(GTK_DIALOG(about), GTK_RESPONSE_OK);
                           return true;
                       });
    gtk_dialog_run(GTK_DIALOG(about));
    gtk_widget_destroy(about);
}

// The dialog's widgets, reached by control id.
class GtkControls : public DialogControls
{
public:
    // The hidden buttons sit in no container, so they have to be released here. The shown ones
    // belong to the boxes they are packed into and are left alone.
    ~GtkControls() override
    {
        for (auto& [id, group] : myGroups)
        {
            gtk_widget_destroy(group.myNone);
            g_object_unref(group.myNone);
        }
    }

    // A group of radio buttons with a hidden extra member that is selected when no shown
    // button is.
    std::vector<GtkWidget*> MakeRadioGroup(int firstId, std::initializer_list<const char*> texts)
    {
        RadioGroup& group = myGroups[firstId];
        group.myNone = gtk_radio_button_new(nullptr);
        // A new widget starts with a floating reference that a container would normally take over.
        // This one is never packed, so sinking the reference makes it ours until the destructor
        // drops it.
        g_object_ref_sink(group.myNone);
        // Ids run on from firstId in the order of the texts: kIdMedium (1003) with two texts
        // registers 1003 and 1004. The id constants must therefore stay consecutive within a
        // group.
        int id = firstId;
        for (const char* text : texts)
        {
            // The first button of a GTK radio group starts out active. Since that is the hidden
            // one, a new group begins with no shown button selected.
            GtkWidget* button = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(group.myNone),
                                                                               ToMnemonic(text).c_str());
            group.myButtons.push_back(button);
            myWidgets[id++] = button;
        }
        return group.myButtons;
    }

    void Add(int id, GtkWidget* widget) { myWidgets[id] = widget; }
    // Answers nullptr for an id that was not registered. EnableControl checks for that, but
    // ConnectClicks and Step hand the result straight to GTK, so the ids they use must have been
    // added by the window's constructor.
    GtkWidget* Get(int id) const
    {
        auto found = myWidgets.find(id);
        return found == myWidgets.end() ? nullptr : found->second;
    }
    // Has to be called before the logic uses the list, because the list methods pass myList to GTK
    // unchecked.
    void SetList(GtkComboBoxText* list) { myList = list; }
    // Changes made by the dialog's logic are no clicks.
    bool IsQuiet() const { return myQuiet; }

    int GetRadioGroup(int firstId) const override
    {
        auto found = myGroups.find(firstId);
        if (found == myGroups.end())
            return -1;
        const std::vector<GtkWidget*>& buttons = found->second.myButtons;
        // The hidden member is not in this vector. When it is the active one, the loop finds
        // nothing and the answer is -1, the same as for an unknown group.
        for (std::size_t index = 0; index < buttons.size(); ++index)
            if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(buttons[index])))
                return static_cast<int>(index);
        return -1;
    }

    void SetRadioGroup(int firstId, int index) override
    {
        auto found = myGroups.find(firstId);
        if (found == myGroups.end())
            return;
        const RadioGroup& group = found->second;
        // With two buttons, 0 and 1 are in range, while -1 and 2 fall to the hidden member, whose
        // activation switches the shown ones off. The sign is tested first, since a negative index
        // would turn into a huge one in the cast.
        bool inRange = index >= 0 && static_cast<std::size_t>(index) < group.myButtons.size();
        // GTK emits "toggled" before the call below returns, for the button going off as well as
        // the one going on, so a flag held around the call covers both.
        myQuiet = true;
        gtk_toggle_button_set_active(
            GTK_TOGGLE_BUTTON(inRange ? group.myButtons[static_cast<std::size_t>(index)] : group.myNone),
            TRUE);
        myQuiet = false;
    }

    void ResetList() override
    {
        myQuiet = true;
        gtk_combo_box_text_remove_all(myList);
        myQuiet = false;
    }

    void AddListEntry(const std::string& text) override
    {
        // Entries go to the end, so the index used for the selection is the order in which the
        // logic added them, counted from 0.
        gtk_combo_box_text_append_text(myList, text.c_str());
    }

    void SetListSelection(int index) override
    {
        // Passing no parent counts the top-level rows. With three entries, index 2 is selected,
        // while 3 is turned into -1 and clears the selection.
        int count = gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(myList)), nullptr);
        myQuiet = true;
        gtk_combo_box_set_active(GTK_COMBO_BOX(myList), index >= 0 && index < count ? index : -1);
        myQuiet = false;
    }

    // GTK also answers -1 when nothing is selected, so the value passes through unchanged.
    int GetListSelection() const override { return gtk_combo_box_get_active(GTK_COMBO_BOX(myList)); }

    // An unknown id is ignored. Making a container insensitive affects everything in it:
    // kIdFullScreenGroup takes the colour-depth buttons, the resolution label and the list along.
    void EnableControl(int id, bool enable) override
    {
        if (GtkWidget* widget = Get(id))
            gtk_widget_set_sensitive(widget, enable);
    }

private:
    struct RadioGroup
    {
        GtkWidget* myNone = nullptr;
        std::vector<GtkWidget*> myButtons;
    };
    std::map<int, RadioGroup> myGroups;
    // Borrowed pointers: the widgets belong to the window and must not be used once it is
    // destroyed.
    std::map<int, GtkWidget*> myWidgets;
    GtkComboBoxText* myList = nullptr;
    bool myQuiet = false;
};

// The user data of one "toggled" connection. GTK keeps its address, so it must stay in place for
// as long as the button can emit.
struct ClickTarget
{
    CVidtunerDlg* myDialog;
    GtkControls* myControls;
    int myId;
};

// One click on a radio button toggles two of them. Only the one that is now on is reported, so
// choosing High over Medium gives a single OnClicked(1004).
void OnToggled(GtkToggleButton* button, gpointer data)
{
    auto* target = static_cast<ClickTarget*>(data);
    if (target->myControls->IsQuiet() || !gtk_toggle_button_get_active(button))
        return;
    target->myDialog->OnClicked(target->myId);
}

void OnAboutItem(GtkMenuItem*, gpointer window)
{
    ShowAbout(GTK_WINDOW(window));
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer menu)
{
    // A double click also sends an event of type GDK_2BUTTON_PRESS, which is passed over here.
    // Answering FALSE lets GTK go on handling the event.
    if (event->type != GDK_BUTTON_PRESS || event->button != kRightButton)
        return FALSE;
    gtk_menu_popup_at_pointer(GTK_MENU(menu), reinterpret_cast<GdkEvent*>(event));
    return TRUE;
}

// The menu key brings no pointer position, so the menu opens with its top left corner at the
// centre of the window.
gboolean OnPopupMenu(GtkWidget* window, gpointer menu)
{
    gtk_menu_popup_at_widget(GTK_MENU(menu), window, GDK_GRAVITY_CENTER, GDK_GRAVITY_NORTH_WEST, nullptr);
    return TRUE;
}

// A frame takes a single child, so a vertical box goes inside to hold several controls. The frame
// is what comes back, because a caller may want to register the whole group under an id; Inside
// then leads to the box.
GtkWidget* AddFrame(GtkWidget* parent, const char* title)
{
    GtkWidget* frame = gtk_frame_new(title);
    GtkWidget* inside = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(inside), 6);
    gtk_container_add(GTK_CONTAINER(frame), inside);
    gtk_box_pack_start(GTK_BOX(parent), frame, FALSE, FALSE, 0);
    return frame;
}

GtkWidget* Inside(GtkWidget* frame)
{
    return gtk_bin_get_child(GTK_BIN(frame));
}

// The dialog window with its controls in the template's order and grouping.
class VidtunerWindow
{
public:
    // Builds the widgets without choosing any settings: those come from the logic afterwards, and
    // the radio buttons stay unconnected until ConnectClicks. The dialog is kept by reference and
    // must outlive the window.
    explicit VidtunerWindow(CVidtunerDlg& dialog) : myDialog(dialog)
    {
        myWindow = gtk_dialog_new();
        gtk_window_set_title(GTK_WINDOW(myWindow), kCaption);
        gtk_window_set_resizable(GTK_WINDOW(myWindow), FALSE);
        gtk_window_set_position(GTK_WINDOW(myWindow), GTK_WIN_POS_CENTER);
        gtk_window_set_icon_name(GTK_WINDOW(myWindow), kIconName);

        GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
        gtk_container_set_border_width(GTK_CONTAINER(content), 8);
        gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(myWindow))), content, TRUE, TRUE,
                           0);

        GtkWidget* display = Inside(AddFrame(content, "Display Type"));
        std::vector<GtkWidget*> type =
            myControls.MakeRadioGroup(kIdFullScreen, {"&Full Screen - uses settings below",
                                                      "&Windowed - uses current resolution and bit depth"});
        // Windowed stands above Full Screen, which still comes first on the Tab key.
        gtk_box_pack_start(GTK_BOX(display), type[1], FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(display), type[0], FALSE, FALSE, 0);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GList* chain = g_list_append(g_list_append(nullptr, type[0]), type[1]);
        gtk_container_set_focus_chain(GTK_CONTAINER(display), chain);
        g_list_free(chain);
        G_GNUC_END_IGNORE_DEPRECATIONS

        GtkWidget* fullScreen = AddFrame(content, "Full Screen Mode");
        myControls.Add(kIdFullScreenGroup, fullScreen);
        for (GtkWidget* button :
             myControls.MakeRadioGroup(kId16Bit, {"&16 bit (high colour) - may be required for older cards",
                                                  "&32 bit (true colour) - recommended for recent cards"}))
            gtk_box_pack_start(GTK_BOX(Inside(fullScreen)), button, FALSE, FALSE, 0);
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        GtkWidget* label = gtk_label_new_with_mnemonic(ToMnemonic("&Resolution").c_str());
        GtkWidget* list = gtk_combo_box_text_new();
        // A label cannot take the focus, so its access key, Alt+R, is passed on to the list.
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), list);
        gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(row), list, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(Inside(fullScreen)), row, FALSE, FALSE, 0);
        myControls.Add(kIdResolutionLabel, label);
        myControls.Add(kIdResolutionList, list);
        myControls.SetList(GTK_COMBO_BOX_TEXT(list));

        GtkWidget* detail = Inside(AddFrame(content, "Visual Detail"));
        for (GtkWidget* button :
             myControls.MakeRadioGroup(kIdMedium, {"&Medium - reduced load for slow video cards",
                                                   "&High - better quality graphics for fast video cards"}))
            gtk_box_pack_start(GTK_BOX(detail), button, FALSE, FALSE, 0);

        GtkWidget* shadows = Inside(AddFrame(content, "Shadow Quality"));
        for (GtkWidget* button : myControls.MakeRadioGroup(
                 kIdSimple, {"&Simple - for older or problematic video cards",
                             "&Realistic - detail determined by Visual Detail setting"}))
            gtk_box_pack_start(GTK_BOX(shadows), button, FALSE, FALSE, 0);

        myOk = gtk_dialog_add_button(GTK_DIALOG(myWindow), "OK", GTK_RESPONSE_OK);
        myCancel = gtk_dialog_add_button(GTK_DIALOG(myWindow), "Cancel", GTK_RESPONSE_CANCEL);
        gtk_dialog_set_default_response(GTK_DIALOG(myWindow), GTK_RESPONSE_OK);

        // No system menu can be extended here: the about box hangs on the dialog's own
        // context menu (right button, or the menu key).
        myMenu = gtk_menu_new();
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(ToMnemonic(kAboutItem).c_str());
        g_signal_connect(item, "activate", G_CALLBACK(OnAboutItem), myWindow);
        gtk_menu_shell_append(GTK_MENU_SHELL(myMenu), item);
        // The menu is not a child of the window, so showing the window in Run would not show the
        // menu's items.
        gtk_widget_show_all(myMenu);
        // An attached menu is destroyed together with its widget, which is why the destructor does
        // not mention it.
        gtk_menu_attach_to_widget(GTK_MENU(myMenu), myWindow, nullptr);
        // GDK delivers button presses only where the event mask asks for them; without this the
        // right button might never reach OnButtonPress.
        gtk_widget_add_events(myWindow, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(myWindow, "button-press-event", G_CALLBACK(OnButtonPress), myMenu);
        g_signal_connect(myWindow, "popup-menu", G_CALLBACK(OnPopupMenu), myMenu);
    }

    // This body runs before the members are destroyed, so the widgets go first, while the controls
    // and click targets their handlers point to still exist.
    ~VidtunerWindow() { gtk_widget_destroy(myWindow); }
    VidtunerWindow(const VidtunerWindow&) = delete;
    VidtunerWindow& operator=(const VidtunerWindow&) = delete;

    DialogControls& GetControls() { return myControls; }

    // Clicks reach the dialog's logic only once it has set the controls up.
    void ConnectClicks()
    {
        for (int id :
             {kIdFullScreen, kIdWindowed, kIdMedium, kIdHigh, kIdSimple, kIdRealistic, kId16Bit, kId32Bit})
        {
            // The vector may move its pointers as it grows, but each target stays at its own heap
            // address, the one GTK holds.
            myTargets.push_back(std::make_unique<ClickTarget>(ClickTarget{&myDialog, &myControls, id}));
            g_signal_connect(myControls.Get(id), "toggled", G_CALLBACK(OnToggled), myTargets.back().get());
        }
    }

    // Blocks until there is an answer and returns GTK's response code. The window itself survives
    // the call, so its controls can still be read afterwards.
    int Run()
    {
        gtk_widget_show_all(myWindow);
        TestClicks::Attach(myWindow, [this](const std::string& step) { return Step(step); });
        return gtk_dialog_run(GTK_DIALOG(myWindow));
    }

private:
    // Radio steps click the real buttons without the quiet flag, so the logic hears of them as it
    // would of a user's click.
    bool Step(const std::string& step)
    {
        static const std::map<std::string, int> ourButtons = {
            {"fullscreen", kIdFullScreen}, {"windowed", kIdWindowed},
            {"medium", kIdMedium},         {"high", kIdHigh},
            {"simple", kIdSimple},         {"realistic", kIdRealistic},
            {"16bit", kId16Bit},           {"32bit", kId32Bit}};
        // A step is matched by this prefix and the number after it is the list index from 0:
        // "resolution=2" selects the third entry.
        static const std::string ourResolution = "resolution=";
        if (auto found = ourButtons.find(step); found != ourButtons.end())
            gtk_button_clicked(GTK_BUTTON(myControls.Get(found->second)));
        else if (step == "ok")
            gtk_button_clicked(GTK_BUTTON(myOk));
        else if (step == "cancel")
            gtk_button_clicked(GTK_BUTTON(myCancel));
        else if (step == "about")
            ShowAbout(GTK_WINDOW(myWindow));
        else if (step.rfind(ourResolution, 0) == 0)
            gtk_combo_box_set_active(GTK_COMBO_BOX(myControls.Get(kIdResolutionList)),
                                     std::atoi(step.c_str() + ourResolution.size()));
        else
            return false;
        return true;
    }

    CVidtunerDlg& myDialog;
    GtkControls myControls;
    GtkWidget* myWindow = nullptr;
    GtkWidget* myOk = nullptr;
    GtkWidget* myCancel = nullptr;
    GtkWidget* myMenu = nullptr;
    std::vector<std::unique_ptr<ClickTarget>> myTargets;
};
} // namespace

// The order matters: the controls are set up before the clicks are connected, and OnOK and
// DestroyWindow run while the window still exists, since it goes only when this function returns.
int GtkFrontEnd::DoModal(CVidtunerDlg& dialog)
{
    VidtunerWindow window(dialog);
    dialog.OnInitDialog(window.GetControls());
    window.ConnectClicks();
    // Cancel, Escape and the close box all give some other response and so count as kIdCancel.
    int result = window.Run() == GTK_RESPONSE_OK ? kIdOk : kIdCancel;
    if (result == kIdOk)
        dialog.OnOK();
    dialog.DestroyWindow();
    return result;
}

void GtkFrontEnd::ShowError(const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    // The box has no parent window, so an error can be shown before or after the dialog. The "%s"
    // keeps percent signs in the text from being read as formats.
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                            "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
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

// Calls nothing on the dialog, neither the set-up nor OnOK, which is why the parameter has no
// name.
int ConsoleFrontEnd::DoModal(CVidtunerDlg&)
{
    std::fprintf(stderr, "Vidtuner: nobody can answer the dialog here; the settings stay as they are.\n");
    return kIdCancel;
}

void ConsoleFrontEnd::ShowError(const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
}
