// Standard streams over an open file handle, which they own and close. They serve files opened in
// one step from a checked place (FileSystem::OpenFile), where a stream of the standard library
// would open the file by its name a second time. Binary; they read or write, seek and tell as the
// standard file streams do. A stream made from kInvalidHandle starts failed.
#pragma once

#include "Platform/Files/Files.h"

#include <istream>
#include <memory>
#include <ostream>

class HandleStreamBuffer;

class HandleInputStream : public std::istream
{
public:
    explicit HandleInputStream(Files::Handle handle);
    ~HandleInputStream() override;
    HandleInputStream(const HandleInputStream&) = delete;
    HandleInputStream& operator=(const HandleInputStream&) = delete;

    bool IsOpen() const;

private:
    std::unique_ptr<HandleStreamBuffer> myBuffer;
};

// Bytes reach the file when the buffer fills, at flush and at the end; a write the system refuses
// sets badbit.
class HandleOutputStream : public std::ostream
{
public:
    explicit HandleOutputStream(Files::Handle handle);
    ~HandleOutputStream() override;
    HandleOutputStream(const HandleOutputStream&) = delete;
    HandleOutputStream& operator=(const HandleOutputStream&) = delete;

    bool IsOpen() const;

private:
    std::unique_ptr<HandleStreamBuffer> myBuffer;
};
