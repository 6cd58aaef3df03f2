/*
 * Keeps two-dimensional pixel images and their OpenGL counterparts in step. Normal and texture
 * rasters hold their pixels in memory: a write lock marks them dirty, and the next request for
 * their texture converts and uploads them. Camera rasters live in a GL texture, which a lock reads
 * back and an unlock writes out again. A sub raster is a rectangle of a top raster and uses that
 * raster's storage and GL objects. One framebuffer, re-attached at each use, serves drawing,
 * clearing, reading back and showing.
 */
#include "Platform/RenderKit/Raster.h"

#include "Platform/RenderKit/GLBackend.h"
#include "Platform/RenderKit/Internal.h"

#include <algorithm>
#include <cstring>

namespace RenderKit
{
namespace
{
// Also bounds the index arithmetic: 16384 rows of 16384 four-byte pixels come to 2^30 bytes, which
// still fits an int.
constexpr int kMaxRasterSide = 16384;

// Not owned. RasterDestroy clears it when the current raster goes, so it is not left dangling.
Raster* ourCurrent = nullptr;
GLuint ourFramebuffer = 0;

PixelFormat DefaultFormat(int depth)
{
    switch (depth)
    {
    case 8:
        return PixelFormat::LUM8;
    case 16:
        return PixelFormat::C565;
    case 24:
        return PixelFormat::C888;
    default:
        return PixelFormat::C8888;
    }
}

int DepthOf(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::LUM8:
        return 8;
    case PixelFormat::C1555:
    case PixelFormat::C565:
    case PixelFormat::C4444:
    case PixelFormat::C555:
        return 16;
    case PixelFormat::C888:
        return 24;
    default:
        return 32;
    }
}

// Moves a short channel to the top of a byte and leaves the low bits zero: 31 in five bits becomes
// 248, not 255.
std::uint8_t Widen(std::uint32_t value, int bits)
{
    return static_cast<std::uint8_t>(value << (8 - bits));
}

// Pixels are stored low byte first, so the loop starts from the last byte: 0x00, 0xFC gives
// 0xFC00. RasterClear writes in the same order.
std::uint32_t ReadPixel(const std::uint8_t* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; i--)
        value = (value << 8) | p[i];
    return value;
}

// Converts the whole top raster to RGBA bytes, so GL sees one layout whatever the raster's format.
// Even a small write through a sub raster costs a full upload and new mipmaps.
void UploadTexture(Raster* top)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(top->width) * top->height * 4);
    const int bytes = Internal::BytesPerPixel(top->depth);
    for (int y = 0; y < top->height; y++)
        for (int x = 0; x < top->width; x++)
        {
            const RGBA c =
                RasterPixelToColour(top, ReadPixel(&top->pixels[y * top->stride + x * bytes], bytes));
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * top->width + x) * 4];
            out[0] = c.red;
            out[1] = c.green;
            out[2] = c.blue;
            out[3] = c.alpha;
        }
    // The bind below changes GL's bound texture directly, so what was remembered as applied no
    // longer holds.
    Internal::ForgetAppliedStates();
    glBindTexture(GL_TEXTURE_2D, top->texture);
    // The rows are handed over without padding, so GL must not assume its default four-byte row
    // alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, top->width, top->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    top->dirty = false;
}
} // namespace

