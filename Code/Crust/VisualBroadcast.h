// The network visual broadcast. The sender is the handler of a SockServer: a peer's "Log" line
// starts a stream of frames (the request is queued again after each), "Flush" pauses it, and a
// decimal visual id is answered with that visual's blueprint. The receiver reads frames through
// the calling agent's socket client, queues them by their time stamps and applies the newest one
// that is old enough to the scene. The same frames are recorded into visual frame files.
//
// Broadcast frame: string "LogStart"; double time; three floats of the blue-screen colour;
// int32 projector mode; the scene's visual log; string "LogEnd". Blueprint message: int32 L,
// int32 visual id, the blueprint, L counting the id and the blueprint. Frame record of a file:
// int64 end offset; "time"; double world time; int32 B; B blueprint messages as strings; the
// visual log as a string.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Core/Networking/SockServer.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class SockClient;

// What the broadcast needs of a scene to make and show remote visuals. The one in use acts on
// the active scene ("No active scene" without one); tests put one of their own in its place.
class RemoteVisualScene
{
public:
    virtual ~RemoteVisualScene() = default;
    virtual std::vector<std::int32_t> GetVisualIds() = 0;
    // Appends the blueprint message of the visual.
    virtual void WriteBlueprint(std::int32_t id, std::string& out) = 0;
    virtual void WriteVisualLog(std::string& out) = 0;
    // Makes the remote copy that a blueprint message describes.
    virtual void CreateRemoteVisuals(const std::string& blueprint) = 0;
    virtual void ClearRemoteMarks() = 0;
    // Places the remote copies, lights and shadow sources; ids without a copy go to missing.
    virtual void ReadVisualLog(const std::string& log, int version, std::vector<int>& missing) = 0;
    virtual void RemoveUnmarkedRemotes() = 0;
    virtual void EraseRemoteVisuals() = 0;
    virtual void SetVisualGroupOffset(int group, const Vector& offset) = 0;
};

class VisualBroadcast : public SockServer::ProcessInterface
{
public:
    // Answers a request line with the first world's reply (appended to reply); false when there
    // is no world. With a null reply it only tells whether there is one. The default asks the
    // governor's first world.
    using RequestHandler = std::function<bool(const std::string& line, std::string* reply)>;

    static constexpr int kBufferSize = 1024;
    static constexpr double kDefaultInterval = 0.02;
    static constexpr double kFetchPatienceSeconds = 5.0;
    // The largest blueprint message a receiver accepts.
    static constexpr std::int32_t kMaxBlueprintSize = 16 << 20;
    static constexpr int kFrameHeaderSize = 24;

    explicit VisualBroadcast(RequestHandler handler = nullptr);

    void OnConnect(int socket, GCPtr<SockServer>& server) override;
    void Process(int socket, const std::string& line, std::string& reply, GCPtr<SockServer>& server) override;
    bool IsReady(int) override { return true; }
    void OnDisconnect(int socket, GCPtr<SockServer>& server) override;

    // The receiver, through the calling agent's socket client; true when a frame was applied.
    static bool UpdateRemoteVisual(double delay, int version);
    static bool UpdateRemoteVisual(SockClient& client, double delay, int version);
    static bool ResumeRemoteStream(SockClient& client);
    static void ApplyFrame(const std::string& frame, int version, std::vector<int>& missing,
                           bool applyColours);
    static void EraseRemoteVisuals();
    static void SetRemoteGroupOffset(int group, const Vector& offset);

    // The frame records of the visual recordings.
    static void WriteVisualFrame(std::ostream& file, std::vector<std::int32_t>& knownIds);
    static double ReadVisualFrame(std::istream& file, std::int32_t version, bool skipLog);
    // Makes the recordings use the two routines above.
    static void InstallFrameRoutines();

    static RemoteVisualScene& GetScene();

    // The active scene's remote visuals unless a test installs another.
    static RemoteVisualScene* ourScene;
    static std::map<double, std::string> ourFrameQueue;
    static double ourLatestTime;

private:
    void AppendHeader(std::string& reply);

    std::map<int, double> myLastLogTimes;
    double myInterval = kDefaultInterval;
    std::size_t myReserve = 0;
    RequestHandler myHandler;
};

// What the governor calls for World.UpdateRemoteVisual and World.EraseRemoteVisuals.
bool UpdateRemoteVisual(double delay, int version);
void EraseRemoteVisuals();
