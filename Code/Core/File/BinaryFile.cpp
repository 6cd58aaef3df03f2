/*
 * Wraps one operating-system file handle for reading, writing and seeking. Both Open overloads
 * close the current file, translate the mode and hand the result to Adopt, which either throws or
 * records handle, name and mode together. Reading, writing, seeking and the size, position and
 * name queries throw through CheckOpen until a file is open. File sizes and positions are 64-bit
 * underneath while this interface returns int, so large ones are clamped on the way out.
 */
#include "Core/File/BinaryFile.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Exception.h"

#include <climits>

std::string MakeFullFileName(const std::string& name)
{
    std::string full = Files::MakeAbsolute(name);
    if (full.size() > kMaxFullPathLength)
        full.resize(kMaxFullPathLength);
    return full;
}

namespace
{
// Limits the upper side alone: 3000000000 comes back as 2147483647, while -1 stays -1.
int ClampToInt(std::int64_t value)
{
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
} // namespace

BinaryFile::BinaryFile(const std::string& name, int mode)
{
    Open(name, mode);
}

BinaryFile::~BinaryFile()
{
    Files::Close(myHandle);
}

std::string BinaryFile::ReadWholeFile(const std::string& name)
{
    BinaryFile file(name, kFileModeRead);
    std::int64_t size = Files::GetSize(file.myHandle);
    // A negative size is refused along with one past INT_MAX, because Read takes its count as an
    // int.
    if (size < 0 || size > INT_MAX)
        ThrowException("Unable to read file '%s': it is too large", name.c_str());
    std::string content(static_cast<std::size_t>(size), '\0');
    int got = content.empty() ? 0 : file.Read(content.data(), static_cast<int>(size));
    // A file that shrank while being read keeps what was there.
    content.resize(static_cast<std::size_t>(got));
    return content;
}

void BinaryFile::CheckOpen() const
{
    if (!IsOpen())
        ThrowException("File not open");
}

int BinaryFile::Read(void* buffer, int count)
{
    CheckOpen();
    if (count <= 0)
        return 0;
    std::int64_t got = Files::Read(myHandle, buffer, count);
    if (got < 0)
        ThrowException("Error reading from file");
    return static_cast<int>(got);
}

int BinaryFile::Write(const void* buffer, int count)
{
    CheckOpen();
    if (count <= 0)
        return 0;
    std::int64_t put = Files::Write(myHandle, buffer, count);
    if (put < 0)
        ThrowException("Error writing to file");
    return static_cast<int>(put);
}

namespace
{
// Only the four modes mean anything here; any other fails like an unopenable file.
bool AccessOf(int mode, Files::Access& access)
{
    switch (mode)
    {
    case kFileModeRead:
        access = Files::Access::Read;
        return true;
    case kFileModeWrite:
        access = Files::Access::Write;
        return true;
    case kFileModeReadWrite:
        access = Files::Access::ReadWrite;
        return true;
    case kFileModeReadWriteCreate:
        access = Files::Access::ReadWriteCreate;
        return true;
    default:
        return false;
    }
}
} // namespace

void BinaryFile::Open(const std::string& name, int mode)
{
    // Closing first means that a failed open leaves the object closed rather than on its earlier
    // file.
    Close();
    Files::Access access;
    // An unknown mode leaves access unset, so it is used only after AccessOf has returned true.
    Adopt(AccessOf(mode, access) ? Files::Open(name, access) : Files::kInvalidHandle, name, mode);
}

void BinaryFile::Open(const Files::Beneath& place, int mode)
{
    Close();
    Files::Access access;
    Adopt(AccessOf(mode, access) ? FileSystem::OpenFile(place, access) : Files::kInvalidHandle,
          place.GetFull(), mode);
}

void BinaryFile::Adopt(Files::Handle handle, const std::string& name, int mode)
{
    if (handle == Files::kInvalidHandle)
        ThrowException("Unable to open file '%s'", name.c_str());
    myHandle = handle;
    // The open has already used the name as given, so shortening a long path here changes what
    // GetFileName reports and not which file is open.
    myFileName = MakeFullFileName(name);
    myMode = mode;
}

bool BinaryFile::IsEof()
{
    CheckOpen();
    // Moving by 0 from the current place yields the position. At position 10 of a 10-byte file the
    // result is true, at 9 it is false.
    return Files::Seek(myHandle, 0, Files::SeekFrom::Current) >= Files::GetSize(myHandle);
}

void BinaryFile::Close()
{
    if (!IsOpen())
        return;
    Files::Close(myHandle);
    myHandle = Files::kInvalidHandle;
    myFileName.clear();
    myMode = 0;
}

int BinaryFile::GetSize()
{
    CheckOpen();
    return ClampToInt(Files::GetSize(myHandle));
}

int BinaryFile::GetPosition()
{
    CheckOpen();
    return ClampToInt(Files::Seek(myHandle, 0, Files::SeekFrom::Current));
}

int BinaryFile::Seek(int offset)
{
    CheckOpen();
    std::int64_t position = Files::Seek(myHandle, offset, Files::SeekFrom::Start);
    if (position < 0)
        ThrowException("Error setting seek position");
    return ClampToInt(position);
}

int BinaryFile::SeekRelative(int offset)
{
    CheckOpen();
    std::int64_t position = Files::Seek(myHandle, offset, Files::SeekFrom::Current);
    // The sign is tested on the 64-bit value. Relative moves can pass INT_MAX; the return value
    // then stops there while the file stands further on.
    if (position < 0)
        ThrowException("Error setting seek position");
    return ClampToInt(position);
}

int BinaryFile::SeekToStart()
{
    CheckOpen();
    return ClampToInt(Files::Seek(myHandle, 0, Files::SeekFrom::Start));
}

int BinaryFile::SeekToEnd()
{
    CheckOpen();
    return ClampToInt(Files::Seek(myHandle, 0, Files::SeekFrom::End));
}

std::string BinaryFile::GetFileName() const
{
    CheckOpen();
    return myFileName;
}
