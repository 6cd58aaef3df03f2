/*
 * Keeps each set of tags twice: as names, for listing and lookup, and as a sorted vector of
 * integer ids, for comparing sets. A process-wide registry gives each distinct name one id, so
 * equal ids mean equal names in any two collections. Add and Remove change the name set first and
 * touch the ids only if it really changed, which keeps the two in step; the bulk operations go
 * through the same helpers.
 */
#include "Core/Foundation/AttributeCollection.h"

#include <algorithm>
#include <unordered_map>

namespace
{
struct Registry
{
    std::unordered_map<std::string, int> ids;
    int nextId = 1;
};

// Lives to the end of the process: trace channels are built from it during shutdown too.
Registry& GetRegistry()
{
    static Registry* ourRegistry = new Registry;
    return *ourRegistry;
}

// Walks both lists once, stepping past the smaller id, so both must be ascending. For {1,3} and
// {2,3} it passes 1, then 2, and meets at 3.
bool SharesAnyId(const std::vector<int>& a, const std::vector<int>& b)
{
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end())
    {
        if (*i == *j)
            return true;
        if (*i < *j)
            ++i;
        else
            ++j;
    }
    return false;
}
} // namespace

int AttributeCollection::GetId(const std::string& name)
{
    Registry& registry = GetRegistry();
    // A known name keeps its id, and the counter moves only for a new one: the first name gets 1,
    // the next new one 2.
    auto [entry, isNew] = registry.ids.try_emplace(name, registry.nextId);
    if (isNew)
        ++registry.nextId;
    return entry->second;
}

void AttributeCollection::InsertId(int id)
{
    // The first id not below the new one is where it belongs: 3 goes into {1,5} before the 5.
    auto position = std::lower_bound(myIds.begin(), myIds.end(), id);
    if (position == myIds.end() || *position != id)
        myIds.insert(position, id);
}

void AttributeCollection::EraseId(int id)
{
    auto position = std::lower_bound(myIds.begin(), myIds.end(), id);
    if (position != myIds.end() && *position == id)
        myIds.erase(position);
}

void AttributeCollection::Add(const std::string& name)
{
    if (myNames.insert(name).second)
        InsertId(GetId(name));
}

void AttributeCollection::Remove(const std::string& name)
{
    if (myNames.erase(name))
        EraseId(GetId(name));
}

void AttributeCollection::AddAll(const AttributeCollection& other)
{
    for (const std::string& name : other.myNames)
        Add(name);
}

void AttributeCollection::RemoveAll(const AttributeCollection& other)
{
    if (&other == this)
    {
        // Removing a collection from itself would erase the set being walked.
        Reset();
        return;
    }
    for (const std::string& name : other.myNames)
        Remove(name);
}

void AttributeCollection::GetIntersection(const AttributeCollection& other)
{
    for (auto name = myNames.begin(); name != myNames.end();)
    {
        if (other.myNames.count(*name))
        {
            ++name;
            continue;
        }
        // The id goes first, because erasing the name destroys the string that the iterator refers
        // to.
        EraseId(GetId(*name));
        name = myNames.erase(name);
    }
}

void AttributeCollection::Reset()
{
    myNames.clear();
    myIds.clear();
}

bool AttributeCollection::Match(const AttributeCollection& other, int mode) const
{
    switch (mode)
    {
    case kMatchIntersect:
        // An empty other collection matches even an empty one here, so this test must come before
        // the next.
        if (other.myIds.empty())
            return true;
        if (myIds.empty())
            return false;
        return SharesAnyId(myIds, other.myIds);
    case kMatchSuperset:
        if (myIds.size() < other.myIds.size())
            return false;
        // Needs both ranges ascending, which InsertId ensures.
        return std::includes(myIds.begin(), myIds.end(), other.myIds.begin(), other.myIds.end());
    case kMatchDisjoint:
        if (myIds.empty() || other.myIds.empty())
            return true;
        return !SharesAnyId(myIds, other.myIds);
    default:
        return myIds == other.myIds;
    }
}

std::string AttributeCollection::ToString() const
{
    std::string text = "[";
    for (const std::string& name : myNames)
    {
        text += ' ';
        text += name;
    }
    text += " ]";
    return text;
}
