// The contacts of a pair, as the library finds them and mended where that leaves a resting body
// unsupported: seams of fixed meshes, capsules lying on boxes and hulls, and cylinders and
// capsules lying on meshes.
#include "Platform/Physics/PhysicsBackend.h"
#include "Platform/Physics/PhysicsMaths.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace Physics
{
namespace
{
// Where a fixed triangle mesh's triangles meet, a body resting near the seam gets contact
// normals leaning towards the seam, which push it sideways over a level ground; a contact that
// leans less than this (its cosine) from its triangle's face takes the face's normal.
constexpr double kSeamNormalCosine = 0.7;
constexpr double kSameNormalCosine = 0.999;
// Contacts closer than this share of the capsule's radius are one.
constexpr double kSamePointFraction = 0.1;

bool IsFixedMesh(dGeomID geom)
{
    return dGeomGetClass(geom) == dTriMeshClass && !dGeomGetBody(geom);
}

// A triangle of a fixed mesh in world terms.
struct MeshTriangle
{
    Vec3 myCorners[3];
    Vec3 myNormal;
    bool myValid = false;
};

MeshTriangle TriangleOf(dGeomID mesh, int triangle)
{
    MeshTriangle t;
    if (triangle < 0 || triangle >= dGeomTriMeshGetTriangleCount(mesh))
        return t;
    dVector3 corners[3];
    dGeomTriMeshGetTriangle(mesh, triangle, &corners[0], &corners[1], &corners[2]);
    for (int k = 0; k < 3; k++)
        t.myCorners[k] = ToVec3(corners[k]);
    Vec3 face = Cross(Sub(t.myCorners[1], t.myCorners[0]), Sub(t.myCorners[2], t.myCorners[0]));
    double length = Length(face);
    if (!(length > 0.0))
        return t;
    t.myNormal = Scale(face, 1.0 / length);
    t.myValid = true;
    return t;
}

// Whether a ray along the face's normal meets the mesh at the point, within a short reach. A
// contact's point may lie as deep as the contact under the face (a fast fall ends a step well
// inside the ground): the look starts that much higher, or it would start under the mesh and
// miss it.
bool RayMeetsMesh(dGeomID mesh, const Vec3& point, const Vec3& face, double depth)
{
    static dGeomID ourRay = dCreateRay(nullptr, 1.0);
    double reach = 0.1 + std::max(depth, 0.0);
    Vec3 from = Add(point, Scale(face, reach));
    dGeomRaySetLength(ourRay, 2.0 * reach);
    dGeomRaySet(ourRay, from.x, from.y, from.z, -face.x, -face.y, -face.z);
    dGeomRaySetBackfaceCull(ourRay, 0);
    dGeomRaySetFirstContact(ourRay, 1);
    dContactGeom hit;
    return dCollide(ourRay, mesh, 1, &hit, sizeof(hit)) > 0;
}

// The library tests a ray against a mesh's triangles in single precision: a ray down the line
// two triangles share, or through a corner several share, can pass between them and meet none
// (on a gridded soup, a few in a hundred such rays do). A body lying along a grid line has its
// contacts on that line, and one taken for off the mesh leaves that end of the body unheld.
// Where the ray misses, rays this far to each side, relative to the point's distance from the
// origin as the single-precision error is, tell whether the mesh is there.
constexpr double kBesideFraction = 1e-5;
// The side rays leave at this angle to the directions across the face, and at right angles to
// one another from it, so that on a grid of squares none runs along a grid line or a diagonal.
constexpr double kBesideAngle = 0.4;

// Two unit directions across the normal, at right angles to it and to each other.
void Across(const Vec3& normal, Vec3& u, Vec3& v)
{
    Vec3 side = std::fabs(normal.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    u = Normalised(Cross(normal, side));
    v = Cross(normal, u);
}

// Whether the mesh lies under the point, within a short reach along the face's normal.
bool MeshUnder(dGeomID mesh, const Vec3& point, const Vec3& face, double depth = 0.0)
{
    if (RayMeetsMesh(mesh, point, face, depth))
        return true;
    double far = std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(point.z), 1.0});
    double beside = kBesideFraction * far;
    Vec3 u;
    Vec3 v;
    Across(face, u, v);
    for (int k = 0; k < 4; k++)
    {
        double angle = kBesideAngle + 0.5 * std::numbers::pi * k;
        Vec3 direction = Add(Scale(u, std::cos(angle)), Scale(v, std::sin(angle)));
        if (RayMeetsMesh(mesh, Add(point, Scale(direction, beside)), face, depth))
            return true;
    }
    return false;
}

// The library's mesh colliders stop at the number of contacts asked for: on a fine mesh those are
// the contacts of the first triangles they visit, under one side of a body, which then tips onto
// its other side and back with each step and creeps away. They are asked for this many, and the
// contacts kept of them span the area that carries the body.
constexpr int kMostMeshContacts = 128;

// Keeps at most capacity of the contacts, moved to the front: the deepest, then the furthest out
// along sixteen directions across the deepest's normal, then the deepest of the rest.
int KeepSpread(dContactGeom* contacts, int count, int capacity)
{
    if (count <= capacity)
        return count;
    int deepest = 0;
    for (int i = 1; i < count; i++)
        if (contacts[i].depth > contacts[deepest].depth)
            deepest = i;
    Vec3 u;
    Vec3 v;
    Across(ToVec3(contacts[deepest].normal), u, v);
    std::vector<int> chosen{deepest};
    auto choose = [&](int index)
    {
        if (static_cast<int>(chosen.size()) < capacity &&
            std::find(chosen.begin(), chosen.end(), index) == chosen.end())
            chosen.push_back(index);
    };
    constexpr int kDirections = 16;
    for (int d = 0; d < kDirections; d++)
    {
        double angle = 2.0 * 3.14159265358979323846 * d / kDirections;
        Vec3 direction = Add(Scale(u, std::cos(angle)), Scale(v, std::sin(angle)));
        int best = 0;
        for (int i = 1; i < count; i++)
            if (Dot(ToVec3(contacts[i].pos), direction) > Dot(ToVec3(contacts[best].pos), direction))
                best = i;
        choose(best);
    }
    while (static_cast<int>(chosen.size()) < capacity)
    {
        int next = -1;
        for (int i = 0; i < count; i++)
            if (std::find(chosen.begin(), chosen.end(), i) == chosen.end() &&
                (next < 0 || contacts[i].depth > contacts[next].depth))
                next = i;
        chosen.push_back(next);
    }
    std::vector<dContactGeom> kept;
    for (int index : chosen)
        kept.push_back(contacts[index]);
    std::copy(kept.begin(), kept.end(), contacts);
    return static_cast<int>(kept.size());
}

// How far beyond a contact the mesh is looked for, to tell a seam from an outer edge.
constexpr double kSeamProbe = 0.01;

// A ball meets a fixed mesh once per triangle near it, at each triangle's nearest point, which
// for all but one lies off the point under the ball's centre: pushed up there, and held by
// friction there, a ball resting on a level seam spins and rolls away. One contact of a
// direction, the deepest, carries the ball.
int KeepDeepestPerNormal(dContactGeom* contacts, int count)
{
    int kept = 0;
    for (int i = 0; i < count; i++)
    {
        int same = -1;
        for (int k = 0; k < kept && same < 0; k++)
        {
            if (Dot(ToVec3(contacts[k].normal), ToVec3(contacts[i].normal)) > kSameNormalCosine)
                same = k;
        }
        if (same < 0)
            contacts[kept++] = contacts[i];
        else if (contacts[i].depth > contacts[same].depth)
            contacts[same] = contacts[i];
    }
    return kept;
}

// A ball put at the edge of a box's face has its centre on the box's side, and once the capsule's
// axis has sunk behind the face (a heavy load presses it into a box), on the box's surface: the
// library's ball and box test then fails on a normal of no length. The edges are taken this share
// of the face's half width inside.
constexpr double kInsideEdgeFraction = 1e-9;

// The share of the capsule's axis, from one end (0) to the other (1), whose points lie over the
// box face that the library's first contact names: a capsule lying across a box narrower than
// its length has its ends past the face's edges. Both ends are kept where the axis passes the
// face by altogether.
void OverBoxFace(dGeomID box, const Vec3& normal, const Vec3& from, const Vec3& to, double& low, double& high)
{
    low = 0.0;
    high = 1.0;
    dVector3 edges;
    dGeomBoxGetLengths(box, edges);
    const dReal* centre = dGeomGetPosition(box);
    const dReal* r = dGeomGetRotation(box);
    // In the box's own axes: the rotation's columns are the box's axes in the world.
    auto local = [r](const Vec3& v)
    {
        return Vec3{r[0] * v.x + r[4] * v.y + r[8] * v.z, r[1] * v.x + r[5] * v.y + r[9] * v.z,
                    r[2] * v.x + r[6] * v.y + r[10] * v.z};
    };
    Vec3 start = local(Sub(from, ToVec3(centre)));
    Vec3 along = local(Sub(to, from));
    Vec3 facing = local(normal);
    double n[3] = {std::fabs(facing.x), std::fabs(facing.y), std::fabs(facing.z)};
    int face = n[0] >= n[1] && n[0] >= n[2] ? 0 : (n[1] >= n[2] ? 1 : 2);
    double s[3] = {start.x, start.y, start.z};
    double d[3] = {along.x, along.y, along.z};
    double t0 = 0.0;
    double t1 = 1.0;
    for (int k = 0; k < 3; k++)
    {
        if (k == face)
            continue;
        double half = 0.5 * edges[k] * (1.0 - kInsideEdgeFraction);
        if (std::fabs(d[k]) < 1e-12)
        {
            if (std::fabs(s[k]) > half)
                return;
            continue;
        }
        double a = (-half - s[k]) / d[k];
        double b = (half - s[k]) / d[k];
        t0 = std::max(t0, std::min(a, b));
        t1 = std::min(t1, std::max(a, b));
    }
    if (t0 > t1)
        return;
    low = t0;
    high = t1;
}

// The library's capsule meets a box or a hull at one point, even lying flat on it, so that it
// tips over that point and rolls away. The balls at its two ends meet the solid where it rests.
// Lying across a box whose face is shorter than it, its ends hang past the face's edges and their
// balls meet nothing: the library's one point then sits at one edge of the face or the other from
// step to step, and the capsule rocks between them and walks off along its axis. There the balls
// go to the last points of the axis over the face, at its two edges.
int AddCapsuleEnds(dGeomID capsule, dGeomID box, bool capsuleFirst, dContactGeom* contacts, int count,
                   int capacity)
{
    static dGeomID ourBall = dCreateSphere(nullptr, 1.0);
    dReal radius;
    dReal length;
    dGeomCapsuleGetParams(capsule, &radius, &length);
    const dReal* centre = dGeomGetPosition(capsule);
    const dReal* rotation = dGeomGetRotation(capsule);
    Vec3 axis{rotation[2], rotation[6], rotation[10]};
    Vec3 first = Add(ToVec3(centre), Scale(axis, -0.5 * length));
    Vec3 last = Add(ToVec3(centre), Scale(axis, 0.5 * length));
    double low = 0.0;
    double high = 1.0;
    if (dGeomGetClass(box) == dBoxClass)
        OverBoxFace(box, ToVec3(contacts[0].normal), first, last, low, high);
    dGeomSphereSetRadius(ourBall, radius);
    for (double share : {low, high})
    {
        if (count >= capacity)
            break;
        // The ends themselves as before, to the last bit, where they lie over the face.
        Vec3 end = share <= 0.0 ? first : (share >= 1.0 ? last : Add(first, Scale(Sub(last, first), share)));
        dGeomSetPosition(ourBall, end.x, end.y, end.z);
        dContactGeom found;
        int hit = capsuleFirst ? dCollide(ourBall, box, 1, &found, sizeof(found))
                               : dCollide(box, ourBall, 1, &found, sizeof(found));
        if (hit < 1)
            continue;
        bool known = false;
        for (int i = 0; i < count && !known; i++)
            known = Length(Sub(ToVec3(contacts[i].pos), ToVec3(found.pos))) < kSamePointFraction * radius;
        if (known)
            continue;
        (capsuleFirst ? found.g1 : found.g2) = capsule;
        contacts[count++] = found;
    }
    return count;
}
// The slab under a triangle reaches past the mesh; its contacts are kept only where the mesh
// lies under them, so that a body lying over the mesh's outer edge tips off as from a box. A
// contact past the edge moves to where the line from the contacts over the mesh leaves it, and
// goes when none is over the mesh.
int ClipToMesh(dGeomID mesh, const Vec3& face, dContactGeom* hits, int count)
{
    bool under[16];
    Vec3 inside{};
    double insideDepth = 0.0;
    int insideCount = 0;
    for (int h = 0; h < count; h++)
    {
        under[h] = MeshUnder(mesh, ToVec3(hits[h].pos), face, hits[h].depth);
        if (under[h])
        {
            inside = Add(inside, ToVec3(hits[h].pos));
            insideDepth += hits[h].depth;
            insideCount++;
        }
    }
    if (insideCount == count)
        return count;
    int kept = 0;
    if (insideCount > 0)
    {
        inside = Scale(inside, 1.0 / insideCount);
        insideDepth /= insideCount;
    }
    for (int h = 0; h < count; h++)
    {
        if (under[h])
        {
            hits[kept++] = hits[h];
            continue;
        }
        if (insideCount == 0 || !MeshUnder(mesh, inside, face, insideDepth))
            continue;
        // The edge lies between the contacts over the mesh and this one: halve the way to it.
        Vec3 outside = ToVec3(hits[h].pos);
        double low = 0.0;
        double high = 1.0;
        for (int step = 0; step < 12; step++)
        {
            double middle = 0.5 * (low + high);
            if (MeshUnder(mesh, Add(inside, Scale(Sub(outside, inside), middle)), face,
                          insideDepth + middle * (hits[h].depth - insideDepth)))
                low = middle;
            else
                high = middle;
        }
        dContactGeom c = hits[h];
        Vec3 p = Add(inside, Scale(Sub(outside, inside), low));
        c.pos[0] = p.x;
        c.pos[1] = p.y;
        c.pos[2] = p.z;
        c.depth = insideDepth + low * (c.depth - insideDepth);
        hits[kept++] = c;
    }
    return kept;
}

// How high over the point, along the face's normal, the mesh lies on the line through the point
// (less than zero where it lies under the point); false where the mesh is not within the short
// reach MeshUnder looks in.
bool MeshHeightAt(dGeomID mesh, const Vec3& point, const Vec3& face, double depth, double& height)
{
    static dGeomID ourRay = dCreateRay(nullptr, 1.0);
    double reach = 0.1 + std::max(depth, 0.0);
    double far = std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(point.z), 1.0});
    Vec3 u;
    Vec3 v;
    Across(face, u, v);
    dGeomRaySetLength(ourRay, 2.0 * reach);
    dGeomRaySetBackfaceCull(ourRay, 0);
    dGeomRaySetClosestHit(ourRay, 1);
    // Straight down first, then beside it where the single-precision test passes between two
    // triangles, as MeshUnder looks.
    for (int k = -1; k < 4; k++)
    {
        Vec3 from = Add(point, Scale(face, reach));
        if (k >= 0)
        {
            double angle = kBesideAngle + 0.5 * std::numbers::pi * k;
            from = Add(from, Scale(Add(Scale(u, std::cos(angle)), Scale(v, std::sin(angle))),
                                   kBesideFraction * far));
        }
        dGeomRaySet(ourRay, from.x, from.y, from.z, -face.x, -face.y, -face.z);
        dContactGeom hit;
        if (dCollide(ourRay, mesh, 1, &hit, sizeof(hit)) < 1)
            continue;
        // The triangle met, in double precision, where the single-precision hit allows.
        MeshTriangle t = TriangleOf(mesh, hit.side2);
        double across = t.myValid ? Dot(face, t.myNormal) : 0.0;
        if (std::fabs(across) > 1e-6)
            height = Dot(Sub(t.myCorners[0], point), t.myNormal) / across;
        else
            height = reach - hit.depth;
        return true;
    }
    return false;
}

