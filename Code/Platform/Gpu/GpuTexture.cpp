/*
 * Keeps texture contents in main memory and hands them to OpenGL when a texture's name is first
 * asked for or its texels have changed. Constructors and Fill only write bytes; GetGLName makes
 * the name and calls the subclass's Upload while the dirty flag is set. Because the bytes stay, a
 * texture outlives its device: the generation number shows that a name belongs to an earlier one,
 * and the texture is then made anew. Render targets keep no bytes and get bare storage.
 */
#include "Platform/Gpu/Gpu.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace Gpu
{
namespace
{
struct GLFormat
{
    GLint internal;
    GLenum format;
    GLenum type;
};

// The BGRA and BGR orders match the bytes in memory, so rows go up without conversion. A8 and L8
// both become a single red channel, and SetSwizzle tells them apart when they are sampled.
GLFormat GLFormatOf(Format format)
{
    switch (format)
    {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case Format::R8G8B8:
        return {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
    case Format::A8:
    case Format::L8:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case Format::D24S8:
        return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    }
    return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
}

// Clamps first, because converting a float outside the byte's range is undefined. The fraction is
// cut off, not rounded: 0.5 gives 127.5 and so 127.
std::uint8_t ToByte(float value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

void PutTexel(std::uint8_t* out, Format format, const float (&rgba)[4])
{
    switch (format)
    {
    case Format::R8G8B8:
        out[0] = ToByte(rgba[2]);
        out[1] = ToByte(rgba[1]);
        out[2] = ToByte(rgba[0]);
        break;
    case Format::A8:
        out[0] = ToByte(rgba[3]);
        break;
    case Format::L8:
        out[0] = ToByte(rgba[0]);
        break;
    default:
        out[0] = ToByte(rgba[2]);
        out[1] = ToByte(rgba[1]);
        out[2] = ToByte(rgba[0]);
        // X8R8G8B8 has no alpha of its own, so its fourth byte is made opaque whatever the fill
        // function gave.
        out[3] = format == Format::X8R8G8B8 ? 255 : ToByte(rgba[3]);
        break;
    }
}

void SetSwizzle(GLenum target, Format format)
{
    // One-channel formats: A8 is white with the byte as alpha, L8 grey and opaque.
    if (format == Format::A8)
    {
        const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    else if (format == Format::L8)
    {
        const GLint swizzle[] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    else if (format == Format::X8R8G8B8 || format == Format::R8G8B8)
        glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_ONE);
}
} // namespace

// Sizes below 1 become 1, so code that follows must use myWidth and myHeight, not the arguments.
BaseTexture::BaseTexture(int width, int height, Format format, bool cube)
    : myWidth(std::max(width, 1)), myHeight(std::max(height, 1)), myFormat(format), myCube(cube)
{
}

BaseTexture::~BaseTexture()
{
    // A name from an earlier device may by now stand for another texture of the present one, so it
    // is deleted only while its own device lives.
    if (myName && myGeneration == Device::GetGeneration() && GetDevice())
        glDeleteTextures(1, &myName);
}

// Needs a current context. When an upload happens, the texture is left bound to the active texture
// unit, replacing what was bound there.
unsigned int BaseTexture::GetGLName()
{
    if (!myName || myGeneration != Device::GetGeneration())
    {
        glGenTextures(1, &myName);
        myGeneration = Device::GetGeneration();
        // A new name has no storage yet, even if the bytes were sent to an earlier device.
        myDirty = true;
    }
    if (myDirty)
    {
        Upload();
        myDirty = false;
    }
    return myName;
}

Texture::Texture(int width, int height, Format format, bool mipmaps)
    : BaseTexture(width, height, format, false), myMipmaps(mipmaps)
{
    myTexels.assign(static_cast<std::size_t>(myWidth) * myHeight * BytesPerTexel(format), 0);
}

Texture::~Texture() = default;

std::unique_ptr<Texture> Texture::CreateTarget(int width, int height, Format format)
{
    auto texture = std::make_unique<Texture>(width, height, format, false);
    texture->myTexels.clear();
    // Clearing alone would keep the memory the constructor allocated for the texels.
    texture->myTexels.shrink_to_fit();
    texture->myTarget = true;
    // The surface points back to the texture that owns it, so it must not be used after the
    // texture is gone.
    texture->mySurface = std::make_unique<Surface>(texture.get(), format == Format::D24S8);
    return texture;
}

// Not for a target, whose texel array CreateTarget has emptied.
void Texture::Fill(void (*fill)(float u, float v, float (&rgba)[4]))
{
    const int bytes = BytesPerTexel(myFormat);
    for (int y = 0; y < myHeight; y++)
        for (int x = 0; x < myWidth; x++)
        {
            float rgba[4] = {0, 0, 0, 1};
            // The half texel gives the centre: at width 4, u runs 0.125, 0.375, 0.625, 0.875. The
            // colour starts as opaque black, so a function may leave out what it does not need.
            fill((x + 0.5f) / myWidth, (y + 0.5f) / myHeight, rgba);
            PutTexel(&myTexels[(static_cast<std::size_t>(y) * myWidth + x) * bytes], myFormat, rgba);
        }
    myDirty = true;
}

void Texture::Upload()
{
    const GLFormat f = GLFormatOf(myFormat);
    glBindTexture(GL_TEXTURE_2D, myName);
    // Rows are tightly packed. With OpenGL's default alignment of 4, a row of five R8G8B8 texels,
    // 15 bytes, would be read as 16 and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, f.internal, myWidth, myHeight, 0, f.format, f.type,
                 myTarget ? nullptr : myTexels.data());
    SetSwizzle(GL_TEXTURE_2D, myFormat);
    const bool mipmaps = myMipmaps && !myTarget;
    if (mipmaps)
        glGenerateMipmap(GL_TEXTURE_2D);
    // The filter must fit the levels that exist: OpenGL's default expects a mipmap chain, and a
    // texture without one would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, myTarget ? GL_NEAREST : GL_LINEAR);
    // Clamping keeps filtering at a target's edge from mixing in texels of the opposite edge.
    const GLint wrap = myTarget ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

CubeTexture::CubeTexture(int edge, void (*fill)(float x, float y, float z, float (&rgba)[4]))
    : BaseTexture(edge, edge, Format::X8R8G8B8, true)
{
    // Face order +x, -x, +y, -y, +z, -z; s and t run across each face as OpenGL samples it.
    for (int face = 0; face < 6; face++)
    {
        std::vector<std::uint8_t>& texels = myFaces[face];
        texels.resize(static_cast<std::size_t>(myWidth) * myWidth * 4);
        for (int y = 0; y < myWidth; y++)
            for (int x = 0; x < myWidth; x++)
            {
                // Maps texel centres to -1..1: with an edge of 4, x = 0 gives -0.75 and x = 3
                // gives 0.75.
                const float s = 2.0f * (x + 0.5f) / myWidth - 1.0f;
                const float t = 2.0f * (y + 0.5f) / myWidth - 1.0f;
                float d[3] = {0, 0, 0};
                switch (face)
                {
                case 0:
                    d[0] = 1;
                    d[1] = -t;
                    d[2] = -s;
                    break;
                case 1:
                    d[0] = -1;
                    d[1] = -t;
                    d[2] = s;
                    break;
                case 2:
                    d[0] = s;
                    d[1] = 1;
                    d[2] = t;
                    break;
                case 3:
                    d[0] = s;
                    d[1] = -1;
                    d[2] = -t;
                    break;
                case 4:
                    d[0] = s;
                    d[1] = -t;
                    d[2] = 1;
                    break;
                default:
                    d[0] = -s;
                    d[1] = -t;
                    d[2] = -1;
                    break;
                }
                float rgba[4] = {0, 0, 0, 1};
                // The direction is not of unit length. At the first texel of face 0 with an edge
                // of 4 it is (1, 0.75, 0.75), about 1.46 long, so a function that needs a unit
                // vector must normalise it.
                fill(d[0], d[1], d[2], rgba);
                PutTexel(&texels[(static_cast<std::size_t>(y) * myWidth + x) * 4], Format::X8R8G8B8, rgba);
            }
    }
}

// The face constants are consecutive, in the order the constructor filled the faces. No swizzle is
// needed, as PutTexel stored 255 for alpha.
void CubeTexture::Upload()
{
    glBindTexture(GL_TEXTURE_CUBE_MAP, myName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int face = 0; face < 6; face++)
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, myWidth, myWidth, 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, myFaces[face].data());
    glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}
} // namespace Gpu
