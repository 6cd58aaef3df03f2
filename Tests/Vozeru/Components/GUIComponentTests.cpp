// The "GUI" component through agents' scripts on an offscreen desktop: every function's argument
// checks and exact error texts from a table, the results of the readers, the default parent's
// life, the messages the holders send (with the input-focus rule), and events that reach the
// agent through the desktop's own input handling.
#include "Vozeru/Components/ContainerAgentTest.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/RWVisual/UIInput.h"
#include "Core/RWVisual/UIWidgets.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/Components/GUIComponent.h"
#include "Vozeru/Components/UIHolder.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"
#include "Vozeru/ContainerAgent/PartContainer.h"
#include "Vozeru/ContainerAgent/SegmentAccessor.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace
{
// Segment ids start above the agent part slots; one is taken, as the engine's components take
// theirs, so that no segment gets the id 0, which GUI.SetParent reads as "the desktop".
const bool ourSlotTaken = []
{
    // The lambda runs during static initialisation, and a file's variables are initialised from
    // top to bottom, so the slot is taken before the component below is built and before a test
    // runs.
    static int ourSlot = -1;
    return PartContainer<ContainerAgent>::ReserveId(ourSlot);
}();
GUIComponent& ourGUI = *new GUIComponent;
// One component serves all the tests here: SetUp registers this same handle with each new manager,
// and the handle itself lives until the process ends.
const GCPtr<ScriptHandlerBase> ourGUIHandle(&ourGUI);

// Logs every message it receives as "<name> <id>".
const char kPanel[] = "#Panel specializes Agent embeds GUI\n"
                      "function SystemUIChange(id) Probe.Log('change ' .. id) end\n"
                      "function SystemUIResize(id) Probe.Log('resize ' .. id) end\n"
                      "function SystemUIMouseLDown(id) Probe.Log('ldown ' .. id) end\n"
                      "function SystemUIMouseLUp(id) Probe.Log('lup ' .. id) end\n"
                      "function SystemUIMouseMove(id) Probe.Log('move ' .. id) end\n"
                      "function Catch(message) caught = message end\n";
// Its change handler takes two parameters, so it hears nothing of changes.
const char kDeaf[] = "#Deaf specializes Agent embeds GUI\n"
                     "function SystemUIChange(id, extra) Probe.Log('deaf change') end\n";

// The desktop and the working directory are shared by the whole suite, while the manager and the
// agents are made anew for each test. TearDown must therefore clear whatever a test leaves on the
// desktop or in the component's statics.
class GUIComponentTest : public ContainerAgentTest
{
protected:
    static void SetUpTestSuite()
    {
        // The working directory belongs to the whole process, so it is kept here and put back in
        // TearDownTestSuite. Relative names such as 'Fonts/edit.met' resolve against the runtime
        // folder in between.
        ourPrevious = std::filesystem::current_path();
        // The engine's own widget font and UI images.
        std::filesystem::current_path(WENDAX_RUNTIME_DIR);
        ourDesktop = new UIDesktop(nullptr);
        // GUI.Area is expected to answer "800 600" from this size, so the two change together.
        ourDesktop->SetArea({0.0f, 0.0f, 800.0f, 600.0f});
    }
    static void TearDownTestSuite()
    {
        // Cleared before the delete, so that the active pointer never refers to a destroyed
        // desktop.
        UIDesktop::SetActive(nullptr);
        delete ourDesktop;
        std::filesystem::current_path(ourPrevious);
    }

    void SetUp() override
    {
        // Calls AgentTest directly and so passes over any SetUp of ContainerAgentTest: the
        // manager, its libraries and its components are chosen below instead.
        AgentTest::SetUp();
        // The program's folder, where the fonts and images lie, is readable as in the engine.
        FileSystem::AddValidReadPath(std::filesystem::current_path().string());
        // Needed for each test and not once for the suite, because TearDown sets the active
        // desktop back to null.
        UIDesktop::SetActive(ourDesktop);
        Config::SetValue<std::string>("texture_path", "UI;UI/Buttons;Fonts");
        myManager = ContainerAgentManager::Create();
        // Gives scripts Probe.Log, whose lines collect in ProbeHandler::ourLog for the message
        // tests to compare.
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new ProbeHandler));
        myManager->RegisterComponent(ourGUIHandle);
        AgentManager::ourCurrentManager = myManager;
        for (const char* text : {kPanel, kDeaf})
            ASSERT_TRUE(Define(myManager, text)) << text;
        myAgent = Make("Panel");
        // The log is static and outlives a test, so lines from an earlier test or from making the
        // agent are dropped here.
        ProbeHandler::ourLog.clear();
    }

    void TearDown() override
    {
        // The agents go before the manager that made them, and the widgets still on the desktop
        // after both.
        myAgent.Reset();
        myOther.Reset();
        myManager.Reset();
        ourDesktop->DeleteChildren();
        // The desktop lives on into the next test, so capture, hover and focus are emptied
        // together with its children; otherwise the next test would start with pointers to widgets
        // that are gone.
        ourDesktop->SetCapture(nullptr);
        ourDesktop->SetHover(nullptr);
        ourDesktop->SetFocus(nullptr);
        // A static of the component: a parent chosen by one test must not receive the next test's
        // first object.
        GUIComponent::ourDefaultParent.Reset();
        UIDesktop::SetActive(nullptr);
        FileSystem::ResetForTesting();
        AgentTest::TearDown();
    }

    // The script error's text, or the engine failure's that ended the call.
    std::string ErrorOf(const GCPtr<ContainerAgent>& agent, const std::string& script)
    {
        // Emptied first, so that a message found below comes from this script and not from an
        // earlier one.
        myTraces.Clear();
        if (agent->ExecuteString(script))
            return "(no error)";
        // A script error is looked for first and an engine failure second. If neither was traced
        // the answer is "(no report)", so a script that failed silently still differs from "(no
        // error)".
        if (std::optional<std::string> error = myTraces.AgentScriptError())
            return *error;
        // Searching backwards from position 0 tests for a prefix. The trace "VM: Error executing
        // script: Bad GCPtr dereference" gives "Bad GCPtr dereference".
        static const std::string kFailure = "VM: Error executing script: ";
        for (const TraceRecorder::Line& line : myTraces.myLines)
            if (line.myText.rfind(kFailure, 0) == 0)
                return line.myText.substr(kFailure.size());
        return "(no report)";
    }

    // Without an agent the script runs in myAgent. The assertion returns from this helper only:
    // the test is marked as failed but goes on with its next line, so later checks may fail as a
    // consequence.
    void Run(const std::string& script, const GCPtr<ContainerAgent>& agent = GCPtr<ContainerAgent>())
    {
        ASSERT_EQ(ErrorOf(agent.IsValid() ? agent : myAgent, script), "(no error)") << script;
    }

    // Reads globals of myAgent alone; what a script run in myOther assigns cannot be seen through
    // it.
    std::string Value(const std::string& name) { return Global(GCPtr<VM>(myAgent), name); }
    // The global must hold a number: std::stoi throws on a text such as "nil", which is what an
    // unset global reads as.
    int Id(const std::string& name) { return std::stoi(Value(name)); }

    // Finds the holder among the given agent's own parts and looks at its widget. Null means no
    // holder under that id, a widget already destroyed, or a widget of another type. The pointer
    // does not keep the widget alive.
    template <class T>
    T* Widget(int id, const GCPtr<ContainerAgent>& agent = GCPtr<ContainerAgent>())
    {
        GCPtr<UIHolder> holder;
        SegmentAccessor<GUIComponent>::GetPart(GUIComponent::GetPartId(), agent.IsValid() ? agent : myAgent,
                                               id, holder);
        return holder.IsValid() ? dynamic_cast<T*>(holder->myWidget.Get()) : nullptr;
    }

    // Presses and releases the left button at a window point through the desktop's input.
    static void Click(int x, int y)
    {
        // The cursor is placed before the move, because the desktop's handlers take no
        // coordinates; the move comes before the button events so that they meet the object now
        // under the pointer.
        SetUICursor(x, y);
        ourDesktop->OnMouseMove();
        ourDesktop->OnMouseLDown();
        ourDesktop->OnMouseLUp();
    }

    static inline UIDesktop* ourDesktop = nullptr;
    static inline std::filesystem::path ourPrevious;
    GCPtr<ContainerAgent> myAgent;
    GCPtr<ContainerAgent> myOther;
};

