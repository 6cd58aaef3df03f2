// The shape builders: the lathe and the shapes of revolution built on it, the box and the
// blob with its cached lathe cube.
#include "Core/Geometry/Quatn.h"
#include "Core/RWVisual/VisualMesh.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
// Every angle of the builders uses this single-precision value.
constexpr float kPi = 3.1415927f;

Vector Normalised(Vector v)
{
    v.Normalise();
    return v;
}

Vector Crossed(const Vector& a, const Vector& b)
{
    Vector c;
    c.Cross(a, b);
    return c;
}
} // namespace

// Turns the profile about the axis: ring i fills vertices i * n to i * n + n - 1, so neighbouring
// rings can be joined strip by strip. Sweep counts in turns, 1 for a closed shape and 0.5 for half
// of one. The shortest of the three arrays sets n, and too little input leaves the mesh empty.
void VisualMesh::MakeLathe(const std::vector<Vector>& points, const std::vector<Vector>& normals,
                           const std::vector<float>& vs, int segments, const Vector& axis, int faces,
                           float sweep)
{
    myVertices.clear();
    myNormals.clear();
    myTangents.clear();
    myUVs.clear();
    myIndices.clear();
    const std::size_t n = std::min({points.size(), normals.size(), vs.size()});
    // A lathe needs two rings: the angle step divides by the segments less one.
    if (n == 0 || segments < 2)
        return;
    const auto rings = static_cast<std::size_t>(segments);
    myVertices.resize(n * rings);
    myNormals.resize(n * rings);
    myTangents.resize(n * rings);
    myUVs.resize(n * rings);
    const float last = static_cast<float>(segments - 1);
    for (std::size_t i = 0; i < rings; ++i)
    {
        Quatn q;
        q.FromAxisAngle(axis, 2.0f * kPi * sweep * static_cast<float>(i) / last);
        for (std::size_t j = 0; j < n; ++j)
        {
            const std::size_t k = i * n + j;
            // A full turn copies the first ring's positions, so that rounding in the rotation
            // cannot leave a gap at the seam. The two rings stay separate because their texture
            // coordinates differ.
            if (i == rings - 1 && sweep > 0.99f)
                myVertices[k] = myVertices[j];
            else
                myVertices[k] = Vector(points[j]).Rotate(q);
            Vector normal = Vector(normals[j]).Rotate(q);
            normal.Normalise();
            myNormals[k] = normal;
            myTangents[k] = Normalised(Crossed(normal, axis));
            // A vertex with x exactly 0 has its u shifted by half a segment: with 5 segments, ring
            // 1 gets 0.875 instead of 0.75.
            const float h = myVertices[k].x == 0.0f ? 0.5f : 0.0f;
            myUVs[k].u = 1.0f - (static_cast<float>(i) - h) / last;
            myUVs[k].v = vs[j];
        }
    }
    myIndices.reserve(((faces & 3) == 3 ? 2 : 1) * (6 * n - 6) * (rings - 1));
    for (std::size_t r = 0; r + 1 < rings; ++r)
    {
        const auto a = static_cast<std::int32_t>(r * n);
        const auto b = static_cast<std::int32_t>((r + 1) * n);
        for (std::size_t jj = 0; jj + 1 < n; ++jj)
        {
            // A profile repeats a point to make a hard edge, one normal for each copy; the strip
            // between the copies has no area.
            if (points[jj] == points[jj + 1])
                continue;
            const auto j = static_cast<std::int32_t>(jj);
            // Bit 1 winds the two triangles one way and bit 2 the other, so 3 gives both sides on
            // the same vertices and normals.
            if (faces & 1)
                myIndices.insert(myIndices.end(), {a + j, a + j + 1, b + j + 1, b + j + 1, b + j, a + j});
            if (faces & 2)
                myIndices.insert(myIndices.end(), {a + j, b + j + 1, a + j + 1, b + j + 1, a + j, b + j});
        }
    }
}

