/*
 * Checks the binary stream form of blueprints and meshes, and the mesh's scaling and area
 * arithmetic. The helpers write an object into a string and read it back, so a test can count the
 * bytes, cut them short or patch them at a known offset. Sizes and offsets are written out as sums
 * of field sizes, which pins the order and width of the fields: a change to the layout breaks
 * these sums even when writer and reader still agree with each other.
 */
#include "Core/File/IOInterface.h"
#include "Core/RWVisual/VisualBlueprint.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace
{
std::string WriteBlueprint(const VisualBlueprint& blueprint)
{
    std::ostringstream out;
    OBinaryStreamAdapter stream(out);
    VisualBlueprint::Write(stream, blueprint);
    return out.str();
}

VisualBlueprint ReadBlueprint(const std::string& bytes)
{
    std::istringstream in(bytes);
    IBinaryStreamAdapter stream(in);
    VisualBlueprint blueprint;
    VisualBlueprint::Read(stream, blueprint);
    return blueprint;
}

std::string WriteMesh(const VisualMesh& mesh)
{
    std::ostringstream out;
    OBinaryStreamAdapter stream(out);
    VisualMesh::Write(stream, mesh);
    return out.str();
}

// Fills a mesh given by the caller instead of returning a new one, so that tests can see what a
// read, or a refused read, does to a mesh that already holds data.
void ReadMesh(const std::string& bytes, VisualMesh& mesh)
{
    std::istringstream in(bytes);
    IBinaryStreamAdapter stream(in);
    VisualMesh::Read(stream, mesh);
}

// A right triangle with both short sides 1. Each vertex has a normal, a tangent and a UV; the
// tangents are there to show that the stream leaves them out.
VisualMesh Triangle()
{
    VisualMesh mesh;
    mesh.myVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.myNormals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.myTangents = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    mesh.myUVs = {{0, 0}, {1, 0}, {0, 1}};
    mesh.myIndices = {0, 1, 2};
    return mesh;
}
} // namespace

TEST(VisualBlueprint, DefaultsSurviveTheStreamIn135Bytes)
{
    VisualBlueprint original;
    original.SetPosition(Vector(1, 2, 3));
    original.SetShape(kShapeBox);
    original.SetRadius(0.75f);
    const std::string bytes = WriteBlueprint(original);
    // In stream order: position 12, orientation 16, shape 4, dimensions 12, radius 4, mesh file
    // length 4, scale 12, texture option 1, two texture name lengths 8, four mesh counts 16,
    // wireframe 1, divisions 4, four shape factors 16, colour 16, flags 4, shadow radius 4,
    // visible 1.
    EXPECT_EQ(bytes.size(), 135u);

    const VisualBlueprint back = ReadBlueprint(bytes);
    EXPECT_EQ(back.GetPosition(), Vector(1, 2, 3));
    EXPECT_EQ(back.GetShape(), 1u);
    EXPECT_EQ(back.GetRadius(), 0.75f);
    EXPECT_EQ(back.GetOrientation(), Quatn(1, 0, 0, 0));
    EXPECT_EQ(back.GetDimensions(), Vector(1, 1, 1));
    EXPECT_EQ(back.GetScale(), Vector(1, 1, 1));
    EXPECT_EQ(back.GetBias(), 0.5f);
    EXPECT_EQ(back.GetFlatness(), 0.0f);
    EXPECT_EQ(back.GetAsymmetry(), 0.0f);
    EXPECT_EQ(back.GetCubosity(), 0.0f);
    for (float c : back.myColour)
        EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(back.myFlags, 0u);
    EXPECT_EQ(back.myShadowRadius, 0.0f);
    EXPECT_TRUE(back.myVisible);
    EXPECT_TRUE(back.GetMeshFile().empty());
    EXPECT_TRUE(back.GetTexture().empty());
    EXPECT_TRUE(back.GetMesh().myVertices.empty());
}