// The triangles of one plane, stored in single precision, lie off one another's planes by up to
// about this share of their distance from the origin.
constexpr double kSamePlaneFraction = 1e-6;

// The slab's top is the plane of one triangle, and it reaches past that triangle over the mesh
// beside it. Where the mesh bends down away from the triangle (over a ridge, or a hill's top), the
// plane lies above the mesh there: a contact under the plane there holds the body up in the air
// over the mesh, and one that appears as the body rolls onto the plane pushes it out of ground it
// does not touch, which gains it energy. A contact stands only where the mesh under it lies in the
// plane, or rises over it; where the body meets the mesh that bends down, the triangle there
// meets it on its own, along its own normal.
int KeepOverThePlane(dGeomID mesh, const Vec3& onFace, const Vec3& face, dContactGeom* hits, int count)
{
    int kept = 0;
    for (int h = 0; h < count; h++)
    {
        Vec3 point = ToVec3(hits[h].pos);
        double height = 0.0;
        if (MeshHeightAt(mesh, point, face, hits[h].depth, height) &&
            Dot(Sub(onFace, point), face) - height > kSamePlaneFraction * std::max(Length(point), 1.0))
            continue;
        hits[kept++] = hits[h];
    }
    return kept;
}

// The library's cylinder and capsule meet a mesh's triangle along their lowest line only, where
// nothing stops them rolling; on a box they come to rest. A lying cylinder or capsule that rests
// on a triangle's face meets, in its place, a slab whose top is that face, as it would a box.
int SupportOnFaces(dGeomID mesh, dGeomID other, dContactGeom* contacts, int count, int capacity)
{
    static dGeomID ourSlab = dCreateBox(nullptr, 1.0, 1.0, 1.0);
    dReal radius;
    dReal length;
    if (dGeomGetClass(other) == dCylinderClass)
        dGeomCylinderGetParams(other, &radius, &length);
    else
        dGeomCapsuleGetParams(other, &radius, &length);
    double reach = 2.0 * (radius + length);
    const double thickness = radius;
    dContactGeom found[16];
    int kept = 0;
    dContactGeom result[16];
    for (int i = 0; i < count; i++)
    {
        int triangle = contacts[i].g1 == mesh ? contacts[i].side1 : contacts[i].side2;
        bool seen = false;
        for (int k = 0; k < i && !seen; k++)
            seen = (contacts[k].g1 == mesh ? contacts[k].side1 : contacts[k].side2) == triangle;
        if (seen)
            continue;
        dVector3 corners[3];
        dGeomTriMeshGetTriangle(mesh, triangle, &corners[0], &corners[1], &corners[2]);
        Vec3 a = ToVec3(corners[0]);
        Vec3 face = Normalised(Cross(Sub(ToVec3(corners[1]), a), Sub(ToVec3(corners[2]), a)));
        Vec3 centre = ToVec3(dGeomGetPosition(other));
        Vec3 onFace = Sub(centre, Scale(face, Dot(Sub(centre, a), face)));
        Vec3 slabCentre = Sub(onFace, Scale(face, 0.5 * thickness));
        Vec3 u;
        Vec3 v;
        Vec3 other_axis = std::fabs(face.x) < 0.6 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        u = Normalised(Cross(face, other_axis));
        v = Cross(face, u);
        dMatrix3 rotation = {u.x, v.x, face.x, 0, u.y, v.y, face.y, 0, u.z, v.z, face.z, 0};
        dGeomBoxSetLengths(ourSlab, reach, reach, thickness);
        dGeomSetPosition(ourSlab, slabCentre.x, slabCentre.y, slabCentre.z);
        dGeomSetRotation(ourSlab, rotation);
        bool meshFirst = contacts[i].g1 == mesh;
        int hits = meshFirst ? dCollide(ourSlab, other, 16, found, sizeof(dContactGeom))
                             : dCollide(other, ourSlab, 16, found, sizeof(dContactGeom));
        if (hits > 0 && dGeomGetClass(other) == dCapsuleClass)
            hits = AddCapsuleEnds(other, ourSlab, !meshFirst, found, hits, 16);
        hits = ClipToMesh(mesh, face, found, hits);
        hits = KeepOverThePlane(mesh, a, face, found, hits);
        for (int h = 0; h < hits && kept < capacity && kept < 16; h++)
        {
            bool known = false;
            for (int k = 0; k < kept && !known; k++)
                known =
                    Length(Sub(ToVec3(result[k].pos), ToVec3(found[h].pos))) < kSamePointFraction * radius;
            if (known)
                continue;
            dContactGeom c = found[h];
            if (meshFirst)
            {
                c.g1 = mesh;
                c.side1 = triangle;
            }
            else
            {
                c.g2 = mesh;
                c.side2 = triangle;
            }
            result[kept++] = c;
        }
    }
    if (kept == 0)
        return count;
    for (int i = 0; i < kept; i++)
        contacts[i] = result[i];
    return kept;
}

