// What happens when memory runs out. A program that cannot go on without memory (the engine)
// installs a handler that ends it with one message; without one, an allocation that fails throws
// std::bad_alloc as the language's own allocations do, for the libraries' tests.
#pragma once

using MemoryExhaustionHandler = void (*)();

// The handler must not return. Null removes it.
void SetMemoryExhaustionHandler(MemoryExhaustionHandler handler);
bool HasMemoryExhaustionHandler();

// For the engine's own allocators (pools, the script language's blocks) when the system refuses
// memory: the handler, or std::bad_alloc.
[[noreturn]] void MemoryRanOut();
