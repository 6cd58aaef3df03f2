// The texture handle that all rendering code passes around. On the kit's path it holds one
// reference on a kit texture (copies add one, destruction releases one). A name with a folder
// names its file; other names, and named files that are not there, resolve through the folders
// of "texture_path" (without the setting, the content's own folders); a name found nowhere reads
// "UI/white.png" and is traced once. With "use_dx9" set the handle carries a texture of
// the Direct3D 9 renderer instead, owned by that renderer's caches for the whole process.
#pragma once

#include "Core/Foundation/Colour.h"

#include <memory>
#include <string>
#include <vector>

namespace RenderKit
{
struct Texture;
}
namespace Gpu
{
class Texture;
}

class Texture
{
public:
    Texture() = default;
    Texture(const Texture& other);
    Texture& operator=(const Texture& other);
    ~Texture();

    // Takes over the caller's reference.
    static Texture FromRenderWare(RenderKit::Texture* texture);
    // One more reference for the caller (null stays null).
    RenderKit::Texture* GetRenderWareTexture() const;
    // The kit texture without a new reference, for drawing with it at once.
    RenderKit::Texture* PeekRenderWareTexture() const { return myRenderWare; }
    bool IsEmpty() const { return myRenderWare == nullptr && myD3D == nullptr; }
    // The Direct3D 9 renderer's texture (not counted: the caches own it).
    Gpu::Texture* GetD3DTexture() const { return myD3D; }

    // The file a name stands for: the named file itself (a name with a folder, under its own
    // ending, ".png" or ".bmp"), resolved, when the roots that scripts may read hold it; else the
    // file of the name's title in the first folder of "texture_path" that has it as PNG or BMP;
    // else the white image. A named file that the roots refuse leaves the check's text in refusal
    // (when given) and the search goes on.
    // A name is resolved once and remembered until an entry of a folder that decided it is
    // added, removed or renamed (or the search path, the roots or the working folder change);
    // the folders, and the working folder, are looked at again only after a moment at which
    // files may have changed (FileSystem::NoteFilesMayChange: each tick, each write check, each
    // change of the working folder through FileSystem::SetCurrentDirectory).
    static std::string ResolvePath(const std::string& name, std::string* refusal = nullptr);
    // ResolvePath with the scripts' read check: error holds the refusal of a named file, or of
    // the file found in the search path, and is empty when scripts may read what it gives (the
    // white image they always may).
    static std::string ResolveReadable(const std::string& name, std::string& error);
    // ResolvePath for an image about to be read: a name found nowhere is traced, once.
    // native, when given, receives the file as the file system names it (letter case as found),
    // remembered with the resolution. The path returned stays valid until the next name is
    // resolved.
    static const std::string& ResolveImage(const std::string& name, std::string* native = nullptr);
    // Traces, once for each file, that the image file a name found cannot be read (damaged, or
    // of a form that is not read): whatever shows it draws in its colour alone.
    static void ReportUnreadable(const std::string& name, const std::string& path, const std::string& error);
    // What ResolvePath gives for a name found nowhere: the engine's own white image.
    static bool IsFallback(const std::string& path);
    static void SplitSearchPath(const std::string& text, std::vector<std::string>& out);
    // An empty handle when the name's file part is empty or the image cannot be read.
    static Texture Load(const std::string& name, const std::string& mask);
    // The normal map derived from the named image's brightness (Direct3D 9 renderer): an
    // empty handle when the image cannot be read; throws "Unable to load texture: NAME" when
    // the map cannot be made, and on the kit's path, which has no normal maps.
    static Texture LoadOrThrow(const std::string& name);
    // The Direct3D 9 renderer's copy of a kit texture's image (one the kit read beside a
    // model file), made once per kit texture and kept, with a reference on the kit texture,
    // for the process. An empty handle for null or an image it cannot decode.
    static Texture FromKitImage(RenderKit::Texture* texture);

    // A Direct3D 9 texture of the pixels (three bytes each, red, green, blue, rows from the
    // top), opaque, owned by the caller; and a handle that draws it while the caller keeps it.
    static std::shared_ptr<Gpu::Texture> MakeImageDx(int width, int height,
                                                     const std::vector<std::uint8_t>& rgb);
    static Texture FromD3D(Gpu::Texture* texture);

    // Size in texels; throws on an empty handle.
    int GetWidth() const;
    int GetHeight() const;
    // The texel's colour; coordinates outside the image wrap around.
    Colour GetPixel(int x, int y) const;

private:
    static Texture LoadDx(const std::string& name, const std::string& mask);
    static Texture LoadNormalMapDx(const std::string& name);
    Colour GetPixelDx(int x, int y) const;

    RenderKit::Texture* myRenderWare = nullptr;
    Gpu::Texture* myD3D = nullptr;
};
