#include "Core/File/Zip.h"

#include "Core/File/FileSaver.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/RaisedAt.h"
#include "Platform/Files/Files.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace
{
[[noreturn]] void ThrowZipError(const char* file, int line, const std::string& message)
{
    ThrowRaisedAt(file, line, message.c_str());
}
} // namespace

#define ZIP_THROW(message) ThrowZipError(__FILE__, __LINE__, message)

namespace
{
// deflate writes the gzip wrapper when 16 is added to its window bits.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kGzipMemoryLevel = 8;

// The destination is saved whole or not at all; the texts keep the system's reason.
template <class Place>
std::unique_ptr<FileSaver> OpenDestination(const Place& place, const std::string& name)
{
    try
    {
        return std::make_unique<FileSaver>(place);
    }
    catch (const Exception& failure)
    {
        ZIP_THROW("Failed to open destination file: " + name + " (" + failure.what() + ")");
    }
}

void CloseDestination(FileSaver& destination, const char* message)
{
    try
    {
        destination.Commit();
    }
    catch (const Exception& failure)
    {
        ZIP_THROW(std::string(message) + " (" + failure.what() + ")");
    }
}

// Closes the source on every way out, unless the gzip reader took it over.
struct SourceHandle
{
    Files::Handle myHandle;
    ~SourceHandle() { Files::Close(myHandle); }
};

Files::Handle OpenSource(const std::string& name)
{
    return Files::Open(name, Files::Access::Read);
}

Files::Handle OpenSource(const Files::Beneath& place)
{
    return FileSystem::OpenFile(place, Files::Access::Read);
}

template <class Place>
void CompressBetween(const Place& from, const std::string& sourceName, const Place& to,
                     const std::string& destinationName, int level)
{
    level = std::clamp(level, 1, 9);
    SourceHandle source{OpenSource(from)};
    if (source.myHandle == Files::kInvalidHandle)
        ZIP_THROW("Failed to open source file: " + sourceName);
    std::unique_ptr<FileSaver> destination = OpenDestination(to, destinationName);

    // The gzip format straight from deflate, so that the file is saved whole or not at all.
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, kGzipWindowBits, kGzipMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        ZIP_THROW("Failed to open destination file: " + destinationName);
    auto input = std::make_unique<char[]>(kZipCopyBlockSize);
    auto output = std::make_unique<unsigned char[]>(kZipCopyBlockSize);
    try
    {
        int flush = Z_NO_FLUSH;
        while (flush != Z_FINISH)
        {
            std::int64_t got = Files::Read(source.myHandle, input.get(), kZipCopyBlockSize);
            if (got < 0)
                ZIP_THROW("error in fread");
            flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = reinterpret_cast<Bytef*>(input.get());
            z.avail_in = static_cast<uInt>(got);
            do
            {
                z.next_out = output.get();
                z.avail_out = static_cast<uInt>(kZipCopyBlockSize);
                deflate(&z, flush);
                std::size_t produced = kZipCopyBlockSize - z.avail_out;
                if (!destination->GetStream().write(reinterpret_cast<const char*>(output.get()),
                                                    static_cast<std::streamsize>(produced)))
                    ZIP_THROW("Error writing file");
            } while (z.avail_out == 0);
        }
    }
    catch (...)
    {
        deflateEnd(&z);
        throw;
    }
    deflateEnd(&z);
    CloseDestination(*destination, "Failed to close destination file");
}

template <class Place>
void DecompressBetween(const Place& from, const std::string& sourceName, const Place& to,
                       const std::string& destinationName)
{
    Files::Handle handle = OpenSource(from);
    gzFile source = handle == Files::kInvalidHandle ? nullptr : gzdopen(handle, "rb");
    if (!source)
    {
        Files::Close(handle);
        ZIP_THROW("Failed to open source file: " + sourceName);
    }
    std::unique_ptr<FileSaver> destination;
    try
    {
        destination = OpenDestination(to, destinationName);
    }
    catch (...)
    {
        gzclose(source);
        throw;
    }

    auto buffer = std::make_unique<char[]>(kZipCopyBlockSize);
    try
    {
        for (;;)
        {
            int got = gzread(source, buffer.get(), static_cast<unsigned>(kZipCopyBlockSize));
            if (got < 0)
                ZIP_THROW("Error reading file");
            // The gzip reader passes any other file through unchanged; a copy under the
            // expanded name would pass for a success.
            if (got > 0 && gzdirect(source))
                ZIP_THROW(sourceName + " is not a gzip file");
            if (got == 0)
            {
                // The gzip reader hands out what it has of a cut stream and only notes it.
                int error = Z_OK;
                gzerror(source, &error);
                if (error == Z_BUF_ERROR)
                    ZIP_THROW("Error reading file");
                // An empty file reads as an empty stream; a gzip file, even of nothing, has a
                // header and a trailer that the reader has gone through by now.
                if (gzoffset(source) <= 0)
                    ZIP_THROW(sourceName + " is empty, not a gzip file");
                break;
            }
            if (!destination->GetStream().write(buffer.get(), got))
                ZIP_THROW("failed fwrite");
        }
        CloseDestination(*destination, "failed fclose");
    }
    catch (...)
    {
        gzclose(source);
        throw;
    }
    if (gzclose(source) != Z_OK)
        ZIP_THROW("failed gzclose");
}
} // namespace

void Zip::Compress(const std::string& sourceFileName, const std::string& destinationFileName, int level)
{
    CompressBetween(sourceFileName, sourceFileName, destinationFileName, destinationFileName, level);
}

void Zip::Decompress(const std::string& sourceFileName, const std::string& destinationFileName)
{
    DecompressBetween(sourceFileName, sourceFileName, destinationFileName, destinationFileName);
}

void Zip::Compress(const Files::Beneath& source, const std::string& sourceName,
                   const Files::Beneath& destination, const std::string& destinationName, int level)
{
    CompressBetween(source, sourceName, destination, destinationName, level);
}

void Zip::Decompress(const Files::Beneath& source, const std::string& sourceName,
                     const Files::Beneath& destination, const std::string& destinationName)
{
    DecompressBetween(source, sourceName, destination, destinationName);
}
