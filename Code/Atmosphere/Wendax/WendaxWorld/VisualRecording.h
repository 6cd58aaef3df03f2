// Visual recording and playback: a governor agent records what the active scene shows, one
// frame per call, into a file, and plays such a file back into the active scene, stepping by
// frames or seeking to any fraction of it. The streams live in a part of the calling agent.
//
// File: the int32 format version 4, the double frame step (the "max_tick_size" in force when
// it was opened for writing), then one frame record per written frame.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Platform/Files/Beneath.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct lua_State;

inline constexpr std::int32_t kVisualRecordingVersion = 4;
inline constexpr double kDefaultVisualFrameStep = 0.01;

// The streams of one agent's recording and playback.
class WorldPart : public GCObject
{
public:
    std::unique_ptr<std::istream> myInput;
    // Where each frame record of the input begins, in file order.
    std::vector<std::int64_t> myFrameIndex;
    // A fraction of the recording, not clamped.
    double myPosition = 0.0;
    Files::Beneath myInputPlace;
    std::unique_ptr<std::ostream> myOutput;
    // The visuals whose blueprints the output already holds.
    std::vector<std::int32_t> myWrittenVisualIds;
    std::int32_t myInputVersion = kVisualRecordingVersion;
};

// The frame records are the visual broadcast's: it writes the active world's time, the
// blueprints of the visuals not written yet and the scene's visual log, and reads them back
// into remote visuals. It installs its routines here; until it does they refuse.
class VisualFrames
{
public:
    // Appends one frame record at the stream's position, adding the ids it wrote.
    using WriteFrame = void (*)(std::ostream& output, std::vector<std::int32_t>& writtenIds);
    // Reads the record at the stream's position and returns its time, leaving the stream at
    // the next record; -1 when no frame begins there. With skipLog the scene's visuals are
    // made but not moved.
    using ReadFrame = double (*)(std::istream& input, std::int32_t version, bool skipLog);

    static WriteFrame ourWrite;
    static ReadFrame ourRead;
};

// The header of a recording and where each of its frame records begins, found by reading from
// record to record (the first one is shown, the others only made). A record that cannot be read
// ends the index before it, traced with the name; a version other than kVisualRecordingVersion
// ends the reading after it.
struct RecordingIndex
{
    std::int32_t myVersion = kVisualRecordingVersion;
    double myStep = 0.0;
    // The first frame's time, -1 when there is none.
    double myFirstTime = -1.0;
    std::vector<std::int64_t> myFrames;
};
RecordingIndex ReadRecordingIndex(std::istream& input, const std::string& name);
// The frame that a fraction of a recording of that many frames falls on (clamped to them).
std::size_t RecordingFrameAt(std::size_t frameCount, double fraction);

// The nine "World" functions of recording and playback.
namespace VisualRecording
{
int OpenVisualOutput(lua_State* L);
int OpenVisualInput(lua_State* L);
int CloseVisualOutput(lua_State* L);
int CloseVisualInput(lua_State* L);
int WriteVisual(lua_State* L);
int ReadVisual(lua_State* L);
int SeekVisual(lua_State* L);
int VisualInputPosition(lua_State* L);
int SetVisualGroupOffset(lua_State* L);
} // namespace VisualRecording
