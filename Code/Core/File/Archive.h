// A stream that compresses what is written into a file and expands what is read,
// optionally enciphering the compressed chunks under a key string.
//
// File layout: a 63-character identification line and a line feed, the writer's
// description and a line feed, one NUL, the format version as 4 bytes little-endian,
// then one zlib stream (Blowfish-ECB in 4096-byte chunks under a key, the last chunk
// padded with zeros to 8 bytes).
#pragma once

#include "Core/File/IOInterface.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

inline constexpr std::size_t kArchiveChunkSize = 4096;
inline constexpr int kArchiveDefaultCompressionLevel = 6;

class Archive : public IOInterface
{
public:
    using ProgressCallback = void (*)(std::uint32_t compressedBytes);

    // Reading: the stream must be open in binary mode and good, and outlive the archive.
    Archive(std::istream& input, const std::string& key, bool ignoreVersion = false);
    // Writing at the stream's position.
    Archive(std::ostream& output, const std::string& key, const std::string& description);
    // Finishes a writer that was not finished, unless an exception is on its way; an error there
    // is traced, not thrown.
    ~Archive() override;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Exactly count bytes, or RQ0007.
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    int Peek() override;

    // Count bytes, or fewer when the data ends and failOnShort is unset (RQ0007 when set).
    int ReadExact(void* buffer, int count, bool failOnShort);

    // Ends a writer's zlib stream and writes what remains; a failed write throws. Call
    // it before the stream is closed to learn whether the archive was saved.
    void Finish();

    // True when the stream starts with the identification text; consumes the line.
    static bool IsArchive(std::istream& input);

    int GetVersion() const { return myVersion; }
    static int GetCurrentVersion();
    static void SetCompressionLevel(int level);
    void SetProgressCallback(ProgressCallback callback) { myProgress = callback; }

    const std::string& GetDescription() const { return myDescription; }

private:
    // Starts the decompressed buffer afresh and fills it; the bytes it holds after (0 at the
    // end of the data). A file that ends before its compressed stream throws RQ0007.
    std::size_t Refill();
    // Why inflation failed, as far as the reader can tell.
    const char* InflateFailure() const;
    void FlushOutput(std::size_t bytes);
    void DeflateStaged(int flush);

    struct ZStream;
    std::unique_ptr<ZStream> myZ;
    std::uint32_t myBlockSize;
    std::unique_ptr<unsigned char[]> myCompressed;
    std::unique_ptr<unsigned char[]> myPlain;
    std::size_t myReadPosition = 0;
    std::size_t myPlainLength = 0; // decompressed bytes held (reader), staged bytes (writer)
    bool myStreamEnded = false;
    bool myFirstBlockPlain = false; // a keyed reader's first block looked unenciphered
    bool myFinished = false;
    int myVersion = 1;
    std::string myKey;
    std::string myDescription;
    std::istream* myInput = nullptr;
    std::ostream* myOutput = nullptr;
    ProgressCallback myProgress = nullptr;
};

// The identification line without its line feed.
std::string GetArchiveIdentificationLine();
