#include "Core/File/Zip.h"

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

void Zip::Compress(const std::string& sourceFileName, const std::string& destinationFileName, int level)
{
    level = std::clamp(level, 1, 9);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> source(Files::OpenStream(sourceFileName, "rb"),
                                                           &std::fclose);
    if (!source)
        ZIP_THROW("Failed to open source file: " + sourceFileName);
    std::string mode = "wb" + std::to_string(level) + " ";
    gzFile destination = gzopen(Files::NativePath(destinationFileName).c_str(), mode.c_str());
    if (!destination)
        ZIP_THROW("Failed to open destination file: " + destinationFileName);

    auto buffer = std::make_unique<char[]>(kZipCopyBlockSize);
    try
    {
        for (;;)
        {
            std::size_t got = std::fread(buffer.get(), 1, kZipCopyBlockSize, source.get());
            if (std::ferror(source.get()))
                ZIP_THROW("error in fread");
            if (got == 0)
                break;
            if (gzwrite(destination, buffer.get(), static_cast<unsigned>(got)) != static_cast<int>(got))
                ZIP_THROW("Error writing file");
        }
    }
    catch (...)
    {
        gzclose(destination);
        throw;
    }
    source.reset();
    if (gzclose(destination) != Z_OK)
        ZIP_THROW("Failed to close destination file");
}

void Zip::Decompress(const std::string& sourceFileName, const std::string& destinationFileName)
{
    std::string native = Files::NativePath(sourceFileName);
    gzFile source = Files::GetInfo(sourceFileName).myIsDirectory ? nullptr : gzopen(native.c_str(), "rb");
    if (!source)
        ZIP_THROW("Failed to open source file: " + sourceFileName);
    std::FILE* destination = Files::OpenStream(destinationFileName, "wb");
    if (!destination)
    {
        gzclose(source);
        ZIP_THROW("Failed to open destination file: " + destinationFileName);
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
            if (std::fwrite(buffer.get(), 1, static_cast<std::size_t>(got), destination) !=
                static_cast<std::size_t>(got))
                ZIP_THROW("failed fwrite");
        }
    }
    catch (...)
    {
        std::fclose(destination);
        gzclose(source);
        throw;
    }
    if (std::fclose(destination) != 0)
    {
        gzclose(source);
        ZIP_THROW("failed fclose");
    }
    if (gzclose(source) != Z_OK)
        ZIP_THROW("failed gzclose");
}
