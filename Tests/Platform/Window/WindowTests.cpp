/*
 * Checks how SDL events become window messages and how those messages are queued and waited for.
 * The translation tests pass hand-made events through a recording callback and need no window. The
 * window tests create one, empty the queue, then post messages or push SDL events and take them
 * out again. The queue is shared by the process, so leftovers have to be drained before order or
 * emptiness can be checked.
 */
#include "Platform/Window/VirtualKeys.h"
#include "Platform/Window/Window.h"
#include "Platform/Window/WindowBackend.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Record is a plain function with nowhere else to keep what it gets, so the messages collect here.
// Translate empties it before each event and returns a copy, which a later call does not change.
std::vector<Window::Message> ourEmitted;
void Record(const Window::Message& message)
{
    ourEmitted.push_back(message);
}

std::vector<Window::Message> Translate(const SDL_Event& event)
{
    ourEmitted.clear();
    Window::TranslateEvent(event, &Record);
    return ourEmitted;
}

SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode keycode, Uint16 modifiers = 0)
{
    // Zeroed first, so that the fields a test does not set have a known value.
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = keycode;
    event.key.keysym.mod = modifiers;
    return event;
}
} // namespace

TEST(VirtualKeyTest, SdlKeysMapToWin32Codes)
{
    struct Case
    {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        Uint16 modifiers;
        std::uint32_t expected;
    };
    // Letters follow the keycode, not the key's place. Function keys count up from 0x70, so F12 is
    // 0x70 + 11 = 0x7B, and keypad digits from 0x60. Pause changes its code when Ctrl is held, and
    // a key without a code gives 0.
    const Case cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 0, 'A'},
        {SDL_SCANCODE_Q, SDLK_a, 0, 'A'}, // an AZERTY layout's A key
        {SDL_SCANCODE_7, SDLK_7, 0, '7'},
        {SDL_SCANCODE_F1, SDLK_F1, 0, 0x70},
        {SDL_SCANCODE_F12, SDLK_F12, 0, 0x7B},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 0x1B},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, 0x25},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, 0, 0x65},
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0, 0x13},
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, Window::kVirtualKeyCancel},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0, 0xBA},
        {SDL_SCANCODE_MUTE, SDLK_MUTE, 0, 0},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Window::VirtualKeyFromSdl(test.scancode, test.keycode, test.modifiers), test.expected)
            << SDL_GetScancodeName(test.scancode);
}

TEST(WindowTranslationTest, KeysCharactersAndMouse)
{
    // SDL sends no text input event for Return, so its character has to come from the key event,
    // after the key message.
    auto down = Translate(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN));
    ASSERT_EQ(down.size(), 2u) << "Return is also a character";
    EXPECT_EQ(down[0].type, Window::MessageType::KeyDown);
    EXPECT_EQ(down[0].key, 0x0Du);
    EXPECT_EQ(down[1].type, Window::MessageType::Char);

    // A key whose code is 0 gives no message at all.
    EXPECT_TRUE(Translate(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_MUTE, SDLK_MUTE)).empty());

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The text is UTF-8, in sequences of one, two and three bytes. C3 A9 decodes to (0x03 << 6) |
    // 0x29 = 0xE9, which fits in Latin-1; the euro sign is above 0xFF and is dropped.
    std::snprintf(text.text.text, sizeof text.text.text, "a\xC3\xA9\xE2\x82\xAC"); // a, e-acute, euro
    auto characters = Translate(text);
    ASSERT_EQ(characters.size(), 2u) << "the euro sign has no Latin-1 code";
    EXPECT_EQ(characters[0].key, 'a');
    EXPECT_EQ(characters[1].key, 0xE9u);

    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.x = 12;
    button.button.y = 34;
    auto pressed = Translate(button);
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].type, Window::MessageType::RButtonDown);
    EXPECT_EQ(pressed[0].x, 12);
    // Only the button differs from the event before: the middle one has no message.
    button.button.button = SDL_BUTTON_MIDDLE;
    EXPECT_TRUE(Translate(button).empty());
}

TEST(WindowTranslationTest, WindowEvents)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    // For a size change SDL puts the new width in data1 and the height in data2.
    event.window.data1 = 640;
    event.window.data2 = 480;
    auto resized = Translate(event);
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0].type, Window::MessageType::Size);
    EXPECT_EQ(resized[0].width, 640);

    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    auto inactive = Translate(event);
    ASSERT_EQ(inactive.size(), 1u);
    EXPECT_FALSE(inactive[0].active);

    event.window.event = SDL_WINDOWEVENT_CLOSE;
    // at() throws when nothing was emitted, so a missing message fails the test instead of reading
    // past the end.
    EXPECT_EQ(Translate(event).at(0).type, Window::MessageType::Close);
}

