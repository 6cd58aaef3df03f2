// MIDI output devices: how many there are, opening one, and sending it a short message
// (status and up to two data bytes). ALSA sequencer backend through RtMidi; without a
// sequencer the device list is empty. Failures are quiet: a device that does not open
// gives the null handle, and sending to it does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Midi
{
using Handle = int;
inline constexpr Handle kNoDevice = -1;

int GetOutputCount();
Handle OpenOutput(int index);
// The message packed as status | data1 << 8 | data2 << 16; the top byte is not sent.
void SendShortMessage(Handle output, std::uint32_t message);
// The bytes of the packed message that go out: its status and as many data bytes as the status
// calls for (0, 1 or 2), the count returned. 0 for what is no short message: a data byte in the
// status place, the start or end of a system-exclusive message, or a data byte needed by the
// status with its top bit set (a status byte there would begin another message on the line).
std::size_t ShortMessageBytes(std::uint32_t message, unsigned char bytes[3]);

// Test seam: a device list of count recording outputs replaces the system's until it is
// turned off with -1. Each opening of a device is one more handle to it.
void UseRecordingOutputs(int count);
// The messages each recording device received, in order, and how often it was opened.
std::vector<std::uint32_t> RecordedMessages(int device);
int RecordedOpenings(int device);
} // namespace Midi
