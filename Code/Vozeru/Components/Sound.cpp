#include "Vozeru/Components/Sound.h"

#include "Core/File/ContentSource.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/ErrorRepeats.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/VM.h"
#include "Platform/Host/Host.h"
#include "Platform/Sound/Sound.h"
#include "Vozeru/Components/WaveFile.h"

#include <map>
#include <tuple>

namespace
{
// A script that plays a sound it may not reach does so at every call: the refusal is traced the
// first time, and then at the 10th, 100th, ... time with the count. One cause is one script
// machine asking for one path in one way. Only in the engine program, where repeats are held
// back (ErrorRepeats).
void TraceRefusal(const char* how, const std::string& path, const std::string& error)
{
    static std::map<std::tuple<const void*, std::string, std::string>, long> ourRefusals;
    long count = ErrorRepeats::HoldingBack() ? ++ourRefusals[{VM::GetCurrentVM().Get(), how, path}] : 1;
    const std::string shown = UserPathsIn(error);
    if (count == 1)
        TraceRelease("Sound: %s", shown.c_str());
    else if (ErrorRepeats::IsCountToSay(count))
        TraceRelease("Sound: refused %ld times so far: %s", count, shown.c_str());
}

void Play(const char* how, const std::string& name)
{
    std::string path;
    if (!FileSystem::ExpandPath(name, path))
        path = name;
    // A sound never stops a script: a refused path is traced, with the check's text.
    std::string error;
    Files::Beneath real;
    if (!FileSystem::LocateReadPath(path, error, real))
    {
        TraceRefusal(how, path, error);
        return;
    }
    if (!Sound::IsOpen())
        return;
    try
    {
        if (!Sound::Play(ReadWaveFile(real), error))
            TraceRelease("Sound: could not %s %s: %s", how, UserPathOf(path).c_str(),
                         UserPathsIn(error).c_str());
    }
    catch (const Exception& failure)
    {
        TraceRelease("Sound: could not %s %s: %s", how, UserPathOf(path).c_str(),
                     UserPathsIn(failure.what()).c_str());
    }
}
} // namespace

void InitialiseSound(Window::Handle)
{
    // The setting "sound_device" names the output; without a usable one sounds go nowhere,
    // so that a machine without sound runs the same. Without a display nobody listens either.
    std::string device = GetConfigString("sound_device", Host::HasDisplay() ? "" : Sound::kNullDevice);
    std::string error;
    if (Sound::Open(device, error))
        return;
    TraceRelease("Sound: %s; sounds are not heard", error.c_str());
    Sound::Open(Sound::kNullDevice, error);
}

void ShutdownSound()
{
    Sound::Close();
}

void PlaySoundFile(const std::string& name, int)
{
    Play("play", name);
}

void StreamSoundFile(const std::string& name, int)
{
    // Sound files are short enough to be played whole.
    Play("stream", name);
}
