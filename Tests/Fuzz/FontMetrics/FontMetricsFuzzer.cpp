// Reads fuzzed font metric files ("METRICS1", the glyph texture's name, the spacing, the line
// height, the first code, then one rectangle per glyph): a metric file gives a font whose glyphs
// are all in its run, or the "Incorrect font file format" error, never a crash.
#include "../ScratchFolder.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/Font.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
std::string ourFolder;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    BuiltinTrace::EnsureExists();
    TraceInterface::GetSinks().clear();
    // The saver syncs every file it writes.
    ourFolder = FuzzScratch::MakeFolder("font");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = ourFolder + "/font.met";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Font::ClearCache();
    try
    {
        GCPtr<Font> font = Font::Get(path);
        if (font.IsValid())
        {
            for (int code = font->GetFirstCode() - 1; code <= font->GetFirstCode() + font->GetGlyphCount();
                 code++)
                font->GetGlyph(code);
        }
    }
    catch (const Exception&)
    {
    }
    return 0;
}
