// The "Camera" library in whole frames: a script world with a light, a camera and a box gives a
// frame with the box lit in the centre; the box moved by script moves in the next frame; picking
// names the agent and segment under a point. Then every function's checks and results, and the
// view's events reaching the agent as messages under the focus rule.
#include "Vozeru/Components/WorldComponentTest.h"

#include "Core/RWVisual/FrameReadback.h"
#include "Core/RWVisual/RWUICamera.h"
#include "Core/RWVisual/RWUIContext.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Platform/RenderKit/Camera.h"

#include "Vozeru/Components/AgentCameraManager.h"
#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/Components/CameraComponent.h"
#include "Vozeru/Components/RWVisualComponent.h"

#include <cmath>

namespace
{
const GCPtr<ScriptHandlerBase> ourVisual(new RWVisualComponent);
const GCPtr<ScriptHandlerBase> ourCamera(new CameraComponent);

// A view over the frame suite's area, looking at the origin from z = -10, a sun along +z and a
// dim ambient light, and a white box at the origin. The handlers log what reaches them.
const char kViewer[] = "#Viewer specializes Agent embeds Visual, Camera\n"
                       "V = Vector.New\n"
                       "Q = Quatn.New\n"
                       "function Show()\n"
                       "    Camera.Create(80, 60, 400, 300)\n"
                       "    Camera.SetBackground(0.2, 0.3, 0.4)\n"
                       "    Camera.SetPosition(V(0, 0, -10))\n"
                       "    Camera.SetTarget(V(0, 0, 0))\n"
                       "    sun = Visual.CreateLight(Visual.LIGHT_DIRECTIONAL, 'sun')\n"
                       "    sky = Visual.CreateLight(Visual.LIGHT_AMBIENT, 'sky')\n"
                       "    Visual.SetLightColour(sky, 0.2, 0.2, 0.2)\n"
                       "    box = Visual.Create('box', 1, V(0, 0, 0), Q(1, 0, 0, 0), V(2, 2, 2), 0)\n"
                       "end\n"
                       "function SystemUIMouseLUp(n) Probe.Log('up ' .. n) end\n"
                       "function SystemUIMouseLDown() Probe.Log('down') end\n"
                       "function SystemUIMouseRUp(extra) Probe.Log('right up with an extra') end\n"
                       "function SystemUIResize() Probe.Log('resize') end\n";
const char kOther[] = "#Other specializes Agent embeds Camera\n";

// Each test gets its own script world, camera manager and viewer agent, while the desktop is made
// once for the suite and emptied between tests. Tests drive the camera through scripts, then check
// script results, the views on the desktop or the pixels of a drawn frame.
class CameraComponentTest : public WorldComponentTest
{
protected:
    // These match the corners that Show() gives Camera.Create: 400 - 80 = 320 wide and 300 - 60 =
    // 240 high. Change both together, or InView reads the wrong pixels.
    static constexpr float kViewX = 80.0f;
    static constexpr float kViewY = 60.0f;
    static constexpr float kViewWidth = 320.0f;
    static constexpr float kViewHeight = 240.0f;

    static void SetUpTestSuite()
    {
        ourDesktop = new UIDesktop(nullptr);
        ourDesktop->SetArea({0.0f, 0.0f, 800.0f, 600.0f});
    }
    static void TearDownTestSuite()
    {
        // The desktop must stop being the active one before it is deleted, or the active pointer
        // would dangle.
        UIDesktop::SetActive(nullptr);
        delete ourDesktop;
        ourDesktop = nullptr;
    }

    void SetUp() override
    {
        AgentTest::SetUp();
        UIDesktop::SetActive(ourDesktop);
        SetUpWorld({ourVisual, ourCamera}, {kViewer, kOther});
        AgentCameraManager::ourCurrent = GCPtr<AgentCameraManager>(new AgentCameraManager);
        myViewer = Make("Viewer");
        ProbeHandler::ourLog.clear();
    }

