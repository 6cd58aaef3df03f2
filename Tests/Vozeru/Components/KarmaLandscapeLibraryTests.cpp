// The Karma functions of height fields, triangle soups and world queries, and the integrity
// check that moves loose parts into agents of their own, driven by scripts in a world.
#include "Core/Foundation/Config.h"
#include "Core/RWVisual/Visual.h"
#include "KarmaTestClasses.h"
#include "KarmaWorldTest.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using KarmaTesting::KarmaWorldTest;

namespace
{
class KarmaLandscapes : public KarmaWorldTest
{
protected:
    void SetUp() override
    {
        KarmaWorldTest::SetUp();
        Define("Tester", KarmaTesting::kTester);
        // Its Initialize takes nothing, whatever call made the parts that it receives.
        Define("Detritus", "#Detritus specializes Agent embeds Karma\n"
                           "function Initialize()\n"
                           "end\n");
        Define("Builder", "#Builder specializes Agent embeds Karma\n"
                          "V = Vector.New\n"
                          "Q = Quatn.New\n"
                          "function Initialize(x, z)\n"
                          "    Karma.CreateBody('root_segment', 1, 1, V(x, 9, z), Q(), V(1, 1, 1))\n"
                          "    Karma.CreateBody('loose', 1, 1, V(x + 5, 9, z), Q(), V(1, 1, 1))\n"
                          "end\n");
        // 4 by 3, maximum 255: the samples 255 and 51 become heights 10 and 2.
        WritePlain("Agents/World/Test/hills.pgm", "P2\n4 3\n255\n0 51 0 0\n0 0 255 0\n0 0 0 0\n");
        StartWorld();
        myTester = Make("Tester");
        // A field of 5 by 5 vertices 2 apart, its corner at (-4, 1, -4), heights up to 10.
        Run(myTester, "field = Karma.CreateHeightField('field', 5, 5, V(-4, 1, -4), 10, 2, 2, '', 1, 1)");
    }

