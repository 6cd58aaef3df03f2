// A folder of engine content made by a test: a fresh folder under the system's temporary folder,
// with plain files and files enciphered with a public key (scripts and class files are always
// enciphered). Link the File library to use it.
#pragma once

#include "Core/File/Encipher.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace Testing
{
class ContentTree
{
public:
    // The folder is named after the label and made empty.
    explicit ContentTree(const std::string& label)
    {
        static const std::string ourRun =
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        myFolder = std::filesystem::temp_directory_path() / ("wendax-" + ourRun) / label;
        std::filesystem::remove_all(myFolder);
        std::filesystem::create_directories(myFolder);
    }

    const std::filesystem::path& GetFolder() const { return myFolder; }
    std::string Path(const std::string& relative) const { return (myFolder / relative).string(); }

    void WritePlain(const std::string& relative, const std::string& bytes) const
    {
        std::filesystem::path path = myFolder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    void WriteEnciphered(const std::string& relative, const std::string& text,
                         const std::string& publicKeyFile) const
    {
        WritePlain(relative, Key(publicKeyFile).EncryptBuffer(text));
    }

private:
    static EncryptionKey& Key(const std::string& publicKeyFile)
    {
        static std::map<std::string, std::unique_ptr<EncryptionKey>> ourKeys;
        std::unique_ptr<EncryptionKey>& key = ourKeys[publicKeyFile];
        if (!key)
            key = LoadEncryptionKey(publicKeyFile);
        return *key;
    }

    std::filesystem::path myFolder;
};
} // namespace Testing
