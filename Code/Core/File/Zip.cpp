#include "Core/File/Zip.h"

#include "Core/File/FileSaver.h"
#include "Core/Foundation/Exception.h"
#include "Platform/Files/Files.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
[[noreturn]] void ThrowZipError(const char* file, int line, const std::string& message)
{
    ThrowException("Exception raised in file '%s', line %d: %s", file, line, message.c_str());
}
} // namespace

#define ZIP_THROW(message) ThrowZipError(__FILE__, __LINE__, message)

namespace
{
// deflate writes the gzip wrapper when 16 is added to its window bits.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kGzipMemoryLevel = 8;

// The destination is saved whole or not at all; the texts keep the system's reason.
std::unique_ptr<FileSaver> OpenDestination(const std::string& name)
{
    try
    {
        return std::make_unique<FileSaver>(name);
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
} // namespace

void Zip::Compress(const std::string& sourceFileName, const std::string& destinationFileName, int level)
{
    level = std::clamp(level, 1, 9);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> source(Files::OpenStream(sourceFileName, "rb"),
                                                           &std::fclose);
    if (!source)
        ZIP_THROW("Failed to open source file: " + sourceFileName);
    std::unique_ptr<FileSaver> destination = OpenDestination(destinationFileName);

    // The gzip format straight from deflate, so that the file is saved whole or not at all.
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, kGzipWindowBits, kGzipMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        ZIP_THROW("Failed to open destination file: " + destinationFileName);
    auto input = std::make_unique<char[]>(kZipCopyBlockSize);
    auto output = std::make_unique<unsigned char[]>(kZipCopyBlockSize);
    try
    {
        int flush = Z_NO_FLUSH;
        while (flush != Z_FINISH)
        {
            std::size_t got = std::fread(input.get(), 1, kZipCopyBlockSize, source.get());
            if (std::ferror(source.get()))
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
    source.reset();
    CloseDestination(*destination, "Failed to close destination file");
}

void Zip::Decompress(const std::string& sourceFileName, const std::string& destinationFileName)
{
    std::string native = Files::NativePath(sourceFileName);
    gzFile source = Files::GetInfo(sourceFileName).myIsDirectory ? nullptr : gzopen(native.c_str(), "rb");
    if (!source)
        ZIP_THROW("Failed to open source file: " + sourceFileName);
    std::unique_ptr<FileSaver> destination;
    try
    {
        destination = OpenDestination(destinationFileName);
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
            if (got == 0)
            {
                // The gzip reader hands out what it has of a cut stream and only notes it.
                int error = Z_OK;
                gzerror(source, &error);
                if (error == Z_BUF_ERROR)
                    ZIP_THROW("Error reading file");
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
