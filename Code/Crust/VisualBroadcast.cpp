/*
 * Implements both ends of the broadcast. On the sending side, Process answers request lines and
 * keeps a stream alive by queueing "Log" again for the same socket. On the receiving side,
 * UpdateRemoteVisual cuts the newest complete frame out of the received bytes, queues it by the
 * sender's time and passes a frame that is old enough to ApplyFrame; visuals the scene does not
 * know are then fetched by FetchBlueprints, which pauses the stream and restarts it. The frame
 * queue, the latest time and the scene pointer are static, so all receiving callers share them.
 */
#include "Crust/VisualBroadcast.h"

#include "Atmosphere/Wendax/WendaxWorld/VisualRecording.h"
#include "Atmosphere/Wendax/WendaxWorld/World.h"
#include "Atmosphere/Wendax/WendaxWorld/WorldOwnerInterface.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/Networking/SockClient.h"
#include "Core/RWVisual/Scene.h"
#include "Core/VM/ScriptErrors.h"
#include "Crust/BroadcastBytes.h"
#include "Crust/Governor/Governor.h"
#include "Platform/Threads/Threads.h"
#include "Vozeru/Components/SocketComponent.h"

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <ostream>

namespace
{
// Each call goes to the scene that is active at that moment.
class ActiveSceneRemotes : public RemoteVisualScene
{
public:
    std::vector<std::int32_t> GetVisualIds() override { return Scene::GetActive()->GetVisualIds(); }
    void WriteBlueprint(std::int32_t id, std::string& out) override
    {
        // Collected in a string of its own and then appended, so what out already holds is kept
        // whatever the scene does with its argument.
        std::string message;
        Scene::GetActive()->WriteBlueprint(id, message);
        out += message;
    }
    void WriteVisualLog(std::string& out) override { Scene::GetActive()->WriteVisualLog(out); }
    void CreateRemoteVisuals(const std::string& blueprint) override
    {
        Scene::GetActive()->CreateRemoteVisuals(blueprint);
    }
    void ClearRemoteMarks() override { Scene::GetActive()->ClearRemoteMarks(); }
    void ReadVisualLog(const std::string& log, int version, std::vector<int>& missing) override
    {
        Scene::GetActive()->ReadVisualLog(log, version, missing);
    }
    void RemoveUnmarkedRemotes() override { Scene::GetActive()->RemoveUnmarkedRemotes(); }
    void EraseRemoteVisuals() override { Scene::GetActive()->EraseRemoteVisuals(); }
    void SetVisualGroupOffset(int group, const Vector& offset) override
    {
        Scene::GetActive()->SetVisualGroupOffset(group, offset);
    }
};

ActiveSceneRemotes ourActiveSceneRemotes;
} // namespace

RemoteVisualScene* VisualBroadcast::ourScene = &ourActiveSceneRemotes;
// Ordered by time stamp, so the oldest frame is always at the front, and a second frame with the
// same stamp replaces the first.
std::map<double, std::string> VisualBroadcast::ourFrameQueue;
double VisualBroadcast::ourLatestTime = -1.0;

