// The frame records of visual recordings: each holds the world's time, the blueprints of the
// visuals that no earlier record of the file holds, and the scene's visual log.
#include "Atmosphere/Wendax/WendaxWorld/VisualRecording.h"
#include "Atmosphere/Wendax/WendaxWorld/World.h"
#include "Core/Foundation/Exception.h"
#include "Crust/BroadcastBytes.h"
#include "Crust/VisualBroadcast.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace
{
// Writes the scene to a recording frame by frame and rebuilds it from any record. A record is an
// absolute 8-byte end offset, the 4-byte mark, the time, a blueprint count, the blueprints and the
// log. Because a blueprint is written only the first time the caller's id list lacks it, a record
// alone may not be enough to rebuild its scene: the reader then walks the file from its first
// record to fetch the blueprints it misses. Writer, reader and that walk each spell out the
// layout, so they must change together.
const char kTimeMark[4] = {'t', 'i', 'm', 'e'};
// The version and the frame step before the first record.
constexpr std::streamoff kFileHeaderSize = 12;
// The 8-byte end offset and the 4-byte mark.
constexpr std::streamoff kRecordHeadSize = 12;

// The blueprint messages of the ids among the records before the one that starts at the offset.
// A record that cannot be read ends the search; the stream is left where it was.
std::vector<std::string> EarlierBlueprints(std::istream& file, std::streamoff before,
                                           const std::vector<int>& ids)
{
    std::vector<std::string> found;
    std::streamoff at = kFileHeaderSize;
    // Stops early once as many blueprints are found as ids were asked for.
    while (at + kRecordHeadSize < before && found.size() < ids.size())
    {
        file.clear();
        file.seekg(at);
        // Twelve more bytes than the record head, to take in the time (8) and the blueprint count
        // (4) with the same read.
        std::string head(static_cast<std::size_t>(kRecordHeadSize) + 12, '\0');
        if (!file.read(head.data(), static_cast<std::streamsize>(head.size())))
            break;
        BroadcastReader reader(head, "Visual frame");
        std::int64_t end = reader.Get<std::int64_t>("the end offset");
        // Requiring the end to lie past the start makes every round move forward, so a damaged
        // offset cannot loop forever.
        if (head.compare(8, 4, kTimeMark, 4) != 0 || end <= at || end > before)
            break;
        reader.Get<std::int32_t>("the time mark");
        reader.Get<double>("the time");
        std::int32_t count = reader.Get<std::int32_t>("the blueprint count");
        // What is left after the 24 bytes already read: a record from 12 to 120 leaves 84. It
        // includes the log, which is not parsed here.
        std::string body(static_cast<std::size_t>(end - at) - head.size(), '\0');
        if (count < 0 || !file.read(body.data(), static_cast<std::streamsize>(body.size())))
            break;
        BroadcastReader blueprints(body, "Visual frame");
        for (std::int32_t i = 0; i < count; ++i)
        {
            std::string message = blueprints.GetString("a blueprint");
            if (message.size() < 8)
                continue;
            BroadcastReader fields(message, "Blueprint message");
            fields.Get<std::int32_t>("its length");
            std::int32_t id = fields.Get<std::int32_t>("its id");
            // The whole message is kept, its length and id included, since CreateRemoteVisuals is
            // given it in the same form as one read straight from a record.
            if (std::count(ids.begin(), ids.end(), id))
                found.push_back(message);
        }
        at = end;
    }
    // A failed read leaves the fail bit set, and seekg does nothing until it is cleared.
    file.clear();
    file.seekg(before);
    return found;
}
} // namespace

