// Fuzzed editor commands of the script debugger, sent as the editor sends them: over a session of
// the IDE server, after the studio token. Breakpoints are set, cleared and listed by class and
// file names and line numbers taken from the input, steps asked for, and scripts whose chunk
// names come from the input run past those breakpoints with the line hook in place. One server
// serves every input, a session each. The session is a Prober, so no debugger is attached and the
// hook matches but never waits. Nothing crashes.
#include "../StudioSession.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/PublicVM.h"
#include "Vozeru/Libraries/DebugLibrary.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

// The input read as a run of commands: one byte picks the command, the ones after it give its
// texts (a length byte, then that many bytes) and its line number.
class Commands
{
public:
    Commands(const std::uint8_t* data, std::size_t size) : myData(data), mySize(size) {}
    bool More() const { return myAt < mySize; }
    int Byte() { return myAt < mySize ? myData[myAt++] : 0; }
    std::string Text()
    {
        std::size_t length = static_cast<std::size_t>(Byte()) % 48;
        std::string text;
        for (std::size_t i = 0; i < length && myAt < mySize; i++)
        {
            char c = static_cast<char>(myData[myAt++]);
            // A quote or a line end would end the script text the command is sent in, and a
            // backspace would take back what came before it.
            text += c == '\'' || c == '\\' || c == '\n' || c == '\r' || c == '\0' || c == '\b' ? '_' : c;
        }
        return "'" + text + "'";
    }
    std::string Line() { return std::to_string(Byte() - 8); }

private:
    const std::uint8_t* myData;
    std::size_t mySize;
    std::size_t myAt = 0;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StudioFuzzing::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Commands commands(data, size);
    StudioFuzzing::Session session;
    // Commands go out in batches, each awaited before a script runs past their breakpoints.
    std::string batch;
    std::size_t batched = 0;
    auto send = [&]
    {
        session.Exchange(batch, batched);
        batch.clear();
        batched = 0;
    };
    while (commands.More())
    {
        std::string command;
        switch (commands.Byte() % 7)
        {
        case 0:
            command =
                "Debug.SetBreak(" + commands.Text() + ", " + commands.Text() + ", " + commands.Line() + ")";
            break;
        case 1:
            command =
                "Debug.ClearBreak(" + commands.Text() + ", " + commands.Text() + ", " + commands.Line() + ")";
            break;
        case 2:
            command = "Trace(Debug.GetBreakList(" + commands.Text() + "))";
            break;
        case 3:
            command = commands.Byte() % 2 ? "Debug.SetBreakStepInto()" : "Debug.SetBreakStepOver()";
            break;
        case 4:
            command = "Debug.SetBreakStepOut() Debug.Continue()";
            break;
        case 5:
        {
            // A script of a few lines under a chunk name from the input, run past the breakpoints.
            std::string name = "@" + commands.Text();
            std::string script = "x = 1\nfunction f(n) return n + 1 end\ny = f(x)\nz = y\n";
            send();
            VM::PushActive(GCPtr<VM>(StudioFuzzing::GetBootVM()));
            lua_dobuffer(VM::ourState, script.data(), script.size(), name.c_str());
            VM::PopActive();
            DebugLibrary::SourceFileOf(name);
            continue;
        }
        default:
            command = "Trace(Debug.TestBoolean(" + commands.Text() + "))";
            break;
        }
        batch += command + "\n";
        batched++;
    }
    send();
    DebugLibrary::ourBreakpoints.clear();
    DebugLibrary::ourStepInto = DebugLibrary::ourStepOver = DebugLibrary::ourStepOut = false;
    DebugLibrary::RemoveHook();
    return 0;
}
