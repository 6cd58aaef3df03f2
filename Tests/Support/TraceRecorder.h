// A trace sink that keeps every line while it lives, for tests that check what was traced.
// Servers' and clients' threads trace while the test's thread asks what arrived, so the lines are
// kept under a lock; reading myLines directly is only for tests whose engine runs no thread.
#pragma once

#include "Core/Foundation/Trace.h"

#include <mutex>
#include <string>
#include <vector>

namespace Testing
{
class TraceRecorder : public TraceInterface
{
public:
    struct Line
    {
        AttributeCollection myChannels;
        std::string myText;
    };

    TraceRecorder() = default;
    ~TraceRecorder() override { StopReceiving(); }
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    void Trace(const AttributeCollection& channels, const char* text) override
    {
        std::lock_guard<std::mutex> hold(myLock);
        myLines.push_back({channels, text});
    }

    // How many lines hold the text.
    int Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> hold(myLock);
        int count = 0;
        for (const Line& line : myLines)
        {
            if (line.myText.find(text) != std::string::npos)
                count++;
        }
        return count;
    }
    bool Has(const std::string& text) const { return Count(text) > 0; }
    // Every line on the channel, joined.
    std::string On(const std::string& channel) const
    {
        std::lock_guard<std::mutex> hold(myLock);
        std::string joined;
        for (const Line& line : myLines)
        {
            if (line.myChannels.Contains(channel))
                joined += line.myText + "\n";
        }
        return joined;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(myLock);
        myLines.clear();
    }

    std::vector<Line> myLines;

private:
    mutable std::mutex myLock;
};
} // namespace Testing
