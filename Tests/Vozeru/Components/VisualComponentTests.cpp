// The "Visual" library: every function's argument checks and results, the shapes Create builds,
// the parts a segment holds and what letting them go removes from the scene, line lists rebuilt
// when a script call returns, mesh tables, and rays that name the agent and segment they hit.
#include "Vozeru/Components/WorldComponentTest.h"

#include "Core/Foundation/Config.h"
#include "Core/RWVisual/Visual.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/Components/VisualParts.h"
#include "Vozeru/Components/WorldComponentArguments.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <cmath>

namespace
{
// Runs short scripts against the Visual library and compares both what they answer and what the
// engine then holds. Each test makes an agent of the Builder class below; its scripts create named
// segments, and PartOf fetches the part a segment keeps so that its blueprint, owner or light can
// be examined. Creating on the same name again replaces that part, and several tests use this to
// release one. Script globals last from one Run to the next and carry segment numbers between
// calls.
const GCPtr<ScriptHandlerBase> ourVisual(new RWVisualComponent);

// Scripts in the tests lean on these globals: V and Q make vectors and quaternions, p is the
// origin, q a rotation and s a size of one each way.
const char kBuilder[] = "#Builder specializes Agent embeds Visual\n"
                        "V = Vector.New\n"
                        "Q = Quatn.New\n"
                        "p = V(0, 0, 0)\n"
                        "q = Q(1, 0, 0, 0)\n"
                        "s = V(1, 1, 1)\n";

class VisualComponentTest : public WorldComponentTest
{
protected:
    void SetUp() override
    {
        AgentTest::SetUp();
        SetUpWorld({ourVisual}, {kBuilder});
        myAgent = Make("Builder");
    }

    void TearDown() override
    {
        // The agent goes while the world still stands; the check covers a SetUp that stopped
        // before making one.
        if (myAgent.IsValid())
            myAgent.DeleteObject();
        TearDownWorld();
        AgentTest::TearDown();
    }

    // Answers the part that a segment of myAgent holds, or a pointer that is not valid when no
    // segment has that name. Some tests use the result unchecked, so the script before them must
    // have made the part.
    template <class P>
    GCPtr<P> PartOf(const std::string& segmentName)
    {
        GCPtr<Segment> segment;
        GCPtr<P> part;
        if (GetSegmentByName(myAgent, segmentName, segment))
            segment->GetPart(RWVisualComponent::ourPartId, part);
        return part;
    }

