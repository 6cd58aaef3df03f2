// The mode list from SDL, on SDL's display-less drivers.
#include "Vidtuner/SdlVideoModes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Starts the real SDL video system on a driver chosen through SDL_VIDEODRIVER, so no display is
// needed. SetUp remembers the variable and TearDown writes the remembered value back after a test
// has changed it. The last test needs none of this, as it checks a plain conversion of bit counts.
class SdlVideoModesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("SDL_VIDEODRIVER");
        myPrevious = previous ? previous : "";
    }
    void TearDown() override { setenv("SDL_VIDEODRIVER", myPrevious.c_str(), 1); }

    std::string myPrevious;
};

TEST_F(SdlVideoModesTest, TheDummyDisplayOffersItsTrueColourModeFullScreen)
{
    // SDL reads the variable when its video system starts, so it has to be set before Start.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlVideoModes modes;
    EXPECT_TRUE(modes.GetModes().empty()) << "nothing is listed before the start";
    ASSERT_TRUE(modes.Start()) << modes.GetError();
    std::vector<VideoMode> listed = modes.GetModes();
    // Stops the test here if the list is empty, since the lines below read its first entry.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].myWidth, 1024);
    EXPECT_EQ(listed[0].myHeight, 768);
    EXPECT_EQ(listed[0].myDepth, 32);
    EXPECT_TRUE(listed[0].myFullScreen);
    modes.Stop();
    EXPECT_TRUE(modes.GetModes().empty());
    EXPECT_TRUE(modes.Start()) << "a stopped system starts again";
}

TEST_F(SdlVideoModesTest, AVideoSystemThatCannotStartSaysWhy)
{
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    SdlVideoModes modes;
    EXPECT_FALSE(modes.Start());
    EXPECT_FALSE(modes.GetError().empty());
    EXPECT_TRUE(modes.GetModes().empty());
}

TEST(ColourDepthTest, TrueColourIs32AndHighColour16)
{
    // Each pair holds the bits and the expected depth: 24 is raised to 32 and 15 to 16, while 8
    // stays as it is.
    const int cases[][2] = {{32, 32}, {24, 32}, {16, 16}, {15, 16}, {8, 8}};
    for (const auto& [bits, depth] : cases)
        EXPECT_EQ(ColourDepthOf(bits), depth) << bits;
}
} // namespace