namespace Internal
{
// GL names belong to the context that made them. When the generation has changed they are zeroed
// without being deleted, since the same numbers may name other objects in the new context. Setting
// dirty makes rasters with pixels in memory upload again; a camera raster's picture is not
// recovered.
void ForgetStaleGpuObjects(Raster* top)
{
    const unsigned int generation = Backend::GetContextGeneration();
    if (top->generation == generation)
        return;
    top->texture = 0;
    top->renderbuffer = 0;
    top->dirty = true;
    top->appliedMinFilter = top->appliedMagFilter = top->appliedWrap = 0;
    top->generation = generation;
}

int BytesPerPixel(int depth)
{
    return depth / 8;
}

// Gives the GL texture of the top raster, creating it on first use and uploading pending writes.
// Returns 0 without a context, for an empty raster and for a depth buffer, so callers must test
// the result.
GLuint TextureOf(Raster* raster)
{
    Raster* top = Top(raster);
    if (!Backend::HasContext() || top->width <= 0 || top->height <= 0)
        return 0;
    ForgetStaleGpuObjects(top);
    if (top->type != RasterType::Camera && top->type != RasterType::Texture &&
        top->type != RasterType::Normal)
        return 0;
    if (!top->texture)
    {
        glGenTextures(1, &top->texture);
        Internal::ForgetAppliedStates();
        glBindTexture(GL_TEXTURE_2D, top->texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // A camera raster has no pixels in memory to upload, so storage is allocated here with
        // undefined contents until something is drawn, cleared or written.
        if (top->type == RasterType::Camera)
        {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, top->width, top->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
            top->dirty = false;
        }
        top->gpuWidth = top->width;
        top->gpuHeight = top->height;
    }
    if (top->type != RasterType::Camera && top->dirty)
        UploadTexture(top);
    return top->texture;
}

void ReleaseTargetFramebuffer()
{
    if (ourFramebuffer && Backend::HasContext())
        glDeleteFramebuffers(1, &ourFramebuffer);
    // Zeroed even without a context, so the next TargetFramebuffer call makes a new name instead
    // of reusing a dead one.
    ourFramebuffer = 0;
}

GLuint TargetFramebuffer()
{
    if (!ourFramebuffer && Backend::HasContext())
        glGenFramebuffers(1, &ourFramebuffer);
    return ourFramebuffer;
}

// Directs drawing at a camera raster, with an optional depth buffer, and limits it to the raster's
// area. On success the framebuffer stays bound and the scissor test stays on, which the caller has
// to undo as RasterClear does.
bool BindTarget(Raster* colour, Raster* depth)
{
    if (!colour || Top(colour)->type != RasterType::Camera)
        return false;
    const GLuint texture = TextureOf(colour);
    if (!texture)
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // Stays 0 when there is no usable depth buffer. Attaching 0 then detaches whatever an earlier
    // call left on the shared framebuffer.
    GLuint renderbuffer = 0;
    if (depth)
    {
        Raster* top = Top(depth);
        if (top->type == RasterType::ZBuffer && top->width > 0 && top->height > 0)
        {
            ForgetStaleGpuObjects(top);
            if (!top->renderbuffer)
            {
                glGenRenderbuffers(1, &top->renderbuffer);
                glBindRenderbuffer(GL_RENDERBUFFER, top->renderbuffer);
                glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, top->width, top->height);
            }
            // A depth buffer smaller than the colour target cannot be attached.
            if (top->width >= Top(colour)->width && top->height >= Top(colour)->height)
                renderbuffer = top->renderbuffer;
        }
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    const Rect area = RasterGetArea(colour);
    glViewport(area.x, area.y, area.w, area.h);
    // The viewport does not limit glClear but the scissor does, so clearing a sub raster leaves
    // the rest of its top raster alone.
    glEnable(GL_SCISSOR_TEST);
    glScissor(area.x, area.y, area.w, area.h);
    return true;
}
} // namespace Internal

Raster* RasterCreate(int width, int height, int depth, RasterType type, PixelFormat format)
{
    if (width < 0 || height < 0 || width > kMaxRasterSide || height > kMaxRasterSide)
        return nullptr;
    if (depth != 0 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return nullptr;
    auto* raster = new Raster;
    raster->type = type;
    if (format == PixelFormat::Default)
        format = depth == 0 ? PixelFormat::C8888 : DefaultFormat(depth);
    raster->format = format;
    raster->depth = DepthOf(format);
    // An explicit format must agree with a non-zero depth: depth 16 with C4444 passes, depth 32
    // with C565 gives null. Depth 0 accepts the format's own depth.
    if (depth != 0 && depth != raster->depth)
    {
        delete raster;
        return nullptr;
    }
    if (type == RasterType::Camera || type == RasterType::ZBuffer)
    {
        // The GPU holds these, in 32-bit colour.
        raster->format = type == RasterType::Camera ? PixelFormat::C8888 : PixelFormat::Default;
        raster->depth = 32;
    }
    raster->width = width;
    raster->height = height;
    raster->stride = width * Internal::BytesPerPixel(raster->depth);
    // Only these types keep pixels in memory, zeroed at the start. Camera rasters fill theirs just
    // for the length of a lock.
    if (type == RasterType::Normal || type == RasterType::Texture)
        raster->pixels.assign(static_cast<std::size_t>(raster->stride) * height, 0);
    return raster;
}

void RasterDestroy(Raster* raster)
{
    if (!raster)
        return;
    if (ourCurrent == raster)
        ourCurrent = nullptr;
    // Names from an earlier context are left alone, because deleting them could remove unrelated
    // objects of the present one.
    if (Backend::HasContext() && raster->generation == Backend::GetContextGeneration())
    {
        if (raster->texture)
            glDeleteTextures(1, &raster->texture);
        if (raster->renderbuffer)
            glDeleteRenderbuffers(1, &raster->renderbuffer);
    }
    delete raster;
}

// Makes sub a view of a rectangle of parent, clipped to the top raster. A refused call leaves sub
// unchanged. The view keeps a plain pointer, so the top raster must outlive it.
bool RasterSubRaster(Raster* sub, Raster* parent, const Rect& rectangle)
{
    if (!sub || !parent || sub == parent)
        return false;
    Raster* top = Internal::Top(parent);
    if (sub->type != top->type)
        return false;
    // A parent that is itself a view adds its offset, so offsets are always relative to the top
    // raster. With a top 100 wide and a parent at 20, a rectangle at 10 of width 90 starts at 30
    // and is cut to 70.
    const int x = std::clamp(rectangle.x + (parent->parent ? parent->offsetX : 0), 0, top->width);
    const int y = std::clamp(rectangle.y + (parent->parent ? parent->offsetY : 0), 0, top->height);
    sub->parent = top;
    sub->offsetX = x;
    sub->offsetY = y;
    sub->width = std::clamp(rectangle.w, 0, top->width - x);
    sub->height = std::clamp(rectangle.h, 0, top->height - y);
    sub->format = top->format;
    sub->depth = top->depth;
    sub->stride = top->stride;
    sub->pixels.clear();
    return true;
}

int RasterGetWidth(const Raster* raster)
{
    return raster->width;
}

unsigned int RasterGetGLTexture(Raster* raster)
{
    return raster ? Internal::TextureOf(raster) : 0;
}

int RasterGetHeight(const Raster* raster)
{
    return raster->height;
}

int RasterGetDepth(const Raster* raster)
{
    return raster->depth;
}

int RasterGetStride(const Raster* raster)
{
    // A locked camera raster is a packed copy of its own width, so a view must not report the
    // stride of its top raster here.
    if (raster->type == RasterType::Camera)
        return raster->width * 4;
    return raster->stride;
}

PixelFormat RasterGetFormat(const Raster* raster)
{
    return raster->format;
}

RasterType RasterGetType(const Raster* raster)
{
    return raster->type;
}

Raster* RasterGetParent(Raster* raster)
{
    return Internal::Top(raster);
}

Rect RasterGetArea(const Raster* raster)
{
    return {raster->offsetX, raster->offsetY, raster->width, raster->height};
}

// Gives a pointer to the raster's first pixel, to be walked with RasterGetStride. Each raster
// takes one lock at a time, and a second returns null. The mode must be non-zero, as zero is how
// an unlocked raster is marked.
std::uint8_t* RasterLock(Raster* raster, unsigned int mode)
{
    if (!raster || raster->lockMode != 0 || raster->type == RasterType::ZBuffer)
        return nullptr;
    Raster* top = Internal::Top(raster);
    if (raster->type == RasterType::Camera)
    {
        // Read back into the locking raster's own copy, one row of its width after another.
        raster->pixels.assign(static_cast<std::size_t>(raster->width) * raster->height * 4, 0);
        if (raster->width > 0 && raster->height > 0 && Internal::TextureOf(raster))
        {
            glBindFramebuffer(GL_FRAMEBUFFER, Internal::TargetFramebuffer());
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, top->texture, 0);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            // BGRA bytes read low byte first give alpha, red, green, blue from the top, matching
            // the C8888 pixels of RasterColourToPixel.
            glReadPixels(raster->offsetX, raster->offsetY, raster->width, raster->height, GL_BGRA,
                         GL_UNSIGNED_BYTE, raster->pixels.data());
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        raster->lockMode = mode;
        return raster->pixels.data();
    }
    raster->lockMode = mode;
    const int bytes = Internal::BytesPerPixel(top->depth);
    // A view points into the top raster's memory: at offset (2, 1), with a stride of 64 and four
    // bytes a pixel, it starts at byte 64 + 8 = 72.
    return top->pixels.data() + static_cast<std::size_t>(raster->offsetY) * top->stride +
           raster->offsetX * bytes;
}

// Ends a lock. A camera raster's changes go to its texture at once, and its copy is dropped, so
// the locked pointer is dead afterwards. Other rasters only mark the top raster dirty, which puts
// off the upload until TextureOf.
void RasterUnlock(Raster* raster)
{
    if (!raster || raster->lockMode == 0)
        return;
    Raster* top = Internal::Top(raster);
    if (raster->type == RasterType::Camera)
    {
        if ((raster->lockMode & kLockWrite) && raster->width > 0 && raster->height > 0 &&
            Internal::TextureOf(raster))
        {
            Internal::ForgetAppliedStates();
            glBindTexture(GL_TEXTURE_2D, top->texture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, raster->offsetX, raster->offsetY, raster->width, raster->height,
                            GL_BGRA, GL_UNSIGNED_BYTE, raster->pixels.data());
        }
        raster->pixels.clear();
    }
    else if (raster->lockMode & kLockWrite)
        top->dirty = true;
    raster->lockMode = 0;
}

// Packs a colour by dropping the low bits of each channel. In C565, red 255, green 128, blue 0
// gives 31 << 11 | 32 << 5 = 0xFC00; in LUM8 it gives the average, 127.
std::uint32_t RasterColourToPixel(const Raster* raster, const RGBA& c)
{
    const std::uint32_t r = c.red;
    const std::uint32_t g = c.green;
    const std::uint32_t b = c.blue;
    const std::uint32_t a = c.alpha;
    switch (raster->format)
    {
    case PixelFormat::C565:
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case PixelFormat::C555:
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelFormat::C1555:
        return ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelFormat::C4444:
        return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    case PixelFormat::LUM8:
        return (r + g + b) / 3;
    case PixelFormat::C888:
        return (r << 16) | (g << 8) | b;
    default:
        return (a << 24) | (r << 16) | (g << 8) | b;
    }
}

// Reverses RasterColourToPixel apart from the bits lost: 0xFC00 in C565 returns red 248, green
// 128, blue 0. Formats without alpha come back opaque, and the single alpha bit of C1555 becomes 0
// or 255.
RGBA RasterPixelToColour(const Raster* raster, std::uint32_t p)
{
    switch (raster->format)
    {
    case PixelFormat::C565:
        return {Widen((p >> 11) & 31, 5), Widen((p >> 5) & 63, 6), Widen(p & 31, 5), 255};
    case PixelFormat::C555:
        return {Widen((p >> 10) & 31, 5), Widen((p >> 5) & 31, 5), Widen(p & 31, 5), 255};
    case PixelFormat::C1555:
        return {Widen((p >> 10) & 31, 5), Widen((p >> 5) & 31, 5), Widen(p & 31, 5),
                static_cast<std::uint8_t>((p >> 15) & 1 ? 255 : 0)};
    case PixelFormat::C4444:
        return {Widen((p >> 8) & 15, 4), Widen((p >> 4) & 15, 4), Widen(p & 15, 4), Widen((p >> 12) & 15, 4)};
    case PixelFormat::LUM8:
        return {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p),
                255};
    case PixelFormat::C888:
        return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                static_cast<std::uint8_t>(p), 255};
    default:
        return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)};
    }
}

