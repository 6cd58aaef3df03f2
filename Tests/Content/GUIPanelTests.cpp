// A script panel of widgets in the built program's real window under Xvfb: the X server's own
// pointer and keyboard (through xdotool) click the button, drag the slider, pick a list line and
// type into the text edit; the agent traces each message it receives with the widget's values,
// and a frame read back from the screen shows every widget where the layout puts it, in its
// colours (saved as a PNG beside the test's content). The window's icon and pointer, read back
// from the X server, are the program's own.
#include "Platform/RenderKit/Image.h"
#include "ProgramRun.h"
#include "Support/ContentTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char kBoot[] = "-- Shows the panel and runs until the panel ends the main loop.\n"
                     "Config.Set('texture_path', 'UI;UI/Buttons;Fonts')\n"
                     "panel = Agent.Create('Panel')\n"
                     "System.MainLoop()\n"
                     "Trace('GUI panel: the run has ended')\n";

// The panel's layout, in window pixels: a plain object at (100, 100) holding the rest. A second
// click of the button ends the run.
const char kPanel[] =
    "#Panel specializes Agent embeds GUI\n"
    "function Initialize()\n"
    "    panel = GUI.CreateObject('panel', 100, 100, 500, 400)\n"
    "    GUI.SetParent(panel)\n"
    "    border = GUI.CreateBorder('border', 0, 0, 400, 300, 0, 32, 3, 35, 1)\n"
    "    GUI.SetColour(border, 0.2, 0.6, 0.3, 1)\n"
    "    button = GUI.CreateButton('button', 'Press', 20, 20, 140, 50)\n"
    "    slider = GUI.CreateSlider('slider', 20, 80, 220, 100)\n"
    "    list = GUI.CreateList('list', 20, 120, 220, 220, 'Fonts/edit.met')\n"
    "    GUI.SetListText(list, {'Apple', 'Pear', 'Plum'})\n"
    "    edit = GUI.CreateTextEdit('edit', '', 240, 20, 380, 50, 'Fonts/edit.met')\n"
    "    picture = GUI.CreatePicture('picture', 'white', 240, 120, 380, 220)\n"
    "    GUI.SetColour(picture, 0.9, 0.2, 0.1, 1)\n"
    "    clicks = 0\n"
    "    Trace('GUI panel ready')\n"
    "end\n"
    "function SystemUIChange(id)\n"
    "    if id == button then\n"
    "        clicks = clicks + 1\n"
    "        Trace('GUI button clicked ' .. id .. ', ' .. clicks .. ' times')\n"
    "        if clicks == 2 then System.ExitMainLoop() end\n"
    "    elseif id == slider then\n"
    "        Trace('GUI slider value ' .. GUI.GetValue(slider))\n"
    "    elseif id == list then\n"
    "        local picked = GUI.GetListSelection(list)\n"
    "        if picked then\n"
    "            Trace('GUI list picked ' .. picked .. ' ' .. GUI.GetListSelectedText(list))\n"
    "        end\n"
    "    elseif id == edit then\n"
    "        Trace('GUI edit text ' .. GUI.GetText(edit))\n"
    "    end\n"
    "end\n"
    "function SystemUIMouseLDown(id)\n"
    "    if id == button then Trace('GUI button pressed ' .. id) end\n"
    "end\n"
    "";

struct Pixel
{
    int red = 0, green = 0, blue = 0;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "(" << p.red << ", " << p.green << ", " << p.blue << ")";
}

// A screen dump in the X window dump format, as xwd writes it for a 24-bit screen: three or four
// bytes a pixel, rows of the header's line length.
struct Screen
{
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;

    Pixel At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

bool ReadWindowDump(const std::string& path, Screen& out, std::string& error)
{
    const std::string bytes = Testing::ReadWholeFile(path);
    auto word = [&](std::size_t index)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * index;
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    };
    if (bytes.size() < 100)
        return error = "the dump has no header", false;
    const std::uint32_t headerSize = word(0), width = word(4), height = word(5), byteOrder = word(7),
                        bitsPerPixel = word(11), bytesPerLine = word(12), colours = word(19);
    const std::uint32_t bytesPerPixel = bitsPerPixel / 8;
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || width > 8192 || height > 8192 ||
        bytesPerLine < bytesPerPixel * width)
        return error = "the dump is not of 24-bit colour", false;
    const std::size_t start = headerSize + 12ull * colours;
    if (bytes.size() < start + std::size_t(bytesPerLine) * height)
        return error = "the dump is cut short", false;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.resize(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; y++)
        for (std::uint32_t x = 0; x < width; x++)
        {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + start + y * bytesPerLine +
                            bytesPerPixel * x;
            std::uint32_t value = 0;
            for (std::uint32_t i = 0; i < bytesPerPixel; i++)
                value |= std::uint32_t(p[byteOrder == 0 ? i : bytesPerPixel - 1 - i]) << (8 * i);
            out.pixels[y * width + x] = {int((value >> 16) & 255), int((value >> 8) & 255), int(value & 255)};
        }
    return true;
}

