/*
 * Checks the reader and writer of settings text, then the loading of a video settings file into
 * Config variables. The video tests write a file under a temporary application-data folder, put a
 * Store in place as the current Config interface, call ReadVideoSettingsFile and read the
 * variables back. The Store has to exist before that call, since the results are looked up in it.
 */
#include "Core/File/Settings.h"
#include "Core/Foundation/Config.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using FileTest::TempDir;

namespace
{
// Installs itself as the current Config interface while it lives and puts the previous one back
// when destroyed, so nested ones must end in reverse order.
class Store : public Config::VariablesInterface
{
public:
    Store() : myPrevious(Config::ourCurrentInterface) { Config::ourCurrentInterface = this; }
    ~Store() override { Config::ourCurrentInterface = myPrevious; }
    VariantMap::Variant* GetVariable(const std::string& name) override { return myStore.Get(name); }
    void SetVariable(const std::string& name, const VariantMap::Variant& value) override
    {
        myStore.Set(name, value);
    }

    // A missing variable, or one that GetValue can't give as T, is recorded as a failure under its
    // name; the test goes on with a zero value.
    template <class T>
    T Get(const std::string& name)
    {
        T value{};
        VariantMap::Variant* variant = myStore.Get(name);
        EXPECT_TRUE(variant && variant->GetValue(value)) << name;
        return value;
    }

private:
    Config::VariableStore myStore;
    Config::VariablesInterface* myPrevious;
};

// Points the application-data folder at a temporary one for the test's life.
class VideoSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("XDG_DATA_HOME");
        myHadPrevious = previous != nullptr;
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        if (previous)
            myPrevious = previous;
        setenv("XDG_DATA_HOME", myDir.Path().c_str(), 1);
        std::filesystem::create_directories(myDir / "Tarvolin");
    }
    void TearDown() override
    {
        if (myHadPrevious)
            setenv("XDG_DATA_HOME", myPrevious.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    void WriteVideoFile(const std::string& content)
    {
        FileTest::WriteFile(myDir / "Tarvolin/video.cfg", content);
    }

    TempDir myDir;
    std::string myPrevious;
    // Tells an unset variable from one set to nothing, so that TearDown restores the right one of
    // the two.
    bool myHadPrevious = false;
};

// Returns the table even when reading fails, so a test can see which entries were kept before the
// error.
SettingsTable Read(const std::string& text, bool* result = nullptr)
{
    std::istringstream in(text);
    SettingsTable table;
    bool ok = ReadSettings(in, table);
    if (result)
        *result = ok;
    return table;
}
} // namespace