TEST(VisualBlueprint, EveryFieldRoundTripsInItsPlace)
{
    VisualBlueprint b;
    b.SetPosition(Vector(-1, 0.5f, 7));
    b.SetOrientation(Quatn(0.5f, 0.5f, -0.5f, 0.5f));
    b.SetShape(kShapeHull);
    b.SetDimensions(Vector(2, 3, 4));
    b.SetRadius(9);
    b.SetMeshFile("Models/crate.dff");
    b.SetScale(Vector(1, 2, 3));
    b.SetTextureOption(true);
    b.SetTexture("wood");
    b.SetTextureMask("woodmask");
    b.SetMesh(Triangle());
    b.SetWireframe(true);
    b.SetDivisions(12);
    b.SetBias(0.25f);
    b.SetFlatness(0.1f);
    b.SetAsymmetry(0.2f);
    b.SetCubosity(0.3f);
    b.myFlags = 0x4803;
    const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::memcpy(b.myColour, colour, sizeof colour);
    b.myShadowRadius = 1.5f;
    b.myVisible = false;

    const std::string bytes = WriteBlueprint(b);
    // Strings and the mesh on top of the fixed part.
    EXPECT_EQ(bytes.size(), 135u + 16 + 4 + 8 + (3 * 32 + 3 * 4));
    // The colour comes before the flags in the stream.
    float streamedRed = 0;
    // Counted back from the end: visible flag 1, shadow radius 4, flags 4, colour 16, so red
    // starts at 271 - 25 = 246. That offset is not aligned for a float, hence the memcpy.
    std::memcpy(&streamedRed, bytes.data() + bytes.size() - 1 - 4 - 4 - 16, 4);
    EXPECT_EQ(streamedRed, 0.1f);

    const VisualBlueprint back = ReadBlueprint(bytes);
    EXPECT_EQ(back.GetPosition(), b.GetPosition());
    EXPECT_EQ(back.GetOrientation(), b.GetOrientation());
    EXPECT_EQ(back.GetShape(), b.GetShape());
    EXPECT_EQ(back.GetDimensions(), b.GetDimensions());
    EXPECT_EQ(back.GetRadius(), b.GetRadius());
    EXPECT_EQ(back.GetMeshFile(), b.GetMeshFile());
    EXPECT_EQ(back.GetScale(), b.GetScale());
    EXPECT_EQ(back.GetTextureOption(), true);
    EXPECT_EQ(back.GetTexture(), "wood");
    EXPECT_EQ(back.GetTextureMask(), "woodmask");
    EXPECT_EQ(back.GetMesh().myVertices, b.GetMesh().myVertices);
    EXPECT_EQ(back.GetMesh().myIndices, b.GetMesh().myIndices);
    EXPECT_EQ(back.GetWireframe(), true);
    EXPECT_EQ(back.GetDivisions(), 12);
    EXPECT_EQ(back.GetBias(), 0.25f);
    EXPECT_EQ(back.GetFlatness(), 0.1f);
    EXPECT_EQ(back.GetAsymmetry(), 0.2f);
    EXPECT_EQ(back.GetCubosity(), 0.3f);
    EXPECT_EQ(back.myFlags, 0x4803u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back.myColour[i], colour[i]);
    EXPECT_EQ(back.myShadowRadius, 1.5f);
    EXPECT_FALSE(back.myVisible);
}

TEST(VisualMesh, StreamCarriesAllButTheTangents)
{
    const VisualMesh original = Triangle();
    const std::string bytes = WriteMesh(original);
    // Four counts of 4 bytes, then 96 bytes of vertex data and 12 of indices: 124. Tangents would
    // have added 36.
    EXPECT_EQ(bytes.size(), 16u + 32 * 3 + 4 * 3);

    VisualMesh fresh;
    ReadMesh(bytes, fresh);
    EXPECT_EQ(fresh.myVertices, original.myVertices);
    EXPECT_EQ(fresh.myNormals, original.myNormals);
    EXPECT_EQ(fresh.myUVs, original.myUVs);
    EXPECT_EQ(fresh.myIndices, original.myIndices);
    EXPECT_TRUE(fresh.myTangents.empty());

    // A mesh that held more keeps exactly what was streamed (and its own tangents).
    VisualMesh used;
    used.MakeBox(1, 1, 1);
    ReadMesh(bytes, used);
    EXPECT_EQ(used.myVertices, original.myVertices);
    EXPECT_EQ(used.myNormals.size(), 3u);
    EXPECT_EQ(used.myUVs.size(), 3u);
    EXPECT_EQ(used.myIndices, original.myIndices);
    // The box's 24 tangents stay beside only 3 vertices. After reading into a used mesh, the
    // tangent count need not match the vertex count.
    EXPECT_EQ(used.myTangents.size(), 24u);
}

TEST(VisualMesh, DamagedStreamsAreRefusedNamingWhatEnded)
{
    const std::string whole = WriteMesh(Triangle());
    std::string huge = whole;
    // A vertex count of four thousand million with three vertices behind it.
    huge[0] = huge[1] = huge[2] = huge[3] = '\xff';
    struct Case
    {
        std::string bytes;
        const char* message;
    };
    // Each count stands right before its own array. The third case keeps the vertex count (4),
    // three vertices (36) and 2 bytes of the normal count, so it is the normals that are named.
    // The last case cuts into the final index.
    const Case cases[] = {
        {"", "Visual stream ends early in the mesh vertices"},
        {huge, "Visual stream ends early in the mesh vertices"},
        {whole.substr(0, 4 + 36 + 2), "Visual stream ends early in the mesh normals"},
        {whole.substr(0, whole.size() - 1), "Visual stream ends early in the mesh indices"},
    };
    for (const Case& c : cases)
    {
        VisualMesh target = Triangle();
        // The fourth vertex tells the target from the streamed mesh, which has three. In the later
        // cases the vertices themselves are read in full, so a reader that stored them before the
        // failure would leave 3 here.
        target.myVertices.push_back(Vector(5, 5, 5));
        EXPECT_EQ(Testing::MessageOf([&] { ReadMesh(c.bytes, target); }), c.message);
        // A refused stream leaves the mesh as it was.
        EXPECT_EQ(target.myVertices.size(), 4u);
    }
}

