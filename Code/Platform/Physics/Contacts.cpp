// The contacts of a pair, as the library finds them and mended where that leaves a resting body
// unsupported: seams of fixed meshes and capsules lying on boxes.
#include "Platform/Physics/PhysicsBackend.h"
#include "Platform/Physics/PhysicsMaths.h"

#include <cmath>
#include <initializer_list>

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

// Turns the normals of a fixed mesh's contacts onto the faces of the triangles they touch, when
// they lean only a little from them; returns how many contacts stay.
int TidyMeshContacts(dGeomID mesh, dGeomID other, dContactGeom* contacts, int count)
{
    for (int i = 0; i < count; i++)
    {
        dContactGeom& c = contacts[i];
        int triangle = c.g1 == mesh ? c.side1 : c.side2;
        if (triangle < 0 || triangle >= dGeomTriMeshGetTriangleCount(mesh))
            continue;
        dVector3 corners[3];
        dGeomTriMeshGetTriangle(mesh, triangle, &corners[0], &corners[1], &corners[2]);
        Vec3 a = ToVec3(corners[0]);
        Vec3 face = Cross(Sub(ToVec3(corners[1]), a), Sub(ToVec3(corners[2]), a));
        double length = Length(face);
        if (!(length > 0.0))
            continue;
        face = Scale(face, 1.0 / length);
        double lean = Dot(ToVec3(c.normal), face);
        if (std::fabs(lean) < kSeamNormalCosine)
            continue;
        if (lean < 0.0)
            face = Scale(face, -1.0);
        c.normal[0] = face.x;
        c.normal[1] = face.y;
        c.normal[2] = face.z;
    }
    return dGeomGetClass(other) == dSphereClass ? KeepDeepestPerNormal(contacts, count) : count;
}

// The library's capsule meets a box at one point, even lying flat on it, so that it tips over
// that point and rolls away. The balls at its two ends meet the box where it rests.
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
    dGeomSphereSetRadius(ourBall, radius);
    for (double side : {-0.5, 0.5})
    {
        if (count >= capacity)
            break;
        Vec3 end = Add(ToVec3(centre), Scale(axis, side * length));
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
} // namespace

int FindContacts(dGeomID a, dGeomID b, dContactGeom* contacts, int capacity)
{
    int count = dCollide(a, b, capacity, contacts, sizeof(dContactGeom));
    if (count <= 0)
        return count;
    if (IsFixedMesh(a))
        return TidyMeshContacts(a, b, contacts, count);
    if (IsFixedMesh(b))
        return TidyMeshContacts(b, a, contacts, count);
    int classA = dGeomGetClass(a);
    int classB = dGeomGetClass(b);
    if (classA == dCapsuleClass && classB == dBoxClass)
        return AddCapsuleEnds(a, b, true, contacts, count, capacity);
    if (classB == dCapsuleClass && classA == dBoxClass)
        return AddCapsuleEnds(b, a, false, contacts, count, capacity);
    return count;
}
} // namespace Physics