TEST(SettingsTest, ReaderFormats)
{
    bool ok = false;
    EXPECT_EQ(Read("\"a\" = 1\n\"b\" = 0.5 \"c\"=2", &ok), (SettingsTable{{"a", 1}, {"b", 0.5}, {"c", 2}}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Read("\"windowed\":1"), (SettingsTable{{"windowed", 1}}));
    // The later of two equal keys wins.
    EXPECT_EQ(Read("\"k\" = 1\n\"k\" = 3\n"), (SettingsTable{{"k", 3}}));
    EXPECT_EQ(Read("\"two words\n\" = -1e3"), (SettingsTable{{"two words\n", -1000}}));
    // A value that is no number ends the reading but still counts as success, and what follows is
    // dropped. Stray text where a quoted key should begin, or a missing value at the end, gives
    // failure; entries read earlier stay.
    EXPECT_EQ(Read("\"a\" = 1 \"b\" = x \"c\" = 3", &ok), (SettingsTable{{"a", 1}}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Read("\"a\" = 1 junk", &ok), (SettingsTable{{"a", 1}}));
    EXPECT_FALSE(ok);
    EXPECT_EQ(Read("\"a\" =", &ok), SettingsTable{});
    EXPECT_FALSE(ok);
    Read("", &ok);
    EXPECT_TRUE(ok);
    std::istringstream quoted("\"unterminated");
    EXPECT_EQ(ReadQuotedString(quoted), "unterminated");
    EXPECT_EQ(GetSetting(SettingsTable{{"a", 2}}, "a", 5), 2);
    EXPECT_EQ(GetSetting(SettingsTable{{"a", 2}}, "b", 5), 5);
}

TEST(SettingsTest, WriterPutsOneEntryALineInKeyOrder)
{
    std::ostringstream out;
    WriteSettings(out, SettingsTable{{"v_sync", 0}, {"resolution_x", 1024}, {"gamma", 0.5}});
    EXPECT_EQ(out.str(), "\"gamma\" = 0.5\n\"resolution_x\" = 1024\n\"v_sync\" = 0\n");
    EXPECT_EQ(Read(out.str()), (SettingsTable{{"v_sync", 0}, {"resolution_x", 1024}, {"gamma", 0.5}}));
}

TEST_F(VideoSettingsTest, DefaultsWhenMissingOrEmpty)
{
    // The missing file has to come first, because the file written in the second round stays in
    // the folder.
    for (bool present : {false, true})
    {
        if (present)
            WriteVideoFile("");
        Store store;
        ReadVideoSettingsFile("video.cfg");
        EXPECT_TRUE(store.Get<bool>("exclusive"));
        EXPECT_EQ(store.Get<double>("resolution_x"), 800);
        EXPECT_EQ(store.Get<double>("resolution_y"), 600);
        EXPECT_EQ(store.Get<int>("bit_depth"), 16);
        EXPECT_FALSE(store.Get<bool>("use_dx9"));
        EXPECT_FALSE(store.Get<bool>("v_sync"));
        EXPECT_FALSE(store.Get<bool>("stencil_shadows"));
        EXPECT_EQ(store.Get<double>("mesh_resolution"), 2.0);
    }
}

TEST_F(VideoSettingsTest, FileValuesBecomeVariables)
{
    struct Case
    {
        std::string myFile;
        bool myExclusive;
        int myBitDepth;
        double myMesh;
        bool myShadows;
    };
    // windowed is inverted into exclusive. bit_depth acts as a flag: 1 and 16 give 32 bits, 0
    // gives 16. quality 1 gives mesh 3.0, while 2 or no entry gives 2.0; shadow_quality 1 turns
    // the shadows on, 2 or no entry leaves them off.
    const Case cases[] = {
        {"\"windowed\" = 1\n\"bit_depth\" = 1\n\"shadow_quality\" = 1\n\"quality\" = 1\n", false, 32, 3.0,
         true},
        {"\"bit_depth\" = 16\n\"quality\" = 2\n\"shadow_quality\" = 2\n", true, 32, 2.0, false},
        {"\"windowed\" = 0 \"bit_depth\" = 0", true, 16, 2.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.myFile);
        WriteVideoFile(c.myFile);
        Store store;
        ReadVideoSettingsFile("video.cfg");
        EXPECT_EQ(store.Get<bool>("exclusive"), c.myExclusive);
        EXPECT_EQ(store.Get<int>("bit_depth"), c.myBitDepth);
        EXPECT_EQ(store.Get<double>("mesh_resolution"), c.myMesh);
        bool shadows = false;
        ASSERT_TRUE(store.GetVariable("stencil_shadows")->GetValue(shadows));
        EXPECT_EQ(shadows, c.myShadows);
    }
}

TEST_F(VideoSettingsTest, CrLfAndLfFilesReadTheSame)
{
    const std::string lines =
        "\"resolution_x\" = 1024\n\"resolution_y\" = 768\n\"v_sync\" = 1\n\"use_dx9\" = 1\n";
    std::string crlf;
    for (char c : lines)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& content : {lines, crlf})
    {
        WriteVideoFile(content);
        Store store;
        ReadVideoSettingsFile("video.cfg");
        EXPECT_EQ(store.Get<double>("resolution_x"), 1024);
        EXPECT_EQ(store.Get<double>("resolution_y"), 768);
        EXPECT_TRUE(store.Get<bool>("v_sync"));
        EXPECT_TRUE(store.Get<bool>("use_dx9"));
    }
}

TEST_F(VideoSettingsTest, NoStoreIsHarmless)
{
    WriteVideoFile("\"windowed\" = 1");
    // The pointer is global state, so it is put back for the tests that follow.
    Config::VariablesInterface* previous = Config::ourCurrentInterface;
    Config::ourCurrentInterface = nullptr;
    EXPECT_NO_THROW(ReadVideoSettingsFile("video.cfg"));
    Config::ourCurrentInterface = previous;
}
