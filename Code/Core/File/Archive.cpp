/*
 * Packs bytes into one zlib stream behind a plain header, enciphered when a key is given, and
 * unpacks them again. Writing gathers bytes in myPlain; each full 4096 of them go through deflate
 * into myCompressed, which FlushOutput enciphers and writes out. Reading runs the other way:
 * Refill reads a compressed chunk, deciphers it and inflates it into myPlain, from which ReadExact
 * and Peek serve their callers. The constructor used fixes the direction for the object's
 * lifetime. A writer's data is complete only after Finish, which has to run while the output
 * stream is still open.
 */
#include "Core/File/Archive.h"

#include "Core/File/Encipher.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <istream>
#include <ostream>

namespace
{
constexpr const char* kIdentificationText = "Wendax Engine - Archived information file.";
// Must equal the length of the text above without its NUL: the header comparisons and the line
// length both rest on it.
constexpr std::size_t kIdentificationTextLength = 42;
// The rest of the identification line after the text, and its line feed.
constexpr std::size_t kIdentificationRestLength = 22;
constexpr std::size_t kIdentificationLineLength = kIdentificationTextLength + 21;
// Written both as text and as bytes. The reader refuses 2 and above whatever this constant says,
// so raising it means moving that bound as well.
constexpr int kCurrentVersion = 1;
constexpr int kArchiveModeRead = 1;
constexpr int kArchiveModeWrite = 2;

int ourCompressionLevel = kArchiveDefaultCompressionLevel;

// What the reader's failures add to their codes, so that a user learns what to do.
constexpr const char* kWrongKey = "wrong key";
constexpr const char* kWrongKeyNotEnciphered = "wrong key: the archive is not enciphered";
constexpr const char* kWrongKeyNoneGiven =
    "wrong key: no key was given, and the data is enciphered or damaged";
constexpr const char* kDamaged = "the compressed data is damaged";
constexpr const char* kTruncated = "the archive is truncated";

// The two bytes that begin every zlib stream: deflate, a window of at most 32 KB, and a check
// that makes the pair a multiple of 31.
bool StartsLikeZlib(const unsigned char* bytes, std::size_t length)
{
    // For example 0x78 0x9C passes: the low nibble is 8 (deflate), the high nibble is 7 (32 KB),
    // and 0x789C is 30876, which is 31 * 996.
    return length >= 2 && (bytes[0] & 0x0F) == Z_DEFLATED && (bytes[0] >> 4) <= 7 &&
           ((bytes[0] << 8) | bytes[1]) % 31 == 0;
}
} // namespace

struct Archive::ZStream
{
    // Zeroed because zlib's init calls read the allocator fields, where null selects the default
    // allocator. It is held by pointer, so its address stays fixed while zlib's internal state
    // refers back to it.
    z_stream myStream{};
};

std::string GetArchiveIdentificationLine()
{
    char version[16];
    std::snprintf(version, sizeof version, "%.9d", kCurrentVersion);
    std::string line = std::string(kIdentificationText) + " Version: " + version + ".";
    // The 42 characters of text and 20 of version make 62, so one space brings the line to 63.
    // With the line feed that gives the 64 bytes a reader takes: 42 compared and 22 skipped.
    line.resize(kIdentificationLineLength, ' ');
    return line;
}

