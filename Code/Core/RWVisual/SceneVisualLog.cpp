// The scene's visual log and blueprint messages, and the remote visuals that logs from
// another engine instance move.
#include "Core/File/IOInterface.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/RWVisual/Located.h"
#include "Core/RWVisual/RWVisual.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/VisualStream.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace
{
// Carries a scene's state to another engine instance as binary strings and applies it there.
// WriteVisualLog writes placements, light groups and shadow sources, and ReadVisualLog reads them
// in the same order, moves the remote visuals it knows and reports the ids it does not. For such
// an id, WriteBlueprint makes a message from which CreateRemoteVisuals builds the visual. Remote
// objects live by marks: ClearRemoteMarks clears them, reading or creating sets them, and
// RemoveUnmarkedRemotes then deletes what stayed unmarked, so the three steps must run in that
// order.
constexpr int kCurrentLogVersion = 4;

void WriteVector(IOInterface& stream, const Vector& v)
{
    stream << v.x << v.y << v.z;
}

Vector ReadVector(IOInterface& stream, const char* what)
{
    float v[3];
    VisualStream::ReadValue(stream, v, what);
    return Vector(v[0], v[1], v[2]);
}

// The log grows as its visuals need unless "log_buffer_size" is set, which then caps it (a
// receiver that keeps a fixed buffer sets it); kNoLogLimit when it is not set.
constexpr int kNoLogLimit = -1;

int LogBufferSize()
{
    double size = Config::GetValue<double>("log_buffer_size", -1.0);
    // Any negative setting means no limit. Zero is a real limit, and CheckFits refuses every write
    // under it.
    return size < 0 ? kNoLogLimit : TruncateClamped(size, 0, INT32_MAX);
}

// What a write must stay below. A cap is a setting a script may change, so a write past it is
// an error the caller can catch and read, not an engine assertion.
void CheckFits(std::size_t written, int limit, const char* what)
{
    if (limit == kNoLogLimit)
        return;
    // The size must stay below the limit, not reach it: a limit of 1024 admits 1023 bytes. Testing
    // limit <= 0 first keeps a negative number from turning into a huge size_t.
    if (limit <= 0 || written >= static_cast<std::size_t>(limit))
        ThrowException("The %s of %zu bytes does not fit the log_buffer_size of %d bytes.", what, written,
                       limit);
}

float Number(const char* name, float fallback)
{
    return static_cast<float>(Config::GetValue<double>(name, fallback));
}

// One visual as read from a log. A version 4 entry fills in only position and rotation; the other
// fields then keep these defaults.
struct LogEntry
{
    Vector myPosition;
    Quatn myRotation;
    Vector myScale{1.0f, 1.0f, 1.0f};
    bool myTransparent = false;
    bool myWireframe = false;
    bool myVisible = true;
    float myShadowRadius = 0.0f;
    float myColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t myFlags = 0;
};
} // namespace

void Scene::WriteVisualLog(std::string& out)
{
    CatchUpVisuals();
    // Read anew for each write, so a change made by a script counts from the next log on.
    myLogBufferSize = LogBufferSize();
    // Keyed by id, so the entries go out in id order, and of several visible visuals with the same
    // id only the first is written. The count below is the map's size and therefore agrees with
    // the entries.
    std::map<int, std::pair<Vector, Quatn>> placements;
    for (Visual* visual : myVisuals)
    {
        // A hidden visual is left out of the log, so a receiver cannot tell it from one that is
        // gone.
        if (!visual->IsVisible())
            continue;
        Vector position;
        Quatn rotation;
        visual->GetLocation(position, rotation);
        placements.emplace(visual->GetId(), std::make_pair(position, rotation));
    }
    // The log is built in a buffer of its own and appended only after the size check, so a log
    // that is too large throws and leaves out unchanged.
    std::ostringstream bytes;
    OBinaryStreamAdapter s(bytes);
    s << static_cast<unsigned int>(placements.size());
    for (const auto& [id, placement] : placements)
    {
        s << static_cast<int>(id);
        WriteVector(s, placement.first);
        // The rotation goes out with w first, the order in which ReadVisualLog hands the four
        // numbers to Quatn.
        s << placement.second.w << placement.second.x << placement.second.y << placement.second.z;
    }
    s << static_cast<unsigned int>(myGroupLighting.size());
    for (const GroupLighting& group : myGroupLighting)
    {
        // The order of these fields is part of the format: a change here needs the same change in
        // ReadVisualLog.
        s << group.myEnabled << group.myAmbient << group.myDiffuse;
        WriteVector(s, group.myLightDirection);
        s << group.myFlag << group.myShininess << group.myShininess2;
    }
    s << static_cast<unsigned int>(myShadowSources.size());
    for (const auto& [id, source] : myShadowSources)
    {
        s << static_cast<int>(id);
        WriteVector(s, source.myPosition);
        s << source.myDarkness;
    }
    const std::string log = bytes.str();
    CheckFits(log.size(), myLogBufferSize, "visual log");
    out += log;
}

