// The operations that every file stream offers.
#pragma once

#include "Core/File/IOInterface.h"

#include <string>

// Open modes; the IOInterface mode holds the last successful one, 0 before any.
inline constexpr int kFileModeRead = 1;            // an existing file
inline constexpr int kFileModeWrite = 2;           // created or emptied
inline constexpr int kFileModeReadWrite = 3;       // an existing file
inline constexpr int kFileModeReadWriteCreate = 4; // created or emptied

// A file's full path is kept to this many characters.
inline constexpr std::size_t kMaxFullPathLength = 1023;

class AbstractFile : public IOInterface
{
public:
    // Files never look ahead.
    int Peek() override { return -1; }

    virtual void Open(const std::string& name, int mode) = 0;
    virtual bool IsOpen() const = 0;
    virtual bool IsEof() = 0;
    virtual void Close() = 0;
    virtual void Flush() = 0;
    virtual int GetSize() = 0;
    virtual int GetPosition() = 0;
    virtual int Seek(int offset) = 0;
    virtual int SeekRelative(int offset) = 0;
    virtual int SeekToStart() = 0;
    virtual int SeekToEnd() = 0;
    virtual std::string GetFileName() const = 0;
};

// The absolute form of a file name as the files report it, cut to kMaxFullPathLength.
std::string MakeFullFileName(const std::string& name);
