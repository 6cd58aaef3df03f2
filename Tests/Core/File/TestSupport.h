// Helpers shared by the file tests: a temporary folder, whole-file reads and writes,
// outside tools run with fixed arguments, and a sink that keeps trace lines.
#pragma once

#include "Core/Foundation/Trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace FileTest
{
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "wendax-file-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            throw std::runtime_error("mkdtemp failed");
        myPath = buffer.data();
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(myPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return myPath; }
    std::string operator/(const std::string& name) const { return myPath + "/" + name; }

private:
    std::string myPath;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

inline void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Runs a fixed command line with its error output dropped; the exit status, or -1.
inline int Run(const std::string& command)
{
    int status = std::system((command + " 2>/dev/null").c_str());
    return status == -1 ? -1 : WEXITSTATUS(status);
}

inline bool HasTool(const std::string& name)
{
    return Run("command -v " + name + " >/dev/null") == 0;
}

inline bool HasOpensslLegacyBlowfish()
{
    return HasTool("openssl") &&
           Run("printf 12345678 | openssl enc -provider legacy -provider default -bf-ecb -nopad "
               "-K 00112233445566778899aabbccddeeff >/dev/null") == 0;
}

// Keeps every trace line; error dialogs are switched off while it lives.
class TraceCapture : public TraceInterface
{
public:
    TraceCapture() : myDialogs(BuiltinTrace::ErrorDialogsEnabled())
    {
        BuiltinTrace::ErrorDialogsEnabled() = false;
    }
    ~TraceCapture() override { BuiltinTrace::ErrorDialogsEnabled() = myDialogs; }
    void Trace(const AttributeCollection& channels, const char* text) override
    {
        if (channels.Contains("error"))
            myErrors.push_back(text);
    }
    std::vector<std::string> myErrors;

private:
    bool myDialogs;
};
} // namespace FileTest