// Replaces out with the message of the first visual that has this id, or leaves it alone if there
// is none. The cap applies to the body, without the length in front.
void Scene::WriteBlueprint(int id, std::string& out)
{
    Visual* found = nullptr;
    for (Visual* visual : myVisuals)
    {
        if (visual->GetId() == id)
        {
            found = visual;
            break;
        }
    }
    if (!found)
        return;
    myLogBufferSize = LogBufferSize();
    std::ostringstream bytes;
    OBinaryStreamAdapter s(bytes);
    s << static_cast<int>(id);
    VisualBlueprint::Write(s, found->GetBlueprint());
    const std::string body = bytes.str();
    CheckFits(body.size(), myLogBufferSize, "blueprint message");
    std::ostringstream message;
    OBinaryStreamAdapter m(message);
    // The length covers the id and the blueprint but not itself: a 4-byte id and a 96-byte
    // blueprint give 100.
    m << static_cast<int>(body.size());
    out = message.str() + body;
}

void Scene::WriteBlueprintFromText(const std::string& text, std::string& out)
{
    const char* start = text.c_str();
    char* end = nullptr;
    const long id = std::strtol(start, &end, 10);
    // Text that does not start with a number leaves out untouched, as does an id that does not fit
    // 32 bits where long is wider. Text after the number is ignored, so "12 abc" means id 12.
    if (end == start || id < INT32_MIN || id > INT32_MAX)
        return;
    WriteBlueprint(static_cast<int>(id), out);
}

