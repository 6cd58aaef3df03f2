/*
 * Loads a plain PGM image into memory and answers sample lookups that wrap at the edges. Both Load
 * overloads record the name, open a stream and hand its ownership to Read, which checks the
 * header, bounds the dimensions by the file's size and then parses the samples. Width, height,
 * maximum and samples change only after the checks have passed, so a failed Read leaves the
 * previous ones for GetValue.
 */
#include "Core/File/Pgm.h"

#include "Core/File/AbstractFile.h"
#include "Core/File/ContentSource.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Trace.h"
#include "Platform/Files/Files.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>

namespace
{

// A decimal integer after white space, as scanf's %d reads it but saturating instead of
// overflowing; false (value untouched) when no digits follow.
bool ReadInteger(std::FILE* file, int& value)
{
    int c = std::fgetc(file);
    while (c != EOF && std::isspace(c))
        c = std::fgetc(file);
    bool negative = false;
    if (c == '-' || c == '+')
    {
        negative = c == '-';
        c = std::fgetc(file);
    }
    if (c == EOF || !std::isdigit(c))
    {
        if (c != EOF)
            std::ungetc(c, file);
        return false;
    }
    long long number = 0;
    while (c != EOF && std::isdigit(c))
    {
        // Digits past the range are still consumed but no longer added, so number stays far below
        // the limit of long long. For 99999999999 the tenth digit makes 9999999999, the eleventh
        // is skipped, and the result is INT_MAX.
        if (number <= INT_MAX)
            number = number * 10 + (c - '0');
        c = std::fgetc(file);
    }
    if (c != EOF)
        std::ungetc(c, file);
    if (negative)
        number = -number;
    value = static_cast<int>(number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : number);
    return true;
}

// The remainder takes the sign of value, so a negative one is moved up by size: Wrap(-1, 4) gets
// -1 and returns 3. The size must be positive.
int Wrap(int value, int size)
{
    int result = value % size;
    return result < 0 ? result + size : result;
}
} // namespace

bool Pgm::Load(const std::string& fileName)
{
    myName = fileName;
    std::string full = MakeFullFileName(fileName);
    return Read(FilePtr(Files::OpenStream(full, "r"), &std::fclose), full);
}

bool Pgm::Load(const Files::Beneath& place)
{
    myName = place.GetFull();
    Files::Handle handle = FileSystem::OpenFile(place, Files::Access::Read);
    FilePtr file(handle == Files::kInvalidHandle ? nullptr : fdopen(handle, "r"), &std::fclose);
    // fdopen takes the handle over and fclose then closes it; without a stream it has to be closed
    // here.
    if (!file)
        Files::Close(handle);
    return Read(std::move(file), myName);
}

bool Pgm::Read(FilePtr file, const std::string& full)
{
    // Named as the user knows the file, not as its staged copy.
    const std::string shown = UserPathOf(full);
    if (!file)
    {
        TraceError("Error: Pgm::load - File cannot be opened: %s", shown.c_str());
        return false;
    }
    if (std::fgetc(file.get()) != 'P')
    {
        TraceError("Error: Pgm::load - Header missing: %s", shown.c_str());
        return false;
    }
    int format = std::fgetc(file.get());
    if (format != '2')
    {
        TraceError("Error: Pgm::load - Wrong PGM format (looking for '2' found '%c'): %s",
                   format == EOF ? 'P' : static_cast<char>(format), shown.c_str());
        return false;
    }
    std::fgetc(file.get());
    // Comment lines are skipped only here, between the format and the width; the first character
    // of any other line goes back for ReadInteger.
    for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get()))
    {
        if (c != '#')
        {
            std::ungetc(c, file.get());
            break;
        }
        while (c != EOF && c != '\n')
            c = std::fgetc(file.get());
    }

    int width = 0;
    int height = 0;
    int maxValue = 0;
    // The chain stops at the first number that is missing, so an absent width or height stays 0
    // and is refused below.
    ReadInteger(file.get(), width) && ReadInteger(file.get(), height) && ReadInteger(file.get(), maxValue);
    if (maxValue > kPgmMaxDepth)
    {
        TraceError("Error: Pgm::load - Depths greater than 65536 unsupported: %s", shown.c_str());
        return false;
    }
    // Every sample but the last takes a digit and a separator, which bounds what a file
    // of this size can describe.
    long here = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_END);
    long size = std::ftell(file.get());
    std::fseek(file.get(), here, SEEK_SET);
    // Widened before multiplying, since the product of two int values can exceed int.
    std::int64_t samples = static_cast<std::int64_t>(width) * height;
    std::int64_t room = (static_cast<std::int64_t>(size) - here + 1) / 2;
    if (width < 1 || height < 1 || samples > kPgmMaxSamples || samples > room)
    {
        TraceError("Error: Pgm::load - Invalid dimensions, width=%d, height=%d: %s", width, height,
                   shown.c_str());
        return false;
    }

    std::vector<std::int32_t> values(static_cast<std::size_t>(samples), 0);
    for (std::int32_t& value : values)
    {
        int sample = 0;
        if (!ReadInteger(file.get(), sample))
            break;
        value = sample;
    }
    myWidth = width;
    myHeight = height;
    myMaxValue = maxValue;
    mySamples.swap(values);
    return true;
}

int Pgm::GetValue(int x, int y) const
{
    if (myWidth < 1 || myHeight < 1 || mySamples.empty())
        return 0;
    // In a 4 by 3 image, GetValue(-1, 3) wraps to column 3 of row 0 and reads index 0 * 4 + 3 = 3.
    return mySamples[static_cast<std::size_t>(Wrap(y, myHeight)) * static_cast<std::size_t>(myWidth) +
                     static_cast<std::size_t>(Wrap(x, myWidth))];
}
