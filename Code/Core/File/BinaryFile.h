// A file over an operating-system handle.
#pragma once

#include "Core/File/AbstractFile.h"
#include "Platform/Files/Beneath.h"

class BinaryFile : public AbstractFile
{
public:
    BinaryFile() = default;
    BinaryFile(const std::string& name, int mode);
    ~BinaryFile() override;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // The whole content of the named file, opened in mode 1.
    static std::string ReadWholeFile(const std::string& name);

    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;

    void Open(const std::string& name, int mode) override;
    // A place that a script's path was checked to reach, opened in one step; never a key file.
    void Open(const Files::Beneath& place, int mode);
    bool IsOpen() const override { return myHandle != Files::kInvalidHandle; }
    bool IsEof() override;
    void Close() override;
    // Writes go straight to the system, so there is nothing to flush.
    void Flush() override {}
    int GetSize() override;
    int GetPosition() override;
    int Seek(int offset) override;
    int SeekRelative(int offset) override;
    int SeekToStart() override;
    int SeekToEnd() override;
    std::string GetFileName() const override;

private:
    void CheckOpen() const;
    void Adopt(Files::Handle handle, const std::string& name, int mode);

    Files::Handle myHandle = Files::kInvalidHandle;
    std::string myFileName;
};