// Half the width of a geom across the direction: how far its furthest point lies from its centre
// along it; less than zero where the shape is not one of those measured.
double HalfWidthAlong(dGeomID geom, const Vec3& direction)
{
    const dReal* r = dGeomGetRotation(geom);
    auto along = [&](int axis)
    { return std::fabs(r[axis] * direction.x + r[4 + axis] * direction.y + r[8 + axis] * direction.z); };
    switch (dGeomGetClass(geom))
    {
    case dBoxClass:
    {
        dVector3 lengths;
        dGeomBoxGetLengths(geom, lengths);
        return 0.5 * (along(0) * lengths[0] + along(1) * lengths[1] + along(2) * lengths[2]);
    }
    case dSphereClass:
        return dGeomSphereGetRadius(geom);
    case dCapsuleClass:
    {
        dReal radius;
        dReal length;
        dGeomCapsuleGetParams(geom, &radius, &length);
        return 0.5 * along(2) * length + radius;
    }
    case dCylinderClass:
    {
        dReal radius;
        dReal length;
        dGeomCylinderGetParams(geom, &radius, &length);
        double lean = along(2);
        return 0.5 * lean * length + radius * std::sqrt(std::max(0.0, 1.0 - lean * lean));
    }
    default:
        return -1.0;
    }
}

