// The report of one guarded stage (of the main loop, the governor's tick or a world step). A failure is
// reported as the stage's text followed by the exception's, or as its text for anything that is
// not a standard exception, and the caller goes on. A stage that keeps failing with the same text
// is reported once, not at every frame: the next report comes after it succeeded once, or when
// it fails differently.
#pragma once

#include <exception>
#include <string>

class StageReport
{
public:
    StageReport(const char* exceptionText, const char* unknownText)
        : myExceptionText(exceptionText), myUnknownText(unknownText)
    {
    }

    // True when the action ran to its end.
    template <class Action>
    bool Run(Action&& action)
    {
        try
        {
            action();
        }
        catch (const std::exception& failure)
        {
            Report(myExceptionText + failure.what());
            return false;
        }
        catch (...)
        {
            Report(myUnknownText);
            return false;
        }
        myReported.clear();
        return true;
    }

    // Reports a text of the caller's own once, as a failure of this stage.
    void Report(const std::string& text);
    // The stage ran without failing: its next failure is reported again.
    void Succeeded() { myReported.clear(); }
    bool IsFailing() const { return !myReported.empty(); }

private:
    std::string myExceptionText;
    std::string myUnknownText;
    std::string myReported;
};
