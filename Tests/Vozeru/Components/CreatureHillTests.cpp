// Every genome the default content and the examples ship, grown on a hill (a fixed slab, plane or
// height field tilted by 0, 4 or 12 degrees, the creature grown turned with it just above its top) and left
// to its brain for ten seconds: heading across the hill, up it or down it, it stays on its feet, above the
// hill, and does not slide far down it. The shipped creatures walk or crawl toward +z.
#include "Core/KarmaSimulator/Body.h"
#include "KarmaTestClasses.h"
#include "KarmaWorldTest.h"
#include "ShippedGenomes.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using KarmaTesting::KarmaWorldTest;
using KarmaTesting::ReadSource;
using KarmaTesting::ShippedGenomes;

namespace
{
constexpr int kStepsPerSecond = 200;
constexpr int kSeconds = 10;
// The first half second the creature comes down onto the hill and finds its feet.
constexpr int kSettleSteps = kStepsPerSecond / 2;
// The torso's up axis stays within 45 degrees of the world's.
const float kUprightCosine = static_cast<float>(std::cos(std::numbers::pi / 4));
// Down the hill over the whole run, heading across or up it.
constexpr float kMostSlide = 3.0f;

enum class Heading
{
    Across,
    Up,
    Down,
};

const char* NameOf(Heading heading)
{
    switch (heading)
    {
    case Heading::Across:
        return "across";
    case Heading::Up:
        return "up";
    case Heading::Down:
        return "down";
    }
    return "";
}

// A hill tilted by the angle: the rotation of the slab and of the creature, the hill's top
// normal, and the way down it along its top.
struct Hill
{
    Vector myAxis;
    float myDegrees = 0;
    Vector myNormal;
    Vector myDownhill;
};

Hill MakeHill(int degrees, Heading heading)
{
    const double a = degrees * std::numbers::pi / 180.0;
    const float s = static_cast<float>(std::sin(a));
    const float c = static_cast<float>(std::cos(a));
    switch (heading)
    {
    case Heading::Across:
        // About z: the hill rises toward +x, across the creature's way.
        return {Vector(0, 0, 1), static_cast<float>(degrees), Vector(-s, c, 0), Vector(-c, -s, 0)};
    case Heading::Up:
        // About x, the other way: the hill rises toward +z, where the creature heads.
        return {Vector(1, 0, 0), static_cast<float>(-degrees), Vector(0, c, -s), Vector(0, -s, -c)};
    case Heading::Down:
        return {Vector(1, 0, 0), static_cast<float>(degrees), Vector(0, c, s), Vector(0, -s, c)};
    }
    return {};
}

struct Slope
{
    int myDegrees;
    Heading myHeading;
};

// The level ground once, and each hill with the creature heading each way.
const Slope kSlopes[] = {
    {0, Heading::Across},  {4, Heading::Across}, {4, Heading::Up},    {4, Heading::Down},
    {12, Heading::Across}, {12, Heading::Up},    {12, Heading::Down},
};

std::string ScriptVector(const Vector& v)
{
    std::ostringstream text;
    text.precision(9);
    text << "V(" << v.x << ", " << v.y << ", " << v.z << ")";
    return text.str();
}

std::string ScriptRotation(const Quatn& q)
{
    std::ostringstream text;
    text.precision(9);
    text << "Quatn.New(" << q.w << ", " << q.x << ", " << q.y << ", " << q.z << ")";
    return text.str();
}

Quatn TiltOf(const Hill& hill)
{
    const double half = hill.myDegrees * std::numbers::pi / 360.0;
    const float s = static_cast<float>(std::sin(half));
    return Quatn(static_cast<float>(std::cos(half)), hill.myAxis.x * s, hill.myAxis.y * s, hill.myAxis.z * s);
}

const char* const kGroundKinds[] = {"box", "plane", "heightfield"};

// The script that makes the hill, its top through the origin.
std::string HillScript(const std::string& kind, const Hill& hill)
{
    if (kind == "plane")
    {
        // A plane is the wall z = 0 facing +z until a quarter turn about x makes it a floor.
        const Quatn floor(std::sqrt(0.5f), -std::sqrt(0.5f), 0.0f, 0.0f);
        return "Karma.CreateBody('hill', 2, false, V(0, 0, 0), " + ScriptRotation(floor * TiltOf(hill)) +
               ", V(1, 1, 1))";
    }
    if (kind == "heightfield")
    {
        // 41 by 41 points a unit apart around the origin, each raised to the hill's top.
        const Vector& n = hill.myNormal;
        const float rise = 20.0f * (std::fabs(n.x) + std::fabs(n.z)) / n.y;
        std::ostringstream text;
        text.precision(9);
        text << "local field = Karma.CreateHeightField('hill', 41, 41, V(-20, " << -rise << ", -20), "
             << 2.0f * rise + 1.0f << ", 1, 1, '', 1, 1)\n"
             << "for i = 0, 40 do\n"
             << "    for j = 0, 40 do\n"
             << "        Karma.HeightSet(field, i, j, " << rise << " - ((i - 20) * " << n.x
             << " + (j - 20) * " << n.z << ") / " << n.y << ")\n"
             << "    end\n"
             << "end\n";
        return text.str();
    }
    return "Karma.CreateBody('hill', 1, false, " + ScriptVector(hill.myNormal * -1.0f) + ", " +
           ScriptRotation(TiltOf(hill)) + ", V(300, 2, 300))";
}
} // namespace

