#include "Platform/Host/UserFolders.h"

#include "Platform/Host/Host.h"

#include <fstream>

namespace Host
{
namespace
{
// user-dirs.dirs holds shell assignments such as XDG_DESKTOP_DIR="$HOME/Desktop"; only
// the two forms that xdg-user-dirs-update writes are understood: "$HOME/..." and an
// absolute path.
std::string ReadUserDir(const char* key, const std::string& home)
{
    std::string config = GetEnvironment("XDG_CONFIG_HOME");
    if (config.empty())
        config = home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    std::string prefix = std::string(key) + "=";
    std::string found;
    while (std::getline(file, line))
    {
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, prefix.size(), prefix) != 0)
            continue;
        std::string value = line.substr(first + prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // A zero byte would cut the folder's name short wherever it is used.
        if (value.find('\0') != std::string::npos)
            continue;
        // "$HOMEx" is the shell's variable HOMEx, not HOME.
        if (value == "$HOME" || value.compare(0, 6, "$HOME/") == 0)
            value = home + value.substr(5);
        else if (value.empty() || value[0] != '/')
            continue;
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        found = value;
    }
    return found;
}

std::string UserFolder(const char* key, const char* fallback)
{
    std::string home = GetUserHomeFolder();
    if (home.empty())
        return std::string();
    std::string folder = ReadUserDir(key, home);
    return folder.empty() ? home + "/" + fallback : folder;
}
} // namespace

std::string GetDesktopFolder()
{
    return UserFolder("XDG_DESKTOP_DIR", "Desktop");
}

std::string GetDocumentsFolder()
{
    std::string folder = UserFolder("XDG_DOCUMENTS_DIR", "Documents");
    if (folder.empty() || IsDirectory(folder))
        return folder;
    std::string standard = GetUserHomeFolder() + "/Documents";
    // Without a documents folder the home folder serves, as xdg-user-dir answers for a folder
    // that is not set up.
    return IsDirectory(standard) ? standard : GetUserHomeFolder();
}
} // namespace Host
