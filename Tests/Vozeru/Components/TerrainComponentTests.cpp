// The "Terrain" library: the owner rule, what the queries answer on and off the grid, the
// argument checks, and edits reaching the collision triangles.
#include "Vozeru/Components/ContainerAgentTest.h"
#include "Vozeru/Terrain/TerrainTestSupport.h"

#include "Support/FullDisk.h"

#include "Core/File/FileSystem.h"
#include "Core/VM/CoreAccess.h"
#include "Vozeru/Components/TerrainComponent.h"
#include "Vozeru/ContainerAgent/ContainerAgentManager.h"
#include "Vozeru/Libraries/VectorHandler.h"

namespace
{
using TerrainTest::MapFile;

// Runs Terrain scripts in agents of one plain class and compares error texts, returned values and
// the map underneath. SetUp builds a manager with the needed libraries and writes a small map
// whose heights are easy to work out by hand. The loaded map and its owner are global, so they are
// cleared both before and after a test. In most tests myA loads first and so becomes the owner,
// and myB then shows what the owner rule forbids and what it leaves open.
const char kLander[] = "#Lander specializes Agent\n";

class TerrainComponentTest : public ContainerAgentTest
{
protected:
    // Goes to AgentTest's set-up by name and makes its own manager. The libraries are added before
    // the class is defined and the agents are made.
    void SetUp() override
    {
        AgentTest::SetUp();
        TerrainRelease();
        // An owner left over from an earlier test would have myA's first Load refused.
        TerrainComponent::ourOwner.Reset();
        myManager = ContainerAgentManager::Create();
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new ProbeHandler));
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new VectorHandler));
        myManager->GetLibraries().push_back(GCPtr<ScriptHandlerBase>(new TerrainComponent));
        AgentManager::ourCurrentManager = myManager;
        ASSERT_TRUE(Define(myManager, kLander));
        myA = Make("Lander");
        myB = Make("Lander");
        // 3 by 3 points of spacing 2 from (0, 0, 0); counts 10 * x at 0.5 a count.
        MapFile file = MapFile::Grid(
            3, 3, [](std::uint32_t x, std::uint32_t) { return 10 * x; },
            [](std::uint32_t, std::uint32_t) { return 0x00FF0000u; });
        // Columns lie at x = 0, 2 and 4 with 0, 10 and 20 counts, so their heights are 0, 5 and
        // 10. Anything beyond 4 in x or z is off the grid.
        file.scale = Vector(2.0f, 0.5f, 2.0f);
        myMap = myFolder / "map.ter";
        FileTest::WriteFile(myMap, file.Bytes());
        // The allowed paths are global too. Only the temporary folder is opened, for both reading
        // and writing.
        FileSystem::ResetForTesting();
        FileSystem::AddValidReadPath(myFolder.Path());
        FileSystem::AddValidWritePath(myFolder.Path());
    }

    void TearDown() override
    {
        // Global state goes first, then the agents, then the manager that made them.
        FileSystem::ResetForTesting();
        TerrainRelease();
        TerrainComponent::ourOwner.Reset();
        myA.Reset();
        myB.Reset();
        myManager.Reset();
        AgentTest::TearDown();
    }

    // Nothing is escaped, so the path must hold no quote or backslash.
    std::string Quoted(const std::string& path) const { return "'" + path + "'"; }

    FileTest::TempDir myFolder;
    std::string myMap;
    GCPtr<ContainerAgent> myA;
    GCPtr<ContainerAgent> myB;
};