TEST(VisualBlueprint, ShortStreamsAreRefusedNamingTheField)
{
    VisualBlueprint b;
    b.SetTexture("stone");
    const std::string whole = WriteBlueprint(b);
    struct Case
    {
        std::size_t keep;
        const char* message;
    };
    // Position and orientation take 28 bytes, so 30 ends inside the shape. The third sum reaches
    // the texture length at 65, passes its 4 bytes and keeps only "st" of "stone". The last case
    // lacks just the final byte, the visible flag.
    const Case cases[] = {
        {0, "Visual stream ends early in the blueprint position"},
        {30, "Visual stream ends early in the blueprint shape"},
        {12 + 16 + 4 + 12 + 4 + 4 + 12 + 1 + 4 + 2, "Visual stream ends early in the blueprint texture"},
        {whole.size() - 1, "Visual stream ends early in the blueprint visible flag"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Testing::MessageOf([&] { ReadBlueprint(whole.substr(0, c.keep)); }), c.message) << c.keep;

    // A string length far beyond the input is refused, not allocated.
    std::string longName = whole;
    const std::size_t meshFileLength = 12 + 16 + 4 + 12 + 4;
    // The length starts at byte 48 with its lowest byte first, so byte 51 is the highest one. The
    // empty name's length of 0 becomes 0x7f000000, over two thousand million.
    longName[meshFileLength + 3] = '\x7f';
    EXPECT_EQ(Testing::MessageOf([&] { ReadBlueprint(longName); }),
              "Visual stream ends early in the blueprint mesh file");
}

TEST(VisualMesh, ScaleTreatsNormalsByTheInverseAndTangentsByTheScale)
{
    // Makes (r, r, 0) a vector of length one, halfway between the x and y axes.
    const float r = 1.0f / std::sqrt(2.0f);
    VisualMesh mesh;
    mesh.myVertices = {{1, 2, 3}};
    mesh.myNormals = {{r, r, 0}};
    mesh.myTangents = {{r, r, 0}};
    mesh.myUVs = {{0.25f, 0.5f}};
    mesh.Scale(2, 1, 1);
    EXPECT_EQ(mesh.myVertices[0], Vector(2, 2, 3));
    // Stretching x by 2 halves the normal's x and doubles the tangent's x, so the directions
    // become (0.5, 1, 0) and (2, 1, 0). The true argument brings them to length one, about (0.447,
    // 0.894) and (0.894, 0.447). A normal scaled like a tangent would no longer stand upright on
    // the stretched surface.
    const Vector n = Vector(0.5f, 1, 0, true);
    const Vector t = Vector(2, 1, 0, true);
    EXPECT_NEAR(mesh.myNormals[0].x, n.x, 1e-6);
    EXPECT_NEAR(mesh.myNormals[0].y, n.y, 1e-6);
    EXPECT_NEAR(mesh.myTangents[0].x, t.x, 1e-6);
    EXPECT_NEAR(mesh.myTangents[0].y, t.y, 1e-6);
    EXPECT_EQ(mesh.myUVs[0], (VisualUV{0.25f, 0.5f}));

    VisualMesh flat;
    flat.myVertices = {{1, 2, 3}};
    flat.myNormals = {{r, r, 0}};
    // A scale of 0 has no inverse. The vertices are flattened, but the normal must stay as it was
    // instead of becoming infinite or not a number.
    flat.Scale(0, 1, 1);
    EXPECT_EQ(flat.myVertices[0], Vector(0, 2, 3));
    EXPECT_EQ(flat.myNormals[0], Vector(r, r, 0));
}

TEST(VisualMesh, TriangleAreaIsTwiceTheGeometricAreaOfWholeTriangles)
{
    VisualMesh mesh = Triangle();
    // The sum is the length of the cross product of two edges, here 1 * 1, without the halving
    // that would give the true area of 0.5.
    EXPECT_DOUBLE_EQ(mesh.GetTriangleArea(), 1.0);
    // Two indices do not make a whole triangle and count for nothing.
    mesh.myIndices = {0, 1};
    EXPECT_DOUBLE_EQ(mesh.GetTriangleArea(), 0.0);
    // Away from the origin the sum of the three cross products still measures the edges.
    mesh.myVertices = {{5, 5, 5}, {7, 5, 5}, {5, 8, 5}};
    // The edges from the first vertex are 2 and 3 long at a right angle, which gives 6. The
    // trailing 2 and 1 are an incomplete triple and add nothing.
    mesh.myIndices = {0, 1, 2, 2, 1};
    EXPECT_NEAR(mesh.GetTriangleArea(), 6.0, 1e-5);
    // Indices past the vertices are no triangle.
    mesh.myIndices = {0, 1, 9};
    EXPECT_DOUBLE_EQ(mesh.GetTriangleArea(), 0.0);
}
