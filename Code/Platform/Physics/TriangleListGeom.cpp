// Triangle lists collide triangle by triangle: each triangle near the other geom becomes a
// thin prism under its face, and the library's convex colliders find the contacts. Rays
// are intersected with the triangles directly.
#include "Platform/Physics/PhysicsBackend.h"
#include "Platform/Physics/PhysicsMaths.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Physics
{
namespace
{
// Stays -1 until RegisterTriangleListClass has run; afterwards it also tells one triangle list
// from other geoms during collision.
int ourClass = -1;

// The prism reaches this far below the face, at least, so that thin bodies do not tunnel.
constexpr double kMinimumDepth = 0.05;

// Valid only for geoms of this class, whose class data is a single Shape pointer written by
// CreateTriangleListGeom.
const Shape* ShapeOf(dGeomID geom)
{
    return *static_cast<const Shape**>(dGeomGetClassData(geom));
}

Pose PoseOf(dGeomID geom)
{
    dQuaternion q;
    dGeomGetQuaternion(geom, q);
    return Pose{ToVec3(dGeomGetPosition(geom)), Quat{q[0], q[1], q[2], q[3]}};
}

// Turns all eight corners of the shape's local box into the world and bounds them, as a rotated
// box can have its extremes at any corner. The result is ordered min x, max x, min y, max y, min
// z, max z.
void GetBox(dGeomID geom, dReal aabb[6])
{
    const Shape* shape = ShapeOf(geom);
    Pose pose = PoseOf(geom);
    const Vec3& low = shape->GetBoxLow();
    const Vec3& high = shape->GetBoxHigh();
    bool first = true;
    for (int corner = 0; corner < 8; corner++)
    {
        // Each bit of the corner number picks low or high on one axis: corner 5 (binary 101) is
        // high x, low y, high z.
        Vec3 local{corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z};
        Vec3 p = Add(pose.position, Rotate(pose.rotation, local));
        if (first)
        {
            aabb[0] = aabb[1] = p.x;
            aabb[2] = aabb[3] = p.y;
            aabb[4] = aabb[5] = p.z;
            first = false;
            continue;
        }
        aabb[0] = std::min(aabb[0], p.x);
        aabb[1] = std::max(aabb[1], p.x);
        aabb[2] = std::min(aabb[2], p.y);
        aabb[3] = std::max(aabb[3], p.y);
        aabb[4] = std::min(aabb[4], p.z);
        aabb[5] = std::max(aabb[5], p.z);
    }
}

// The triangles near a world sphere, in world terms.
std::vector<Triangle> Gather(dGeomID geom, const Vec3& centre, double radius)
{
    const Shape* shape = ShapeOf(geom);
    Pose pose = PoseOf(geom);
    // The source works in the list's own frame, so the centre is moved there by the inverse pose.
    // The radius needs no change, as a pose has no scale.
    Vec3 local = Rotate(Conjugate(pose.rotation), Sub(centre, pose.position));
    std::vector<Triangle> triangles(static_cast<std::size_t>(shape->GetMaxTriangles()));
    int count =
        shape->GetTriangleSource()->GetTriangles(triangles.data(), shape->GetMaxTriangles(), local, radius);
    // Clamped so that neither a negative count nor one beyond the buffer changes the vector to a
    // size the source did not fill.
    triangles.resize(static_cast<std::size_t>(std::clamp(count, 0, shape->GetMaxTriangles())));
    for (Triangle& t : triangles)
    {
        for (Vec3& corner : t.corners)
            corner = Add(pose.position, Rotate(pose.rotation, corner));
        // A normal is a direction: it turns with the list but is not moved.
        t.normal = Rotate(pose.rotation, t.normal);
    }
    return triangles;
}

int CollideRay(dGeomID list, dGeomID ray, dContactGeom* contact)
{
    dVector3 start;
    dVector3 direction;
    dGeomRayGet(ray, start, direction);
    double length = dGeomRayGetLength(ray);
    Vec3 from = ToVec3(start);
    Vec3 dir = Normalised(ToVec3(direction));
    // The sphere about the ray's midpoint with half its length as radius just encloses the whole
    // ray.
    std::vector<Triangle> triangles = Gather(list, Add(from, Scale(dir, 0.5 * length)), 0.5 * length);
    // Starting from the ray's length drops hits beyond its end; each hit then lowers the limit for
    // the triangles after it.
    double best = length;
    bool hit = false;
    Vec3 bestNormal;
    for (const Triangle& t : triangles)
    {
        Vec3 e1 = Sub(t.corners[1], t.corners[0]);
        Vec3 e2 = Sub(t.corners[2], t.corners[0]);
        Vec3 p = Cross(dir, e2);
        double det = Dot(e1, p);
        // The ray runs along the triangle's plane, or the triangle has no area; dividing by det
        // would give no usable point.
        if (std::fabs(det) < 1e-12)
            continue;
        double inverse = 1.0 / det;
        Vec3 s = Sub(from, t.corners[0]);
        // u and v weigh the triangle's second and third corners; the hit lies inside when neither
        // is negative and their sum is at most 1.
        double u = Dot(s, p) * inverse;
        if (u < 0.0 || u > 1.0)
            continue;
        Vec3 q = Cross(s, e1);
        double v = Dot(dir, q) * inverse;
        if (v < 0.0 || u + v > 1.0)
            continue;
        double distance = Dot(e2, q) * inverse;
        if (distance < 0.0 || distance > best)
            continue;
        best = distance;
        hit = true;
        Vec3 normal = Normalised(Cross(e1, e2));
        // Triangles are hit from both sides, so the normal is turned to face the ray's start.
        bestNormal = Dot(normal, dir) > 0.0 ? Scale(normal, -1.0) : normal;
    }
    if (!hit)
        return 0;
    Vec3 point = Add(from, Scale(dir, best));
    contact->pos[0] = point.x;
    contact->pos[1] = point.y;
    contact->pos[2] = point.z;
    contact->normal[0] = bestNormal.x;
    contact->normal[1] = bestNormal.y;
    contact->normal[2] = bestNormal.z;
    // For a ray the depth is the distance from its start, which Universe::SegmentQuery reads as
    // its result.
    contact->depth = best;
    contact->g1 = ray;
    contact->g2 = list;
    contact->side1 = contact->side2 = -1;
    return 1;
}

// Contacts between the geom and one triangle, made as a prism reaching depth below it.
int CollidePrism(const Triangle& t, double depth, dGeomID other, int room, dContactGeom* contacts, int skip)
{
    Vec3 v0 = t.corners[0];
    Vec3 v1 = t.corners[1];
    Vec3 v2 = t.corners[2];
    Vec3 turn = Cross(Sub(v1, v0), Sub(v2, v0));
    // A triangle without area has no normal to build the prism's planes from.
    if (Length(turn) <= 0.0)
        return 0;
    Vec3 normal = Length(t.normal) > 0.0 ? Normalised(t.normal) : Normalised(turn);
    // The corners must run anticlockwise seen from the normal's side, or the side planes worked
    // out below would point inward.
    if (Dot(turn, normal) < 0.0)
        std::swap(v1, v2);
    // The library's convex shapes hold their own origin inside: the prism is made about its
    // centre and placed there.
    Vec3 centre = Sub(Scale(Add(Add(v0, v1), v2), 1.0 / 3.0), Scale(normal, 0.5 * depth));
    const Vec3 top[3] = {v0, v1, v2};
    dReal points[18];
    for (int i = 0; i < 3; i++)
    {
        // Points 0 to 2 are the face and 3 to 5 the same corners moved down by depth, all relative
        // to the centre.
        Vec3 high = Sub(top[i], centre);
        Vec3 low = Sub(high, Scale(normal, depth));
        points[i * 3] = high.x;
        points[i * 3 + 1] = high.y;
        points[i * 3 + 2] = high.z;
        points[9 + i * 3] = low.x;
        points[9 + i * 3 + 1] = low.y;
        points[9 + i * 3 + 2] = low.z;
    }
    dReal planes[20];
    auto setPlane = [&](int index, const Vec3& n, const Vec3& p)
    {
        planes[index * 4] = n.x;
        planes[index * 4 + 1] = n.y;
        planes[index * 4 + 2] = n.z;
        // Offsets are measured from the centre like the points. For the top and the bottom both
        // come to depth / 2.
        planes[index * 4 + 3] = Dot(n, Sub(p, centre));
    };
    setPlane(0, normal, v0);
    setPlane(1, Scale(normal, -1.0), Sub(v0, Scale(normal, depth)));
    for (int i = 0; i < 3; i++)
        setPlane(2 + i, Normalised(Cross(Sub(top[(i + 1) % 3], top[i]), normal)), top[i]);
    // Corner count, then indices, for each side in the order of the planes. The bottom runs 3, 5,
    // 4 so that it too is anticlockwise seen from outside.
    static const unsigned kPolygons[] = {3, 0, 1, 2, 3, 3, 5, 4, 4, 0, 3, 4, 1, 4, 1, 4, 5, 2, 4, 2, 5, 3, 0};
    dGeomID prism = dCreateConvex(nullptr, planes, 5, points, 6, kPolygons);
    // No rotation is set, as the corners already lie along the world's axes.
    dGeomSetPosition(prism, centre.x, centre.y, centre.z);
    int count = dCollide(prism, other, room, contacts, skip);
    // Destroyed while planes and points are still in scope, because the library's convex geoms
    // refer to the caller's arrays instead of copying them.
    dGeomDestroy(prism);
    return count;
}

int CollideTriangleList(dGeomID list, dGeomID other, int flags, dContactGeom* contacts, int skip)
{
    // The library passes the room for contacts in the low 16 bits of the flags.
    int capacity = flags & 0xffff;
    if (capacity < 1)
        capacity = 1;
    int otherClass = dGeomGetClass(other);
    if (otherClass == dRayClass)
        return CollideRay(list, other, contacts);
    // Planes, other triangle lists and geoms without a body make no contact with a list.
    if (otherClass == dPlaneClass || otherClass == ourClass || !dGeomGetBody(other))
        return 0;
    dReal box[6];
    dGeomGetAABB(other, box);
    Vec3 centre{(box[0] + box[1]) * 0.5, (box[2] + box[3]) * 0.5, (box[4] + box[5]) * 0.5};
    // Half the diagonal of the other geom's bounds: 2 by 2 by 1 gives 0.5 * 3 = 1.5, a sphere that
    // encloses it.
    double radius = 0.5 * Length(Vec3{box[1] - box[0], box[3] - box[2], box[5] - box[4]});
    std::vector<Triangle> triangles = Gather(list, centre, radius);
    // The prism reaches down at least as far as this radius, so a large body that has sunk in
    // still overlaps it.
    double depth = std::max(radius, kMinimumDepth);
    int count = 0;
    for (const Triangle& t : triangles)
    {
        if (count >= capacity)
            break;
        // Contacts lie skip bytes apart, since the caller may keep them inside larger structs;
        // plain array indexing would miss them.
        auto* slot = reinterpret_cast<dContactGeom*>(reinterpret_cast<char*>(contacts) + count * skip);
        int found = CollidePrism(t, depth, other, capacity - count, slot, skip);
        for (int i = 0; i < found; i++)
        {
            auto* c = reinterpret_cast<dContactGeom*>(reinterpret_cast<char*>(slot) + i * skip);
            // The contacts still name the prism, which no longer exists, so the list takes its
            // place.
            c->g1 = list;
            c->g2 = other;
            c->side1 = c->side2 = -1;
        }
        count += found;
    }
    return count;
}

// One function serves every class of partner; CollideTriangleList sorts them out itself.
dColliderFn* GetCollider(int)
{
    return &CollideTriangleList;
}
} // namespace

// Must run before the first CreateTriangleListGeom, which needs the class number; later calls do
// nothing.
void RegisterTriangleListClass()
{
    if (ourClass >= 0)
        return;
    dGeomClass geomClass{};
    geomClass.bytes = sizeof(const Shape*);
    geomClass.collider = &GetCollider;
    geomClass.aabb = &GetBox;
    ourClass = dCreateGeomClass(&geomClass);
}

// Only the shape's address is stored, so the shape must outlive the geom.
dGeomID CreateTriangleListGeom(const Shape& shape)
{
    dGeomID geom = dCreateGeom(ourClass);
    *static_cast<const Shape**>(dGeomGetClassData(geom)) = &shape;
    return geom;
}
} // namespace Physics
