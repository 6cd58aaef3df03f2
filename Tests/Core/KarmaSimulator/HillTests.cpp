// Bodies set down just over hills, of a height field or of a soup of the same triangles, over
// their cells' vertices, edges and faces, on a hill's top and on its side, stepped as a world
// steps them: a contact the hills report lies on their surface or under it, never in the air
// above it, and the bodies never gain energy (the triangles bend at their edges, and a support
// taken from one triangle's plane past its edge holds a body over the next one in the air and
// pushes it out of ground it does not touch).
#include "Core/KarmaSimulator/HeightField.h"
#include "Core/KarmaSimulator/Polysoup.h"
#include "PhysicsTestSupport.h"
#include "RandomScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using PhysicsTesting::kWorldStep;
using PhysicsTesting::WorldTest;

namespace
{
constexpr int kCount = 41;
constexpr float kSpacing = 1.5f;
constexpr float kCorner = -30.0f;

struct Place
{
    const char* myName;
    // In whole cells from the field's corner.
    float myI;
    float myJ;
};

// A hill's top is the vertex (11, 14), where sin(11 * 0.7) and cos(14 * 0.9) are both near 1;
// the cell (13, 10) lies on a hill's side.
const Place kPlaces[] = {{"top_vertex", 11, 14},          {"top_edge_x", 11.5f, 14},
                         {"top_edge_z", 11, 14.5f},       {"top_diagonal", 11.5f, 14.5f},
                         {"top_face", 11.3f, 14.7f},      {"side_vertex", 13, 10},
                         {"side_edge_x", 13.5f, 10},      {"side_edge_z", 13, 10.5f},
                         {"side_diagonal", 13.5f, 10.5f}, {"side_face", 13.7f, 10.2f}};
const char* const kShapes[] = {"cylinder", "capsule", "box", "sphere"};

// The hills' heights at the grid's vertices, and between them on the plane of the triangle under
// the place: each cell is split on its diagonal from (i, j) to (i + 1, j + 1), as a field's are.
float VertexHeight(int i, int j)
{
    return static_cast<float>(1.0 + 0.35 * std::sin(i * 0.7) * std::cos(j * 0.9));
}

float HillHeight(const Vector& p)
{
    float fi = (p.x - kCorner) / kSpacing;
    float fj = (p.z - kCorner) / kSpacing;
    int i = static_cast<int>(std::floor(fi));
    int j = static_cast<int>(std::floor(fj));
    float u = fi - i;
    float w = fj - j;
    float h00 = VertexHeight(i, j);
    float h11 = VertexHeight(i + 1, j + 1);
    if (w >= u)
        return h00 + w * (VertexHeight(i, j + 1) - h00) + u * (h11 - VertexHeight(i, j + 1));
    return h00 + u * (VertexHeight(i + 1, j) - h00) + w * (h11 - VertexHeight(i + 1, j));
}
} // namespace

// Shape, place, turn about y and ground: a height field, or a soup of the same triangles.
class Hills : public WorldTest,
              public ::testing::WithParamInterface<std::tuple<const char*, Place, float, const char*>>
{
protected:
    GCPtr<ContactObject> MakeHills(const std::string& kind)
    {
        if (kind == "field")
        {
            GCPtr<HeightField> field(new HeightField(mySimulator.get(), kCount, kCount, kCorner, 0, kCorner,
                                                     10, kSpacing, kSpacing, "", 1, 1));
            for (int j = 0; j < kCount; j++)
                for (int i = 0; i < kCount; i++)
                    field->Set(i, j, VertexHeight(i, j));
            field->ComputeNormals();
            return field;
        }
        std::vector<Vector> vertices;
        std::vector<int> indices;
        for (int j = 0; j < kCount; j++)
            for (int i = 0; i < kCount; i++)
                vertices.emplace_back(kCorner + i * kSpacing, VertexHeight(i, j), kCorner + j * kSpacing);
        for (int j = 0; j + 1 < kCount; j++)
        {
            for (int i = 0; i + 1 < kCount; i++)
            {
                // Counter-clockwise seen from above, so that the solid side is below.
                int a = j * kCount + i;
                int c = a + kCount;
                indices.insert(indices.end(), {a, c, c + 1, a, c + 1, a + 1});
            }
        }
        return GCPtr<ContactObject>(
            new Polysoup(mySimulator.get(), Vector(1, 1, 1), Vector(), Quatn(), vertices, indices));
    }

    // The highest the hills rise within the distance of the point.
    static float HighestNear(const Vector& at, float reach)
    {
        float highest = -1e30f;
        for (float dx = -reach; dx <= reach; dx += 0.05f)
            for (float dz = -reach; dz <= reach; dz += 0.05f)
                highest = std::max(highest, HillHeight(at + Vector(dx, 0, dz)));
        return highest;
    }
};

TEST_P(Hills, ABodySetDownOverThemGainsNothingAndTouchesThemWhereItRests)
{
    auto [shape, place, yaw, ground] = GetParam();
    GCPtr<ContactObject> hills = MakeHills(ground);
    Vector at(kCorner + place.myI * kSpacing, 0, kCorner + place.myJ * kSpacing);
    // A lying cylinder and capsule 1.36 across and 1.58 long, a 1.2 by 0.8 by 1.6 box and a ball
    // 1.2 across, each with its lowest point 0.01 over the highest ground under it.
    std::string kind = shape;
    float half = kind == "box" ? 0.4f : (kind == "sphere" ? 0.6f : 0.68f);
    float reach = kind == "sphere" ? 0.6f : 1.2f;
    Vector centre = at + Vector(0, HighestNear(at, reach) + half + 0.01f, 0);
    Quatn turn(std::cos(yaw / 2), 0, std::sin(yaw / 2), 0);
    double density = 1.0;
    GCPtr<Body> body;
    if (kind == "box")
        body = GCPtr<Body>(
            new Body(mySimulator.get(), true, Vector(1.2f, 0.8f, 1.6f), centre, turn, kGeometryBox, density));
    else if (kind == "sphere")
        body = GCPtr<Body>(
            new Body(mySimulator.get(), true, Vector(0.6f, 0, 0), centre, turn, kGeometrySphere, density));
    else
        body = GCPtr<Body>(new Body(mySimulator.get(), true, Vector(1.36f, 0, 1.58f), centre, turn,
                                    kind == "cylinder" ? kGeometryCylinder : kGeometryCapsule, density));
    RandomScenes::HighestOverGround contacts(&HillHeight, -kCorner - 0.5f);
    contacts.SetObject(hills);
    double mass = body->GetMass();
    auto energy = [&]
    {
        Vector v = body->GetLinearVelocity();
        return mass * (0.5 * v.Dot(v) + 150.0 * body->GetPosition().y);
    };
    double start = energy();
    double most = start;
    bool finite = true;
    for (int i = 0; i < 400; i++)
    {
        Run(1, kWorldStep);
        Vector p = body->GetPosition();
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        most = std::max(most, energy());
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(contacts.myCount, 0) << "no contact with the hills";
    // A contact on the surface lies on it to the contact layer's thousandth.
    EXPECT_LT(contacts.myHighest, 0.002f) << "a contact in the air over the hills";
    // Set down with nothing turning, a body's motion along its path and its height can only lose
    // what its rolling and sliding take; a rise of two thousandths of a unit is none.
    EXPECT_LT((most - start) / (mass * 150.0), 0.002) << "energy grew by " << most - start;
}

std::string HillCaseName(const ::testing::TestParamInfo<Hills::ParamType>& info)
{
    float yaw = std::get<2>(info.param);
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).myName +
           (yaw == 0.0f ? "_along" : "_turned");
}

INSTANTIATE_TEST_SUITE_P(ShapesOverAFieldsVerticesEdgesAndFaces, Hills,
                         ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::ValuesIn(kPlaces),
                                            ::testing::Values(0.0f, 0.6f), ::testing::Values("field")),
                         HillCaseName);
// A soup's triangles carry a lying cylinder or capsule as the field's do; the ball and the box meet
// them by the library's own tests.
INSTANTIATE_TEST_SUITE_P(LyingShapesOverASoupsVerticesEdgesAndFaces, Hills,
                         ::testing::Combine(::testing::Values("cylinder", "capsule"),
                                            ::testing::ValuesIn(kPlaces), ::testing::Values(0.0f, 0.6f),
                                            ::testing::Values("soup")),
                         HillCaseName);
