// Reads fuzzed visual broadcast data, as a receiver takes it from its socket client (the first
// byte even: frames between their marks, blueprint replies after them), and fuzzed visual
// recordings (odd: frame records one after another). The frames are applied to a scene of the
// fuzzer's own. Any bytes give frames or the readers' Exception, never a crash.
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/Networking/SockClient.h"
#include "Core/RWVisual/Scene.h"
#include "Crust/VisualBroadcast.h"

#include "../RemoteVisualFuzzScene.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace
{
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
