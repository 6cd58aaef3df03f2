// A framed list of text lines with a vertical slider as its scroll bar: a click selects the
// line under the pointer (and is reported as a change), the selection is drawn white on a
// highlight bar, and moving the scroll bar slides the panel that holds the lines.
#pragma once

#include "Core/RWVisual/UIFrame.h"
#include "Core/RWVisual/UIObject.h"
#include "Core/RWVisual/UIProperties.h"
#include "Core/RWVisual/UIQuad.h"

#include <cstdint>
#include <string>
#include <vector>

class UISlider;
class UIText;

class UIList : public UIObject, public TextProperty, public ListTextProperty, public TabStopsProperty
{
public:
    static constexpr float kScrollBarWidth = 16.0f;

    // With hoverSelect the selection follows the pointer.
    UIList(UIObject* parent, const UIRect& area, const std::string& fontName, bool hoverSelect);

    void Draw(UIContext* context) override;
    // The frame and the scroll bar follow the new size; the panel keeps its own.
    void SetArea(const UIRect& area) override;
    void OnMouseMove() override;
    // Selects and reports a change; takes neither the keyboard focus nor the mouse capture.
    void OnMouseLDown() override;
    using UIObject::OnMouseLDown;
    using UIObject::OnMouseMove;
    // From the scroll bar.
    void OnChange(UIObject* sender) override;

    // The selected line's text, or the empty text.
    std::string GetText() const override;
    // Selects every line equal to the text in turn, so the last of them ends selected.
    void SetText(const std::string& text) override;
    std::vector<std::string> GetListText() const override;
    // The same lines again change nothing; new lines keep the selected index while it is in
    // range and scroll back to the top.
    void SetListText(const std::vector<std::string>& lines) override;
    std::vector<std::int32_t> GetTabStops() const override { return myTabStops; }
    void SetTabStops(const std::vector<std::int32_t>& stops) override;

    // The selected index, -1 for none.
    int GetSelection() const;
    // Indexes outside the lines are ignored.
    void Select(int index);
    void SelectAtMouse();
    void Clear();

    UISlider* GetScrollBar() const { return myScrollBar; }
    UIObject* GetPanel() const { return myPanel; }
    const std::vector<UIText*>& GetLineWidgets() const { return myLineWidgets; }
    const UIQuad& GetHighlight() const { return myHighlight; }
    float GetContentHeight() const { return myContentHeight; }

private:
    float LineHeight() const;

    UISlider* myScrollBar = nullptr; // a child
    float myContentHeight = 0.0f;
    UIObject* myPanel = nullptr; // a child; the lines are its children
    UIFrame myFrame;
    UIQuad myHighlight;
    std::int32_t mySelected = -1;
    std::vector<UIText*> myLineWidgets;
    std::vector<std::string> myLines;
    std::vector<std::int32_t> myTabStops;
    std::string myFontName;
    bool myHoverSelect;
};
