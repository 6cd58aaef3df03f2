// Scenes drawn from a seed over what users build, stepped through the simulator as a world steps
// it, and the invariants every such scene keeps: nothing becomes a number that is none, no body
// ends below its ground, a body at rest stays at rest, the bodies never gain energy, and no
// contact with a height field lies in the air over it.
// Grounds: a box, a plane, a height field of gentle hills and a gridded soup of random spacing;
// bodies of every shape and size at masses from 1 to 1,000, dropped or laid at rest over the
// grid's vertices, edges and faces, alone or stacked; chains of rods or hinges hung from a
// fixed holder. The tests run fixed seeds; the fuzz target draws seeds without end.
#pragma once

#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/Connector.h"
#include "Core/KarmaSimulator/Geometry.h"
#include "Core/KarmaSimulator/HeightField.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Core/KarmaSimulator/Polysoup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace RandomScenes
{
constexpr double kGravity = 150.0;
constexpr double kStep = 0.005;
// A body stacked on one more than this many times lighter squeezes it out from under itself and
// flings it away at tens to hundreds of units a second, in plain physics too (LoadTests): over a
// soup, plain physics flings it past the edge and it falls, and the engine may press it through
// the soup instead. Where such a light body ends is no measure of the physics; it is held to
// every other invariant.
constexpr double kHeldStackRatio = 100.0;
// A ball at rest on the flat top of another body that stands free is not held there by the
// iterative solver's 30 turns, in plain physics too (a ball of 21.6 on a box or a composite of two
// boxes of 7.9 rolls off it from most places, and a ball of 2 off the composite); at 300 turns or
// solved exactly it stays. Such a ball is held to every invariant but staying at rest.

// A generator of its own, so that a seed draws the same scene on every platform.
class Draw
{
public:
    explicit Draw(std::uint64_t seed) : myState(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    std::uint64_t Next()
    {
        myState ^= myState >> 12;
        myState ^= myState << 25;
        myState ^= myState >> 27;
        return myState * 0x2545F4914F6CDD1Dull;
    }
    // In [low, high).
    double Between(double low, double high)
    {
        return low + (high - low) * static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
    }
    int Below(int count) { return static_cast<int>(Next() % static_cast<std::uint64_t>(count)); }
    bool Chance(double p) { return Between(0.0, 1.0) < p; }

private:
    std::uint64_t myState;
};

enum class GroundKind
{
    Box,
    Plane,
    Field,
    Soup
};

inline const char* GroundName(GroundKind kind)
{
    switch (kind)
    {
    case GroundKind::Box:
        return "box";
    case GroundKind::Plane:
        return "plane";
    case GroundKind::Field:
        return "field";
    default:
        return "soup";
    }
}

struct Tracked
{
    GCPtr<Body> myBody;
    std::string myWhat;
    double myMass = 1.0;
    // Laid at rest alone on a level ground: it must not move at all.
    bool myLaidAlone = false;
    // Hung in a chain: the ground need not be under it.
    bool myHung = false;
    Vector myStart;
    // The furthest any point of it lies from its centre: no other body's centre comes nearer its
    // centre than this and the other's own without touching it.
    float myReach = 1.0f;
    // Under a body far heavier than plain physics holds on it.
    bool myOverloaded = false;
    // A ball on another body's top: it may roll off.
    bool myBallOnABody = false;
    // How far its lowest point starts under the highest ground within its reach: set down over a
    // hill's side, a body starts partly inside the hill.
    double myEmbedded = 0.0;
};

// The highest a contact an uneven ground reports lies over its surface at the contact's place, of
// the contacts within the half width given of the origin on x and z: a contact in the air holds a
// body up over the ground and pushes it out of ground it does not touch.
class HighestOverGround : public ContactObject::ContactCallback
{
public:
    HighestOverGround(std::function<float(const Vector&)> height, float half)
        : myHeight(std::move(height)), myHalf(half)
    {
    }
    void NotifyContact(const GCPtr<ContactObject>&, const Physics::Contact* contacts, int count) override
    {
        for (int i = 0; i < count; i++)
        {
            Vector p(static_cast<float>(contacts[i].position.x), static_cast<float>(contacts[i].position.y),
                     static_cast<float>(contacts[i].position.z));
            if (!(std::fabs(p.x) < myHalf && std::fabs(p.z) < myHalf))
                continue;
            myCount++;
            if (p.y - myHeight(p) > myHighest)
            {
                myHighest = p.y - myHeight(p);
                myWhere = p;
            }
        }
    }

    float myHighest = 0.0f;
    Vector myWhere;
    // Contacts within the half width.
    int myCount = 0;

private:
    std::function<float(const Vector&)> myHeight;
    float myHalf;
};

class Scene
{
    // The first of MakeBody's shapes.
    static constexpr int kBall = 0;

public:
    explicit Scene(std::uint64_t seed) : myDraw(seed), mySimulator(std::make_unique<KarmaSimulator>())
    {
        KarmaSimulator::ourCurrent = mySimulator.get();
        mySimulator->SetGravity(Vector(0, static_cast<float>(-kGravity), 0));
        mySimulator->SetEpsilon(0.01f);
        mySimulator->SetGamma(0.5f);
        myText << "seed " << seed << ":";
        MakeGround();
        if (myGround == GroundKind::Field)
        {
            // Past half a unit from its edges, a field's contacts meet its sides.
            myOverField = std::make_unique<HighestOverGround>(
                [this](const Vector& p) { return GroundHeight(p); }, myHalf - 0.5f);
            myOverField->SetObject(myField);
        }
        int cells = 1 + myDraw.Below(6);
        for (int c = 0; c < cells; c++)
            MakeCell(c);
        if (myDraw.Chance(0.5))
            MakeChain();
    }
    ~Scene()
    {
        myOverField.reset();
        myConnectors.clear();
        myTracked.clear();
        myKeep.clear();
        myField = GCPtr<HeightField>();
        mySoup = GCPtr<Polysoup>();
        KarmaSimulator::ourCurrent = nullptr;
        mySimulator.reset();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Steps the scene for four seconds; the faults found, one to a line, or nothing.
    std::string Run()
    {
        std::string faults;
        double start = Energy();
        double allowance = 0.05 * kGravity * TotalMass() + 1.0;
        // A body that starts partly inside a hill is pushed out of it by the solver, as by plain
        // physics, and rises by as far as it was inside: that rise is no gain. (A composite of
        // 235 set down 0.06 into a hill's side gains 2,133 here, as in plain physics with the same
        // bound on the speed of the push, and 11,239 in plain physics without one.)
        for (const Tracked& t : myTracked)
            allowance += kGravity * t.myMass * t.myEmbedded;
        allowance += myChainAllowance;
        std::vector<Vector> settled(myTracked.size());
        // At rest: slower than this all through the half second before the settled place is
        // taken, not only at a turn of a swing.
        std::vector<bool> resting(myTracked.size(), true);
        // A body at rest may be moved by another that comes rolling or swinging to it once
        // the settled place is taken: a ball rolls down a hill for seconds before it arrives.
        std::vector<bool> struck(myTracked.size(), false);
        for (int i = 0; i < 800; i++)
        {
            mySimulator->Step(kStep);
            mySimulator->ProcessCallbacks();
            if (!AllFinite())
                return Describe() + " a position or velocity is not finite after step " + std::to_string(i) +
                       "\n";
            double energy = Energy();
            if (energy > start + allowance && faults.find("energy") == std::string::npos)
                faults += "energy grew from " + std::to_string(start) + " to " + std::to_string(energy) +
                          " at step " + std::to_string(i) + "\n";
            for (std::size_t k = 0; k < myTracked.size() && i >= 500 && i <= 600; k++)
            {
                Body& b = *myTracked[k].myBody;
                settled[k] = b.GetPosition();
                resting[k] = resting[k] && b.GetLinearVelocity().Length() < 0.02 &&
                             b.GetAngularVelocity().Length() < 0.02;
            }
            for (std::size_t k = 0; k < myTracked.size() && i >= 500; k++)
                struck[k] = struck[k] || StruckByAnother(k);
            // A body laid at rest is not moved in the first second, before any other body
            // could roll to it.
            for (std::size_t k = 0; k < myTracked.size() && i == 200; k++)
            {
                const Tracked& t = myTracked[k];
                Vector p = t.myBody->GetPosition();
                if (t.myLaidAlone && (p - t.myStart).Length() > 0.05)
                    faults +=
                        t.myWhat + " laid at rest at " + Text(t.myStart) + " moved to " + Text(p) + "\n";
            }
        }
        for (std::size_t k = 0; k < myTracked.size(); k++)
        {
            const Tracked& t = myTracked[k];
            Vector p = t.myBody->GetPosition();
            if (!t.myHung && !t.myOverloaded && OverGround(p) && p.y < GroundHeight(p) - 0.05f)
                faults += t.myWhat + " ended below the ground at " + Text(p) + " (ground " +
                          std::to_string(GroundHeight(p)) + ")\n";
            if (resting[k] && !struck[k] && !t.myBallOnABody && (p - settled[k]).Length() > 0.05)
                faults +=
                    t.myWhat + " was at rest at " + Text(settled[k]) + " and moved to " + Text(p) + "\n";
        }
        // A contact lies on the surface to the contact layer's thousandth.
        if (myOverField && myOverField->myHighest > 0.002f)
            faults += "a contact lay " + std::to_string(myOverField->myHighest) + " over the field at " +
                      Text(myOverField->myWhere) + "\n";
        return faults.empty() ? "" : Describe() + "\n" + faults;
    }

    std::string Describe() const { return myText.str(); }

private:
    static std::string Text(const Vector& v)
    {
        std::ostringstream out;
        out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
        return out.str();
    }

    // Whether another body, moving, is near enough the tracked body to touch it.
    bool StruckByAnother(std::size_t k) const
    {
        const Tracked& t = myTracked[k];
        for (std::size_t j = 0; j < myTracked.size(); j++)
        {
            const Tracked& other = myTracked[j];
            if (j == k || other.myBody->GetLinearVelocity().Length() < 0.1f)
                continue;
            if ((other.myBody->GetPosition() - t.myBody->GetPosition()).Length() < t.myReach + other.myReach)
                return true;
        }
        return false;
    }

    void MakeGround()
    {
        myGround = static_cast<GroundKind>(myDraw.Below(4));
        myText << " ground " << GroundName(myGround);
        double unit = 1.0;
        switch (myGround)
        {
        case GroundKind::Box:
            Keep(GCPtr<Body>(new Body(mySimulator.get(), false, Vector(200, 2, 200), Vector(0, -1, 0),
                                      Quatn(), kGeometryBox, unit)));
            break;
        case GroundKind::Plane:
            Keep(GCPtr<Body>(new Body(mySimulator.get(), false, Vector(1, 1, 1), Vector(0, 0, 0),
                                      Quatn(0.70710678f, -0.70710678f, 0, 0), kGeometryPlane, unit)));
            break;
        case GroundKind::Field:
        {
            mySpacing = static_cast<float>(myDraw.Between(1.0, 4.0));
            int count = 2 + static_cast<int>(60.0f / mySpacing);
            myHalf = 0.5f * (count - 1) * mySpacing;
            myField = GCPtr<HeightField>(new HeightField(mySimulator.get(), count, count, -myHalf, 0, -myHalf,
                                                         10, mySpacing, mySpacing, "", 1, 1));
            // Hills that rise at most 0.3 per unit.
            double bump = myDraw.Between(0.0, 0.3) * mySpacing;
            for (int j = 0; j < count; j++)
                for (int i = 0; i < count; i++)
                    myField->Set(i, j,
                                 static_cast<float>(1.0 + bump * std::sin(i * 0.7) * std::cos(j * 0.9)));
            myField->ComputeNormals();
            myText << " spacing " << mySpacing << " bump " << bump;
            break;
        }
        case GroundKind::Soup:
        {
            mySpacing = static_cast<float>(myDraw.Between(0.3, 3.0));
            int n = std::min(100, static_cast<int>(std::ceil(40.0f / mySpacing)));
            myHalf = 0.5f * n * mySpacing;
            std::vector<Vector> vertices;
            std::vector<int> indices;
            for (int j = 0; j <= n; j++)
                for (int i = 0; i <= n; i++)
                    vertices.emplace_back(-myHalf + i * mySpacing, 0.0f, -myHalf + j * mySpacing);
            for (int j = 0; j < n; j++)
            {
                for (int i = 0; i < n; i++)
                {
                    int a = j * (n + 1) + i;
                    int c = a + n + 1;
                    indices.insert(indices.end(), {a, c, a + 1, a + 1, c, c + 1});
                }
            }
            mySoup = GCPtr<Polysoup>(new Polysoup(mySimulator.get(), Vector(1, 1, 1), Vector(0, 0, 0),
                                                  Quatn(), vertices, indices));
            myText << " spacing " << mySpacing << " squares " << n;
            break;
        }
        }
    }

    // A plane reaches everywhere; the box, the field and the soup end at their edges, past which a
    // body has no ground under it. A light body under one some hundreds of times as heavy is
    // squeezed out and flung away, in plain physics too (LoadTests), and may fly past the edge.
    bool OverGround(const Vector& p) const
    {
        if (myGround == GroundKind::Plane)
            return true;
        return std::fabs(p.x) < myHalf - 0.5f && std::fabs(p.z) < myHalf - 0.5f;
    }

    float GroundHeight(const Vector& p) const
    {
        if (myGround == GroundKind::Field)
            return myField->GetHeight(p).y;
        return 0.0f;
    }

    // The highest the ground rises within the distance of the place.
    float HighestGroundWithin(const Vector& at, float reach) const
    {
        float highest = GroundHeight(at);
        for (float dx = -reach; dx <= reach; dx += 0.05f)
            for (float dz = -reach; dz <= reach; dz += 0.05f)
                if (dx * dx + dz * dz <= reach * reach)
                    highest = std::max(highest, GroundHeight(at + Vector(dx, 0, dz)));
        return highest;
    }

    // A place over the ground: on a grid, over a vertex, an edge or a face of it.
    Vector Spot(int cell, const char*& over)
    {
        float x = -10.0f + 10.0f * static_cast<float>(cell % 3);
        float z = -5.0f + 10.0f * static_cast<float>(cell / 3);
        over = "";
        if (myGround == GroundKind::Soup || myGround == GroundKind::Field)
        {
            x = std::round(x / mySpacing) * mySpacing;
            z = std::round(z / mySpacing) * mySpacing;
            static const float kOffsets[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0.25f, 0.25f}};
            int k = myDraw.Below(4);
            x += kOffsets[k][0] * mySpacing;
            z += kOffsets[k][1] * mySpacing;
            over = PlaceInSquare(x, z);
        }
        return Vector(x, 0, z);
    }

    // The grid's vertices lie whole spacings from its corner at -myHalf, which is a whole number
    // of spacings from the origin only when the grid has an even count of squares: with an odd
    // count the offsets drawn from the origin land half a square over, a vertex's on a square's
    // centre. The place is named for where it lies in its square.
    const char* PlaceInSquare(float x, float z) const
    {
        // 0 on a grid line, 2 halfway between two, 1 elsewhere.
        auto across = [&](float v)
        {
            float f = (v + myHalf) / mySpacing;
            f = std::fabs(f - std::round(f));
            return f < 0.01f ? 0 : (std::fabs(f - 0.5f) < 0.01f ? 2 : 1);
        };
        int a = across(x);
        int b = across(z);
        if (a == 0 && b == 0)
            return "vertex";
        if (a == 0 || b == 0)
            return "edge";
        return a == 2 && b == 2 ? "diagonal" : "face";
    }

    // A body of a random shape and size whose lowest point lies the height above y = base;
    // its half height is given back.
    // A flat top (a box, a hull or a composite) can carry another body at rest.
    GCPtr<Body> MakeBody(const Vector& at, float base, float height, double density, bool turned, float& half,
                         std::string& what, bool* flatTop = nullptr)
    {
        static const char* const kShapes[6] = {"sphere", "box", "cylinder", "capsule", "hull", "composite"};
        int shape = myDraw.Below(6);
        myLastShape = shape;
        if (flatTop)
            *flatTop = shape == 1 || shape == 4 || shape == 5;
        float a = static_cast<float>(myDraw.Between(0.3, 2.0));
        float b = static_cast<float>(myDraw.Between(0.3, 2.0));
        float c = static_cast<float>(myDraw.Between(0.3, 2.0));
        Quatn rotation;
        if (turned)
        {
            float angle = static_cast<float>(myDraw.Between(0.0, 6.283));
            rotation = Quatn(std::cos(angle / 2), 0, std::sin(angle / 2), 0);
        }
        // The furthest any point of the body lies from its centre: a box's half diagonal, which
        // the hull's and the composite's bounds are too. A ball's is its radius, a cylinder's the
        // half diagonal of its side view and a capsule's reaches past its cylinder by the radius:
        // a capsule rolling past a ball at rest strikes it from further off than the half
        // diagonal of its diameter and length.
        switch (shape)
        {
        case kBall:
            myLastReach = 0.5f * a;
            break;
        case 2:
            myLastReach = 0.5f * std::hypot(a, c);
            break;
        case 3:
            myLastReach = 0.5f * (a + c);
            break;
        default:
            myLastReach = 0.5f * std::sqrt(a * a + b * b + c * c);
            break;
        }
        std::ostringstream text;
        text << kShapes[shape] << " " << a << " x " << b << " x " << c << " density " << density;
        what = text.str();
        KarmaSimulator* s = mySimulator.get();
        Vector centre;
        switch (shape)
        {
        case kBall:
            half = 0.5f * a;
            centre = at + Vector(0, base + height + half, 0);
            return GCPtr<Body>(
                new Body(s, true, Vector(half, 0, 0), centre, rotation, kGeometrySphere, density));
        case 1:
            half = 0.5f * b;
            centre = at + Vector(0, base + height + half, 0);
            return GCPtr<Body>(new Body(s, true, Vector(a, b, c), centre, rotation, kGeometryBox, density));
        case 2:
        case 3:
            // Lying along z: the radius is half the diameter x.
            half = 0.5f * a;
            centre = at + Vector(0, base + height + half, 0);
            return GCPtr<Body>(new Body(s, true, Vector(a, 0, c), centre, rotation,
                                        shape == 2 ? kGeometryCylinder : kGeometryCapsule, density));
        case 4:
        {
            half = 0.5f * b;
            centre = at + Vector(0, base + height + half, 0);
            std::vector<Vector> corners;
            for (float x : {-0.5f * a, 0.5f * a})
                for (float y : {-half, half})
                    for (float z : {-0.5f * c, 0.5f * c})
                        corners.emplace_back(x, y, z);
            return GCPtr<Body>(new Body(s, true, Vector(1, 1, 1), centre, rotation, corners, density));
        }
        default:
        {
            half = 0.5f * b;
            centre = at + Vector(0, base + height + half, 0);
            std::vector<GCPtr<Geometry>> members;
            for (float x : {-0.25f * a, 0.25f * a})
                members.emplace_back(
                    new Geometry(s, Vector(0.5f * a, b, c), Vector(x, 0, 0), Quatn(), kGeometryBox, ""));
            return GCPtr<Body>(new Body(s, true, centre, rotation, members, density));
        }
        }
    }

    // One or two bodies in a cell of their own: dropped, or laid at rest, and perhaps a second,
    // of another mass, dropped on the first.
    void MakeCell(int cell)
    {
        const char* over = "";
        Vector at = Spot(cell, over);
        float base = GroundHeight(at);
        bool level = myGround != GroundKind::Field;
        bool laid = level && myDraw.Chance(0.3);
        float height = laid ? 0.0f : static_cast<float>(myDraw.Between(0.0, 3.0));
        double density = std::pow(10.0, myDraw.Between(0.0, 3.0));
        float half = 0.0f;
        std::string what;
        bool flatTop = false;
        GCPtr<Body> first =
            MakeBody(at, base, height, density, !laid && myDraw.Chance(0.5), half, what, &flatTop);
        // A body stacked on a round one rolls off, as it should: only flat tops carry a stack.
        bool stacked = myDraw.Chance(0.3) && flatTop;
        std::string place = " over a " + std::string(over) + " at " + Text(at);
        Track(first, what + (laid ? " laid" : " dropped " + std::to_string(height)) + place,
              laid && !stacked);
        if (myGround == GroundKind::Field)
            myTracked.back().myEmbedded =
                std::max(0.0f, HighestGroundWithin(at, myLastReach) - (base + height));
        if (stacked)
        {
            float top = base + height + 2.0f * half;
            float upperHalf = 0.0f;
            std::string upper;
            double upperDensity = std::pow(10.0, myDraw.Between(0.0, 3.0));
            GCPtr<Body> second = MakeBody(at, top, static_cast<float>(myDraw.Between(0.05, 2.0)),
                                          upperDensity, false, upperHalf, upper);
            Track(second, upper + " stacked" + place, false);
            Tracked& lower = myTracked[myTracked.size() - 2];
            lower.myOverloaded = second->GetMass() > kHeldStackRatio * lower.myMass;
            myTracked.back().myBallOnABody = myLastShape == kBall;
        }
    }

    // A holder 9 above the ground's top and one to four links hung below it or held out level,
    // by rods or hinges, each of its own mass.
    void MakeChain()
    {
        bool hinges = myDraw.Chance(0.5);
        bool level = myDraw.Chance(0.5);
        int links = 1 + myDraw.Below(4);
        Vector holderAt(9, 14, 9);
        myText << " chain of " << links << (hinges ? " hinges" : " rods")
               << (level ? " held level" : " hung");
        double unit = 1.0;
        GCPtr<Body> holder(new Body(mySimulator.get(), false, Vector(0.5f, 0.5f, 0.5f), holderAt, Quatn(),
                                    kGeometryBox, unit));
        Keep(holder);
        GCPtr<Body> parent = holder;
        double lightest = 0.0;
        double heaviest = 0.0;
        double release = 0.0;
        for (int i = 1; i <= links; i++)
        {
            Vector at = level ? holderAt + Vector(1.2f * i, 0, 0) : holderAt - Vector(0, 1.2f * i, 0);
            double mass = std::pow(10.0, myDraw.Between(0.0, 3.0));
            lightest = i == 1 ? mass : std::min(lightest, mass);
            heaviest = std::max(heaviest, mass);
            release += kGravity * mass * 1.2 * i;
            double density = mass / 0.216;
            GCPtr<Body> link(new Body(mySimulator.get(), true, Vector(0.6f, 0.6f, 0.6f), at, Quatn(),
                                      kGeometryBox, density));
            myLastReach = 0.3f * std::sqrt(3.0f);
            Track(link, "link " + std::to_string(i) + " of mass " + std::to_string(mass), false, true);
            if (hinges)
                myConnectors.emplace_back(
                    new Hinge(mySimulator.get(), parent, link, parent->GetPosition(), Vector(0, 0, 1)));
            else
                myConnectors.emplace_back(new Rod(mySimulator.get(), parent, link));
            parent = link;
        }
        // A level chain of hinges whose links are near enough alike to be solved by the iterative
        // solver (its heaviest at most 20 times its lightest; past that the simulator solves it
        // exactly and it keeps within the allowance of every scene) gains energy as it swings down
        // and its joints stretch, as plain physics' iterative solver gains it on the same chain: on
        // links of 36, 304, 26 and 475 it gains up to 24,397 in 1,000 orders of its rows, 5.2% of
        // what the links release falling the chain's length; run for 20 s, each of 61 orders
        // gained its most in the first half second, so the gain is bounded and not one that grows
        // each swing.
        if (hinges && level && heaviest <= 20.0 * lightest)
            myChainAllowance = 0.06 * release;
    }

    void Keep(const GCPtr<Body>& body) { myKeep.push_back(body); }

    void Track(const GCPtr<Body>& body, const std::string& what, bool laidAlone, bool hung = false)
    {
        Tracked t;
        t.myBody = body;
        t.myWhat = what;
        t.myMass = body->GetMass();
        t.myLaidAlone = laidAlone;
        t.myHung = hung;
        t.myStart = body->GetPosition();
        t.myReach = myLastReach;
        myTracked.push_back(t);
        myText << "\n  " << what;
    }

    bool AllFinite()
    {
        for (const Tracked& t : myTracked)
        {
            Vector p = t.myBody->GetPosition();
            Vector v = t.myBody->GetLinearVelocity();
            Vector w = t.myBody->GetAngularVelocity();
            for (float f : {p.x, p.y, p.z, v.x, v.y, v.z, w.x, w.y, w.z})
                if (!std::isfinite(f))
                    return false;
        }
        return true;
    }

    double TotalMass() const
    {
        double total = 0.0;
        for (const Tracked& t : myTracked)
            total += t.myMass;
        return total;
    }

    // Energy of the bodies' motion along their paths and of their height; their turning, which
    // starts at none, is left out, so the sum can only fall in a scene that gains nothing.
    double Energy()
    {
        double energy = 0.0;
        for (const Tracked& t : myTracked)
        {
            Vector v = t.myBody->GetLinearVelocity();
            energy += t.myMass * (0.5 * v.Dot(v) + kGravity * t.myBody->GetPosition().y);
        }
        return energy;
    }

    Draw myDraw;
    std::ostringstream myText;
    std::unique_ptr<KarmaSimulator> mySimulator;
    GroundKind myGround = GroundKind::Box;
    float mySpacing = 1.0f;
    // Half the ground's width: the box's, or the field's or soup's grid's.
    float myHalf = 100.0f;
    // The reach and the shape of the body made last, for its tracking.
    float myLastReach = 1.0f;
    // What the chain may gain beyond the allowance of every scene (MakeChain says why).
    double myChainAllowance = 0.0;
    int myLastShape = 0;
    GCPtr<HeightField> myField;
    std::unique_ptr<HighestOverGround> myOverField;
    GCPtr<Polysoup> mySoup;
    std::vector<GCPtr<Body>> myKeep;
    std::vector<Tracked> myTracked;
    std::vector<GCPtr<Connector>> myConnectors;
};

// The faults of the scene of the seed, with the scene described, or nothing.
inline std::string Check(std::uint64_t seed)
{
    Scene scene(seed);
    return scene.Run();
}
} // namespace RandomScenes
