/*
 * Records the active scene as frames in a file and plays such files back for scripts. The streams,
 * the frame index and the position live in a WorldPart held by the calling agent's container, so
 * one agent's calls share them. Opening an input reads the recording through once to index where
 * its frames start; ReadVisual and SeekVisual then turn a position from 0 to 1 into an index entry
 * and seek there. An open call has to come before writing, reading or seeking. The frames
 * themselves pass through the two function pointers in VisualFrames.
 */
#include "Atmosphere/Wendax/WendaxWorld/VisualRecording.h"
#include "Atmosphere/Wendax/WendaxWorld/OpenWorld.h"

#include "Atmosphere/Wendax/WendaxWorld/WorldHandler.h"
#include "Core/File/FileSystem.h"
#include "Core/File/HandleStream.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/Scene.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Platform/Files/Files.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/ValueTypeFrame.h"

#include <algorithm>
#include <cmath>

namespace
{
void WriteFrameNotAvailable(std::ostream&, std::vector<std::int32_t>&)
{
    ThrowException("Visual frames are not available yet.");
}

double ReadFrameNotAvailable(std::istream&, std::int32_t, bool)
{
    ThrowException("Visual frames are not available yet.");
}

const char* const kNoInput = "Trying to read visual but no stream is open.";

// The streams are an agent's: a script that runs in none (the boot script) has no streams, which
// it hears as an error of the call.
GCPtr<ContainerAgent> CallingAgent(const char* call)
{
    GCPtr<ContainerAgent> agent = VM::GetCurrentAs<ContainerAgent>();
    if (!agent.IsValid())
        ScriptError("World.%s: visual streams belong to an agent, and this script runs in none.", call);
    return agent;
}

GCPtr<WorldPart> FindPart(const char* call)
{
    GCPtr<WorldPart> part;
    CallingAgent(call)->myContainer.GetPart(WorldHandler::ourWorldPartId, part);
    return part;
}

GCPtr<WorldPart> FindOrMakePart(const char* call)
{
    GCPtr<WorldPart> part = FindPart(call);
    if (part.IsValid())
        return part;
    // A negative id means there is no slot to put a part in, so this stops before one is made.
    if (WorldHandler::ourWorldPartId < 0)
        ThrowException("World: the agents have no part for visual streams");
    part = GCPtr<WorldPart>(new WorldPart);
    CallingAgent(call)->myContainer.AddPart(GCPtr<GCObject>(part), WorldHandler::ourWorldPartId);
    return part;
}

// Gives a part whose input is open, or raises the script error. The reference outlasts the local
// handle because the agent's container holds the part.
WorldPart& PartWithInput(const char* call)
{
    GCPtr<WorldPart> part = FindPart(call);
    if (!part.IsValid() || !part->myInput)
        ScriptError("%s", kNoInput);
    return *part;
}

std::unique_ptr<std::istream> OpenInput(const Files::Beneath& place)
{
    return std::make_unique<HandleInputStream>(FileSystem::OpenFile(place, Files::Access::Read));
}

// Reads the frame at the stream's position; -1 at the end of the file or in a stream that
// failed, which no frame routine needs to look at.
double ReadFrame(std::istream& input, std::int32_t version, bool skipLog)
{
    if (!input.good() || input.peek() == std::char_traits<char>::eof())
        return -1.0;
    return VisualFrames::ourRead(input, version, skipLog);
}

// Shows frame i; a frame that cannot be read leaves the input reopened at the last frame.
double ShowFrame(WorldPart& part, std::size_t i)
{
    // An earlier read may have left the stream at its end or failed, and seekg does nothing while
    // the fail bit is set.
    part.myInput->clear();
    part.myInput->seekg(part.myFrameIndex[i]);
    double time = ReadFrame(*part.myInput, part.myInputVersion, false);
    if (time == -1.0)
    {
        part.myInput = OpenInput(part.myInputPlace);
        // back() needs at least one indexed frame; both callers refuse an empty recording before
        // they come here.
        part.myInput->seekg(part.myFrameIndex.back());
    }
    return time;
}

std::size_t FrameAt(const WorldPart& part, double fraction)
{
    return RecordingFrameAt(part.myFrameIndex.size(), fraction);
}
} // namespace

