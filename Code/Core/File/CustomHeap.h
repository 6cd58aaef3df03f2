// The debugging entry points of a custom heap that this engine does not build in.
#pragma once

inline constexpr const char* kHeapDumpFileName = "c:/evildebug.csv";

namespace CustomHeap
{
// Always -1.
int GetSize();
} // namespace CustomHeap

// Writes the note that the heap is not built in to "c:/evildebug.csv". A drive names
// nothing on this system, so it always throws "DumpHeapStackData failed to open file".
void DumpHeapStackData();
