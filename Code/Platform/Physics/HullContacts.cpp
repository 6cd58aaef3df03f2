// Hulls collide as the meshes of their faces, and the library's mesh-against-mesh and
// ball-against-mesh colliders leave a body resting on a hull unsupported: a hull on a hull meets
// it at a few points on triangle edges, with normals that tilt it until it slides off, and a
// ball meets every triangle near it and is kicked sideways. Both pairs are worked out here from
// the hulls' own faces: a hull on a hull by the face that separates them least and the corners
// of each inside the other, a ball by the point of the hull nearest its centre.
#include "Platform/Physics/PhysicsBackend.h"
#include "Platform/Physics/PhysicsMaths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

namespace Physics
{
namespace
{
std::unordered_set<dGeomID>& HullGeoms()
{
    static std::unordered_set<dGeomID> ourGeoms;
    return ourGeoms;
}

// Points this close to a face count as on it; faces whose planes are this alike are one.
constexpr double kOnFace = 1e-5;
constexpr double kSamePlane = 1e-6;

struct Plane
{
    Vec3 myNormal; // outward
    double myOffset;
};

// A hull placed in the world: its corners and the planes of its faces.
struct PlacedHull
{
    std::vector<Vec3> myPoints;
    std::vector<Plane> myPlanes;
    std::vector<std::array<Vec3, 3>> myTriangles;
};

// The twelve triangles of a box geom's faces, in the world.
std::vector<std::array<Vec3, 3>> BoxTriangles(dGeomID geom)
{
    dVector3 edges;
    dGeomBoxGetLengths(geom, edges);
    const dReal* centre = dGeomGetPosition(geom);
    const dReal* r = dGeomGetRotation(geom);
    Vec3 corners[8];
    for (int k = 0; k < 8; k++)
    {
        // Corner k has x = bit 2, y = bit 1, z = bit 0.
        double x = (k & 4 ? 0.5 : -0.5) * edges[0];
        double y = (k & 2 ? 0.5 : -0.5) * edges[1];
        double z = (k & 1 ? 0.5 : -0.5) * edges[2];
        corners[k] =
            Vec3{centre[0] + r[0] * x + r[1] * y + r[2] * z, centre[1] + r[4] * x + r[5] * y + r[6] * z,
                 centre[2] + r[8] * x + r[9] * y + r[10] * z};
    }
    static const int kFaces[12][3] = {{4, 6, 7}, {4, 7, 5}, {0, 1, 3}, {0, 3, 2}, {2, 3, 7}, {2, 7, 6},
                                      {0, 4, 5}, {0, 5, 1}, {1, 5, 7}, {1, 7, 3}, {0, 2, 6}, {0, 6, 4}};
    std::vector<std::array<Vec3, 3>> triangles;
    for (const auto& face : kFaces)
        triangles.push_back({corners[face[0]], corners[face[1]], corners[face[2]]});
    return triangles;
}

std::vector<std::array<Vec3, 3>> Triangles(dGeomID geom)
{
    if (dGeomGetClass(geom) == dBoxClass)
        return BoxTriangles(geom);
    std::vector<std::array<Vec3, 3>> triangles;
    int count = dGeomTriMeshGetTriangleCount(geom);
    for (int i = 0; i < count; i++)
    {
        dVector3 corners[3];
        dGeomTriMeshGetTriangle(geom, i, &corners[0], &corners[1], &corners[2]);
        triangles.push_back({ToVec3(corners[0]), ToVec3(corners[1]), ToVec3(corners[2])});
    }
    return triangles;
}

PlacedHull Place(dGeomID geom)
{
    PlacedHull hull;
    Vec3 centre{0, 0, 0};
    hull.myTriangles = Triangles(geom);
    for (const auto& triangle : hull.myTriangles)
    {
        for (const Vec3& corner : triangle)
        {
            bool known = std::any_of(hull.myPoints.begin(), hull.myPoints.end(),
                                     [&](const Vec3& p) { return Length(Sub(p, corner)) < kSamePlane; });
            if (!known)
            {
                hull.myPoints.push_back(corner);
                centre = Add(centre, corner);
            }
        }
    }
    if (!hull.myPoints.empty())
        centre = Scale(centre, 1.0 / static_cast<double>(hull.myPoints.size()));
    for (const auto& triangle : hull.myTriangles)
    {
        Vec3 normal = Cross(Sub(triangle[1], triangle[0]), Sub(triangle[2], triangle[0]));
        double length = Length(normal);
        if (!(length > 0.0))
            continue;
        normal = Scale(normal, 1.0 / length);
        // Outward whatever the winding: the hull's centre lies inside it.
        if (Dot(normal, Sub(triangle[0], centre)) < 0.0)
            normal = Scale(normal, -1.0);
        Plane plane{normal, Dot(normal, triangle[0])};
        bool known = std::any_of(hull.myPlanes.begin(), hull.myPlanes.end(),
                                 [&](const Plane& p)
                                 {
                                     return Dot(p.myNormal, plane.myNormal) > 1.0 - kSamePlane &&
                                            std::fabs(p.myOffset - plane.myOffset) < kSamePlane;
                                 });
        if (!known)
            hull.myPlanes.push_back(plane);
    }
    return hull;
}

double MinAlong(const std::vector<Vec3>& points, const Vec3& direction)
{
    double least = std::numeric_limits<double>::infinity();
    for (const Vec3& p : points)
        least = std::min(least, Dot(p, direction));
    return least;
}

bool Inside(const PlacedHull& hull, const Vec3& point)
{
    return std::all_of(hull.myPlanes.begin(), hull.myPlanes.end(),
                       [&](const Plane& p) { return Dot(p.myNormal, point) - p.myOffset <= kOnFace; });
}

// Two unit directions across the normal, at right angles to it and to each other.
void Tangents(const Vec3& normal, Vec3& u, Vec3& v)
{
    Vec3 side = std::fabs(normal.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    u = Normalised(Cross(normal, side));
    v = Cross(normal, u);
}

// The corners of the hull on the face's plane, in order counter-clockwise about its normal.
std::vector<Vec3> Outline(const PlacedHull& hull, const Plane& face)
{
    std::vector<Vec3> corners;
    Vec3 centre{0, 0, 0};
    for (const Vec3& p : hull.myPoints)
        if (std::fabs(Dot(face.myNormal, p) - face.myOffset) <= kOnFace * 10.0)
        {
            corners.push_back(p);
            centre = Add(centre, p);
        }
    if (corners.size() < 3)
        return corners;
    centre = Scale(centre, 1.0 / static_cast<double>(corners.size()));
    Vec3 u;
    Vec3 v;
    Tangents(face.myNormal, u, v);
    std::sort(corners.begin(), corners.end(),
              [&](const Vec3& a, const Vec3& b)
              {
                  Vec3 da = Sub(a, centre);
                  Vec3 db = Sub(b, centre);
                  return std::atan2(Dot(da, v), Dot(da, u)) < std::atan2(Dot(db, v), Dot(db, u));
              });
    return corners;
}

// The part of the polygon on the side of the plane (normal, offset) that the normal points away
// from.
std::vector<Vec3> ClipBelow(const std::vector<Vec3>& polygon, const Vec3& normal, double offset)
{
    std::vector<Vec3> kept;
    for (std::size_t i = 0; i < polygon.size(); i++)
    {
        const Vec3& a = polygon[i];
        const Vec3& b = polygon[(i + 1) % polygon.size()];
        double da = Dot(normal, a) - offset;
        double db = Dot(normal, b) - offset;
        if (da <= 0.0)
            kept.push_back(a);
        if ((da < 0.0 && db > 0.0) || (da > 0.0 && db < 0.0))
            kept.push_back(Add(a, Scale(Sub(b, a), da / (da - db))));
    }
    return kept;
}

void Put(dContactGeom& contact, const Vec3& position, const Vec3& normal, double depth, dGeomID a, dGeomID b)
{
    contact.pos[0] = position.x;
    contact.pos[1] = position.y;
    contact.pos[2] = position.z;
    contact.normal[0] = normal.x;
    contact.normal[1] = normal.y;
    contact.normal[2] = normal.z;
    contact.depth = std::max(depth, 0.0);
    contact.g1 = a;
    contact.g2 = b;
    contact.side1 = -1;
    contact.side2 = -1;
}

struct Found
{
    Vec3 myPosition;
    double myDepth;
};

// More corners than there is room for: the deepest and those furthest out along eight directions
// of the face, which span the area that carries the body.
std::vector<Found> Spread(const std::vector<Found>& found, const Vec3& normal, int capacity)
{
    if (static_cast<int>(found.size()) <= capacity)
        return found;
    Vec3 u;
    Vec3 v;
    Tangents(normal, u, v);
    std::vector<std::size_t> chosen;
    auto choose = [&](std::size_t index)
    {
        if (std::find(chosen.begin(), chosen.end(), index) == chosen.end() &&
            static_cast<int>(chosen.size()) < capacity)
            chosen.push_back(index);
    };
    std::size_t deepest = 0;
    for (std::size_t i = 1; i < found.size(); i++)
        if (found[i].myDepth > found[deepest].myDepth)
            deepest = i;
    choose(deepest);
    for (double du : {-1.0, 0.0, 1.0})
        for (double dv : {-1.0, 0.0, 1.0})
        {
            if (du == 0.0 && dv == 0.0)
                continue;
            Vec3 direction = Add(Scale(u, du), Scale(v, dv));
            std::size_t best = 0;
            for (std::size_t i = 1; i < found.size(); i++)
                if (Dot(found[i].myPosition, direction) > Dot(found[best].myPosition, direction))
                    best = i;
            choose(best);
        }
    std::vector<Found> kept;
    for (std::size_t index : chosen)
        kept.push_back(found[index]);
    return kept;
}

// -1 when no corner of either lies in the other (two edges crossing): the library's own then.
int HullAgainstHull(dGeomID a, dGeomID b, dContactGeom* contacts, int capacity)
{
    PlacedHull hulls[2] = {Place(a), Place(b)};
    double best = -std::numeric_limits<double>::infinity();
    int reference = -1;
    Plane face{};
    for (int r = 0; r < 2; r++)
    {
        const PlacedHull& other = hulls[1 - r];
        for (const Plane& plane : hulls[r].myPlanes)
        {
            double separation = MinAlong(other.myPoints, plane.myNormal) - plane.myOffset;
            if (separation > 0.0)
                return 0;
            if (separation > best)
            {
                best = separation;
                reference = r;
                face = plane;
            }
        }
    }
    if (reference < 0)
        return -1;
    const PlacedHull& holder = hulls[reference];
    const PlacedHull& incident = hulls[1 - reference];
    // The other hull's face that most faces the reference face, cut to the reference face's
    // outline: where the two faces overlap, its points below the reference face carry the body.
    const Plane* facing = nullptr;
    for (const Plane& plane : incident.myPlanes)
        if (!facing || Dot(plane.myNormal, face.myNormal) < Dot(facing->myNormal, face.myNormal))
            facing = &plane;
    std::vector<Found> found;
    if (facing)
    {
        std::vector<Vec3> outline = Outline(holder, face);
        std::vector<Vec3> cut = Outline(incident, *facing);
        for (std::size_t i = 0; i < outline.size() && !cut.empty(); i++)
        {
            const Vec3& from = outline[i];
            const Vec3& to = outline[(i + 1) % outline.size()];
            // Outward from the outline, which runs counter-clockwise about the face's normal.
            Vec3 side = Normalised(Cross(Sub(to, from), face.myNormal));
            cut = ClipBelow(cut, side, Dot(side, from));
        }
        for (const Vec3& p : cut)
        {
            double depth = face.myOffset - Dot(face.myNormal, p);
            if (depth >= -kOnFace)
                found.push_back({p, depth});
        }
    }
    // Faces that do not overlap (a corner in a face, two hulls edge to edge): the corners of each
    // inside the other.
    if (found.empty())
    {
        for (const Vec3& p : incident.myPoints)
            if (Inside(holder, p))
                found.push_back({p, face.myOffset - Dot(face.myNormal, p)});
        for (const Vec3& p : holder.myPoints)
            if (Inside(incident, p))
                found.push_back({p, Dot(face.myNormal, p) - face.myOffset - best});
    }
    if (found.empty())
        return -1;
    // The face's normal points from its hull into the other; contacts point from b towards a.
    Vec3 normal = reference == 1 ? face.myNormal : Scale(face.myNormal, -1.0);
    std::vector<Found> kept = Spread(found, face.myNormal, capacity);
    for (std::size_t i = 0; i < kept.size(); i++)
        Put(contacts[i], kept[i].myPosition, normal, kept[i].myDepth, a, b);
    return static_cast<int>(kept.size());
}

int BallAgainstHull(dGeomID ball, dGeomID hullGeom, bool ballFirst, dContactGeom* contacts)
{
    PlacedHull hull = Place(hullGeom);
    Vec3 centre = ToVec3(dGeomGetPosition(ball));
    double radius = dGeomSphereGetRadius(ball);
    double outmost = -std::numeric_limits<double>::infinity();
    const Plane* nearest = nullptr;
    for (const Plane& plane : hull.myPlanes)
    {
        double distance = Dot(plane.myNormal, centre) - plane.myOffset;
        if (distance > radius)
            return 0;
        if (distance > outmost)
        {
            outmost = distance;
            nearest = &plane;
        }
    }
    if (!nearest)
        return -1;
    Vec3 outward;
    Vec3 position;
    double depth;
    if (outmost <= 0.0)
    {
        // The centre inside: out through the nearest face.
        outward = nearest->myNormal;
        position = Sub(centre, Scale(outward, outmost));
        depth = radius - outmost;
    }
    else
    {
        double closest = std::numeric_limits<double>::infinity();
        for (const auto& triangle : hull.myTriangles)
        {
            Vec3 q = NearestOnTriangle(centre, triangle[0], triangle[1], triangle[2]);
            double distance = Length(Sub(centre, q));
            if (distance < closest)
            {
                closest = distance;
                position = q;
            }
        }
        if (!(closest < radius))
            return 0;
        outward = closest > 0.0 ? Scale(Sub(centre, position), 1.0 / closest) : nearest->myNormal;
        depth = radius - closest;
    }
    // From b towards a: out of the hull when the ball is a.
    Vec3 normal = ballFirst ? outward : Scale(outward, -1.0);
    Put(contacts[0], position, normal, depth, ballFirst ? ball : hullGeom, ballFirst ? hullGeom : ball);
    return 1;
}
} // namespace

void MarkHullGeom(dGeomID geom)
{
    HullGeoms().insert(geom);
}

void ForgetHullGeom(dGeomID geom)
{
    HullGeoms().erase(geom);
}

int FindHullContacts(dGeomID a, dGeomID b, dContactGeom* contacts, int capacity)
{
    // Only meshes are hulls here; most pairs of a world have none and pass without a look-up.
    int classA = dGeomGetClass(a);
    int classB = dGeomGetClass(b);
    if (capacity < 1 || (classA != dTriMeshClass && classB != dTriMeshClass))
        return -1;
    const auto& hulls = HullGeoms();
    bool hullA = hulls.count(a) > 0;
    bool hullB = hulls.count(b) > 0;
    if (!hullA && !hullB)
        return -1;
    // A hull that collides as a box still meets the other hulls as a hull; two boxes never
    // come here.
    if (hullA && hullB)
        return HullAgainstHull(a, b, contacts, capacity);
    if (hullB && dGeomGetClass(a) == dSphereClass)
        return BallAgainstHull(a, b, true, contacts);
    if (hullA && dGeomGetClass(b) == dSphereClass)
        return BallAgainstHull(b, a, false, contacts);
    return -1;
}
} // namespace Physics