// Parses the whole log into local tables before changing the scene, so an exception during parsing
// leaves visuals, lights and shadow sources as they were. Unknown ids are added to missingIds,
// which is not cleared first.
void Scene::ReadVisualLog(const std::string& log, int version, std::vector<int>& missingIds)
{
    using namespace VisualStream;
    const bool recolour = GetConfigBool("recolour_vibbets", false);
    const float green[4] = {Number("green_vibbet_red", 0), Number("green_vibbet_green", 1),
                            Number("green_vibbet_blue", 0), 1};
    const float red[4] = {Number("red_vibbet_red", 1), Number("red_vibbet_green", 1),
                          Number("red_vibbet_blue", 0), 1};

    std::istringstream bytes(log);
    IBinaryStreamAdapter s(bytes);
    std::uint32_t count = 0;
    ReadValue(s, count, "the visual log's visual count");
    std::map<int, LogEntry> entries;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::int32_t id = 0;
        LogEntry entry;
        ReadValue(s, id, "a visual log entry");
        entry.myPosition = ReadVector(s, "a visual log entry");
        float q[4];
        ReadValue(s, q, "a visual log entry");
        entry.myRotation = Quatn(q[0], q[1], q[2], q[3]);
        // Logs before version 4 carry the appearance with every entry; from version 4 on it comes
        // with the blueprint alone.
        if (version < kCurrentLogVersion)
        {
            entry.myScale = ReadVector(s, "a visual log entry");
            ReadBool(s, entry.myTransparent, "a visual log entry");
            ReadBool(s, entry.myWireframe, "a visual log entry");
            ReadBool(s, entry.myVisible, "a visual log entry");
            ReadValue(s, entry.myShadowRadius, "a visual log entry");
            ReadValue(s, entry.myColour, "a visual log entry");
            ReadValue(s, entry.myFlags, "a visual log entry");
            // The group is the low four bits of the flags. Flags of 0x25 give group 5 and the red
            // set; groups 1 to 4 take the green set, and 0 or 9 to 15 keep the logged colour.
            const int group = entry.myFlags & 0xF;
            if ((version == 2 || version == 3) && recolour && group >= 1 && group <= 8)
                std::copy(group <= 4 ? green : red, (group <= 4 ? green : red) + 4, entry.myColour);
        }
        // If an id occurs twice, the later entry wins.
        entries[id] = entry;
    }

    const float remoteScale = Number("remote_visual_scale", 1.0f);
    const bool ignoreLights = GetConfigBool("visual_ignore_lights", false);
    const bool ignoreFlagged = GetConfigBool("visual_ignore_flaged", false);
    const int ignoreBit = Config::GetValue<int>("visuals_ignore_flag", 13);
    // The remainder keeps the shift within 32 bits for any setting: the default 13 gives 0x2000,
    // 37 gives bit 5 and -1 gives bit 31.
    const std::uint32_t ignoreMask = 1u << (static_cast<unsigned int>(ignoreBit) % 32u);

    std::uint32_t groups = 0;
    ReadValue(s, groups, "the visual log's light-group count");
    std::vector<GroupLighting> table;
    for (std::uint32_t i = 0; i < groups; ++i)
    {
        GroupLighting g;
        ReadBool(s, g.myEnabled, "a visual log light group");
        ReadValue(s, g.myAmbient, "a visual log light group");
        ReadValue(s, g.myDiffuse, "a visual log light group");
        g.myLightDirection = ReadVector(s, "a visual log light group");
        ReadBool(s, g.myFlag, "a visual log light group");
        ReadValue(s, g.myShininess, "a visual log light group");
        ReadValue(s, g.myShininess2, "a visual log light group");
        // The table grows as groups are actually read, not by the count the log claims.
        table.push_back(g);
    }

    std::uint32_t sources = 0;
    ReadValue(s, sources, "the visual log's shadow-source count");
    std::map<int, ShadowSource> received;
    for (std::uint32_t i = 0; i < sources; ++i)
    {
        std::int32_t id = 0;
        ShadowSource source;
        ReadValue(s, id, "a visual log shadow source");
        source.myPosition = ReadVector(s, "a visual log shadow source");
        ReadValue(s, source.myDarkness, "a visual log shadow source");
        received[id] = source;
    }
    const int whiteVisuals = Config::GetValue<int>("white_visuals", 0);

    // The whole log has arrived: apply it.
    if (!ignoreLights)
        myGroupLighting = table;
    // Cleared for every log, so a group whose follow spot is no longer moved does not keep an old
    // position.
    myRootPositions.fill(Vector(0, 0, 0));

    for (const auto& [id, entry] : entries)
    {
        if (ignoreFlagged && (static_cast<std::uint32_t>(entry.myFlags) & ignoreMask))
            continue;
        auto found = myRemoteVisuals.find(id);
        if (found == myRemoteVisuals.end())
        {
            // The placement is dropped, since there is nothing to move yet; the caller learns the
            // id and the remaining entries are still applied.
            missingIds.push_back(id);
            continue;
        }
        found->second.mySeen = true;
        Visual& visual = *found->second.myVisual;
        Vector position = entry.myPosition;
        // Taken before SetFlags below, so the offsets and the follow spot go by the flags the
        // visual already had, not by those in the entry.
        const auto flags = static_cast<int>(visual.GetFlags());
        // myGroupOffsetMask joins all registered masks, so a visual that matches none skips the
        // walk. Offsets add up: flags 3 with offsets for masks 1 and 2 gets both.
        if (flags & myGroupOffsetMask)
        {
            for (const auto& [mask, offset] : myGroupOffsets)
            {
                if (mask & flags)
                    position += offset;
            }
        }
        visual.SetLocation(position, entry.myRotation);
        if (flags & kVisualFollowSpot)
            myRootPositions[flags & kVisualLightGroupMask] = position;
        if (version < kCurrentLogVersion)
        {
            // Older logs send the sender's own scale, so the local factor is applied each time.
            // For version 4 CreateRemoteVisuals has applied it once.
            visual.SetScale(Vector(entry.myScale.x * remoteScale, entry.myScale.y * remoteScale,
                                   entry.myScale.z * remoteScale));
            visual.SetTransparent(entry.myTransparent);
            visual.SetWireframe(entry.myWireframe);
            visual.SetVisible(entry.myVisible);
            visual.SetShadow(entry.myShadowRadius);
            visual.SetFlags(static_cast<std::uint32_t>(entry.myFlags));
            // White wins over both the logged colour and the green or red set.
            if (whiteVisuals != 0)
                visual.SetColour(1, 1, 1, 1);
            else
                visual.SetColour(entry.myColour[0], entry.myColour[1], entry.myColour[2], entry.myColour[3]);
        }
    }

    if (!ignoreLights)
    {
        for (const auto& [id, source] : received)
        {
            auto found = myRemoteShadowSources.find(id);
            if (found != myRemoteShadowSources.end())
                found->second.mySeen = true;
            else
            {
                // The sender's id serves only as the key; the local id that CreateShadowSource
                // returns is kept beside it for destroying the source later. The new record starts
                // out marked.
                const int local = CreateShadowSource(source.myPosition, source.myDarkness);
                myRemoteShadowSources[id] = RemoteShadowSource{local, source, true};
            }
        }
    }
}

