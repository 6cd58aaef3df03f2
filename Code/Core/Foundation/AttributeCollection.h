// A set of string tags, interned so that set comparisons work on integers. Used for
// agent classifiers and properties, trace channels and filters, and contact attributes.
#pragma once

#include <set>
#include <string>
#include <vector>

class AttributeCollection
{
public:
    enum MatchMode
    {
        kMatchEqual = 1,
        kMatchIntersect = 2,
        kMatchSuperset = 3,
        kMatchDisjoint = 4,
    };

    AttributeCollection() = default;

    // The tag's run-wide id; a new tag is entered with the next id (the first is 1).
    static int GetId(const std::string& name);

    void Add(const std::string& name);
    AttributeCollection& operator+=(const std::string& name)
    {
        Add(name);
        return *this;
    }
    void Remove(const std::string& name);
    void AddAll(const AttributeCollection& other);
    void RemoveAll(const AttributeCollection& other);
    // Keeps only the tags that the other collection also holds.
    void GetIntersection(const AttributeCollection& other);
    void Reset();

    const std::set<std::string>& GetNames() const { return myNames; }
    bool IsEmpty() const { return myIds.empty(); }
    bool Contains(const std::string& name) const { return myNames.count(name) != 0; }

    bool operator==(const AttributeCollection& other) const { return myIds == other.myIds; }
    bool operator!=(const AttributeCollection& other) const { return !(*this == other); }

    // Mode 2 intersect, 3 superset (this holds all of other), 4 disjoint, anything else
    // equal. A subset test is a superset test with the operands exchanged.
    bool Match(const AttributeCollection& other, int mode) const;

    // "[ a b ]"; an empty collection gives "[ ]".
    std::string ToString() const;

private:
    void InsertId(int id);
    void EraseId(int id);

    std::set<std::string> myNames;
    std::vector<int> myIds; // ascending: the ids of exactly the tags in myNames
};