// The objects every case can use: b a button, p a picture, t a text, l a list, s a slider.
const char kObjects[] = "b = GUI.CreateButton('b', 'Go', 10, 10, 60, 30)\n"
                        "p = GUI.CreatePicture('p', 'white', 100, 10, 120, 30)\n"
                        "t = GUI.CreateText('t', 'Hi', 200, 10, 0, 0, 'Fonts/edit.met')\n"
                        "l = GUI.CreateList('l', 10, 100, 110, 200, 'Fonts/edit.met')\n"
                        "s = GUI.CreateSlider('s', 10, 300, 110, 310)\n";

TEST_F(GUIComponentTest, ArgumentsAreCheckedInOrderWithTheirTexts)
{
    struct Case
    {
        const char* myScript;
        const char* myError;
    };
    // The texts are compared exactly, down to the double space before "expected". An explicit nil
    // counts as an argument: CreateObject with a sixth argument of nil passes the count and fails
    // on argument 6. Digit positions in an image string count from 0: after 16 header digits and
    // one good pair, the lower-case "ff" stands at digit 18.
    const Case cases[] = {
        {"GUI.CreateObject('a', 1, 2, 3)", "Invalid number of arguments, 5, 6,  expected, 4 got"},
        {"GUI.CreateObject('a', '1', 2, 3, 4)", "Invalid argument 2."},
        {"GUI.CreateObject(1, 1, 2, 3, 4)", "Invalid argument 1."},
        {"GUI.CreateObject('a', 1, 2, 3, 4, nil)", "Invalid argument 6."},
        {"GUI.CreatePicture('a', 'white', 0, 0, 1, 1, 0, 0, 1)",
         "Invalid number of arguments, 6, 10, 11,  expected, 9 got"},
        {"GUI.CreateText('a', 5, 0, 0, 10, 10, 'Fonts/edit.met')", "Invalid argument 2."},
        {"GUI.CreateText('a', 'x', 0, 0, 10, 10)", "Invalid number of arguments, 7,  expected, 6 got"},
        {"GUI.CreateButton('a', 'x', 0, 0, 10)", "Invalid number of arguments, 6,  expected, 5 got"},
        {"GUI.CreateButtonEx('a', 0, 0, 1, 1, 'u', 'd', 3)", "Invalid argument 8."},
        {"GUI.CreateBorder('a', 0, 0, 1, 1, 0, 32, 3, 35, nil)", "Invalid argument 10."},
        {"GUI.CreateList('a', 0, 0, 1, 1, 2)", "Invalid argument 6."},
        {"GUI.CreateSlider('a', 0, 0, 1, '1')", "Invalid argument 5."},
        {"GUI.Resize(99, 0, 0, 1, 1)", "Segment part 99 is of wrong type or part does not exist."},
        {"GUI.Resize('b', 0, 0, 1, 1)", "Invalid argument 1."},
        {"GUI.Resize(b, 0, 0, 1)", "Invalid number of arguments, 5,  expected, 4 got"},
        {"GUI.Show(b, nil)", "Invalid argument 2."},
        {"GUI.Show(b)", "Invalid number of arguments, 2 expected, 1 got."},
        {"GUI.Enable(b, 1, 2)", "Invalid number of arguments, 2 expected, 3 got."},
        {"GUI.SetFocus()", "Invalid number of arguments, 1 expected, 0 got."},
        {"GUI.SetParent(nil)", "Invalid argument 1."},
        {"GUI.SetParent(1, 2)", "Invalid number of arguments, 0, 1,  expected, 2 got"},
        {"GUI.Refresh(1)", "Invalid number of arguments, 0,  expected, 1 got"},
        {"GUI.GetValue(s, 1)", "Invalid number of arguments, 1,  expected, 2 got"},
        {"GUI.SetValue(s, '1')", "Invalid argument 2."},
        {"GUI.SetText(t, 1)", "Invalid argument 2."},
        {"GUI.SetTabStops(t, 5)", "Invalid argument 2."},
        {"GUI.SetTextScale(t)", "Invalid number of arguments, 2,  expected, 1 got"},
        {"GUI.SetColour(p, 1, 1, 1)", "Invalid number of arguments, 5,  expected, 4 got"},
        {"GUI.SetColour(p, 1, 1, 1, 'a')", "Invalid argument 5."},
        {"GUI.MeasureText('x', 1)", "Invalid argument 2."},
        {"GUI.SetListText(l, 'a')", "Invalid argument 2."},
        {"GUI.SetButtonRects(b, 0, 16, 16, 32, 16, 16, 32)",
         "Invalid number of arguments, 9,  expected, 8 got"},
        {"GUI.SetButtonPushed(b, nil)", "Invalid argument 2."},
        {"GUI.Retexture(t, 'white')", "Bad GCPtr dereference"},
        {"GUI.Retexture(t, 3)", "Invalid argument 2."},
        {"GUI.Retexture(p, 'white', 0, 0, 1)", "Invalid number of arguments, 2, 6, 7,  expected, 5 got"},
        {"GUI.SetImageFromString(t, '')", "Bad GCPtr dereference"},
        {"GUI.SetImageFromString(p, '0808080000')",
         "Image string not shown: the image string has 10 digits, fewer than its 16-digit header"},
        {"GUI.SetImageFromString(p, '080808000001000100ff00')",
         "Image string not shown: the image string has \"ff\" at digit 18, not two upper-case hexadecimal "
         "digits"},
        {"GUI.GetPixel(t, 0, 0)", "Bad GCPtr dereference"},
        {"GUI.GetPixel(p, 0)", "Invalid number of arguments, 3,  expected, 2 got"},
        {"GUI.EditPicture(5)", "Invalid argument 1."},
        {"GUI.EditPicture()", "Invalid number of arguments, 1 expected, 0 got."},
        {"GUI.SetHelpText(b)", "Invalid number of arguments, 2,  expected, 1 got"},
    };
    // The objects are made once for the whole table, so a case must fail without harming b, p, t,
    // l or s, which later cases still name.
    Run(kObjects);
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(myAgent, c.myScript), c.myError) << c.myScript;
}

