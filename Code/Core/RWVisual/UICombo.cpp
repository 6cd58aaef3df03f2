/*
 * Joins a text edit and an arrow button with a list that exists only while dropped down. The combo
 * listens to all three: the edit's press or the arrow's change opens the list, and the list's
 * change copies its text to the edit and removes the pop-up holding it.
 */
#include "Core/RWVisual/UICombo.h"

#include "Core/RWVisual/UIButton.h"
#include "Core/RWVisual/UIDesktop.h"
#include "Core/RWVisual/UIList.h"
#include "Core/RWVisual/UITextEdit.h"

UIPopUp::UIPopUp() : UIObject(nullptr, UIDesktop::GetActive()->GetArea(), kFlagHitTest) {}

void UIPopUp::OnMouseLDown()
{
    // No member may be used after this.
    delete this;
}

UICombo::UICombo(UIObject* parent, const UIRect& area, const std::string& text, const std::string& fontName)
    : UIObject(parent, area, 0), myFontName(fontName)
{
    // The arrow is a square of the combo's height: 200 by 20 leaves the edit 180.
    myEdit = new UITextEdit(this, {0.0f, 0.0f, area.width - area.height, area.height}, text, fontName);
    myEdit->SetEditable(false);
    myArrow = new UIButtonEx(this, {area.width - area.height, 0.0f, area.height, area.height}, kArrowUpImage,
                             kArrowDownImage, kArrowOverImage);
    myEdit->SetCallback(this);
    myArrow->SetCallback(this);
}

UICombo::~UICombo()
{
    // The list must not report to a combo that is gone.
    if (myDropList.IsValid())
        myDropList->SetCallback(nullptr);
    myPopUp.DeleteObject();
}

std::string UICombo::GetText() const
{
    return myEdit->GetText();
}

void UICombo::SetText(const std::string& text)
{
    myEdit->SetText(text);
}

void UICombo::DropDown()
{
    myPopUp = GCPtr<UIPopUp>(new UIPopUp);
    const UIRect screen = GetScreenArea();
    const UIRect& desktop = UIDesktop::GetActive()->GetArea();
    UIRect area{screen.x, screen.y + screen.height, screen.width, kDropHeight};
    // On a desktop 600 high, a combo at 450 with height 20 would reach 670, so its list starts at
    // 250.
    if (area.y + kDropHeight > desktop.y + desktop.height)
        area.y = screen.y - kDropHeight;
    myDropList = GCPtr<UIList>(new UIList(myPopUp.Get(), area, myFontName, true));
    myDropList->SetListText(myLines);
    myDropList->SetCallback(this);
}

void UICombo::OnMouseLDown(UIObject* sender)
{
    if (sender == myEdit)
        DropDown();
}

void UICombo::OnChange(UIObject* sender)
{
    if (sender == myArrow)
    {
        DropDown();
        return;
    }
    if (myDropList.IsValid() && sender == myDropList.Get())
    {
        // A negative selection leaves the old text.
        if (myDropList->GetSelection() >= 0)
            myEdit->SetText(myDropList->GetText());
        myPopUp.DeleteObject();
    }
    NotifyChange();
}