namespace
{
const std::string kLogStart = "LogStart";
const std::string kLogEnd = "LogEnd";
const std::string kFlushed = "flushed";

int ConfiguredInt(const char* name, int fallback)
{
    return Config::GetValue<int>(name, fallback);
}

// The governor's first world answers; false without worlds.
bool AskFirstWorld(const std::string& line, std::string* reply)
{
    // The cast gives null both without an owner and with an owner that is not a Governor.
    Governor* governor = dynamic_cast<Governor*>(World::GetOwner());
    if (!governor || governor->GetWorlds().empty())
        return false;
    // A mere question whether there is a world ends here, before any world is activated.
    if (!reply)
        return true;
    GCPtr<World> world = governor->GetWorlds().front();
    if (!world.IsValid())
        ThrowException("Bad GCPtr dereference");
    // The world is active only while it handles the request. Both ways out, the normal one and the
    // exception, make the governor current again.
    world->Activate();
    try
    {
        world->HandleVisualRequest(line, *reply);
    }
    catch (...)
    {
        governor->MakeCurrent();
        throw;
    }
    governor->MakeCurrent();
    return true;
}

// Runs the change with the owner's configuration current, then brings the active world back.
template <class Change>
void WithOwnerCurrent(Change change)
{
    // The active world is noted before the owner becomes current, and the counted pointer keeps it
    // alive until it is activated again. Without an owner the change runs on whatever
    // configuration is current.
    GCPtr<World> world = World::GetActive();
    WorldOwnerInterface* owner = World::GetOwner();
    if (owner)
        owner->MakeCurrent();
    change();
    if (owner && world.IsValid())
        world->Activate();
}

// Takes received pieces until the test holds or the patience runs out.
bool Collect(SockClient& client, std::string& collected, const std::function<bool()>& done)
{
    // The patience runs from the start of the call, not from the last piece, but it is tested only
    // when nothing has arrived. A steady flow of pieces can therefore last longer than the five
    // seconds.
    double start = GetHighResolutionTime();
    while (!done())
    {
        std::string piece = client.WaitForReply(0);
        if (piece.empty())
        {
            // A lost connection counts only once no piece is left, so bytes received before the
            // loss are still used.
            if (!client.IsConnected() ||
                GetHighResolutionTime() - start > VisualBroadcast::kFetchPatienceSeconds)
                return false;
            Threads::Sleep(1);
            continue;
        }
        collected += piece;
    }
    return true;
}

// Pauses the stream, asks for the missing visuals one at a time and starts the stream again. Each
// id is sent only after the previous blueprint is complete, so a reply can be matched to its
// request by order alone.
void FetchBlueprints(SockClient& client, const std::vector<int>& missing)
{
    // Through the queue like every other request, so that it cannot overtake a "Log" still
    // waiting there (as after a reconnect): the sender answers the requests in their order.
    client.Send("Flush", false, true);
    std::string flushed;
    if (!Collect(client, flushed,
                 [&]
                 {
                     // Only the end is compared, because frames already on their way may come
                     // before the answer. They are discarded together with it.
                     return flushed.size() >= kFlushed.size() &&
                            flushed.compare(flushed.size() - kFlushed.size(), kFlushed.size(), kFlushed) == 0;
                 }))
        ThrowException("The visual broadcast did not answer \"Flush\"");
    int count = static_cast<int>(missing.size());
    for (int i = 0; i < count; i++)
    {
        TraceRelease("Getting blueprint %d of %d\n", i, count);
        client.Send(std::to_string(missing[static_cast<std::size_t>(i)]), false, true);
        std::string blueprint;
        std::int32_t expected = -1;
        bool complete =
            Collect(client, blueprint,
                    [&]
                    {
                        // The first four bytes hold the length, so nothing can be judged before
                        // they are there. With a length of 100 the message is complete at 104
                        // collected bytes.
                        if (blueprint.size() < 4)
                            return false;
                        BroadcastReader reader(blueprint, "Blueprint message");
                        expected = reader.Get<std::int32_t>("its length");
                        // Checked before the length is used as an unsigned size, where a negative
                        // value would turn into a huge one.
                        if (expected < 0 || expected > VisualBroadcast::kMaxBlueprintSize)
                            ThrowException("Blueprint message of visual %d announces %d bytes",
                                           missing[static_cast<std::size_t>(i)], static_cast<int>(expected));
                        TraceRelease("Blueprint size expected = %d, got =%d\n", static_cast<int>(expected),
                                     static_cast<int>(blueprint.size() - 4));
                        return blueprint.size() - 4 >= static_cast<std::size_t>(expected);
                    });
        if (!complete)
            ThrowException("Blueprint of visual %d did not arrive", missing[static_cast<std::size_t>(i)]);
        // Bytes beyond the message belong to what the sender sends next.
        std::size_t length = static_cast<std::size_t>(expected) + 4;
        if (blueprint.size() > length)
            client.PushFront(blueprint.substr(length));
        blueprint.resize(length);
        TraceRelease("Creating from blueprint\n");
        VisualBroadcast::GetScene().CreateRemoteVisuals(blueprint);
    }
    client.Send("Log", false, true);
}
} // namespace

VisualBroadcast::VisualBroadcast(RequestHandler handler)
    : myHandler(handler ? std::move(handler) : AskFirstWorld)
{
}

