// The System library's ties to the desktop and the machine: the cursor, the file dialog, host
// and machine names, the web browser and the programs of the "Tools" folder.
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/ScriptErrors.h"
#include "Platform/Dialogs/FileChooser.h"
#include "Platform/Files/Files.h"
#include "Platform/Host/Machine.h"
#include "Platform/Host/Process.h"
#include "Platform/Window/Cursor.h"
#include "Vozeru/Libraries/LibraryArguments.h"
#include "Vozeru/Libraries/SystemLibrary.h"
#include "Vozeru/Libraries/SystemLibrary/SystemTexts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace
{
constexpr const char* kToolsFolder = "Tools";

int PushText(lua_State* L, const std::string& text)
{
    // The length is passed along, so a zero byte inside the text does not end it early.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The program file inside the "Tools" folder of the working folder, or "" when the name,
// once links are followed, leads anywhere else.
std::string ToolPath(const std::string& name)
{
    std::error_code error;
    // canonical follows links and fails for a path that does not exist, so a missing folder ends
    // here with an empty result.
    std::filesystem::path tools = std::filesystem::canonical(Files::NativePath(kToolsFolder), error);
    if (error)
        return std::string();
    std::filesystem::path program =
        std::filesystem::canonical(Files::NativePath(std::string(kToolsFolder) + "/" + name), error);
    if (error || !std::filesystem::is_regular_file(program, error))
        return std::string();
    // The trailing separator keeps sibling folders out: "/game/Tools2/a" begins with "/game/Tools"
    // but not with "/game/Tools/".
    std::string inside = tools.string() + "/";
    std::string found = program.string();
    return found.compare(0, inside.size(), inside) == 0 ? found : std::string();
}
} // namespace

std::string MachineIdText(const std::vector<std::vector<std::uint8_t>>& adapters)
{
    for (const auto& address : adapters)
    {
        // An address without bytes counts as all zero too, since none_of is true for an empty
        // range. Given 0 0 0 0 0 0 and then 0 27 33 1 2 3, the result is "0.27.33.1.2.3".
        if (std::none_of(address.begin(), address.end(), [](std::uint8_t byte) { return byte != 0; }))
            continue;
        std::string text;
        for (std::size_t i = 0; i < address.size(); ++i)
        {
            if (i > 0)
                text += '.';
            text += std::to_string(address[i]);
        }
        return text;
    }
    return "Anonymous";
}

// Scans once from left to right, so pack "my file.txt" -q becomes the three words pack, my
// file.txt and -q. A quote has meaning only at the start of a word: -o"a b" splits into -o"a and
// b".
std::vector<std::string> SplitCommandWords(const std::string& command)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < command.size())
    {
        if (command[i] == ' ' || command[i] == '\t')
        {
            ++i;
            continue;
        }
        if (command[i] == '"')
        {
            std::size_t end = command.find('"', i + 1);
            // Without a closing quote the word takes the rest of the command. The index then ends
            // up one past the size, which the loop condition handles.
            if (end == std::string::npos)
                end = command.size();
            words.push_back(command.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        std::size_t end = command.find_first_of(" \t", i);
        if (end == std::string::npos)
            end = command.size();
        words.push_back(command.substr(i, end - i));
        i = end;
    }
    return words;
}

// Looks at the text alone, without touching the disk. Execute calls it before ToolPath, which then
// checks where the name really leads once links are followed.
bool IsToolName(const std::string& name)
{
    if (name.empty() || IsSeparator(name[0]))
        return false;
    // This also refuses "C:tool", which has a drive but no separator. The cast is needed because
    // isalpha is undefined for negative char values.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    std::size_t start = 0;
    // Compares whole parts, so "a/../b" is refused while "a..b" passes. The bound includes the
    // size itself, so a trailing separator yields one last empty part, which is harmless to
    // compare.
    while (start <= name.size())
    {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

int SystemLibrary::ShowCursor(lua_State* L)
{
    CheckArgCount(1);
    RequireValue(L, 0);
    Window::ShowCursor(TruthArgument(L, 0));
    return 0;
}

int SystemLibrary::GetFilename(lua_State* L)
{
    // Three arguments are not accepted, because a filter's name and its pattern come as a pair.
    static const int kCounts[] = {2, 4, 5};
    int count = CheckArgCountOneOf(kCounts, 3);
    Dialogs::FileChooserOptions options;
    options.myFolder = PathArgument(L, 0);
    RequireValue(L, 1);
    options.myMustExist = TruthArgument(L, 1);
    if (count >= 4)
        options.myFilters.push_back({PathArgument(L, 2), PathArgument(L, 3)});
    if (count == 5)
        options.myTitle = PathArgument(L, 4);
    // Added last, so a filter from the script stands before it, and with two arguments it is the
    // only one.
    options.myFilters.push_back({"All", "*.*"});

    // A full-screen engine window would hide the dialog.
    if (GetConfigBool("exclusive", false) && !ErrorDialog::ourWindows.empty())
        ErrorDialog::ourWindows.back()->LeaveFullScreen();
    return PushText(L, Dialogs::ChooseFile(options));
}

int SystemLibrary::GetHostname(lua_State* L)
{
    CheckArgCount(0);
    return PushText(L, Host::GetHostName());
}

int SystemLibrary::GetMachineId(lua_State* L)
{
    CheckArgCount(0);
    return PushText(L, MachineIdText(Host::GetAdapterAddresses()));
}

int SystemLibrary::LaunchBrowser(lua_State* L)
{
    CheckArgCount(2);
    std::string address = PathArgument(L, 0);
    // The second argument must be present, but its value does not change what happens.
    RequireValue(L, 1);
    // Both forms go to the desktop's handler, which starts the browser the user chose.
    if (!Host::IsOpenableAddress(address))
        TraceDebug("System.LaunchBrowser opens only http, https and file addresses: %s\n", address.c_str());
    else
        Host::OpenAddress(address);
    return 0;
}

int SystemLibrary::Execute(lua_State* L)
{
    CheckArgCount(1);
    std::string command = TextArgument(L, 0);
    std::vector<std::string> words = SplitCommandWords(command);
    // Nothing is raised (the script goes on as before), but no refusal or failure goes unsaid.
    if (words.empty() || !IsToolName(words[0]))
    {
        TraceRelease("System.Execute refuses \"%s\": only a program inside the %s folder runs, named by "
                     "its path there.\n",
                     command.c_str(), kToolsFolder);
        return 0;
    }
    std::string program = ToolPath(words[0]);
    if (program.empty())
    {
        TraceRelease("System.Execute: there is no program \"%s\" inside the %s folder.\n", words[0].c_str(),
                     kToolsFolder);
        return 0;
    }
    int exitCode = 0;
    // The program may write files that the script uses next.
    FileSystem::NoteFilesMayChange();
    // The first word only chose the program; the remaining words become its arguments. The program
    // is started by the resolved path from ToolPath, not by the name the script wrote.
    if (!Host::RunProgram(program, std::vector<std::string>(words.begin() + 1, words.end()), &exitCode))
        TraceRelease("System.Execute: %s could not be started.\n", program.c_str());
    else if (exitCode != 0)
        TraceRelease("System.Execute: %s ended with exit code %d.\n", program.c_str(), exitCode);
    return 0;
}
