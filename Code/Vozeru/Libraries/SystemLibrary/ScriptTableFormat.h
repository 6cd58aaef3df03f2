// What the writers and the readers of script tables in files agree on.
#pragma once

// Tables nested deeper than this are neither written nor read, so that a very deep table,
// or a crafted file, cannot exhaust the native or the script stack.
inline constexpr int kMaxScriptTableDepth = 100;
// Script stack slots kept free while a level is written or read.
inline constexpr int kScriptTableStackMargin = 16;
// The archive form is read whole into memory: its payload may expand to at most this.
inline constexpr unsigned int kMaxScriptTableArchiveBytes = 64u << 20;
