/*
 * Builds collision shapes and works out their volume, centroid and inertia at unit density.
 * Cylinders and convex point sets go through qhull; its triangles are turned to face outward and
 * kept as points, faces, planes and polygon lists. A convex hull is then either recognised as a
 * box or given a mesh. Boxes, spheres and capsules have closed formulas, hulls are summed from
 * tetrahedra, and an aggregate combines its members' results. The hull sums rely on the outward
 * turn of the faces, since an inward one would make the volume negative.
 */
#include "Platform/Physics/BoxHull.h"
#include "Platform/Physics/PhysicsFailure.h"
#include "Platform/Physics/PhysicsMaths.h"

#include <libqhull_r/qhull_ra.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace Physics
{
namespace
{
// Sides of the polygonal prism that stands for a cylinder.
constexpr int kCylinderSides = 24;

// qhull reports its errors as text on a stream; a memory stream keeps them for the message.
class HullMessages
{
public:
    HullMessages() : myStream(open_memstream(&myText, &mySize)) {}
    ~HullMessages()
    {
        // Closing comes before freeing: until then the stream may still write to the buffer or
        // move it, and the buffer is left to the caller to free.
        if (myStream)
            std::fclose(myStream);
        std::free(myText);
    }
    // A copy would close the same stream and free the same buffer a second time.
    HullMessages(const HullMessages&) = delete;
    HullMessages& operator=(const HullMessages&) = delete;

    std::FILE* Get() const { return myStream; }
    std::string Text()
    {
        if (!myStream)
            return "";
        // myText and mySize are only brought up to date by a flush or a close.
        std::fflush(myStream);
        std::string text = myText ? std::string(myText, mySize) : "";
        // qhull's reports run over many lines; the first is enough for an exception text.
        std::size_t end = text.find('\n');
        return end == std::string::npos ? text : text.substr(0, end);
    }

private:
    // These two must stay declared above myStream: members are initialised in this order, and
    // their initialisers would otherwise wipe what open_memstream had stored.
    char* myText = nullptr;
    std::size_t mySize = 0;
    std::FILE* myStream;
};

// Runs qhull over the points with the given options; false with the message on failure.
bool RunHull(const std::vector<Vec3>& points, const char* options, std::vector<Vec3>& hullPoints,
             std::vector<std::vector<unsigned>>& faces, std::string& message)
{
    // qhull takes one flat x, y, z array and keeps pointing into it, so the array has to live
    // until the hull is freed. The False passed below tells qhull that the array is not its own to
    // free.
    std::vector<coordT> coordinates;
    coordinates.reserve(points.size() * 3);
    for (const Vec3& p : points)
    {
        coordinates.push_back(p.x);
        coordinates.push_back(p.y);
        coordinates.push_back(p.z);
    }
    HullMessages messages;
    qhT hull;
    qhT* qh = &hull;
    QHULL_LIB_CHECK
    qh_zero(qh, messages.Get());
    char command[64];
    std::snprintf(command, sizeof(command), "qhull %s", options);
    int exitCode = qh_new_qhull(qh, 3, static_cast<int>(points.size()), coordinates.data(), False, command,
                                nullptr, messages.Get());
    if (exitCode == 0)
    {
        // Maps an input point to its place in hullPoints, -1 while unseen, so that points inside
        // the hull are dropped and shared corners are stored once. If the first facet names points
        // 7, 2 and 9, they become hull points 0, 1 and 2.
        std::vector<int> remap(points.size(), -1);
        facetT* facet;
        FORALLfacets
        {
            std::vector<unsigned> face;
            vertexT* vertex;
            vertexT** vertexp;
            FOREACHvertex_(facet->vertices)
            {
                int id = qh_pointid(qh, vertex->point);
                if (id < 0 || id >= static_cast<int>(points.size()))
                    continue;
                if (remap[id] < 0)
                {
                    remap[id] = static_cast<int>(hullPoints.size());
                    hullPoints.push_back(points[id]);
                }
                face.push_back(static_cast<unsigned>(remap[id]));
            }
            if (face.size() != 3)
                continue;
            Vec3 normal{facet->normal[0], facet->normal[1], facet->normal[2]};
            Vec3 turn = Cross(Sub(hullPoints[face[1]], hullPoints[face[0]]),
                              Sub(hullPoints[face[2]], hullPoints[face[0]]));
            if (Dot(turn, normal) < 0.0)
                std::swap(face[1], face[2]);
            faces.push_back(face);
        }
    }
    else
    {
        message = messages.Text();
    }
    // Runs after success and failure alike: first qhull's long memory blocks, then its short ones.
    // The results were copied out before.
    qh_freeqhull(qh, !qh_ALL);
    int curlong = 0;
    int totlong = 0;
    qh_memfreeshort(qh, &curlong, &totlong);
    // A run that ends well but yields no triangle counts as a failure too.
    return exitCode == 0 && !faces.empty();
}

void AddScaled(double out[3][3], const double in[3][3], double factor)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[i][j] += in[i][j] * factor;
}

// Volume, centroid and inertia about the centroid of a closed triangulated surface at unit
// density, by tetrahedra from the origin.
void PolyhedronMass(const std::vector<Vec3>& points, const std::vector<std::vector<unsigned>>& faces,
                    double& volume, Vec3& centroid, double inertia[3][3])
{
    // Gathers the integrals of x*x, x*y and so on over the body, about the origin.
    double covariance[3][3] = {};
    double sum[3] = {};
    volume = 0.0;
    for (const std::vector<unsigned>& face : faces)
    {
        // Splits a face into a fan of triangles from its first corner: three corners give one,
        // five would give three.
        for (std::size_t k = 1; k + 1 < face.size(); k++)
        {
            const Vec3& a = points[face[0]];
            const Vec3& b = points[face[k]];
            const Vec3& c = points[face[k + 1]];
            // The volume is signed: faces turned away from the origin add, faces turned towards it
            // subtract, so the origin may lie outside the body. Corners (1,0,0), (0,1,0), (0,0,1)
            // give 1/6.
            double v = Dot(a, Cross(b, c)) / 6.0;
            volume += v;
            Vec3 s = Add(Add(a, b), c);
            // The tetrahedron's fourth corner is the origin, so its centroid is s / 4.
            sum[0] += v * s.x / 4.0;
            sum[1] += v * s.y / 4.0;
            sum[2] += v * s.z / 4.0;
            // For a tetrahedron with a corner at the origin, the integral of x_i * x_j is v / 20
            // times the products summed over the other corners and over their sum s. With the
            // corners (1,0,0), (0,1,0), (0,0,1), entry [0][0] is 1/120 * (1 + 1) = 1/60.
            const double* vertices[4] = {&a.x, &b.x, &c.x, &s.x};
            for (const double* p : vertices)
                for (int i = 0; i < 3; i++)
                    for (int j = 0; j < 3; j++)
                        covariance[i][j] += v / 20.0 * p[i] * p[j];
        }
    }
    // A flat or inward-turned surface gives all zeros, which also keeps the division below from a
    // zero volume.
    if (volume <= 0.0)
    {
        volume = 0.0;
        centroid = Vec3{};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                inertia[i][j] = 0.0;
        return;
    }
    centroid = Vec3{sum[0] / volume, sum[1] / volume, sum[2] / volume};
    const double c[3] = {centroid.x, centroid.y, centroid.z};
    double trace = covariance[0][0] + covariance[1][1] + covariance[2][2];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
        {
            // Inertia about the origin, from which the parallel-axis term is taken to move it to
            // the centroid. A cube spanning 0 to 2 on each axis has volume 8 and trace 32: 32 -
            // 32/3 - 8 * (3 - 1) = 16/3, as the box formula gives.
            double about = (i == j ? trace : 0.0) - covariance[i][j];
            double shift = volume * ((i == j ? Dot(centroid, centroid) : 0.0) - c[i] * c[j]);
            inertia[i][j] = about - shift;
        }
}
} // namespace

