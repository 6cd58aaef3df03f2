// The profiling files: samples of every script in recording order, a header written once,
// one summary row per call, and the closing report after every file is on disk.
#include "LibrariesTestSupport.h"

#include "Core/Foundation/Config.h"
#include "Platform/Host/Machine.h"
#include "Vozeru/Libraries/SystemLibrary.h"

#include <cstring>
#include <regex>

namespace
{
// Refusals only: a wrong count is reported with both numbers, and strings such as '1' are not
// converted to numbers.
const ScriptCase kProfileOutputCases[] = {
    {"System.FPSmonitor(1)", nullptr, "Invalid number of arguments, 2 expected, 1 got."},
    {"System.FPSmonitor('1', 2)", nullptr, "Invalid argument 1."},
    {"System.FPSmonitor(1, '2')", nullptr, "Invalid argument 2."},
    {"System.AgentCostmonitor(1, 2, 3)", nullptr, "Invalid number of arguments, 2 expected, 3 got."},
    {"System.AgentCostmonitor(1, nil)", nullptr, "Invalid argument 2."},
    {"System.SaveProfileInfo(1, 2, 3, 4)", nullptr, "Invalid number of arguments, 5 expected, 4 got."},
    {"System.SaveProfileInfo(1, 2, 3, 4, '5')", nullptr, "Invalid argument 5."},
    {"System.SaveProfileInfo('1', 2, 3, 4, 5)", nullptr, "Invalid argument 1."},
};

class ProfileCases : public LibraryCaseTest
{
};

TEST_P(ProfileCases, Case)
{
    CheckCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Profile, ProfileCases, ::testing::ValuesIn(kProfileOutputCases));

class ProfileOutputTest : public LibraryTest
{
protected:
    // The sample lists are static and shared by all VMs, so samples left by an earlier test would
    // appear in this one's files. The fixed build number and string make the first columns of a
    // row predictable; the string has commas of its own, which are written unquoted.
    void SetUp() override
    {
        LibraryTest::SetUp();
        SystemLibrary::ourFPSSamples.clear();
        SystemLibrary::ourAgentCostSamples.clear();
        SystemLibrary::ourBuildNumber = 42;
        SystemLibrary::ourBuildString = "Release, 1 Jan, 12:00";
    }
};

// Compared byte for byte, so its spacing and spelling are part of what is expected.
const char* const kHeader =
    "Build Number, Build String,Script Name, Date,Machine Name, Day, Month, Date , Time, Year,Numeric Day, "
    "Simulation Time To Completetion, Average Real Time for Drop, Average Sim Time Per Drop, Fps, Total "
    "Frames , "
    "Physics Speed (percent of real time), Agent system cost\n";

TEST_F(ProfileOutputTest, WithoutSamplesTheSampleFilesAreEmpty)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    ASSERT_TRUE(vm->ExecuteString("System.SaveProfileInfo(1, 2, 3, 4, 5)")) << AllTraces();
    EXPECT_EQ(Read("releasefps.csv"), "");
    EXPECT_EQ(Read("releaseagentcost.csv"), "");
    EXPECT_EQ(ourDialogTexts, std::vector<std::string>{"Profiling done\n (not really an error)\n"});
}

TEST_F(ProfileOutputTest, TwoRunsGiveOneHeaderTwoRowsAndEverySample)
{
    std::string machine = Host::GetHostName().empty() ? "unknown machine name" : Host::GetHostName();
    GCPtr<PublicVM> vm = LibrariesVM();
    GCPtr<PublicVM> other = LibrariesVM();
    // Values are written with six significant digits, so 1234567 becomes 1.23457e+06. 1e40 exceeds
    // the range of float and appears as inf.
    ASSERT_TRUE(vm->ExecuteString("System.FPSmonitor(0.1, 60) System.AgentCostmonitor(1234567, -2)"));
    ASSERT_TRUE(other->ExecuteString("System.FPSmonitor(2, 1e40)"));
    // The ratio is written as a percentage: 0.5 gives 50, placed between the fourth and fifth
    // arguments of SaveProfileInfo.
    myConfig.SetVariable("PhysicsRatio", VariantMap::NonVariant<double>(0.5));
    myConfig.SetVariable("ScriptName", VariantMap::NonVariant<std::string>("boot.ssx"));
    ASSERT_TRUE(vm->ExecuteString("System.SaveProfileInfo(12.5, 0.25, 1.0 / 3, 59.94, 0.001)"));
    EXPECT_EQ(Read("releasefps.csv"), "0.1 , 60\n2 , inf\n");
    EXPECT_EQ(Read("releaseagentcost.csv"), "1.23457e+06 , -2\n");

    // Without a variables interface the row falls back to the "Please Set" text for the script
    // name and 0 for the physics speed.
    Config::VariablesInterface* store = Config::ourCurrentInterface;
    Config::ourCurrentInterface = nullptr;
    ASSERT_TRUE(other->ExecuteString("System.FPSmonitor(3, 4) System.SaveProfileInfo(1, 2, 3, 4, 5)"));
    Config::ourCurrentInterface = store;
    // The earlier samples appear once each after the second save, followed by the new one.
    EXPECT_EQ(Read("releasefps.csv"), "0.1 , 60\n2 , inf\n3 , 4\n");

    std::string text = Read("releaseprofile.csv");
    ASSERT_EQ(text.compare(0, std::strlen(kHeader), kHeader), 0) << text;
    std::string rows = text.substr(std::strlen(kHeader));
    std::string date =
        "[A-Z][a-z]+day, [A-Z][a-z]+, [0-3][0-9], [0-2][0-9]:[0-5][0-9], [0-9]{4} ,[0-3][0-9]{2}";
    // Weekday, month, day, time and year, then the day of the year in three digits. regex_match
    // must consume the whole remainder, so a second header or a third row would fail.
    std::regex expected("42,Release, 1 Jan, 12:00,boot.ssx," + machine + "," + date +
                        ",12.5,0.25,0.333333,59.94,50,0.001\n"
                        "42,Release, 1 Jan, 12:00,Please Set 'ScriptName' config variable," +
                        machine + "," + date + ",1,2,3,4,0,5\n");
    EXPECT_TRUE(std::regex_match(rows, expected)) << rows;
    // One closing report for each of the two saves.
    EXPECT_EQ(ourDialogTexts.size(), 2u);
}
} // namespace
