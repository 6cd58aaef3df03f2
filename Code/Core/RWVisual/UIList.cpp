/*
 * Shows lines of text in a framed panel with a scroll bar and one highlighted line. Each line is a
 * UIText child of the panel, which is as tall as all lines together and scrolls by moving up to a
 * negative y. SetListText rebuilds the lines, the panel, the scroll thumb and the selection in
 * that order. Mouse input is turned into a line index by dividing the position in the panel by the
 * common line height.
 */
#include "Core/RWVisual/UIList.h"

#include "Core/RWVisual/UIContext.h"
#include "Core/RWVisual/UISlider.h"
#include "Core/RWVisual/UIText.h"
#include "Core/RWVisual/UITexture.h"

#include <cmath>

namespace
{
constexpr UIRect kFrameRect{0.0f, 32.0f, 3.0f, 3.0f};
constexpr UIRect kHighlightRect{33.0f, 1.0f, 14.0f, 14.0f};
// The highlight bar runs to the panel's clip, whatever the list's width.
constexpr float kHighlightReach = 10000.0f;
// The frame stops one pixel short of the scroll bar; the panel sits inside both.
constexpr float kFrameGap = 17.0f;
// In a list 200 wide the frame is 183 wide, and the panel is 182 wide starting at x 1.
constexpr float kPanelGap = 18.0f;
constexpr float kLineIndent = 2.0f;
constexpr float kLineWidth = 30.0f;
} // namespace

UIList::UIList(UIObject* parent, const UIRect& area, const std::string& fontName, bool hoverSelect)
    : UIObject(parent, area, kFlagHitTest | kFlagTakesFocus),
      myFrame({0.0f, 0.0f, area.width - kFrameGap, area.height}, kFrameRect, true),
      myHighlight({}, GetUITexture(), kHighlightRect, true), myFontName(fontName), myHoverSelect(hoverSelect)
{
    myPanel = new UIObject(this, {1.0f, 1.0f, area.width - kPanelGap, area.height - 2.0f}, 0);
    myScrollBar = new UISlider(this, {area.width - kScrollBarWidth, 0.0f, kScrollBarWidth, area.height});
    // Makes the list the slider's listener; its changes arrive in OnChange.
    myScrollBar->SetCallback(this);
}

void UIList::Draw(UIContext* context)
{
    myFrame.Draw(context);
    // The highlight is far wider than the list and must be clipped to the panel. It is drawn
    // before the children, so the text lies over it.
    UIClipStack::PushArea(context, myPanel->GetArea());
    context->DrawQuad(myHighlight);
    UIClipStack::PopArea(context);
    UIObject::Draw(context);
}

void UIList::SetArea(const UIRect& area)
{
    myFrame.SetArea({0.0f, 0.0f, area.width - kFrameGap, area.height});
    myScrollBar->SetArea({area.width - kScrollBarWidth, 0.0f, kScrollBarWidth, area.height});
    UIObject::SetArea(area);
}

// Selecting by hovering sends no change notice; only a press does.
void UIList::OnMouseMove()
{
    if (myHoverSelect)
        SelectAtMouse();
}

void UIList::OnMouseLDown()
{
    SelectAtMouse();
    // Sent after the selection, so a listener reads the new line. It is sent even when the press
    // hit no line and the selection stayed.
    NotifyChange();
}

void UIList::OnChange(UIObject*)
{
    const float overflow = myContentHeight - myArea.height;
    if (overflow > 0.0f)
    {
        // With 300 of content in a height of 100 the overflow is 200, and a slider at 0.5 puts the
        // panel at y -100. Truncating keeps the text on whole pixels.
        UIRect panel = myPanel->GetArea();
        panel.y = std::trunc(-(myScrollBar->GetValue() * overflow));
        myPanel->SetArea(panel);
    }
    else
        myScrollBar->SetValue(0.0f);
}

