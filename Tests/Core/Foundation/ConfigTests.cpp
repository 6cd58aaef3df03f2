/*
 * Checks typed configuration reads and writes, which all go through the one store that
 * Config::ourCurrentInterface points to. A read gives the stored value only when its type is the
 * one asked for, and otherwise the caller's default; the bool read is the exception and also
 * accepts a double. A test that needs storage first makes a CurrentStore, then uses the free
 * functions, and compares what comes back with a default chosen to differ from the expected
 * result. The tests on counted pointers watch the reference count instead, since a stored value
 * holds a reference of its own.
 */
#include "Core/Foundation/Config.h"
#include "Core/Foundation/GCPtr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{
// A plain store made current for the length of a test.
struct CurrentStore : Config::VariablesInterface
{
    // The pointer is process-wide and the destructor sets it to null without restoring an earlier
    // one, so only one CurrentStore should live at a time.
    CurrentStore() { Config::ourCurrentInterface = this; }
    ~CurrentStore() override { Config::ourCurrentInterface = nullptr; }
    VariantMap::Variant* GetVariable(const std::string& name) override { return myStore.Get(name); }
    void SetVariable(const std::string& name, const VariantMap::Variant& value) override
    {
        myStore.Set(name, value);
    }
    Config::VariableStore myStore;
};

struct Counted : GCObject
{
};
} // namespace

TEST(ConfigTest, BoolReadsAcceptNumbers)
{
    CurrentStore store;
    struct Case
    {
        double number;
        bool expected;
    };
    // NaN must read as false although NaN != 0.0 is true in C++, so a bare comparison with zero
    // would not meet this table.
    for (Case test : {Case{1.0, true}, Case{0.0, false}, Case{-2.5, true},
                      Case{std::numeric_limits<double>::quiet_NaN(), false}})
    {
        SetConfigDouble("use_dx9", test.number);
        // The default is the opposite of the expected value, so a read that fell back to it would
        // fail.
        EXPECT_EQ(GetConfigBool("use_dx9", !test.expected), test.expected) << test.number;
    }
}

TEST(ConfigTest, ReadsOfAnotherTypeGiveTheDefault)
{
    CurrentStore store;
    Config::SetValue<std::string>("texture_path", "Textures");
    // Both defaults are tried, since a read that returned a fixed true or false would pass one of
    // the two.
    EXPECT_TRUE(GetConfigBool("texture_path", true));
    EXPECT_FALSE(GetConfigBool("texture_path", false));
    EXPECT_EQ(Config::GetValue<int>("texture_path", 7), 7);

    SetConfigBool("texture_path", true); // a set may change the type
    EXPECT_EQ(GetConfigString("texture_path", "fallback"), "fallback");
    EXPECT_TRUE(GetConfigBool("texture_path", false));

    SetConfigDouble("gravity", 9.81);
    EXPECT_EQ(GetConfigString("gravity", ""), "");
    EXPECT_EQ(Config::GetValue<float>("gravity", 1.0f), 1.0f) << "no conversion between number types";
    EXPECT_EQ(Config::GetValue<double>("gravity", 0.0), 9.81);
}

TEST(ConfigTest, WithoutAStoreWritesDoNothingAndReadsDefault)
{
    // Set here as well, so the test does not depend on which test ran before it.
    Config::ourCurrentInterface = nullptr;
    SetConfigBool("flag", true);
    SetConfigDouble("number", 2.0);
    EXPECT_FALSE(GetConfigBool("flag", false));
    EXPECT_EQ(Config::GetValue<double>("number", 5.0), 5.0);
    EXPECT_EQ(GetConfigString("name", "default"), "default");
}

TEST(ConfigTest, UnsetNamesAreNullAndNamesAreCaseSensitive)
{
    CurrentStore store;
    EXPECT_EQ(store.GetVariable("never_set"), nullptr);
    SetConfigBool("Studio_Mode", true);
    EXPECT_EQ(store.GetVariable("studio_mode"), nullptr);
}

TEST(ConfigTest, StoredCountedPointersKeepTheirObjectUntilReplaced)
{
    CurrentStore store;
    GCPtr<Counted> agent(new Counted);
    Config::SetValue<GCPtr<Counted>>("chosen_agent", agent);
    // One reference is held by agent and one by the copy in the store.
    EXPECT_EQ(agent.GetRefBlock()->myCount, 2u);
    GCPtr<Counted> readBack = Config::GetValue<GCPtr<Counted>>("chosen_agent", GCPtr<Counted>());
    EXPECT_TRUE(readBack == agent);
    // Dropped before the store's copy is replaced, so the last count shows agent alone: 3 with
    // readBack, 2 after this line, 1 after the double takes the name.
    readBack.Reset();
    Config::SetValue<double>("chosen_agent", 1.0);
    EXPECT_EQ(agent.GetRefBlock()->myCount, 1u);
}