// Started with the inherited environment, in which the given variables replace inherited ones of
// the same name (the first of a name wins); the test runner's offscreen driver must not reach a
// program that is to open a real window.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::string& output, const std::string& folder = "")
{
    auto name = [](const std::string& variable) { return variable.substr(0, variable.find('=')); };
    std::vector<std::string> variables(environment.begin(), environment.end());
    for (char** variable = environ; *variable; variable++)
    {
        const std::string inherited = *variable;
        const bool replaced =
            std::any_of(environment.begin(), environment.end(),
                        [&](const std::string& given) { return name(given) == name(inherited); });
        if (!replaced && name(inherited) != "SDL_VIDEODRIVER")
            variables.push_back(inherited);
    }
    return Testing::SpawnWithOutput(arguments[0], arguments, variables, output, folder);
}

using Testing::ReadWholeFile;

class GUIPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {WENDAX_XVFB, WENDAX_XDOTOOL, WENDAX_XWD})
            if (std::string(tool).empty())
                GTEST_SKIP() << "Xvfb, xdotool and xwd are needed";
        myTree = std::make_unique<Testing::ContentTree>("gui-panel");
        const fs::path runtime = WENDAX_RUNTIME_DIR;
        const fs::path folder = myTree->GetFolder();
        Testing::LinkProgram(folder);
        for (const char* part : {"UI", "Fonts"})
            fs::copy(runtime / part, folder / part, fs::copy_options::recursive);
        myTree->WriteEnciphered("Scripts/Boot/guipanel.ssx", kBoot, WENDAX_TEST_PUBLIC_KEY_FILE);
        myTree->WriteEnciphered("Agents/Governor/Panel/Panel.sax", kPanel, WENDAX_TEST_PUBLIC_KEY_FILE);
        fs::create_directories(folder / "Agents/World");
        myTree->WritePlain("data/Tarvolin/video.cfg", "\"windowed\" = 1\n");
        StartServer();
    }

    void TearDown() override
    {
        // A program that does not end on request within a few seconds is killed, so that a failed
        // run reports its failure instead of hanging the test.
        for (pid_t pid : {myEngine, myServer})
            if (pid > 0)
            {
                kill(pid, SIGTERM);
                int waited = 0;
                while (waitpid(pid, nullptr, WNOHANG) == 0 && waited++ < 50)
                    std::this_thread::sleep_for(100ms);
                if (waited > 50)
                {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                }
            }
    }

    // A display of our own: Xvfb picks a free number and writes it to the pipe.
    void StartServer()
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string log = myTree->Path("xvfb.log");
        myServer = Spawn({WENDAX_XVFB, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp"},
                         {}, log);
        close(fds[1]);
        ASSERT_GT(myServer, 0);
        // The number ends with a line end; a read may return only part of it.
        std::string digits;
        char c = 0;
        while (digits.size() < 16 && read(fds[0], &c, 1) == 1 && c != '\n')
            digits += c;
        close(fds[0]);
        ASSERT_FALSE(digits.empty()) << ReadWholeFile(log);
        myDisplay = ":" + digits;
    }

    void StartEngine(const std::string& boot = "guipanel")
    {
        const std::string folder = myTree->GetFolder().string();
        myLog = myTree->Path("engine.log");
        const std::string program = folder + "/WendaxEngine";
        // The program keeps the working folder it finds itself in: ROOT is the test's folder.
        myEngine = Spawn({program, "-init", boot},
                         {"DISPLAY=" + myDisplay, "CI=1", "HOME=" + folder,
                          "XDG_DATA_HOME=" + folder + "/data", "XDG_CONFIG_HOME=" + folder + "/config"},
                         myLog, folder);
        ASSERT_GT(myEngine, 0);
    }

    // Waits for the text to appear in the engine's output; false once the engine has ended
    // without it. The limit only guards against a hang: a busy machine may take long to start
    // the engine under the sanitizers.
    bool WaitFor(const std::string& text, std::chrono::seconds limit = 120s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;)
        {
            // Whether it has ended is asked first, so that what it wrote before it ended is read.
            const bool ended = EngineHasEnded();
            if (ReadWholeFile(myLog).find(text) != std::string::npos)
                return true;
            if (ended || std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(50ms);
        }
    }

    // Asked without collecting it: the test's own waitpid and the tear-down still find it.
    bool EngineHasEnded() const
    {
        siginfo_t info{};
        return myEngine > 0 &&
               waitid(P_PID, static_cast<id_t>(myEngine), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == myEngine;
    }

    // What a command says on the test's display, its errors included.
    std::string OnDisplay(const std::string& command) const
    {
        const std::string line = "DISPLAY=" + myDisplay + " " + command + " 2>&1";
        std::string output;
        if (FILE* pipe = popen(line.c_str(), "r"))
        {
            char buffer[4096];
            while (std::fgets(buffer, sizeof buffer, pipe))
                output += buffer;
            pclose(pipe);
        }
        return output;
    }

    std::string Tool(const std::string& arguments, const std::string& prefix = "")
    {
        return OnDisplay(prefix + "'" + WENDAX_XDOTOOL + "' " + arguments);
    }

    // Moves the pointer to window pixels, each move a motion event the window reads.
    void MoveTo(int x, int y)
    {
        Tool("mousemove --window " + myWindow + " " + std::to_string(x) + " " + std::to_string(y));
        std::this_thread::sleep_for(100ms);
    }

    void FindWindow()
    {
        // The window's id is the line of digits among what xdotool says.
        std::istringstream found(Tool("search --sync --name 'Wendax Engine'", "timeout 30 "));
        for (std::string line; std::getline(found, line);)
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                myWindow = line;
        ASSERT_FALSE(myWindow.empty()) << Tool("search --name Wendax");
        std::istringstream geometry(Tool("getwindowgeometry --shell " + myWindow));
        std::string line;
        while (std::getline(geometry, line))
        {
            if (line.rfind("X=", 0) == 0)
                myWindowX = std::stoi(line.substr(2));
            if (line.rfind("Y=", 0) == 0)
                myWindowY = std::stoi(line.substr(2));
        }
    }

    // The screen, read back, with window coordinates; saved as a PNG for a person to look at.
    Screen Capture()
    {
        const std::string dump = myTree->Path("screen.xwd");
        const std::string command =
            "'" + std::string(WENDAX_XWD) + "' -root -display " + myDisplay + " -out '" + dump + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        Screen screen;
        std::string error;
        EXPECT_TRUE(ReadWindowDump(dump, screen, error)) << error;
        RenderKit::Image image;
        image.width = screen.width;
        image.height = screen.height;
        for (const Pixel& p : screen.pixels)
            image.pixels.insert(image.pixels.end(),
                                {std::uint8_t(p.red), std::uint8_t(p.green), std::uint8_t(p.blue), 255});
        EXPECT_TRUE(RenderKit::WritePngImage(myTree->Path("panel.png"), image, error)) << error;
        return screen;
    }

    Pixel WindowPixel(const Screen& screen, int x, int y) const
    {
        return screen.At(myWindowX + x, myWindowY + y);
    }

    std::unique_ptr<Testing::ContentTree> myTree;
    pid_t myServer = -1;
    pid_t myEngine = -1;
    std::string myDisplay;
    std::string myLog;
    std::string myWindow;
    int myWindowX = 0;
    int myWindowY = 0;
};

