// Answers every message box and error dialog at once with a fixed button while it lives, and
// keeps their texts, so that tests see what the engine reported to the user.
#pragma once

#include "Platform/Dialogs/Dialogs.h"

#include <mutex>
#include <string>
#include <vector>

namespace Testing
{
class DialogRecorder
{
public:
    struct Box
    {
        std::string myTitle;
        std::string myText;
    };

    // 0 is "&Ignore" of the error dialog and "OK" of a message box.
    explicit DialogRecorder(int answer = 0)
    {
        ourBoxes().clear();
        Dialogs::SetObserver(&Record, answer);
    }
    ~DialogRecorder() { Dialogs::SetObserver(nullptr, -1); }
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    const std::vector<Box>& Boxes() const { return ourBoxes(); }
    // How many boxes showed exactly this text.
    // Safe while a worker thread reports.
    int Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(ourLock());
        int count = 0;
        for (const Box& box : ourBoxes())
        {
            if (box.myText == text)
                count++;
        }
        return count;
    }
    void Clear() { ourBoxes().clear(); }

private:
    static std::vector<Box>& ourBoxes()
    {
        static std::vector<Box> ourList;
        return ourList;
    }
    static std::mutex& ourLock()
    {
        static std::mutex ourMutex;
        return ourMutex;
    }
    static void Record(const std::string& title, const std::string& text)
    {
        std::lock_guard<std::mutex> lock(ourLock());
        ourBoxes().push_back({title, text});
    }
};
} // namespace Testing
