// MIDI output devices: the system's list (empty without a sequencer) and the recording list
// that stands in for devices in tests.
#include "Platform/Midi/Midi.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
TEST(MidiTest, WithoutASequencerThereAreNoDevices)
{
    if (std::filesystem::exists("/dev/snd/seq"))
        GTEST_SKIP() << "this machine has a sequencer";
    Midi::UseRecordingOutputs(-1);
    EXPECT_EQ(Midi::GetOutputCount(), 0);
    EXPECT_EQ(Midi::OpenOutput(0), Midi::kNoDevice);
    Midi::SendShortMessage(Midi::kNoDevice, 0x643C90u);
}

TEST(MidiTest, RecordingDevicesKeepWhatTheyAreSent)
{
    Midi::UseRecordingOutputs(3);
    EXPECT_EQ(Midi::GetOutputCount(), 3);
    EXPECT_EQ(Midi::OpenOutput(3), Midi::kNoDevice);
    EXPECT_EQ(Midi::OpenOutput(-1), Midi::kNoDevice);
    Midi::Handle second = Midi::OpenOutput(1);
    ASSERT_NE(second, Midi::kNoDevice);
    Midi::SendShortMessage(second, 0xAB643C90u);
    Midi::SendShortMessage(second + 100, 0x90u);
    EXPECT_EQ(Midi::RecordedMessages(1), std::vector<std::uint32_t>{0x643C90u}) << "the top byte is not sent";
    EXPECT_TRUE(Midi::RecordedMessages(0).empty());
    EXPECT_EQ(Midi::RecordedOpenings(1), 1);
    Midi::UseRecordingOutputs(-1);
    EXPECT_TRUE(Midi::RecordedMessages(1).empty());
}
} // namespace