    GCPtr<ContainerAgent> myAgent;
};

TEST_F(VisualComponentTest, FunctionsCheckTheirArgumentsInOrder)
{
    // One segment of each kind that a check has to tell apart: a visual, a line list and a light.
    // The failing calls below take their numbers from these globals.
    Run(myAgent, "box = Visual.Create('box', 1, p, q, s, 0)\n"
                 "lines = Visual.CreateLines('lines')\n"
                 "light = Visual.CreateLight(Visual.LIGHT_POINT, 'lamp')");
    struct Case
    {
        const char* myScript;
        const char* myError;
    };
    // A segment argument has to be a number first: '1' is an invalid argument, while 99 is a
    // number that no segment has. The AddEmitter rows show the order of the checks: with lines
    // both the segment and argument 2 are wrong and the segment is reported, with box argument 2
    // is.
    const Case cases[] = {
        {"Visual.Create('a', 2.5, p, q, s, 0)",
         "In correct visual type. 0 = shere, 1 = cube or visual filename"},
        {"Visual.Create('a', 5, p, q, s, 0)",
         "In correct visual type. 0 = shere, 1 = cube or visual filename"},
        {"Visual.Create('a', -1, p, q, s, 0)",
         "In correct visual type. 0 = shere, 1 = cube or visual filename"},
        {"Visual.Create('a', nil, p, q, s, 0)", "Invalid argument 2."},
        {"Visual.Create(1, 1, p, q, s, 0)", "Invalid argument 1."},
        {"Visual.Create('a', 1, q, q, s, 0)", "Invalid argument 3."},
        {"Visual.Create('a', 1, p, p, s, 0)", "Invalid argument 4."},
        {"Visual.Create('a', 1, p, q, s, '0')", "Invalid argument 6."},
        {"Visual.Create('a', 1, p, q, s, 0, nil)", "Invalid argument 7."},
        {"Visual.Create('a', 1, p, q, s)",
         "Invalid number of arguments, 6, 7, 8, 9, 10, 11, 12,  expected, 5 got"},
        {"Visual.Create('a', 1, p, q, s, 0, 1, 1, 't', 1, 1, 1, 1)",
         "Invalid number of arguments, 6, 7, 8, 9, 10, 11, 12,  expected, 13 got"},
        {"Visual.MoveTo(lines, p)", "Segment part {lines} is of wrong type or part does not exist."},
        {"Visual.MoveTo(99, p)", "Segment part 99 is of wrong type or part does not exist."},
        {"Visual.MoveTo('1', p)", "Invalid argument 1."},
        {"Visual.MoveTo(box, q)", "Invalid argument 2."},
        {"Visual.RotateTo(box, s, 1, 1)", "Invalid number of arguments, 2, 3,  expected, 4 got"},
        {"Visual.SetVisible(box, nil)", "Invalid argument 2."},
        {"Visual.SetColour(box, 1, 1)", "Invalid number of arguments, 4, 5,  expected, 3 got"},
        {"Visual.AddLine(box, p, s)", "Segment part {box} is of wrong type or part does not exist."},
        {"Visual.SetLightColour(lines, 1, 1, 1)",
         "Segment part {lines} is of wrong type or part does not exist."},
        {"Visual.CreateLight(2, 5)", "Invalid argument 2."},
        {"Visual.CreateShadowSource(p)", "Invalid number of arguments, 2, 3,  expected, 1 got"},
        {"Visual.CreateWaterPlane('w', p, 10)", "Invalid number of arguments, 4 expected, 3 got."},
        {"Visual.SetGroupLighting(3, nil, 1, 1, 1, 1, s)", "Invalid argument 2."},
        {"Visual.SetGroupLighting(3, 1, 1, 1, 1, 1, 1)", "Invalid argument 7."},
        {"Visual.Ray(p, s, 1, 1)", "Invalid argument 3."},
        {"Visual.Ray(p)", "Invalid number of arguments, 2, 4,  expected, 1 got"},
        {"Visual.CreateHemisphere('h', p, q, '2', 't')", "Invalid argument 4."},
        {"Visual.SetStyle(box, 'x')", "Invalid argument 2."},
        {"Visual.GetAnimationLength(light, 'walk')",
         "Segment part {light} is of wrong type or part does not exist."},
        {"Visual.AddAnimation(box, 'walk')", "Invalid number of arguments, 3, 4,  expected, 2 got"},
        {"Visual.AddAnimation(box, 'walk', 'w.anm', 1, 1)",
         "Invalid number of arguments, 3, 4,  expected, 5 got"},
        {"Visual.SetBoneController(box, 'arm', s)", "Invalid argument 3."},
        {"Visual.AddEmitter(lines, 1, 1)", "Segment part {lines} is of wrong type or part does not exist."},
        {"Visual.AddEmitter(box, 1, 1)", "Invalid argument 2."},
        {"Visual.LoadScene(1)", "Invalid argument 1."},
        {"Visual.GetBlueprint(1)", "Invalid argument 1."},
    };
    for (const Case& each : cases)
    {
        // "{name}" in an expected message stands for the number of the segment in that global.
        std::string expected = each.myError;
        for (const char* name : {"box", "lines", "light"})
        {
            std::string key = std::string("{") + name + "}";
            if (auto at = expected.find(key); at != std::string::npos)
                expected.replace(at, key.size(), Global(GCPtr<VM>(myAgent), name));
        }
        EXPECT_EQ(ErrorOf(myAgent, each.myScript), expected) << each.myScript;
    }
    // No failing call stored or replaced a part.
    EXPECT_EQ(myAgent->myContainer.GetParts().size(), 3u);
    // The one visual is the box; an empty line list and a light add none to the count.
    EXPECT_EQ(myScene->GetVisualCount(), 1);
}

// "log_buffer_size" is a setting any script may lower: a log past it is the script's own error,
// named and catchable, and the engine runs on.
TEST_F(VisualComponentTest, ALogPastTheBufferSizeIsAnErrorOfTheCall)
{
    SetConfigDouble("log_buffer_size", 8);
    const std::string logError = ErrorOf(myAgent, "Visual.GetLog()");
    // rfind from position 0 matches at the very start or not at all; the size of the log that
    // follows is left open.
    EXPECT_EQ(logError.rfind("Visual.GetLog: The visual log of ", 0), 0u) << logError;
    EXPECT_NE(logError.find("does not fit the log_buffer_size of 8 bytes."), std::string::npos) << logError;
    SetConfigDouble("log_buffer_size", -1);
    EXPECT_EQ(ErrorOf(myAgent, "Visual.GetLog()"), "(no error)");
}

TEST_F(VisualComponentTest, FunctionsAnswerWhatTheVisualHolds)
{
    Run(myAgent, "box = Visual.Create('box', 1, V(1, 2, 3), q, s, 0)\n"
                 "lines = Visual.CreateLines('lines')");
    struct Case
    {
        const char* myCall;
        const char* myResult;
    };
    // SetFlags drops the fraction: 3.9 is stored as 3, as checked below. On a segment without a
    // visual it answers nothing and raises no error. The box has 6 sides of 2 triangles and 4
    // vertices each, hence 12 and 24.
    const Case cases[] = {
        {"Visual.GetPosition(box)", "vec 1.000000 2.000000 3.000000"},
        {"Visual.SetFlags(box, 3.9)", "1"},
        {"Visual.SetFlags(lines, 3)", ""},
        {"Visual.SetFlags(42, 3)", ""},
        {"Visual.GetVisual(box)", "1"},
        {"Visual.GetVisual(lines)", "false"},
        {"Visual.GetVisual(42)", "false"},
        {"Visual.GetVisible(box)", "1"},
        {"Visual.GetAnimationLength(box, 'anything')", "1"},
        {"Visual.GetGroupLighting(0)", "1"},
        {"Visual.GetGroupLighting(9)", "false"},
        {"Visual.GetVisualCount()", "1"},
        {"Visual.GetTriangleCount()", "12"},
        {"Visual.GetVertexCount()", "24"},
        {"Visual.GetRootPosition(3)", "vec 0.000000 0.000000 0.000000"},
        {"Visual.GetRootPosition(99)", "vec 0.000000 0.000000 0.000000"},
        {"Visual.LIGHT_AMBIENT, Visual.LIGHT_DIRECTIONAL, Visual.LIGHT_POINT, Visual.LIGHT_SPOT, "
         "Visual.LIGHT_SOFTSPOT",
         "0 1 2 3 4"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(Values(myAgent, each.myCall), each.myResult) << each.myCall;

    GCPtr<Visual> box = PartOf<Visual>("box");
    ASSERT_TRUE(box.IsValid());
    EXPECT_EQ(box->GetFlags(), 3u);
    Run(myAgent, "Visual.SetVisible(box, 0)");
    EXPECT_TRUE(box->IsVisible()) << "0 is no false";
    Run(myAgent, "Visual.SetVisible(box, false)");
    EXPECT_FALSE(box->IsVisible());
    EXPECT_EQ(Values(myAgent, "Visual.GetVisible(box)"), "false");
    Run(myAgent, "Visual.MoveTo(box, V(4, 5, 6)) Visual.SetScale(box, V(2, 2, 2))");
    EXPECT_EQ(Values(myAgent, "Visual.GetPosition(box), Visual.GetScale(box)"),
              "vec 4.000000 5.000000 6.000000 vec 2.000000 2.000000 2.000000");
    Run(myAgent, "Visual.SetColour(box, 1, 0.5, 0)");
    // Without a fifth argument alpha is 1.
    EXPECT_EQ(box->GetColour(), (Visual::Colour4{1.0f, 0.5f, 0.0f, 1.0f}));

    Run(myAgent, "Visual.RotateTo(box, V(0, 1, 0), 180)");
    Quatn turned = box->GetRotation();
    // Half a turn about y has cos 90 = 0 for w and sin 90 = 1 for y; the sign of y is left open
    // because a quaternion and its negative turn alike.
    EXPECT_NEAR(std::fabs(turned.y), 1.0f, 1e-6f) << "half a turn about y";
    EXPECT_NEAR(turned.w, 0.0f, 1e-6f);

    struct ShadowCase
    {
        const char* myArgument;
        float myRadius;
    };
    // The type of the argument decides: false clears the shadow, a string counts as radius 1, and
    // a number is the radius itself.
    for (const ShadowCase& each :
         {ShadowCase{"false", 0.0f}, ShadowCase{"'yes'", 1.0f}, ShadowCase{"2.5", 2.5f}})
    {
        Run(myAgent, std::string("Visual.SetShadow(box, ") + each.myArgument + ")");
        EXPECT_EQ(box->GetShadow(), each.myRadius) << each.myArgument;
    }
}

TEST_F(VisualComponentTest, CreateBuildsTheShapeOfItsArguments)
{
    struct Case
    {
        const char* myShape;
        std::uint32_t myBlueprintShape;
    };
    const Case cases[] = {{"0", kShapeSphere},
                          {"1", kShapeBox},
                          {"2", kShapeBlob},
                          {"3", kShapeCylinder},
                          {"4", kShapeCapsule}};
    for (const Case& each : cases)
    {
        // The sides are unequal and one is zero, so the different uses of the size can be told
        // apart below; the last argument, 1, switches the texture option on.
        Run(myAgent, std::string("Visual.Create('arm', ") + each.myShape + ", p, q, V(3, 4, 0), 1)");
        GCPtr<Visual> arm = PartOf<Visual>("arm");
        ASSERT_TRUE(arm.IsValid()) << each.myShape;
        VisualBlueprint blueprint = arm->GetBlueprint();
        EXPECT_EQ(blueprint.GetShape(), each.myBlueprintShape);
        EXPECT_TRUE(blueprint.GetTextureOption());
        // A sphere takes the length of the size as its radius: the root of 9 + 16 + 0 is 5. A blob
        // keeps the size as its scale, and box, cylinder and capsule keep it as dimensions.
        if (each.myBlueprintShape == kShapeSphere)
            EXPECT_FLOAT_EQ(blueprint.GetRadius(), 5.0f) << "the length of the size";
        else if (each.myBlueprintShape == kShapeBlob)
            EXPECT_EQ(blueprint.GetScale(), Vector(3, 4, 0));
        else
            EXPECT_EQ(blueprint.GetDimensions(), Vector(3, 4, 0));
        // Each Create on "arm" replaced the visual before it.
        EXPECT_EQ(myScene->GetVisualCount(), 1);
    }
    // Arguments 7 to 12 are, in order, wireframe, bias, texture, flatness, asymmetry and cubosity,
    // each given its own value so that a swapped pair would show.
    Run(myAgent, "n = Visual.Create('blob', 2, p, q, s, 0, false, 0.25, 'skin', 0.1, 0.2, 0.3)");
    VisualBlueprint blob = PartOf<Visual>("blob")->GetBlueprint();
    EXPECT_FALSE(blob.GetWireframe());
    EXPECT_FLOAT_EQ(blob.GetBias(), 0.25f);
    EXPECT_EQ(blob.GetTexture(), "skin");
    EXPECT_FLOAT_EQ(blob.GetFlatness(), 0.1f);
    EXPECT_FLOAT_EQ(blob.GetAsymmetry(), 0.2f);
    EXPECT_FLOAT_EQ(blob.GetCubosity(), 0.3f);

    // The segment owns its visual: the visual names the segment, and the segment's number is the
    // result.
    GCPtr<Segment> segment;
    ASSERT_TRUE(GetSegmentByName(myAgent, "blob", segment));
    EXPECT_EQ(Global(GCPtr<VM>(myAgent), "n"), std::to_string(segment->myId));
    EXPECT_EQ(PartOf<Visual>("blob")->GetOwner().Get(), segment.Get());

    // A clump file is looked for beside the class file.
    Run(myAgent, "Visual.Create('body', 'torso', p, q, s, 0)");
    VisualBlueprint body = PartOf<Visual>("body")->GetBlueprint();
    EXPECT_EQ(body.GetShape(), kShapeClumpFile);
    // The name 'torso' gets the class's folder in front and .dff behind it.
    EXPECT_EQ(body.GetMeshFile(), WorldArguments::ClassFolder(myAgent) + "torso.dff");
}

TEST_F(VisualComponentTest, MeshTablesKeepOnlyValuesOfTheirKind)
{
    struct Case
    {
        const char* myTable;
        std::uint32_t myShape;
        std::size_t myVertices;
        std::size_t myUVs;
        std::size_t myIndices;
        const char* myTexture;
    };
    const char* kQuad = "vertices = {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)}";
    const std::string quad = kQuad;
    // Table i belongs to cases[i]. Eight coordinates make four pairs, but seven leave the mesh
    // with none at all. Without indices the vertices become a hull. In the fourth table 5 and 'x'
    // fall out of the vertices, leaving 3; among the indices '1' stays because it reads as a
    // number, and 'x' falls out. In the last, 3 is no table, so there are no vertices, and the
    // number 7 becomes the texture name "7".
    const std::string tables[] = {
        "{" + quad + ", indices = {0, 1, 2, 0, 2, 3}, texture_coordinates = {0, 0, 1, 0, 1, 1, 0, 1}}",
        "{" + quad + ", indices = {0, 1, 2, 0, 2, 3}, texture_coordinates = {0, 0, 1, 0, 1, 1, 0}}",
        "{" + quad + "}",
        "{vertices = {V(0, 0, 0), 5, 'x', V(1, 0, 0), V(0, 1, 0)}, indices = {0, '1', 2, 'x'}, "
        "texture = 'bark'}",
        "{vertices = 3, indices = 'none', texture = 7}",
    };
    const Case cases[] = {
        {nullptr, kShapeMesh, 4, 4, 6, ""},  {nullptr, kShapeMesh, 4, 0, 6, ""},
        {nullptr, kShapeHull, 4, 0, 0, ""},  {nullptr, kShapeMesh, 3, 0, 3, "bark"},
        {nullptr, kShapeHull, 0, 0, 0, "7"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        Run(myAgent, "Visual.Create('mesh', " + tables[i] + ", p, q, V(2, 2, 2), 0)");
        VisualBlueprint blueprint = PartOf<Visual>("mesh")->GetBlueprint();
        EXPECT_EQ(blueprint.GetShape(), cases[i].myShape) << tables[i];
        EXPECT_EQ(blueprint.GetMesh().myVertices.size(), cases[i].myVertices) << tables[i];
        EXPECT_EQ(blueprint.GetMesh().myUVs.size(), cases[i].myUVs) << tables[i];
        EXPECT_EQ(blueprint.GetMesh().myIndices.size(), cases[i].myIndices) << tables[i];
        EXPECT_EQ(blueprint.GetTexture(), cases[i].myTexture) << tables[i];
        EXPECT_EQ(blueprint.GetScale(), Vector(2, 2, 2)) << tables[i];
    }
    Run(myAgent, "Visual.Create('mesh', {" + quad + ", texture = 'bark'}, p, q, s, 0, false, 0.5, 'moss')");
    EXPECT_EQ(PartOf<Visual>("mesh")->GetBlueprint().GetTexture(), "moss") << "argument 9 wins";
    // Indices beyond the vertices are no fault of the script's to crash on.
    Run(myAgent, "Visual.Create('mesh', {" + quad + ", indices = {0, 1, 9, -4, 2, 3}}, p, q, s, 0)");
}

TEST_F(VisualComponentTest, LineListsBecomeWireframesWhenTheCallReturns)
{
    Run(myAgent, "trail = Visual.CreateLines('trail')\n"
                 "Visual.AddLine(trail, V(0, 0, 0), V(1, 0, 0))\n"
                 "Visual.AddLine(trail, V(0, 0, 0), V(0, 1, 0))");
    GCPtr<LinesPart> trail = PartOf<LinesPart>("trail");
    ASSERT_TRUE(trail.IsValid());
    ASSERT_EQ(trail->myVisuals.size(), 2u);
    for (const GCPtr<Visual>& visual : trail->myVisuals)
    {
        EXPECT_TRUE(visual->GetWireframe());
        // Neither AddLine names a colour, so this is the default one.
        EXPECT_EQ(visual->GetColour(), (Visual::Colour4{0.0f, 1.0f, 1.0f, 1.0f}));
    }
    EXPECT_EQ(myScene->GetVisualCount(), 2);
    Run(myAgent, "Visual.ClearLines(trail)");
    // Clearing has to empty both the part's list and the scene; a visual left in the scene could
    // no longer be reached through the part.
    EXPECT_TRUE(trail->myVisuals.empty());
    EXPECT_EQ(myScene->GetVisualCount(), 0);
}

TEST_F(VisualComponentTest, LightsAndShadowSourcesLiveAsLongAsTheirParts)
{
    // Parts 0 to 2 exist; the default segment is named one above the greatest.
    Run(myAgent, "a = Visual.CreateLines('a') b = Visual.CreateLines('b') c = Visual.CreateLines('c')");
    Run(myAgent, "spot = Visual.CreateLight(Visual.LIGHT_SPOT)");
    // The parts are kept in order of their numbers, so the last entry has the greatest one: the
    // spot light just made, 3 after the three line lists.
    int greatest = myAgent->myContainer.GetParts().rbegin()->first;
    EXPECT_EQ(GetSegmentName(myAgent, greatest), "segment_" + std::to_string(greatest));
    EXPECT_EQ(Global(GCPtr<VM>(myAgent), "spot"), std::to_string(greatest));
    GCPtr<LightPart> light = PartOf<LightPart>("segment_" + std::to_string(greatest));
    ASSERT_TRUE(light.IsValid());
    // The id is copied out because the part is gone by the time the scene is asked for the light
    // again.
    int lightId = light->myLightId;
    ASSERT_NE(myScene->FindLight(lightId), nullptr);

    Run(myAgent, "Visual.SetLightConeAngle(spot, 90) Visual.SetLightColour(spot, 1, 0.5, 0)");
    EXPECT_NE(myScene->FindLight(lightId), nullptr);

    // A light whose name is refused is made and let go again.
    int before = myScene->CreateLight(0);
    // Making and freeing a light shows where the ids stand; the refused light below would take the
    // next one, before + 1, so nothing may be found there.
    myScene->DestroyLight(before);
    EXPECT_EQ(ErrorOf(myAgent, "Visual.CreateLight(2, 5)"), "Invalid argument 2.");
    EXPECT_EQ(myScene->FindLight(before + 1), nullptr);

    Run(myAgent, "shade = Visual.CreateShadowSource(V(1, 2, 3), 4, 'shade')");
    ASSERT_EQ(myScene->GetShadowSources().size(), 1u);
    EXPECT_EQ(myScene->GetShadowSources().begin()->second.myDarkness, 4.0f);

    // Another part in the same segments lets the light and the shadow source go.
    Run(myAgent,
        "Visual.CreateLines('shade') Visual.CreateLines('segment_" + std::to_string(greatest) + "')");
    EXPECT_EQ(myScene->FindLight(lightId), nullptr);
    EXPECT_TRUE(myScene->GetShadowSources().empty());

    // A light let go after another scene became active stays with the scene that made it.
    Run(myAgent, "late = Visual.CreateLight(Visual.LIGHT_POINT, 'late')");
    int lateId = PartOf<LightPart>("late")->myLightId;
    GCPtr<Scene> other(new Scene);
    // Replacing the part now releases it while the other scene is active. The id was given out by
    // myScene, and the light is still found there afterwards, so such a release removes nothing
    // from the first scene.
    Scene::SetActive(other.Get());
    Run(myAgent, "Visual.CreateLines('late')");
    EXPECT_NE(myScene->FindLight(lateId), nullptr);
    // The first scene is made active again before the other is deleted, so the active scene is not
    // a deleted one.
    Scene::SetActive(myScene.Get());
    other.DeleteObject();

    // After the group and its switch come ambient, diffuse, the two shininess values and the light
    // direction, which are read back below.
    Run(myAgent, "Visual.SetGroupLighting(3, 1, 0.2, 0.8, 0.5, 0.25, V(0, 1, 0))");
    EXPECT_EQ(Values(myAgent, "Visual.GetGroupLighting(3)"), "1");
    GroupLighting record = myScene->GetGroupLighting(3);
    EXPECT_FLOAT_EQ(record.myAmbient, 0.2f);
    EXPECT_FLOAT_EQ(record.myDiffuse, 0.8f);
    EXPECT_FLOAT_EQ(record.myShininess, 0.5f);
    EXPECT_FLOAT_EQ(record.myShininess2, 0.25f);
    EXPECT_EQ(record.myLightDirection, Vector(0, 1, 0));
}

TEST_F(VisualComponentTest, WaterPlanesAndHemispheres)
{
    // The fraction of the divisions is dropped: 4.7 gives 4.
    Run(myAgent, "w = Visual.CreateWaterPlane('pond', V(0, -1, 0), 10, 4.7)");
    GCPtr<WaterPlanePart> pond = PartOf<WaterPlanePart>("pond");
    ASSERT_TRUE(pond.IsValid());
    ASSERT_TRUE(pond->myVisual.IsValid());
    VisualBlueprint water = pond->myVisual->GetBlueprint();
    EXPECT_EQ(water.GetShape(), kShapeWater);
    EXPECT_FLOAT_EQ(water.GetRadius(), 10.0f);
    EXPECT_EQ(water.GetDivisions(), 4);
    EXPECT_FALSE(pond->myVisual->GetOwner().IsValid()) << "no segment owns a water plane's visual";
    // The visual hangs inside the WaterPlanePart and is not itself the segment's part, so
    // GetVisual on the same segment answers false.
    EXPECT_EQ(Values(myAgent, "Visual.GetVisual(w)"), "false");

    // The largest grid the kit holds, 256 by 256 vertices, is made; one more division makes no
    // surface and no error: the segment keeps a part without one, and the trace says why.
    Run(myAgent, "Visual.CreateWaterPlane('lake', p, 5, 256)");
    ASSERT_TRUE(PartOf<WaterPlanePart>("lake").IsValid());
    EXPECT_TRUE(PartOf<WaterPlanePart>("lake")->myVisual.IsValid());
    // Earlier lines are dropped so that the count of 1 below belongs to the 257 call alone.
    myTraces.Clear();
    Run(myAgent, "sea = Visual.CreateWaterPlane('sea', p, 5, 257)");
    ASSERT_TRUE(PartOf<WaterPlanePart>("sea").IsValid());
    // The part exists but its visual does not, so code that works on a water part has to check
    // myVisual first.
    EXPECT_FALSE(PartOf<WaterPlanePart>("sea")->myVisual.IsValid());
    EXPECT_EQ(myTraces.Count("Visual.CreateWaterPlane('sea', size 5, divisions 257) made no water surface"),
              1)
        << myTraces.Errors();

    Run(myAgent, "dome = Visual.CreateHemisphere('dome', V(0, 0, 0), q, 2, 'sky')");
    GCPtr<Visual> dome = PartOf<Visual>("dome");
    ASSERT_TRUE(dome.IsValid());
    VisualBlueprint blueprint = dome->GetBlueprint();
    // A hemisphere is an ordinary mesh visual: its table has vertices but no normals, and unlike
    // the water plane it is owned by its segment.
    EXPECT_EQ(blueprint.GetShape(), kShapeMesh);
    EXPECT_EQ(blueprint.GetTexture(), "sky");
    EXPECT_TRUE(blueprint.GetMesh().myNormals.empty());
    EXPECT_FALSE(blueprint.GetMesh().myVertices.empty());
    EXPECT_TRUE(dome->GetOwner().IsValid());
}

TEST_F(VisualComponentTest, RaysNameTheAgentAndSegmentTheyHit)
{
    GCPtr<ContainerAgent> other = Make("Builder");
    // The boxes sit on the z axis and are entered at their near side: pad at 5 - 1 = 4, near at 5
    // - 0.5 = 4.5 and a at 10 - 1 = 9.
    Run(other, "Visual.Create('pad', 1, V(0, 0, 5), q, V(2, 2, 2), 0)");
    Run(myAgent, "a = Visual.Create('a', 1, V(0, 0, 10), q, V(2, 2, 2), 0)\n"
                 "near = Visual.Create('near', 1, V(0, 0, 5), q, V(1, 1, 1), 0)");
    // Naming the agent and the segment makes the ray pass pad and near, both closer, and stop at
    // 9. The expected side runs through Values as well, so agent and numbers are printed alike.
    EXPECT_EQ(Values(myAgent, "Visual.Ray(V(0, 0, 0), V(0, 0, 20), Agent.Me(), a)"),
              Values(myAgent, "Agent.Me(), a, V(0, 0, 9)"));
    // Restricted to a segment without a visual, the nearest visual of all is hit.
    std::string hit = Values(myAgent, "Visual.Ray(V(0, 0, 0), V(0, 0, 20), Agent.Me(), 77)");
    // The nearest is pad at 4, which belongs to the other agent, so the agent argument does not
    // restrict the ray here either.
    EXPECT_NE(hit.find("vec 0.000000 0.000000 4.000000"), std::string::npos) << hit;
    // At height 5 the ray passes above the boxes, whose tops are at 1 or lower; a miss answers a
    // null agent, zeros and a zero vector and raises no error.
    EXPECT_EQ(Values(myAgent, "Visual.Ray(V(0, 5, 0), V(0, 5, 20))"),
              "agent null 0 0 vec 0.000000 0.000000 0.000000");
    // The fixture deletes only myAgent, so the test has to delete this second agent while the
    // world still stands.
    other.DeleteObject();
}
} // namespace
