// The Sound library's argument checks, and the wave files its back end plays.
#include "InputTestSupport.h"

#include "Core/Foundation/ErrorRepeats.h"

#include "Core/File/FileSystem.h"
#include "Platform/Sound/Sound.h"
#include "Vozeru/Components/Sound.h"
#include "Vozeru/Components/SoundComponent.h"
#include "Vozeru/Components/WaveFile.h"

#include <cstdint>

namespace
{
// Checks the script-side Sound calls and the wave parser. The fixture tests run script text in an
// agent that embeds the component, then look at the script error, the returned value and the
// recorded traces. SetUp has to register the component before it defines the class that embeds it,
// and picks the null device before sound is initialised. The parser tests need no agent: Wave
// builds a file in memory, and good or damaged bytes go straight to ParseWave.
SoundComponent& ourSound = *new SoundComponent;
// SetUp registers this one instance for each test, so the handle lives at file scope and not in
// the fixture.
const GCPtr<ScriptHandlerBase> ourSoundHandle(&ourSound);

// RIFF numbers are little-endian. Shifting gives that order on any host: 8000 is 0x1F40 and goes
// out as 40 1F 00 00.
void Put32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out += static_cast<char>(value >> (8 * i));
}

void Put16(std::string& out, std::uint16_t value)
{
    out += static_cast<char>(value);
    out += static_cast<char>(value >> 8);
}

// A RIFF wave file: the format chunk (PCM unless told otherwise), then the data chunk.
std::string Wave(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate, const std::string& samples,
                 std::uint16_t format = 1)
{
    std::string body = "WAVE";
    body += "fmt ";
    // The length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    Put32(body, 16);
    Put16(body, format);
    Put16(body, channels);
    Put32(body, rate);
    // Bytes per second, then bytes per frame: mono 16-bit sound at 8000 Hz gives 16000 and 2.
    Put32(body, rate * channels * bits / 8);
    Put16(body, static_cast<std::uint16_t>(channels * bits / 8));
    Put16(body, bits);
    body += "data";
    Put32(body, static_cast<std::uint32_t>(samples.size()));
    body += samples;
    std::string file = "RIFF";
    // The RIFF size leaves out its own eight-byte header, so it is 36 plus the sample bytes.
    Put32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

class SoundLibraryTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        myManager->RegisterComponent(ourSoundHandle);
        ASSERT_TRUE(Define(myManager, "#Player specializes Agent embeds Sound\n"));
        myPlayer.DynamicCast(myManager->CreateAgent("Player"));
        ASSERT_TRUE(myPlayer.IsValid());
        Config::SetValue<std::string>("sound_device", Sound::kNullDevice);
        InitialiseSound(nullptr);
    }
    void TearDown() override
    {
        // Sound is shut down while the player and its manager still exist, the reverse of the
        // set-up order.
        ShutdownSound();
        myPlayer.Reset();
        InputTest::TearDown();
    }

    GCPtr<ContainerAgent> myPlayer;
};

TEST_F(SoundLibraryTest, PlayAndStreamTakeOneStringAndNeverFail)
{
    // 800 bytes are 400 samples of 16 bits, a twentieth of a second of silence at 8000 Hz.
    WritePlain("sounds/beep.wav", Wave(1, 16, 8000, std::string(800, '\0')));
    // Only this folder is readable: absent.wav passes the path check and fails on opening, while
    // elsewhere.wav is refused by the check itself.
    FileSystem::AddValidReadPath(Path("sounds"));
    struct Case
    {
        std::string myScript;
        const char* myError;
        // A trace the call leaves (a sound that cannot be played is traced, never raised); the
        // path check's message is cut short after long paths.
        std::string myTrace;
    };
    // Cases without a trace must stay ahead of those that leave one. Traces gather over the loop,
    // and an empty myTrace demands that no "Sound: " trace exists yet.
    const Case cases[] = {
        {"Sound.Play()", "Invalid number of arguments, 1 expected, 0 got.", ""},
        {"Sound.Stream()", "Invalid number of arguments, 1 expected, 0 got.", ""},
        {"Sound.Play('a', 'b')", "Invalid number of arguments, 1 expected, 2 got.", ""},
        {"Sound.Play(5)", "Invalid argument 1.", ""},
        {"Sound.Stream(nil)", "Invalid argument 1.", ""},
        {"Sound.Play({})", "Invalid argument 1.", ""},
        {"r = Sound.Play('" + Path("sounds/beep.wav") + "')", "(no error)", ""},
        {"r = Sound.Stream('" + Path("sounds/beep.wav") + "')", "(no error)", ""},
        {"r = Sound.Play('" + Path("sounds/absent.wav") + "')", "(no error)",
         "Sound: could not play " + Path("sounds/absent.wav") + ": Can't open sound file"},
        {"r = Sound.Play('" + Path("elsewhere.wav") + "')", "(no error)",
         "Sound: Invalid source " + Path("elsewhere.wav").substr(0, 20)},
        {"r = Sound.Stream('" + Path("sounds/../elsewhere.wav") + "')", "(no error)",
         "Sound: Invalid source " + Path("sounds").substr(0, 20)},
    };
    for (const Case& each : cases)
    {
        EXPECT_EQ(ErrorOf(myPlayer, each.myScript), each.myError) << each.myScript;
        EXPECT_EQ(Global(GCPtr<VM>(myPlayer), "r"), "nil") << "no value comes back";
        if (each.myTrace.empty())
            EXPECT_FALSE(myTraces.Has("Sound: ")) << each.myScript;
        else
            EXPECT_TRUE(myTraces.Has(each.myTrace)) << each.myScript;
    }
    EXPECT_GE(Sound::PlayingCount(), 1) << "the sound is heard";
}

