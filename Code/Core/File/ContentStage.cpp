#include "Core/File/ContentStage.h"

#include "Core/File/ContentSource.h"
#include "Core/File/Encipher.h"
#include "Core/Foundation/Exception.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// What the staged list remembers of a source file: a change of either means it is staged again.
struct SourceStamp
{
    std::uintmax_t mySize = 0;
    std::int64_t myTime = 0;
    bool operator==(const SourceStamp&) const = default;
};

struct StagedList
{
    std::string myKey;
    std::map<std::string, SourceStamp> myFiles;
};

std::string ReadBytes(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        ThrowException("Cannot read '%s'", path.string().c_str());
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    if (stream.bad())
        ThrowException("Error reading '%s'", path.string().c_str());
    return bytes.str();
}

// Written beside the target and renamed over it, so an interrupted run leaves no half file.
void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::path partial = path;
    partial += ".partial";
    {
        std::ofstream stream(partial, std::ios::binary | std::ios::trunc);
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        stream.close();
        if (!stream)
            ThrowException("Cannot write '%s'", partial.string().c_str());
    }
    std::error_code error;
    fs::rename(partial, path, error);
    if (error)
        ThrowException("Cannot write '%s': %s", path.string().c_str(), error.message().c_str());
}

// The staged file takes the source's permission bits: a tool keeps its run bit. Staged again
// when unchanged too, so that a folder staged before keeps up with a chmod.
void KeepPermissions(const fs::path& source, const fs::path& target)
{
    std::error_code error;
    fs::perms perms = fs::status(source, error).permissions();
    if (!error && perms != fs::perms::unknown && fs::status(target, error).permissions() != perms)
        fs::permissions(target, perms, error);
}

// A fingerprint of the key file: content staged under another key is staged again.
std::string KeyFingerprint(const std::string& keyFile)
{
    std::string bytes = ReadBytes(keyFile);
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    std::ostringstream text;
    text << std::hex << hash;
    return text.str();
}

// A name the staging itself writes: relative, each part a plain name. The list is a file in the
// staged folder that anyone may have edited or damaged; a name that climbs out of the folder
// ("../x") or starts from the root would have the removal of files that went away reach files
// the staging never wrote.
bool IsStagedName(const std::string& name)
{
    const fs::path path(name);
    if (path.empty() || path.has_root_name() || path.has_root_directory())
        return false;
    for (const fs::path& part : path)
        if (part.empty() || part == "." || part == "..")
            return false;
    return true;
}

StagedList ReadStagedList(const fs::path& file)
{
    StagedList list;
    std::ifstream stream(file);
    std::string line;
    if (!stream || !std::getline(stream, line) || line.rfind("key ", 0) != 0)
        return list;
    list.myKey = line.substr(4);
    while (std::getline(stream, line))
    {
        std::istringstream fields(line);
        SourceStamp stamp;
        std::string name;
        if (fields >> stamp.mySize >> stamp.myTime && fields.get() == ' ' && std::getline(fields, name) &&
            IsStagedName(name))
            list.myFiles[name] = stamp;
    }
    return list;
}

void WriteStagedList(const fs::path& file, const StagedList& list)
{
    std::ostringstream text;
    text << "key " << list.myKey << "\n";
    for (const auto& [name, stamp] : list.myFiles)
        text << stamp.mySize << " " << stamp.myTime << " " << name << "\n";
    WriteBytes(file, text.str());
}

bool IsHidden(const fs::path& relative)
{
    for (const fs::path& part : relative)
        if (!part.empty() && part.native()[0] == '.')
            return true;
    return false;
}

// Every content file under source by its relative name, with its stamp.
std::map<std::string, SourceStamp> ListSource(const fs::path& source, std::ostream* progress)
{
    std::map<std::string, SourceStamp> files;
    std::error_code error;
    fs::recursive_directory_iterator walk(source, fs::directory_options::follow_directory_symlink, error);
    if (error)
        ThrowException("Cannot list the content folder '%s': %s", source.string().c_str(),
                       error.message().c_str());
    for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error))
    {
        if (error)
            ThrowException("Cannot list the content folder '%s': %s", source.string().c_str(),
                           error.message().c_str());
        fs::path relative = walk->path().lexically_relative(source);
        if (IsHidden(relative))
        {
            if (walk->is_directory())
                walk.disable_recursion_pending();
            continue;
        }
        if (!walk->is_regular_file())
            continue;
        std::string name = relative.generic_string();
        if (name.find('\n') != std::string::npos)
        {
            if (progress)
                *progress << "skipped a file whose name holds a line break: " << name << "\n";
            continue;
        }
        SourceStamp stamp;
        stamp.mySize = walk->file_size();
        stamp.myTime = walk->last_write_time().time_since_epoch().count();
        files[name] = stamp;
    }
    return files;
}