std::unique_ptr<Shape> Shape::MakeNull()
{
    return std::unique_ptr<Shape>(new Shape(Kind::Null));
}

// The edges are full lengths, not halves; the volume is their plain product.
std::unique_ptr<Shape> Shape::MakeBox(const Vec3& edges)
{
    std::unique_ptr<Shape> shape(new Shape(Kind::Box));
    shape->mySize = edges;
    return shape;
}

std::unique_ptr<Shape> Shape::MakeSphere(double radius)
{
    std::unique_ptr<Shape> shape(new Shape(Kind::Sphere));
    shape->mySize = Vec3{radius, radius, radius};
    return shape;
}

std::unique_ptr<Shape> Shape::MakePlane()
{
    return std::unique_ptr<Shape>(new Shape(Kind::Plane));
}

// The cylinder stands along z, centred on the origin, as a hull of 48 points. They lie on the true
// circle, so the prism is inscribed and holds about 98.9% of the round cylinder's volume; its mass
// properties are the prism's.
std::unique_ptr<Shape> Shape::MakeCylinder(double radius, double height)
{
    std::unique_ptr<Shape> shape(new Shape(Kind::Cylinder));
    shape->mySize = Vec3{radius, radius, height};
    std::vector<Vec3> points;
    for (int i = 0; i < kCylinderSides; i++)
    {
        double angle = 2.0 * std::numbers::pi * i / kCylinderSides;
        for (double z : {-0.5 * height, 0.5 * height})
            points.push_back(Vec3{radius * std::cos(angle), radius * std::sin(angle), z});
    }
    shape->BuildHull(points);
    return shape;
}

