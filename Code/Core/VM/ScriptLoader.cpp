#include "Core/VM/ScriptLoader.h"

#include "Core/File/AbstractFile.h"
#include "Core/File/BinaryFile.h"
#include "Core/File/Encipher.h"
#include "Core/Foundation/Exception.h"
#include "Core/VM/Lua/lua.h"

#include <algorithm>
#include <map>
#include <memory>

namespace
{
// How much of a file is looked at to tell plain text from enciphered data.
constexpr std::size_t kTextProbeLength = 4096;

std::map<std::string, std::string> ourScriptCache;
std::unique_ptr<DecryptionKey> ourScriptKey;
std::string ourScriptBytes;
std::string ourScriptPath;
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
