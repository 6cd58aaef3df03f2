/*
 * Puts the input and output streams on one buffer class that works over an open Files handle. A
 * stream's constructor creates the buffer and attaches it; after that the standard stream code
 * calls underflow, overflow, sync and seekoff as it needs them. Written bytes collect in the
 * buffer until Drain hands them to the file. Destroying a stream destroys its buffer, which drains
 * what is pending and then closes the handle.
 */
#include "Core/File/HandleStream.h"

#include <streambuf>
#include <vector>

namespace
{
constexpr std::size_t kStreamBufferSize = 65536;
} // namespace

// Either reads or writes, as the stream that owns it does; the handle's own position is the end
// of what was read into the buffer, or the start of what waits in it to be written.
class HandleStreamBuffer : public std::streambuf
{
public:
    HandleStreamBuffer(Files::Handle handle, bool writing)
        : myHandle(handle), myWriting(writing), myBytes(kStreamBufferSize)
    {
        // Only one area is set up with room: a reader's empty get area makes the first read call
        // underflow.
        if (myWriting)
            setp(myBytes.data(), myBytes.data() + myBytes.size());
        else
            setg(myBytes.data(), myBytes.data(), myBytes.data());
    }
    ~HandleStreamBuffer() override
    {
        // Must come before the close. The result is lost here, so a caller that needs to know
        // about a failed last write has to flush first.
        if (myWriting)
            Drain();
        Files::Close(myHandle);
    }
    HandleStreamBuffer(const HandleStreamBuffer&) = delete;
    HandleStreamBuffer& operator=(const HandleStreamBuffer&) = delete;

    bool IsOpen() const { return myHandle != Files::kInvalidHandle; }

protected:
    int_type underflow() override
    {
        if (myWriting || !IsOpen())
            return traits_type::eof();
        std::int64_t got = Files::Read(myHandle, myBytes.data(), static_cast<std::int64_t>(myBytes.size()));
        // A read error and the end of the file look the same to the stream: both end the input.
        if (got <= 0)
        {
            setg(myBytes.data(), myBytes.data(), myBytes.data());
            return traits_type::eof();
        }
        setg(myBytes.data(), myBytes.data(), myBytes.data() + got);
        return traits_type::to_int_type(*gptr());
    }

    // Runs when the put area is full: drains it, then stores c as the first byte. An eof argument
    // brings no byte to store, and not_eof keeps the return value from reading as failure.
    int_type overflow(int_type c) override
    {
        if (!myWriting || !Drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
        {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return !myWriting || Drain() ? 0 : -1; }

    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override
    {
        // Pending bytes belong at the old position, so they are written before the handle moves.
        if (!IsOpen() || (myWriting && !Drain()))
            return pos_type(off_type(-1));
        // What the buffer holds unread lies before the handle's position.
        off_type unread = myWriting ? 0 : egptr() - gptr();
        Files::SeekFrom from = Files::SeekFrom::Start;
        if (direction == std::ios_base::cur)
        {
            // With 100 bytes read and 30 consumed the handle stands at 100 and 70 are unread, so a
            // seek by 0 becomes -70 and reports 30.
            from = Files::SeekFrom::Current;
            offset -= unread;
        }
        else if (direction == std::ios_base::end)
            from = Files::SeekFrom::End;
        std::int64_t at = Files::Seek(myHandle, offset, from);
        if (at < 0)
        {
            // The position stays where it was: nothing in the buffer is dropped.
            return pos_type(off_type(-1));
        }
        if (!myWriting)
            setg(myBytes.data(), myBytes.data(), myBytes.data());
        return pos_type(off_type(at));
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override
    {
        return seekoff(off_type(position), std::ios_base::beg, mode);
    }

private:
    bool Drain()
    {
        // The count is taken before setp resets the pointers; the bytes themselves stay in myBytes
        // for the write. The put area ends up empty even when the write fails or is short, so the
        // same bytes are not sent twice.
        std::int64_t count = pptr() - pbase();
        setp(myBytes.data(), myBytes.data() + myBytes.size());
        return count == 0 || (IsOpen() && Files::Write(myHandle, myBytes.data(), count) == count);
    }

    Files::Handle myHandle;
    bool myWriting;
    std::vector<char> myBytes;
};

HandleInputStream::HandleInputStream(Files::Handle handle)
    : std::istream(nullptr), myBuffer(std::make_unique<HandleStreamBuffer>(handle, false))
{
    // The base starts with a null buffer because myBuffer does not exist yet. Attaching the buffer
    // clears the stream's error state, so failbit may only be set afterwards.
    rdbuf(myBuffer.get());
    if (!myBuffer->IsOpen())
        setstate(std::ios::failbit);
}

// Defined here because the unique_ptr needs the complete HandleStreamBuffer to delete it.
HandleInputStream::~HandleInputStream() = default;

bool HandleInputStream::IsOpen() const
{
    return myBuffer->IsOpen();
}

HandleOutputStream::HandleOutputStream(Files::Handle handle)
    : std::ostream(nullptr), myBuffer(std::make_unique<HandleStreamBuffer>(handle, true))
{
    rdbuf(myBuffer.get());
    if (!myBuffer->IsOpen())
        setstate(std::ios::failbit);
}

HandleOutputStream::~HandleOutputStream() = default;

bool HandleOutputStream::IsOpen() const
{
    return myBuffer->IsOpen();
}