    GCPtr<ContainerAgent> myTester;
};

struct QueryCase
{
    const char* mySetUp;
    const char* myExpression;
    double myExpected;
};

TEST_F(KarmaLandscapes, HeightFieldsAreEditedAndQueriedByGridAndByPoint)
{
    const QueryCase cases[] = {
        {"Karma.HeightSet(field, 1, 2, 3)", "Karma.HeightGet(field, 1, 2)", 3.0},
        {"Karma.HeightSet(field, 1, 2, 30)", "Karma.HeightGet(field, 1, 2)", 10.0},
        {"Karma.HeightSet(field, 5, 0, 3)", "Karma.HeightGet(field, 5, 0)", 0.0},
        {"Karma.HeightSet(field, 1, 2, 3)", "Y(Karma.HeightGetVector(field, 1, 2))", 4.0},
        {"Karma.HeightSet(field, 1, 2, 3)", "X(Karma.HeightGetVector(field, 1, 2))", -2.0},
        {"", "X(Karma.HeightGetVector(field, -1, 0))", -4.0},
        {"Karma.HeightFlatten(field, -5)", "Karma.HeightGet(field, 4, 4)", 0.0},
        {"Karma.HeightFlatten(field, 50)", "Karma.HeightGet(field, 0, 0)", 10.0},
        // On a flat field the surface is at the origin's height plus the field's.
        {"Karma.HeightFlatten(field, 2)", "Y(Karma.HeightGetHeight(field, V(0.3, 0, 1.7)))", 3.0},
        {"Karma.HeightFlatten(field, 2)", "Y(Karma.HeightGetNormal(field, V(0.3, 0, 1.7)))", 1.0},
        // Outside the cells: no height (not the origin's), the upward normal.
        {"Karma.HeightFlatten(field, 2)", "Y(Karma.HeightGetHeight(field, V(4.5, 0, 0)))", 0.0},
        {"Karma.HeightSet(field, 0, 0, 5)", "Y(Karma.HeightGetNormal(field, V(-9, 0, 0)))", 1.0},
        // The nearest vertex: 0.4 spacings before the corner is still column 0.
        {"", "Karma.HeightHitTest(field, V(-4.8, 0, 0))", 0.0},
        {"i, j = Karma.HeightHitTest(field, V(0.9, 0, 3.1))", "i * 10 + j", 24.0},
        {"", "Karma.HeightHitTest(field, V(5.1, 0, 0)) and 1 or 0", 0.0},
        {"Karma.HeightSet(field, 2, 2, 4) Karma.HeightMark(field) Karma.HeightSet(field, 2, 2, 7) "
         "Karma.HeightRestore(field)",
         "Karma.HeightGet(field, 2, 2)", 4.0},
        {"hills = Karma.LoadPGMHeightField('hills', 'hills.pgm', V(0, 0, 0), 10, 1, 1, '', 1, 1)",
         "Karma.HeightGet(hills, 1, 0) * 100 + Karma.HeightGet(hills, 2, 1)", 210.0},
        {"hills = Karma.LoadPGMHeightField('hills', 'hills.pgm', V(0, 0, 0), 10, 1, 1, '', 1, 1)",
         "Karma.HeightGet(hills, 3, 2) + Karma.HeightGet(hills, 4, 0)", 0.0},
        {"none = Karma.LoadPGMHeightField('none', 'absent.pgm', V(0, 0, 0), 10, 1, 1, '', 1, 1)",
         "Segment.GetId('none')", -1.0},
    };
    for (const QueryCase& test : cases)
    {
        Run(myTester, std::string("Karma.HeightFlatten(field, 0) ") + test.mySetUp);
        EXPECT_NEAR(Number(myTester, test.myExpression), test.myExpected, 1e-4) << test.mySetUp << "\n"
                                                                                << test.myExpression;
    }
}

struct LandscapeErrorCase
{
    const char* myScript;
    const char* myError;
};

TEST_F(KarmaLandscapes, LandscapeFunctionsReportTheirErrors)
{
    Run(myTester, "box = Karma.CreateBody('box', 1, 1, V(0, 9, 0), Q(), V(1, 1, 1))");
    const LandscapeErrorCase cases[] = {
        {"Karma.CreateHeightField('f', 5, 5, V(0, 0, 0), 10, 1, 1, '', 1)",
         "Invalid number of arguments, 10 expected, 9 got."},
        {"Karma.CreateHeightField('f', 5, 5, V(0, 0, 0), 10, 1, 1, 7, 1, 1)", "Invalid argument 8."},
        {"Karma.HeightSet(box, 1, 1, 1)", "is of wrong type or part does not exist."},
        {"Karma.HeightGet(field, 'a', 1)", "Invalid argument 2."},
        {"Karma.CreatePolysoup('s', 1, V(0, 0, 0), Q(), V(1, 1, 1))", "Could not create part: s(Polysoup)"},
        {"Karma.CreatePolysoup('s', {}, V(0, 0, 0), 1, V(1, 1, 1))", "Invalid argument 4."},
        {"Karma.CreatePolysoup('s', 'nowhere', V(0, 0, 0), Q(), V(1, 1, 1))", "Can't find file"},
        {"Karma.SetGravity(1)", "Invalid argument 1."},
        {"Karma.RayDistance(V(0, 0, 0))", "Invalid number of arguments, 2 expected, 1 got."},
    };
    for (const LandscapeErrorCase& test : cases)
        EXPECT_THAT(ErrorOf(myTester, test.myScript), ::testing::HasSubstr(test.myError)) << test.myScript;
}

// Bodies come to rest on a height field and on a triangle soup made from script tables, and a
// ray finds the surface.
TEST_F(KarmaLandscapes, BodiesRestOnHeightFieldsAndSoupsAndRaysFindThem)
{
    Run(myTester,
        "Karma.HeightFlatten(field, 2)\n"
        "onField = Karma.CreateBody('onField', 0, 1, V(0, 5, 0), Q(), V(0.5, 0, 0))\n"
        "soup = Karma.CreatePolysoup('soup', {vertices = {V(0, 0, 0), V(4, 0, 0), V(0, 0, 4), V(4, 0, 4)},"
        " indices = {0, 2, 1, 1, 2, 3}}, V(20, 0, 0), Q(), V(1, 1, 1))");
    EXPECT_NEAR(Number(myTester, "Karma.RayDistance(V(22, 10, 2), V(22, -10, 2))"), 10.0, 0.05);
    Run(myTester, "onSoup = Karma.CreateBody('onSoup', 0, 1, V(22, 3, 2), Q(), V(0.5, 0, 0))");
    Step(600);
    EXPECT_NEAR(Number(myTester, "Y(Karma.GetPosition(onField))"), 3.5, 0.05);
    EXPECT_NEAR(Number(myTester, "Y(Karma.GetPosition(onSoup))"), 0.5, 0.05);
    EXPECT_NEAR(Number(myTester, "Karma.RayDistance(V(-3, 10, -3), V(-3, -10, -3))"), 7.0, 0.05);
    EXPECT_EQ(Number(myTester, "Karma.RayDistance(V(50, 10, 50), V(50, 5, 50))"), -1.0);
    EXPECT_EQ(myTraces.Errors(), "");
}

// A textured height field gets a terrain visual in its segment after the call that made it, and
// the grass layers are made anew over it; an untextured one gets none.
TEST_F(KarmaLandscapes, TexturedFieldsGetATerrainVisualAndGrassLayers)
{
    Config::SetValue<double>("grass_depth", 1.0);
    Config::SetValue<double>("grass_density", 2.9);
    auto visualOf = [&](const char* global)
    {
        GCPtr<Visual> visual;
        RWVisualComponent::GetVisualPart(myTester, static_cast<int>(Number(myTester, global)), visual);
        return visual;
    };
    EXPECT_FALSE(visualOf("field").IsValid());
    Run(myTester, "lawn = Karma.CreateHeightField('lawn', 4, 4, V(0, 0, 0), 5, 1, 1, 'Grass', 1, 1)");
    GCPtr<Visual> terrain = visualOf("lawn");
    ASSERT_TRUE(terrain.IsValid());
    EXPECT_TRUE(terrain->GetOwner().IsValid()) << "the visual knows its segment";
    EXPECT_EQ(KarmaComponent::ourGrassLayers.size(), 2u);
    std::vector<GCPtr<Visual>> firstLayers = KarmaComponent::ourGrassLayers;
    // An edit sets the field up again: a new terrain visual, new layers.
    Run(myTester, "Karma.HeightSet(lawn, 1, 1, 2)");
    EXPECT_FALSE(terrain.IsValid());
    EXPECT_TRUE(visualOf("lawn").IsValid());
    EXPECT_FALSE(firstLayers[0].IsValid());
    EXPECT_EQ(KarmaComponent::ourGrassLayers.size(), 2u);
    EXPECT_EQ(myTraces.Errors(), "");
}

// With the check on, a group of bodies not joined to the root segment leaves for an agent of
// the class "Detritus"; the root's group stays.
TEST_F(KarmaLandscapes, LooseGroupsMoveIntoDetritusAgents)
{
    Config::SetValue<bool>("physically_connected_integrity", true);
    myTester = Make("Tester");
    Run(myTester, "root = Karma.CreateBody('root_segment', 1, 1, V(0, 9, 0), Q(), V(1, 1, 1))\n"
                  "leg = Karma.CreateBody('leg', 1, 1, V(2, 9, 0), Q(), V(1, 1, 1))\n"
                  "Karma.CreateRod('hip', root, leg)\n"
                  "loose = Karma.CreateBody('loose', 1, 1, V(9, 9, 0), Q(), V(1, 1, 1))\n"
                  "other = Karma.CreateBody('other', 1, 1, V(12, 9, 0), Q(), V(1, 1, 1))\n"
                  "joint = Karma.CreateRod('joint', loose, other)\n"
                  "lonely = Karma.CreateBody('lonely', 1, 1, V(15, 9, 0), Q(), V(1, 1, 1))");
    EXPECT_EQ(Number(myTester, "getn(Agent.GetAgentsOfClass('Detritus'))"), 2.0) << myTraces.Errors();
    for (const char* gone : {"loose", "other", "joint", "lonely"})
        EXPECT_THAT(ErrorOf(myTester, std::string("Karma.GetMass(") + gone + ")"),
                    ::testing::HasSubstr("is of wrong type or part does not exist."))
            << gone;
    EXPECT_EQ(Number(myTester, "Karma.GetMass(leg) + Karma.GetMass(root)"), 2.0);
    EXPECT_TRUE(PartContainer<Segment>::ourDestroyParts) << "the switch is back on after the move";

    // A pass that runs while the switch is off (inside another move) leaves it off.
    PartContainer<Segment>::ourDestroyParts = false;
    Run(myTester, "Karma.CreateBody('drift', 1, 1, V(18, 9, 0), Q(), V(1, 1, 1))");
    bool afterNested = PartContainer<Segment>::ourDestroyParts;
    PartContainer<Segment>::ourDestroyParts = true;
    EXPECT_FALSE(afterNested);
    EXPECT_EQ(Number(myTester, "getn(Agent.GetAgentsOfClass('Detritus'))"), 3.0);
    Run(myTester, "Karma.CreateGeometry('spare', 0, V(0, 0, 0), Q(), V(1, 1, 1))");
    EXPECT_EQ(Number(myTester, "getn(Agent.GetAgentsOfClass('Detritus'))"), 3.0)
        << "a joined agent stays whole";
    EXPECT_EQ(myTraces.Errors(), "");
}
// The pass runs as the call that made the parts returns, here an Initialize of two arguments;
// the Detritus agent it makes is initialised with none of them.
TEST_F(KarmaLandscapes, ADetritusAgentIsMadeWithoutTheArgumentsOfTheCallThatMadeTheParts)
{
    Config::SetValue<bool>("physically_connected_integrity", true);
    myTester = Make("Tester");
    Run(myTester, "Agent.Create('Builder', 30, 30)");
    EXPECT_EQ(Number(myTester, "getn(Agent.GetAgentsOfClass('Builder'))"), 1.0) << myTraces.Errors();
    EXPECT_EQ(Number(myTester, "getn(Agent.GetAgentsOfClass('Detritus'))"), 1.0) << myTraces.Errors();
    EXPECT_EQ(myTraces.Errors(), "");
}
} // namespace