// A triangle has no inside: the library pushes a body that overlaps it out on the side where
// less of the body lies. A light body that a landing load drives more than half through a thin
// ground in one step is thus pushed on through it and falls away. A body whose centre lay in
// front of the triangle's face a step ago came from there and is pushed back out in front, by as
// far as its furthest point lies behind the face.
void KeepInFront(dGeomID mesh, dGeomID other, dContactGeom* contacts, int count, double step)
{
    dBodyID body = dGeomGetBody(other);
    if (!body || !(step > 0.0))
        return;
    Vec3 centre = ToVec3(dGeomGetPosition(other));
    dVector3 velocity;
    dBodyGetPointVel(body, centre.x, centre.y, centre.z, velocity);
    Vec3 before = Sub(centre, Scale(ToVec3(velocity), step));
    for (int i = 0; i < count; i++)
    {
        dContactGeom& c = contacts[i];
        bool meshFirst = c.g1 == mesh;
        MeshTriangle t = TriangleOf(mesh, meshFirst ? c.side1 : c.side2);
        if (!t.myValid)
            continue;
        const Vec3& face = t.myNormal;
        // The normal points from the second geom into the first.
        double behind = Dot(ToVec3(c.normal), face) * (meshFirst ? 1.0 : -1.0);
        if (behind < kSeamNormalCosine || Dot(Sub(centre, t.myCorners[0]), face) >= 0.0 ||
            Dot(Sub(before, t.myCorners[0]), face) < 0.0)
            continue;
        double half = HalfWidthAlong(other, face);
        if (!(half > 0.0))
            continue;
        double depth = half - Dot(Sub(centre, t.myCorners[0]), face);
        if (!(depth > 0.0))
            continue;
        Vec3 normal = Scale(face, meshFirst ? -1.0 : 1.0);
        c.normal[0] = normal.x;
        c.normal[1] = normal.y;
        c.normal[2] = normal.z;
        c.depth = depth;
    }
}

