// The user's desktop and documents folders as xdg-user-dir names them.
#pragma once

#include <string>

namespace Host
{
// XDG_DESKTOP_DIR from user-dirs.dirs ($XDG_CONFIG_HOME, else ~/.config), else
// ~/Desktop; "" when the home folder is unknown. Nothing is created.
std::string GetDesktopFolder();
// XDG_DOCUMENTS_DIR in the same way, else ~/Documents; the first of those two that is an
// existing folder, else the home folder itself. Nothing is created.
std::string GetDocumentsFolder();
} // namespace Host
