// A trace sink that keeps every line while it lives, for tests that check what was traced.
#pragma once

#include "Core/Foundation/Trace.h"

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

    void Trace(const AttributeCollection& channels, const char* text) override
    {
        myLines.push_back({channels, text});
    }

    // How many lines hold the text.
    int Count(const std::string& text) const
    {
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
        std::string joined;
        for (const Line& line : myLines)
        {
            if (line.myChannels.Contains(channel))
                joined += line.myText + "\n";
        }
        return joined;
    }
    void Clear() { myLines.clear(); }

    std::vector<Line> myLines;
};
} // namespace Testing