void ExpectNear(const Pixel& actual, const Pixel& expected, const char* what)
{
    const int tolerance = 3;
    EXPECT_TRUE(std::abs(actual.red - expected.red) <= tolerance &&
                std::abs(actual.green - expected.green) <= tolerance &&
                std::abs(actual.blue - expected.blue) <= tolerance)
        << what << ": " << actual << ", expected " << expected;
}

// What the X server holds of the window's icon and of the pointer over the window, read through
// Xlib and XFixes: "icon W H ARGB..." and "pointer W H X Y ARGB...", the colours in hexadecimal.
const char kWindowLookReader[] = R"(import ctypes, sys
x11 = ctypes.CDLL('libX11.so.6')
fixes = ctypes.CDLL('libXfixes.so.3')
x11.XOpenDisplay.restype = ctypes.c_void_p
display = x11.XOpenDisplay(None)
if not display:
    sys.exit(2)
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
Long = ctypes.c_ulong
x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, Long, Long, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                   Long, ctypes.POINTER(Long), ctypes.POINTER(ctypes.c_int),
                                   ctypes.POINTER(Long), ctypes.POINTER(Long), ctypes.POINTER(ctypes.POINTER(Long))]
kind, size, count, left = Long(), ctypes.c_int(), Long(), Long()
data = ctypes.POINTER(Long)()
x11.XGetWindowProperty(display, int(sys.argv[1]), x11.XInternAtom(display, b'_NET_WM_ICON', 0), 0, 1 << 20, 0, 0,
                       kind, size, count, left, data)