    void TearDown() override
    {
        // A test that stops at a failed assertion may leave the focus taken, so whichever agent
        // holds it gives it up before the agents are deleted.
        AgentInputManager::ReleaseInputFocus(AgentInputManager::GetInputFocus());
        // The agents go while the desktop and the camera manager still exist, since deleting an
        // agent also removes its view and its listener. Only the focus test makes myOther, hence
        // the check.
        for (GCPtr<ContainerAgent>* agent : {&myViewer, &myOther})
            if (agent->IsValid())
                agent->DeleteObject();
        ourDesktop->DeleteChildren();
        AgentCameraManager::ourCurrent.Reset();
        TearDownWorld();
        UIDesktop::SetActive(nullptr);
        AgentTest::TearDown();
    }

    // One frame of the desktop, read back and saved under the test's name and the tag.
    void DrawFrame(const std::string& tag)
    {
        ourDesktop->Render();
        const bool read =
            ReadRaster(static_cast<RWUIContext*>(ourDesktop->GetContext())->GetFrameBuffer(), myFrame);
        // A failed assertion here leaves only this helper; the calling test goes on and looks at
        // whatever myFrame holds.
        ASSERT_TRUE(read) << "the frame buffer cannot be read";
        ourDesktop->Present();
        std::string error;
        ASSERT_TRUE(myFrames.Save(myFrame, tag, error)) << error;
    }

    // Turns a point of the view into a pixel of the whole frame, cutting off fractions: the view's
    // centre (160, 120) is frame pixel (240, 180).
    Pixel InView(float x, float y) const
    {
        return myFrame.At(static_cast<int>(kViewX + x), static_cast<int>(kViewY + y));
    }
    // The colour Show() sets, scaled to 255: 0.2 gives 51, 0.3 gives 76.5 and 0.4 gives 102. Tests
    // compare it through Near rather than exactly.
    static Pixel Background() { return {51, 76, 102}; }
    std::string Where() const { return myFrames.Where(); }

    // Finds the view by its callback, which is the agent's own camera part, so views of several
    // agents can share the desktop. Gives nullptr when no view there has that callback.
    UICamera* ViewOf(const GCPtr<ContainerAgent>& agent)
    {
        for (UIObject* child : ourDesktop->GetChildren())
            if (auto* camera = dynamic_cast<UICamera*>(child))
                if (camera->GetCallback() == PartOf(agent))
                    return camera;
        return nullptr;
    }

    // The part comes back as a GCObject, and the dynamic_cast crosses over to its UICallback side.
    // The local GCPtr ends on return, so the raw pointer relies on the agent keeping the part.
    UICallback* PartOf(const GCPtr<ContainerAgent>& agent)
    {
        GCPtr<GCObject> part;
        agent->myContainer.GetPart(CameraComponent::ourPartId, part);
        return dynamic_cast<UICallback*>(part.Get());
    }

    // The point's place in the view, as the script's camera reports it.
    void ScreenPoint(const std::string& point, float& x, float& y)
    {
        Run(myViewer, "sx, sy = Camera.GetScreenPoint(" + point + ")");
        x = std::stof(Global(GCPtr<VM>(myViewer), "sx"));
        y = std::stof(Global(GCPtr<VM>(myViewer), "sy"));
    }