// The length is that of the straight part along z, without the caps: end to end the capsule
// measures length + 2 * radius.
std::unique_ptr<Shape> Shape::MakeCapsule(double radius, double length)
{
    std::unique_ptr<Shape> shape(new Shape(Kind::Capsule));
    shape->mySize = Vec3{radius, radius, length};
    return shape;
}

std::unique_ptr<Shape> Shape::MakeConvex(const std::vector<Vec3>& points)
{
    std::unique_ptr<Shape> shape(new Shape(Kind::Convex));
    shape->BuildHull(points);
    BoxForm box;
    // The kind stays Convex even for a box, so mass properties still come from the hull. Only a
    // hull that is no box gets a mesh.
    if (FindBoxForm(shape->myPoints, shape->myFaces, box))
    {
        shape->myIsBox = true;
        shape->myBoxEdges = box.myEdges;
        shape->myBoxPlacement = box.myPlacement;
    }
    else
    {
        shape->BuildMesh();
    }
    return shape;
}

std::unique_ptr<Shape> Shape::MakeAggregate(const std::vector<std::pair<const Shape*, Pose>>& members)
{
    // Every member is checked before the first is copied. Refusing aggregates as members keeps the
    // nesting one level deep.
    for (const auto& member : members)
    {
        if (!member.first || member.first->myKind == Kind::Aggregate)
            Physics::Fail("Physics: an aggregate member must be a shape of its own");
    }
    std::unique_ptr<Shape> shape(new Shape(Kind::Aggregate));
    // Copies, so that the aggregate does not depend on its members' lives.
    for (const auto& member : members)
    {
        shape->myOwnedMembers.push_back(std::make_shared<Shape>(*member.first));
        // The raw pointer refers to the copy that myOwnedMembers keeps alive, so the two lists
        // must change together.
        shape->myMembers.emplace_back(shape->myOwnedMembers.back().get(), member.second);
    }
    return shape;
}

void Shape::BuildHull(const std::vector<Vec3>& points)
{
    // Checked ahead of qhull, so that a NaN or infinity is reported as such and not as some
    // geometric error.
    for (const Vec3& p : points)
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            Physics::Fail("Physics: a convex hull point is not a finite number");
    }
    if (points.size() < 4)
        Physics::Fail("Physics: a convex hull needs at least 4 points, got %zu", points.size());
    std::string message;
    // Nearly flat point sets are widened a little ("QJ") rather than refused.
    if (!RunHull(points, "Qt", myPoints, myFaces, message))
    {
        // RunHull appends to its outputs, and a failed run may have left points there that would
        // shift the second run's indices.
        myPoints.clear();
        myFaces.clear();
        std::string joggled;
        // If both runs fail, the first one's message is reported, as it describes the points as
        // they were given.
        if (!RunHull(points, "QJ Qt", myPoints, myFaces, joggled))
            Physics::Fail("Physics: cannot build a convex hull of %zu points: %s", points.size(),
                          message.c_str());
    }
    for (const std::vector<unsigned>& face : myFaces)
    {
        Vec3 normal = Normalised(
            Cross(Sub(myPoints[face[1]], myPoints[face[0]]), Sub(myPoints[face[2]], myPoints[face[0]])));
        // Each plane is a unit outward normal and its offset along it: a face at z = 2 looking up
        // is stored as 0, 0, 1, 2.
        myPlanes.insert(myPlanes.end(), {normal.x, normal.y, normal.z, Dot(normal, myPoints[face[0]])});
        // The polygon list holds a corner count followed by that many point indices, such as 3, 0,
        // 1, 2, face after face.
        myPolygons.push_back(static_cast<unsigned>(face.size()));
        myPolygons.insert(myPolygons.end(), face.begin(), face.end());
    }
}