Archive::Archive(std::istream& input, const std::string& key, bool ignoreVersion)
    : myZ(std::make_unique<ZStream>()), myBlockSize(MakeArchiveCipher()), myKey(key), myInput(&input)
{
    myMode = kArchiveModeRead;
    RELEASE_ASSERT(myInput->good());
    myCompressed = std::make_unique<unsigned char[]>(kArchiveChunkSize);
    myPlain = std::make_unique<unsigned char[]>(kArchiveChunkSize);
    z_stream& z = myZ->myStream;
    z.next_in = myCompressed.get();
    // No input yet, so the first Refill reads a chunk from wherever the header parsing below
    // leaves the stream.
    z.avail_in = 0;
    z.next_out = myPlain.get();
    z.avail_out = kArchiveChunkSize;
    if (inflateInit(&z) != Z_OK)
    {
        myFinished = true;
        ThrowException("RQ0001: zlib failed to initialise");
    }

    try
    {
        char text[kIdentificationTextLength];
        myInput->read(text, kIdentificationTextLength);
        if (myInput->gcount() != static_cast<std::streamsize>(kIdentificationTextLength) ||
            std::memcmp(text, kIdentificationText, kIdentificationTextLength) != 0)
            ThrowException("RQ0002: Not a Wendax archive");
        myInput->ignore(kIdentificationRestLength);

        // The description runs up to the first NUL. Reaching the end of the file instead leaves c
        // at eof, which the check below reports as a truncated header.
        int c = myInput->get();
        for (; c != std::char_traits<char>::eof() && c != 0; c = myInput->get())
            myDescription += static_cast<char>(c);
        // The description's line feed is the writer's, not part of the text.
        if (!myDescription.empty() && myDescription.back() == '\n')
            myDescription.pop_back();

        unsigned char version[4];
        if (c != std::char_traits<char>::eof())
            myInput->read(reinterpret_cast<char*>(version), sizeof version);
        if (c == std::char_traits<char>::eof() ||
            myInput->gcount() != static_cast<std::streamsize>(sizeof version))
            ThrowException("RQ0002: Not a Wendax archive: %s inside its header", kTruncated);
        // Little-endian: the bytes 1, 0, 0, 0 give 1. The top byte is widened to unsigned first,
        // so that shifting it by 24 cannot run into an int's sign bit.
        myVersion = static_cast<int>(static_cast<std::uint32_t>(version[0]) | (version[1] << 8) |
                                     (version[2] << 16) | (static_cast<std::uint32_t>(version[3]) << 24));
        if (!ignoreVersion && myVersion >= 2)
            ThrowException("RQ0003: Incompatible version");
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so zlib's state has
        // to be released here.
        inflateEnd(&z);
        myFinished = true;
        throw;
    }
}

Archive::Archive(std::ostream& output, const std::string& key, const std::string& description)
    : myZ(std::make_unique<ZStream>()), myBlockSize(MakeArchiveCipher()), myKey(key),
      myDescription(description), myOutput(&output)
{
    myMode = kArchiveModeWrite;
    RELEASE_ASSERT(myOutput->good());
    myCompressed = std::make_unique<unsigned char[]>(kArchiveChunkSize);
    myPlain = std::make_unique<unsigned char[]>(kArchiveChunkSize);
    z_stream& z = myZ->myStream;
    if (deflateInit(&z, ourCompressionLevel) != Z_OK)
    {
        myFinished = true;
        ThrowException("RQ0004: zlib failed to initialise");
    }
    z.next_out = myCompressed.get();
    z.avail_out = kArchiveChunkSize;

    // The header stays unenciphered even under a key, so the description can be read without one.
    // It must contain no NUL, since the reader takes the first one as its end.
    std::string header = GetArchiveIdentificationLine() + "\n" + description + "\n";
    header += '\0';
    // Only the low byte is filled in, which holds versions up to 255.
    const unsigned char version[4] = {kCurrentVersion & 0xFF, 0, 0, 0};
    header.append(reinterpret_cast<const char*>(version), sizeof version);
    myOutput->write(header.data(), static_cast<std::streamsize>(header.size()));
    if (!myOutput->good())
    {
        deflateEnd(&z);
        myFinished = true;
        ThrowException("RQ0009: error writing the archive");
    }
}

Archive::~Archive()
{
    // An archive given up on because of a failure in flight is not finished: its stream is
    // failing, and what it holds is thrown away by its saver.
    if (myMode == kArchiveModeWrite && !myFinished && std::uncaught_exceptions() == 0)
    {
        try
        {
            Finish();
        }
        catch (const Exception& error)
        {
            TraceError("Archive not saved: %s\n", error.what());
        }
    }
    // Reached only when a constructor succeeded, so zlib's state is live here and is released
    // exactly once, whether or not Finish ran or failed.
    if (myMode == kArchiveModeWrite)
        deflateEnd(&myZ->myStream);
    else
        inflateEnd(&myZ->myStream);
}

int Archive::GetCurrentVersion()
{
    return kCurrentVersion;
}

// Shared by the whole program and read when a writer is constructed; writers already open keep
// their level. A level zlib does not accept surfaces later as RQ0004.
void Archive::SetCompressionLevel(int level)
{
    ourCompressionLevel = level;
}

