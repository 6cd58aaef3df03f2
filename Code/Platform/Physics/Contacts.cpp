// The contacts of a pair, as the library finds them and mended where that leaves a resting body
// unsupported: seams of fixed meshes, capsules lying on boxes and hulls, and cylinders and
// capsules lying on meshes.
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

// The library's capsule meets a box or a hull at one point, even lying flat on it, so that it
// tips over that point and rolls away. The balls at its two ends meet the solid where it rests.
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

// Turns the normals of a fixed mesh's contacts onto the faces of the triangles they touch, when
// they lean only a little from them; returns how many contacts stay.
int TidyMeshContacts(dGeomID mesh, dGeomID other, dContactGeom* contacts, int count, int capacity)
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
    int kind = dGeomGetClass(other);
    if (kind == dSphereClass)
        return KeepDeepestPerNormal(contacts, count);
    if (kind == dCylinderClass || kind == dCapsuleClass)
        return SupportOnFaces(mesh, other, contacts, count, capacity);
    return count;
}

} // namespace

int FindContacts(dGeomID a, dGeomID b, dContactGeom* contacts, int capacity)
{
    int hull = FindHullContacts(a, b, contacts, capacity);
    if (hull >= 0)
        return hull;
    int count = dCollide(a, b, capacity, contacts, sizeof(dContactGeom));
    if (count <= 0)
        return count;
    if (IsFixedMesh(a))
        return TidyMeshContacts(a, b, contacts, count, capacity);
    if (IsFixedMesh(b))
        return TidyMeshContacts(b, a, contacts, count, capacity);
    int classA = dGeomGetClass(a);
    int classB = dGeomGetClass(b);
    if (classA == dCapsuleClass && (classB == dBoxClass || classB == dConvexClass))
        return AddCapsuleEnds(a, b, true, contacts, count, capacity);
    if (classB == dCapsuleClass && (classA == dBoxClass || classA == dConvexClass))
        return AddCapsuleEnds(b, a, false, contacts, count, capacity);
    return count;
}
} // namespace Physics