values = [data[i] & 0xFFFFFFFF for i in range(count.value)]
print('icon', ' '.join('%x' % v for v in values))
class CursorImage(ctypes.Structure):
    _fields_ = [('x', ctypes.c_short), ('y', ctypes.c_short), ('width', ctypes.c_ushort),
                ('height', ctypes.c_ushort), ('xhot', ctypes.c_ushort), ('yhot', ctypes.c_ushort),
                ('serial', Long), ('pixels', ctypes.POINTER(Long))]
event, error = ctypes.c_int(), ctypes.c_int()
if not fixes.XFixesQueryExtension(ctypes.c_void_p(display), ctypes.byref(event), ctypes.byref(error)):
    sys.exit(3)
major, minor = ctypes.c_int(5), ctypes.c_int(0)
fixes.XFixesQueryVersion(ctypes.c_void_p(display), ctypes.byref(major), ctypes.byref(minor))
fixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
image = fixes.XFixesGetCursorImage(display).contents
pixels = [image.pixels[i] & 0xFFFFFFFF for i in range(image.width * image.height)]
print('pointer', image.width, image.height, image.xhot, image.yhot, ' '.join('%x' % v for v in pixels))
)";

// The picture as the X server keeps icons and pointers: 32-bit ARGB, a transparent pixel 0.
std::vector<std::uint32_t> Argb(const RenderKit::Image& image)
{
    std::vector<std::uint32_t> pixels;
    for (std::size_t p = 0; p + 3 < image.pixels.size(); p += 4)
    {
        const std::uint32_t alpha = image.pixels[p + 3];
        pixels.push_back(alpha == 0 ? 0u
                                    : alpha << 24 | std::uint32_t(image.pixels[p]) << 16 |
                                          std::uint32_t(image.pixels[p + 1]) << 8 | image.pixels[p + 2]);
    }
    return pixels;
}

std::vector<std::uint32_t> HexWords(std::istringstream& line)
{
    std::vector<std::uint32_t> words;
    std::string word;
    while (line >> word)
        words.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
    return words;
}

