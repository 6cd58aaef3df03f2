/*
 * Passes a failure's text to the error dialog, remembering it first so repeats return early.
 */
#include "Vozeru/WindowMaker/StageReport.h"

#include "Core/Foundation/ErrorDialog.h"

void StageReport::Report(const std::string& text)
{
    if (text == myReported)
        return;
    myReported = text;
    ReportFatalError("%s", text.c_str());
}