TEST_F(TerrainComponentTest, TheLoaderOwnsTheTerrainWhileItLives)
{
    Run(myA, "Terrain.Load(" + Quoted(myMap) + ")");
    ASSERT_NE(TerrainGetMap(), nullptr);
    struct Case
    {
        const char* myScript;
        const char* myError;
    };
    // The messages say LoadMap and SaveMap although scripts call Load and Save. Nothing may change
    // on a refusal, which the map check after the loop confirms for Release.
    const Case cases[] = {
        {"Terrain.Load('other.ter')",
         "Terrain.LoadMap was accessed by an agent other than the original owner!"},
        {"Terrain.Save('other.ter')",
         "Terrain.SaveMap was accessed by an agent other than the original owner!"},
        {"Terrain.SetTexture(0, 'grass', 1)",
         "Terrain.SetTexture was accessed by an agent other than the original owner!"},
        {"Terrain.Release()", "Terrain.Release was accessed by an agent other than the original owner!"},
        // The owner test comes before the argument checks.
        {"Terrain.Load(5)", "Terrain.LoadMap was accessed by an agent other than the original owner!"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(ErrorOf(myB, each.myScript), each.myError) << each.myScript;
    ASSERT_NE(TerrainGetMap(), nullptr);

    // Queries and edits are open to every agent.
    Run(myB, "Terrain.RegisterBrush(" + Quoted(myFolder / "none.pgm") + ")");
    // x = 2 is the column of 10 counts, 5 units high. The point's own height of 7 plays no part
    // and is replaced.
    EXPECT_EQ(Values(myB, "Terrain.SampleHeight(Vector.New(2, 7, 1))"), "vec 2.000000 5.000000 1.000000");

    // Once the owner is gone, the next loader owns it.
    myA.DeleteObject();
    // The same agent was refused above. Deleting myA empties the owner handle, and the map still
    // loaded does not stand in the way.
    Run(myB, "Terrain.Load(" + Quoted(myMap) + ")");
    GCPtr<ContainerAgent> c = Make("Lander");
    EXPECT_NE(ErrorOf(c, "Terrain.Release()"), "(no error)");
    // Release by the owner drops the map and the brushes and also gives up ownership, which is why
    // c can load next.
    Run(myB, "Terrain.Release()");
    EXPECT_EQ(TerrainGetMap(), nullptr);
    EXPECT_EQ(TerrainGetBrushCount(), 0);
    Run(c, "Terrain.Load(" + Quoted(myMap) + ")");
    EXPECT_EQ(ErrorOf(myB, "Terrain.Save('x')"),
              "Terrain.SaveMap was accessed by an agent other than the original owner!");
    c.DeleteObject();
}

// A map that does not fit on the disk: the old map file stays whole and the script is told.
TEST_F(TerrainComponentTest, ASaveThatDoesNotFitLeavesTheOldMap)
{
    // The disk holds 65536 bytes. The map has 40000 points, each with a height and a blend, so
    // even two bytes a point would be too much.
    Testing::FullDisk disk(64 * 1024);
    FileSystem::AddValidWritePath(disk.Folder());
    std::string large = myFolder / "large.ter";
    FileTest::WriteFile(large, MapFile::Grid(
                                   200, 200, [](std::uint32_t x, std::uint32_t z) { return x + z; },
                                   [](std::uint32_t, std::uint32_t) { return 0x00FF0000u; })
                                   .Bytes());
    Run(myA, "Terrain.Load(" + Quoted(large) + ")");
    std::string target = disk.Path("map.ter");
    Testing::FullDisk::Write(target, "the old map");
    std::string error;
    // The save runs inside Fill, while the disk is full; the error is carried out through the
    // captured string.
    disk.Fill([&] { error = ErrorOf(myA, "Terrain.Save(" + Quoted(target) + ")"); });
    // Searching backwards from position 0 tests for a prefix, so the system's own reason after the
    // last colon is left open.
    EXPECT_EQ(
        error.rfind("Terrain map '" + target + "' not saved: Error writing to file '" + target + "': ", 0),
        0u)
        << error;
    EXPECT_EQ(Testing::FullDisk::Read(target), "the old map");
    EXPECT_EQ(disk.Names(), std::vector<std::string>{"map.ter"}) << "no temporary file stays behind";
}

TEST_F(TerrainComponentTest, AFailedLoadStillRecordsTheOwnerAndSaysWhy)
{
    std::string missing = myFolder / "missing.ter";
    EXPECT_EQ(ErrorOf(myA, "Terrain.Load(" + Quoted(missing) + ")"),
              "Terrain map '" + missing + "' cannot be opened: No such file or directory");
    EXPECT_EQ(TerrainGetMap(), nullptr);
    // The map named here is good, so the refusal can only come from the owner recorded by myA's
    // failed load.
    EXPECT_EQ(ErrorOf(myB, "Terrain.Load(" + Quoted(myMap) + ")"),
              "Terrain.LoadMap was accessed by an agent other than the original owner!");
    EXPECT_EQ(TerrainGetMap(), nullptr);
    // A map that was not saved is no silent success; a texture on no terrain changes nothing.
    std::string none = myFolder / "none.ter";
    // myA passes the owner test, so the call gets as far as finding no terrain.
    EXPECT_EQ(ErrorOf(myA, "Terrain.Save(" + Quoted(none) + ")"),
              "Terrain map '" + none + "' not saved: there is no terrain");
    Run(myA, "Terrain.SetTexture(0, 'grass', 1)");
}

TEST_F(TerrainComponentTest, QueriesAnswerOnTheGridAndDefaultsOffIt)
{
    Run(myA, "Terrain.Load(" + Quoted(myMap) + ")");
    // The surface is y = X * 2.5 (10 counts of 0.5 per 2 units); layer 0 is full everywhere.
    struct Case
    {
        const char* myCall;
        const char* myValues;
    };
    // Off the grid the answers are height 0, an upright normal and empty blends. A ray that misses
    // gives back its start, an upright normal and -1. The falling ray meets the surface at 1 *
    // 2.5, which is 10 - 2.5 = 7.5 from its start; the normal is (2.5, -1, 0) divided by its
    // length, the root of 7.25.
    const Case cases[] = {
        {"Terrain.SampleHeight(Vector.New(2, 7, 1))", "vec 2.000000 5.000000 1.000000"},
        {"Terrain.SampleHeight(Vector.New(20, 7, 1))", "vec 20.000000 0.000000 1.000000"},
        {"Terrain.SampleBlend(Vector.New(1, 0, 3))", "1 0 0 0"},
        {"Terrain.SampleBlend(Vector.New(-5, 0, 3))", "0 0 0 0"},
        {"Terrain.SampleNormal(Vector.New(-5, 0, 3))", "vec 0.000000 1.000000 0.000000"},
        {"Terrain.Sample(Vector.New(20, 7, 1))",
         "vec 20.000000 0.000000 1.000000 vec 0.000000 1.000000 0.000000 0 0 0 0"},
        {"Terrain.RayCast(Vector.New(1, 10, 1), Vector.New(0, 10, 0))",
         "vec 1.000000 10.000000 1.000000 vec 0.000000 1.000000 0.000000 -1"},
        {"Terrain.RayCast(Vector.New(1, 10, 3), Vector.New(0, -1, 0))",
         "vec 1.000000 2.500000 3.000000 vec 0.928477 -0.371391 0.000000 7.5"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(Values(myB, each.myCall), each.myValues) << each.myCall;
}

TEST_F(TerrainComponentTest, ArgumentsAreCheckedByPositionAndKind)
{
    Run(myA, "Terrain.Load(" + Quoted(myMap) + ")");
    struct Case
    {
        const char* myScript;
        const char* myError;
    };
    // A missing argument gets the same message as one of the wrong kind, and the string '0' does
    // not pass for a number. AdjustBlend is given seven arguments, so the eighth is named.
    const Case cases[] = {
        {"Terrain.Load(5)", "Invalid argument 1."},
        {"Terrain.Save()", "Invalid argument 1."},
        {"Terrain.SetTexture('0', 'grass', 1)", "Invalid argument 1."},
        {"Terrain.SetTexture(0, 5, 1)", "Invalid argument 2."},
        {"Terrain.SetTexture(0, 'grass')", "Invalid argument 3."},
        {"Terrain.SampleHeight(1)", "Invalid argument 1."},
        {"Terrain.Sample()", "Invalid argument 1."},
        {"Terrain.RayCast(Vector.New(), 2)", "Invalid argument 2."},
        {"Terrain.RegisterBrush(3)", "Invalid argument 1."},
        {"Terrain.AdjustHeight(1, 2, 3, 'x', 0)", "Invalid argument 4."},
        {"Terrain.AdjustHeight(1, 2, 3, 0)", "Invalid argument 5."},
        {"Terrain.AdjustBlend(1, 2, 3, 1, 0, 0, 0)", "Invalid argument 8."},
        // A texture that cannot be read, or a layer beyond the four, does nothing.
        {"Terrain.SetTexture(0, 'grass', 1)", "(no error)"},
        {"Terrain.SetTexture(4, 'grass', 1)", "(no error)"},
        {"Terrain.SetTexture(-1, 'grass', 1)", "(no error)"},
        // Extra arguments are ignored.
        {"Terrain.SampleHeight(Vector.New(), 1, 2)", "(no error)"},
    };
    // myA is the owner here; from another agent the owner test would hide the argument errors of
    // Load, Save and SetTexture.
    for (const Case& each : cases)
        EXPECT_EQ(ErrorOf(myA, each.myScript), each.myError) << each.myScript;
}

TEST_F(TerrainComponentTest, EditsReachTheCollisionTrianglesAtOnce)
{
    FileTest::WriteFile(myFolder / "full.pgm", TerrainTest::GreyMap(1, 1, 1, "1"));
    Run(myA, "Terrain.Load(" + Quoted(myMap) + ")");
    // The first brush gets number 0, which the edits below pass as their last argument.
    EXPECT_EQ(Values(myA, "Terrain.RegisterBrush(" + Quoted(myFolder / "full.pgm") + ")"), "0");
    // Both references stay good only while this map is loaded; the edits change it in place.
    const TerrainMap& map = *TerrainGetMap();
    const TerrainCollision& collision = *map.GetCollision();

    // Strength 0 skips everything, even the brush check.
    Run(myB, "Terrain.AdjustHeight(2, 2, 0.5, 0, 99)");
    // Index 4 is the middle of the 3 by 3 grid, row 1 and column 1, at x = 2 and z = 2. Brush 99
    // was never registered, yet the call passes.
    EXPECT_EQ(map.GetHeights()[4], 10);

    // A radius of 0.5 is well short of the spacing of 2, so only the middle point is reached: 10 +
    // 30 = 40 counts.
    Run(myB, "Terrain.AdjustHeight(2, 2, 0.5, 30, 0)");
    EXPECT_EQ(map.GetHeights()[4], 40);
    // 40 counts at 0.5 each give a height of 20.
    EXPECT_EQ(collision.GetVertex(1, 1), Vector(2.0f, 20.0f, 2.0f));
    // The edit has already been passed on when the script call returns, so nothing is left marked.
    EXPECT_FALSE(map.GetHeightsDirty().IsDirty());

    // The four numbers after the radius change the layers: -1 empties layer 0 and 1 fills layer 1,
    // turning 0x00FF0000 into 0x0000FF00.
    Run(myB, "Terrain.AdjustBlend(2, 2, 0.5, -1, 1, 0, 0, 0)");
    EXPECT_EQ(map.GetBlends()[4], 0x0000FF00u);
    EXPECT_FALSE(map.GetBlendsDirty().IsDirty());
}
} // namespace
