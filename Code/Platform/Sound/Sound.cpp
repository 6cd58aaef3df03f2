/*
 * Plays PCM samples through OpenAL, giving each sound a source and buffer of its own, with the
 * device, its context and the list of voices held in unlocked state shared by the functions here.
 * Open has to succeed before Play accepts anything; Play checks the format and size, frees voices
 * that have ended, then starts a new one. Nothing reports the end of a sound: ended voices are
 * found when Play or PlayingCount looks. The null device does not advance by itself, so those same
 * calls first mix the time that has passed.
 */
#include "Platform/Sound/Sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>

namespace Sound
{
namespace
{
struct Voice
{
    ALuint mySource = 0;
    ALuint myBuffer = 0;
};

// The null device is OpenAL's loopback device, mixed into a scratch buffer as fast as a real
// device would play, so that sounds start, play out and end as they would be heard.
constexpr ALCint kNullRate = 22050;
constexpr ALCsizei kNullChunkFrames = 4096;
// A caller that comes back after a long pause does not make the mixer catch up for longer.
constexpr double kMaxNullCatchUpSeconds = 1.0;

ALCdevice* ourDevice = nullptr;
ALCcontext* ourContext = nullptr;
std::vector<Voice> ourVoices;
// Set while the null device is open; CatchUp takes a null pointer to mean a real device, which
// mixes by itself.
LPALCRENDERSAMPLESSOFT ourRender = nullptr;
std::chrono::steady_clock::time_point ourRendered;

// Mixes the time that has passed since the last call on the null device.
void CatchUp()
{
    if (!ourRender)
        return;
    auto now = std::chrono::steady_clock::now();
    double seconds =
        std::min(std::chrono::duration<double>(now - ourRendered).count(), kMaxNullCatchUpSeconds);
    // The clock moves to now even when the cap cut the time: after a pause of 3 seconds, 22050
    // frames are mixed, in six calls, and the other 2 seconds are dropped for good.
    ourRendered = now;
    // Two samples a frame, as the loopback context mixes in stereo; the content is never read.
    static ALshort ourScratch[kNullChunkFrames * 2];
    for (long frames = static_cast<long>(seconds * kNullRate); frames > 0; frames -= kNullChunkFrames)
        ourRender(ourDevice, ourScratch, static_cast<ALCsizei>(std::min<long>(frames, kNullChunkFrames)));
}

ALCdevice* OpenNullDevice()
{
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return nullptr;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !render)
        return nullptr;
    ALCdevice* device = open(nullptr);
    if (device)
        ourRender = render;
    return device;
}

// The source goes first, because OpenAL refuses to delete a buffer that is still attached to a
// source.
void Free(Voice& voice)
{
    alSourceStop(voice.mySource);
    alDeleteSources(1, &voice.mySource);
    alDeleteBuffers(1, &voice.myBuffer);
}

// Gives back the sources and buffers of the sounds that have ended.
void Reclaim()
{
    CatchUp();
    // remove_if applies its test once to each voice, so freeing inside the test happens once per
    // ended voice.
    auto ended = std::remove_if(ourVoices.begin(), ourVoices.end(),
                                [](Voice& voice)
                                {
                                    ALint state = AL_STOPPED;
                                    alGetSourcei(voice.mySource, AL_SOURCE_STATE, &state);
                                    if (state == AL_PLAYING)
                                        return false;
                                    Free(voice);
                                    return true;
                                });
    ourVoices.erase(ended, ourVoices.end());
}

bool FormatOf(const PcmSound& sound, ALenum& out)
{
    if (sound.channels == 1 && sound.bitsPerSample == 8)
        out = AL_FORMAT_MONO8;
    else if (sound.channels == 1 && sound.bitsPerSample == 16)
        out = AL_FORMAT_MONO16;
    else if (sound.channels == 2 && sound.bitsPerSample == 8)
        out = AL_FORMAT_STEREO8;
    else if (sound.channels == 2 && sound.bitsPerSample == 16)
        out = AL_FORMAT_STEREO16;
    else
        return false;
    return true;
}
} // namespace

