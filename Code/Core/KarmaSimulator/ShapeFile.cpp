/*
 * Reads and writes shape files: an 11-byte header followed by points of three floats, all with the
 * low byte first. ReadShapeFile checks the size and the points and applies the scale;
 * ReadShapeFileOfType adds a check of the shape type and hands over the points only when
 * everything has passed. Both report failure by exception, whereas WriteShapeFile returns false
 * when saving fails. Points are written as given, without a scale.
 */
#include "Core/KarmaSimulator/ShapeFile.h"

#include "Core/File/BinaryFile.h"
#include "Core/File/ContentSource.h"
#include "Core/File/FileSaver.h"
#include "Core/Foundation/Exception.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// Three letters, a 16-bit version, a 16-bit type and a 32-bit count: 3 + 2 + 2 + 4 = 11. The type
// therefore starts at byte 5 and the count at byte 7.
constexpr int kHeaderSize = 11;
constexpr int kPointSize = 12;
constexpr std::uint16_t kVersion = 1;

std::uint16_t Read16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Read32(const unsigned char* p)
{
    // Each byte is widened before its shift; a top byte of 128 or more would otherwise be shifted
    // into the sign bit of an int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

float ReadFloat(const unsigned char* p)
{
    std::uint32_t bits = Read32(p);
    float value;
    // Copying the bits keeps the float exactly as stored; converting the integer would give its
    // numeric value instead.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void Put16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
} // namespace

std::uint16_t ReadShapeFile(const std::string& path, const Vector& scale, std::vector<Vector>& points)
{
    // Messages name the file the user made, not its staged copy.
    const std::string shown = UserPathOf(path);
    std::unique_ptr<BinaryFile> file;
    try
    {
        file = std::make_unique<BinaryFile>(path, kFileModeRead);
    }
    catch (const std::exception&)
    {
        // The caller (a script making a body, an expression) hears of it as an error it can
        // handle, once; a dialog would stop the program for a file that content simply lacks.
        ThrowException("Can't find file %s", shown.c_str());
    }
    unsigned char header[kHeaderSize];
    if (file->Read(header, kHeaderSize) != kHeaderSize)
        ThrowException("Shape file %s is too short for its header", shown.c_str());
    std::uint16_t type = Read16(header + 5);
    std::uint32_t count = Read32(header + 7);
    // The count is bounded by what the file holds, so a damaged count allocates nothing.
    long long remaining = static_cast<long long>(file->GetSize()) - kHeaderSize;
    // The product is formed in 64 bits, since a large 32-bit count times 12 would wrap and pass
    // the test. With 30 bytes left, 2 points fit and a count of 3 is refused; bytes beyond the
    // announced points are accepted.
    if (static_cast<long long>(count) * kPointSize > remaining)
        ThrowException("Shape file %s announces %u points but holds only %lld", shown.c_str(), count,
                       remaining / kPointSize);
    std::vector<unsigned char> data(static_cast<std::size_t>(count) * kPointSize);
    if (count > 0 && file->Read(data.data(), static_cast<int>(data.size())) != static_cast<int>(data.size()))
        ThrowException("Shape file %s ended before its last point", shown.c_str());
    // The caller's list is untouched until here, but a bad point further down leaves it partly
    // filled.
    points.clear();
    points.reserve(count);
    for (std::uint32_t i = 0; i < count; i++)
    {
        const unsigned char* p = data.data() + static_cast<std::size_t>(i) * kPointSize;
        float x = ReadFloat(p);
        float y = ReadFloat(p + 4);
        float z = ReadFloat(p + 8);
        // A hull or a soup built through an infinite or undefined point is undefined too.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            ThrowException("Shape file %s: point %u (%g, %g, %g) is not a finite point", shown.c_str(), i,
                           static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
        points.emplace_back(x * scale.x, y * scale.y, z * scale.z);
    }
    file->Close();
    return type;
}

void ReadShapeFileOfType(const std::string& path, const Vector& scale, std::uint16_t wanted,
                         std::vector<Vector>& points)
{
    // Reading into a local list keeps the caller's points unchanged when the read or a check below
    // throws.
    std::vector<Vector> read;
    std::uint16_t type = ReadShapeFile(path, scale, read);
    auto kind = [](std::uint16_t code) -> std::string
    {
        if (code == kShapeConvexHull)
            return "a convex hull";
        if (code == kShapeTriangleSoup)
            return "a triangle soup";
        return "no known shape";
    };
    if (type != wanted)
        ThrowException("IPF shape type is not %s: shape file %s holds type %u (%s)", kind(wanted).c_str(),
                       UserPathOf(path).c_str(), static_cast<unsigned>(type), kind(type).c_str());
    // Only a hull is refused here for having no points; an empty soup is passed on, and
    // Polysoup::BuildCollision tests for it.
    if (wanted == kShapeConvexHull && read.empty())
        ThrowException("This ipf file has no points: shape file %s", UserPathOf(path).c_str());
    points.swap(read);
}

bool WriteShapeFile(const std::string& path, const std::vector<Vector>& points, int shapeType)
{
    std::string out = "ipf";
    Put16(out, kVersion);
    // Only the low 16 bits of the type fit the field, so 65537 would be stored as 1.
    Put16(out, static_cast<std::uint16_t>(shapeType & 0xFFFF));
    Put32(out, static_cast<std::uint32_t>(points.size()));
    for (const Vector& point : points)
    {
        for (float value : {point.x, point.y, point.z})
        {
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            Put32(out, bits);
        }
    }
    // The whole file is put together in memory first, so saving is one call; three points make 11
    // + 36 = 47 bytes.
    try
    {
        SaveWholeFile(path, out);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