    GCPtr<ContainerAgent> myViewer;
    GCPtr<ContainerAgent> myOther;
    FramePicture myFrame;
    SavedFrames myFrames;
    static inline UIDesktop* ourDesktop = nullptr;
};

TEST_F(CameraComponentTest, AScriptWorldShowsItsLitBoxAndPicksIt)
{
    Run(myViewer, "Show()");
    DrawFrame("box");
    const Pixel centre = InView(kViewWidth / 2, kViewHeight / 2);
    EXPECT_GT(centre.Brightness(), 600) << centre << ", " << Where();
    EXPECT_TRUE(Near(centre, {centre.red, centre.red, centre.red})) << "a white box: " << centre;
    for (const auto& [x, y] : {std::pair{2.0f, 2.0f},
                               {kViewWidth - 3, 2.0f},
                               {2.0f, kViewHeight - 3},
                               {kViewWidth - 3, kViewHeight - 3}})
        EXPECT_TRUE(Near(InView(x, y), Background()))
            << x << "," << y << ": " << InView(x, y) << ", " << Where();

    // The box is 2 wide, so its face toward the camera at z = -10 lies at z = -1, where the centre
    // ray hits. The expected values are computed in the same agent, so both sides turn into text
    // alike.
    EXPECT_EQ(Values(myViewer, "Camera.Pick(160, 120)"), Values(myViewer, "Agent.Me(), box, V(0, 0, -1)"));
    // A miss gives three false values, not nil; Values stops at the first nil and would show
    // fewer.
    EXPECT_EQ(Values(myViewer, "Camera.Pick(5, 5)"), "false false false");
    EXPECT_EQ(Values(myViewer, "Camera.Pick(160, 120, Agent.Me(), 999)"),
              Values(myViewer, "Camera.Pick(160, 120)"))
        << "a segment without a visual leaves the pick unrestricted";

    // The moved box spans x from 2 to 4, so the ray through the view's centre now passes beside
    // it.
    Run(myViewer, "Visual.MoveTo(box, V(3, 0, 0))");
    DrawFrame("moved");
    EXPECT_TRUE(Near(InView(kViewWidth / 2, kViewHeight / 2), Background())) << Where();
    float x = 0.0f;
    float y = 0.0f;
    ScreenPoint("V(3, 0, -1)", x, y);
    EXPECT_LT(x, kViewWidth / 2 - 20) << "a point on the right axis shows left of the centre";
    EXPECT_GT(InView(x, y).Brightness(), 600) << Where();
    std::string pick = Values(myViewer, "Camera.Pick(" + std::to_string(x) + ", " + std::to_string(y) + ")");
    // The third result, the hit point, depends on the exact screen point, so the text is cut
    // before " vec" and only agent and segment are compared.
    EXPECT_EQ(pick.substr(0, pick.find(" vec")), Values(myViewer, "Agent.Me(), box"));
}

// A script may give a camera an area and a background of any numbers: infinite, NaN and huge
// ones draw as the raster's whole pixels held in range (the sanitizer's build checks each cast).
TEST_F(CameraComponentTest, ACameraOfAnyAreaAndBackgroundDraws)
{
    Run(myViewer, "Show()");
    // In the script -1/0 is minus infinity and 0/0 is NaN. Each set of four serves first as area
    // corners and then as background arguments; the last puts the right corner infinitely far to
    // the left.
    for (const char* numbers :
         {"-1/0, 0, 1/0, 1/0", "0/0, 0/0, 0/0, 0/0", "-1e300, -1e300, 1e300, 1e300", "10, 10, -1/0, 20"})
    {
        Run(myViewer, std::string("Camera.Create(") + numbers + ")");
        Run(myViewer, std::string("Camera.SetBackground(") + numbers + ")");
        DrawFrame("any-area");
    }
    Run(myViewer, "Camera.Create(80, 60, 400, 300) Camera.SetBackground(0.2, 0.3, 0.4)");
    DrawFrame("after");
    EXPECT_TRUE(Near(InView(2, 2), Background())) << InView(2, 2) << ", " << Where();
}

TEST_F(CameraComponentTest, FunctionsCheckTheirArgumentsAndPassTheirValues)
{
    struct ErrorCase
    {
        const char* myScript;
        const char* myError;
    };
    // These run before any camera exists, so reading a position finds no part. A quoted '3' is
    // refused, although Lua would convert it to a number.
    for (const ErrorCase& each : {
             ErrorCase{"Camera.GetPosition()", "Camera part not found"},
             ErrorCase{"Camera.Create(1)", "Invalid number of arguments, 0, 4,  expected, 1 got"},
             ErrorCase{"Camera.Create(1, 2, 3)", "Invalid number of arguments, 0, 4,  expected, 3 got"},
             ErrorCase{"Camera.Create(1, 2, 3, 4, 5)", "Invalid number of arguments, 0, 4,  expected, 5 got"},
             ErrorCase{"Camera.Create(1, 2, '3', 4)", "Invalid argument 3."},
         })
        EXPECT_EQ(ErrorOf(myViewer, each.myScript), each.myError) << each.myScript;
    EXPECT_TRUE(ourDesktop->GetChildren().empty());

    // Create takes two corners but the view keeps a size: 110 - 10 = 100 wide and 70 - 20 = 50
    // high.
    Run(myViewer, "Camera.Create(10, 20, 110, 70)");
    UICamera* view = ViewOf(myViewer);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetArea(), (UIRect{10, 20, 100, 50}));
    EXPECT_EQ(Values(myViewer, "Camera.GetSize()"), "100 50");
    EXPECT_EQ(Values(myViewer, "Camera.Area()"), "800 600");
    Run(myViewer, "Camera.Create(110, 20, 10, 70)");
    EXPECT_EQ(ViewOf(myViewer)->GetArea(), (UIRect{110, 20, -100, 50})) << "reversed corners pass on";
    // The second camera replaced the first; the agent listens once.
    Run(myViewer, "Camera.Create()");
    EXPECT_EQ(ourDesktop->GetChildren().size(), 1u);
    EXPECT_EQ(ViewOf(myViewer)->GetArea(), (UIRect{0, 0, 800, 600}));
    EXPECT_EQ(AgentCameraManager::ourCurrent->GetListeners().size(), 1u);
    // Each Create makes a new view, so the pointer taken before is stale and must be fetched
    // again.
    view = ViewOf(myViewer);
    auto* kit = dynamic_cast<RWUICamera*>(view);
    ASSERT_NE(kit, nullptr);

