/*
 * Checks rasters held in memory, with no engine started: how colours are packed into pixel values,
 * which sizes and formats are refused, how a sub-raster shares its parent's bytes, and how a clear
 * fills them. Pixels are reached only between a lock and its unlock, and a raster holds one lock
 * at a time. RasterClear takes no raster but works on the current one, which is shared state, so
 * the test that sets it puts the previous one back.
 */
#include "Platform/RenderKit/Raster.h"

#include <gtest/gtest.h>

using namespace RenderKit;

TEST(Raster, PixelFormatsPackAndUnpackTheirChannels)
{
    struct Case
    {
        PixelFormat format;
        int depth;
        RGBA colour;
        // The colours use only bits that their format keeps, so they survive the round trip. In
        // C565, 0x08 >> 3 = 1, 0x04 >> 2 = 1 and 0x10 >> 3 = 2. Unpacking leaves the dropped low
        // bits zero: 31 comes back as 0xF8, not 0xFF. Formats without alpha give 0xFF for it.
        std::uint32_t pixel;
    } cases[] = {
        {PixelFormat::C8888, 32, {0x30, 0x20, 0x10, 0xFF}, 0xFF302010},
        {PixelFormat::C888, 24, {0x30, 0x20, 0x10, 0xFF}, 0x302010},
        {PixelFormat::C565, 16, {0xF8, 0xFC, 0xF8, 0xFF}, 0xFFFF},
        {PixelFormat::C565, 16, {0x08, 0x04, 0x10, 0xFF}, (1u << 11) | (1u << 5) | 2u},
        {PixelFormat::C555, 16, {0xF8, 0x00, 0x08, 0xFF}, (31u << 10) | 1u},
        {PixelFormat::C1555, 16, {0x00, 0xF8, 0x00, 0xFF}, 0x8000u | (31u << 5)},
        {PixelFormat::C4444, 16, {0x10, 0x20, 0x30, 0xF0}, 0xF123},
        {PixelFormat::LUM8, 8, {0x40, 0x40, 0x40, 0xFF}, 0x40},
    };
    for (const Case& c : cases)
    {
        Raster* raster = RasterCreate(1, 1, c.depth, RasterType::Normal, c.format);
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(RasterGetDepth(raster), c.depth);
        EXPECT_EQ(RasterColourToPixel(raster, c.colour), c.pixel) << static_cast<int>(c.format);
        const RGBA back = RasterPixelToColour(raster, c.pixel);
        EXPECT_EQ(back.red, c.colour.red);
        EXPECT_EQ(back.green, c.colour.green);
        EXPECT_EQ(back.blue, c.colour.blue);
        EXPECT_EQ(back.alpha, c.colour.alpha);
        RasterDestroy(raster);
    }
}

TEST(Raster, RefusesImpossibleRasters)
{
    // Each call breaks one rule: a depth of 12, a negative width, and a width beyond what is
    // allowed.
    EXPECT_EQ(RasterCreate(4, 4, 12, RasterType::Normal), nullptr);
    EXPECT_EQ(RasterCreate(-1, 4, 32, RasterType::Normal), nullptr);
    EXPECT_EQ(RasterCreate(100000, 4, 32, RasterType::Texture), nullptr);
    // A depth that does not fit the format.
    EXPECT_EQ(RasterCreate(4, 4, 32, RasterType::Normal, PixelFormat::C565), nullptr);
}

TEST(Raster, SubRasterSharesItsParentsPixels)
{
    Raster* parent = RasterCreate(8, 4, 32, RasterType::Normal);
    Raster* sub = RasterCreate(0, 0, 32, RasterType::Normal);
    // The rectangle is clamped to the parent.
    ASSERT_TRUE(RasterSubRaster(sub, parent, {6, 1, 5, 5}));
    // From x = 6 only 8 - 6 = 2 columns are left, and from y = 1 only 4 - 1 = 3 rows.
    EXPECT_EQ(RasterGetWidth(sub), 2);
    EXPECT_EQ(RasterGetHeight(sub), 3);
    std::uint8_t* pixels = RasterLock(sub, kLockWrite);
    pixels[0] = 0xAB;
    // The sub-raster steps by its parent's stride of 8 * 4 = 32 bytes, so its second row lands in
    // the parent's row 2.
    pixels[RasterGetStride(sub)] = 0xCD;
    RasterUnlock(sub);
    const std::uint8_t* whole = RasterLock(parent, kLockRead);
    EXPECT_EQ(whole[1 * 32 + 6 * 4], 0xAB);
    EXPECT_EQ(whole[2 * 32 + 6 * 4], 0xCD);
    // A second lock while locked is refused.
    EXPECT_EQ(RasterLock(parent, kLockRead), nullptr);
    RasterUnlock(parent);

    Raster* other = RasterCreate(0, 0, 0, RasterType::Camera);
    // A camera raster cannot become part of a normal one.
    EXPECT_FALSE(RasterSubRaster(other, parent, {0, 0, 1, 1}));
    RasterDestroy(other);
    RasterDestroy(sub);
    RasterDestroy(parent);
}

TEST(Raster, ClearFillsTheCurrentRasterWithThePixelValue)
{
    Raster* raster = RasterCreate(3, 2, 16, RasterType::Normal, PixelFormat::C565);
    Raster* previous = RasterSetCurrent(raster);
    ASSERT_TRUE(RasterClear(0x1234));
    RasterSetCurrent(previous);
    const std::uint8_t* pixels = RasterLock(raster, kLockRead);
    for (int i = 0; i < 6; i++)
    {
        // The 16-bit value is stored low byte first. The loop also needs the two rows of 6 bytes
        // to follow each other without padding.
        EXPECT_EQ(pixels[i * 2], 0x34);
        EXPECT_EQ(pixels[i * 2 + 1], 0x12);
    }
    RasterUnlock(raster);
    RasterDestroy(raster);
}