void VisualBroadcast::WriteVisualFrame(std::ostream& file, std::vector<std::int32_t>& knownIds)
{
    RemoteVisualScene& scene = GetScene();
    GCPtr<World> world = World::GetActive();
    std::string record;
    BroadcastWriter writer(record);
    record.append(kTimeMark, sizeof(kTimeMark));
    writer.Put<double>(world.IsValid() ? world->GetSimTime() : 0.0);
    std::vector<std::int32_t> fresh;
    for (std::int32_t id : scene.GetVisualIds())
    {
        if (std::find(knownIds.begin(), knownIds.end(), id) == knownIds.end())
            fresh.push_back(id);
    }
    writer.Put<std::int32_t>(static_cast<std::int32_t>(fresh.size()));
    for (std::int32_t id : fresh)
    {
        std::string blueprint;
        scene.WriteBlueprint(id, blueprint);
        writer.PutString(blueprint);
        knownIds.push_back(id);
    }
    std::string log;
    scene.WriteVisualLog(log);
    writer.PutString(log);

    std::int64_t start = static_cast<std::int64_t>(file.tellp());
    std::string prefix;
    // The end counts its own 8 bytes: a record of 100 bytes written at offset 12 ends at 12 + 8 +
    // 100 = 120.
    BroadcastWriter(prefix).Put<std::int64_t>(start + 8 + static_cast<std::int64_t>(record.size()));
    file.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    file.write(record.data(), static_cast<std::streamsize>(record.size()));
    if (!file)
        ThrowException("Writing a visual frame failed");
}

double VisualBroadcast::ReadVisualFrame(std::istream& file, std::int32_t version, bool skipLog)
{
    // A stream that has already failed gives -1 here, which the check below answers like a missing
    // record.
    std::streamoff start = file.tellg();
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    file.seekg(start);
    if (start < 0 || size - start < 12)
        return -1.0;
    std::string prefix(12, '\0');
    file.read(prefix.data(), 12);
    BroadcastReader head(prefix, "Visual frame");
    std::int64_t end = head.Get<std::int64_t>("the end offset");
    if (prefix.compare(8, 4, kTimeMark, 4) != 0)
        return -1.0;
    // The smallest end leaves room for the 12-byte head, the time and the count; this also keeps
    // the body size below from going negative.
    if (end < start + 12 + 12 || end > size)
        ThrowException("Visual frame at offset %lld ends at %lld, outside the file of %lld bytes",
                       static_cast<long long>(start), static_cast<long long>(end),
                       static_cast<long long>(size));
    std::string body(static_cast<std::size_t>(end - start - 12), '\0');
    file.read(body.data(), static_cast<std::streamsize>(body.size()));
    if (!file)
        ThrowException("Visual frame at offset %lld could not be read", static_cast<long long>(start));
    BroadcastReader reader(body, "Visual frame");
    double time = reader.Get<double>("the time");
    std::int32_t count = reader.Get<std::int32_t>("the blueprint count");
    // Bounds the count by the bytes left, at four or more per blueprint: 40 bytes allow at most
    // 10.
    if (count < 0 || static_cast<std::size_t>(count) > reader.Remaining() / 4)
        ThrowException("Visual frame at offset %lld holds %d blueprints", static_cast<long long>(start),
                       static_cast<int>(count));
    // Blueprints are created even when the log is skipped, and before the log is read, because the
    // log refers to visuals by id.
    RemoteVisualScene& scene = GetScene();
    for (std::int32_t i = 0; i < count; i++)
        scene.CreateRemoteVisuals(reader.GetString("a blueprint"));
    if (!skipLog)
    {
        std::string log = reader.GetString("the visual log");
        std::vector<int> dontExist;
        // Marks are cleared before each reading of the log, so that the removal below judges by
        // the last complete reading only.
        scene.ClearRemoteMarks();
        scene.ReadVisualLog(log, version, dontExist);
        if (!dontExist.empty())
        {
            // Shown again after frames without them: their blueprints are in earlier frames.
            for (const std::string& blueprint : EarlierBlueprints(file, start, dontExist))
                scene.CreateRemoteVisuals(blueprint);
            dontExist.clear();
            scene.ClearRemoteMarks();
            scene.ReadVisualLog(log, version, dontExist);
        }
        scene.RemoveUnmarkedRemotes();
        RELEASE_ASSERT(dontExist.empty());
    }
    // The search through earlier records moves the stream, so the next record's position is set
    // explicitly.
    file.seekg(end);
    return time;
}

void VisualBroadcast::InstallFrameRoutines()
{
    VisualFrames::ourWrite = [](std::ostream& output, std::vector<std::int32_t>& ids)
    { WriteVisualFrame(output, ids); };
    VisualFrames::ourRead = [](std::istream& input, std::int32_t version, bool skipLog)
    { return ReadVisualFrame(input, version, skipLog); };
}
