// The controls on the desktop, driven by the pointer as a user drives them: buttons pressed and
// released in and out of them, the image button's three looks, a list's scrolling and kept
// selection, where a combo opens its list, and the slider's drag and its limits.
#include "Core/RWVisual/UIButton.h"
#include "Core/RWVisual/UICombo.h"
#include "Core/RWVisual/UIList.h"
#include "Core/RWVisual/UISlider.h"
#include "Core/RWVisual/UIText.h"
#include "Core/RWVisual/UITextEdit.h"
#include "WidgetFixture.h"

#include <cmath>

using namespace WidgetTest;

namespace
{
class ControlWidgetTest : public WidgetSuite
{
};

struct Point
{
    float x;
    float y;
};

// The three looks of the image button, by the colour of its image.
const char* Look(const UIButtonEx& button)
{
    const Colour colour = button.GetQuad().GetTexture().GetPixel(0, 0);
    if (colour.r > 0.5f)
        return "up";
    if (colour.g > 0.5f)
        return "down";
    if (colour.b > 0.5f)
        return "disabled";
    return "none";
}
} // namespace

// A click is a press and a release over the same button, its right and bottom edges included;
// moving out while held shows the released look and cancels it, moving back in shows the pushed
// look again. The listener hears the press and the release either way.
TEST_F(ControlWidgetTest, AButtonClicksOnlyWhenReleasedOverIt)
{
    // The button covers x 100 to 180 and y 100 to 130.
    struct Case
    {
        const char* name;
        std::vector<Point> path; // the press, the moves, the release
        std::vector<bool> pushedAlong;
        int changes;
    } cases[] = {
        {"released inside", {{120, 110}, {150, 120}}, {true}, 1},
        {"out and back in", {{120, 110}, {300, 110}, {150, 115}, {150, 115}}, {true, false, true}, 1},
        {"released outside", {{120, 110}, {300, 110}, {300, 110}}, {true, false}, 0},
        {"released on the right edge", {{120, 110}, {180, 110}}, {true}, 1},
        {"released on the bottom edge", {{120, 110}, {120, 130}}, {true}, 1},
        {"released just past the edge", {{120, 110}, {181, 110}}, {true}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* button = new UIButton(ourDesktop, {100, 100, 80, 30}, "Go");
        Listener listener;
        button->SetCallback(&listener);
        PressAt(c.path.front().x, c.path.front().y);
        EXPECT_TRUE(button->IsPushed());
        for (std::size_t i = 1; i + 1 < c.path.size(); i++)
        {
            MoveTo(c.path[i].x, c.path[i].y);
            EXPECT_EQ(button->IsPushed(), c.pushedAlong[i]) << "after move " << i;
        }
        ReleaseAt(c.path.back().x, c.path.back().y);
        EXPECT_FALSE(button->IsPushed());
        EXPECT_EQ(listener.Count("change"), c.changes);
        EXPECT_EQ(listener.Count("ldown"), 1);
        EXPECT_EQ(listener.Count("lup"), 1);
        delete button;
    }
}

// The image button: down while pressed over it or latched by the script, else up while enabled
// and disabled when not; hovering changes nothing. A disabled button still shows the press and
// reports the raw button events, but no click; a latched one still clicks.
TEST_F(ControlWidgetTest, AnImageButtonShowsItsLatchedAndDisabledLooks)
{
    struct Case
    {
        const char* name;
        bool pushed;
        bool enabled;
        const char* idle;    // before the press, the pointer over it
        const char* pressed; // held inside
        const char* movedOut;
        const char* after; // released inside
        int changes;
    } cases[] = {
        {"plain", false, true, "up", "down", "up", "up", 1},
        {"latched", true, true, "down", "down", "down", "down", 1},
        {"disabled", false, false, "disabled", "down", "disabled", "disabled", 0},
        {"disabled and latched", true, false, "down", "down", "down", "down", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* button = new UIButtonEx(ourDesktop, {100, 100, 40, 40}, kUpImage, kDownImage, kOffImage);
        Listener listener;
        button->SetCallback(&listener);
        EXPECT_STREQ(Look(*button), "up");
        button->SetPushed(c.pushed);
        button->Enable(c.enabled);
        MoveTo(120, 120);
        EXPECT_TRUE(button->IsHovered());
        EXPECT_STREQ(Look(*button), c.idle);
        ourDesktop->OnMouseLDown();
        EXPECT_STREQ(Look(*button), c.pressed);
        MoveTo(300, 300);
        EXPECT_STREQ(Look(*button), c.movedOut);
        MoveTo(120, 120);
        EXPECT_STREQ(Look(*button), c.pressed);
        ourDesktop->OnMouseLUp();
        EXPECT_STREQ(Look(*button), c.after);
        EXPECT_EQ(listener.Count("change"), c.changes);
        EXPECT_EQ(listener.Count("ldown"), 1);
        EXPECT_EQ(listener.Count("lup"), 1);
        // The latch holds until the script clears it.
        button->SetPushed(false);
        EXPECT_STREQ(Look(*button), c.enabled ? "up" : "disabled");
        delete button;
    }
}

// Lines of 16 pixels in a list 100 high: its scroll bar slides the panel over the overflow, a
// click selects the line under the pointer wherever the panel stands, and new lines keep the
// selected index while it is in range.
TEST_F(ControlWidgetTest, AListScrollsAndKeepsItsSelection)
{
    auto lines = [](int count, const std::string& stem)
    {
        std::vector<std::string> made;
        for (int i = 0; i < count; i++)
            made.push_back(stem + std::to_string(i));
        return made;
    };
    auto* list = new UIList(ourDesktop, {100, 100, 200, 100}, "Fonts/edit.met", false);
    list->SetCallback(&myListener);
    list->SetListText(lines(20, "line "));
    EXPECT_EQ(list->GetContentHeight(), 320.0f);
    EXPECT_FLOAT_EQ(list->GetScrollBar()->GetThumbRatio(), 100.0f / 320.0f);

    struct Scroll
    {
        float value;
        float panelY;
        int clickedLine; // the click at y 150, 50 pixels into the list
    } scrolls[] = {{0.0f, 0, 3}, {0.5f, -110, 10}, {1.0f, -220, 16}, {0.25f, -55, 6}};
    for (const Scroll& s : scrolls)
    {
        SCOPED_TRACE(s.value);
        list->GetScrollBar()->SetValue(s.value);
        list->OnChange(list->GetScrollBar());
        EXPECT_EQ(list->GetPanel()->GetArea().y, s.panelY);
        PressAt(150, 150);
        ReleaseAt(150, 150);
        EXPECT_EQ(list->GetSelection(), s.clickedLine);
        EXPECT_EQ(list->GetText(), "line " + std::to_string(s.clickedLine));
    }
    EXPECT_EQ(myListener.Count("change"), 4) << "each click a change";
    EXPECT_EQ(myListener.Count("ldown"), 0) << "a list takes no capture and tells no press";

    // The same lines again change nothing: selection, scroll and line widgets stay.
    const std::vector<UIText*> widgets = list->GetLineWidgets();
    list->SetListText(lines(20, "line "));
    EXPECT_EQ(list->GetLineWidgets(), widgets);
    EXPECT_EQ(list->GetSelection(), 6);
    EXPECT_EQ(list->GetPanel()->GetArea().y, -55.0f);

    // New lines keep the index in range and scroll back to the top.
    list->SetListText(lines(10, "other "));
    EXPECT_EQ(list->GetSelection(), 6);
    EXPECT_EQ(list->GetText(), "other 6");
    EXPECT_EQ(list->GetPanel()->GetArea().y, 0.0f);
    EXPECT_EQ(list->GetScrollBar()->GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(list->GetScrollBar()->GetThumbRatio(), 100.0f / 160.0f);
    // Fewer lines than the index: nothing is selected.
    list->SetListText(lines(4, "few "));
    EXPECT_EQ(list->GetSelection(), -1);
    EXPECT_EQ(list->GetText(), "");
    // Lines that fit: the thumb fills the bar and a moved bar snaps back.
    EXPECT_EQ(list->GetScrollBar()->GetThumbRatio(), 1.0f);
    list->GetScrollBar()->SetValue(0.7f);
    list->OnChange(list->GetScrollBar());
    EXPECT_EQ(list->GetScrollBar()->GetValue(), 0.0f);
    EXPECT_EQ(list->GetPanel()->GetArea().y, 0.0f);
    // A click below the last line selects nothing new but is still a change.
    list->Select(1);
    myListener.myEvents.clear();
    PressAt(150, 190);
    ReleaseAt(150, 190);
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(myListener.Count("change"), 1);
    // Of two equal lines the text selects the second.
    list->SetListText({"a", "b", "a"});
    list->SetText("a");
    EXPECT_EQ(list->GetSelection(), 2);
}

// The combo's list opens below it, or above it where it would leave the desktop (800 x 600),
// wherever the combo lies in its parents; a choice fills the edit and closes the list with one
// change, a click elsewhere closes it with none.
TEST_F(ControlWidgetTest, AComboOpensItsListWhereItFitsAndClosesOnAClick)
{
    struct Case
    {
        const char* name;
        UIRect parent;
        UIRect combo;
        UIRect list;
    } cases[] = {
        {"below", {0, 0, 800, 600}, {100, 100, 150, 20}, {100, 120, 150, 200}},
        {"just fits below", {0, 0, 800, 600}, {100, 380, 150, 20}, {100, 400, 150, 200}},
        {"above", {0, 0, 800, 600}, {100, 381, 150, 20}, {100, 181, 150, 200}},
        {"in a parent, above", {300, 300, 400, 200}, {20, 100, 150, 20}, {320, 200, 150, 200}},
        {"in a parent, below", {300, 50, 400, 200}, {20, 100, 150, 20}, {320, 170, 150, 200}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* parent = new UIObject(ourDesktop, c.parent, 0);
        auto* combo = new UICombo(parent, c.combo, "pick", "Fonts/edit.met");
        combo->SetListText({"apple", "pear", "plum"});
        Listener listener;
        combo->SetCallback(&listener);
        const UIRect edit = combo->GetEdit()->GetScreenArea();
        PressAt(edit.x + 5, edit.y + 5);
        ReleaseAt(edit.x + 5, edit.y + 5);
        ASSERT_NE(combo->GetDropList(), nullptr);
        const UIRect list = combo->GetDropList()->GetScreenArea();
        EXPECT_EQ(list.x, c.list.x);
        EXPECT_EQ(list.y, c.list.y);
        EXPECT_EQ(list.width, c.list.width);
        EXPECT_EQ(list.height, c.list.height);
        EXPECT_EQ(combo->GetDropList()->GetSelection(), -1) << "nothing is chosen at first";

        // The selection follows the pointer; the click takes the line under it.
        MoveTo(list.x + 10, list.y + 20);
        EXPECT_EQ(combo->GetDropList()->GetSelection(), 1);
        PressAt(list.x + 10, list.y + 20);
        EXPECT_EQ(combo->GetDropList(), nullptr) << "the list closed";
        EXPECT_EQ(combo->GetPopUp(), nullptr);
        ReleaseAt(list.x + 10, list.y + 20);
        EXPECT_EQ(combo->GetText(), "pear");
        EXPECT_EQ(listener.Count("change"), 1);

        // Opened by the arrow's click and closed by a click elsewhere: no choice, no change.
        const UIRect arrow = combo->GetArrow()->GetScreenArea();
        PressAt(arrow.x + 2, arrow.y + 2);
        ReleaseAt(arrow.x + 2, arrow.y + 2);
        ASSERT_NE(combo->GetDropList(), nullptr);
        PressAt(790, 590);
        ReleaseAt(790, 590);
        EXPECT_EQ(combo->GetPopUp(), nullptr);
        EXPECT_EQ(combo->GetText(), "pear");
        EXPECT_EQ(listener.Count("change"), 1);
        delete parent;
    }
}

// The drag is relative and limited to 0 and 1: the value moves by the cursor's travel over the
// track's free length (the length less the thickness, or less the thumb when it has a ratio);
// a value set beyond 1 stands until the next drag.
TEST_F(ControlWidgetTest, ASliderDragsWithinZeroAndOne)
{
    struct Case
    {
        const char* name;
        UIRect area;
        float ratio;
        float start;
        Point from;
        std::vector<Point> moves;
        float value;
    } cases[] = {
        {"half way", {100, 100, 100, 10}, 0, 0, {105, 105}, {{150, 105}}, 0.5f},
        {"a press alone keeps the value", {100, 100, 100, 10}, 0, 0.3f, {180, 105}, {}, 0.3f},
        {"past the end", {100, 100, 100, 10}, 0, 0, {105, 105}, {{150, 105}, {400, 105}}, 1.0f},
        {"before the start", {100, 100, 100, 10}, 0, 0.5f, {150, 105}, {{20, 105}}, 0.0f},
        {"back from beyond 1", {100, 100, 100, 10}, 0, 2.0f, {150, 105}, {{151, 105}}, 1.0f},
        {"across only", {100, 100, 100, 10}, 0, 0.2f, {150, 105}, {{150, 300}}, 0.2f},
        {"vertical", {100, 100, 10, 100}, 0, 0, {105, 105}, {{105, 150}}, 0.5f},
        {"with a thumb ratio", {100, 100, 100, 10}, 0.5f, 0, {105, 105}, {{130, 105}}, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* slider = new UISlider(ourDesktop, c.area);
        Listener listener;
        slider->SetCallback(&listener);
        slider->SetThumbRatio(c.ratio);
        slider->SetValue(c.start);
        EXPECT_EQ(slider->GetValue(), c.start) << "set as given";
        PressAt(c.from.x, c.from.y);
        for (const Point& move : c.moves)
            MoveTo(move.x, move.y);
        ReleaseAt(c.moves.empty() ? c.from.x : c.moves.back().x,
                  c.moves.empty() ? c.from.y : c.moves.back().y);
        EXPECT_FLOAT_EQ(slider->GetValue(), c.value);
        // Every step of the pointer while held is a change, the one to the release too.
        EXPECT_EQ(listener.Count("change"), static_cast<int>(c.moves.size()) + 1);
        delete slider;
    }

    // Without a free length (a square, or a thumb as long as the track) the value stays a number
    // from 0 to 1.
    for (float ratio : {0.0f, 1.0f})
    {
        auto* slider = new UISlider(ourDesktop, {100, 100, 30, 30});
        slider->SetThumbRatio(ratio);
        PressAt(110, 110);
        MoveTo(140, 110);
        ReleaseAt(140, 110);
        EXPECT_TRUE(std::isfinite(slider->GetValue())) << ratio;
        EXPECT_GE(slider->GetValue(), 0.0f);
        EXPECT_LE(slider->GetValue(), 1.0f);
        delete slider;
    }
    // The default thumb is 6 pixels long, standing at 94 times the value.
    auto* slider = new UISlider(ourDesktop, {100, 100, 100, 10});
    slider->SetValue(0.5f);
    const UIRect first = slider->GetThumb().GetQuads().front().GetArea();
    const UIRect last = slider->GetThumb().GetQuads().back().GetArea();
    EXPECT_EQ(first.x, 47.0f);
    EXPECT_EQ(last.x + last.width - first.x, 6.0f);
    delete slider;
}
