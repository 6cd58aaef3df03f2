// Reads fuzzed visual broadcast data, as a receiver takes it from its socket client (the first
// byte even: frames between their marks, blueprint replies after them), and fuzzed visual
// recordings (odd: frame records one after another). The frames are applied to a scene of the
// fuzzer's own. Any bytes give frames or the readers' Exception, never a crash.
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/Networking/SockClient.h"
#include "Core/RWVisual/Scene.h"
#include "Crust/VisualBroadcast.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The remote copies go to a real scene, whose own log and blueprint readers run on them.
class FuzzScene : public RemoteVisualScene
{
public:
    FuzzScene() : myScene(new Scene) { Scene::SetActive(myScene.Get()); }
    ~FuzzScene() override
    {
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
    }
    std::vector<std::int32_t> GetVisualIds() override { return {}; }
    void WriteBlueprint(std::int32_t id, std::string& out) override { myScene->WriteBlueprint(id, out); }
    void WriteVisualLog(std::string& out) override { myScene->WriteVisualLog(out); }
    void CreateRemoteVisuals(const std::string& blueprint) override
    {
        myScene->CreateRemoteVisuals(blueprint);
    }
    void ClearRemoteMarks() override {}
    void ReadVisualLog(const std::string& log, int version, std::vector<int>& missing) override
    {
        myScene->ReadVisualLog(log, version, missing);
    }
    void RemoveUnmarkedRemotes() override {}
    void EraseRemoteVisuals() override {}
    void SetVisualGroupOffset(int, const Vector&) override {}

private:
    GCPtr<Scene> myScene;
};

constexpr int kVersions = 6;
constexpr int kMaxUpdates = 8;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    BuiltinTrace::EnsureExists();
    TraceInterface::GetSinks().clear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);
    int version = data[1] % kVersions;
    FuzzScene scene;
    VisualBroadcast::ourScene = &scene;
    VisualBroadcast::ourFrameQueue.clear();
    try
    {
        if (data[0] % 2 == 0)
        {
            // Never connected: nothing is sent, and nothing is waited for.
            GCPtr<SockClient> client(new SockClient(1, "127.0.0.1"));
            client->PushFront(body);
            for (int i = 0; i < kMaxUpdates; i++)
                VisualBroadcast::UpdateRemoteVisual(*client, 0.0, version);
            client.DeleteObject();
        }
        else
        {
            std::istringstream file(body);
            for (int i = 0;
                 i < kMaxUpdates && VisualBroadcast::ReadVisualFrame(file, version, i % 2 == 1) != -1.0; i++)
            {
            }
        }
    }
    catch (const Exception&)
    {
    }
    VisualBroadcast::ourScene = nullptr;
    VisualBroadcast::ourFrameQueue.clear();
    return 0;
}