TEST_F(GUIComponentTest, ReadersAnswerForTheirKindAndDefaultsForOthers)
{
    Run(kObjects);
    struct Case
    {
        const char* myScript; // sets r
        const char* myResult;
    };
    // The cases run in order on the same objects, and some rest on earlier ones: the list filled
    // in one case is read by the next two. There the number 3 is dropped from the table, leaving
    // a, b, b, and selection 3 is the last entry counted from one. In the pixel, 0.99609375 is
    // 255/256 and 0.5 is 128/256.
    const Case cases[] = {
        {"r = GUI.GetValue(b)", "0"},
        {"GUI.SetValue(b, 0.5) r = GUI.GetValue(b)", "0"},
        {"GUI.SetValue(s, 0.25) r = GUI.GetValue(s)", "0.25"},
        {"r = GUI.GetText(p)", ""},
        {"GUI.SetText(t, 'Hello') r = GUI.GetText(t)", "Hello"},
        {"r = GUI.GetListSelection(l)", "nil"},
        {"r = GUI.GetListSelectedText(l)", "nil"},
        {"GUI.SetListText(l, {'a', 3, 'b', 'b'}) GUI.SetText(l, 'b') r = GUI.GetListSelection(l)", "3"},
        {"r = GUI.GetListSelectedText(l)", "b"},
        {"r = GUI.GetText(l)", "b"},
        {"local w, h = GUI.MeasureText('', 'Fonts/edit.met') r = w .. ' ' .. h", "0 16"},
        {"local w, h = GUI.MeasureText('Hi', 'Fonts/edit.met') r = w .. ' ' .. h", "24 16"},
        {"local w, h = GUI.Area(1, 'any') r = w .. ' ' .. h", "800 600"},
        {"r = GUI.DoModal(1, 2, 3)", "nil"},
        {"r = GUI.GetTooltipString()", ""},
        {"GUI.SetImageFromString(p, '0808080000010001FF8000') r = 1", "1"},
        {"local red, green, blue, alpha = GUI.GetPixel(p, 0, 0) r = red .. ' ' .. green .. ' ' .. blue .. ' "
         "' .. alpha",
         "0.99609375 0.5 0 0.99609375"},
    };
    for (const Case& c : cases)
    {
        Run(c.myScript);
        EXPECT_EQ(Value("r"), c.myResult) << c.myScript;
    }
    // Confirms that the number in the table passed to SetListText was left out and that equal
    // entries were both kept.
    ASSERT_NE(Widget<UIList>(Id("l")), nullptr);
    EXPECT_EQ(Widget<UIList>(Id("l"))->GetListText(), (std::vector<std::string>{"a", "b", "b"}));
}

