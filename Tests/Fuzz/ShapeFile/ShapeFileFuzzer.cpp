// Reads fuzzed physics shape files and builds the geometry they describe (a convex hull or a
// triangle soup, by the type in the file) in a simulator of its own: any file gives a geometry or
// the reader's Exception naming the file, never a crash, and its count allocates nothing beyond
// what the file holds.
#include "../ScratchFolder.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/KarmaSimulator/Geometry.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Core/KarmaSimulator/ShapeFile.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
std::string ourFolder;
std::unique_ptr<KarmaSimulator> ourSimulator;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    BuiltinTrace::EnsureExists();
    TraceInterface::GetSinks().clear();
    // The saver syncs every file it writes.
    ourFolder = FuzzScratch::MakeFolder("shape");
    // The reader's reports go to an error log in this folder, not the user's.
    setenv("XDG_DATA_HOME", ourFolder.c_str(), 1);
    ourSimulator = std::make_unique<KarmaSimulator>();
    KarmaSimulator::ourCurrent = ourSimulator.get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string base = ourFolder + "/shape";
    std::ofstream(base + ".ipf", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try
    {
        std::vector<Vector> points;
        ReadShapeFile(base + ".ipf", Vector(1, 2, 3), points);
        GCPtr<Geometry> geometry(
            new Geometry(ourSimulator.get(), Vector(1, 1, 1), Vector(), Quatn(), kGeometryFile, base));
        geometry.DeleteObject();
    }
    catch (const std::exception&)
    {
    }
    return 0;
}