// Turns the normals of a fixed mesh's contacts onto the faces of the triangles they touch, when
// they lean only a little from them; returns how many contacts stay.
int TidyMeshContacts(dGeomID mesh, dGeomID other, dContactGeom* contacts, int count, int capacity)
{
    for (int i = 0; i < count; i++)
    {
        dContactGeom& c = contacts[i];
        int triangle = c.g1 == mesh ? c.side1 : c.side2;
        MeshTriangle t = TriangleOf(mesh, triangle);
        if (!t.myValid)
            continue;
        Vec3 face = t.myNormal;
        double lean = Dot(ToVec3(c.normal), face);
        if (std::fabs(lean) < kSeamNormalCosine)
            continue;
        if (lean < 0.0)
            face = Scale(face, -1.0);
        // A seam has the mesh on both sides of the contact; at the mesh's outer edge or corner
        // nothing lies beyond it in the way the normal leans, and the leaning normal is the
        // edge's own: it lets a body that lies past the edge roll off.
        Vec3 normal = ToVec3(c.normal);
        Vec3 sideways = Sub(normal, Scale(face, Dot(normal, face)));
        if (Length(sideways) > 1e-9 &&
            !MeshUnder(mesh, Add(ToVec3(c.pos), Scale(Normalised(sideways), kSeamProbe)), t.myNormal))
            continue;
        c.normal[0] = face.x;
        c.normal[1] = face.y;
        c.normal[2] = face.z;
    }
    int kind = dGeomGetClass(other);
    if (kind == dSphereClass)
        return KeepDeepestPerNormal(contacts, count);
    if (kind == dCylinderClass || kind == dCapsuleClass)
        return SupportOnFaces(mesh, other, contacts, count, capacity);
    return count;
}

