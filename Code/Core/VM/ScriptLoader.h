// Every script file the engine runs or reads is enciphered; the loader deciphers a path once
// and keeps its text for the rest of the run, keyed by the path exactly as given.
#pragma once

#include <string>

class DecryptionKey;
struct lua_State;
struct ZIO;

// Script files are refused above this size: no enciphered script of at most 524,288 characters
// comes near it.
inline constexpr long long kMaxScriptFileSize = 16ll * 1024 * 1024;

void InitScriptLoader();
// The deciphered text of the file at path, from the cache or read, deciphered and cached. A file
// that cannot be read or deciphered throws Exception, and nothing is cached.
std::string ReadScriptText(const std::string& path);
// Loads and runs the file; the status of a protected run: 0 ran, 2 cannot be opened.
int RunScriptFile(lua_State* L, const std::string& path);
// The file stage of lua_dofile: opens the file and compiles the text of the path being run
// into a main function on the stack; 0, 2 when the file cannot be opened, or the parser's
// status. Text beginning with byte 27 is a precompiled chunk, checked before it can run.
int LoadScriptFile(lua_State* L, const char* fileName);
// The fill function of a script file's input stream: serves the text of the path that
// RunScriptFile recorded, 256 characters at a time; the first character of the piece, or -1
// at the end.
int ScriptChunkReader(ZIO* stream);
// The first fill of a stream: takes the text of the recorded path and consumes the file.
void PrepareScriptText(ZIO* stream);
// Deciphers a buffer with the script key, without the cache.
std::string DecipherScript(const std::string& bytes);
// The script key, made from the key file on first use.
DecryptionKey& GetScriptKey();

// Test seams: how many files have been deciphered, and a way to forget the cache and the key.
int GetScriptDecipherCount();
void ResetScriptLoaderForTesting();
