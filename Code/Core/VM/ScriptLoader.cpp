#include "Core/VM/ScriptLoader.h"

#include "Core/File/AbstractFile.h"
#include "Core/File/BinaryFile.h"
#include "Core/File/Encipher.h"
#include "Core/Foundation/Exception.h"
#include "Core/VM/Lua/lua.h"

#include <map>
#include <memory>

namespace
{
std::map<std::string, std::string> ourScriptCache;
std::unique_ptr<DecryptionKey> ourScriptKey;
std::string ourScriptBytes;
std::string ourScriptPath;
int ourDecipherCount = 0;

// The cached text of a path; the map never drops an entry, so the reference stays valid.
const std::string& TextOfPath(const std::string& path)
{
    auto found = ourScriptCache.find(path);
    if (found != ourScriptCache.end())
        return found->second;
    BinaryFile file(path, kFileModeRead);
    int size = file.GetSize();
    if (size < 0 || size > kMaxScriptFileSize)
        ThrowException("Script file '%s' is too large to be an enciphered script", path.c_str());
    ourScriptBytes.resize(static_cast<std::size_t>(size));
    int got = size == 0 ? 0 : file.Read(ourScriptBytes.data(), size);
    if (got != size)
        ThrowException("Error reading from file");
    DecryptionKey& key = GetScriptKey();
    std::string text;
    try
    {
        text = key.DecryptBuffer(ourScriptBytes);
    }
    catch (const Exception& error)
    {
        ThrowException("Script file '%s' does not decipher: %s", path.c_str(), error.what());
    }
    ourDecipherCount++;
    file.Close();
    return ourScriptCache.emplace(path, std::move(text)).first->second;
}
} // namespace

void InitScriptLoader()
{
    if (ourScriptBytes.capacity() < kMaxDecipheredSize)
        ourScriptBytes.reserve(kMaxDecipheredSize);
    // Every file lua_dofile runs is deciphered and served from the cache.
    lua_setfileloader(LoadScriptFile);
}

std::string ReadScriptText(const std::string& path)
{
    return TextOfPath(path);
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
    {
        BinaryFile probe;
        try
        {
            probe.Open(fileName, kFileModeRead);
        }
        catch (const Exception&)
        {
            return LUA_ERRFILE;
        }
    }
    const std::string& text = TextOfPath(fileName);
    std::string chunkName = std::string("@") + fileName;
    return lua_loadbuffer(L, text.data(), text.size(), chunkName.c_str());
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
    ourDecipherCount = 0;
}
