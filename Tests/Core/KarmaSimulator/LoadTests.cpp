// Light bodies that carry heavy ones, at mass ratios up to 1,000: a chain from a fixed holder
// through a light link to a heavy load, by every connector that holds a chain, hangs where rigid
// joints hold it; a light box under a heavy one stays under it on the floor wherever the plain
// physics library, stepped as a user would step it, holds the same stack, and so does a light
// block that a heavy load lands on, over the floor, a triangle soup and a height field.
#include "Core/KarmaSimulator/Connector.h"
#include "Core/KarmaSimulator/HeightField.h"
#include "Core/KarmaSimulator/Polysoup.h"
#include "PhysicsTestSupport.h"
#include "PlainOdePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using PhysicsTesting::kWorldStep;
using PhysicsTesting::WorldTest;

namespace
{
// The holder at (0, 10, 0), the link 2 below it and the load 2 below the link: where rigid
// joints keep them.
const Vector kHolder(0, 10, 0);
const Vector kLink(0, 8, 0);
const Vector kLoad(0, 6, 0);

struct ChainKind
{
    const char* myName;
    // Joins the child to the parent (the holder or the link).
    std::function<GCPtr<Connector>(KarmaSimulator*, GCPtr<Body>, GCPtr<Body>)> myJoin;
};

const ChainKind kChains[] = {
    {"rod", [](KarmaSimulator* s, GCPtr<Body> parent, GCPtr<Body> child)
     { return GCPtr<Connector>(new Rod(s, parent, child)); }},
    {"hinge", [](KarmaSimulator* s, GCPtr<Body> parent, GCPtr<Body> child)
     { return GCPtr<Connector>(new Hinge(s, parent, child, parent->GetPosition(), Vector(0, 0, 1))); }},
    // The anchor in the child's frame: the parent's centre, 2 above the child.
    {"ball", [](KarmaSimulator* s, GCPtr<Body> parent, GCPtr<Body> child)
     { return GCPtr<Connector>(new BallAndSocket(s, parent, child, 0, 2, 0)); }},
};

class LightLinks : public WorldTest, public ::testing::WithParamInterface<std::tuple<ChainKind, double>>
{
};

// How far the link and the load stray from where rigid joints hold them, at most, over the last
// of three seconds.
TEST_P(LightLinks, AChainThroughALightLinkHoldsAHeavyLoad)
{
    const auto& [kind, ratio] = GetParam();
    GCPtr<Body> holder = MakeBody(false, kGeometryBox, Vector(1, 1, 1), kHolder);
    GCPtr<Body> link = MakeBody(true, kGeometryBox, Vector(1, 1, 1), kLink, 1.0);
    GCPtr<Body> load = MakeBody(true, kGeometryBox, Vector(1, 1, 1), kLoad, ratio);
    GCPtr<Connector> upper = kind.myJoin(mySimulator.get(), holder, link);
    GCPtr<Connector> lower = kind.myJoin(mySimulator.get(), link, load);
    double linkStray = 0.0;
    double loadStray = 0.0;
    bool finite = true;
    for (int i = 0; i < 600; i++)
    {
        Run(1, kWorldStep);
        finite = finite && std::isfinite(load->GetPosition().y);
        if (i < 400)
            continue;
        linkStray = std::max(linkStray, (link->GetPosition() - kLink).Length());
        loadStray = std::max(loadStray, (load->GetPosition() - kLoad).Length());
    }
    // Within 0.05 as any mass alone hangs up to a ratio of 10; the issue of heavier loads is how
    // far the light link gives way.
    double allowed = ratio <= 10.0 ? 0.05 : ratio <= 100.0 ? 0.2 : 0.6;
    std::string what = std::string(kind.myName) + " at ratio " + std::to_string(ratio);
    EXPECT_TRUE(finite) << what;
    EXPECT_LT(loadStray, allowed) << what;
    EXPECT_LT(linkStray, allowed) << what;
}

INSTANTIATE_TEST_SUITE_P(ChainsAndRatios, LightLinks,
                         ::testing::Combine(::testing::ValuesIn(kChains),
                                            ::testing::Values(1.0, 10.0, 100.0, 1000.0)),
                         [](const auto& info)
                         {
                             return std::string(std::get<0>(info.param).myName) + "_" +
                                    PhysicsTesting::MassName(std::get<1>(info.param));
                         });

// A link held on a horizontal slider to the world, a rod down to the heavy load.
TEST_F(WorldTest, ASliderHeldLinkKeepsAHeavyRodHungLoad)
{
    for (double ratio : {10.0, 100.0, 1000.0})
    {
        GCPtr<Body> link = MakeBody(true, kGeometryBox, Vector(1, 1, 1), kLink, 1.0);
        GCPtr<Body> load = MakeBody(true, kGeometryBox, Vector(1, 1, 1), kLoad, ratio);
        GCPtr<Connector> slider(new Prismatic(mySimulator.get(), link, GCPtr<Body>(), Vector(1, 0, 0)));
        GCPtr<Connector> rod(new Rod(mySimulator.get(), link, load));
        Run(600, kWorldStep);
        double allowed = ratio <= 10.0 ? 0.05 : ratio <= 100.0 ? 0.2 : 0.6;
        EXPECT_NEAR(link->GetPosition().y, kLink.y, allowed) << "ratio " << ratio;
        EXPECT_NEAR(load->GetPosition().y, kLoad.y, allowed) << "ratio " << ratio;
        rod.DeleteObject();
        slider.DeleteObject();
        load.DeleteObject();
        link.DeleteObject();
    }
}

// A chain held out level from a fixed holder and let fall, its links 0.6 cubes 1.2 apart, light
// links between heavy ones: the light links whip round as it swings, yet the chain stays
// together and gains no energy (that of the links' paths and heights, which starts as all of it).
struct LevelChain
{
    const char* myName;
    bool myHinges;
    std::vector<double> myMasses;
};

const LevelChain kLevelChains[] = {
    {"rods_light_light_heavy", false, {1.18, 8.08, 821.0}},
    {"rods_heavy_light_light_heavy", false, {31.7, 1.12, 1.45, 589.0}},
    {"rods_heavy_light_heavy_heavy", false, {255.0, 1.87, 15.5, 772.0}},
    {"hinges_light_light_heavy_light", true, {1.36, 3.79, 905.0, 2.70}},
    {"hinges_light_light_heavy_heavy", true, {1.09, 7.03, 605.0, 165.0}},
};

void PrintTo(const LevelChain& chain, std::ostream* out)
{
    *out << chain.myName;
}

class LevelChains : public WorldTest, public ::testing::WithParamInterface<LevelChain>
{
};

TEST_P(LevelChains, SwingWithoutGainingEnergy)
{
    const LevelChain& chain = GetParam();
    const Vector holderAt(0, 14, 0);
    GCPtr<Body> holder = MakeBody(false, kGeometryBox, Vector(0.5f, 0.5f, 0.5f), holderAt);
    std::vector<GCPtr<Body>> links;
    std::vector<GCPtr<Connector>> joints;
    GCPtr<Body> parent = holder;
    double total = 0.0;
    for (std::size_t i = 0; i < chain.myMasses.size(); i++)
    {
        Vector at = holderAt + Vector(1.2f * static_cast<float>(i + 1), 0, 0);
        links.push_back(
            MakeBody(true, kGeometryBox, Vector(0.6f, 0.6f, 0.6f), at, chain.myMasses[i] / 0.216));
        if (chain.myHinges)
            joints.emplace_back(
                new Hinge(mySimulator.get(), parent, links.back(), parent->GetPosition(), Vector(0, 0, 1)));
        else
            joints.emplace_back(new Rod(mySimulator.get(), parent, links.back()));
        parent = links.back();
        total += chain.myMasses[i];
    }
    auto energy = [&]()
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < links.size(); i++)
        {
            Vector v = links[i]->GetLinearVelocity();
            sum += chain.myMasses[i] * (0.5 * v.Dot(v) + 150.0 * links[i]->GetPosition().y);
        }
        return sum;
    };
    const double start = energy();
    double most = start;
    double widest = 0.0;
    for (int step = 0; step < 800; step++)
    {
        Run(1, kWorldStep);
        most = std::max(most, energy());
        for (std::size_t i = 0; i < links.size(); i++)
        {
            Vector pivot = i == 0 ? holderAt : links[i - 1]->GetPosition();
            widest = std::max(
                widest, static_cast<double>(std::fabs((links[i]->GetPosition() - pivot).Length() - 1.2f)));
        }
    }
    // As much as the whole chain raised by a twentieth of a unit.
    EXPECT_LT(most - start, 0.05 * 150.0 * total) << chain.myName;
    EXPECT_LT(widest, 0.1) << chain.myName;
}

