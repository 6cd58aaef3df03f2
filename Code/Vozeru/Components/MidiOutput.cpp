/*
 * Keeps a process-wide table of open MIDI devices and sends each short message to its first
 * ourOutputCount entries, so nothing is sent until OpenMidiOutputs has run.
 */
#include "Vozeru/Components/MidiOutput.h"

#include "Platform/Midi/Midi.h"

#include <algorithm>

namespace
{
Midi::Handle ourOutputs[kMaxMidiOutputs];
int ourOutputCount = 0;
} // namespace

void OpenMidiOutputs()
{
    int count = std::min(Midi::GetOutputCount(), kMaxMidiOutputs);
    for (int i = ourOutputCount; i < count; i++)
        ourOutputs[i] = Midi::OpenOutput(i);
    // The larger count wins, so handles already opened stay in use when fewer devices are reported
    // later.
    ourOutputCount = std::max(ourOutputCount, count);
}

void SendMidiMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    // Status takes the lowest byte: 0x90, 0x3C, 0x7F packs to 0x007F3C90.
    std::uint32_t message = static_cast<std::uint32_t>(status) | static_cast<std::uint32_t>(data1) << 8 |
                            static_cast<std::uint32_t>(data2) << 16;
    for (int i = 0; i < ourOutputCount; i++)
        Midi::SendShortMessage(ourOutputs[i], message);
}

int GetMidiOutputCount()
{
    return ourOutputCount;
}

void ForgetMidiOutputs()
{
    ourOutputCount = 0;
}
