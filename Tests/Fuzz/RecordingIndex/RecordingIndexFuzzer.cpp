// Reads fuzzed visual recording files as World.OpenVisualInput does (the version, the frame step
// and the index of frame records), then shows frames at the positions that the last eight bytes
// give as a fraction of the recording, as World.SeekVisual and World.ReadVisual do. The frames go
// to a scene of the fuzzer's own. Any bytes give an index and frames or the readers' Exception,
// never a crash.
#include "Atmosphere/Wendax/WendaxWorld/VisualRecording.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/Scene.h"
#include "Crust/VisualBroadcast.h"

#include "../RemoteVisualFuzzScene.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    BuiltinTrace::EnsureExists();
    TraceInterface::GetSinks().clear();
    VisualBroadcast::InstallFrameRoutines();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < sizeof(double))
        return 0;
    double fraction = 0.0;
    std::memcpy(&fraction, data + size - sizeof(double), sizeof(double));
    FuzzScene scene;
    VisualBroadcast::ourScene = &scene;
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size - sizeof(double)));
    try
    {
        RecordingIndex index = ReadRecordingIndex(input, "fuzz.vis");
        for (std::int64_t offset : index.myFrames)
            if (offset < 0 || offset >= static_cast<std::int64_t>(size))
                std::abort();
        if (!index.myFrames.empty())
        {
            for (double at : {fraction, 0.0, 1.0, fraction * fraction})
            {
                std::size_t frame = RecordingFrameAt(index.myFrames.size(), at);
                if (frame >= index.myFrames.size())
                    std::abort();
                input.clear();
                input.seekg(index.myFrames[frame]);
                VisualFrames::ourRead(input, index.myVersion, false);
            }
        }
    }
    catch (const Exception&)
    {
    }
    VisualBroadcast::ourScene = nullptr;
    return 0;
}
