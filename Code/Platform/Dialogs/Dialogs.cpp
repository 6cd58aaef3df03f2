#include "Platform/Dialogs/Dialogs.h"

#include "Platform/Host/Host.h"
#include "Platform/Host/Termination.h"

#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace Dialogs
{
namespace
{
Observer ourObserver = nullptr;
int ourObserverAnswer = -1;
std::atomic<int> ourAnsweredWithoutAsking{0};

std::string StripAccessKey(const std::string& caption)
{
    std::string shown;
    for (size_t i = 0; i < caption.size(); ++i)
    {
        if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] != '&')
            continue;
        shown += caption[i];
    }
    return shown;
}

int DefaultAnswer(const std::vector<Button>& buttons)
{
    for (const Button& button : buttons)
        if (button.isDefault)
            return button.result;
    for (const Button& button : buttons)
        if (button.isEscape)
            return button.result;
    return buttons.empty() ? 0 : buttons.front().result;
}

using ShowMessageBoxFunction = int (*)(const SDL_MessageBoxData*, int*);

// SDL is opened at the first box that is shown, so that a program that shows none (the
// language tool) does not load it and the many libraries it brings at every start. Null
// when it cannot be had: the box is then answered without asking.
ShowMessageBoxFunction FindShowMessageBox()
{
    static const ShowMessageBoxFunction ourFunction = []() -> ShowMessageBoxFunction
    {
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW);
        if (!library)
            return nullptr;
        return reinterpret_cast<ShowMessageBoxFunction>(dlsym(library, "SDL_ShowMessageBox"));
    }();
    return ourFunction;
}

// Under X11, SDL shows a box from a child process of its own (a fork), so that the box's display
// connection cannot upset the program's. That child starts as a copy of the thread that showed the
// box: the termination signals blocked, to be taken by a watcher thread that the copy does not
// have, and nothing that ends it with the program. So a child of a box gets the signals back and is
// ended when the program ends, however the program ends.
thread_local bool ourShowingBox = false;
pid_t ourBoxParent = 0;

void PrepareBoxChild()
{
    if (!ourShowingBox)
        return;
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program may have ended before the line above.
    if (getppid() != ourBoxParent)
        _exit(1);
}

// While it lives, a fork made by this thread is the child of a box.
class ShowingBox
{
public:
    ShowingBox()
    {
        static std::once_flag ourRegistered;
        std::call_once(ourRegistered, [] { pthread_atfork(nullptr, nullptr, &PrepareBoxChild); });
        ourBoxParent = getpid();
        ourShowingBox = true;
    }
    ~ShowingBox() { ourShowingBox = false; }
    ShowingBox(const ShowingBox&) = delete;
    ShowingBox& operator=(const ShowingBox&) = delete;
};

// One block ended by one line break: the caption on a line of its own and the text, or the
// terminal's own text.
void WriteToStandardError(const std::string& title, const std::string& text, const std::string& terminalText)
{
    std::string shown = terminalText.empty() ? text : terminalText;
    while (!shown.empty() && shown.back() == '\n')
        shown.pop_back();
    if (terminalText.empty())
        std::fprintf(stderr, "[%s]\n%s\n", title.c_str(), shown.c_str());
    else
        std::fprintf(stderr, "%s\n", shown.c_str());
    std::fflush(stderr);
}

int AnswerWithoutAsking(const std::string& title, const std::string& text, const std::vector<Button>& buttons,
                        const std::string& terminalText, OnStandardError written)
{
    ourAnsweredWithoutAsking++;
    if (written == OnStandardError::NotYet)
        WriteToStandardError(title, text, terminalText);
    return DefaultAnswer(buttons);
}
} // namespace

int CountAnsweredWithoutAsking()
{
    return ourAnsweredWithoutAsking;
}

// Once the program has been asked to end, nobody is left to answer.
bool CanAsk(Mode mode)
{
    return mode != Mode::NonInteractive && !Host::IsNonInteractive() && Host::HasDisplay() &&
           Host::GetTerminationSignal() == 0;
}

int ShowErrorBox(const std::string& title, const std::string& text, const std::vector<Button>& buttons,
                 Mode mode, const std::string& terminalText, OnStandardError written)
{
    if (ourObserver)
    {
        ourObserver(title, text);
        if (ourObserverAnswer >= 0)
            return ourObserverAnswer;
    }
    if (!CanAsk(mode))
        return AnswerWithoutAsking(title, text, buttons, terminalText, written);
    // The terminal that started the program gets the text too, once, whether the box is then
    // answered or cannot be shown.
    if (written == OnStandardError::NotYet)
    {
        WriteToStandardError(title, text, terminalText);
        written = OnStandardError::Already;
    }

    std::vector<std::string> captions;
    std::vector<SDL_MessageBoxButtonData> sdlButtons;
    captions.reserve(buttons.size());
    for (const Button& button : buttons)
        captions.push_back(StripAccessKey(button.caption));
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        Uint32 flags = 0;
        if (buttons[i].isEscape)
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        if (buttons[i].isDefault)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        sdlButtons.push_back({flags, buttons[i].result, captions[i].c_str()});
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR;
    box.title = title.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(sdlButtons.size());
    box.buttons = sdlButtons.data();
    int chosen = 0;
    ShowMessageBoxFunction show = FindShowMessageBox();
    int shown = -1;
    if (show)
    {
        ShowingBox showing;
        shown = show(&box, &chosen);
    }
    if (shown != 0)
    {
        // A box that cannot be shown is no reason to lose the message or to stop.
        return AnswerWithoutAsking(title, text, buttons, terminalText, written);
    }
    if (chosen < 0)
    {
        // Closed by the window manager: the same as Escape.
        for (const Button& button : buttons)
            if (button.isEscape)
                return button.result;
        return DefaultAnswer(buttons);
    }
    return chosen;
}

void SetObserver(Observer observer, int answer)
{
    ourObserver = observer;
    ourObserverAnswer = answer;
}
} // namespace Dialogs