    for (const ErrorCase& each : {
             ErrorCase{"Camera.Show(nil)", "Invalid argument 1."},
             ErrorCase{"Camera.SetBluescreen()", "Invalid argument 1."},
             ErrorCase{"Camera.SetFog(1, 2, 3, 4, 5, 6)", "Invalid number of arguments, 7 expected, 6 got."},
             ErrorCase{"Camera.Pick(1, 2, 3, 4)", "Invalid argument 3."},
             ErrorCase{"Camera.SaveToFile(1)", "Invalid argument 1."},
             ErrorCase{"Camera.SetTarget(1)", "Invalid argument 1."},
             ErrorCase{"Camera.GetRay(1)", "Invalid number of arguments, 2, 4,  expected, 1 got"},
         })
        EXPECT_EQ(ErrorOf(myViewer, each.myScript), each.myError) << each.myScript;

    Run(myViewer, "Camera.Show(false)");
    EXPECT_FALSE(view->IsVisible());
    // Zero counts as true in Lua, so this shows the view again.
    Run(myViewer, "Camera.Show(0)");
    EXPECT_TRUE(view->IsVisible());

    Run(myViewer, "Camera.SetBackground(0.1, 0.2, 0.3)");
    EXPECT_FLOAT_EQ(kit->GetBackground().a, 1.0f);
    // The mode is cut to a whole number, so 2.9 gives 2 and not 3.
    Run(myViewer, "Camera.SetFog(2.9, 1, 50, 0.5, 1, 0, 0)");
    EXPECT_EQ(kit->GetFogMode(), 2);
    EXPECT_FLOAT_EQ(kit->GetFogColour().a, 1.0f);
    EXPECT_FLOAT_EQ(kit->GetFogEnd(), 50.0f);

