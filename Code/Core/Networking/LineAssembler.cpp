/*
 * Holds received bytes in myPending, applies backspaces to them and splits off finished lines.
 * These gather in a local list first, so a refused read leaves the caller's list untouched.
 */
#include "Core/Networking/LineAssembler.h"

namespace
{
constexpr char kBackspace = 8;
} // namespace

bool LineAssembler::Add(const char* bytes, std::size_t count, std::vector<std::string>& lines)
{
    for (std::size_t i = 0; i < count; i++)
    {
        if (bytes[i] == kBackspace && !myPending.empty())
            myPending.pop_back();
        else
            myPending.push_back(bytes[i]);
    }
    std::vector<std::string> found;
    std::size_t start = 0;
    for (std::size_t end = myPending.find('\n'); end != std::string::npos; end = myPending.find('\n', start))
    {
        // With a limit of 4, "abcd" passes and "abcde" is refused.
        if (end - start > myMaxLineLength)
        {
            myPending.clear();
            return false;
        }
        found.emplace_back(myPending, start, end - start);
        start = end + 1;
    }
    // After "ab\ncd" start is 3, so "cd" stays pending.
    myPending.erase(0, start);
    if (myPending.size() > myMaxLineLength)
    {
        myPending.clear();
        return false;
    }
    for (std::string& line : found)
        lines.push_back(std::move(line));
    return true;
}