TEST(ConfigTest, VariantsCloneTheirValues)
{
    VariantMap::NonVariant<std::string> original("text");
    // The caller owns what Clone returns.
    std::unique_ptr<VariantMap::Variant> copy(original.Clone());
    original.myValue = "changed";
    std::string out;
    ASSERT_TRUE(copy->GetValue(out));
    EXPECT_EQ(out, "text");
    bool flag = true;
    // The variant holds a string, so the conversion reports failure; flag starts as true so that a
    // write of false would show.
    EXPECT_FALSE(VariantMap::DoubleToBool(original, flag));
    EXPECT_TRUE(flag) << "left unchanged";
}

TEST(ConfigTest, SettingANameAgainLeavesOnlyTheNewValueOfEitherType)
{
    // The values are held through the base class so that one table can mix types. The unique_ptr
    // members make a case movable but not copyable, which is why the loop below takes it by
    // reference.
    struct SetAgainCase
    {
        const char* myName;
        std::unique_ptr<VariantMap::Variant> myFirst;
        std::unique_ptr<VariantMap::Variant> mySecond;
        double myNumber; // NaN: a number read gives the default
        // Null means that a text read gives the default.
        const char* myText;
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    SetAgainCase cases[] = {
        {"number then number", std::make_unique<VariantMap::NonVariant<double>>(1.5),
         std::make_unique<VariantMap::NonVariant<double>>(2.5), 2.5, nullptr},
        {"number then text", std::make_unique<VariantMap::NonVariant<double>>(1.5),
         std::make_unique<VariantMap::NonVariant<std::string>>("two"), none, "two"},
        {"text then number", std::make_unique<VariantMap::NonVariant<std::string>>("one"),
         std::make_unique<VariantMap::NonVariant<double>>(3.0), 3.0, nullptr},
        {"text then text", std::make_unique<VariantMap::NonVariant<std::string>>("one"),
         std::make_unique<VariantMap::NonVariant<std::string>>("three"), none, "three"},
    };
    for (const SetAgainCase& entry : cases)
    {
        CurrentStore store;
        store.SetVariable("value", *entry.myFirst);
        store.SetVariable("value", *entry.mySecond);
        // Both types are read whatever was set last, so an older value that survived under the
        // other type would show. For "number then text" the number read must give -1.0 and the
        // text read "two".
        const double number = Config::GetValue<double>("value", -1.0);
        const std::string text = Config::GetValue<std::string>("value", "default");
        // NaN never equals itself, so the marker has to be found with isnan.
        if (std::isnan(entry.myNumber))
            EXPECT_EQ(number, -1.0) << entry.myName;
        else
            EXPECT_EQ(number, entry.myNumber) << entry.myName;
        EXPECT_EQ(text, entry.myText ? entry.myText : "default") << entry.myName;
        // A value set from itself stays as it was.
        store.SetVariable("value", *store.GetVariable("value"));
        // The value passed in was a reference into the store itself, so a set that destroyed the
        // old value before copying the new one would read a dead object.
        EXPECT_EQ(Config::GetValue<std::string>("value", "default"), text) << entry.myName;
    }
}

TEST(ConfigTest, ACountedPointerSetOverAnotherReleasesTheOneBefore)
{
    CurrentStore store;
    GCPtr<Counted> first(new Counted);
    GCPtr<Counted> second(new Counted);
    Config::SetValue<GCPtr<Counted>>("chosen_agent", first);
    Config::SetValue<GCPtr<Counted>>("chosen_agent", second);
    EXPECT_EQ(first.GetRefBlock()->myCount, 1u);
    EXPECT_EQ(second.GetRefBlock()->myCount, 2u);
    // The temporaries made here are gone at the end of the statement, so they do not disturb the
    // count checked below.
    EXPECT_TRUE(Config::GetValue<GCPtr<Counted>>("chosen_agent", GCPtr<Counted>()) == second);
    // The same pointer again counts once.
    Config::SetValue<GCPtr<Counted>>("chosen_agent", second);
    EXPECT_EQ(second.GetRefBlock()->myCount, 2u);
}