INSTANTIATE_TEST_SUITE_P(LightAndHeavyLinks, LevelChains, ::testing::ValuesIn(kLevelChains),
                         [](const auto& info) { return std::string(info.param.myName); });

// Whether the light box is still under the heavy one, each where a stack of unit boxes rests.
struct StackResult
{
    bool myHeld = false;
    double myLight = 0.0;
    double myHeavy = 0.0;
};

bool Held(double lightX, double lightY, double heavyY)
{
    return std::fabs(lightX) < 0.2 && std::fabs(lightY - 0.5) < 0.1 && std::fabs(heavyY - 1.5) < 0.1;
}

StackResult PlainStack(double ratio)
{
    PlainOde::Scene scene;
    scene.Floor();
    dBodyID light = scene.Box(1.0, 0, 0.5, 0);
    dBodyID heavy = scene.Box(ratio, 0, 1.5, 0);
    for (int i = 0; i < 600; i++)
        scene.Step();
    const dReal* l = dBodyGetPosition(light);
    const dReal* h = dBodyGetPosition(heavy);
    return StackResult{Held(l[0], l[1], h[1]), l[1], h[1]};
}

class HeavyStacks : public WorldTest, public ::testing::WithParamInterface<double>
{
};

TEST_P(HeavyStacks, ALightBoxHoldsAHeavyOneWherePlainPhysicsHoldsIt)
{
    double ratio = GetParam();
    MakeFloor();
    GCPtr<Body> light = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(0, 0.5f, 0), 1.0);
    GCPtr<Body> heavy = MakeBody(true, kGeometryBox, Vector(1, 1, 1), Vector(0, 1.5f, 0), ratio);
    Run(600, kWorldStep);
    Vector l = light->GetPosition();
    Vector h = heavy->GetPosition();
    StackResult plain = PlainStack(ratio);
    bool held = Held(l.x, l.y, h.y);
    if (plain.myHeld)
    {
        EXPECT_TRUE(held) << "ratio " << ratio << ": light at " << l.y << " and heavy at " << h.y
                          << "; plain physics holds them at " << plain.myLight << " and " << plain.myHeavy;
    }
    // Where plain physics squeezes the light box out sideways, the engine never pushes it
    // through the floor.
    EXPECT_GT(l.y, -0.05f) << "ratio " << ratio << ": the light box is pushed through the floor to " << l.y
                           << "; plain physics leaves it at " << plain.myLight;
}

