// The object tree: hit testing, focus, capture, hover and the passing of events.
#include "Core/Foundation/GCPtr.h"
#include "Core/RWVisual/UIInput.h"
#include "Core/RWVisual/UIObject.h"
#include "DesktopFixture.h"
#include "RecordingContext.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Shared by all Logged objects, so it shows the order of events between objects and not just
// within one. It outlives the objects, and their destructors write to it too.
std::vector<std::string> ourLog;

// Logs its events as "<name> <event>".
class Logged : public UIObject
{
public:
    Logged(UIObject* parent, const UIRect& area, std::uint32_t flags, std::string name)
        : UIObject(parent, area, flags), myName(std::move(name))
    {
    }
    // A derived destructor runs before its base's, so a deleted parent logs itself before the
    // children that go with it.
    ~Logged() override { ourLog.push_back(myName + " deleted"); }
    void OnMouseEnter() override { ourLog.push_back(myName + " enter"); }
    void OnMouseLeave() override { ourLog.push_back(myName + " leave"); }
    // Unlike the other mouse handlers here, this one goes on to the base class, so the normal
    // handling of a move still runs after the log entry.
    void OnMouseMove() override
    {
        ourLog.push_back(myName + " move");
        UIObject::OnMouseMove();
    }
    void OnChar(std::uint32_t code) override { ourLog.push_back(myName + " char " + std::to_string(code)); }
    void OnKeyDown(std::uint32_t code) override { ourLog.push_back(myName + " key " + std::to_string(code)); }
    void Draw(UIContext* context) override
    {
        // The caller has already pushed this object's clip when Draw begins, so the top clip gives
        // its place on the screen: a child at 10,5 in a parent at 100,100 logs 110,105.
        const UIRect clip = context->GetTopClip();
        ourLog.push_back(myName + " draw at " + std::to_string(static_cast<int>(clip.x)) + "," +
                         std::to_string(static_cast<int>(clip.y)));
        // Throws after the log entry and before the base Draw, while the clip and origin pushed
        // for this object are still on the stacks.
        if (myThrows)
            ThrowException("draw failed");
        UIObject::Draw(context);
    }

    std::string myName;
    bool myThrows = false;
};

// Doubles as a callback target and records the reports it gets. It has no size and no flags, so
// the hit tests pass it over although it is an object of the tree itself.
class ListeningObject : public UIObject
{
public:
    ListeningObject() : UIObject(nullptr, {0, 0, 0, 0}, 0) {}
    void OnMouseLDown(UIObject*) override { myEvents.push_back("ldown"); }
    void OnMouseLUp(UIObject*) override { myEvents.push_back("lup"); }
    void OnResize(UIObject*) override { myEvents.push_back("resize"); }
    void OnChange(UIObject*) override { myEvents.push_back("change"); }
    std::vector<std::string> myEvents;
};

// Only places the cursor. No motion event follows, so a test that wants one calls OnMouseMove on
// the desktop itself.
void MoveCursor(int x, int y)
{
    SetUICursor(x, y);
}

class UIObjectTest : public DesktopSuite
{
protected:
    void SetUp() override
    {
        DesktopSuite::SetUp();
        // Drops whatever was logged before the test body starts, as the tests compare the whole
        // log.
        ourLog.clear();
    }
};
} // namespace

