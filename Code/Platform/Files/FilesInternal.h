// What the backend's files share among themselves; no engine code includes this.
#pragma once

#include "Platform/Files/Files.h"

#include <string>
#include <vector>

namespace Files::Internal
{
// open's flags for an access, O_TRUNC left out: the caller empties the file once it has looked
// at it.
int FlagsWithoutTruncation(Access access);
bool Truncates(Access access);
// The entries of the open folder, as ListDirectory gives them; takes over the handle.
bool ListFolder(int handle, std::vector<Entry>& entries);
// Whether the open file is one of the refused ones (errno EACCES), or cannot be looked at.
bool IsRefused(int handle, const std::vector<FileId>& refused);
// Starts a replacement of the named file in the folder, taking over the folder's handle.
bool BeginReplacementIn(int folder, const std::string& name, Replacement& replacement,
                        const std::vector<FileId>& refused);
} // namespace Files::Internal