INSTANTIATE_TEST_SUITE_P(Ratios, HeavyStacks, ::testing::Values(1.0, 10.0, 100.0, 1000.0),
                         [](const auto& info) { return PhysicsTesting::MassName(info.param); });

// A light block standing on the floor, 1.32 by 1.62 by 0.62, and a heavy cylinder (radius 0.96,
// length 1.83) lying across it dropped onto it from 1.3 above. Plain physics keeps the block
// under a load of 10 and squeezes it out from under one of 100 or more, flinging it away at tens
// of units a second. The library's exact solver holds this stack but not others like it: a block
// and a cylinder on it that land together fail it ("LCP internal error") and the block is flung
// away faster still. Where plain physics holds the stack the engine holds it; where not, the
// engine presses the block no further into the floor than plain physics does.
const double kBlock[3] = {1.32, 1.62, 0.62};
const double kRollerRadius = 0.96;
const double kRollerLength = 1.83;
const double kRollerDrop = 1.3;

bool UnderTheRoller(double blockX, double blockY, double blockZ, double rollerY)
{
    return std::hypot(blockX, blockZ) < 0.2 && std::fabs(blockY - 0.5 * kBlock[1]) < 0.1 &&
           std::fabs(rollerY - kBlock[1] - kRollerRadius) < 0.1;
}

struct RollerResult
{
    bool myHeld = false;
    // The block's lowest centre while it is over the floor, which reaches 50 from the origin.
    double myLowest = 0.0;
};

bool OverTheFloor(double x, double z)
{
    return std::fabs(x) < 49.0 && std::fabs(z) < 49.0;
}

