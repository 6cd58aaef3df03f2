/*
 * Edits a string that is held by the child text widget; this class adds only an anchor and a caret
 * index, and the selection is the range between them in either order. Typed characters and
 * deletions pass through ReplaceSelection, which rebuilds the string and then collapses the
 * selection. SetSelection is the one place that brings the highlight and the white copy of the
 * selected characters in line with the two indices, so changes to the selection end there. Drawing
 * goes from the frame to the children to the caret.
 */
#include "Core/RWVisual/UITextEdit.h"

#include "Core/Foundation/Clock.h"
#include "Core/RWVisual/UIContext.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/RWVisual/UIPicture.h"
#include "Core/RWVisual/UIText.h"
#include "Core/RWVisual/UITexture.h"

#include <algorithm>

namespace
{
constexpr UIRect kFrameRect{0.0f, 32.0f, 3.0f, 3.0f};
constexpr UIRect kHighlightRect{33.0f, 1.0f, 14.0f, 14.0f};
constexpr UIRect kCaretRect{4.0f, 32.0f, 4.0f, 4.0f};
constexpr float kCaretWidth = 2.0f;
// The text sits 3 pixels in from the left and 2 from the top.
constexpr float kTextLeft = 3.0f;
constexpr float kTextTop = 2.0f;

UIRect TextArea(const UIRect& area)
{
    // The rectangle is relative to the edit field: an area of 100 by 20 gives 96 by 17 at (3, 2),
    // one pixel short of the right and bottom edges.
    return {kTextLeft, kTextTop, area.width - 4.0f, area.height - 3.0f};
}

bool IsPrintable(std::uint32_t code)
{
    // Tab and line feed are outside this range, so each typed character gets a quad of its own and
    // text indices agree with quad indices.
    return code >= 32 && code <= 126;
}
} // namespace

UITextEdit::UITextEdit(UIObject* parent, const UIRect& area, const std::string& text,
                       const std::string& fontName)
    : UIObject(parent, area, kFlagHitTest | kFlagTakesFocus),
      myFrame({0.0f, 0.0f, area.width, area.height}, kFrameRect, true)
{
    myTextWidget = new UIText(this, TextArea(area), text, fontName, UIText::kAutoSize);
    myHighlight = new UIPicture(myTextWidget, {0.0f, 0.0f, area.width, area.height}, GetUITexture(),
                                kHighlightRect, true);
    mySelectedText = new UIText(myTextWidget, TextArea(area), "", fontName, UIText::kAutoSize);
    myTextWidget->SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    mySelectedText->SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    // Puts the caret after the initial text and, as the selection is empty, shrinks the highlight
    // from the full area it was created with.
    SetSelection(TextLength(), TextLength());
}

std::string UITextEdit::GetText() const
{
    return myTextWidget->GetText();
}

int UITextEdit::TextLength() const
{
    return static_cast<int>(myTextWidget->GetText().size());
}

void UITextEdit::SetText(const std::string& text)
{
    myTextWidget->SetText(text);
    const int length = TextLength();
    // The selected characters are drawn again from the new text.
    if (myCaret > length)
        SetSelection(length, length);
    else
        SetSelection(std::min(myAnchor, length), myCaret);
}

