#include "Core/Foundation/ErrorRepeats.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace
{
struct Seen
{
    std::string myFirstLine;
    int myCount = 0;
    int mySummedUp = 1;
};

// Errors are reported from the servers' and clients' threads too.
std::mutex ourLock;
std::map<std::string, Seen> ourSeen;
// Summaries name reports in the order they were first seen.
std::vector<const std::string*> ourOrder;
std::atomic<int> ourUnanswered{0};
std::atomic<bool> ourHoldingBack{false};

const char* const kAddressLines[] = {"Receiving agent: ", "Receiving VM: ", "Sending VM: "};

bool IsAddressLine(const std::string& report, std::size_t start)
{
    for (const char* prefix : kAddressLines)
        if (report.compare(start, std::char_traits<char>::length(prefix), prefix) == 0)
            return true;
    return false;
}

const char kTracebackHeading[] = "Traceback, innermost call first:";

// The report as a repeat is known by: without its address lines, and without its traceback, whose
// depth differs from one repeat to the next when a recursion fails at every level it unwinds.
std::string RepeatKey(const std::string& report)
{
    std::string kept = ErrorRepeats::WithoutAddressLines(report);
    std::size_t heading = kept.find(kTracebackHeading);
    if (heading == std::string::npos || (heading > 0 && kept[heading - 1] != '\n'))
        return kept;
    // The frames follow the heading, each on a line of its own that begins with two spaces.
    std::size_t end = kept.find('\n', heading);
    while (end != std::string::npos && kept.compare(end + 1, 2, "  ") == 0)
        end = kept.find('\n', end + 1);
    kept.erase(heading, end == std::string::npos ? std::string::npos : end + 1 - heading);
    return kept;
}

std::string FirstLine(const std::string& report)
{
    std::size_t start = report.find_first_not_of('\n');
    if (start == std::string::npos)
        return std::string();
    std::size_t end = report.find('\n', start);
    std::string line = report.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A script error's first line is its kind; the second holds the message, the third where.
    if (line.rfind("Sprock ", 0) == 0 && end != std::string::npos)
    {
        std::size_t next = report.find('\n', end + 1);
        line += ": " + report.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
        std::size_t after = next == std::string::npos ? next : report.find('\n', next + 1);
        std::string where =
            next == std::string::npos
                ? std::string()
                : report.substr(next + 1, after == std::string::npos ? after : after - next - 1);
        if (where.find(", line ") != std::string::npos)
            line += " (" + where + ")";
    }
    return line;
}
} // namespace

namespace ErrorRepeats
{
std::string WithoutAddressLines(const std::string& report)
{
    std::string kept;
    std::size_t start = 0;
    while (start < report.size())
    {
        std::size_t end = report.find('\n', start);
        std::size_t next = end == std::string::npos ? report.size() : end + 1;
        if (!IsAddressLine(report, start))
            kept.append(report, start, next - start);
        start = next;
    }
    return kept;
}

void HoldBack(bool on)
{
    ourHoldingBack = on;
}

bool HoldingBack()
{
    return ourHoldingBack;
}

bool IsFirst(const std::string& report)
{
    if (!ourHoldingBack)
        return true;
    std::string key = RepeatKey(report);
    std::lock_guard<std::mutex> hold(ourLock);
    auto [entry, added] = ourSeen.try_emplace(key);
    entry->second.myCount++;
    if (added)
    {
        entry->second.myFirstLine = FirstLine(key);
        ourOrder.push_back(&entry->first);
    }
    return added;
}

std::string TakeSummary()
{
    std::lock_guard<std::mutex> hold(ourLock);
    std::string summary;
    for (const std::string* key : ourOrder)
    {
        Seen& seen = ourSeen[*key];
        if (seen.myCount == seen.mySummedUp)
            continue;
        summary += "The error \"" + seen.myFirstLine + "\" was reported " + std::to_string(seen.myCount) +
                   " times in all; only its first report was shown.\n";
        seen.mySummedUp = seen.myCount;
    }
    return summary;
}

bool IsCountToSay(long count)
{
    long power = 1;
    while (power < count)
        power *= 10;
    return power == count;
}

void NoteUnanswered()
{
    ourUnanswered++;
}

int CountUnanswered()
{
    return ourUnanswered;
}

void ResetForTesting()
{
    std::lock_guard<std::mutex> hold(ourLock);
    ourSeen.clear();
    ourOrder.clear();
    ourUnanswered = 0;
    ourHoldingBack = false;
}
} // namespace ErrorRepeats