// A height field's own frame, in which its cells lie on x and z from the origin: the geom's
// frame with the field's placement undone.
class GridFrame
{
public:
    GridFrame(dGeomID grid, const HeightData& data) : myPlacement(HeightGridPlacement(data))
    {
        dQuaternion q;
        dGeomGetQuaternion(grid, q);
        myToGrid = Multiply(myPlacement.rotation, Conjugate(Quat{q[0], q[1], q[2], q[3]}));
        myToWorld = Conjugate(myToGrid);
        myGeomAt = ToVec3(dGeomGetPosition(grid));
    }

    Vec3 ToGrid(const Vec3& world) const
    {
        return Add(myPlacement.position, Rotate(myToGrid, Sub(world, myGeomAt)));
    }
    Vec3 ToWorld(const Vec3& grid) const
    {
        return Add(myGeomAt, Rotate(myToWorld, Sub(grid, myPlacement.position)));
    }
    Vec3 DirectionToWorld(const Vec3& direction) const { return Rotate(myToWorld, direction); }

private:
    Pose myPlacement;
    Quat myToGrid;
    Quat myToWorld;
    Vec3 myGeomAt;
};

// The library's sphere misses a height field's surface where the heights vary and drops into
// the solid below it. A ball meets the triangles of the cells under it instead, each at its
// nearest point, or, once its centre is under a triangle's face, along the face's normal.
int SphereOnGrid(dGeomID grid, dGeomID sphere, bool gridFirst, dContactGeom* contacts, int capacity)
{
    const HeightData* data = FindHeightData(dGeomHeightfieldGetHeightfieldData(grid));
    if (!data || !data->mySource)
        return -1;
    const GridFrame frame(grid, *data);
    auto gridPoint = [&](const Vec3& p) { return frame.ToGrid(p); };
    auto worldPoint = [&](const Vec3& p) { return frame.ToWorld(p); };
    double radius = dGeomSphereGetRadius(sphere);
    Vec3 centre = gridPoint(ToVec3(dGeomGetPosition(sphere)));
    auto cellRange = [&](double at, double spacing, int count, int& first, int& last)
    {
        first = static_cast<int>(std::floor(std::max((at - radius) / spacing, -1.0)));
        last = static_cast<int>(std::floor(std::min((at + radius) / spacing, static_cast<double>(count))));
        first = std::max(first, 0);
        last = std::min(last, count - 2);
    };
    int i0;
    int i1;
    int j0;
    int j1;
    cellRange(centre.x, data->mySpacingX, data->myCountX, i0, i1);
    cellRange(centre.z, data->mySpacingZ, data->myCountZ, j0, j1);
    auto vertex = [&](int i, int j) {
        return Vec3{i * data->mySpacingX, GridHeight(*data, i, j), j * data->mySpacingZ};
    };
    // The solid reaches this far under the surface, as the library's field does.
    const double thickness = std::max(data->myMaxHeight, 10.0);
    int count = 0;
    for (int i = i0; i <= i1; i++)
    {
        for (int j = j0; j <= j1; j++)
        {
            const Vec3 corners[2][3] = {{vertex(i, j), vertex(i, j + 1), vertex(i + 1, j + 1)},
                                        {vertex(i, j), vertex(i + 1, j + 1), vertex(i + 1, j)}};
            for (const auto& t : corners)
            {
                Vec3 face = Normalised(Cross(Sub(t[1], t[0]), Sub(t[2], t[0])));
                if (face.y < 0.0)
                    face = Scale(face, -1.0);
                Vec3 nearest = NearestOnTriangle(centre, t[0], t[1], t[2]);
                Vec3 away = Sub(centre, nearest);
                double distance = Length(away);
                double above = Dot(Sub(centre, t[0]), face);
                Vec3 normal;
                double depth;
                if (above < 0.0 && above > -thickness && distance <= -above + 1e-9)
                {
                    // The centre is under the face: out along the face's normal.
                    normal = face;
                    depth = radius - above;
                }
                else
                {
                    // A centre under the plane beside the face is the face's neighbour's.
                    if (distance >= radius || above < 0.0)
                        continue;
                    normal = distance > 1e-12 ? Scale(away, 1.0 / distance) : face;
                    depth = radius - distance;
                    // Inside the grid, a normal leaning a little from the face is a seam's, as on
                    // a mesh: it takes the face's, and the deepest contact of the face carries
                    // the ball. At the grid's border it leans, so that a ball rolls off.
                    bool border = nearest.x <= 1e-9 || nearest.z <= 1e-9 ||
                                  nearest.x >= (data->myCountX - 1) * data->mySpacingX - 1e-9 ||
                                  nearest.z >= (data->myCountZ - 1) * data->mySpacingZ - 1e-9;
                    if (!border && Dot(normal, face) > kSeamNormalCosine)
                        normal = face;
                }
                if (count >= capacity)
                    break;
                dContactGeom& c = contacts[count++];
                c = dContactGeom{};
                Vec3 at = worldPoint(nearest);
                Vec3 n = frame.DirectionToWorld(gridFirst ? Scale(normal, -1.0) : normal);
                c.pos[0] = at.x;
                c.pos[1] = at.y;
                c.pos[2] = at.z;
                c.normal[0] = n.x;
                c.normal[1] = n.y;
                c.normal[2] = n.z;
                c.depth = depth;
                c.g1 = gridFirst ? grid : sphere;
                c.g2 = gridFirst ? sphere : grid;
                c.side1 = -1;
                c.side2 = -1;
            }
        }
    }
    return KeepDeepestPerNormal(contacts, count);
}
// Under a height field's surface lies solid ground, as the library's own field has it, where a
// soup's triangles have no inside: the mesh made for a capsule or a cylinder pushes a body that
// crosses a triangle out on the side where less of it lies, so a light body that a heavy one
// presses more than half into the ground is pushed on down, and once it lies wholly under the
// triangles it meets none and falls away. A body whose centre lies under the surface, within the
// solid's thickness, meets in their place the half-space under the face over which its centre
// lies, and is pushed back up out of it; returns how many contacts that gives, or -1 where the
// centre lies over the surface or off the field.
int FromUnderField(dGeomID grid, const HeightData& data, const GridFrame& frame, dGeomID other,
                   bool gridFirst, dContactGeom* contacts, int capacity)
{
    Vec3 centre = frame.ToGrid(ToVec3(dGeomGetPosition(other)));
    double cellX = centre.x / data.mySpacingX;
    double cellZ = centre.z / data.mySpacingZ;
    if (!(cellX >= 0.0 && cellX <= data.myCountX - 1 && cellZ >= 0.0 && cellZ <= data.myCountZ - 1))
        return -1;
    int i = std::min(static_cast<int>(cellX), data.myCountX - 2);
    int j = std::min(static_cast<int>(cellZ), data.myCountZ - 2);
    auto vertex = [&](int a, int b) {
        return Vec3{a * data.mySpacingX, GridHeight(data, a, b), b * data.mySpacingZ};
    };
    // The cell splits on its diagonal from (i, j) to (i + 1, j + 1), as the library's field does
    // once turned into the grid's frame.
    Vec3 corner = vertex(i, j);
    Vec3 across = cellZ - j >= cellX - i ? vertex(i, j + 1) : vertex(i + 1, j);
    Vec3 face = Normalised(Cross(Sub(across, corner), Sub(vertex(i + 1, j + 1), corner)));
    if (face.y < 0.0)
        face = Scale(face, -1.0);
    double above = Dot(Sub(centre, corner), face);
    const double thickness = std::max(data.myMaxHeight, 10.0);
    if (!(above < 0.0 && above > -thickness))
        return -1;
    static dGeomID ourGround = dCreatePlane(nullptr, 0.0, 1.0, 0.0, 0.0);
    Vec3 normal = frame.DirectionToWorld(face);
    dGeomPlaneSetParams(ourGround, normal.x, normal.y, normal.z, Dot(normal, frame.ToWorld(corner)));
    int count = gridFirst ? dCollide(ourGround, other, capacity, contacts, sizeof(dContactGeom))
                          : dCollide(other, ourGround, capacity, contacts, sizeof(dContactGeom));
    for (int k = 0; k < count; k++)
    {
        (gridFirst ? contacts[k].g1 : contacts[k].g2) = grid;
        (gridFirst ? contacts[k].side1 : contacts[k].side2) = -1;
    }
    return count;
}