// A folder staged before the list was kept: its scripts and class files can only have come from
// staging, so they count as staged (with stamps that match nothing).
StagedList AdoptStagedScripts(const fs::path& staged)
{
    StagedList list;
    std::error_code error;
    fs::recursive_directory_iterator walk(staged, error);
    for (auto end = fs::recursive_directory_iterator(); !error && walk != end; walk.increment(error))
    {
        fs::path relative = walk->path().lexically_relative(staged);
        if (walk->is_regular_file() && !IsHidden(relative) && IsEncipheredContent(relative.string()))
            list.myFiles[relative.generic_string()] = SourceStamp{};
    }
    return list;
}

// Removes the folders between the file's folder and the staged folder that are left empty.
void PruneEmptyFolders(const fs::path& staged, fs::path folder)
{
    std::error_code error;
    while (folder != staged && folder.native().size() > staged.native().size() &&
           fs::is_empty(folder, error) && !error)
    {
        fs::remove(folder, error);
        folder = folder.parent_path();
    }
}

bool ContainsPath(const fs::path& outer, const fs::path& inner)
{
    auto [outerEnd, innerAt] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return outerEnd == outer.end();
}
} // namespace

bool IsEncipheredContent(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".ssx" || extension == ".sax";
}

StageCounts StageContent(const std::string& sourceName, const std::string& stagedName,
                         const std::string& publicKeyFile, std::ostream* progress)
{
    std::error_code error;
    if (!fs::is_directory(sourceName, error))
        ThrowException("The content folder '%s' does not exist", sourceName.c_str());
    fs::path source = fs::weakly_canonical(sourceName);
    fs::path staged = fs::weakly_canonical(stagedName);
    if (ContainsPath(source, staged) || ContainsPath(staged, source))
        ThrowException("The content folder '%s' and the folder it is staged into, '%s', must lie apart",
                       source.string().c_str(), staged.string().c_str());
    if (!fs::create_directories(staged, error) && error)
        ThrowException("Cannot make the folder '%s': %s", staged.string().c_str(), error.message().c_str());

    fs::path listFile = staged / kStagedListName;
    StagedList previous = fs::exists(listFile, error) ? ReadStagedList(listFile) : AdoptStagedScripts(staged);
    StagedList current;
    current.myKey = KeyFingerprint(publicKeyFile);
    current.myFiles = ListSource(source, progress);

    StageCounts counts;
    // What went away first: a file may have become a folder of the same name.
    for (const auto& [name, stamp] : previous.myFiles)
    {
        if (current.myFiles.count(name) != 0)
            continue;
        fs::path target = staged / name;
        if (fs::is_regular_file(target, error) && fs::remove(target, error))
        {
            counts.myRemoved++;
            if (progress)
                *progress << "removed " << name << "\n";
        }
        PruneEmptyFolders(staged, target.parent_path());
    }
    // The list is rewritten as files are staged, so a failure part way keeps what was done;
    // files staged under another key keep their place in it with a stamp that matches nothing.
    StagedList done;
    done.myKey = current.myKey;
    for (const auto& [name, stamp] : previous.myFiles)
        if (current.myFiles.count(name) != 0)
            done.myFiles[name] = previous.myKey == current.myKey ? stamp : SourceStamp{};

    std::unique_ptr<EncryptionKey> key;
    try
    {
        for (const auto& [name, stamp] : current.myFiles)
        {
            fs::path target = staged / name;
            auto before = previous.myFiles.find(name);
            bool encipher = IsEncipheredContent(name);
            bool same = before != previous.myFiles.end() && before->second == stamp &&
                        previous.myKey == current.myKey && fs::is_regular_file(target, error) &&
                        (encipher || fs::file_size(target, error) == stamp.mySize);
            if (same)
            {
                KeepPermissions(source / name, target);
                counts.myUnchanged++;
                continue;
            }
            done.myFiles.erase(name);
            if (fs::is_directory(target, error))
                ThrowException("Cannot stage '%s': a folder of that name is in the way in '%s'", name.c_str(),
                               staged.string().c_str());
            fs::create_directories(target.parent_path(), error);
            std::string bytes = ReadBytes(source / name);
            if (encipher)
            {
                if (!key)
                    key = LoadEncryptionKey(publicKeyFile);
                try
                {
                    bytes = key->EncryptBuffer(bytes);
                }
                catch (const Exception& failure)
                {
                    ThrowException("Cannot encipher '%s': %s", (source / name).string().c_str(),
                                   failure.what());
                }
                counts.myEnciphered++;
            }
            else
                counts.myCopied++;
            WriteBytes(target, bytes);
            KeepPermissions(source / name, target);
            done.myFiles[name] = stamp;
            if (progress)
                *progress << (encipher ? "enciphered " : "copied ") << name << "\n";
        }
    }
    catch (...)
    {
        WriteStagedList(listFile, done);
        throw;
    }
    WriteStagedList(listFile, done);
    WriteContentSource(staged.string(), source.string());
    return counts;
}
