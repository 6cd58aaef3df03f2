/*
 * Plays scripted steps, read once from an environment variable, into the dialogs on screen. Attach
 * puts a dialog and its action on a stack, a timer hands the next step to the topmost dialog once
 * it is mapped, and unmapping takes the dialog off again. An unknown step, or a dialog left
 * waiting with no steps, ends the whole program.
 */
#include "Vidtuner/TestClicks.h"

#include "Platform/Host/Host.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <vector>

namespace TestClicks
{
namespace
{
constexpr unsigned int kStepMilliseconds = 150;
// How long a dialog may wait for a step that will not come.
constexpr int kStuckTicks = 40;

struct Target
{
    GtkWidget* myDialog;
    Action myAction;
    bool myAnnounced = false;
};

struct State
{
    bool myParsed = false;
    std::deque<std::string> mySteps;
    std::vector<Target> myTargets;
    bool myTicking = false;
    int myIdleTicks = 0;
};

State& GetState()
{
    static State ourState;
    if (!ourState.myParsed)
    {
        ourState.myParsed = true;
        std::istringstream steps(Host::GetEnvironment(kVariable));
        for (std::string step; steps >> step;)
            ourState.mySteps.push_back(step);
    }
    return ourState;
}

[[noreturn]] void GiveUp(const std::string& why)
{
    std::fprintf(stderr, "[test] %s\n", why.c_str());
    std::exit(kExitTestStuck);
}

struct PendingStep
{
    GtkWidget* myDialog;
    std::string myStep;
};

// Runs on its own idle source: a step may open a nested dialog, whose steps the ticking
// timer must still be able to deliver.
gboolean RunStep(gpointer data)
{
    auto* pending = static_cast<PendingStep*>(data);
    State& state = GetState();
    const Target* target = nullptr;
    // The dialog may have closed since Tick queued the step, so it is looked up again; if it is
    // gone, the step is dropped.
    for (const Target& candidate : state.myTargets)
        if (candidate.myDialog == pending->myDialog)
            target = &candidate;
    std::string step = pending->myStep;
    GtkWidget* dialog = pending->myDialog;
    delete pending;
    if (!target)
        return G_SOURCE_REMOVE;
    std::fprintf(stderr, "[test] step: %s\n", step.c_str());
    // These three words work on any dialog. Other steps go to the dialog's action, copied first
    // because a nested Attach can move the targets while it runs.
    if (step == "escape")
        gtk_bindings_activate(G_OBJECT(dialog), GDK_KEY_Escape, static_cast<GdkModifierType>(0));
    else if (step == "return")
        gtk_window_activate_default(GTK_WINDOW(dialog));
    else if (step == "close")
        gtk_window_close(GTK_WINDOW(dialog));
    else if (Action action = target->myAction; !action(step))
        GiveUp("unknown step \"" + step + "\"");
    return G_SOURCE_REMOVE;
}

gboolean Tick(gpointer)
{
    State& state = GetState();
    if (state.myTargets.empty())
        return G_SOURCE_CONTINUE;
    Target& top = state.myTargets.back();
    if (!gtk_widget_get_mapped(top.myDialog))
        return G_SOURCE_CONTINUE;
    if (!top.myAnnounced)
    {
        top.myAnnounced = true;
        const char* title = gtk_window_get_title(GTK_WINDOW(top.myDialog));
        std::fprintf(stderr, "[test] shown: %s\n", title ? title : "");
    }
    if (state.mySteps.empty())
    {
        // The 41st tick in a row without a step gives up, after about 6 seconds (41 x 150 ms).
        if (++state.myIdleTicks > kStuckTicks)
            GiveUp("a dialog is waiting and no step is left");
        return G_SOURCE_CONTINUE;
    }
    state.myIdleTicks = 0;
    g_idle_add(RunStep, new PendingStep{top.myDialog, state.mySteps.front()});
    state.mySteps.pop_front();
    return G_SOURCE_CONTINUE;
}

void Detach(GtkWidget* dialog, gpointer)
{
    std::vector<Target>& targets = GetState().myTargets;
    for (auto target = targets.begin(); target != targets.end(); ++target)
        if (target->myDialog == dialog)
        {
            targets.erase(target);
            return;
        }
}
} // namespace

bool IsActive()
{
    return !GetState().mySteps.empty();
}

void Attach(GtkWidget* dialog, Action action)
{
    State& state = GetState();
    // Without steps nothing is attached and no timer starts. Once the timer runs, later dialogs
    // are attached even when the steps have run out, so that Tick notices one left waiting.
    if (state.mySteps.empty() && state.myTargets.empty() && !state.myTicking)
        return;
    state.myTargets.push_back(Target{dialog, std::move(action)});
    g_signal_connect(dialog, "unmap", G_CALLBACK(Detach), nullptr);
    if (!state.myTicking)
    {
        state.myTicking = true;
        g_timeout_add(kStepMilliseconds, Tick, nullptr);
    }
}
} // namespace TestClicks