// The library's capsule and cylinder sink into a height field where its heights vary, as its
// sphere does. There they meet, in its place, a mesh of the field's triangles under their
// bounds, made for the one test, as they meet a soup.
int OnGridAsMesh(dGeomID grid, dGeomID other, bool gridFirst, dContactGeom* contacts, int capacity)
{
    constexpr int kMostCells = 1024;
    const HeightData* data = FindHeightData(dGeomHeightfieldGetHeightfieldData(grid));
    if (!data || !data->mySource)
        return -1;
    const GridFrame frame(grid, *data);
    dReal box[6];
    dGeomGetAABB(other, box);
    double low[2] = {dInfinity, dInfinity};
    double high[2] = {-dInfinity, -dInfinity};
    for (int corner = 0; corner < 8; corner++)
    {
        Vec3 p{box[(corner & 1) ? 1 : 0], box[(corner & 2) ? 3 : 2], box[(corner & 4) ? 5 : 4]};
        Vec3 g = frame.ToGrid(p);
        low[0] = std::min(low[0], g.x);
        high[0] = std::max(high[0], g.x);
        low[1] = std::min(low[1], g.z);
        high[1] = std::max(high[1], g.z);
    }
    auto range = [](double from, double to, double spacing, int count, int& first, int& last)
    {
        first = static_cast<int>(std::floor(std::clamp(from / spacing, -1.0, static_cast<double>(count))));
        last = static_cast<int>(std::floor(std::clamp(to / spacing, -1.0, static_cast<double>(count))));
        first = std::max(first, 0);
        last = std::min(last, count - 2);
    };
    int i0;
    int i1;
    int j0;
    int j1;
    // A cell more on every side, so that the mesh's own border, which is no edge of the field,
    // lies beyond every contact and every look past one.
    range(low[0] - data->mySpacingX, high[0] + data->mySpacingX, data->mySpacingX, data->myCountX, i0, i1);
    range(low[1] - data->mySpacingZ, high[1] + data->mySpacingZ, data->mySpacingZ, data->myCountZ, j0, j1);
    if (i1 < i0 || j1 < j0)
        return 0;
    if (static_cast<long long>(i1 - i0 + 1) * (j1 - j0 + 1) > kMostCells)
        return -1;
    // Where the field is level under the body the library's own test holds it; the mesh is
    // made only where the heights vary.
    bool level = true;
    double first = GridHeight(*data, i0, j0);
    for (int i = i0; i <= i1 + 1 && level; i++)
        for (int j = j0; j <= j1 + 1 && level; j++)
            level = GridHeight(*data, i, j) == first;
    if (level)
        return -1;
    int under = FromUnderField(grid, *data, frame, other, gridFirst, contacts, capacity);
    if (under >= 0)
        return under;
    static std::vector<dReal> ourVertices;
    static std::vector<dTriIndex> ourIndices;
    static dTriMeshDataID ourData = nullptr;
    static dGeomID ourMesh = nullptr;
    ourVertices.clear();
    ourIndices.clear();
    int columns = j1 - j0 + 2;
    for (int i = i0; i <= i1 + 1; i++)
    {
        for (int j = j0; j <= j1 + 1; j++)
        {
            Vec3 g{i * data->mySpacingX, GridHeight(*data, i, j), j * data->mySpacingZ};
            Vec3 w = frame.ToWorld(g);
            ourVertices.insert(ourVertices.end(), {w.x, w.y, w.z});
        }
    }
    auto index = [&](int i, int j) { return static_cast<dTriIndex>((i - i0) * columns + (j - j0)); };
    for (int i = i0; i <= i1; i++)
    {
        for (int j = j0; j <= j1; j++)
        {
            ourIndices.insert(ourIndices.end(), {index(i, j), index(i, j + 1), index(i + 1, j + 1),
                                                 index(i, j), index(i + 1, j + 1), index(i + 1, j)});
        }
    }
    if (ourData)
        dGeomTriMeshDataDestroy(ourData);
    ourData = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildDouble(ourData, ourVertices.data(), 3 * sizeof(dReal),
                                static_cast<int>(ourVertices.size() / 3), ourIndices.data(),
                                static_cast<int>(ourIndices.size()), 3 * sizeof(dTriIndex));
    dGeomTriMeshDataPreprocess2(ourData, 1U << dTRIDATAPREPROCESS_BUILD_FACE_ANGLES, nullptr);
    if (!ourMesh)
        ourMesh = dCreateTriMesh(nullptr, ourData, nullptr, nullptr, nullptr);
    else
        dGeomTriMeshSetData(ourMesh, ourData);
    // No step: a field's cells are met as the library meets them, with no look back at where
    // the body came from.
    int count = gridFirst ? FindContacts(ourMesh, other, contacts, capacity, 0.0)
                          : FindContacts(other, ourMesh, contacts, capacity, 0.0);
    for (int k = 0; k < count; k++)
    {
        if (contacts[k].g1 == ourMesh)
        {
            contacts[k].g1 = grid;
            contacts[k].side1 = -1;
        }
        if (contacts[k].g2 == ourMesh)
        {
            contacts[k].g2 = grid;
            contacts[k].side2 = -1;
        }
    }
    return count;
}
} // namespace

