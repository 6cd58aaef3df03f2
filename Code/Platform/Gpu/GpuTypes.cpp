/*
 * Row-by-row 4x4 matrix arithmetic, bit copies of floats, vertex layouts and figures for texture
 * formats. Points are row vectors on the left of a matrix, so Multiply(a, b) gives the matrix that
 * applies a first and b second, and a translation sits in elements 12 to 14. The functions keep no
 * state except FromFvf, which stores the declarations it builds and gives the same pointer again
 * for the same code.
 */
#include "Platform/Gpu/Gpu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace Gpu
{
Matrix4 Identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix4 Multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out{};
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += a[row * 4 + k] * b[k * 4 + column];
            out[row * 4 + column] = sum;
        }
    return out;
}

Float4 TransformPoint(const Float4& point, const Matrix4& m)
{
    Float4 out{};
    for (int column = 0; column < 4; column++)
        out[column] = point[0] * m[column] + point[1] * m[4 + column] + point[2] * m[8 + column] +
                      point[3] * m[12 + column];
    return out;
}

// Returns false and leaves out untouched when a column has no usable pivot. The result is written
// only after the elimination, so out may be the same matrix as m.
bool Invert(const Matrix4& m, Matrix4& out)
{
    // Gauss-Jordan elimination with partial pivoting on [m | I].
    double a[4][8];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 8; c++)
            a[r][c] = c < 4 ? m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; c++)
    {
        // Candidates start at row c because the rows above already hold finished columns. Dividing
        // by the largest one limits the growth of rounding errors.
        int pivot = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-30)
            return false;
        std::swap(a[c], a[pivot]);
        const double scale = 1.0 / a[c][c];
        for (double& value : a[c])
            value *= scale;
        for (int r = 0; r < 4; r++)
            if (r != c)
            {
                const double factor = a[r][c];
                for (int k = 0; k < 8; k++)
                    a[r][k] -= factor * a[c][k];
            }
    }
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out[r * 4 + c] = static_cast<float>(a[r][c + 4]);
    return true;
}

// Maps view depth -zn to 0 and -zf to 1 after the division by w. With zn 1 and zf 3, m[10] and
// m[14] are both -1.5: z -1 gives 0 over w 1, and z -3 gives 3 over w 3.
Matrix4 PerspectiveOffCenterRH(float l, float r, float b, float t, float zn, float zf)
{
    Matrix4 m{};
    m[0] = 2.0f * zn / (r - l);
    m[5] = 2.0f * zn / (t - b);
    m[8] = (l + r) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = zf / (zn - zf);
    m[11] = -1.0f;
    m[14] = zn * zf / (zn - zf);
    return m;
}

std::uint32_t FloatBits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float BitsFloat(std::uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

namespace
{
int SizeOf(DeclType type)
{
    switch (type)
    {
    case DeclType::Float2:
        return 8;
    case DeclType::Float3:
        return 12;
    case DeclType::Float4:
        return 16;
    case DeclType::Colour:
        return 4;
    }
    return 0;
}
} // namespace

VertexDeclaration::VertexDeclaration(std::vector<VertexElement> elements) : myElements(std::move(elements))
{
    // The stride is the furthest end of an element, so gaps count and the order is free: a Float3
    // at 0 and a Float2 at 16 give 24.
    for (const VertexElement& element : myElements)
        myStride = std::max(myStride, element.offset + SizeOf(element.type));
}

// Packs the elements in the order tested below: position, diffuse and texture coordinates lie at
// 0, 12 and 16, with stride 24. The map owns the result, so callers must not delete it.
VertexDeclaration* VertexDeclaration::FromFvf(std::uint32_t fvf)
{
    static std::map<std::uint32_t, std::unique_ptr<VertexDeclaration>> ourByFvf;
    auto& slot = ourByFvf[fvf];
    if (!slot)
    {
        std::vector<VertexElement> elements;
        int offset = 0;
        if (fvf & FvfXyzRhw)
        {
            elements.push_back({offset, DeclType::Float4, DeclUsage::PositionT});
            offset += 16;
        }
        else if (fvf & FvfXyz)
        {
            elements.push_back({offset, DeclType::Float3, DeclUsage::Position});
            offset += 12;
        }
        if (fvf & FvfNormal)
        {
            elements.push_back({offset, DeclType::Float3, DeclUsage::Normal});
            offset += 12;
        }
        if (fvf & FvfDiffuse)
        {
            elements.push_back({offset, DeclType::Colour, DeclUsage::Colour});
            offset += 4;
        }
        if (fvf & FvfTex1)
            elements.push_back({offset, DeclType::Float2, DeclUsage::TexCoord});
        slot = std::make_unique<VertexDeclaration>(std::move(elements));
        slot->myFvf = fvf;
    }
    return slot.get();
}

int FormatNumber(Format format)
{
    switch (format)
    {
    case Format::R8G8B8:
        return 20;
    case Format::A8R8G8B8:
        return 21;
    case Format::X8R8G8B8:
        return 22;
    case Format::A8:
        return 28;
    case Format::L8:
        return 50;
    case Format::D24S8:
        return 75;
    }
    return 0;
}

int BytesPerTexel(Format format)
{
    switch (format)
    {
    case Format::R8G8B8:
        return 3;
    case Format::A8:
    case Format::L8:
        return 1;
    default:
        return 4;
    }
}
} // namespace Gpu
