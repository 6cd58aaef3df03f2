// The text widgets on the desktop: a line's tab stops, a box's word wrap, and the text edit's
// caret, selection and editing keys, each a table of cases in the 10-pixel font.
#include "Core/RWVisual/UIPicture.h"
#include "Core/RWVisual/UIText.h"
#include "Core/RWVisual/UITextEdit.h"
#include "WidgetFixture.h"

#include <functional>

using namespace WidgetTest;

namespace
{
class TextWidgetTest : public WidgetSuite
{
};

std::vector<float> GlyphLefts(const UITextWidget& text)
{
    std::vector<float> lefts;
    for (const UIQuad& quad : text.GetGlyphQuads())
        lefts.push_back(quad.GetArea().x);
    return lefts;
}

std::vector<std::pair<float, float>> GlyphCorners(const UITextWidget& text)
{
    std::vector<std::pair<float, float>> corners;
    for (const UIQuad& quad : text.GetGlyphQuads())
        corners.emplace_back(quad.GetArea().x, quad.GetArea().y);
    return corners;
}
} // namespace

// A tab moves the pen to the first stop at or beyond it, or leaves it where no stop is; it makes
// no glyph of its own.
TEST_F(TextWidgetTest, TabsGoToTheFirstStopAtOrBeyondThePen)
{
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> stops;
        std::string text;
        std::vector<float> lefts;
    } cases[] = {
        {"to the first stop", {40, 80}, "A\tB", {0, 40}},
        {"past every stop", {4}, "A\tB", {0, 10}},
        {"on a stop stays", {10, 30}, "A\tB", {0, 10}},
        {"no stops", {}, "A\tB", {0, 10}},
        {"two tabs on one stop", {15, 25}, "A\t\tB", {0, 15}},
        {"columns", {30, 60}, "AB\tC\tD", {0, 10, 30, 60}},
        {"a stop behind the pen is passed", {5, 50}, "ABC\tD", {0, 10, 20, 50}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIText text(ourDesktop, {0, 0, 0, 0}, "", "Fonts/edit.met", UIText::kAutoSize);
        text.SetTabStops(c.stops);
        text.SetText(c.text);
        EXPECT_EQ(GlyphLefts(text), c.lefts);
    }

    // Stops set after the text apply from the next change of it, not at once.
    UIText text(ourDesktop, {10, 20, 0, 0}, "A\tB", "Fonts/edit.met", UIText::kAutoSize);
    EXPECT_EQ(text.GetArea().width, 20.0f) << "auto-size follows the laid-out text";
    EXPECT_EQ(text.GetArea().height, kLineHeight);
    text.SetTabStops({40});
    EXPECT_EQ(GlyphLefts(text), (std::vector<float>{0, 10}));
    text.SetScale(1.0f);
    EXPECT_EQ(GlyphLefts(text), (std::vector<float>{0, 40}));
    EXPECT_EQ(text.GetArea().width, 50.0f);
}