// The window shows the program's own icon, and over the window the pointer is its large cross,
// its hot spot at the centre.
TEST_F(GUIPanelTest, TheWindowShowsTheProgramsIconAndPointer)
{
    if (std::system("python3 -c 'import ctypes; ctypes.CDLL(\"libXfixes.so.3\")' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 and libXfixes are needed to read the window's look back";
    StartEngine();
    ASSERT_TRUE(WaitFor("[ sprock ] GUI panel ready")) << ReadWholeFile(myLog);
    FindWindow();
    // The server shows the window's pointer once its own pointer is over the window, which
    // xdotool has moved there before it returns.
    MoveTo(300, 300);
    std::ofstream(myTree->Path("look.py")) << kWindowLookReader;
    const std::string output = OnDisplay("python3 '" + myTree->Path("look.py") + "' " + myWindow);
    RenderKit::Image icon;
    RenderKit::Image cross;
    std::string error;
    ASSERT_TRUE(RenderKit::ReadPngImage(myTree->Path("UI/wendaxengine.png"), icon, error)) << error;
    ASSERT_TRUE(RenderKit::ReadPngImage(myTree->Path("UI/BIG_CROSS6.png"), cross, error)) << error;
    bool sawIcon = false;
    bool sawPointer = false;
    std::istringstream lines(output);
    for (std::string text; std::getline(lines, text);)
    {
        std::istringstream line(text);
        std::string what;
        line >> what;
        if (what == "icon")
        {
            sawIcon = true;
            const std::vector<std::uint32_t> words = HexWords(line);
            ASSERT_GE(words.size(), 2u) << "the window has no icon";
            EXPECT_EQ(words[0], std::uint32_t(icon.width));
            EXPECT_EQ(words[1], std::uint32_t(icon.height));
            EXPECT_TRUE(std::vector<std::uint32_t>(words.begin() + 2, words.end()) == Argb(icon))
                << "the icon's pixels differ";
        }
        else if (what == "pointer")
        {
            sawPointer = true;
            int width = 0, height = 0, x = 0, y = 0;
            line >> width >> height >> x >> y;
            EXPECT_EQ(width, cross.width);
            EXPECT_EQ(height, cross.height);
            EXPECT_EQ(x, cross.width / 2);
            EXPECT_EQ(y, cross.height / 2);
            EXPECT_TRUE(HexWords(line) == Argb(cross)) << "the pointer's pixels differ";
        }
    }
    EXPECT_TRUE(sawIcon && sawPointer) << output;
}

TEST_F(GUIPanelTest, TheUsersInputReachesTheAgentAndTheFrameShowsThePanel)
{
    StartEngine();
    ASSERT_TRUE(WaitFor("[ sprock ] GUI panel ready")) << ReadWholeFile(myLog);
    FindWindow();

    // The button: pressed and released over it is a click.
    MoveTo(180, 135);
    Tool("click 1");
    ASSERT_TRUE(WaitFor("GUI button clicked")) << ReadWholeFile(myLog);
    EXPECT_TRUE(WaitFor(", 1 times")) << ReadWholeFile(myLog);
    const std::string log = ReadWholeFile(myLog);
    EXPECT_LT(log.find("GUI button pressed"), log.find("GUI button clicked")) << log;

    // The slider: 200 pixels long, 20 thick; held and moved 90 pixels to the right, a half.
    MoveTo(125, 190);
    Tool("mousedown 1");
    for (int x = 140; x <= 215; x += 15)
        MoveTo(x, 190);
    // Released only once the engine has seen the last move: on a busy machine the release can
    // otherwise reach it in the same frame as that move and end the drag short of it.
    ASSERT_TRUE(WaitFor("[ sprock ] GUI slider value 0.5\n")) << ReadWholeFile(myLog);
    Tool("mouseup 1");

    // The list: lines 16 pixels high from the panel's top at y 220; the second is Pear.
    MoveTo(160, 244);
    Tool("click 1");
    ASSERT_TRUE(WaitFor("[ sprock ] GUI list picked 2 Pear")) << ReadWholeFile(myLog);

    // The edit: a click gives it the keyboard focus, then the keys type into it.
    MoveTo(400, 135);
    Tool("click 1");
    Tool("type --delay 60 wendax");
    ASSERT_TRUE(WaitFor("[ sprock ] GUI edit text wendax")) << ReadWholeFile(myLog);
    for (const char* text : {"GUI edit text w\n", "GUI edit text we\n", "GUI edit text wend\n"})
        EXPECT_TRUE(ReadWholeFile(myLog).find(text) != std::string::npos) << text;

    std::this_thread::sleep_for(200ms);
    const Screen screen = Capture();
    ASSERT_GT(screen.width, 0);
    ExpectNear(WindowPixel(screen, 50, 50), {0, 0, 255}, "the desktop's clear colour");
    ExpectNear(WindowPixel(screen, 300, 380), {51, 153, 76}, "the border's white inside, tinted green");
    ExpectNear(WindowPixel(screen, 410, 270), {229, 51, 25}, "the picture in its colour");
    ExpectNear(WindowPixel(screen, 125, 145), {170, 175, 190}, "the button's face");
    ExpectNear(WindowPixel(screen, 200, 300), {255, 255, 255}, "the list's inside");
    ExpectNear(WindowPixel(screen, 200, 244), {40, 80, 200}, "the highlight of the picked line");
    // The thumb at a half: x from 120 + (200 - 6) * 0.5.
    ExpectNear(WindowPixel(screen, 220, 190), {60, 110, 220}, "the slider's thumb");
    ExpectNear(WindowPixel(screen, 120 + 150, 190), {130, 130, 130}, "the slider's track");
    int dark = 0;
    for (int x = 343; x < 420; x++)
        for (int y = 122; y < 148; y++)
        {
            const Pixel p = WindowPixel(screen, x, y);
            dark += p.red + p.green + p.blue < 100;
        }
    EXPECT_GT(dark, 100) << "the typed text shows in the edit";

    // A second click ends the run.
    MoveTo(180, 135);
    Tool("click 1");
    ASSERT_TRUE(WaitFor("[ sprock ] GUI panel: the run has ended")) << ReadWholeFile(myLog);
    int status = 0;
    ASSERT_EQ(waitpid(myEngine, &status, 0), myEngine);
    myEngine = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile(myLog);
    EXPECT_EQ(ReadWholeFile(myLog).find("error ]"), std::string::npos) << ReadWholeFile(myLog);
}

// What a window manager sends when the user closes a window (its frame's close button, Alt+F4):
// the client message WM_PROTOCOLS with WM_DELETE_WINDOW. The window is not destroyed; the program
// decides.
const char kCloseRequester[] = R"(import ctypes, sys
x11 = ctypes.CDLL('libX11.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
display = x11.XOpenDisplay(None)
if not display:
    sys.exit(2)
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5), ('pad', ctypes.c_long * 12)]
event = ClientMessage()
event.type = 33
event.window = int(sys.argv[1])
event.message_type = x11.XInternAtom(display, b'WM_PROTOCOLS', 0)
event.format = 32
event.data[0] = x11.XInternAtom(display, b'WM_DELETE_WINDOW', 0)
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XSendEvent(display, event.window, 0, 0, ctypes.byref(event))
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XSync(display, 0)
print('close requested')
)";

