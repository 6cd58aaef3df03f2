/*
 * Sends short MIDI messages to numbered output devices, either the system's through RtMidi or a
 * list of recording devices held in memory. The recording count decides which list is counted and
 * opened from. Each opened output is kept in a table under its handle, and sending looks the
 * handle up there, so an unknown handle is ignored. A message for a real port is first cut to the
 * length its status calls for, while a recording device stores the packed value.
 */
#include "Platform/Midi/Midi.h"

#include <rtmidi/RtMidi.h>

#include <filesystem>
#include <map>
#include <memory>

namespace Midi
{
namespace
{
struct Recording
{
    int myOpenings = 0;
    std::vector<std::uint32_t> myMessages;
};

// An open output. A null port marks a recording device, and sending tells the two kinds apart by
// that alone.
struct Output
{
    int myDevice = -1;
    std::unique_ptr<RtMidiOut> myPort;
};

const char kSequencerDevice[] = "/dev/snd/seq";

// -1 while the system's devices are in use; 0 or more is the length of the recording list, so 0
// stands for a list with no devices.
int ourRecordingCount = -1;
std::vector<Recording> ourRecordings;
std::map<Handle, Output> ourOutputs;
Handle ourNextHandle = 0;

// One client for the device list; null when there is no sequencer to ask.
RtMidiOut* Lister()
{
    static std::unique_ptr<RtMidiOut> ourLister;
    static bool ourTried = false;
    if (!ourTried)
    {
        // Set before the attempt, so a failed one is not repeated and later calls keep returning
        // null.
        ourTried = true;
        // Without the sequencer device RtMidi would only fail, after saying so on the error
        // stream.
        std::error_code ignored;
        if (!std::filesystem::exists(kSequencerDevice, ignored))
            return nullptr;
        try
        {
            ourLister = std::make_unique<RtMidiOut>(RtMidi::UNSPECIFIED, "Wendax");
            // RtMidi reports its own failures on the standard error stream unless told not to.
            ourLister->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {});
        }
        catch (const RtMidiError&)
        {
            ourLister.reset();
        }
    }
    return ourLister.get();
}
// A short message is as long as its status says; 0 for what is no short message (a data byte
// in the status place, or the start or end of a system-exclusive message).
std::size_t ShortMessageLength(unsigned char status)
{
    if (status < 0x80 || status == 0xF0 || status == 0xF7)
        return 0;
    // Statuses 0xC0 to 0xDF carry one data byte, the other channel messages two: 0xC5 & 0xE0 is
    // 0xC0, giving 2, while 0x93 & 0xE0 is 0x80, giving 3.
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3;
    if (status == 0xF1 || status == 0xF3)
        return 2;
    if (status == 0xF2)
        return 3;
    return 1;
}
} // namespace

int GetOutputCount()
{
    if (ourRecordingCount >= 0)
        return ourRecordingCount;
    RtMidiOut* lister = Lister();
    return lister ? static_cast<int>(lister->getPortCount()) : 0;
}

Handle OpenOutput(int index)
{
    if (index < 0 || index >= GetOutputCount())
        return kNoDevice;
    Output output;
    output.myDevice = index;
    if (ourRecordingCount >= 0)
        ourRecordings[static_cast<std::size_t>(index)].myOpenings++;
    else
    {
        try
        {
            output.myPort = std::make_unique<RtMidiOut>(RtMidi::UNSPECIFIED, "Wendax");
            output.myPort->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {});
            output.myPort->openPort(static_cast<unsigned int>(index), "Wendax output");
            if (!output.myPort->isPortOpen())
                return kNoDevice;
        }
        catch (const RtMidiError&)
        {
            return kNoDevice;
        }
    }
    // Handles are taken only after a successful opening and the counter is never set back, so a
    // handle from before a change of device list finds nothing afterwards.
    Handle handle = ourNextHandle++;
    ourOutputs.emplace(handle, std::move(output));
    return handle;
}

void SendShortMessage(Handle handle, std::uint32_t message)
{
    auto found = ourOutputs.find(handle);
    if (found == ourOutputs.end())
        return;
    Output& output = found->second;
    if (!output.myPort)
    {
        // Recorded before any check of the status or data bytes; only the top byte is cleared.
        if (ourRecordingCount > output.myDevice)
            ourRecordings[static_cast<std::size_t>(output.myDevice)].myMessages.push_back(message &
                                                                                          0xFFFFFFu);
        return;
    }
    unsigned char bytes[3];
    std::size_t length = ShortMessageBytes(message, bytes);
    if (length == 0)
        return;
    try
    {
        output.myPort->sendMessage(bytes, length);
    }
    catch (const RtMidiError&)
    {
    }
}

std::size_t ShortMessageBytes(std::uint32_t message, unsigned char bytes[3])
{
    bytes[0] = static_cast<unsigned char>(message);
    bytes[1] = static_cast<unsigned char>(message >> 8);
    bytes[2] = static_cast<unsigned char>(message >> 16);
    std::size_t length = ShortMessageLength(bytes[0]);
    // Only the data bytes in use are checked. 0x403C90 gives 0x90, 0x3C, 0x40 and length 3; 0x80C0
    // gives 0, because its one data byte is 0x80.
    for (std::size_t i = 1; i < length; i++)
        if (bytes[i] >= 0x80)
            return 0;
    return length;
}

void UseRecordingOutputs(int count)
{
    // Outputs go first, since their device numbers index the list that is replaced below.
    ourOutputs.clear();
    ourRecordingCount = count < 0 ? -1 : count;
    ourRecordings.assign(static_cast<std::size_t>(count < 0 ? 0 : count), Recording());
}

std::vector<std::uint32_t> RecordedMessages(int device)
{
    if (device < 0 || device >= static_cast<int>(ourRecordings.size()))
        return {};
    return ourRecordings[static_cast<std::size_t>(device)].myMessages;
}

int RecordedOpenings(int device)
{
    if (device < 0 || device >= static_cast<int>(ourRecordings.size()))
        return 0;
    return ourRecordings[static_cast<std::size_t>(device)].myOpenings;
}
} // namespace Midi
