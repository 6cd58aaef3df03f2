// The video dialog, its about box and its message boxes on GTK 3.
#pragma once

#include "Vidtuner/VidtunerApp.h"

class GtkFrontEnd : public VidtunerFrontEnd
{
public:
    int DoModal(CVidtunerDlg& dialog) override;
    void ShowError(const std::string& caption, const std::string& text) override;
};

// No dialog: nobody is there to answer one (a CI run). The dialog counts as cancelled.
class ConsoleFrontEnd : public VidtunerFrontEnd
{
public:
    int DoModal(CVidtunerDlg& dialog) override;
    void ShowError(const std::string& caption, const std::string& text) override;
};