RemoteVisualScene& VisualBroadcast::GetScene()
{
    return *ourScene;
}

// A last time of zero lets the first "Log" of a connection through without waiting for an earlier
// frame's interval.
void VisualBroadcast::OnConnect(int socket, GCPtr<SockServer>&)
{
    myLastLogTimes[socket] = 0.0;
}

void VisualBroadcast::OnDisconnect(int socket, GCPtr<SockServer>&)
{
    myLastLogTimes.erase(socket);
}

// The fields after the start marker take 8 + 3 * 4 + 4 = 24 bytes, which is kFrameHeaderSize.
// Their order must match the reads in ApplyFrame, and a new field changes that constant too.
void VisualBroadcast::AppendHeader(std::string& reply)
{
    std::string header;
    BroadcastWriter writer(header);
    writer.PutString(kLogStart);
    writer.Put<double>(GetHighResolutionTime());
    writer.Put<float>(static_cast<float>(ConfiguredInt("bluescreen_colour_red", 0)));
    writer.Put<float>(static_cast<float>(ConfiguredInt("bluescreen_colour_green", 1)));
    writer.Put<float>(static_cast<float>(ConfiguredInt("bluescreen_colour_blue", 0)));
    writer.Put<std::int32_t>(static_cast<std::int32_t>(Config::GetValue<double>("projector_mode", 1.0)));
    RELEASE_ASSERT(header.size() < static_cast<std::size_t>(kBufferSize));
    reply += header;
}

void VisualBroadcast::Process(int socket, const std::string& line, std::string& reply,
                              GCPtr<SockServer>& server)
{
    // Starts with the capacity the last full reply reached, which spares repeated growth while a
    // frame is written.
    reply.reserve(myReserve);
    // Handled before the question for a world, so a peer gets its answer even when none is open.
    // Clearing the queues also removes the waiting "Log", which is what stops the stream.
    if (line.rfind("Flush", 0) == 0)
    {
        server->ClearQueues(socket);
        reply = kFlushed;
        return;
    }
    if (!myHandler(line, nullptr))
        return;
    if (line.rfind("Log", 0) == 0)
    {
        // Queued before the interval test, so a request that comes too early still keeps the
        // stream going.
        server->QueueLine(socket, "Log");
        myInterval = Config::GetValue<double>("visual_broadcast", kDefaultInterval);
        double now = GetHighResolutionTime();
        auto last = myLastLogTimes.find(socket);
        // With an interval of 0.02 and the last frame at 10.000, a request at 10.015 gets an empty
        // reply and one at 10.025 gets a frame.
        if (now - (last == myLastLogTimes.end() ? 0.0 : last->second) < myInterval)
            return;
        myLastLogTimes[socket] = now;
        AppendHeader(reply);
        myHandler(line, &reply);
        BroadcastWriter(reply).PutString(kLogEnd);
        myReserve = reply.capacity();
        return;
    }
    myHandler(line, &reply);
    myReserve = reply.capacity();
}

bool VisualBroadcast::UpdateRemoteVisual(double delay, int version)
{
    // A caller without a client of its own (the boot script, an agent without Socket) has had
    // nothing arrive.
    GCPtr<SockClient> client = SocketComponent::FindCallerClient();
    if (!client.IsValid())
        return false;
    // What arrived is shown in the open world's scene; without one it waits in the client.
    if (!Scene::HasActive())
        ScriptError("World.UpdateRemoteVisual: no world is open to show the broadcast in.");
    return UpdateRemoteVisual(*client, delay, version);
}

// On a new connection the marks are cleared and nothing is marked again, so the removal takes
// every remote copy. Clearing the flag makes this happen once per connection. True means that the
// connection was already in use, not that a frame arrived.
bool VisualBroadcast::ResumeRemoteStream(SockClient& client)
{
    if (client.IsConnected() && client.IsNewConnection())
    {
        RemoteVisualScene& scene = GetScene();
        scene.ClearRemoteMarks();
        scene.RemoveUnmarkedRemotes();
        client.Send("Log", false, true);
        client.ClearNewConnection();
        return false;
    }
    return client.IsConnected();
}

