// The texture handle that all rendering code passes around. On the kit's path it holds one
// reference on a kit texture (copies add one, destruction releases one). Names resolve
// through the folders of "texture_path" (without the setting, the content's own folders); a
// name found nowhere reads "UI/white.png". The kit is
// the only back end built, so "use_dx9" does not change the path taken.
#pragma once

#include "Core/Foundation/Colour.h"

#include <string>
#include <vector>

namespace RenderKit
{
struct Texture;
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
    bool IsEmpty() const { return myRenderWare == nullptr; }

    static std::string ResolvePath(const std::string& name);
    static void SplitSearchPath(const std::string& text, std::vector<std::string>& out);
    // An empty handle when the name's file part is empty or the image cannot be read.
    static Texture Load(const std::string& name, const std::string& mask);
    // Normal maps belong to the Direct3D 9 back end, which is not available yet: throws.
    static Texture LoadOrThrow(const std::string& name);

    // Size in texels; throws on an empty handle.
    int GetWidth() const;
    int GetHeight() const;
    // The texel's colour; coordinates outside the image wrap around.
    Colour GetPixel(int x, int y) const;

private:
    RenderKit::Texture* myRenderWare = nullptr;
};