// A script that plays a sound it may not reach at every tick: the refusal is traced the first
// time and then at the 10th, 100th, ... time, with the count.
TEST_F(SoundLibraryTest, ARefusalRepeatedIsTracedOnceAndThenWithItsCount)
{
    // The switch outlives the call, so it is turned off again straight after the script.
    ErrorRepeats::HoldBack(true);
    // 200 refusals pass the marks at 1, 10 and 100 but not 1000, hence three traces.
    std::string script = "for i = 1, 200 do Sound.Play('" + Path("elsewhere.wav") + "') end";
    EXPECT_EQ(ErrorOf(myPlayer, script), "(no error)");
    ErrorRepeats::HoldBack(false);
    EXPECT_EQ(myTraces.Count("Sound: "), 3) << "the first, the 10th and the 100th";
    EXPECT_TRUE(myTraces.Has("Sound: refused 10 times so far: Invalid source "));
    EXPECT_TRUE(myTraces.Has("Sound: refused 100 times so far: Invalid source "));
}

TEST(WaveFileTest, PcmFilesAreReadAndDamagedOnesRefused)
{
    // A stereo 16-bit frame takes 4 bytes, so 10 bytes hold two whole frames and 2 bytes over.
    Sound::PcmSound sound = ParseWave(Wave(2, 16, 22050, std::string(10, 'x')), "two.wav");
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.bitsPerSample, 16);
    EXPECT_EQ(sound.sampleRate, 22050);
    EXPECT_EQ(sound.samples.size(), 8u) << "a part sample at the end is left out";

    std::string valid = Wave(1, 8, 11025, "abcd");
    std::string bigData = valid;
    // Byte 40 is the low byte of the data chunk's size, after 36 bytes of header and format and
    // the four letters "data". The size goes from 4 to 127 with only 4 bytes present.
    bigData[40] = '\x7F';
    // The cuts depend on the layout: 30 bytes end inside the format fields, 36 end just after
    // them, before any data chunk. The three bytes of "NoSamples" are less than one 4-byte frame.
    const struct
    {
        const char* myName;
        std::string myBytes;
        const char* myError;
    } cases[] = {
        {"Empty", "", "not a RIFF wave file"},
        {"NotWave", "RIFF\x04\0\0\0AVI ", "not a RIFF wave file"},
        {"Compressed", Wave(1, 16, 8000, "ab", 2), "format 2 is not uncompressed PCM"},
        {"ThreeChannels", Wave(3, 16, 8000, "abcdef"), "3 channels of 16 bits"},
        {"NoRate", Wave(1, 8, 0, "ab"), "at 0 Hz"},
        {"Oversized", bigData, "claims"},
        {"Truncated", valid.substr(0, 30), "claims"},
        {"NoSamples", Wave(2, 16, 8000, "abc"), "holds no samples"},
        {"NoData", valid.substr(0, 36), "has no samples"},
    };
    for (const auto& each : cases)
        EXPECT_NE(Testing::MessageOf([&] { ParseWave(each.myBytes, "bad.wav"); }).find(each.myError),
                  std::string::npos)
            << each.myName << ": " << Testing::MessageOf([&] { ParseWave(each.myBytes, "bad.wav"); });
}
} // namespace