RollerResult PlainRoller(double ratio)
{
    PlainOde::Scene scene;
    scene.Floor();
    dBodyID block = scene.Block(1.0, 0, 0.5 * kBlock[1], 0, kBlock[0], kBlock[1], kBlock[2]);
    dBodyID roller =
        scene.Cylinder(ratio, 0, kBlock[1] + kRollerDrop + kRollerRadius, 0, kRollerRadius, kRollerLength);
    RollerResult result{false, 0.5 * kBlock[1]};
    for (int i = 0; i < 600; i++)
    {
        scene.Step();
        const dReal* b = dBodyGetPosition(block);
        if (OverTheFloor(b[0], b[2]))
            result.myLowest = std::min(result.myLowest, static_cast<double>(b[1]));
    }
    const dReal* b = dBodyGetPosition(block);
    result.myHeld = UnderTheRoller(b[0], b[1], b[2], dBodyGetPosition(roller)[1]);
    return result;
}

class HeavyRollers : public WorldTest, public ::testing::WithParamInterface<double>
{
};

TEST_P(HeavyRollers, ALightBlockHoldsAHeavyCylinderWherePlainPhysicsHoldsIt)
{
    double ratio = GetParam();
    MakeFloor();
    double volume = kBlock[0] * kBlock[1] * kBlock[2];
    GCPtr<Body> block = MakeBody(true, kGeometryBox, Vector(kBlock[0], kBlock[1], kBlock[2]),
                                 Vector(0, 0.5f * kBlock[1], 0), 1.0 / volume);
    double rollerVolume = 3.14159265358979 * kRollerRadius * kRollerRadius * kRollerLength;
    GCPtr<Body> roller =
        MakeBody(true, kGeometryCylinder, Vector(2 * kRollerRadius, 0, kRollerLength),
                 Vector(0, kBlock[1] + kRollerDrop + kRollerRadius, 0), ratio / rollerVolume);
    double lowest = block->GetPosition().y;
    for (int i = 0; i < 600; i++)
    {
        Run(1, kWorldStep);
        Vector b = block->GetPosition();
        if (OverTheFloor(b.x, b.z))
            lowest = std::min(lowest, static_cast<double>(b.y));
    }
    Vector b = block->GetPosition();
    RollerResult plain = PlainRoller(ratio);
    if (plain.myHeld)
    {
        EXPECT_TRUE(UnderTheRoller(b.x, b.y, b.z, roller->GetPosition().y))
            << "ratio " << ratio << ": block at " << b.x << ", " << b.y << ", " << b.z << ", cylinder at "
            << roller->GetPosition().y;
    }
    // Lying on its narrowest side the block's centre is 0.31 above the floor: pressed lower than
    // that, it goes no lower than in plain physics.
    EXPECT_GT(lowest, std::min(plain.myLowest, 0.5 * kBlock[2]) - 0.05)
        << "ratio " << ratio << ": plain physics presses it to " << plain.myLowest;
}

INSTANTIATE_TEST_SUITE_P(Ratios, HeavyRollers, ::testing::Values(10.0, 100.0, 600.0, 1000.0),
                         [](const auto& info) { return PhysicsTesting::MassName(info.param); });
// A flat block 0.95 by 0.37 by 1.51 of mass 4, turned about y, dropped 1.75 onto the ground, and a
// load of two boxes side by side, 1.38 by 2 by 0.52, dropped with it from 2.3 higher, so that it
// lands on the block at 27 units a second. Over a soup of squares of 1.9, in 20 drops 0.01 apart
// along z, plain physics presses the block through under 40 in one of them, under 400 in one and
// under 744 in 15: in the step the load lands its few iterations shove the light block down past
// the soup's face. The engine turns a body whose centre a step carried behind a fixed mesh's face
// back out in front of it, and presses the block through in none, one and 12 of those drops; the
// floor and a level height field push it back up under every load.
enum class Ground
{
    Floor,
    Soup,
    Field
};

const std::tuple<Ground, double> kLandings[] = {
    {Ground::Floor, 4.0},   {Ground::Floor, 40.0}, {Ground::Floor, 400.0},
    {Ground::Floor, 744.0}, {Ground::Soup, 4.0},   {Ground::Soup, 40.0},
    {Ground::Soup, 400.0},  {Ground::Field, 4.0},  {Ground::Field, 744.0}};

std::string GroundName(Ground ground)
{
    return ground == Ground::Floor ? "floor" : ground == Ground::Soup ? "soup" : "field";
}

class HeavyLandings : public WorldTest, public ::testing::WithParamInterface<std::tuple<Ground, double>>
{
protected:
    static constexpr float kSpacing = 1.89723f;
    static constexpr int kSquares = 22;