// A governor agent decides what a close of the window does: the function that CallOnExit names
// runs at each close, the window stays meanwhile, and the loop ends when the function ends it.
const char kCloseBoot[] = "closer = Agent.Create('Closer')\n"
                          "System.MainLoop()\n"
                          "Trace('Close test: the run has ended')\n";

// The UI functions are an embedding agent's. The first close runs Bye, which hands the next one
// to a message handler's name.
const char kCloser[] = "#Closer specializes Agent embeds UI\n"
                       "function Initialize()\n"
                       "    UI.SingleFrame.CallOnExit(Agent.Me(), 'Bye')\n"
                       "    Trace('Close test ready')\n"
                       "end\n"
                       "function Bye()\n"
                       "    Trace('Bye ran')\n"
                       "    UI.SingleFrame.CallOnExit(Agent.Me(), 'MessageQuit')\n"
                       "end\n"
                       "function MessageQuit()\n"
                       "    Trace('MessageQuit ran')\n"
                       "    System.ExitMainLoop()\n"
                       "end\n";

TEST_F(GUIPanelTest, ClosingTheWindowRunsTheFunctionThatCallOnExitNames)
{
    if (std::system("python3 -c 'import ctypes; ctypes.CDLL(\"libX11.so.6\")' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 and libX11 are needed to close the window as a window manager does";
    myTree->WriteEnciphered("Scripts/Boot/windowclose.ssx", kCloseBoot, WENDAX_TEST_PUBLIC_KEY_FILE);
    myTree->WriteEnciphered("Agents/Governor/Closer/Closer.sax", kCloser, WENDAX_TEST_PUBLIC_KEY_FILE);
    std::ofstream(myTree->Path("close.py")) << kCloseRequester;
    StartEngine("windowclose");
    ASSERT_TRUE(WaitFor("[ sprock ] Close test ready")) << ReadWholeFile(myLog);
    FindWindow();
    const std::string close = "python3 '" + myTree->Path("close.py") + "' " + myWindow;

    ASSERT_EQ(OnDisplay(close), "close requested\n");
    ASSERT_TRUE(WaitFor("[ sprock ] Bye ran")) << ReadWholeFile(myLog);
    EXPECT_FALSE(EngineHasEnded()) << "the window stays until the agent ends the loop";
    EXPECT_EQ(ReadWholeFile(myLog).find("the run has ended"), std::string::npos);

    ASSERT_EQ(OnDisplay(close), "close requested\n");
    ASSERT_TRUE(WaitFor("[ sprock ] Close test: the run has ended")) << ReadWholeFile(myLog);
    int status = 0;
    ASSERT_EQ(waitpid(myEngine, &status, 0), myEngine);
    myEngine = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile(myLog);
    const std::string log = ReadWholeFile(myLog);
    EXPECT_LT(log.find("Bye ran"), log.find("MessageQuit ran")) << log;
    EXPECT_EQ(log.find("error ]"), std::string::npos) << log;
}
} // namespace
