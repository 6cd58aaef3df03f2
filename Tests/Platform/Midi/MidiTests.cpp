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
// What goes out for a packed message: the status and the data bytes it calls for, or nothing
// when that would be no one whole message. Data bytes with the top bit set (found by fuzzing)
// would be taken on the line for the status of another message.
TEST(MidiTest, OnlyWholeShortMessagesGoOut)
{
    const struct
    {
        std::uint32_t myMessage;
        std::size_t myLength;
    } cases[] = {
        {0xAB643C90u, 3},                   // note on; the top byte is never sent
        {0x000005C0u, 2},                   // program change: one data byte, the second ignored
        {0x00FF05C0u, 2}, {0x00000FF8u, 1}, // timing clock: the status alone
        {0x002010F2u, 3},                   // song position: two data bytes
        {0x0000003Cu, 0},                   // a data byte where the status belongs
        {0x00007EF0u, 0},                   // system exclusive is no short message
        {0x00C83C90u, 0},                   // a velocity of 200
        {0x00648090u, 0}, {0x000080C0u, 0},
    };
    for (const auto& test : cases)
    {
        unsigned char bytes[3] = {};
        EXPECT_EQ(Midi::ShortMessageBytes(test.myMessage, bytes), test.myLength)
            << std::hex << test.myMessage;
        if (test.myLength > 0)
        {
            EXPECT_EQ(bytes[0], test.myMessage & 0xFF);
        }
    }
}
} // namespace
