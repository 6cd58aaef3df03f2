// The OpenAL sound output, on its null device.
#include "Platform/Sound/Sound.h"

#include <gtest/gtest.h>

namespace
{
// Opens the null device afresh for each test, so no sound hardware is needed and no sound from one
// test counts in the next.
class SoundOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(Sound::Open(Sound::kNullDevice, error)) << error;
    }
    void TearDown() override { Sound::Close(); }
};

TEST_F(SoundOutputTest, WholeSamplesPlayAndOthersAreRefused)
{
    Sound::PcmSound tone;
    // Channels, bits and rate stay at their defaults, for which 2000 bytes are whole samples.
    tone.samples.assign(2000, 0x10);
    std::string error;
    EXPECT_TRUE(Sound::Play(tone, error)) << error;

    // One sample for all channels takes channels * bits / 8 bytes: 2 * 16 / 8 = 4, and 6 is no
    // multiple of that. The 12 bytes of the first two rows would divide evenly, by 6 and by 3, so
    // only the format can be refused there. No data and a rate of 0 count as no whole samples too.
    const struct
    {
        int myChannels;
        int myBits;
        int myRate;
        std::size_t myBytes;
        const char* myError;
    } cases[] = {{3, 16, 22050, 12, "unsupported sample format"},
                 {1, 24, 22050, 12, "unsupported sample format"},
                 {2, 16, 22050, 6, "no whole samples"},
                 {1, 8, 22050, 0, "no whole samples"},
                 {1, 8, 0, 8, "no whole samples"}};
    for (const auto& each : cases)
    {
        Sound::PcmSound sound;
        sound.channels = each.myChannels;
        sound.bitsPerSample = each.myBits;
        sound.sampleRate = each.myRate;
        sound.samples.assign(each.myBytes, 0);
        EXPECT_FALSE(Sound::Play(sound, error));
        EXPECT_NE(error.find(each.myError), std::string::npos) << error;
    }
}

TEST_F(SoundOutputTest, AtMostSoManySoundsPlayAtOnce)
{
    Sound::PcmSound longTone;
    longTone.sampleRate = 8000;
    // 160000 bytes, ten seconds at two bytes a sample, so that no sound ends and frees its place
    // while the loop is still filling them.
    longTone.samples.assign(8000 * 2 * 10, 0);
    std::string error;
    for (int i = 0; i < Sound::kMaxPlaying; i++)
        ASSERT_TRUE(Sound::Play(longTone, error)) << i << ": " << error;
    EXPECT_FALSE(Sound::Play(longTone, error));
    EXPECT_NE(error.find("too many"), std::string::npos);
    // TearDown closes again after this, so Close has to bear being called twice.
    Sound::Close();
    EXPECT_FALSE(Sound::Play(longTone, error)) << "nothing plays once the device is closed";
    EXPECT_EQ(Sound::PlayingCount(), 0);
}
} // namespace