GCPtr<Visual> Scene::CreateRemoteVisuals(const std::string& message)
{
    using namespace VisualStream;
    std::istringstream bytes(message);
    IBinaryStreamAdapter s(bytes);
    std::int32_t length = 0;
    std::int32_t id = 0;
    // The length is read to step over it; parsing does not depend on its value.
    ReadValue(s, length, "a blueprint message");
    ReadValue(s, id, "a blueprint message");
    auto found = myRemoteVisuals.find(id);
    // A repeated message for a known id returns the existing visual instead of building a second
    // one.
    if (found != myRemoteVisuals.end())
        return found->second.myVisual;
    VisualBlueprint blueprint;
    VisualBlueprint::Read(s, blueprint);
    const float scale = Number("remote_visual_scale", 1.0f);
    const Vector& old = blueprint.GetScale();
    // old refers into the blueprint itself, but the new vector is complete before SetScale is
    // called.
    blueprint.SetScale(Vector(old.x * scale, old.y * scale, old.z * scale));
    GCPtr<Visual> visual = CreateVisual(blueprint);
    // Marked from the start, so that a RemoveUnmarkedRemotes that follows does not delete the
    // visual just made.
    myRemoteVisuals[id] = RemoteVisual{visual, true};
    return visual;
}

void Scene::ClearRemoteMarks()
{
    for (auto& [id, remote] : myRemoteVisuals)
        remote.mySeen = false;
    for (auto& [id, remote] : myRemoteShadowSources)
        remote.mySeen = false;
}

void Scene::RemoveUnmarkedRemotes()
{
    for (auto it = myRemoteVisuals.begin(); it != myRemoteVisuals.end();)
    {
        if (it->second.mySeen)
        {
            ++it;
            continue;
        }
        // The copy keeps hold of the visual while its map entry goes. Erasing first means that the
        // map no longer lists the visual when DeleteObject runs.
        GCPtr<Visual> visual = it->second.myVisual;
        it = myRemoteVisuals.erase(it);
        visual.DeleteObject();
    }
    if (GetConfigBool("ignore_lights", false))
        return;
    for (auto it = myRemoteShadowSources.begin(); it != myRemoteShadowSources.end();)
    {
        if (it->second.mySeen)
            ++it;
        else
        {
            // Destroyed by the local id, not by the map's key, which is the sender's.
            DestroyShadowSource(it->second.myLocalId);
            it = myRemoteShadowSources.erase(it);
        }
    }
}

void Scene::EraseRemoteVisuals()
{
    std::map<int, RemoteVisual> visuals;
    // The swap empties the member before any visual is deleted, so code reached from DeleteObject
    // finds no remote visuals and cannot disturb this loop.
    visuals.swap(myRemoteVisuals);
    for (auto& [id, remote] : visuals)
        remote.myVisual.DeleteObject();
    if (!GetConfigBool("ignore_lights", false))
    {
        for (const auto& [id, remote] : myRemoteShadowSources)
            DestroyShadowSource(remote.myLocalId);
    }
    myRemoteShadowSources.clear();
}

// Setting the same mask again replaces its offset. Bits are never taken out of myGroupOffsetMask,
// so an offset is cancelled by setting it to zero.
void Scene::SetVisualGroupOffset(int mask, const Vector& offset)
{
    myGroupOffsetMask |= mask;
    myGroupOffsets[mask] = offset;
}