TEST_F(GUIComponentTest, TablesGiveTheirValuesInListOrderAndIdsAreTruncated)
{
    Run(kObjects);
    // The fractions are cut off, not rounded, and the string is skipped, so the text ends with
    // stops at 10 and 40. The same call on a list is accepted without an error.
    Run("GUI.SetTabStops(t, {10.7, 40.2, 'x'}) GUI.SetTabStops(l, {})");
    UIText* text = Widget<UIText>(Id("t"));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(Widget<UIList>(Id("l")), nullptr);
    EXPECT_EQ(text->GetTabStops(), (std::vector<std::int32_t>{10, 40}));
    // An id is a number to the script and loses its fraction too: t + 0.9 still names t.
    Run("GUI.Resize(t + 0.9, 5, 6, 7, 8)");
    EXPECT_EQ(text->GetArea().x, 5.0f);
    // A text box keeps its scale; a text lays out again at the new one.
    Run("bx = GUI.CreateTextBox('bx', 'Hi', 0, 0, 100, 20, 'Fonts/edit.met') GUI.SetTextScale(bx, 2) "
        "GUI.SetTextScale(t, 2)");
    ASSERT_NE(Widget<UITextBox>(Id("bx")), nullptr);
    EXPECT_EQ(Widget<UITextBox>(Id("bx"))->GetScale(), 1.0f);
    EXPECT_EQ(text->GetScale(), 2.0f);
    // A line of this font is 16 high, as MeasureText reports, so scale 2 gives 32; the height of 8
    // set by Resize above does not survive the new layout.
    EXPECT_EQ(text->GetArea().height, 32.0f);
}

