// The debugging entry points of a custom heap that this engine does not build in.
#pragma once

#include "Platform/Files/Beneath.h"

#include <string>

// The setting that names the heap dump's file; without it the file is "evildebug.csv" in the
// HOME folder.
inline constexpr const char* kHeapDumpSetting = "evildebug";
inline constexpr const char* kHeapDumpDefaultPath = "%HOME%/evildebug.csv";

namespace CustomHeap
{
// Always -1.
int GetSize();
} // namespace CustomHeap

// The heap dump's file: the setting, or the default, with its path variables expanded.
std::string GetHeapDumpPath();

// Writes the note that the heap is not built in to the heap dump's file; throws
// "DumpHeapStackData failed to open file %s" when it cannot be created. A drive names
// nothing on this system, so a path with one always throws.
void DumpHeapStackData();
// The same into the place that the file's path was checked to reach, opened in one step.
void DumpHeapStackData(const Files::Beneath& place);