TEST(WindowTest, OffscreenWindowLivesAndPostedMessagesArriveInOrder)
{
    // No OpenGL here: the window alone is under test, not the graphics driver.
    Window::Handle window = Window::Create({"Wendax test", false, 320, 200, false});
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Window::IsOffscreen());
    int width = 0;
    int height = 0;
    Window::GetClientSize(window, width, height);
    EXPECT_EQ(width, 320);
    Window::SetTitle(window, "renamed");
    Window::LeaveFullScreen(window);

    Window::Message drained;
    // Creating the window may have queued messages of its own, which would come out ahead of those
    // posted below.
    while (Window::PeekMessage(drained))
    {
    }
    Window::Message close;
    close.type = Window::MessageType::Close;
    Window::Message key;
    key.type = Window::MessageType::KeyDown;
    key.key = 'W';
    // Close is posted first and must come out first; a KeyDown does not overtake it.
    Window::PostMessage(close);
    Window::PostMessage(key);
    Window::Message out;
    ASSERT_TRUE(Window::PeekMessage(out));
    EXPECT_EQ(out.type, Window::MessageType::Close);
    ASSERT_TRUE(Window::PeekMessage(out));
    EXPECT_EQ(out.key, 'W');

    EXPECT_TRUE(Window::Destroy(window));
    // The handle is no longer valid after the first call, which the second reports by returning
    // false.
    EXPECT_FALSE(Window::Destroy(window));
}

TEST(WindowTest, AWaitEndsWithAMessageOrAWakeUpFromAnotherThread)
{
    Window::Handle window = Window::Create({"Wendax test", false, 320, 200, false});
    ASSERT_NE(window, nullptr);
    Window::Message out;
    while (Window::PeekMessage(out))
    {
    }
    EXPECT_FALSE(Window::WaitForMessage(0.0)) << "nothing queued and no time to wait";
    EXPECT_FALSE(Window::WaitForMessage(0.001));

    Window::Message key;
    key.type = Window::MessageType::KeyDown;
    key.key = 'W';
    Window::PostMessage(key);
    // The hour is only an upper limit: a wait that missed the queued message would visibly hang
    // the test. Waiting does not take the message out, so PeekMessage still finds it.
    EXPECT_TRUE(Window::WaitForMessage(3600.0)) << "a queued message ends the wait at once";
    ASSERT_TRUE(Window::PeekMessage(out)) << "and stays queued";
    EXPECT_EQ(out.key, 'W');

    // Each of these would keep the wait of a day going if it did not end it.
    std::thread waker([] { Window::Wake(); });
    // It makes no difference whether the thread wakes before or after the wait begins, as a
    // wake-up that comes early is kept for the next wait.
    EXPECT_FALSE(Window::WaitForMessage(24 * 3600.0)) << "a wake-up carries no message";
    waker.join();
    EXPECT_FALSE(Window::PeekMessage(out));

    std::thread quitter(
        []
        {
            // Pushed straight into SDL's queue, which other threads may do, and not through
            // PostMessage. The wait has to notice it there and report the message it is translated
            // to.
            SDL_Event quit = {};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        });
    EXPECT_TRUE(Window::WaitForMessage(24 * 3600.0));
    quitter.join();
    ASSERT_TRUE(Window::PeekMessage(out));
    EXPECT_EQ(out.type, Window::MessageType::Quit);

    // A wake-up that came while nobody waited ends the next wait.
    EXPECT_FALSE(Window::PeekMessage(out));
    // The wake-up above was used up by its own wait, so this one alone must end the wait that
    // follows.
    Window::Wake();
    EXPECT_FALSE(Window::WaitForMessage(24 * 3600.0));

    // An event pushed on this thread after a look found nothing is not left behind by the wait,
    // which skips looking again when nothing came since.
    EXPECT_FALSE(Window::PeekMessage(out));
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    // Goes past PostMessage on the waiting thread itself, so the wait must learn of it from SDL's
    // queue.
    SDL_PushEvent(&quit);
    EXPECT_TRUE(Window::WaitForMessage(24 * 3600.0));
    ASSERT_TRUE(Window::PeekMessage(out));
    EXPECT_EQ(out.type, Window::MessageType::Quit);

    EXPECT_TRUE(Window::Destroy(window));
}
