// Light bodies that carry heavy ones, at mass ratios up to 1,000: a chain from a fixed holder
// through a light link to a heavy load, by every connector that holds a chain, hangs where rigid
// joints hold it; a light box under a heavy one stays under it on the floor wherever the plain
// physics library, stepped as a user would step it, holds the same stack.
#include "Core/KarmaSimulator/Connector.h"
#include "PhysicsTestSupport.h"
#include "PlainOdePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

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
} // namespace