std::string UIList::GetText() const
{
    const int selected = GetSelection();
    return selected < 0 ? std::string() : myLineWidgets[static_cast<std::size_t>(selected)]->GetText();
}

// Among equal lines the last one ends up selected; without a match the selection stays.
void UIList::SetText(const std::string& text)
{
    for (std::size_t i = 0; i < myLineWidgets.size(); i++)
        if (myLineWidgets[i]->GetText() == text)
            Select(static_cast<int>(i));
}

std::vector<std::string> UIList::GetListText() const
{
    std::vector<std::string> lines;
    for (const UIText* line : myLineWidgets)
        lines.push_back(line->GetText());
    return lines;
}

void UIList::SetListText(const std::vector<std::string>& lines)
{
    // Setting the same lines again keeps the scroll position and the selection.
    if (lines == myLines)
        return;
    myLines = lines;
    // Saved because Clear resets it. It is restored by index, not by text: index 4 in a new list
    // of three lines leaves nothing selected.
    const int selected = mySelected;
    Clear();
    const float height = LineHeight();
    for (const std::string& line : myLines)
    {
        // The content height so far is the next line's y: at a height of 16 the lines lie at 0, 16
        // and 32.
        auto* widget = new UIText(myPanel, {kLineIndent, myContentHeight, kLineWidth, height}, "", myFontName,
                                  UIText::kAutoSize);
        widget->SetColour(0.0f, 0.0f, 0.0f, 1.0f);
        widget->SetTabStops(myTabStops);
        widget->SetText(line);
        myLineWidgets.push_back(widget);
        myContentHeight += height;
    }
    UIRect panel = myPanel->GetArea();
    panel.height = myContentHeight;
    myPanel->SetArea(panel);
    // The visible share of the content: 100 of 400 gives 0.25, and content that fits gives 1.
    myScrollBar->SetThumbRatio(myArea.height < myContentHeight ? myArea.height / myContentHeight : 1.0f);
    myScrollBar->SetValue(0.0f);
    Select(selected);
}

void UIList::SetTabStops(const std::vector<std::int32_t>& stops)
{
    // Kept for the lines that a later SetListText creates.
    myTabStops = stops;
    for (UIText* line : myLineWidgets)
        line->SetTabStops(stops);
}

int UIList::GetSelection() const
{
    return mySelected >= 0 && mySelected < static_cast<int>(myLineWidgets.size()) ? mySelected : -1;
}

// An index outside the list is ignored, so a press below the last line keeps the selection.
void UIList::Select(int index)
{
    if (index < 0 || index >= static_cast<int>(myLineWidgets.size()))
        return;
    // The old line turns black before the new one turns white; in the other order, selecting the
    // same line again would leave it black.
    if (const int previous = GetSelection(); previous >= 0)
        myLineWidgets[static_cast<std::size_t>(previous)]->SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    mySelected = index;
    UIText* line = myLineWidgets[static_cast<std::size_t>(index)];
    line->SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    const float panelX = myPanel->GetArea().x;
    myHighlight.SetArea({panelX, line->GetArea().y, kHighlightReach - panelX, line->GetArea().height});
}

void UIList::SelectAtMouse()
{
    float x = 0.0f;
    float y = 0.0f;
    myPanel->GetMousePosition(x, y);
    const float height = LineHeight();
    if (height > 0.0f)
        Select(static_cast<int>(std::trunc(y / height)));
}

void UIList::Clear()
{
    for (UIText* line : myLineWidgets)
        delete line;
    myLineWidgets.clear();
    myContentHeight = 0.0f;
    mySelected = -1;
    myHighlight.SetArea({});
    UIRect panel = myPanel->GetArea();
    // Returns the panel to the top and keeps its size.
    myPanel->SetArea({0.0f, 0.0f, panel.width, panel.height});
}

// One letter's height serves for every line, which the division in SelectAtMouse relies on.
float UIList::LineHeight() const
{
    float width = 0.0f;
    float height = 0.0f;
    MeasureText("E", myFontName, width, height);
    return height;
}
