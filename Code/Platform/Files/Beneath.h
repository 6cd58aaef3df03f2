// Places below a folder that must not be left. A path that was checked against a folder and
// then opened by its name again could meet a component swapped for a symbolic link in between,
// and the open would follow it out of the folder. A place is opened instead from the folder's
// own descriptor, following no symbolic link and never leaving the folder (openat2 with
// RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS, or, where the kernel has no openat2, a walk that
// opens one component at a time with O_NOFOLLOW): whatever was swapped in makes the open fail
// (ELOOP, EXDEV or ENOTDIR) instead of leading elsewhere. Names are taken exactly as given.
#pragma once

#include "Platform/Files/Files.h"

#include <string>
#include <vector>

namespace Files
{
struct Beneath
{
    // An absolute path without links, "." or "..", opened without following any link either.
    std::string myFolder;
    // Names below it separated by "/", without "." or ".."; "" is the folder itself.
    std::string myRest;

    std::string GetFull() const;
};

// Fails with EACCES, before anything is emptied, when the file is one of the refused ones.
Handle Open(const Beneath& place, Access access, const std::vector<FileId>& refused = {});
Info GetInfo(const Beneath& place);
// The folder's entries as ListDirectory (path) lists them.
bool ListDirectory(const Beneath& place, std::vector<Entry>& entries);
bool MakeDirectory(const Beneath& place);
// A symbolic link is removed itself.
bool RemoveFile(const Beneath& place);
bool RemoveDirectory(const Beneath& place);
// As BeginReplacement (path), with the target's folder opened as a place; the folder itself
// (an empty rest) is no target.
bool BeginReplacement(const Beneath& target, Replacement& replacement,
                      const std::vector<FileId>& refused = {});

// Test seam: walk component by component as where the kernel has no openat2.
void SetWalkWithoutOpenat2ForTesting(bool walk);
} // namespace Files
