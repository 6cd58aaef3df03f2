// A one-line editable text field: a framed box with a blinking caret, selection by mouse drag,
// a selection highlight with the selected characters drawn white over it, and the editing
// keys left, right, delete and backspace. It takes characters and keys only while it holds the
// desktop's keyboard focus; a read-only one (a combo's display) ignores them and shows no
// caret, but still takes the focus and reports the mouse.
#pragma once

#include "Core/RWVisual/UIFrame.h"
#include "Core/RWVisual/UIObject.h"
#include "Core/RWVisual/UIProperties.h"

#include <cstdint>
#include <string>

class UIPicture;
class UIText;

class UITextEdit : public UIObject, public TextProperty
{
public:
    // Virtual keys and characters it acts on.
    static constexpr std::uint32_t kKeyLeft = 37;
    static constexpr std::uint32_t kKeyRight = 39;
    static constexpr std::uint32_t kKeyDelete = 46;
    static constexpr std::uint32_t kCharBackspace = 8;
    // The caret shows for the first half of each blink cycle.
    static constexpr double kCaretShown = 0.5;
    static constexpr double kBlinkPeriod = 1.0;

    UITextEdit(UIObject* parent, const UIRect& area, const std::string& text, const std::string& fontName);

    void Draw(UIContext* context) override;
    void OnMouseMove() override;
    void OnMouseLDown() override;
    void OnChar(std::uint32_t code) override;
    void OnKeyDown(std::uint32_t code) override;
    using UIObject::OnMouseLDown;
    using UIObject::OnMouseMove;

    std::string GetText() const override;
    // A caret beyond the new text collapses the selection to its end.
    void SetText(const std::string& text) override;

    void SetSelection(int anchor, int caret);
    int GetAnchor() const { return myAnchor; }
    int GetCaret() const { return myCaret; }
    void SetEditable(bool editable) { myEditable = editable; }
    bool IsEditable() const { return myEditable; }
    // Whether the caret is drawn in this frame (it has the focus and its blink is in the shown
    // half); a frame past the cycle starts the next.
    bool IsCaretShown();
    UIText* GetTextWidget() const { return myTextWidget; }
    UIText* GetSelectedTextWidget() const { return mySelectedText; }
    UIPicture* GetHighlight() const { return myHighlight; }

private:
    int IndexAtMouse() const;
    int TextLength() const;
    // Replaces the selection (or, when empty, nothing) by the text; the caret goes after it.
    void ReplaceSelection(int start, int end, const std::string& text);

    UIText* myTextWidget = nullptr;   // a child
    UIPicture* myHighlight = nullptr; // a child of the text
    UIText* mySelectedText = nullptr; // a child of the text
    int myAnchor = 0;
    int myCaret = 0;
    double myBlinkStart = 0.0;
    UIFrame myFrame;
    bool myEditable = true;
};