// Takes the line whether or not it matches. The reading constructor parses the same line itself,
// so the stream must be rewound first, and its error state cleared if the input was short.
bool Archive::IsArchive(std::istream& input)
{
    char text[kIdentificationTextLength];
    input.read(text, kIdentificationTextLength);
    bool matches = input.gcount() == static_cast<std::streamsize>(kIdentificationTextLength) &&
                   std::memcmp(text, kIdentificationText, kIdentificationTextLength) == 0;
    input.ignore(kIdentificationRestLength);
    return matches;
}

std::size_t Archive::Refill()
{
    z_stream& z = myZ->myStream;
    myReadPosition = 0;
    z.next_out = myPlain.get();
    z.avail_out = kArchiveChunkSize;
    if (myStreamEnded)
    {
        myPlainLength = 0;
        return 0;
    }

    // The last short read has already failed the stream, but zlib may still hold input or output
    // that did not fit in the previous buffer. Z_BUF_ERROR only means that nothing more came out;
    // the check at the end decides whether that is truncation.
    if (!myInput->good())
    {
        int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            myStreamEnded = true;
        else if (result != Z_OK && result != Z_BUF_ERROR)
            ThrowException("RQ0006: zlib inflate error reading compressed stream: %s", InflateFailure());
    }
    else
    {
        while (z.avail_out > 0 && myInput->good())
        {
            if (z.avail_in == 0)
            {
                myInput->read(reinterpret_cast<char*>(myCompressed.get()), kArchiveChunkSize);
                std::size_t got = static_cast<std::size_t>(myInput->gcount());
                if (!myKey.empty())
                {
                    // An archive written without a key shows a zlib stream's first bytes as
                    // they stand.
                    if (z.total_in == 0)
                        myFirstBlockPlain = StartsLikeZlib(myCompressed.get(), got);
                    // Enciphered archives are padded to whole blocks, so a remainder means a cut
                    // file or one never enciphered. Reads of 4096 bytes from the end of the header
                    // fall on the same chunk boundaries the writer used.
                    if (got % myBlockSize != 0)
                        ThrowException("RQ0008 FIle is not encryption aligned: %s",
                                       myFirstBlockPlain ? kWrongKeyNotEnciphered : kTruncated);
                    DecipherArchiveChunk(myCompressed.get(), got, myKey);
                }
                if (myProgress)
                    myProgress(static_cast<std::uint32_t>(got));
                z.next_in = myCompressed.get();
                z.avail_in = static_cast<uInt>(got);
            }
            int result = inflate(&z, Z_NO_FLUSH);
            // Any zero padding after the end of the zlib stream stays unread in the input buffer.
            if (result == Z_STREAM_END)
            {
                myStreamEnded = true;
                break;
            }
            // No progress is possible only once the input is used up: the data ended early.
            if (result == Z_BUF_ERROR && z.avail_in == 0)
                break;
            if (result != Z_OK)
                ThrowException("RQ0005: zlib inflate error reading compressed stream: %s", InflateFailure());
        }
    }
    myPlainLength = kArchiveChunkSize - z.avail_out;
    // The file ended before the compressed stream did: what came is not the whole content.
    if (myPlainLength == 0 && !myStreamEnded && !myInput->good())
        ThrowException("RQ0007: decompression stream ended before expected: %s", kTruncated);
    return myPlainLength;
}

const char* Archive::InflateFailure() const
{
    // A wrong key makes the very first bytes nonsense; damage further in comes after content.
    if (myZ->myStream.total_out > 0)
        return kDamaged;
    if (myKey.empty())
        return kWrongKeyNoneGiven;
    return myFirstBlockPlain ? kWrongKeyNotEnciphered : kWrongKey;
}

