// Large blocks handed out again from one input to the next, for the fuzz targets whose every input
// takes a block larger than the address sanitizer's own allocator keeps (128 KiB): a reader's
// 16 MiB buffer, a table of 65,536 entries. The sanitizer gives each such block a mapping of its
// own and unmaps it again at delete, so every input writes fresh pages, and on a virtual machine
// each fresh page is a fault of some tens of microseconds: the target spends its inputs in the
// kernel. Linking LargeBlocks.cpp replaces the global new and delete; blocks from 128 KiB up are
// kept at delete, poisoned so that any use of them is still reported, and handed out again, the
// part of a block that is not asked for left poisoned, so that a read past the end is reported too.
#pragma once

namespace FuzzLargeBlocks
{
// Called first in every input: from now on the blocks the inputs before it deleted may be handed
// out again. A block deleted during an input is never handed out again in that same input, so a
// use after delete within one input is reported as the sanitizer reports it without reuse.
void BeginInput();
} // namespace FuzzLargeBlocks
