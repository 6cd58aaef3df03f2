// A file that only its owner may read, for secrets such as the studio token. POSIX backend.
#pragma once

#include <string>

namespace Files
{
// Writes the bytes under a temporary name in the path's folder, created with mode 0600 whatever
// the umask, and renames it over the path: the old file is replaced at once, and at no moment can
// another user read the new bytes. A link standing at the path is replaced itself, never
// followed. False with the system's text in error when any step fails; the path is then as it
// was.
bool WritePrivateFile(const std::string& path, const std::string& bytes, std::string& error);
} // namespace Files