// Reads version, step and then frame after frame, noting the offset at which each begins. A
// recording of another version is returned straight after its version number, with no frames.
RecordingIndex ReadRecordingIndex(std::istream& input, const std::string& name)
{
    RecordingIndex index;
    input.read(reinterpret_cast<char*>(&index.myVersion), sizeof(index.myVersion));
    // A file too short to hold a version counts as an empty recording, not as one of a foreign
    // version: the step becomes 0, ReadFrame gives -1 on the failed stream, and the index stays
    // empty.
    if (input.gcount() != sizeof(index.myVersion))
        index.myVersion = kVisualRecordingVersion;
    if (index.myVersion != kVisualRecordingVersion)
        return index;
    input.read(reinterpret_cast<char*>(&index.myStep), sizeof(index.myStep));
    if (input.gcount() != sizeof(index.myStep))
        index.myStep = 0.0;
    std::int64_t start = input.good() ? static_cast<std::int64_t>(input.tellg()) : 0;

    // This read stands outside the try below, so an exception from the first frame reaches the
    // caller; from the second frame on, it only ends the index.
    index.myFirstTime = ReadFrame(input, index.myVersion, false);
    double time = index.myFirstTime;
    while (time != -1.0)
    {
        // A start is noted only once its frame has been read. With frames at 12, 112 and 212 in a
        // file of 300 bytes, those three offsets are stored, and the read at 300 gives -1 and ends
        // the loop.
        index.myFrames.push_back(start);
        // On a failed stream tellg gives -1, which the test below also takes as the end.
        std::int64_t next = static_cast<std::int64_t>(input.tellg());
        // A record that ends where it began would be read for ever.
        if (next <= start)
            break;
        start = next;
        try
        {
            time = ReadFrame(input, index.myVersion, true);
        }
        catch (const Exception& error)
        {
            // A damaged record ends the recording there: the frames before it can be played.
            TraceRelease("Visual file %s: %s. Playback ends before it.\n", name.c_str(), error.what());
            break;
        }
    }
    return index;
}

// Maps 0 to 1 onto the frames, rounding down. With 5 frames, 0.5 gives 2, 0.99 gives 3 (from
// 3.96), and only 1 gives the last, 4. An empty recording has no valid frame, so callers check for
// that first.
std::size_t RecordingFrameAt(std::size_t frameCount, double fraction)
{
    double last = static_cast<double>(frameCount) - 1.0;
    double frame = std::trunc(last * fraction);
    // Not a number (a position run off to infinity and back) falls on the first frame.
    if (!(frame > 0.0))
        return 0;
    // The comparison comes before the cast, because a double too large for size_t has no defined
    // conversion.
    return frame >= last ? frameCount - 1 : static_cast<std::size_t>(frame);
}

// Until other routines are assigned here, writing or reading a frame throws.
VisualFrames::WriteFrame VisualFrames::ourWrite = WriteFrameNotAvailable;
VisualFrames::ReadFrame VisualFrames::ourRead = ReadFrameNotAvailable;

namespace VisualRecording
{
int OpenVisualOutput(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    Files::Beneath place = RequireWritablePlace(path);
    GCPtr<WorldPart> part = FindOrMakePart("OpenVisualOutput");
    double step = Config::GetValue<double>("max_tick_size", kDefaultVisualFrameStep);
    // This test precedes OpenFile, so a refused call does not open the file for writing.
    if (part->myOutput)
        ScriptError("Trying to open visual output stream %s, but a stream is already open.", path.c_str());
    auto output = std::make_unique<HandleOutputStream>(FileSystem::OpenFile(place, Files::Access::Write));
    // Version and then step, as raw bytes: ReadRecordingIndex reads them back in this order and
    // with these sizes.
    output->write(reinterpret_cast<const char*>(&kVisualRecordingVersion), sizeof(kVisualRecordingVersion));
    output->write(reinterpret_cast<const char*>(&step), sizeof(step));
    // Flushing pushes the header out now, so that a failed write shows in the stream's state
    // before the stream is kept.
    output->flush();
    if (!*output)
        RaiseFileError("Visual recording", path,
                       "cannot be created: " + Files::GetErrorText(Files::GetLastError()));
    part->myOutput = std::move(output);
    lua_pushnumber(L, step);
    return 1;
}

// Returns the step and the first frame's time, with false for the time when there is no frame. For
// another version it returns false and that version number, and no input stays open. Unlike an
// output, an input that is already open is replaced.
int OpenVisualInput(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 0);
    Files::Beneath place = RequireReadablePlace(path);
    GCPtr<WorldPart> part = FindOrMakePart("OpenVisualInput");
    if (part->myInput)
    {
        part->myFrameIndex.clear();
        part->myInput.reset();
    }
    part->myInput = OpenInput(place);
    // ShowFrame needs the place to reopen the file after a failed read.
    part->myInputPlace = place;
    RecordingIndex index = ReadRecordingIndex(*part->myInput, path);
    if (index.myVersion != kVisualRecordingVersion)
    {
        part->myFrameIndex.clear();
        part->myInput.reset();
        lua_pushfalse(L);
        lua_pushnumber(L, index.myVersion);
        return 2;
    }
    part->myPosition = 0.0;
    part->myInputVersion = index.myVersion;
    part->myFrameIndex = index.myFrames;
    double step = index.myStep;
    double first = index.myFirstTime;
    if (!part->myFrameIndex.empty())
    {
        // Indexing has run the first stream to its end or to a damaged record, so playback starts
        // on a fresh one at the first frame.
        part->myInput = OpenInput(place);
        part->myInput->seekg(part->myFrameIndex.front());
    }
    lua_pushnumber(L, step);
    if (first == -1.0)
        lua_pushfalse(L);
    else
        lua_pushnumber(L, first);
    return 2;
}