bool Open(const std::string& device, std::string& error)
{
    if (ourContext)
        return true;
    bool null = device == kNullDevice;
    ourDevice = null ? OpenNullDevice() : alcOpenDevice(device.empty() ? nullptr : device.c_str());
    if (!ourDevice)
    {
        error = "cannot open the sound device" + (device.empty() ? std::string() : " \"" + device + "\"");
        return false;
    }
    // A loopback context has to be told its output format; it must match the 16-bit stereo frames
    // of the scratch buffer in CatchUp. The 0 ends the list.
    const ALCint nullAttributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT,
                                     ALC_FREQUENCY,
                                     kNullRate,
                                     0};
    ourContext = alcCreateContext(ourDevice, null ? nullAttributes : nullptr);
    ourRendered = std::chrono::steady_clock::now();
    // Failure puts all three pointers back to null, so that IsOpen says no and a later Open starts
    // afresh.
    if (!ourContext || !alcMakeContextCurrent(ourContext))
    {
        if (ourContext)
            alcDestroyContext(ourContext);
        ourContext = nullptr;
        alcCloseDevice(ourDevice);
        ourDevice = nullptr;
        ourRender = nullptr;
        error = "cannot make a sound context";
        return false;
    }
    return true;
}

void Close()
{
    if (!ourContext)
        return;
    // Voices are freed while the context is still current, since the al calls act on the current
    // context; the device closes last, after its context is gone.
    for (Voice& voice : ourVoices)
        Free(voice);
    ourVoices.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(ourContext);
    alcCloseDevice(ourDevice);
    ourContext = nullptr;
    ourDevice = nullptr;
    ourRender = nullptr;
}

bool IsOpen()
{
    return ourContext != nullptr;
}

bool Play(const PcmSound& sound, std::string& error)
{
    if (!ourContext)
    {
        error = "no sound device is open";
        return false;
    }
    ALenum format;
    if (!FormatOf(sound, format))
    {
        error = "unsupported sample format (" + std::to_string(sound.channels) + " channels, " +
                std::to_string(sound.bitsPerSample) + " bits)";
        return false;
    }
    // Bytes per frame: 2 channels of 16 bits make 4, so 10 bytes of such samples are refused.
    // FormatOf has let through only 1, 2 or 4, never a zero divisor.
    std::size_t frame = static_cast<std::size_t>(sound.channels * sound.bitsPerSample / 8);
    if (sound.samples.empty() || sound.samples.size() % frame != 0 || sound.sampleRate <= 0 ||
        sound.samples.size() > static_cast<std::size_t>(0x7FFFFFFF))
    {
        error = "no whole samples to play";
        return false;
    }
    // Ended sounds are cleared before counting, so they do not use up the limit.
    Reclaim();
    if (static_cast<int>(ourVoices.size()) >= kMaxPlaying)
    {
        error = "too many sounds playing";
        return false;
    }
    // Drops an error left by earlier calls. OpenAL keeps the first error until it is read, so the
    // one check after alSourcePlay covers all the calls from here on.
    alGetError();
    Voice voice;
    alGenBuffers(1, &voice.myBuffer);
    alBufferData(voice.myBuffer, format, sound.samples.data(), static_cast<ALsizei>(sound.samples.size()),
                 sound.sampleRate);
    alGenSources(1, &voice.mySource);
    alSourcei(voice.mySource, AL_BUFFER, static_cast<ALint>(voice.myBuffer));
    alSourcePlay(voice.mySource);
    if (alGetError() != AL_NO_ERROR)
    {
        Free(voice);
        error = "the sound device refused the sound";
        return false;
    }
    ourVoices.push_back(voice);
    return true;
}

int PlayingCount()
{
    if (!ourContext)
        return 0;
    Reclaim();
    return static_cast<int>(ourVoices.size());
}
} // namespace Sound