// Words wrap where the next character would pass the box's width; a word wider than the box
// moves down a line for each further character and is drawn whole from the left of the last.
TEST_F(TextWidgetTest, BoxesWrapWholeWordsInTheirWidth)
{
    using Corners = std::vector<std::pair<float, float>>;
    struct Case
    {
        const char* name;
        float width;
        std::vector<std::int32_t> stops;
        std::string text;
        Corners corners;
    } cases[] = {
        {"both words on one line",
         100,
         {},
         "abcd efgh",
         {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {50, 0}, {60, 0}, {70, 0}, {80, 0}}},
        {"the second word on the next line",
         80,
         {},
         "abcd efgh",
         {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {0, 16}, {10, 16}, {20, 16}, {30, 16}}},
        {"a last character that just fits", 50, {}, "ab cd", {{0, 0}, {10, 0}, {30, 0}, {40, 0}}},
        {"a last character one pixel too wide", 49, {}, "ab cd", {{0, 0}, {10, 0}, {0, 16}, {10, 16}}},
        {"a word wider than the box",
         30,
         {},
         "abcdefg",
         {{0, 64}, {10, 64}, {20, 64}, {30, 64}, {40, 64}, {50, 64}, {60, 64}}},
        {"a tab to its stop", 200, {50}, "ab\tcd", {{0, 0}, {10, 0}, {50, 0}, {60, 0}}},
        {"spaces make no glyphs", 200, {}, "a  b", {{0, 0}, {30, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UITextBox box(ourDesktop, {0, 0, c.width, 200}, "", "Fonts/edit.met");
        box.SetTabStops(c.stops);
        box.SetText(c.text);
        EXPECT_EQ(GlyphCorners(box), c.corners);
    }

    // The box keeps its wrapping when its area changes.
    UITextBox box(ourDesktop, {0, 0, 80, 200}, "abcd efgh", "Fonts/edit.met");
    box.SetArea({0, 0, 200, 200});
    EXPECT_EQ(box.GetGlyphQuads()[4].GetArea().y, kLineHeight);
}

// The edit's caret and selection through the desktop's focus: typed characters replace the
// selection, backspace and delete remove it or one character, the arrows move the caret and
// clear the selection; only typing and backspace are changes.
TEST_F(TextWidgetTest, TheEditsCaretSelectionAndKeys)
{
    using Act = std::function<void(UITextEdit&)>;
    auto select = [](int anchor, int caret)
    { return Act([=](UITextEdit& e) { e.SetSelection(anchor, caret); }); };
    auto type = [](std::uint32_t code) { return Act([=](UITextEdit&) { ourDesktop->OnChar(code); }); };
    auto key = [](std::uint32_t code) { return Act([=](UITextEdit&) { ourDesktop->OnKeyDown(code); }); };
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<Act> acts;
        std::string after;
        int anchor;
        int caret;
        int changes;
    } cases[] = {
        {"a character replaces the selection", "abcdef", {select(2, 4), type('x')}, "abxef", 3, 3, 1},
        {"selected backwards alike", "abcdef", {select(4, 2), type('x')}, "abxef", 3, 3, 1},
        {"created with the caret at the end", "abc", {type('d')}, "abcd", 4, 4, 1},
        {"backspace at the start", "abcdef", {select(0, 0), type(8)}, "abcdef", 0, 0, 1},
        {"backspace removes one", "abcdef", {select(3, 3), type(8)}, "abdef", 2, 2, 1},
        {"backspace removes the selection", "abcdef", {select(1, 4), type(8)}, "aef", 1, 1, 1},
        {"delete at the end", "abcdef", {key(UITextEdit::kKeyDelete)}, "abcdef", 6, 6, 0},
        {"delete removes one", "abcdef", {select(2, 2), key(UITextEdit::kKeyDelete)}, "abdef", 2, 2, 0},
        {"delete removes the selection",
         "abcdef",
         {select(1, 3), key(UITextEdit::kKeyDelete)},
         "adef",
         1,
         1,
         0},
        {"left at the start", "abc", {select(0, 0), key(UITextEdit::kKeyLeft)}, "abc", 0, 0, 0},
        {"right at the end", "abc", {key(UITextEdit::kKeyRight)}, "abc", 3, 3, 0},
        {"right clears the selection",
         "abcdef",
         {select(1, 3), key(UITextEdit::kKeyRight)},
         "abcdef",
         4,
         4,
         0},
        {"left clears the selection", "abcdef", {select(4, 2), key(UITextEdit::kKeyLeft)}, "abcdef", 1, 1, 0},
        {"enter, tab and escape are no text", "ab", {type(13), type(9), type(27), type(200)}, "ab", 2, 2, 0},
        {"other keys do nothing", "ab", {select(1, 1), key(13), key(38), key(8)}, "ab", 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* edit = new UITextEdit(ourDesktop, {100, 100, 200, 24}, c.text, "Fonts/edit.met");
        Listener listener;
        edit->SetCallback(&listener);
        ourDesktop->SetFocus(edit);
        for (const Act& act : c.acts)
            act(*edit);
        EXPECT_EQ(edit->GetText(), c.after);
        EXPECT_EQ(edit->GetAnchor(), c.anchor);
        EXPECT_EQ(edit->GetCaret(), c.caret);
        EXPECT_EQ(listener.Count("change"), c.changes);
        ourDesktop->SetFocus(nullptr);
        delete edit;
    }
}

// A press puts the caret before the character under the pointer, its right half too, and a drag
// with the button held selects; the selection shows white characters on the highlight.
TEST_F(TextWidgetTest, ThePointerPlacesTheCaretAndDragsTheSelection)
{
    // The text child stands at (3, 2) in the edit, so glyph i spans x 103 + 10 i to 113 + 10 i.
    auto* edit = new UITextEdit(ourDesktop, {100, 100, 200, 24}, "abcdef", "Fonts/edit.met");
    struct Case
    {
        float x;
        int caret;
    } presses[] = {{104, 0}, {112, 0}, {114, 1}, {118, 1}, {152, 4}, {170, 6}, {101, 0}};
    for (const Case& c : presses)
    {
        PressAt(c.x, 110);
        ReleaseAt(c.x, 110);
        EXPECT_EQ(edit->GetCaret(), c.caret) << c.x;
        EXPECT_EQ(edit->GetAnchor(), c.caret) << c.x;
    }
    EXPECT_EQ(ourDesktop->GetFocus(), edit);

    PressAt(114, 110);
    MoveTo(144, 110);
    EXPECT_EQ(edit->GetAnchor(), 1);
    EXPECT_EQ(edit->GetCaret(), 4);
    ReleaseAt(144, 110);
    EXPECT_EQ(edit->GetSelectedTextWidget()->GetText(), "bcd");
    EXPECT_EQ(edit->GetHighlight()->GetArea().x, 10.0f);
    EXPECT_EQ(edit->GetHighlight()->GetArea().width, 30.0f);
    // Moving without the button held selects nothing more.
    MoveTo(164, 110);
    EXPECT_EQ(edit->GetCaret(), 4);

    // A shorter text collapses a caret beyond it to its end.
    edit->SetText("ab");
    EXPECT_EQ(edit->GetAnchor(), 2);
    EXPECT_EQ(edit->GetCaret(), 2);
    EXPECT_EQ(edit->GetSelectedTextWidget()->GetText(), "");

    // The caret of an empty text stands at the origin with the unscaled height of an 'E'.
    UIText empty(ourDesktop, {0, 0, 0, 0}, "", "Fonts/edit.met", UIText::kAutoSize);
    empty.SetScale(2.0f);
    const UIRect caret = empty.CaretRect(0);
    EXPECT_EQ(caret.x, 0.0f);
    EXPECT_EQ(caret.width, 0.0f);
    EXPECT_EQ(caret.height, kLineHeight);

    // Read-only, as a combo shows its choice: the press focuses but types and moves nothing.
    edit->SetEditable(false);
    edit->SetSelection(1, 1);
    PressAt(104, 110);
    ReleaseAt(104, 110);
    EXPECT_EQ(edit->GetCaret(), 1);
    EXPECT_EQ(ourDesktop->GetFocus(), edit);
    ourDesktop->OnChar('z');
    ourDesktop->OnKeyDown(UITextEdit::kKeyLeft);
    EXPECT_EQ(edit->GetText(), "ab");
    EXPECT_EQ(edit->GetCaret(), 1);
    EXPECT_FALSE(edit->IsCaretShown());
}