TEST_F(UIObjectTest, HitTestsFindTheTopmostFlaggedObject)
{
    // Objects made with a null parent go on the active desktop, later ones above earlier ones.
    // These two overlap from 150 to 200 on both axes.
    auto* below = new Logged(nullptr, {100, 100, 100, 100}, 1, "below");
    auto* above = new Logged(nullptr, {150, 150, 100, 100}, 1, "above");
    // Without flag 1 the frame is never hit itself, yet the search still goes through it to its
    // child, whose corner is at 400 + 10, 100 + 10.
    auto* frame = new Logged(nullptr, {400, 100, 200, 200}, 0, "frame");
    auto* inner = new Logged(frame, {10, 10, 20, 20}, 1, "inner");
    auto* hidden = new Logged(nullptr, {0, 400, 100, 100}, 1, "hidden");
    auto* hiddenChild = new Logged(hidden, {0, 0, 50, 50}, 1, "hiddenChild");
    hidden->Show(false);
    // Edges count as inside: inner runs from 410,110 to 430,130 and is hit at both corners, while
    // 201,120 is one past the right edge of below. The desktop answers for free space up to
    // 800,600, and outside it the result is null.
    struct Case
    {
        float x, y;
        UIObject* expected;
    } cases[] = {
        {100, 100, below},      {200, 200, above},      {175, 175, above},   {120, 120, below},
        {201, 120, ourDesktop}, {410, 110, inner},      {430, 130, inner},   {450, 200, ourDesktop},
        {10, 410, ourDesktop},  {800, 600, ourDesktop}, {801, 600, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ourDesktop->HitTest(c.x, c.y, 1, 1), c.expected) << c.x << ", " << c.y;
    // Hiding a parent leaves the child's own visible state alone; the child is out of reach only
    // because the search stops at the hidden parent.
    EXPECT_TRUE(hiddenChild->IsVisible());
    // Stacking follows the order of the children and not their age, so the point in the overlap
    // now belongs to below.
    below->ToFront();
    EXPECT_EQ(ourDesktop->HitTest(175, 175, 1, 1), below);
}

TEST_F(UIObjectTest, PressesCaptureFocusAndReleaseInPairs)
{
    auto* field = new Logged(nullptr, {0, 0, 100, 100}, 1 | 2, "field");
    auto* button = new Logged(nullptr, {200, 0, 100, 100}, 1, "button");
    ListeningObject listener;
    field->SetCallback(&listener);

    MoveCursor(50, 50);
    ourDesktop->OnMouseLDown();
    EXPECT_EQ(ourDesktop->GetFocus(), field);
    EXPECT_EQ(ourDesktop->GetCapture(), field);
    ourDesktop->OnMouseRDown();
    // One count for each button held down. The capture ends only when both are released, in
    // whatever order.
    EXPECT_EQ(field->GetCaptureCount(), 2);
    // The release goes to the capturing object wherever the cursor is.
    MoveCursor(250, 50);
    ourDesktop->OnMouseLUp();
    EXPECT_EQ(ourDesktop->GetCapture(), field) << "the right button still holds it";
    ourDesktop->OnMouseRUp();
    EXPECT_EQ(ourDesktop->GetCapture(), nullptr);
    // The left release arrived although the cursor was over button by then. The right press and
    // release are absent because ListeningObject does not record them.
    EXPECT_EQ(listener.myEvents, (std::vector<std::string>{"ldown", "lup"}));

    // A right press never moves the focus; a left press on an object without flag 2 neither.
    ourDesktop->OnMouseRDown();
    ourDesktop->OnMouseRUp();
    ourDesktop->OnMouseLDown();
    ourDesktop->OnMouseLUp();
    EXPECT_EQ(ourDesktop->GetFocus(), field);

    ourDesktop->OnChar(65);
    ourDesktop->OnKeyDown(13);
    // The full comparison also shows that presses and releases alone cause no enter, leave or move
    // entries, since no motion was sent.
    EXPECT_EQ(ourLog, (std::vector<std::string>{"field char 65", "field key 13"}));
    ourDesktop->SetFocus(nullptr);
    ourDesktop->OnChar(66);
    EXPECT_EQ(ourLog.size(), 2u) << "no focus, dropped";

    // Empty desktop space: the desktop's own part takes and gives back the capture.
    MoveCursor(500, 500);
    ourDesktop->OnMouseLDown();
    EXPECT_EQ(ourDesktop->GetCapture(), ourDesktop);
    // A left press took the capture and a right release ends it: presses and releases are paired
    // by number, not by button.
    ourDesktop->OnMouseRUp();
    EXPECT_EQ(ourDesktop->GetCapture(), nullptr);
    (void)button;
}

// Hover follows the cursor only when a motion is passed on, and the order is fixed: leave the old
// object, enter the new one, then move.
TEST_F(UIObjectTest, MovesLeaveEnterAndHoldHoverWhileCaptured)
{
    auto* a = new Logged(nullptr, {0, 0, 100, 100}, 1, "a");
    auto* b = new Logged(nullptr, {200, 0, 100, 100}, 1, "b");
    MoveCursor(50, 50);
    ourDesktop->OnMouseMove();
    MoveCursor(250, 50);
    ourDesktop->OnMouseMove();
    EXPECT_EQ(ourLog, (std::vector<std::string>{"a enter", "a move", "a leave", "b enter", "b move"}));
    ourLog.clear();
    MoveCursor(500, 500);
    ourDesktop->OnMouseMove();
    EXPECT_EQ(ourLog, (std::vector<std::string>{"b leave"}));
    // Over free space the hover is the desktop itself and not null; null is what remains after the
    // hovered object is deleted.
    EXPECT_EQ(ourDesktop->GetHover(), ourDesktop);

    ourLog.clear();
    MoveCursor(50, 50);
    ourDesktop->OnMouseLDown();
    MoveCursor(250, 50);
    // No motion is sent while the cursor is over a, so the hover can come to it only through the
    // press and its capture. While that lasts, b gets neither enter nor move, although the cursor
    // is over it.
    ourDesktop->OnMouseMove();
    EXPECT_EQ(ourDesktop->GetHover(), a);
    EXPECT_EQ(ourLog.back(), "a move");
    ourDesktop->OnMouseLUp();
    (void)b;
}

TEST_F(UIObjectTest, DeletingObjectsClearsTheirRolesAndTheirSubtrees)
{
    // Flags 1 and 2 together, so the object can be hit and can take the focus.
    auto* parent = new Logged(nullptr, {0, 0, 100, 100}, 3, "parent");
    new Logged(parent, {0, 0, 10, 10}, 1, "child");
    auto* other = new Logged(nullptr, {0, 0, 1, 1}, 1, "other");
    ourDesktop->SetCapture(parent);
    ourDesktop->SetHover(parent);
    ourDesktop->SetFocus(parent);
    // A GCPtr does not keep the object alive against an explicit delete; it turns invalid instead
    // of dangling.
    const GCPtr<UIObject> held(parent);
    delete parent;
    EXPECT_FALSE(held.IsValid());
    EXPECT_EQ(ourLog, (std::vector<std::string>{"parent deleted", "child deleted"}));
    EXPECT_EQ(ourDesktop->GetCapture(), nullptr);
    EXPECT_EQ(ourDesktop->GetHover(), nullptr);
    EXPECT_EQ(ourDesktop->GetFocus(), nullptr);
    EXPECT_EQ(ourDesktop->GetChildren(), (std::vector<UIObject*>{other}));

    ourDesktop->BeginModal(other, false);
    // The desktop is not the top modal entry, so this call changes nothing. Deleting other removes
    // its entry, and the root falls back to the desktop.
    ourDesktop->EndModal(ourDesktop);
    EXPECT_EQ(ourDesktop->GetModalRoot(), other) << "only the top entry is ended";
    delete other;
    EXPECT_EQ(ourDesktop->GetModalRoot(), ourDesktop);
}

TEST_F(UIObjectTest, HelpTextsListenersAndTheMissingDesktop)
{
    auto* grandparent = new Logged(nullptr, {0, 0, 10, 10}, 0, "g");
    auto* parent = new Logged(grandparent, {0, 0, 10, 10}, 0, "p");
    auto* child = new Logged(parent, {0, 0, 10, 10}, 0, "c");
    // The lookup climbs the parents until it finds a text: the child's own wins, then the nearest
    // ancestor's, and with none set the result is empty.
    EXPECT_EQ(child->GetHelpText(), "");
    grandparent->SetHelpText("far");
    EXPECT_EQ(child->GetHelpText(), "far");
    child->SetHelpText("near");
    EXPECT_EQ(child->GetHelpText(), "near");

    ListeningObject listener;
    child->SetCallback(&listener);
    child->SetArea({1, 2, 3, 4});
    child->NotifyChange();
    EXPECT_EQ(listener.myEvents, (std::vector<std::string>{"resize", "change"}));
    EXPECT_EQ(child->GetScreenArea(), (UIRect{1, 2, 3, 4}));
    // Screen areas follow the parents: 10 + 1 and 20 + 2 give 11,22. The mouse position is
    // relative to that corner, so the cursor at 15,30 reads as 4,8.
    parent->SetArea({10, 20, 5, 5});
    EXPECT_EQ(child->GetScreenArea(), (UIRect{11, 22, 3, 4}));
    MoveCursor(15, 30);
    float x = 0;
    float y = 0;
    child->GetMousePosition(x, y);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(y, 8.0f);
    // The listener lives on the stack and ends with this function, while the child stays in the
    // tree.
    child->SetCallback(nullptr);

    // With a null parent the constructor needs an active desktop and throws without one. The
    // desktop is put back afterwards for the fixture's remaining work.
    UIDesktop::SetActive(nullptr);
    EXPECT_EQ(Testing::MessageOf(
                  [] {
                      Logged orphan(nullptr, {0, 0, 1, 1}, 0, "orphan");
                  }),
              "No active desktop");
    UIDesktop::SetActive(ourDesktop);
}

TEST_F(UIObjectTest, DrawingWalksChildrenInOrderWithBalancedStacks)
{
    auto* first = new Logged(nullptr, {100, 100, 50, 50}, 0, "first");
    new Logged(first, {10, 5, 10, 10}, 0, "nested");
    auto* hidden = new Logged(nullptr, {0, 0, 10, 10}, 0, "hidden");
    auto* failing = new Logged(nullptr, {300, 0, 10, 10}, 0, "failing");
    hidden->Show(false);
    RecordingContext context;
    ourDesktop->Draw(&context);
    // Parents come before their children and siblings in the order they were made. The hidden
    // object leaves no entry.
    EXPECT_EQ(ourLog, (std::vector<std::string>{"first draw at 100,100", "nested draw at 110,105",
                                                "failing draw at 300,0"}));
    failing->myThrows = true;
    EXPECT_THROW(ourDesktop->Draw(&context), Exception);
    // The pushes made on the way down are undone while the exception passes through, so the same
    // context can be used for the next draw.
    EXPECT_EQ(context.GetClipStack().size(), 1u);
    EXPECT_EQ(context.GetOriginStack().size(), 1u);
}

TEST_F(UIObjectTest, ResizeMovesChildrenWithTheRightEdge)
{
    Testing::ScopedStore store;
    auto* full = new Logged(nullptr, {0, 0, 800, 600}, 0, "full");
    auto* panel = new Logged(nullptr, {700, 10, 50, 50}, 0, "panel");
    // The desktop grows by 224. A child that spans the full width is widened to 1024, while the
    // panel keeps its width and moves from 700 to 924.
    ourDesktop->Resize({0, 0, 1024, 600});
    EXPECT_EQ(full->GetArea(), (UIRect{0, 0, 1024, 600}));
    EXPECT_EQ(panel->GetArea(), (UIRect{924, 10, 50, 50}));
    // The setting governs only the shifting: the panel stays at 924 when the desktop shrinks, but
    // the child that fills the desktop still follows its size.
    SetConfigBool("auto_GUI_resize", false);
    ourDesktop->Resize({0, 0, 800, 600});
    EXPECT_EQ(panel->GetArea(), (UIRect{924, 10, 50, 50}));
    EXPECT_EQ(full->GetArea(), (UIRect{0, 0, 800, 600}));
}
