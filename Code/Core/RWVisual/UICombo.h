// A drop-down list: a read-only text edit showing the choice and an arrow button. A press on
// the text or a click on the arrow opens a list of the choices on a pop-up layer over the whole
// desktop, below the combo (above it when the list would leave the desktop); a click in the list
// takes the line under the pointer and closes it, a click anywhere else closes it without one.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/RWVisual/UIObject.h"
#include "Core/RWVisual/UIProperties.h"

#include <string>
#include <vector>

class UIButtonEx;
class UIList;
class UITextEdit;

// An invisible layer over the whole desktop, above everything, that a click deletes (with its
// children).
class UIPopUp : public UIObject
{
public:
    UIPopUp();
    void OnMouseLDown() override;
    using UIObject::OnMouseLDown;
};

class UICombo : public UIObject, public TextProperty, public ListTextProperty
{
public:
    static constexpr float kDropHeight = 200.0f;
    static constexpr const char* kArrowUpImage = "UI/Buttons/UI_ArrowDown_Up.png";
    static constexpr const char* kArrowDownImage = "UI/Buttons/UI_ArrowDown_Dn.png";
    static constexpr const char* kArrowOverImage = "UI/Buttons/UI_ArrowDown_Ov.png";

    UICombo(UIObject* parent, const UIRect& area, const std::string& text, const std::string& fontName);
    // An open drop-down closes with its combo.
    ~UICombo() override;

    std::string GetText() const override;
    void SetText(const std::string& text) override;
    std::vector<std::string> GetListText() const override { return myLines; }
    // Shown from the next drop-down.
    void SetListText(const std::vector<std::string>& lines) override { myLines = lines; }

    void DropDown();
    void OnChange(UIObject* sender) override;
    void OnMouseLDown(UIObject* sender) override;
    using UIObject::OnChange;
    using UIObject::OnMouseLDown;

    UITextEdit* GetEdit() const { return myEdit; }
    UIButtonEx* GetArrow() const { return myArrow; }
    // Null while closed.
    UIList* GetDropList() const { return myDropList.Get(); }
    UIPopUp* GetPopUp() const { return myPopUp.Get(); }

private:
    std::vector<std::string> myLines;
    UITextEdit* myEdit = nullptr;  // a child
    UIButtonEx* myArrow = nullptr; // a child
    // The open drop-down's parts, which the desktop owns; empty once they are gone.
    GCPtr<UIList> myDropList;
    GCPtr<UIPopUp> myPopUp;
    std::string myFontName;
};