void UITextEdit::SetSelection(int anchor, int caret)
{
    myAnchor = anchor;
    myCaret = caret;
    const int low = std::min(anchor, caret);
    const int high = std::max(anchor, caret);
    if (low == high)
    {
        // An empty selection clears both overlays; otherwise the previous one would stay on
        // screen.
        mySelectedText->SetText("");
        myHighlight->SetArea({});
        return;
    }
    // Both rectangles are in the text widget's coordinates, which suit the overlays as its
    // children. With glyphs 10 wide, selecting 1 to 3 gives edges at 10 and 30, so an area 20
    // wide, and the two characters from index 1.
    const UIRect a = myTextWidget->CaretRect(low);
    const UIRect b = myTextWidget->CaretRect(high);
    const std::string text = myTextWidget->GetText();
    // The limits keep substr within the string: a start beyond its end would throw.
    const int start = std::clamp(low, 0, TextLength());
    const int end = std::clamp(high, start, TextLength());
    const UIRect area{a.x, a.y, b.x + b.width - a.x, b.y + b.height - a.y};
    mySelectedText->SetText(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    // Only the position matters here, since the auto-size replaces width and height by those of
    // the selected characters.
    mySelectedText->SetArea(area);
    myHighlight->SetArea(area);
}

void UITextEdit::ReplaceSelection(int start, int end, const std::string& inserted)
{
    const std::string text = myTextWidget->GetText();
    start = std::clamp(start, 0, TextLength());
    end = std::clamp(end, start, TextLength());
    myTextWidget->SetText(text.substr(0, static_cast<std::size_t>(start)) + inserted +
                          text.substr(static_cast<std::size_t>(end)));
    const int caret = start + static_cast<int>(inserted.size());
    SetSelection(caret, caret);
}

void UITextEdit::OnChar(std::uint32_t code)
{
    if (!myEditable)
        return;
    // A drag to the left leaves the caret before the anchor, so the range is put in order first.
    const int start = std::min(myAnchor, myCaret);
    const int end = std::max(myAnchor, myCaret);
    if (IsPrintable(code))
        ReplaceSelection(start, end, std::string(1, static_cast<char>(code)));
    else if (code == kCharBackspace)
        ReplaceSelection(start == end ? std::max(start - 1, 0) : start, end, "");
    else
        return;
    NotifyChange();
}

void UITextEdit::OnKeyDown(std::uint32_t code)
{
    // Key codes and character codes are separate sets: 37, 39 and 46 are keys here, but '%', an
    // apostrophe and a full stop in OnChar.
    if (!myEditable)
        return;
    if (code == kKeyLeft)
    {
        myCaret = std::max(myCaret - 1, 0);
        SetSelection(myCaret, myCaret);
    }
    else if (code == kKeyRight)
    {
        myCaret = std::min(myCaret + 1, TextLength());
        SetSelection(myCaret, myCaret);
    }
    else if (code == kKeyDelete)
    {
        const int start = std::min(myAnchor, myCaret);
        const int end = std::max(myAnchor, myCaret);
        // Without a selection the range grows by the character after the caret; at the text's end
        // it stays empty.
        ReplaceSelection(start, start == end ? std::min(end + 1, TextLength()) : end, "");
    }
}

int UITextEdit::IndexAtMouse() const
{
    float x = 0.0f;
    float y = 0.0f;
    myTextWidget->GetMousePosition(x, y);
    return myTextWidget->CharIndexAt(x);
}

void UITextEdit::OnMouseLDown()
{
    if (myEditable)
    {
        const int index = IndexAtMouse();
        // Anchor and caret start together; a drag then moves only the caret, while the anchor
        // stays at the press.
        SetSelection(index, index);
        // Restarting the blink shows the caret at once at its new place.
        myBlinkStart = GetHighResolutionTime();
    }
    UIObject::OnMouseLDown();
}

void UITextEdit::OnMouseMove()
{
    if (myEditable && UIDesktop::GetActive()->GetCapture() == this)
        SetSelection(myAnchor, IndexAtMouse());
    UIObject::OnMouseMove();
}

bool UITextEdit::IsCaretShown()
{
    if (!myEditable || !UIDesktop::HasActive() || UIDesktop::GetActive()->GetFocus() != this)
        return false;
    // At 0.3 seconds into the cycle the caret shows, at 0.7 it is hidden. At 1.2 it is still
    // hidden, but the cycle restarts, so the next frame shows it.
    const double now = GetHighResolutionTime();
    const double elapsed = now - myBlinkStart;
    if (elapsed < kCaretShown)
        return true;
    if (elapsed > kBlinkPeriod)
        myBlinkStart = now;
    return false;
}

void UITextEdit::Draw(UIContext* context)
{
    myFrame.Draw(context);
    UIObject::Draw(context);
    if (!IsCaretShown())
        return;
    const UIRect& text = myTextWidget->GetArea();
    // CaretRect answers in the text widget's coordinates, so the caret needs that widget's offset,
    // and the pop must match it before returning.
    UIClipStack::PushOffset(context, text.x, text.y);
    const UIRect caret = myTextWidget->CaretRect(myCaret);
    const UIQuad quad({caret.x, caret.y, kCaretWidth, caret.height}, GetUITexture(), kCaretRect, true);
    context->DrawQuad(quad);
    UIClipStack::PopOffset(context);
}