    void MakeGround(Ground ground)
    {
        if (ground == Ground::Floor)
            MakeFloor();
        else if (ground == Ground::Soup)
            MakeSoup();
        else
            MakeField();
    }

    void MakeSoup() { mySoup = MakeGridSoup(kSquares, kSpacing); }

    // The same squares as a height field, level at 0.
    void MakeField()
    {
        const float half = 0.5f * kSquares * kSpacing;
        myField = GCPtr<HeightField>(new HeightField(mySimulator.get(), kSquares + 1, kSquares + 1, -half, 0,
                                                     -half, 10, kSpacing, kSpacing, "", 1, 1));
        myField->Flatten(0);
        myField->ComputeNormals();
    }

    GCPtr<Polysoup> mySoup;
    GCPtr<HeightField> myField;
};

TEST_P(HeavyLandings, ALightBlockStaysOverTheGroundUnderALoadThatLandsOnIt)
{
    auto [ground, load] = GetParam();
    MakeGround(ground);
    const Vector at(0.95f, 0, 5.69f);
    const Vector block(0.95f, 0.367f, 1.507f);
    double blockDensity = 4.0 / (block.x * block.y * block.z);
    GCPtr<Body> light(new Body(mySimulator.get(), true, block, at + Vector(0, 1.93f, 0),
                               Quatn(0.94624f, 0, -0.32348f, 0), kGeometryBox, blockDensity));
    const Vector loadSize(1.38f, 2.0f, 0.52f);
    std::vector<GCPtr<Geometry>> members;
    for (float x : {-0.25f * loadSize.x, 0.25f * loadSize.x})
        members.emplace_back(new Geometry(mySimulator.get(),
                                          Vector(0.5f * loadSize.x, loadSize.y, loadSize.z), Vector(x, 0, 0),
                                          Quatn(), kGeometryBox, ""));
    double loadDensity = load / (loadSize.x * loadSize.y * loadSize.z);
    GCPtr<Body> heavy(
        new Body(mySimulator.get(), true, at + Vector(0, 4.22f, 0), Quatn(), members, loadDensity));
    Run(800, kWorldStep);
    Vector p = light->GetPosition();
    std::string what = GroundName(ground) + " under " + std::to_string(load) + ": block at " +
                       std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z);
    EXPECT_GT(p.y, 0.5f * block.y - 0.05f) << what;
    EXPECT_LT(std::hypot(p.x - at.x, p.z - at.z), 10.0f) << what;
}

INSTANTIATE_TEST_SUITE_P(GroundsAndLoads, HeavyLandings, ::testing::ValuesIn(kLandings),
                         [](const auto& info) {
                             return GroundName(std::get<0>(info.param)) + "_" +
                                    PhysicsTesting::MassName(std::get<1>(info.param));
                         });

// A box that a landing load has driven more than half through a soup in one step, its centre just
// under the face it was over a step before, is pushed back out on top, where the thin ground
// alone would push it on through; one that comes up from under the soup, weightless, is pushed
// back down, as before.
struct Crossing
{
    const char* myName;
    float myVelocity;
    float myGravity;
    bool myEndsOnTop;
};

const Crossing kCrossings[] = {
    {"DrivenDownThrough", -42.0f, -150.0f, true},
    {"RisingFromUnder", 2.0f, 0.0f, false},
};

// The landings' soup, with no drop of their own.
class SoupCrossings : public HeavyLandings
{
};

TEST_F(SoupCrossings, ABoxEndsOnTheSideItCameFrom)
{
    for (const Crossing& crossing : kCrossings)
    {
        SCOPED_TRACE(crossing.myName);
        mySimulator->SetGravity(Vector(0, crossing.myGravity, 0));
        MakeSoup();
        const Vector block(1.29f, 0.3f, 0.77f);
        double density = 13.7;
        GCPtr<Body> box(new Body(mySimulator.get(), true, block, Vector(0, -0.05f, 0),
                                 Quatn(0.311162f, 0, 0.950357f, 0), kGeometryBox, density));
        box->SetLinearVelocity(Vector(0, crossing.myVelocity, 0));
        Run(40, kWorldStep);
        float y = box->GetPosition().y;
        if (crossing.myEndsOnTop)
            EXPECT_GT(y, 0.5f * block.y - 0.05f);
        else
            EXPECT_LT(y, 0.0f);
        box = GCPtr<Body>();
        mySoup = GCPtr<Polysoup>();
    }
}