void VisualMesh::MakeSphere(float radius, int faces)
{
    const int n = radius > 2.4f ? 20 : 10;
    const int segments = radius > 2.4f ? 33 : 14;
    std::vector<Vector> points;
    std::vector<float> vs;
    for (int k = 0; k < n; ++k)
    {
        const float alpha = static_cast<float>(k) * kPi / static_cast<float>(n - 1);
        points.emplace_back(std::sin(alpha) * radius, -std::cos(alpha) * radius, 0.0f);
        vs.push_back(1.0f - static_cast<float>(k) / static_cast<float>(n - 1));
    }
    // The profile is centred on the origin, so each point also serves as its own normal once the
    // lathe has normalised it.
    MakeLathe(points, points, vs, segments, Vector(0.0f, 1.0f, 0.0f), faces, 1.0f);
}

// Sweeps a pole-to-pole half circle through half a turn, so the flat cut of the half ball contains
// the Y axis.
void VisualMesh::MakeHemisphere(float radius, int faces)
{
    std::vector<Vector> points;
    std::vector<float> vs;
    for (int k = 0; k <= 64; ++k)
    {
        const float alpha = static_cast<float>(k) * kPi / 64.0f;
        points.emplace_back(-std::sin(alpha) * radius, -std::cos(alpha) * radius, 0.0f);
        vs.push_back(1.0f - static_cast<float>(k) / 64.0f);
    }
    MakeLathe(points, points, vs, 17, Vector(0.0f, 1.0f, 0.0f), faces, 0.5f);
    // Tiles the texture 16 times each way: u steps by 1 from ring to ring, v by 0.25 from point to
    // point.
    for (VisualUV& uv : myUVs)
    {
        uv.u *= 16.0f;
        uv.v *= 16.0f;
    }
}

void VisualMesh::MakeCylinder(float radiusTop, float radiusBottom, float length, int segments, int faces)
{
    const float h = length / 2.0f;
    // Perpendicular to the slanted side, whose profile moves by radiusBottom - radiusTop in x
    // while it falls by length in z.
    const Vector side = Normalised(Vector(length, 0.0f, radiusBottom - radiusTop));
    const Vector up(0.0f, 0.0f, 1.0f);
    const Vector down(0.0f, 0.0f, -1.0f);
    const std::vector<Vector> points{{0.0f, 0.0f, h},          {radiusTop, 0.0f, h},     {radiusTop, 0.0f, h},
                                     {radiusBottom, 0.0f, -h}, {radiusBottom, 0.0f, -h}, {0.0f, 0.0f, -h}};
    const std::vector<Vector> normals{up, up, side, side, down, down};
    const std::vector<float> vs{0.0f, 0.0f, 0.0f, length / (2.0f * (radiusTop + radiusBottom)), 1.0f, 1.0f};
    MakeLathe(points, normals, vs, segments, down, faces, 1.0f);
    for (std::size_t k = 0; k < myVertices.size(); ++k)
    {
        // Cap normals lie along the axis, where the lathe's cross product has no direction, so the
        // tangent is set here. The caps are mapped flat in units of the top radius: with radii 1
        // and 2, the bottom cap spans -2 to 2.
        if (std::fabs(myNormals[k].z) > 0.9f)
        {
            myUVs[k].u = myVertices[k].x / radiusTop;
            myUVs[k].v = myVertices[k].y / radiusTop;
            myTangents[k] = Vector(0.0f, 1.0f, 0.0f);
        }
    }
}

void VisualMesh::MakeCapsule(float radius, float length, int steps, int faces)
{
    const int m = steps;
    std::vector<Vector> points;
    std::vector<Vector> normals;
    std::vector<float> vs;
    // A quarter circle needs two points at least.
    if (m >= 2)
    {
        // The upper quarter circle takes the first m points and the lower part the other m - 1: 3
        // steps give 0, 45 and 90 degrees above, 135 and 180 below. The side is the strip between
        // points m - 1 and m.
        for (int i = 0; i <= 2 * m - 2; ++i)
        {
            const float alpha = (kPi / 2.0f) * static_cast<float>(i) / static_cast<float>(m - 1);
            const float centre = i < m ? length / 2.0f : -length / 2.0f;
            points.emplace_back(std::sin(alpha) * radius, 0.0f, std::cos(alpha) * radius + centre);
            normals.emplace_back(std::sin(alpha), 0.0f, std::cos(alpha));
            const float along = static_cast<float>(i) / static_cast<float>(2 * m - 1);
            vs.push_back(i < m ? 1.0f - along : along + length / radius);
        }
    }
    // Steps is the ring count too; below 2 the profile is empty and so is the mesh.
    MakeLathe(points, normals, vs, m, Vector(0.0f, 0.0f, -1.0f), faces, 1.0f);
}

