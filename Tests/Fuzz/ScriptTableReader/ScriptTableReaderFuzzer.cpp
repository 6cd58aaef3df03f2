// The script-table readers over arbitrary bytes: the text form, the archive payload, and the
// payload inside an archive container. The first byte chooses the form. Reading must end with
// a table or an engine exception, never read outside the input, and a table read must write
// and read again in the same form.
#include "Core/File/Archive.h"
#include "Core/File/IOInterface.h"
#include "Core/Foundation/Exception.h"
#include "Core/VM/PublicVM.h"
#include "Core/VM/VM.h"
#include "Vozeru/Libraries/MatrixHandler.h"
#include "Vozeru/Libraries/QuatnHandler.h"
#include "Vozeru/Libraries/SystemLibrary/ScriptTableReader.h"
#include "Vozeru/Libraries/SystemLibrary/ScriptTableWriter.h"
#include "Vozeru/Libraries/VectorHandler.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace
{
// Holds the shared state open, with the value types registered, for the whole run.
GCPtr<PublicVM>& Machine()
{
    static GCPtr<PublicVM> ourVM = []
    {
        GCPtr<PublicVM> vm;
        PublicVM::Create(vm);
        vm->AddHandler(GCPtr<ScriptHandlerBase>(new VectorHandler));
        vm->AddHandler(GCPtr<ScriptHandlerBase>(new QuatnHandler));
        vm->AddHandler(GCPtr<ScriptHandlerBase>(new MatrixHandler));
        return vm;
    }();
    return ourVM;
}

void ReadText(lua_State* L, const std::string& bytes)
{
    ReadScriptTable(L, bytes.data(), bytes.size(), "fuzz");
    std::ostringstream out;
    WriteScriptTable(L, out, 0);
    std::string text = out.str();
    ReadScriptTable(L, text.data(), text.size(), "rewritten");
}

void ReadPayload(lua_State* L, const std::string& bytes)
{
    ReadArchiveScriptTable(L, bytes, "fuzz");
    std::stringstream out;
    OBinaryStreamAdapter adapter(out);
    WriteArchiveScriptTable(L, adapter, 0);
    ReadArchiveScriptTable(L, out.str(), "rewritten");
}

void ReadContainer(lua_State* L, const std::string& bytes)
{
    std::istringstream input(bytes);
    Archive archive(input, "");
    std::string payload;
    char block[4096];
    for (;;)
    {
        int got = archive.ReadExact(block, sizeof(block), false);
        payload.append(block, static_cast<std::size_t>(got));
        if (got < static_cast<int>(sizeof(block)) || payload.size() > (1u << 20))
            break;
    }
    ReadArchiveScriptTable(L, payload, "fuzz");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Machine();
    lua_State* L = VM::ourState;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    try
    {
        switch (data[0] % 3)
        {
        case 0:
            ReadText(L, bytes);
            break;
        case 1:
            ReadPayload(L, bytes);
            break;
        default:
            ReadContainer(L, bytes);
            break;
        }
    }
    catch (const Exception&)
    {
    }
    lua_settop(L, 0);
    VM::CollectGarbage(false);
    return 0;
}
