// Decodes fuzzed BMP and PNG images (the first byte picks the reader): any bytes give an image
// whose pixels fit its size, or a refusal, never a crash or an unbounded allocation.
#include "Platform/RenderKit/Image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    RenderKit::Image image;
    std::string error;
    bool decoded = data[0] % 2 == 0 ? RenderKit::DecodeBmpImage(data + 1, size - 1, "fuzz.bmp", image, error)
                                    : RenderKit::DecodePngImage(data + 1, size - 1, "fuzz.png", image, error);
    if (decoded && (image.width <= 0 || image.height <= 0 || image.width > RenderKit::kMaxImageSide ||
                    image.height > RenderKit::kMaxImageSide ||
                    image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4))
        std::abort();
    if (!decoded && error.empty())
        std::abort();
    return 0;
}
