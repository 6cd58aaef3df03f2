// Fuzzed MIDI messages, three bytes each as Input.SendMidi gives them: each is packed and sent to
// the recording devices, and what a real device would be sent is one whole short message (a
// status and the data bytes it calls for, each below 0x80) or nothing.
#include "Platform/Midi/Midi.h"
#include "Vozeru/Components/MidiOutput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
constexpr int kDevices = 2;

// The data bytes that a status calls for.
std::size_t DataBytes(unsigned char status)
{
    if (status >= 0xF8 || status == 0xF6 || status == 0xF4 || status == 0xF5)
        return 0;
    if ((status & 0xE0) == 0xC0 || status == 0xF1 || status == 0xF3)
        return 1;
    return 2;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Midi::UseRecordingOutputs(kDevices);
    OpenMidiOutputs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t sent = Midi::RecordedMessages(0).size();
    for (std::size_t at = 0; at + 3 <= size; at += 3)
    {
        SendMidiMessage(data[at], data[at + 1], data[at + 2]);
        std::uint32_t packed = data[at] | static_cast<std::uint32_t>(data[at + 1]) << 8 |
                               static_cast<std::uint32_t>(data[at + 2]) << 16;
        if (Midi::RecordedMessages(kDevices - 1).back() != packed)
            std::abort();
        unsigned char bytes[3];
        std::size_t length = Midi::ShortMessageBytes(packed | 0xAB000000u, bytes);
        if (length == 0)
            continue;
        unsigned char status = bytes[0];
        if (status < 0x80 || status == 0xF0 || status == 0xF7 || length != 1 + DataBytes(status))
            std::abort();
        for (std::size_t i = 1; i < length; i++)
            if (bytes[i] >= 0x80 || bytes[i] != data[at + i])
                std::abort();
    }
    if (Midi::RecordedMessages(0).size() != sent + size / 3)
        std::abort();
    // The recordings would grow without end over a run, and each look at them copies them.
    if (sent > 1000)
    {
        Midi::UseRecordingOutputs(kDevices);
        ForgetMidiOutputs();
        OpenMidiOutputs();
    }
    return 0;
}
