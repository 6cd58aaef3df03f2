/*
 * Composes small ipf files byte by byte and checks what the shape reader, the shape writer and the
 * classes that load such files make of them. The helpers put out a header and then the points, and
 * the fixture keeps the files in a folder that is created and removed with it. ReadShapeFile and
 * WriteShapeFile take the full path, while Geometry, Polysoup and Body get it without the
 * extension. Refusals are checked through the text that Testing::MessageOf returns.
 */
#include "Core/KarmaSimulator/Geometry.h"
#include "Core/KarmaSimulator/Polysoup.h"
#include "Core/KarmaSimulator/ShapeFile.h"
#include "PhysicsTestSupport.h"
#include "Support/DialogRecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

using PhysicsTesting::SimulatorTest;
using ::testing::HasSubstr;

namespace
{
std::string Bytes16(std::uint16_t v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// Shifting puts the lowest byte first whatever the byte order of the machine, so 1 becomes 01 00
// 00 00.
std::string Bytes32(std::uint32_t v)
{
    std::string out;
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// The header takes 3 + 2 + 2 + 4 = 11 bytes: the letters, a 1, the type and the number of points.
std::string Header(std::uint16_t type, std::uint32_t count)
{
    return "ipf" + Bytes16(1) + Bytes16(type) + Bytes32(count);
}

std::string Point(float x, float y, float z)
{
    std::string out;
    for (float value : {x, y, z})
    {
        std::uint32_t bits;
        // Copies the bit pattern instead of converting the value, so each coordinate takes exactly
        // 4 bytes and a point 12.
        std::memcpy(&bits, &value, sizeof(bits));
        out += Bytes32(bits);
    }
    return out;
}

std::string Cube(std::uint16_t type)
{
    std::string out = Header(type, 8);
    // The bits of i choose the signs of x, y and z: i = 5 gives (0.5, -0.5, 0.5). The eight
    // corners form a unit cube about the origin.
    for (int i = 0; i < 8; i++)
        out += Point(i & 4 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 1 ? 0.5f : -0.5f);
    return out;
}

class ShapeFiles : public SimulatorTest
{
protected:
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    ShapeFiles()
        : myFolder(std::filesystem::temp_directory_path() / ("wendax-ipf-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(myFolder);
    }
    ~ShapeFiles() override { std::filesystem::remove_all(myFolder); }

    // Writes the bytes to name + ".ipf" and returns the path without the extension.
    std::string Make(const std::string& name, const std::string& bytes)
    {
        std::string base = (myFolder / name).string();
        std::ofstream(base + ".ipf", std::ios::binary) << bytes;
        return base;
    }

    std::filesystem::path myFolder;
};
} // namespace

TEST_F(ShapeFiles, WriteThenReadGivesThePointsAndTheTypeBack)
{
    const std::vector<Vector> points = {Vector(1, 2, 3), Vector(-4.5f, 0, 1e-3f)};
    std::string path = (myFolder / "round.ipf").string();
    // 65537 is 0x10001 and the type field has 16 bits, so the file is expected to carry type 1.
    ASSERT_TRUE(WriteShapeFile(path, points, 65537));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, Header(1, 2) + Point(1, 2, 3) + Point(-4.5f, 0, 1e-3f));

    // Starts with a stale entry to show that reading replaces the list and does not append to it.
    std::vector<Vector> read = {Vector(9, 9, 9)};
    EXPECT_EQ(ReadShapeFile(path, Vector(1, 1, 1), read), 1);
    EXPECT_EQ(read, points);
    // The scale works per axis: (1, 2, 3) times (2, 1, 0.5) gives (2, 2, 1.5).
    EXPECT_EQ(ReadShapeFile(path, Vector(2, 1, 0.5f), read), 1);
    EXPECT_EQ(read[0], Vector(2, 2, 1.5f));

    // The folder "no" does not exist; a failed write is told by the return value.
    EXPECT_FALSE(WriteShapeFile((myFolder / "no" / "such.ipf").string(), points, 0));
}

TEST_F(ShapeFiles, AnEmptyFileGivesNoPointsAndItsType)
{
    std::string base = Make("empty", Header(0, 0));
    std::vector<Vector> read = {Vector(1, 1, 1)};
    EXPECT_EQ(ReadShapeFile(base + ".ipf", Vector(1, 1, 1), read), 0);
    EXPECT_TRUE(read.empty());
    EXPECT_THAT(
        Testing::MessageOf(
            [&] { Geometry(mySimulator.get(), Vector(1, 1, 1), Vector(), Quatn(), kGeometryFile, base); }),
        HasSubstr("This ipf file has no points"));
}

TEST_F(ShapeFiles, MalformedFilesAreRefusedNamingTheFile)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The cut header has 9 of its 11 bytes. The partial point has 11 of its 12 bytes and therefore
    // counts as none.
    const Case cases[] = {
        {"nothing", "", "too short for its header"},
        {"header", Header(0, 1).substr(0, 9), "too short for its header"},
        {"count", Header(0, 3) + Point(0, 0, 0) + Point(1, 0, 0), "announces 3 points but holds only 2"},
        {"huge", Header(0, 0xFFFFFFFFu) + Point(0, 0, 0), "announces 4294967295 points"},
        {"partial", Header(0, 1) + Point(0, 0, 0).substr(0, 11), "announces 1 points but holds only 0"},
        {"infinite", Header(0, 1) + Point(0, inf, 0), "point 0 (0, inf, 0) is not a finite point"},
        {"undefined", Header(0, 2) + Point(0, 0, 0) + Point(std::nanf(""), 0, 0), "point 1"},
    };
    for (const Case& c : cases)
    {
        std::string base = Make(c.name, c.bytes);
        std::vector<Vector> read;
        std::string message =
            Testing::MessageOf([&] { ReadShapeFile(base + ".ipf", Vector(1, 1, 1), read); });
        EXPECT_THAT(message, HasSubstr(c.message)) << c.name;
        EXPECT_THAT(message, HasSubstr(base + ".ipf")) << c.name;
    }
}

// A missing file is an error the caller can handle, not a dialog that stops the program.
TEST_F(ShapeFiles, AMissingFileIsAnErrorNamingIt)
{
    Testing::DialogRecorder dialogs;
    std::string base = (myFolder / "absent").string();
    std::vector<Vector> read = {Vector(1, 1, 1)};
    EXPECT_EQ(Testing::MessageOf([&] { ReadShapeFile(base + ".ipf", Vector(1, 1, 1), read); }),
              "Can't find file " + base + ".ipf");
    // The missing file leaves the caller's list as it was, unlike the empty file, which clears it.
    EXPECT_EQ(read.size(), 1u);
    EXPECT_EQ(dialogs.Boxes().size(), 0u);
    EXPECT_EQ(Testing::MessageOf(
                  [&]
                  { Geometry(mySimulator.get(), Vector(1, 1, 1), Vector(), Quatn(), kGeometryFile, base); }),
              "Can't find file " + base + ".ipf");
}

TEST_F(ShapeFiles, EachUserTakesOnlyItsOwnType)
{
    std::string hull = Make("hull", Cube(0));
    std::string soup = Make("soup", Cube(1));
    // Three points enclose no volume, so they make no hull although the type is right. The check
    // below asks for some exception and leaves its text open.
    std::string flat = Make("flat", Header(0, 3) + Point(0, 0, 0) + Point(1, 0, 0) + Point(0, 1, 0));
    EXPECT_THAT(
        Testing::MessageOf(
            [&] { Geometry(mySimulator.get(), Vector(1, 1, 1), Vector(), Quatn(), kGeometryFile, soup); }),
        HasSubstr("IPF shape type is not a convex hull"));
    EXPECT_THAT(
        Testing::MessageOf(
            [&]
            { GCPtr<Polysoup>(new Polysoup(mySimulator.get(), Vector(1, 1, 1), Vector(), Quatn(), hull)); }),
        HasSubstr("IPF shape type is not a triangle soup"));
    EXPECT_NE(Testing::MessageOf(
                  [&]
                  { Geometry(mySimulator.get(), Vector(1, 1, 1), Vector(), Quatn(), kGeometryFile, flat); }),
              "(no exception)");
    // A constructor that throws must not leave an object registered in the simulator.
    EXPECT_TRUE(mySimulator->GetObjects().empty());

    // A hull file scaled per axis becomes a body of that size.
    double density = 1.0;
    GCPtr<Body> body(new Body(mySimulator.get(), false, Vector(2, 4, 6), Vector(), Quatn(), hull, density));
    // The unit cube scaled by (2, 4, 6) reaches 2 up and 1 along x, so rays starting 10 away
    // travel 8 and 9.
    EXPECT_NEAR(mySimulator->RayDistance(Vector(0, 10, 0), Vector(0, -10, 0)), 8.0, 1e-3);
    EXPECT_NEAR(mySimulator->RayDistance(Vector(10, 0, 0), Vector(-10, 0, 0)), 9.0, 1e-3);
}