// At unit density volume and mass are the same number, so the inertia has to be scaled by the real
// density. It is taken about the centroid, along the shape's own axes.
MassProperties Shape::GetMassProperties() const
{
    MassProperties result;
    double volume = 0.0;
    Vec3 centroid;
    double inertia[3][3] = {};
    switch (myKind)
    {
    case Kind::Box:
        volume = mySize.x * mySize.y * mySize.z;
        inertia[0][0] = volume / 12.0 * (mySize.y * mySize.y + mySize.z * mySize.z);
        inertia[1][1] = volume / 12.0 * (mySize.x * mySize.x + mySize.z * mySize.z);
        inertia[2][2] = volume / 12.0 * (mySize.x * mySize.x + mySize.y * mySize.y);
        break;
    case Kind::Sphere:
    {
        double r = mySize.x;
        volume = 4.0 / 3.0 * std::numbers::pi * r * r * r;
        inertia[0][0] = inertia[1][1] = inertia[2][2] = 0.4 * volume * r * r;
        break;
    }
    case Kind::Capsule:
    {
        double r = mySize.x;
        double l = mySize.z;
        double cylinder = std::numbers::pi * r * r * l;
        double caps = 4.0 / 3.0 * std::numbers::pi * r * r * r;
        volume = cylinder + caps;
        // Two half balls whose centres sit at the ends of the cylinder.
        double axial = cylinder * r * r / 2.0 + caps * 0.4 * r * r;
        // A half ball's centroid lies 3r/8 beyond its flat side, which, moved out by l/2, gives
        // the terms l*l/4 and 3rl/8. At l = 0 only the ball's 0.4 * r * r is left.
        double across =
            cylinder * (3.0 * r * r + l * l) / 12.0 + caps * (0.4 * r * r + l * l / 4.0 + 3.0 * r * l / 8.0);
        inertia[0][0] = inertia[1][1] = across;
        inertia[2][2] = axial;
        break;
    }
    case Kind::Cylinder:
    case Kind::Convex:
        PolyhedronMass(myPoints, myFaces, volume, centroid, inertia);
        break;
    case Kind::Aggregate:
    {
        // Two passes are needed, as the inertias can only be moved once the common centroid is
        // known. Two unit cubes at x = -1 and x = 1 give volume 2, centroid 0 and an inertia about
        // y of 2 * (1/6 + 1) = 7/3. Overlapping members count their shared volume twice.
        std::vector<std::pair<MassProperties, Pose>> parts;
        for (const auto& member : myMembers)
        {
            MassProperties part = member.first->GetMassProperties();
            volume += part.volume;
            Vec3 c = Add(member.second.position, Rotate(member.second.rotation, part.centroid));
            centroid = Add(centroid, Scale(c, part.volume));
            parts.push_back({part, member.second});
        }
        // With no members, or only ones without volume, everything stays zero.
        if (volume <= 0.0)
            break;
        centroid = Scale(centroid, 1.0 / volume);
        for (auto& [part, pose] : parts)
        {
            double turned[3][3];
            RotateTensor(pose.rotation, part.inertia, turned);
            Vec3 c = Sub(Add(pose.position, Rotate(pose.rotation, part.centroid)), centroid);
            double shift[3][3];
            ParallelAxis(c, part.volume, shift);
            AddScaled(inertia, turned, 1.0);
            AddScaled(inertia, shift, 1.0);
        }
        break;
    }
    // These kinds have no volume to weigh and report zeros.
    case Kind::Null:
    case Kind::Plane:
    case Kind::TriangleMesh:
    case Kind::HeightGrid:
        break;
    }
    result.volume = volume;
    result.centroid = centroid;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            result.inertia[i][j] = inertia[i][j];
    return result;
}
} // namespace Physics