class CreatureHills : public KarmaWorldTest,
                      public ::testing::WithParamInterface<std::tuple<std::string, Slope, const char*>>
{
};

TEST_P(CreatureHills, ACreatureStaysOnItsFeetOnAHillAndDoesNotSlideDownIt)
{
    const auto& [genome, slope, groundKind] = GetParam();
    const int degrees = slope.myDegrees;
    const Heading heading = slope.myHeading;
    const Hill hill = MakeHill(degrees, heading);
    const std::string tilt = ScriptRotation(TiltOf(hill));
    Define("Tester", KarmaTesting::kTester);
    Define("Ground", KarmaTesting::kGround);
    WritePlain("Agents/World/Test/creature.xml", ReadSource(genome));
    StartWorld();
    GCPtr<ContainerAgent> ground = Make("Ground");
    Run(ground, HillScript(groundKind, hill));
    GCPtr<ContainerAgent> creature = Make("Tester");
    Run(creature, "Genome.Load(Agent.GetPath() .. 'creature.xml')\n"
                  "Genome.Express(" +
                      ScriptVector(hill.myNormal) + ", " + tilt + ", V(1, 1, 1), 0, 'Textures')");
    const std::string what = genome + " heading " + NameOf(heading) + " on " + std::to_string(degrees) +
                             " degrees of " + groundKind;
    ASSERT_EQ(myTraces.Errors(), "") << what;
    GCPtr<Segment> rootSegment;
    ASSERT_TRUE(GetSegmentByName(creature, "root_segment", rootSegment));
    GCPtr<Body> root;
    ASSERT_TRUE(rootSegment->GetPart(KarmaComponent::ourPartId, root));
    const Vector start = root->GetPosition();
    float leastUp = 1.0f;
    float lowest = 100.0f;
    for (int i = 0; i < kSeconds * kStepsPerSecond; i++)
    {
        Step(1);
        if (i < kSettleSteps)
            continue;
        Vector up(0, 1, 0);
        up.Rotate(root->GetRotation());
        leastUp = std::min(leastUp, up.y);
        lowest = std::min(lowest, root->GetPosition().Dot(hill.myNormal));
    }
    const Vector end = root->GetPosition();
    ASSERT_TRUE(std::isfinite(end.x) && std::isfinite(end.y) && std::isfinite(end.z)) << what;
    EXPECT_GT(leastUp, kUprightCosine) << what << ": it stays on its feet";
    EXPECT_GT(lowest, 0.1f) << what << ": its torso stays above the hill";
    if (heading != Heading::Down)
    {
        EXPECT_LT((end - start).Dot(hill.myDownhill), kMostSlide)
            << what << ": it does not slide down the hill";
    }
    EXPECT_EQ(myTraces.Errors(), "") << what;
}

INSTANTIATE_TEST_SUITE_P(ShippedGenomes, CreatureHills,
                         ::testing::Combine(::testing::ValuesIn(ShippedGenomes()),
                                            ::testing::ValuesIn(kSlopes), ::testing::ValuesIn(kGroundKinds)),
                         [](const auto& info)
                         {
                             std::string name =
                                 std::filesystem::path(std::get<0>(info.param)).stem().string() + "_" +
                                 std::to_string(std::get<1>(info.param).myDegrees) + "degrees_" +
                                 NameOf(std::get<1>(info.param).myHeading) + "_" + std::get<2>(info.param);
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });
