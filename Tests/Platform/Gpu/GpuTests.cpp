// The device layer's processor side: effect headers, mesh tangents, vertex ordering and
// adjacency, and the matrix helpers.
#include "Platform/Gpu/Effect.h"
#include "Platform/Gpu/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Feeds faulty effect headers to the effect parser and checks mesh and matrix routines against
// results small enough to work out by hand. Each bad header is paired with a piece of the error it
// must cause, and one parameterized test runs over the pairs. The mesh tests share a unit quad
// whose bytes are packed by hand, so its rows and the layout's offsets must agree. The layout is
// handed to the mesh by address, so each test declares the layout first and it outlives the mesh.
struct HeaderCase
{
    const char* text;
    const char* message;
};

class EffectHeaders : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(EffectHeaders, AreRefusedWithTheLineAndTheWordAtFault)
{
    std::string error;
    EXPECT_EQ(Gpu::Effect::FromText(GetParam().text, "Test.fx", error), nullptr);
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// The match is on a fragment, so a case may leave out the line number. Where it is given, lines
// count from 1: Wobble sits in the second line of its text.
INSTANTIATE_TEST_SUITE_P(
    Faults, EffectHeaders,
    testing::Values(
        HeaderCase{"technique T\n    pass P\n", "no line \"---\""},
        HeaderCase{"technique T\n    pass P Wobble=1\n---\n", "line 2: unknown render state \"Wobble=1\""},
        HeaderCase{"technique T\n    pass P ZEnable=Maybe\n---\n", "unknown value \"Maybe\" of ZEnable"},
        HeaderCase{"    pass P\n---\n", "line 1: expected \"technique NAME\""},
        HeaderCase{"technique T\n    pass P ZEnable\n---\n", "unknown render state \"ZEnable\""}));

// A quad in the x-y plane with u along x and v along y, in the batched layout.
std::unique_ptr<Gpu::Mesh> Quad(Gpu::VertexDeclaration& layout)
{
    auto mesh = std::make_unique<Gpu::Mesh>(2, 4, &layout);
    // A row is position, normal, then u and v: 8 floats or 32 bytes. The copy below steps by the
    // stride, which is 44 in TangentLayout, so each vertex's last 12 bytes, the tangent, are not
    // written here.
    const float vertices[4][8] = {{0, 0, 0, 0, 0, 1, 0, 0},
                                  {1, 0, 0, 0, 0, 1, 1, 0},
                                  {1, 1, 0, 0, 0, 1, 1, 1},
                                  {0, 1, 0, 0, 0, 1, 0, 1}};
    std::vector<std::uint8_t>& bytes = mesh->LockVertexBuffer();
    for (int v = 0; v < 4; v++)
        std::memcpy(&bytes[v * layout.GetStride()], vertices[v], sizeof vertices[v]);
    mesh->LockIndexBuffer() = {0, 1, 2, 0, 2, 3};
    mesh->Unlock();
    return mesh;
}

Gpu::VertexDeclaration TangentLayout()
{
    // Offsets must add up without gaps: 12 + 12 + 8 + 12 gives the stride of 44 that the tests
    // below use as a plain number.
    return Gpu::VertexDeclaration({{0, Gpu::DeclType::Float3, Gpu::DeclUsage::Position},
                                   {12, Gpu::DeclType::Float3, Gpu::DeclUsage::Normal},
                                   {24, Gpu::DeclType::Float2, Gpu::DeclUsage::TexCoord},
                                   {32, Gpu::DeclType::Float3, Gpu::DeclUsage::Tangent}});
}

TEST(GpuMesh, TangentsRunAlongUAndNeedEveryElement)
{
    Gpu::VertexDeclaration layout = TangentLayout();
    auto mesh = Quad(layout);
    ASSERT_TRUE(mesh->ComputeTangents());
    for (int v = 0; v < 4; v++)
    {
        float t[3];
        std::memcpy(t, &mesh->GetVertices()[v * 44 + 32], sizeof t);
        EXPECT_NEAR(t[0], 1.0f, 1e-5f);
        EXPECT_NEAR(t[1], 0.0f, 1e-5f);
        EXPECT_NEAR(t[2], 0.0f, 1e-5f);
    }
    // With positions alone there is no normal or texture coordinate to work from and no tangent to
    // write to.
    Gpu::Mesh positions(1, 3, Gpu::VertexDeclaration::FromFvf(Gpu::FvfXyz));
    EXPECT_FALSE(positions.ComputeTangents());
    mesh->LockIndexBuffer()[5] = 9;
    EXPECT_FALSE(mesh->ComputeTangents()) << "an index past the vertices";
}

TEST(GpuMesh, OrderingFollowsFirstUseAndKeepsTheTriangles)
{
    Gpu::VertexDeclaration layout = TangentLayout();
    auto mesh = Quad(layout);
    mesh->LockIndexBuffer() = {3, 2, 0, 2, 1, 0};
    const std::vector<std::uint32_t> adjacency = mesh->GenerateAdjacency(0.0f);
    // One entry per triangle edge, holding the neighbouring triangle or 0xFFFFFFFF for none.
    // Triangle 0 is 3-2-0 and triangle 1 is 2-1-0; they share edge 2-0, the second edge of the
    // first and the third edge of the second.
    EXPECT_EQ(adjacency, (std::vector<std::uint32_t>{0xFFFFFFFF, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}));
    const std::vector<std::uint8_t> before = mesh->GetVertices();
    ASSERT_TRUE(mesh->OptimizeInplace(adjacency));
    // Old vertices are first used in the order 3, 2, 0, 1 and become 0, 1, 2, 3, so the second
    // triangle 2, 1, 0 turns into 1, 3, 2.
    EXPECT_EQ(mesh->GetIndices(), (std::vector<std::uint16_t>{0, 1, 2, 1, 3, 2}));
    // New vertex 0 is old vertex 3.
    EXPECT_EQ(std::memcmp(&mesh->GetVertices()[0], &before[3 * 44], 44), 0);
    mesh->LockIndexBuffer()[0] = 40;
    EXPECT_FALSE(mesh->OptimizeInplace(adjacency));
}

TEST(GpuMatrices, InverseAndProjection)
{
    // Scales by 2, 4 and 1, with the translation 3, 5, 7 in the last row.
    const Gpu::Matrix4 m = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 3, 5, 7, 1};
    Gpu::Matrix4 inverse;
    ASSERT_TRUE(Gpu::Invert(m, inverse));
    const Gpu::Matrix4 product = Gpu::Multiply(m, inverse);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(product[i], Gpu::Identity()[i], 1e-6f) << i;
    // An all-zero matrix has determinant 0 and so no inverse.
    EXPECT_FALSE(Gpu::Invert(Gpu::Matrix4{}, inverse));

    // Depth 0 at the near plane and 1 at the far one, looking down -z.
    const Gpu::Matrix4 p = Gpu::PerspectiveOffCenterRH(-1, 1, -1, 1, 1, 10);
    for (const auto& [z, depth] : {std::pair(-1.0f, 0.0f), std::pair(-10.0f, 1.0f)})
    {
        // Depth is z over w, so the check divides before comparing.
        const Gpu::Float4 clip = Gpu::TransformPoint({0, 0, z, 1}, p);
        EXPECT_NEAR(clip[2] / clip[3], depth, 1e-6f);
    }
}
} // namespace