Raster* RasterSetCurrent(Raster* raster)
{
    Raster* previous = ourCurrent;
    ourCurrent = raster;
    return previous;
}

Raster* RasterGetCurrent()
{
    return ourCurrent;
}

// Fills the current raster with a pixel in that raster's own format, on the GPU for a camera
// raster and through a write lock otherwise. It fails if the raster is already locked in memory.
bool RasterClear(std::uint32_t pixel)
{
    Raster* raster = ourCurrent;
    if (!raster)
        return false;
    if (raster->type == RasterType::Camera)
    {
        if (!Internal::BindTarget(raster, nullptr))
            return false;
        const RGBA c = RasterPixelToColour(raster, pixel);
        glClearColor(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
        // glClear obeys the colour mask, so a mask left by earlier drawing would keep some
        // channels from being cleared.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT);
        Internal::ForgetAppliedStates();
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }
    std::uint8_t* pixels = RasterLock(raster, kLockWrite);
    if (!pixels)
        return false;
    const int bytes = Internal::BytesPerPixel(raster->depth);
    for (int y = 0; y < raster->height; y++)
        for (int x = 0; x < raster->width; x++)
            for (int i = 0; i < bytes; i++)
                pixels[y * raster->stride + x * bytes + i] = static_cast<std::uint8_t>(pixel >> (8 * i));
    RasterUnlock(raster);
    return true;
}

bool RasterShowRaster(Raster* raster, Window::Handle window, unsigned int flags)
{
    if (!raster || raster->type != RasterType::Camera || !Backend::HasContext())
        return false;
    // Presenting goes to the context's own window, so another window is refused. A null window
    // means that one.
    if (window && Backend::GetContextWindow() && window != Backend::GetContextWindow())
        return false;
    if (!Internal::TextureOf(raster))
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, Internal::TargetFramebuffer());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           Internal::Top(raster)->texture, 0);
    Backend::PresentToWindow(Internal::TargetFramebuffer(), raster->width, raster->height, (flags & 1) != 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}
} // namespace RenderKit