TEST_F(GUIComponentTest, ASegmentHoldsOneObjectAndTheDefaultParentLastsOneCall)
{
    // Both calls use the name 'box' in one agent, which gives the same segment and so the same id;
    // the second object takes the place of the first.
    Run("a = GUI.CreateObject('box', 0, 0, 100, 100) a2 = GUI.CreateObject('box', 0, 0, 50, 50)");
    EXPECT_EQ(Value("a"), Value("a2"));
    EXPECT_EQ(ourDesktop->GetChildren().size(), 1u) << "the first object is gone";
    // SetParent and the creation share one script because the chosen parent is forgotten when the
    // call into the agent ends.
    Run("GUI.SetParent(a) child = GUI.CreateObject('child', 1, 2, 3, 4)");
    // Not owned here: creating 'box' once more further down destroys this object, so the pointer
    // is used only before that.
    UIObject* box = Widget<UIObject>(Id("a"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetChildren().size(), 1u);
    Run("later = GUI.CreateObject('later', 1, 2, 3, 4)");
    EXPECT_EQ(box->GetChildren().size(), 1u) << "the next call creates under the desktop again";
    // The box and 'later' lie directly under the desktop; 'child' is counted under the box.
    EXPECT_EQ(ourDesktop->GetChildren().size(), 2u);
    // Parent 0 means the desktop and undoes the choice just made in the same script, so 'top'
    // becomes the desktop's third child.
    Run("GUI.SetParent(a) GUI.SetParent(0) top = GUI.CreateObject('top', 1, 2, 3, 4)");
    EXPECT_EQ(ourDesktop->GetChildren().size(), 3u);
    // Another agent's ids are its own.
    myOther = Make("Panel");
    // The number is valid in myAgent, yet myOther has no part under it, and the error is the same
    // as for an id that never existed.
    EXPECT_EQ(ErrorOf(myOther, "GUI.Show(" + Value("a") + ", 1)"),
              "Segment part " + Value("a") + " is of wrong type or part does not exist.");
    // A widget destroyed with its parent leaves its id behind.
    Run("GUI.CreateObject('box', 0, 0, 10, 10)");
    // The replaced box took its child with it. The child's holder is still found, so the error is
    // a failed dereference and not "part does not exist".
    EXPECT_EQ(ErrorOf(myAgent, "GUI.Show(child, 1)"), "Bad GCPtr dereference");
    EXPECT_EQ(ErrorOf(myAgent, "GUI.SetHelpText(child, 'x')"), "Bad GCPtr dereference");
    // These two functions accept a holder without a widget: they raise no error, and the focus
    // stays empty.
    Run("GUI.SetFocus(child) r = GUI.GetText(child)");
    EXPECT_EQ(ourDesktop->GetFocus(), nullptr);
}

TEST_F(GUIComponentTest, HoldersTellTheirAgentAtOnceUnlessAnotherHoldsTheInputFocus)
{
    Run("b = GUI.CreateButton('b', 'Go', 10, 10, 60, 30)");
    // The log compared below has a single line, which also shows that creating the button sends no
    // resize message.
    Run("GUI.Resize(b, 10, 10, 60, 30)");
    const std::string b = Value("b");
    EXPECT_EQ(ProbeHandler::ourLog, (std::vector<std::string>{"resize " + b}));
    ProbeHandler::ourLog.clear();
    // The point (20, 20) lies inside the button, which spans 10 to 60 across and 10 to 30 down.
    Click(20, 20);
    // The change is reported last, after the release of the mouse button.
    EXPECT_EQ(ProbeHandler::ourLog, (std::vector<std::string>{"ldown " + b, "lup " + b, "change " + b}));

    ProbeHandler::ourLog.clear();
    myOther = Make("Deaf");
    // While another agent holds the input focus, the click on the button is not reported to its
    // owner, but the resize still is.
    AgentInputManager::SetInputFocus(GCPtr<Agent>(myOther));
    Click(20, 20);
    Run("GUI.Resize(b, 10, 10, 60, 30)");
    // Released before the last part, so that the silence expected there cannot be put down to the
    // focus rule.
    AgentInputManager::ReleaseInputFocus(GCPtr<Agent>(myOther));
    EXPECT_EQ(ProbeHandler::ourLog, (std::vector<std::string>{"resize " + b}));

    ProbeHandler::ourLog.clear();
    // This button belongs to the Deaf agent and lies to the right of the first, so the click at
    // (110, 20) reaches it alone.
    Run("d = GUI.CreateButton('d', 'Go', 100, 10, 160, 30)", myOther);
    Click(110, 20);
    EXPECT_TRUE(ProbeHandler::ourLog.empty()) << "a handler of two parameters hears nothing";
}

TEST_F(GUIComponentTest, HelpTextsShowThroughTheObjectUnderThePointer)
{
    Run("o = GUI.CreateObject('o', 0, 0, 200, 200) GUI.SetHelpText(o, 'the panel') GUI.SetParent(o) "
        "b = GUI.CreateButton('b', 'Go', 10, 10, 60, 30)");
    // A point outside the 200 by 200 panel, so there is no help text to find at first.
    SetUICursor(300, 300);
    ourDesktop->OnMouseMove();
    Run("r = GUI.GetTooltipString()");
    EXPECT_EQ(Value("r"), "");
    // Now the pointer is over the button, which has no help text of its own; the answer comes from
    // the panel it lies in.
    SetUICursor(20, 20);
    ourDesktop->OnMouseMove();
    Run("r = GUI.GetTooltipString()");
    EXPECT_EQ(Value("r"), "the panel");
}

// A picture whose image cannot be shown (a damaged file, a name found nowhere, no name) is drawn
// in its colour over white on both renderers, and its texels read so; the damaged file and the
// empty name are each traced once, however many pictures meet them. An image string shows on
// both renderers.
TEST_F(GUIComponentTest, PicturesWithoutAnImageReadAsTheyShowAndSayWhyOnce)
{
    // The process id in the name keeps test processes running side by side out of each other's
    // files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wendax-gui-images-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    FileSystem::AddValidReadPath(folder.string());
    std::string broken;
    int damagedTraces = 0;
    int emptyTraces = 0;
    // Run clears the traces before each script, so the counts are added up after every one. The
    // captures are references: the file name searched for is the current renderer's.
    auto run = [&](const std::string& script)
    {
        Run(script);
        damagedTraces += myTraces.Count("Texture '" + broken + "' not loaded: ");
        emptyTraces += myTraces.Count("GUI.CreatePicture: argument 2, the image name, is empty");
    };
    struct Renderer
    {
        bool myDx;
        const char* myWhite;
        const char* myOrange;
    };
    // The same bytes read differently on the two renderers: the first divides by 256, giving
    // 255/256 = 0.99609375 and 128/256 = 0.5; the second divides by 255, giving 1 and about
    // 0.50196.
    for (const Renderer& renderer : {Renderer{false, "0.99609375", "0.99609375 0.5 0 0.99609375"},
                                     Renderer{true, "1", "1 0.501960813999176 0 1"}})
    {
        SetConfigBool("use_dx9", renderer.myDx);
        // Each renderer gets a file name of its own, because a damaged file is traced once only
        // and the second pass must meet a new one.
        broken = (folder / (renderer.myDx ? "BrokenDx.png" : "BrokenKit.png")).string();
        std::ofstream(broken, std::ios::binary) << "not a png";
        // Reset for each renderer, unlike the count for empty names, which runs on over both
        // passes.
        damagedTraces = 0;
        run("none1 = GUI.CreatePicture('n1', '', 0, 0, 10, 10) none2 = GUI.CreatePicture('n2', '', 0, 0, 10, "
            "10)");
        run("bad1 = GUI.CreatePicture('b1', 'white', 0, 0, 10, 10) GUI.Retexture(bad1, '" + broken +
            "') bad2 = GUI.CreatePicture('b2', 'white', 0, 0, 10, 10) GUI.Retexture(bad2, '" + broken + "')");
        run("gone = GUI.CreatePicture('g', 'white', 0, 0, 10, 10) GUI.Retexture(gone, 'Nowhere/Nothing')");
        EXPECT_EQ(damagedTraces, 1) << (renderer.myDx ? "dx" : "kit");
        const std::string white = renderer.myWhite;
        // One picture for each cause: no name, a damaged file, and a name that is found nowhere.
        for (const char* picture : {"none1", "bad2", "gone"})
        {
            Run(std::string("local red, green, blue, alpha = GUI.GetPixel(") + picture +
                ", 0, 0) r = red .. ' ' .. green .. ' ' .. blue .. ' ' .. alpha");
            EXPECT_EQ(Value("r"), white + " " + white + " " + white + " " + white) << picture;
        }
        run("shown = GUI.CreatePicture('s', 'white', 0, 0, 10, 10) GUI.SetImageFromString(shown, "
            "'0808080000010001FF8000') local red, green, blue, alpha = GUI.GetPixel(shown, 0, 0) "
            "r = red .. ' ' .. green .. ' ' .. blue .. ' ' .. alpha");
        EXPECT_EQ(Value("r"), renderer.myOrange);
        const UIPicture* shown = Widget<UIPicture>(Id("shown"));
        ASSERT_NE(shown, nullptr);
        // What each renderer's context draws with.
        if (renderer.myDx)
            EXPECT_NE(shown->GetQuad().GetTexture().GetD3DTexture(), nullptr);
        else
            EXPECT_NE(shown->GetQuad().GetTexture().PeekRenderWareTexture(), nullptr);
        // Switching to a named image and back to the same string must also pass without an error.
        Run("GUI.Retexture(shown, 'white') GUI.SetImageFromString(shown, '0808080000010001FF8000')");
    }
    // Four pictures were created with an empty name, two under each renderer, and they left one
    // trace between them.
    EXPECT_EQ(emptyTraces, 1);
    // The setting is global, so the first renderer is chosen again for the tests that follow.
    SetConfigBool("use_dx9", false);
    FileSystem::RemoveValidReadPath(folder.string());
    std::filesystem::remove_all(folder);
}

TEST_F(GUIComponentTest, RelativePictureNamesLieBesideTheClass)
{
    // The bare name gets the class's folder put in front of it, whether or not such an image
    // exists; a name starting with "./" is kept as written.
    Run("p = GUI.CreatePicture('p', 'Missing', 0, 0, 10, 10) q = GUI.CreatePicture('q', './white', 0, 0, 10, "
        "10, "
        "0, 0, 1, 1, 1)");
    const std::string folder = myAgent->GetClass()->GetDefinition().myDirectory;
    ASSERT_NE(Widget<UIPicture>(Id("p")), nullptr);
    ASSERT_NE(Widget<UIPicture>(Id("q")), nullptr);
    EXPECT_EQ(Widget<UIPicture>(Id("p"))->GetQuad().myTextureName, folder + "Missing");
    EXPECT_EQ(Widget<UIPicture>(Id("q"))->GetQuad().myTextureName, "./white");
}
// A font file that is missing or is no font is an error of the call that names it, which the
// script catches, whichever function takes the font; the engine's own font still serves.
TEST_F(GUIComponentTest, AFontFileThatIsMissingOrNoFontIsAnErrorTheScriptCatches)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wendax-fonts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    FileSystem::AddValidReadPath(folder.string());
    struct FontFile
    {
        const char* myName;
        std::string myBytes; // none: the file is not there
        const char* myReason;
    };
    const FontFile files[] = {
        {"missing.met", "", "cannot be opened"},
        {"empty.met", std::string(), "line 1: expected \"METRICS1\", got \"\""},
        {"tagonly.met", "METRICS1\n", "line 2: the glyph texture's name is missing"},
        {"spacing.met", "METRICS1\nEdit.png\nwide\n", "line 3: the spacing is not an integer: \"wide\""},
        {"garbage.met", std::string("\x89\x01zz\xff\n", 6), "got \"\\x89\\x01zz\\xff\""},
    };
    // Pieces of script, each a function and its argument table, to be set into call(...). FONT is
    // a script global holding the path of the file under test.
    const char* const calls[] = {
        "GUI.CreateText, {'x', 'Hi', 0, 0, 10, 10, FONT}",
        "GUI.CreateTextBox, {'x', 'Hi', 0, 0, 10, 10, FONT}",
        "GUI.CreateTextEdit, {'x', 'Hi', 0, 0, 10, 10, FONT}",
        "GUI.CreateList, {'x', 0, 0, 10, 10, FONT}",
        "GUI.CreateCombo, {'x', 'Hi', 0, 0, 10, 10, FONT}",
        "GUI.MeasureText, {'Hi', FONT}",
    };
    for (const FontFile& file : files)
    {
        const std::string path = (folder / file.myName).string();
        // The name decides and not the bytes, since the missing file and the empty one both have
        // none. The temporary stream closes at the end of its statement, so the file is complete
        // before a script reads it.
        if (std::string(file.myName) != "missing.met")
            std::ofstream(path, std::ios::binary) << file.myBytes;
        for (const char* call : calls)
        {
            // Both globals are set to nil first, so that no result is left from the previous
            // round. The script's Catch function stores the message in caught, and done becomes 1
            // only if the script goes on after the failed call.
            std::string script = std::string("FONT = '") + path + "' caught = nil done = nil\n" + "call(" +
                                 call + ", 'x', Catch)\n" + "done = 1";
            Run(script);
            EXPECT_EQ(Value("done"), "1") << call << " " << file.myName;
            const std::string caught = Value("caught");
            // Looked for as part of the message, since the reason checked next stands in the same
            // text.
            EXPECT_NE(caught.find("Incorrect font file format: '" + path + "'"), std::string::npos)
                << call << "\n"
                << caught;
            EXPECT_NE(caught.find(file.myReason), std::string::npos) << call << "\n" << caught;
        }
    }
    // After thirty failed calls a good font must still load and give a text widget.
    Run("t = GUI.CreateText('t', 'Hi', 0, 0, 10, 10, 'Fonts/edit.met')");
    EXPECT_NE(Widget<UIText>(Id("t")), nullptr);
    std::filesystem::remove_all(folder);
}
} // namespace
