// Taking an entry out of one of the scene's lists without changing the order of the rest,
// which is the order they are drawn and updated in.
#pragma once

#include <algorithm>
#include <vector>

// For entries that are in the list at most once: the search stops at the first.
template <class T>
void EraseFirst(std::vector<T>& list, const T& value)
{
    auto found = std::find(list.begin(), list.end(), value);
    if (found != list.end())
        list.erase(found);
}

template <class T>
void EraseAll(std::vector<T>& list, const T& value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}