bool VisualBroadcast::UpdateRemoteVisual(SockClient& client, double delay, int version)
{
    std::string data = client.WaitForReply(0);
    if (data.empty())
    {
        ResumeRemoteStream(client);
        return false;
    }
    std::size_t end = data.rfind(kLogEnd);
    if (end == std::string::npos)
    {
        // The frame is still incomplete; its bytes go back to the front, so the next call sees
        // them joined with what follows.
        client.PushFront(data);
        return false;
    }
    client.PushFront(data.substr(end + kLogEnd.size()));
    // The four bytes before the end marker are its length field.
    std::string kept = data.substr(0, end >= 4 ? end - 4 : 0);
    // The last start marker wins, so when several frames arrived together only the newest is kept.
    std::size_t start = kept.rfind(kLogStart);
    if (start == std::string::npos)
        return false;
    std::string frame = kept.substr(start + kLogStart.size());
    // Ensures that the time here and the header fields in ApplyFrame can be read in full.
    if (frame.size() < static_cast<std::size_t>(kFrameHeaderSize))
    {
        TraceRelease("Visual broadcast frame of %zu bytes dropped\n", frame.size());
        return false;
    }
    // Ages are differences between the sender's own time stamps, so the clocks of the two machines
    // need not agree.
    ourLatestTime = BroadcastReader(frame, "Broadcast frame").Get<double>("the time");
    ourFrameQueue[ourLatestTime] = frame;

    std::string current;
    // With a delay of 0.1 and frames at 10.00, 10.05 and 10.12, the first is 0.12 old and is
    // taken, while the second is only 0.07 old and stays. Each older frame taken is replaced by
    // the next, so a delay of 0 shows the newest and empties the queue.
    while (!ourFrameQueue.empty() && ourLatestTime - ourFrameQueue.begin()->first >= delay)
    {
        current = std::move(ourFrameQueue.begin()->second);
        ourFrameQueue.erase(ourFrameQueue.begin());
    }
    if (current.empty())
        return false;
    std::vector<int> missing;
    // The frame is not applied again after the blueprints have arrived.
    ApplyFrame(current, version, missing, true);
    if (!missing.empty())
        FetchBlueprints(client, missing);
    return true;
}

// Expects the frame without its start marker. The colours and the projector mode are read even
// when they are not stored, as each read moves on to the next field.
void VisualBroadcast::ApplyFrame(const std::string& frame, int version, std::vector<int>& missing,
                                 bool applyColours)
{
    BroadcastReader reader(frame, "Broadcast frame");
    reader.Get<double>("the time");
    float red = reader.Get<float>("the blue-screen red");
    float green = reader.Get<float>("the blue-screen green");
    float blue = reader.Get<float>("the blue-screen blue");
    if (applyColours)
        WithOwnerCurrent(
            [&]
            {
                Config::SetValue<float>("bluescreen_colour_red", red);
                Config::SetValue<float>("bluescreen_colour_green", green);
                Config::SetValue<float>("bluescreen_colour_blue", blue);
            });
    std::int32_t projector = reader.Get<std::int32_t>("the projector mode");
    WithOwnerCurrent(
        [&]
        {
            // The switch is looked up inside the change, so it too comes from the owner's
            // configuration.
            if (GetConfigBool("projector_mode_read", false))
                Config::SetValue<double>("projector_mode", projector);
        });
    RemoteVisualScene& scene = GetScene();
    // Marks are cleared before the log is read and tested after it, so copies that this log leaves
    // unmarked disappear.
    scene.ClearRemoteMarks();
    scene.ReadVisualLog(frame.substr(kFrameHeaderSize), version, missing);
    scene.RemoveUnmarkedRemotes();
}

void VisualBroadcast::EraseRemoteVisuals()
{
    GetScene().EraseRemoteVisuals();
}

void VisualBroadcast::SetRemoteGroupOffset(int group, const Vector& offset)
{
    GetScene().SetVisualGroupOffset(group, offset);
}

bool UpdateRemoteVisual(double delay, int version)
{
    // The class name is needed: without it this function would call itself.
    return VisualBroadcast::UpdateRemoteVisual(delay, version);
}

void EraseRemoteVisuals()
{
    VisualBroadcast::EraseRemoteVisuals();
}