// A light body laid on a hilly height field, over a vertex, an edge or a face of its cells, and a
// box 1,000 times its mass dropped on it from 1 above. The field is solid under its surface: the
// load may press the body in for a step, squeeze it out and fling it away, but never through. A
// lying cylinder or capsule meets the field's triangles as it meets a soup's, which have no
// inside: once its centre was under them they pushed it on down, or, with it wholly under them,
// not at all, and it fell away.
struct FieldLanding
{
    const char* myName;
    int myShape;
    // The body's size, lying along z; a ball's radius is the first.
    Vector mySize;
};

const FieldLanding kFieldBodies[] = {
    {"ball", kGeometrySphere, Vector(0.2f, 0, 0)},
    {"box", kGeometryBox, Vector(1.2f, 0.4f, 0.8f)},
    {"cylinder", kGeometryCylinder, Vector(0.4f, 0, 1.2f)},
    {"capsule", kGeometryCapsule, Vector(0.4f, 0, 1.2f)},
};

// Shares of a cell of the field from its vertex at the origin. Beside an edge, the load presses
// the capsule into its own box with the capsule's axis across the box's side, which put a ball
// at the capsule's end on the box's surface, where the library's ball test fails.
struct FieldPlace
{
    const char* myName;
    float myX;
    float myZ;
};

const FieldPlace kFieldPlaces[] = {
    {"vertex", 0, 0}, {"edge", 0.5f, 0}, {"face", 0.3f, 0.6f}, {"besideAnEdge", 0.51f, 0}};

class FieldLandings : public WorldTest,
                      public ::testing::WithParamInterface<std::tuple<FieldLanding, FieldPlace>>
{
};

TEST_P(FieldLandings, ALightBodyStaysOnTopOfAHillyFieldUnderALoadThatLandsOnIt)
{
    const auto& [body, place] = GetParam();
    constexpr int kCount = 21;
    constexpr float kCell = 2.0f;
    constexpr float kHalf = 0.5f * (kCount - 1) * kCell;
    GCPtr<HeightField> field(
        new HeightField(mySimulator.get(), kCount, kCount, -kHalf, 0, -kHalf, 10, kCell, kCell, "", 1, 1));
    for (int j = 0; j < kCount; j++)
        for (int i = 0; i < kCount; i++)
            field->Set(i, j, 1.0f + 0.5f * std::sin(i * 0.7f) * std::cos(j * 0.9f));
    field->ComputeNormals();
    const Vector at(place.myX * kCell, 0, place.myZ * kCell);
    const float thickness = body.myShape == kGeometrySphere ? 2.0f * body.mySize.x
                            : body.myShape == kGeometryBox  ? body.mySize.y
                                                            : body.mySize.x;
    const float ground = field->GetHeight(at).y;
    GCPtr<Body> light =
        MakeBody(true, body.myShape, body.mySize, at + Vector(0, ground + 0.5f * thickness, 0), 1.0);
    const Vector loadSize(1.5f, 1.0f, 1.5f);
    double loadDensity = 1000.0 * light->GetMass() / (loadSize.x * loadSize.y * loadSize.z);
    GCPtr<Body> load =
        MakeBody(true, kGeometryBox, loadSize,
                 at + Vector(0, ground + thickness + 1.0f + 0.5f * loadSize.y, 0), loadDensity);
    auto overField = [&](const Vector& p)
    { return std::fabs(p.x) < kHalf - 0.5f && std::fabs(p.z) < kHalf - 0.5f; };
    float deepest = 0.0f;
    for (int i = 0; i < 800; i++)
    {
        Run(1, kWorldStep);
        Vector p = light->GetPosition();
        if (overField(p))
            deepest = std::min(deepest, p.y - field->GetHeight(p).y);
    }
    Vector p = light->GetPosition();
    std::string what = std::string(body.myName) + " over a " + place.myName + " ends at " +
                       std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z);
    // Pressed in, its centre lies under the surface by less than the body is thick.
    EXPECT_GT(deepest, -thickness) << what;
    if (overField(p))
    {
        EXPECT_GT(p.y - field->GetHeight(p).y, 0.5f * thickness - 0.05f) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    BodiesAndPlaces, FieldLandings,
    ::testing::Combine(::testing::ValuesIn(kFieldBodies), ::testing::ValuesIn(kFieldPlaces)),
    [](const auto& info)
    { return std::string(std::get<0>(info.param).myName) + "_" + std::get<1>(info.param).myName; });

} // namespace
