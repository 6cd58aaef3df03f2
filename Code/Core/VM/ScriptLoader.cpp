#include "Core/VM/ScriptLoader.h"

#include "Core/File/AbstractFile.h"
#include "Core/File/BinaryFile.h"
#include "Core/File/ContentSource.h"
#include "Core/File/Encipher.h"
#include "Core/Foundation/Exception.h"
#include "Core/VM/Lua/ldo.h"
#include "Core/VM/Lua/lua.h"
#include "Core/VM/Lua/lzio.h"
#include "Platform/Files/Files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace
{
// How much of a file is looked at to tell plain text from enciphered data.
constexpr std::size_t kTextProbeLength = 4096;

std::map<std::string, std::string> ourScriptCache;
std::unique_ptr<DecryptionKey> ourScriptKey;
// The raw bytes of the file being read, the text last prepared (the chunk reader serves from
// it), the path that RunScriptFile recorded and how much of the text has been served.
std::string ourScriptBytes;
std::string ourScriptText;
std::string ourScriptPath;
std::size_t ourReadPosition = 0;
int ourDecipherCount = 0;

// Enciphered data is random-looking bytes; a text has no control characters but line ends and
// tabs. Bytes above 127 pass, for the letters of other languages.
bool LooksLikePlainText(const std::string& bytes)
{
    std::size_t length = std::min(bytes.size(), kTextProbeLength);
    for (std::size_t i = 0; i < length; i++)
    {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 32 && c != '\n' && c != '\r' && c != '\t')
            return false;
        if (c == 127)
            return false;
    }
    return length > 0;
}

// The first byte of a precompiled chunk.
constexpr int kPrecompiledChunkMark = 27;

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// ourScriptText becomes the text of the path: the cached one, or the file read, deciphered
// and cached. A file that cannot be read or deciphered throws, and nothing is cached.
void TakeTextOfPath(const std::string& path)
{
    auto found = ourScriptCache.find(path);
    if (found != ourScriptCache.end())
    {
        ourScriptText = found->second;
        return;
    }
    BinaryFile file(path, kFileModeRead);
    int size = file.GetSize();
    if (size < 0 || size > kMaxScriptFileSize)
        ThrowException("Script file '%s' is too large to be an enciphered script", path.c_str());
    ourScriptBytes.resize(static_cast<std::size_t>(size));
    int got = size == 0 ? 0 : file.Read(ourScriptBytes.data(), size);
    if (got != size)
        ThrowException("Error reading from file");
    DecryptionKey& key = GetScriptKey();
    try
    {
        ourScriptText = key.DecryptBuffer(ourScriptBytes);
    }
    catch (const Exception& error)
    {
        if (LooksLikePlainText(ourScriptBytes))
            ThrowException(
                "Script file '%s' is not enciphered: the engine reads scripts and class files only "
                "enciphered with its key. Run their content folder with Scripts/run-content.sh FOLDER, "
                "which enciphers it, or encipher the file with: wendax-keytool encipher --key "
                "build/release/Keys/yt.eoo.pub FILE ENCIPHERED_FILE",
                path.c_str());
        ThrowException(
            "Script file '%s' does not decipher: %s (content runs only with the key of the build that "
            "enciphered it; Scripts/run-content.sh FOLDER enciphers a folder for this build)",
            path.c_str(), error.what());
    }
    ourDecipherCount++;
    ourScriptCache.emplace(path, ourScriptText);
    file.Close();
}
} // namespace

void InitScriptLoader()
{
    if (ourScriptBytes.capacity() < kMaxDecipheredSize)
        ourScriptBytes.reserve(kMaxDecipheredSize);
    if (ourScriptText.capacity() < kMaxDecipheredSize)
        ourScriptText.reserve(kMaxDecipheredSize);
    // Every file lua_dofile runs is deciphered and served from the cache.
    lua_setfileloader(LoadScriptFile);
}

std::string ReadScriptText(const std::string& path)
{
    TakeTextOfPath(path);
    return ourScriptText;
}

int RunScriptFile(lua_State* L, const std::string& path)
{
    ourScriptPath = path;
    return lua_dofile(L, path.c_str());
}

int LoadScriptFile(lua_State* L, const char* fileName)
{
    // Script text never comes from the standard input.
    if (!fileName)
        return LUA_ERRFILE;
    // Binary from the start: text and binary modes read alike here. The file layer resolves
    // separators and the case of content names.
    std::unique_ptr<std::FILE, FileCloser> file(Files::OpenStream(fileName, "rb"));
    if (!file)
        return LUA_ERRFILE;
    std::FILE* reopened = file.get();
    // Errors and tracebacks name the chunk: the user's own file when the content was staged.
    const std::string chunkName = std::string("@") + UserPathOf(fileName);
    ZIO stream;
    luaZ_Fopen(&stream, reopened, chunkName.c_str());
    stream.filbuf = ScriptChunkReader;

    // The first fill prepares the text; it may throw, and nothing has been parsed yet.
    int first = zgetc(&stream);
    if (first == EOZ)
        return luaD_protectedparser(L, &stream, 0);
    stream.n++;
    stream.p--;
    if (first != kPrecompiledChunkMark)
        return luaD_protectedparser(L, &stream, 0);
    // A precompiled chunk can only have come out of a deciphered file, so only the key holder
    // can make one; the chunk loader checks its code before anything runs. It reads from the
    // whole text at once, so that every count in it is bounded by what remains.
    ZIO chunk;
    luaZ_mopen(&chunk, ourScriptText.data(), ourScriptText.size(), chunkName.c_str());
    return luaD_protectedparser(L, &chunk, 1);
}

int ScriptChunkReader(ZIO* stream)
{
    std::FILE* file = static_cast<std::FILE*>(stream->u);
    if (!std::feof(file))
        PrepareScriptText(stream);
    if (ourReadPosition == ourScriptText.size())
        return EOZ;
    std::size_t n = std::min(ZBSIZE, ourScriptText.size() - ourReadPosition);
    std::memcpy(stream->buffer, ourScriptText.data() + ourReadPosition, n);
    ourReadPosition += n;
    stream->n = n - 1;
    stream->p = stream->buffer;
    return *(stream->p++);
}

void PrepareScriptText(ZIO* stream)
{
    // The text served is that of the path being run, whatever the stream's name.
    TakeTextOfPath(ourScriptPath);
    std::FILE* file = static_cast<std::FILE*>(stream->u);
    char discard[4096];
    while (std::fread(discard, 1, sizeof(discard), file) > 0)
    {
    }
    // A read error leaves the end unmarked; mark it so that the stream is prepared once.
    std::fseek(file, 0, SEEK_END);
    std::fgetc(file);
    ourReadPosition = 0;
}

std::string DecipherScript(const std::string& bytes)
{
    return GetScriptKey().DecryptBuffer(bytes);
}

DecryptionKey& GetScriptKey()
{
    if (!ourScriptKey)
        ourScriptKey = LoadDecryptionKey(GetKeyFileName());
    return *ourScriptKey;
}

int GetScriptDecipherCount()
{
    return ourDecipherCount;
}

void ResetScriptLoaderForTesting()
{
    ourScriptCache.clear();
    ourScriptKey.reset();
    ourScriptPath.clear();
    ourScriptText.clear();
    ourReadPosition = 0;
    ourDecipherCount = 0;
}
