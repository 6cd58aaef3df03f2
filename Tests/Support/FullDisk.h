// A folder on which writes fail once a few bytes are written, to show what a saver does when the
// disk fills up. A small tmpfs is mounted there when the test may mount one; otherwise the
// process's file size limit stands in for the full disk while Fill runs (the kernel then
// refuses the write with EFBIG instead of ENOSPC).
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <vector>

namespace Testing
{
class FullDisk
{
public:
    // At most room bytes fit (rounded up to whole pages on a tmpfs).
    explicit FullDisk(std::size_t room) : myRoom(room)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "wendax-full-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            throw std::runtime_error("mkdtemp failed");
        myFolder = buffer.data();
        std::string options = "size=" + std::to_string(room) + ",mode=0755";
        myMounted = mount("tmpfs", myFolder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }

    ~FullDisk()
    {
        if (myMounted)
            umount(myFolder.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(myFolder, ignored);
    }

    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    std::string Path(const std::string& name) const { return myFolder + "/" + name; }
    const std::string& Folder() const { return myFolder; }

    // Runs the body while no more than the room can be written; files written before stay.
    template <class Body>
    void Fill(Body body)
    {
        if (myMounted)
        {
            body();
            return;
        }
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = myRoom;
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limited);
        try
        {
            body();
        }
        catch (...)
        {
            setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, oldHandler);
            throw;
        }
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, oldHandler);
    }

    // The files left in the folder, so that a test can see no temporary file stayed behind.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(myFolder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

private:
    std::size_t myRoom;
    std::string myFolder;
    bool myMounted = false;
};
} // namespace Testing
