/*
 * Checks AttributeCollection as a set of interned names: its text form, the ids behind the names,
 * the Match modes and the operations that change a collection in place. Tags builds most of the
 * collections from lists of names, and the Match cases run as one parameterised test over a table.
 */
#include "Core/Foundation/AttributeCollection.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
AttributeCollection Tags(const std::vector<const char*>& names)
{
    AttributeCollection collection;
    for (const char* name : names)
        collection += name;
    return collection;
}
} // namespace

TEST(AttributeCollectionTest, TextFormIsSortedAndBracketed)
{
    EXPECT_EQ(Tags({"b", "a"}).ToString(), "[ a b ]");
    EXPECT_EQ(Tags({"engine", "error"}).ToString(), "[ engine error ]");
    AttributeCollection single = Tags({"only"});
    single.Remove("only");
    EXPECT_EQ(single.ToString(), "[ ]");
    EXPECT_TRUE(single.IsEmpty());
}

TEST(AttributeCollectionTest, IdsAreStableForTheRunAndCaseSensitive)
{
    int first = AttributeCollection::GetId("interned-first");
    int second = AttributeCollection::GetId("interned-second");
    // New names get ids in sequence, so this holds only while neither name was used earlier in the
    // process outside this test.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(AttributeCollection::GetId("interned-first"), first);
    EXPECT_NE(AttributeCollection::GetId("Engine"), AttributeCollection::GetId("engine"));

    AttributeCollection removed = Tags({"kept-after-removal"});
    int id = AttributeCollection::GetId("kept-after-removal");
    removed.Remove("kept-after-removal");
    // Removing a name from a collection does not give its id back.
    EXPECT_EQ(AttributeCollection::GetId("kept-after-removal"), id);
}

struct MatchCase
{
    std::vector<const char*> self;
    std::vector<const char*> other;
    int mode;
    bool expected;
};

class AttributeMatchTest : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(AttributeMatchTest, Matches)
{
    const MatchCase& test = GetParam();
    EXPECT_EQ(Tags(test.self).Match(Tags(test.other), test.mode), test.expected)
        << Tags(test.self).ToString() << " mode " << test.mode << " " << Tags(test.other).ToString();
}

// Empty sets are the cases to watch. In mode 2 an empty other matches both a filled and an empty
// self, while an empty self fails against a filled other. In mode 3 an empty other is contained in
// any self, and in mode 4 an empty set on either side shares nothing and so matches.
INSTANTIATE_TEST_SUITE_P(Modes, AttributeMatchTest,
                         ::testing::Values(
                             // intersect
                             MatchCase{{"a"}, {}, 2, true}, MatchCase{{}, {"a"}, 2, false},
                             MatchCase{{"a"}, {"a", "b"}, 2, true}, MatchCase{{"a"}, {"b"}, 2, false},
                             MatchCase{{}, {}, 2, true},
                             // superset
                             MatchCase{{"a", "b"}, {"a"}, 3, true}, MatchCase{{"a"}, {"a", "b"}, 3, false},
                             MatchCase{{}, {}, 3, true}, MatchCase{{"a"}, {}, 3, true},
                             MatchCase{{"a", "c"}, {"a", "b"}, 3, false},
                             // disjoint
                             MatchCase{{"a"}, {"b"}, 4, true}, MatchCase{{"a", "b"}, {"b"}, 4, false},
                             MatchCase{{}, {"a"}, 4, true}, MatchCase{{"a"}, {}, 4, true},
                             // equal, and any other mode value
                             MatchCase{{"a", "b"}, {"b", "a"}, 1, true},
                             MatchCase{{"a"}, {"a", "b"}, 1, false}, MatchCase{{"a"}, {"a"}, 0, true},
                             MatchCase{{"a"}, {"b"}, 7, false}));

TEST(AttributeCollectionTest, SetOperations)
{
    AttributeCollection built;
    built.Add("a");
    built.Add("b");
    // Adding a name twice keeps one copy, so this equals the set merged in the other order below.
    built.Add("a");
    AttributeCollection merged = Tags({"b"});
    merged.AddAll(Tags({"a"}));
    EXPECT_TRUE(built == merged);

    AttributeCollection difference = Tags({"a", "b", "c"});
    difference.RemoveAll(Tags({"b", "z"}));
    EXPECT_EQ(difference.ToString(), "[ a c ]");

    AttributeCollection intersection = Tags({"a", "b", "c"});
    intersection.GetIntersection(Tags({"c", "a", "y"}));
    EXPECT_EQ(intersection.ToString(), "[ a c ]");
    EXPECT_TRUE(intersection == Tags({"a", "c"}));

    // The argument is the collection itself, so each operation must cope with its source changing
    // while it reads; RemoveAll must still leave nothing.
    AttributeCollection self = Tags({"a", "b"});
    self.AddAll(self);
    self.GetIntersection(self);
    EXPECT_EQ(self.ToString(), "[ a b ]");
    self.RemoveAll(self);
    EXPECT_TRUE(self.IsEmpty());

    intersection.Reset();
    EXPECT_TRUE(intersection == AttributeCollection());
}