int Archive::ReadExact(void* buffer, int count, bool failOnShort)
{
    if (myMode != kArchiveModeRead)
        ThrowException("Attempting to read from an archive being written");
    if (count <= 0)
        return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t wanted = static_cast<std::size_t>(count);
    std::size_t copied = 0;
    while (copied < wanted)
    {
        if (myReadPosition >= myPlainLength && Refill() == 0)
        {
            // This is the regular end of the content. A truncated file throws from Refill instead,
            // even when failOnShort is unset.
            if (failOnShort)
                ThrowException("RQ0007: decompression stream ended before expected");
            break;
        }
        // A request for 5000 bytes on a freshly filled buffer takes 4096, refills, then takes 904.
        std::size_t take = std::min(wanted - copied, myPlainLength - myReadPosition);
        std::memcpy(out + copied, myPlain.get() + myReadPosition, take);
        myReadPosition += take;
        copied += take;
    }
    return static_cast<int>(copied);
}

int Archive::Read(void* buffer, int count)
{
    ReadExact(buffer, count, true);
    return count;
}

int Archive::Peek()
{
    if (myMode != kArchiveModeRead)
        return -1;
    if (myReadPosition >= myPlainLength && Refill() == 0)
        return -1;
    // The byte is unsigned, so 0xFF comes back as 255 and cannot be mistaken for the -1 of the
    // end.
    return myPlain[myReadPosition];
}

void Archive::FlushOutput(std::size_t bytes)
{
    if (!myKey.empty())
    {
        // Rounds up to whole blocks: with blocks of 8, 13 bytes become 16 with three zeros, while
        // a full 4096 stays as it is. Only the final chunk can be partial, so padding never lands
        // inside the zlib stream.
        std::size_t padded = (bytes + myBlockSize - 1) / myBlockSize * myBlockSize;
        std::memset(myCompressed.get() + bytes, 0, padded - bytes);
        bytes = padded;
        EncipherArchiveChunk(myCompressed.get(), bytes, myKey);
    }
    myOutput->write(reinterpret_cast<const char*>(myCompressed.get()), static_cast<std::streamsize>(bytes));
    if (!myOutput->good())
        ThrowException("RQ0009: error writing the archive");
    // Hands the emptied buffer back to deflate, which otherwise has no room to go on.
    myZ->myStream.next_out = myCompressed.get();
    myZ->myStream.avail_out = kArchiveChunkSize;
}

void Archive::DeflateStaged(int flush)
{
    z_stream& z = myZ->myStream;
    z.next_in = myPlain.get();
    z.avail_in = static_cast<uInt>(myPlainLength);
    for (;;)
    {
        int result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR)
            ThrowException("RQ0009: zlib deflate error writing the archive");
        // Without Z_FINISH it is enough that the staged input is consumed; output zlib still holds
        // comes with a later call. With Z_FINISH the loop goes on until zlib reports the end of
        // its stream.
        bool done = flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0;
        // Partial buffers go out only when finishing. Writing them earlier under a key would put
        // padding in the middle of the compressed data.
        if (z.avail_out == 0 || (flush == Z_FINISH && kArchiveChunkSize - z.avail_out > 0))
            FlushOutput(kArchiveChunkSize - z.avail_out);
        if (done)
            break;
    }
    myPlainLength = 0;
}

int Archive::Write(const void* buffer, int count)
{
    if (myMode != kArchiveModeWrite)
        ThrowException("Attempting to write to an archive being read");
    if (myFinished)
        ThrowException("Attempting to write to a finished archive");
    if (count <= 0)
        return 0;
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t left = static_cast<std::size_t>(count);
    while (left > 0)
    {
        std::size_t take = std::min(left, kArchiveChunkSize - myPlainLength);
        std::memcpy(myPlain.get() + myPlainLength, in, take);
        myPlainLength += take;
        in += take;
        left -= take;
        // Keeps fewer than 4096 bytes staged between calls: writing 5000 into an empty buffer
        // deflates 4096 and leaves 904 for a later Write or Finish.
        if (myPlainLength == kArchiveChunkSize)
            DeflateStaged(Z_NO_FLUSH);
    }
    return count;
}

void Archive::Finish()
{
    // A second call does nothing, so the destructor can follow an explicit Finish without ending
    // the stream twice.
    if (myMode != kArchiveModeWrite || myFinished)
        return;
    // A failure here leaves the archive unusable either way.
    myFinished = true;
    DeflateStaged(Z_FINISH);
    // Flushing brings out errors the stream was still buffering, so that the check below sees
    // them.
    myOutput->flush();
    if (!myOutput->good())
        ThrowException("RQ0009: error writing the archive");
}