int FindContacts(dGeomID a, dGeomID b, dContactGeom* contacts, int capacity, double step)
{
    for (bool gridFirst : {true, false})
    {
        dGeomID grid = gridFirst ? a : b;
        dGeomID other = gridFirst ? b : a;
        int kind = dGeomGetClass(other);
        if (dGeomGetClass(grid) != dHeightfieldClass || (kind != dCapsuleClass && kind != dCylinderClass))
            continue;
        int found = OnGridAsMesh(grid, other, gridFirst, contacts, capacity);
        if (found >= 0)
            return found;
    }
    if (dGeomGetClass(a) == dHeightfieldClass && dGeomGetClass(b) == dSphereClass)
    {
        int found = SphereOnGrid(a, b, true, contacts, capacity);
        if (found >= 0)
            return found;
    }
    if (dGeomGetClass(b) == dHeightfieldClass && dGeomGetClass(a) == dSphereClass)
    {
        int found = SphereOnGrid(b, a, false, contacts, capacity);
        if (found >= 0)
            return found;
    }
    int hull = FindHullContacts(a, b, contacts, capacity);
    if (hull >= 0)
        return hull;
    if (IsFixedMesh(a) || IsFixedMesh(b))
    {
        dContactGeom all[kMostMeshContacts];
        int count = dCollide(a, b, kMostMeshContacts, all, sizeof(dContactGeom));
        if (count <= 0)
            return count;
        KeepInFront(IsFixedMesh(a) ? a : b, IsFixedMesh(a) ? b : a, all, count, step);
        count = IsFixedMesh(a) ? TidyMeshContacts(a, b, all, count, capacity)
                               : TidyMeshContacts(b, a, all, count, capacity);
        count = KeepSpread(all, count, capacity);
        std::copy(all, all + count, contacts);
        return count;
    }
    int count = dCollide(a, b, capacity, contacts, sizeof(dContactGeom));
    if (count <= 0)
        return count;
    int classA = dGeomGetClass(a);
    int classB = dGeomGetClass(b);
    if (classA == dCapsuleClass && (classB == dBoxClass || classB == dConvexClass))
        return AddCapsuleEnds(a, b, true, contacts, count, capacity);
    if (classB == dCapsuleClass && (classA == dBoxClass || classA == dConvexClass))
        return AddCapsuleEnds(b, a, false, contacts, count, capacity);
    return count;
}
} // namespace Physics
