// Reads fuzzed visual streams: the first byte picks a blueprint, a visual log of the
// version in the second byte, or a blueprint message that makes a remote visual. Trace
// sinks are dropped so that the readers' trace lines cost no output.
#include "Core/File/IOInterface.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/Scene.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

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
    try
    {
        switch (data[0] % 3)
        {
        case 0:
        {
            std::istringstream in(body);
            IBinaryStreamAdapter stream(in);
            VisualBlueprint blueprint;
            VisualBlueprint::Read(stream, blueprint);
            break;
        }
        case 1:
        {
            GCPtr<Scene> scene(new Scene);
            std::vector<int> missing;
            scene->ReadVisualLog(body, data[1] % 6, missing);
            std::string log;
            scene->WriteVisualLog(log);
            scene.DeleteObject();
            break;
        }
        default:
        {
            GCPtr<Scene> scene(new Scene);
            Scene::SetActive(scene.Get());
            GCPtr<Visual> visual = scene->CreateRemoteVisuals(body);
            Vector hit;
            scene->CastRay(Vector(-100, 0, 0), Vector(100, 0, 0), hit, nullptr);
            std::string message;
            scene->WriteBlueprint(visual->GetId(), message);
            Scene::SetActive(nullptr);
            scene.DeleteObject();
            break;
        }
        }
    }
    catch (const Exception&)
    {
        // A refused stream.
    }
    Scene::SetActive(nullptr);
    return 0;
}
