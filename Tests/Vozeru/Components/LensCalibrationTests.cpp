// Lens calibration files and end-stop files: reading, refusing damaged ones with the file and
// line at fault, and the interpolation of nodal shift and field of view between the rows.
#include "Support/FullDisk.h"
#include "Support/TestSupport.h"
#include "Vozeru/Components/LensCalibration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
// Nodal shifts are written in hundredths: 100 reads back as 1.0 and 500 as 5.0. A VIEW ANGLE row
// holds a zoom offset and then one angle for each VIEW FOCUS row, in their order, so "-1000 40 30"
// means 40 at focus -1000 and 30 at focus 0.
const char kLens[] = "# a test lens\n"
                     "NODAL 2\n"
                     "-1000 500\n"
                     "0 100\n"
                     "VIEW FOCUS 2\n"
                     "-1000\n"
                     "0\n"
                     "VIEW ANGLE 2\n"
                     "-1000 40 30\n"
                     "0 20 10\n";

// The calibration and the end stops are reached through free functions and outlive a test, so the
// fixture resets them on both sides of each test and keeps its files in a folder of its own.
class LensCalibrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLensCalibration();
        // The clock's tick count in the name keeps the folders of separate tests and runs apart.
        myFolder =
            std::filesystem::temp_directory_path() /
            ("wendax-lens-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(myFolder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(myFolder);
        ResetLensCalibration();
    }

    std::string Write(const std::string& name, const std::string& text) const
    {
        std::string path = (myFolder / name).string();
        // Binary mode keeps the line ends exactly as the test wrote them, which the CR LF case
        // depends on. The temporary stream closes at the end of this statement, so the file is
        // complete before its path is used.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string Read(const std::string& path) const
    {
        // Read in binary as well, so that a comparison covers the exact bytes.
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    void Load(const std::string& text)
    {
        std::string error;
        // A failed ASSERT leaves only this helper; the calling test carries on. Each call writes
        // lens.ecf again, so a test may load several texts in turn.
        ASSERT_TRUE(LoadLensCalibration(Write("lens.ecf", text), error)) << error;
    }

    std::filesystem::path myFolder;
};

TEST_F(LensCalibrationTest, NodalShiftIsInterpolatedBetweenRowsAndExtendedBeyondThem)
{
    Load(kLens);
    // Loading a file sets no end stop.
    EXPECT_EQ(GetZoomEndStop(), kClearedEndStop);
    EXPECT_EQ(GetFocusEndStop(), kClearedEndStop);
    // With both stops at 0 a reading equals its offset in the tables. Reading -500 lies halfway
    // between the rows 500 and 100, which gives 300, or 3.0; -1500 continues the same slope to
    // 700, or 7.0.
    SetEndStops(0, 0);
    const struct
    {
        int myZoom;
        double myShift;
    } cases[] = {{0, 1.0}, {-500, 3.0}, {-1000, 5.0}, {-1500, 7.0}, {-250, 2.0}};
    // The tables hold single-precision numbers.
    for (const auto& each : cases)
        EXPECT_NEAR(NodalShift(each.myZoom), each.myShift, 1e-4) << each.myZoom;
    // Further below the stop than the table reaches reads its last entry.
    EXPECT_FLOAT_EQ(static_cast<float>(NodalShift(-70000)), static_cast<float>(NodalShift(-65535)));
    // The slope is (5.0 - 1.0) / 1000 = 0.004 for each step below the stop, so the last entry lies
    // near 263.14. The tolerance is far wider here than for the readings near the stop.
    EXPECT_NEAR(NodalShift(-65535), 1.0 + 65535 * 0.004, 1.0);
}

TEST_F(LensCalibrationTest, FieldOfViewIsInterpolatedOverZoomAndFocus)
{
    Load(kLens);
    SetEndStops(0, 0);
    // At -500, -500 the result is the mean of the four angles, (40 + 30 + 20 + 10) / 4 = 25. At
    // zoom -2000 and focus 0 the step from 10 to 30 is repeated once more, giving 50.
    const struct
    {
        int myZoom;
        int myFocus;
        double myFov;
    } cases[] = {{0, 0, 10.0},
                 {-1000, 0, 30.0},
                 {0, -1000, 20.0},
                 {-1000, -1000, 40.0},
                 {-500, -500, 25.0},
                 // Beyond the last rows the two nearest rows are extended.
                 {-2000, 0, 50.0},
                 {0, -2000, 30.0}};
    for (const auto& each : cases)
        EXPECT_NEAR(VerticalFov(each.myZoom, each.myFocus), each.myFov, 1e-3)
            << each.myZoom << " " << each.myFocus;
}

TEST_F(LensCalibrationTest, ReadingsAboveTheStopsRaiseThem)
{
    Load(kLens);
    EXPECT_NEAR(NodalShift(4000), 1.0, 1e-5) << "the first reading is the stop";
    EXPECT_EQ(GetZoomEndStop(), 4000);
    // The offset is taken from the raised stop: 3500 - 4000 = -500, hence 3.0 as in the
    // interpolation test.
    EXPECT_NEAR(NodalShift(3500), 3.0, 1e-5);
    EXPECT_EQ(GetZoomEndStop(), 4000) << "a stop never falls";
    // The first focus reading becomes the focus stop in the same way, so both offsets are 0 and
    // the angle is 10.
    EXPECT_NEAR(VerticalFov(4000, 700), 10.0, 1e-4);
    EXPECT_EQ(GetFocusEndStop(), 700);
    ClearEndStops();
    EXPECT_EQ(GetZoomEndStop(), kClearedEndStop);
}

TEST_F(LensCalibrationTest, FileFormsThatLoad)
{
    // Comments inside tables, CR LF line ends, hexadecimal and octal counts, a table given twice
    // (the second wins) and no line break at the end.
    Load("NODAL 0x2\r\n-1000 900\r\n# inside\r\n0 100\r\n"
         "VIEW FOCUS 02\n-1000\n0\nVIEW ANGLE 2\n-1000 40 30\n0 20 10\n"
         "NODAL 2\n-1000 500\n0 100");
    SetEndStops(0, 0);
    // The first NODAL table would give 5.0 here, halfway between 900 and 100; 3.0 shows that the
    // second one is in use.
    EXPECT_NEAR(NodalShift(-500), 3.0, 1e-5);
    EXPECT_NEAR(VerticalFov(-500, -500), 25.0, 1e-4);

    // Single-row tables hold their one row from there on.
    Load("NODAL 1\n-10 300\nVIEW FOCUS 1\n0\nVIEW ANGLE 1\n0 12\n");
    // One row leaves nothing to interpolate, so -5000 reads the same shift as -10.
    SetEndStops(0, 0);
    EXPECT_NEAR(NodalShift(-10), 3.0, 1e-5);
    EXPECT_NEAR(NodalShift(-5000), 3.0, 1e-5);
    EXPECT_NEAR(VerticalFov(-300, -300), 12.0, 1e-5);
}

TEST_F(LensCalibrationTest, DamagedFilesAreRefusedNamingTheLine)
{
    struct Case
    {
        const char* myName;
        std::string myText;
        const char* myError;
    };
    const std::string focusAndAngle = "VIEW FOCUS 2\n-1000\n0\nVIEW ANGLE 2\n-1000 40 30\n0 20 10\n";
    const std::string nodal = "NODAL 2\n-1000 500\n0 100\n";
    // Offsets must rise by at least 2, so -1000 followed by -999 is refused. A file that ends
    // early is blamed on the table's header line, and a table that is absent or has 0 rows is
    // reported without a line number. The long line has 2 + 98 = 100 characters, one more than
    // allowed.
    const Case cases[] = {
        {"AngleFirst", "VIEW ANGLE 1\n0 1\n" + nodal + focusAndAngle,
         ":1: VIEW FOCUS table must come before VIEW ANGLE table"},
        {"FocusTooBig", nodal + "VIEW FOCUS 9\n", ":4: VIEW FOCUS table too big (9)"},
        {"AngleTooBig", nodal + "VIEW FOCUS 1\n0\nVIEW ANGLE 33\n", ":6: VIEW ANGLE table too big (33)"},
        {"EqualOffsets", "NODAL 2\n-1000 500\n-1000 100\n" + focusAndAngle,
         ":3: Invalid NODAL table: the offset -1000 does not rise by at least 2"},
        {"OffsetsOneApart", nodal + "VIEW FOCUS 2\n-1000\n-999\n",
         ":6: Invalid VIEW FOCUS table: the offset -999 does not rise"},
        {"Falling", "NODAL 2\n0 500\n-1000 100\n", ":3: Invalid NODAL table"},
        {"TooFarDown", "NODAL 1\n-65535 5\n",
         ":2: Invalid NODAL table: the offset -65535 lies more than 65534"},
        {"AboveTheStop", "NODAL 1\n3 5\n", ":2: Invalid NODAL table: the offset 3 lies above the end stop"},
        {"NoShift", "NODAL 1\n-3\n", ":2: Invalid NODAL table: the row has no nodal shift"},
        {"NoOffset", "NODAL 1\nforty\n", ":2: Invalid NODAL table: the row does not begin"},
        {"Ends", "NODAL 3\n-1000 500\n0 100\n",
         ":1: Invalid NODAL table: the file ends after 2 of its 3 rows"},
        {"TooManyAngles", nodal + "VIEW FOCUS 2\n-1000\n0\nVIEW ANGLE 1\n0 20 10 5\n",
         ":8: Invalid VIEW ANGLE table: the row has more angles than the 2 VIEW FOCUS rows"},
        {"NegativeCount", "NODAL -2\n", ":1: Invalid NODAL table: the row count -2 is negative"},
        {"LongLine", "# " + std::string(98, 'x') + "\n" + nodal, ":1: the line is longer than 99 characters"},
        {"NoNodal", focusAndAngle, "NODAL table not present in file "},
        {"NoFocus", nodal, "VIEW FOCUS table not present in file "},
        {"NoAngle", nodal + "VIEW FOCUS 2\n-1000\n0\n", "VIEW ANGLE table not present in file "},
        {"EmptyNodal", "NODAL 0\n" + focusAndAngle, "NODAL table not present in file "},
    };
    // A good calibration is in force before the damaged files are tried, so the checks after the
    // loop can tell whether one of them changed it.
    Load(kLens);
    SetEndStops(0, 0);
    for (const Case& each : cases)
    {
        std::string path = Write(std::string(each.myName) + ".ecf", each.myText);
        std::string error;
        EXPECT_FALSE(LoadLensCalibration(path, error)) << each.myName;
        // The expected text is only part of the message; the next check wants the path in it as
        // well.
        EXPECT_NE(error.find(each.myError), std::string::npos) << each.myName << ": " << error;
        EXPECT_NE(error.find(path), std::string::npos) << each.myName << ": " << error;
    }
    // A refused file leaves the calibration and the stops in force.
    EXPECT_NEAR(NodalShift(-500), 3.0, 1e-5);
    EXPECT_EQ(GetZoomEndStop(), 0);

    std::string error;
    EXPECT_FALSE(LoadLensCalibration((myFolder / "absent.ecf").string(), error));
    EXPECT_NE(error.find("Can't open lens calibration file"), std::string::npos) << error;
}

TEST_F(LensCalibrationTest, EndStopFilesHoldFocusThenZoom)
{
    // The first argument is the focus stop, the second the zoom stop. The two values differ, so a
    // swap would show in the file.
    SetEndStops(340, 120);
    std::string path = (myFolder / "endstops.txt").string();
    std::string error;
    ASSERT_TRUE(WriteEndStops(path, error)) << error;
    EXPECT_EQ(Read(path), "340 120\n");
    ClearEndStops();
    // Negative and hexadecimal numbers are accepted: 0x10 reads as 16.
    ASSERT_TRUE(ReadEndStops(Write("other.txt", "-5 0x10\n"), error)) << error;
    EXPECT_EQ(GetFocusEndStop(), -5);
    EXPECT_EQ(GetZoomEndStop(), 16);

    // One number alone is a format error, and 99999999999 does not fit in 32 bits.
    const struct
    {
        const char* myText;
        const char* myError;
    } cases[] = {{"12\n", "Format error in endstop file"},
                 {"", "Format error in endstop file"},
                 {"1 99999999999\n", "outside the encoder range"}};
    for (const auto& each : cases)
    {
        EXPECT_FALSE(ReadEndStops(Write("bad.txt", each.myText), error)) << each.myText;
        EXPECT_NE(error.find(each.myError), std::string::npos) << error;
    }
    EXPECT_EQ(GetZoomEndStop(), 16) << "a bad file changes no stop";
    EXPECT_FALSE(ReadEndStops((myFolder / "absent.txt").string(), error));
    EXPECT_NE(error.find("Can't open endstop file"), std::string::npos);
    // The folder "no" was never created, so the file can't be made there.
    EXPECT_FALSE(WriteEndStops((myFolder / "no" / "folder.txt").string(), error));
    EXPECT_NE(error.find("Can't write endstop file " + (myFolder / "no" / "folder.txt").string() +
                         ": Unable to save file"),
              std::string::npos)
        << error;
}
// End stops saved on a disk that is full: the old file stays as it was, and the reason is given.
TEST(EndStopFileTest, ASaveOnAFullDiskLeavesTheOldStops)
{
    Testing::FullDisk disk(1);
    std::string path = disk.Path("endstops.txt");
    // The old file is written before the disk is filled, and its numbers differ from the stops set
    // next, so an overwritten file would be noticed.
    Testing::FullDisk::Write(path, "340 120\n");
    SetEndStops(1, 2);
    std::string error;
    // Starts as true so that the check below also fails if the function given to Fill never runs.
    bool written = true;
    disk.Fill([&] { written = WriteEndStops(path, error); });
    EXPECT_FALSE(written);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the reason after it open.
    EXPECT_EQ(error.rfind("Can't write endstop file " + path + ": ", 0), 0u) << error;
    EXPECT_EQ(Testing::FullDisk::Read(path), "340 120\n");
}
} // namespace