    Run(myViewer, "Camera.SetViewAngles(90, 60)");
    EXPECT_NEAR(kit->GetKitCamera()->viewWindow.x, 1.0f, 1e-5f) << "tan of half of 90 degrees";
    EXPECT_NEAR(kit->GetKitCamera()->viewWindow.y, std::tan(0.5236f), 1e-4f);

    Run(myViewer, "Camera.SetPosition(V(0, 0, -5)) Camera.SetTarget(V(0, 0, 5))");
    EXPECT_EQ(Values(myViewer, "Camera.GetHeading()"), "vec 0.000000 0.000000 1.000000");
    // Four arguments are an accepted count, and the last two change nothing even when they are not
    // numbers.
    EXPECT_EQ(Values(myViewer, "Camera.GetRay(400, 300, 'a', 'b')"),
              Values(myViewer, "Camera.GetRay(400, 300)"));

    // Set turns and moves before it reads its third argument.
    EXPECT_EQ(ErrorOf(myViewer, "Camera.Set(V(1, 2, 3), Q(1, 0, 0, 0), 'x')"), "Invalid argument 3.");
    EXPECT_EQ(Values(myViewer, "Camera.GetPosition()"), "vec 1.000000 2.000000 3.000000");

    Run(myViewer, "Camera.AddLine(V(0, 0, 0), V(1, 1, 1), 1, 0, 0, 1, 2)");
    ASSERT_EQ(kit->GetLines().size(), 1u);
    EXPECT_FLOAT_EQ(kit->GetLines()[0].myWidth, 2.0f);
    Run(myViewer, "Camera.ClearLines()");
    EXPECT_TRUE(kit->GetLines().empty());

    // The picture as text: a header of sizes, then two digits a channel.
    std::string image = Values(myViewer, "Camera.GetImageAsString()");
    // The last eight digits are the sizes in hexadecimal: 0320 is 800 and 0258 is 600.
    EXPECT_EQ(image.substr(0, 16), "0808080003200258");
    EXPECT_EQ(image.size(), 16u + 800u * 600u * 6u);
}

TEST_F(CameraComponentTest, ViewEventsReachTheAgentUnderTheFocusRule)
{
    Run(myViewer, "Camera.Create(0, 0, 100, 100)");
    UICamera* view = ViewOf(myViewer);
    ASSERT_NE(view, nullptr);
    // No agent holds the input focus yet, and then the messages go through.
    view->OnMouseLDown();
    view->OnMouseLUp();
    view->OnMouseRUp(); // its handler wants an argument the message does not carry
    Run(myViewer, "Camera.Resize(0, 0, 50, 50)");
    // The mouse up message carries -1. The right button leaves no entry, because its handler does
    // not run without its argument. Create leaves no "resize" either; only Resize does.
    EXPECT_EQ(ProbeHandler::ourLog, (std::vector<std::string>{"down", "up -1", "resize"}));

    myOther = Make("Other");
    ProbeHandler::ourLog.clear();
    ASSERT_TRUE(AgentInputManager::SetInputFocus(myOther));
    view->OnMouseLUp();
    // A resize made on the view itself is held back too, so the rule covers more than the mouse.
    view->SetArea({0, 0, 60, 60});
    EXPECT_TRUE(ProbeHandler::ourLog.empty()) << "another agent holds the focus";
    AgentInputManager::ReleaseInputFocus(myOther);
    ASSERT_TRUE(AgentInputManager::SetInputFocus(myViewer));
    view->OnMouseLUp();
    // Only the click after the focus came to the viewer is logged; the messages held back before
    // are dropped, not delivered late.
    EXPECT_EQ(ProbeHandler::ourLog, (std::vector<std::string>{"up -1"}));
    AgentInputManager::ReleaseInputFocus(myViewer);

    // The agent goes: its camera goes with it, and it listens no more.
    myViewer.DeleteObject();
    EXPECT_TRUE(ourDesktop->GetChildren().empty());
    EXPECT_TRUE(AgentCameraManager::ourCurrent->GetListeners().empty());
}
} // namespace