int CloseVisualOutput(lua_State*)
{
    CheckArgCount(0);
    GCPtr<WorldPart> part = FindPart("CloseVisualOutput");
    if (part.IsValid())
    {
        // The ids belong to the recording being closed; left in place, they would be passed to the
        // writer with the next file.
        part->myWrittenVisualIds.clear();
        part->myOutput.reset();
    }
    return 0;
}

int CloseVisualInput(lua_State*)
{
    CheckArgCount(0);
    GCPtr<WorldPart> part = FindPart("CloseVisualInput");
    if (part.IsValid())
    {
        part->myFrameIndex.clear();
        part->myInput.reset();
    }
    return 0;
}

int WriteVisual(lua_State*)
{
    CheckArgCount(0);
    GCPtr<WorldPart> part = FindPart("WriteVisual");
    if (!part.IsValid() || !part->myOutput)
        ScriptError("Trying to write visual but no stream is open.");
    RequireOpenScene("WriteVisual");
    VisualFrames::ourWrite(*part->myOutput, part->myWrittenVisualIds);
    return 0;
}

int ReadVisual(lua_State* L)
{
    CheckArgCount(1);
    double steps = NumberArgument(L, 0);
    if (std::isnan(steps))
        ScriptError(kInvalidArgument, 1);
    WorldPart& part = PartWithInput("ReadVisual");
    RequireOpenScene("ReadVisual");
    if (part.myFrameIndex.empty())
        ScriptError("Visual file is empty.");
    // One step is one frame's share of the recording.
    double position = part.myPosition + steps * (1.0 / static_cast<double>(part.myFrameIndex.size()));
    double time = ShowFrame(part, FrameAt(part, std::clamp(position, 0.0, 1.0)));
    // The position is kept unclamped, so steps past an end must be taken back before the picture
    // moves. It is set after ShowFrame, so an exception there leaves it as it was.
    part.myPosition = position;
    lua_pushnumber(L, position < 0.0 ? -2.0 : (position > 1.0 ? -1.0 : time));
    return 1;
}

int SeekVisual(lua_State* L)
{
    CheckArgCount(1);
    double fraction = NumberArgument(L, 0);
    WorldPart& part = PartWithInput("SeekVisual");
    RequireOpenScene("SeekVisual");
    // Written as a negation so that a value that is not a number is refused too.
    if (!(fraction >= 0.0 && fraction <= 1.0))
        ScriptError("Position must be a fraction of the video size (0 - 1).");
    if (part.myFrameIndex.empty())
        ScriptError("Visual file is empty.");
    double time = ShowFrame(part, FrameAt(part, fraction));
    part.myPosition = fraction;
    lua_pushnumber(L, time);
    return 1;
}

int VisualInputPosition(lua_State* L)
{
    CheckArgCount(0);
    // After ReadVisual has run past an end, this lies below 0 or above 1.
    lua_pushnumber(L, PartWithInput("VisualInputPosition").myPosition);
    return 1;
}

int SetVisualGroupOffset(lua_State* L)
{
    CheckArgCount(2);
    int group = IntArgument(L, 0);
    const Vector& offset = ValueArgument<Vector>(L, 1);
    // Raises the script error before the active scene is dereferenced below.
    RequireOpenScene("SetVisualGroupOffset");
    Scene::GetActive()->SetVisualGroupOffset(static_cast<unsigned int>(group), offset);
    return 0;
}
} // namespace VisualRecording