void VisualMesh::MakeBox(float x, float y, float z)
{
    struct Face
    {
        Vector n, a, b;
    };
    // In each row a cross b equals n, which makes the triangles below wind the same way about
    // their outward normal; a changed row must keep this. The corners span -1 to 1, hence the half
    // sizes given to Scale.
    static const Face kFaces[6] = {
        {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},    {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},
    };
    static const VisualUV kUVs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    myVertices.clear();
    myNormals.clear();
    myTangents.clear();
    myUVs.clear();
    myIndices.clear();
    // Every visual box is made here: its arrays are sized once rather than grown face by face.
    myVertices.reserve(24);
    myNormals.reserve(24);
    myTangents.reserve(24);
    myUVs.reserve(24);
    myIndices.reserve(36);
    for (int f = 0; f < 6; ++f)
    {
        const Face& face = kFaces[f];
        myVertices.insert(myVertices.end(), {face.n - face.a - face.b, face.n + face.a - face.b,
                                             face.n + face.a + face.b, face.n - face.a + face.b});
        for (int k = 0; k < 4; ++k)
        {
            myNormals.push_back(face.n);
            myTangents.push_back(face.a);
            myUVs.push_back(kUVs[k]);
        }
        const std::int32_t base = 4 * f;
        myIndices.insert(myIndices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    Scale(x / 2.0f, y / 2.0f, z / 2.0f);
}

// Halves the curve at its middle until depth runs out. Each final piece adds its first three
// control points and leaves its end to the next piece, so the caller must add the very last point.
// Depth 1 gives 6 points, and each further level doubles them.
void VisualMesh::SubdivideBezier(const Vector& a, const Vector& b, const Vector& c, const Vector& d,
                                 int depth, std::vector<Vector>& points)
{
    if (depth < 1)
    {
        points.insert(points.end(), {a, b, c});
        return;
    }
    const Vector ab = (a + b) * 0.5f;
    const Vector bc = (b + c) * 0.5f;
    const Vector cd = (c + d) * 0.5f;
    const Vector abc = (ab + bc) * 0.5f;
    const Vector bcd = (bc + cd) * 0.5f;
    const Vector m = (abc + bcd) * 0.5f;
    SubdivideBezier(a, ab, abc, m, depth - 1, points);
    SubdivideBezier(m, bcd, cd, d, depth - 1, points);
}

const VisualMesh& VisualMesh::GetLatheCube(int profileLength, int segments)
{
    // Keyed by the profile length alone: a filled cube is returned as first made. References stay
    // valid while other lengths are added.
    static std::map<int, VisualMesh> ourCubes;
    VisualMesh& cube = ourCubes[profileLength];
    if (!cube.myVertices.empty())
        return cube;
    const int q = profileLength / 4;
    const int r = profileLength - 2 * q;
    // Each face of the profile needs a point and the side two.
    if (q < 1 || r < 2)
        return cube;
    // The profile runs out along the bottom, up the side and back along the top: a length of 8
    // gives 2, 4 and 2 points.
    std::vector<Vector> points;
    std::vector<float> vs;
    for (int i = 0; i < q; ++i)
        points.emplace_back(0.0f, -0.5f * static_cast<float>(i) / static_cast<float>(q), -0.5f);
    for (int i = 0; i < r; ++i)
        points.emplace_back(0.0f, -0.5f, static_cast<float>(i) / static_cast<float>(r - 1) - 0.5f);
    for (int i = 1; i <= q; ++i)
        points.emplace_back(0.0f, 0.5f * static_cast<float>(i) / static_cast<float>(q) - 0.5f, 0.5f);
    for (int i = 0; i < profileLength; ++i)
        vs.push_back(static_cast<float>(i) / static_cast<float>(profileLength - 1));
    cube.MakeLathe(points, points, vs, segments, Vector(0.0f, 0.0f, 1.0f), 2, 1.0f);
    for (Vector& v : cube.myVertices)
    {
        const float rho = std::sqrt(v.x * v.x + v.y * v.y);
        if (rho > 0.0f)
        {
            // Pushes each circle out to a square by dividing by the larger coordinate, which
            // cannot be 0 here. At radius 0.5 a point on the diagonal, about (0.354, 0.354), moves
            // to (0.5, 0.5), while one on an axis stays.
            const float t = std::fabs(v.y) >= std::fabs(v.x) ? std::fabs(rho / v.y) : std::fabs(rho / v.x);
            v.x *= t;
            v.y *= t;
        }
    }
    return cube;
}

void VisualMesh::MakeBlob(float lowerBulge, float upperBulge, int depth, float flatness, float asymmetry,
                          float cubosity)
{
    depth = std::clamp(depth, 0, kMaxBlobDepth);
    const float f = std::clamp(flatness, 0.01f, 0.99f);
    const Vector p0(0.0f, 0.0f, -0.5f);
    const Vector p1(0.0f, -lowerBulge, -0.5f);
    const Vector p2(0.0f, -upperBulge, 0.5f);
    const Vector p3(0.0f, 0.0f, 0.5f);
    std::vector<Vector> c;
    SubdivideBezier(p0, p1, p2, p3, 1, c);
    const Vector d = c[2] - c[3];
    std::vector<Vector> profile;
    // The two halves are pulled apart along the tangent at the midpoint c[3], leaving a straight
    // stretch between them. With flatness 0.5 the lower half ends at c[2] and the upper one starts
    // at c[4].
    SubdivideBezier(p0, c[1], c[2] + f * d, c[3] + 2.0f * f * d, depth - 1, profile);
    profile.push_back(c[3] + 2.0f * f * d);
    SubdivideBezier(c[3] - 2.0f * f * d, c[4] - f * d, c[5], p3, depth - 1, profile);
    profile.push_back(p3);

    float smallest = 0.0f;
    for (const Vector& p : profile)
        smallest = std::min(smallest, p.y);
    // With no bulge at all every point lies on the axis and there is nothing to scale.
    if (smallest != 0.0f)
    {
        // Brings the widest point to y = -0.5: a smallest of -0.25 doubles every y.
        for (Vector& p : profile)
            p.y *= -0.5f / smallest;
    }

    std::vector<float> vs(profile.size(), 0.0f);
    double total = 0.0;
    for (std::size_t i = 1; i < profile.size(); ++i)
        total += (profile[i] - profile[i - 1]).Length();
    for (std::size_t i = 1; i < profile.size(); ++i)
    {
        const double step = total > 0.0 ? (profile[i] - profile[i - 1]).Length() / total : 0.0;
        vs[i] = vs[i - 1] + static_cast<float>(step);
    }

    // Depth 3 gives 17 rings of 26 points; each level more nearly quadruples the vertices.
    const int segments = (1 << (depth + 1)) + 1;
    MakeLathe(profile, profile, vs, segments, Vector(0.0f, 0.0f, 1.0f), 2, 1.0f);

    if (cubosity > 0.0f)
    {
        const VisualMesh& cube = GetLatheCube(static_cast<int>(profile.size()), segments);
        const float widest = std::max(lowerBulge, upperBulge);
        // The blend pairs vertices by index, so it needs equal counts.
        if (cube.myVertices.size() == myVertices.size())
        {
            for (std::size_t k = 0; k < myVertices.size(); ++k)
            {
                const Vector& cv = cube.myVertices[k];
                // Tapers the cube like the bulges: with 0.2 below and 0.4 above, s is 0.5 at z =
                // -0.5 and 1 at z = 0.5.
                const float s =
                    widest != 0.0f
                        ? ((upperBulge - lowerBulge) * cv.z + (lowerBulge + upperBulge) / 2.0f) / widest
                        : 1.0f;
                myVertices[k] =
                    myVertices[k] * (1.0f - cubosity) + Vector(cv.x * s, cv.y * s, cv.z) * cubosity;
            }
        }
    }

    // Flattens only the half with negative y: 0.5 moves -0.4 to -0.2. The cap keeps that half from
    // collapsing onto the plane y = 0.
    const float squash = std::min(asymmetry, 0.99f);
    for (Vector& v : myVertices)
    {
        if (v.y < 0.0f)
            v.y *= 1.0f - squash;
    }
}
